#pragma once
// How often the play timer needs to wake the window while the transport's
// own thread plays. A device moves its played time a step at a time (ALSA a
// period of 50 ms): the position, the meters and the displays change with
// it and no oftener, so the timer may wait most of a step. It still wakes
// at least once within every step, so no step goes unshown, and never less
// often than every 20 ms while the steps are that short or the time runs
// smoothly.

#include <array>
#include <cstdint>

class TPlayPace {
public:
    static constexpr int ShortestMs = 20;
    static constexpr int LongestMs = 100;

    // A new play: nothing known of the device's steps.
    void Reset();
    // The device's played time as a step found it; a time earlier than the
    // last one is a new play.
    void Observe(int64_t PlayedMs);
    // The timer's interval: three quarters of the smallest of the last
    // steps seen, within ShortestMs..LongestMs. Only the last ones count:
    // the first steps of a play, while the device fills, are short.
    int IntervalMs() const;

private:
    static constexpr int Remembered = 8;
    int64_t FLast = -1;
    std::array<int64_t, Remembered> FSteps{};
    int FCount = 0; // steps held in FSteps, up to Remembered
    int FNext = 0;  // where the next step goes
};
