#pragma once
// The memory display's history: a ring of 300 slots, each closing after
// Interval one-second ticks with the least free memory and the most the
// program used during it, and the scales its graphs are drawn on.

#include <array>
#include <cstdint>

// Megabyte figures of one tick or one slot.
struct TMemoryFigures {
    int AvailPhys = 0, AvailPage = 0, AvailVirtual = 0; // the system's free memory
    int AppWorkingSet = 0, AppPagefile = 0;             // the program's use
};

struct TMemorySlot {
    int64_t Time = 0; // closing time, seconds since 1970 in local time; 0 unused
    uint16_t AvailPhys = 0, AvailPage = 0, AvailVirtual = 0, AppWorkingSet = 0, AppPagefile = 0;
};

class TMemoryHistory {
public:
    static constexpr int Slots = 300;

    int Interval() const { return FInterval; }
    void SetInterval(int Seconds); // below 1 counts as 1
    // Clears all slots and the tick counter.
    void Reset();
    // Restarts the tick counter (the current slot starts again).
    void RestartCounter() { FTicks = 0; }
    // One tick at Now: AppKnown false when the program's counters could not
    // be read. True when the slot closed with this tick.
    bool Tick(int64_t Now, const TMemoryFigures &Figures, bool AppKnown);

    const std::array<TMemorySlot, Slots> &Ring() const { return FRing; }
    int Position() const { return FPosition; }
    int Ticks() const { return FTicks; }

private:
    std::array<TMemorySlot, Slots> FRing{};
    TMemorySlot FCurrent;
    int FInterval = 1;
    int FPosition = 0;
    int FTicks = 0;
};

struct TMemoryScale {
    int FullMB;
    int StepMB;
};

// The full scale and grid step for the largest value drawn.
TMemoryScale MemoryScale(int LargestMB);
// The time grid's step in seconds for a graph covering Seconds.
int MemoryTimeStep(int64_t Seconds);
