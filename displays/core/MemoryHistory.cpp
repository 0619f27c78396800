/*
 * Condenses memory readings into ring slots and picks graph scales. Tick gathers extremes in
 * FCurrent and copies it into FRing when the interval is over; FPosition is then the next slot to
 * write, which is the oldest one once the ring is full. MemoryScale and MemoryTimeStep use no
 * history.
 */
#include "displays/core/MemoryHistory.h"

#include <algorithm>

namespace {

// Slots store 16 bits, so 70000 becomes 65535 and a negative figure 0 instead of wrapping round.
uint16_t clampMB(int MB)
{
    return uint16_t(std::clamp(MB, 0, 65535));
}

} // namespace

void TMemoryHistory::SetInterval(int Seconds)
{
    FInterval = std::max(1, Seconds);
}

void TMemoryHistory::Reset()
{
    FRing.fill(TMemorySlot{});
    FCurrent = TMemorySlot{};
    FPosition = 0;
    FTicks = 0;
}

bool TMemoryHistory::Tick(int64_t Now, const TMemoryFigures &Figures, bool AppKnown)
{
    ++FTicks;
    // The first tick takes the free figures as they are; a minimum against the cleared slot would
    // stay 0.
    if (FTicks == 1) {
        FCurrent = TMemorySlot{};
        FCurrent.AvailPhys = clampMB(Figures.AvailPhys);
        FCurrent.AvailPage = clampMB(Figures.AvailPage);
        FCurrent.AvailVirtual = clampMB(Figures.AvailVirtual);
    } else {
        FCurrent.AvailPhys = std::min(FCurrent.AvailPhys, clampMB(Figures.AvailPhys));
        FCurrent.AvailPage = std::min(FCurrent.AvailPage, clampMB(Figures.AvailPage));
        FCurrent.AvailVirtual = std::min(FCurrent.AvailVirtual, clampMB(Figures.AvailVirtual));
    }
    FCurrent.AppWorkingSet = std::max(FCurrent.AppWorkingSet, clampMB(Figures.AppWorkingSet));
    FCurrent.AppPagefile = std::max(FCurrent.AppPagefile, clampMB(Figures.AppPagefile));
    // A shorter interval set during a slot closes it early: at 30 ticks, a change from 60 to 10
    // closes it on tick 31.
    if (FTicks < FInterval)
        return false;
    // Only the closing tick's AppKnown decides whether the slot keeps its program figures.
    if (!AppKnown)
        FCurrent.AppWorkingSet = FCurrent.AppPagefile = 0;
    FCurrent.Time = Now;
    FRing[size_t(FPosition)] = FCurrent;
    FPosition = (FPosition + 1) % Slots;
    FTicks = 0;
    return true;
}

TMemoryScale MemoryScale(int LargestMB)
{
    static constexpr TMemoryScale table[] = {
        {16384, 3000}, {8192, 2000}, {5120, 1000}, {4096, 1000}, {3072, 500}, {2048, 500}, {1024, 200}, {768, 200},
        {640, 100},    {512, 100},   {384, 100},   {320, 50},    {256, 50},   {192, 50},   {128, 20},   {96, 20},
        {64, 10},      {48, 10},     {32, 5},      {24, 5},      {16, 5},     {8, 2},      {4, 1},
    };
    const int v = std::max(1, LargestMB);
    constexpr size_t n = std::size(table);
    // Rows fall in size, so this finds the smallest scale that holds v: 300 gives 320, as the next
    // row, 256, is too small; 256 itself gives 256.
    for (size_t i = 0; i + 1 < n; ++i)
        if (table[i + 1].FullMB < v)
            return table[i];
    return table[n - 1];
}

int MemoryTimeStep(int64_t Seconds)
{
    // Takes the largest step that fits at least four times: 3600 seconds give 900, while 300
    // seconds fall through to 60.
    for (int step : {7200, 3600, 1800, 900, 600, 300, 180, 120})
        if (Seconds / step >= 4)
            return step;
    return 60;
}
