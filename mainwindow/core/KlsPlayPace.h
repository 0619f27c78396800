#pragma once
// How often the play timer needs to wake the window while the transport's
// own thread plays. A device moves its played time a step at a time (ALSA a
// period of 50 ms): the position, the meters and the displays change with
// it and no oftener, so the timer may wait most of a step. It still wakes
// at least once within every step, so no step goes unshown, and never less
// often than every 20 ms while the steps are that short or the time runs
// smoothly.
//
// Steps that come at a steady pace are also met when they are due: a look
// that finds a step right after a look that found none fixes its moment,
// and the next look is due one step later. Each look that finds its step
// comes a little earlier than the last, so that the moment is fixed again
// now and then, and one that finds none looks again shortly after. A step
// then costs one look, not one and a third.

#include <array>
#include <cstdint>

class TPlayPace {
public:
    static constexpr int ShortestMs = 20;
    static constexpr int LongestMs = 100;
    // A look that found no step looks again this much later.
    static constexpr int64_t RetryUs = 4000;
    // How much earlier than one step after the last each look comes.
    static constexpr int64_t CreepUs = 100;

    // A new play: nothing known of the device's steps.
    void Reset();
    // The device's played time as a step found it; a time earlier than the
    // last one is a new play.
    void Observe(int64_t PlayedMs);
    // The timer's interval: three quarters of the smallest of the last
    // steps seen, within ShortestMs..LongestMs. Only the last ones count:
    // the first steps of a play, while the device fills, are short.
    int IntervalMs() const;

    // A look at the device's played time at AtUs (microseconds of a
    // monotonic clock) found PlayedMs; it is observed as above and sets when
    // the next look is due.
    void Looked(int64_t AtUs, int64_t PlayedMs);
    // When the next look is due (microseconds of the same clock); -1 while
    // none was made: at once.
    int64_t DueUs() const { return FDueUs; }

private:
    int64_t SmallestStep() const;

    static constexpr int Remembered = 8;
    int64_t FLast = -1;
    std::array<int64_t, Remembered> FSteps{};
    int FCount = 0; // steps held in FSteps, up to Remembered
    int FNext = 0;  // where the next step goes

    int64_t FDueUs = -1;  // when the next look is due
    int64_t FLookUs = -1; // when the last look was made
    bool FQuiet = false;  // the last look found no step
    bool FLocked = false; // the steps' moment is known: looks follow it
    int FMisses = 0;      // looks without a step since the last step
};
