// The play timer's pace from the device's played time as the idle steps
// find it: three quarters of the smallest of the last steps, so that every
// step the device makes is seen by a tick; 20 ms while nothing is known, the
// time runs smoothly or a new play begins. Looks at the device that follow
// its steps' moment: about one look a step, every step seen soon after it
// came, a device that stands looked at at the pace.
#include "mainwindow/core/KlsPlayPace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

TEST(PlayPace, ThreeQuartersOfTheSmallestStepWithinItsLimits)
{
    const struct {
        const char *Name;
        std::vector<int64_t> Seen;
        int Ms;
    } cases[] = {
        {"nothing seen yet", {}, 20},
        {"one time only", {400}, 20},
        {"ALSA periods of 50 ms", {0, 50, 100, 150}, 37},
        {"a tick that saw two periods", {0, 50, 150, 200}, 37},
        {"the same time seen twice", {0, 50, 50, 100}, 37},
        {"periods of 40 ms, first seen two at a time", {0, 80, 160, 200}, 30},
        {"smooth time, seen every 20 ms", {0, 20, 41, 60}, 20},
        {"short periods", {0, 10, 20, 30}, 20},
        {"long periods", {0, 500, 1000}, 100},
        {"a new play starts from 0", {0, 50, 100, 0}, 20},
        {"and learns its own steps", {0, 50, 100, 0, 60, 120}, 45},
        {"short steps while the device fills are forgotten",
         {7, 17, 54, 104, 154, 205, 255, 305, 355, 405, 456}, 37},
        {"but count while among the last eight", {7, 17, 54, 104, 154, 205, 255, 305, 355}, 20},
    };
    for (const auto &c : cases) {
        TPlayPace pace;
        for (int64_t t : c.Seen)
            pace.Observe(t);
        EXPECT_EQ(pace.IntervalMs(), c.Ms) << c.Name;
    }
    TPlayPace pace;
    for (int64_t t : {0, 50, 100})
        pace.Observe(t);
    pace.Reset();
    EXPECT_EQ(pace.IntervalMs(), 20) << "after a reset";
}

// Ticks at the pace's interval, whatever their phase against steps whose
// moments wander by a few ms, see every step of the device's time.
TEST(PlayPace, EveryStepIsSeen)
{
    TPlayPace pace;
    for (int64_t t : {0, 50, 100})
        pace.Observe(t);
    const int interval = pace.IntervalMs();
    for (int phase = 0; phase < interval; phase += 3) {
        // Steps of 50 ms of device time at wall times that wander by up to 6 ms.
        auto deviceTime = [](int64_t Wall) {
            int64_t steps = 0;
            for (int64_t at = 50; at <= Wall; at += 50)
                if (at + ((at / 50) % 3 == 0 ? 6 : (at / 50) % 3 == 1 ? -5 : 0) <= Wall)
                    ++steps;
            return steps * 50;
        };
        int64_t last = 0;
        for (int64_t wall = phase; wall < 5000; wall += interval) {
            const int64_t t = deviceTime(wall);
            EXPECT_LE(t - last, 50) << "a step went unseen at " << wall << " ms, phase " << phase;
            last = t;
        }
    }
}

// A device whose played time moves StepMs at wall times Moment(k) (µs) for
// its k-th step, looked at as the window does: a timer set to the next
// look's due time in whole milliseconds of a millisecond clock, firing up
// to LateUs late.
struct TLooks {
    int64_t Looks = 0;       // looks made
    int64_t Steps = 0;       // steps the device made
    int64_t Unseen = 0;      // looks that found more than one new step
    int64_t LongestLagUs = 0; // the longest from a step to the look that found it
};

template <class TMoment> TLooks Follow(int64_t StepMs, TMoment Moment, int64_t UntilUs, int64_t FromUs = 0,
                                       int64_t LateUs = 300)
{
    TPlayPace pace;
    TLooks r;
    auto played = [&](int64_t At) {
        int64_t k = 0;
        while (Moment(k + 1) <= At)
            ++k;
        return k;
    };
    int64_t at = 0, lastStep = 0, jitter = 0;
    while (at < UntilUs) {
        const int64_t steps = played(at);
        pace.Looked(at / 1000 * 1000, steps * StepMs);
        ++r.Looks;
        if (at >= FromUs && steps > lastStep) {
            r.Unseen += steps - lastStep > 1;
            r.LongestLagUs = std::max(r.LongestLagUs, at - Moment(steps));
        }
        lastStep = steps;
        // The timer: whole milliseconds from the clock's millisecond, then
        // a little late, by a different amount each time.
        const int64_t nowMs = at / 1000;
        const int64_t dueMs = std::max<int64_t>(nowMs + 1, (pace.DueUs() + 999) / 1000);
        jitter = (jitter * 7 + 3) % 11;
        at = std::max(at + 1, dueMs * 1000 + LateUs * jitter / 10);
    }
    r.Steps = played(UntilUs);
    return r;
}

TEST(PlayPace, LooksFollowTheStepsMoments)
{
    // Steps of 50 ms at a fixed phase, a device a little fast or slow
    // against the wall clock, steps whose moments wander by up to 6 ms.
    const struct {
        const char *Name;
        int64_t (*Moment)(int64_t);
        double MostLooksPerStep;
        int64_t LongestLagUs;
    } cases[] = {
        {"steady steps", [](int64_t k) { return 17'300 + k * 50'000; }, 1.1, 5'000},
        {"a fast device (0.2 %)", [](int64_t k) { return 9'100 + k * 49'900; }, 1.1, 5'000},
        {"a slow device (0.2 %)", [](int64_t k) { return 33'700 + k * 50'100; }, 1.15, 5'000},
        {"wandering moments",
         [](int64_t k) { return 4'000 + k * 50'000 + (k % 3 == 0 ? 6'000 : k % 3 == 1 ? -5'000 : 0); }, 1.15,
         15'000},
    };
    for (const auto &c : cases) {
        // From the first second on: the first steps of a play find the pace.
        const TLooks r = Follow(50, c.Moment, 60'000'000, 1'000'000);
        EXPECT_EQ(r.Unseen, 0) << c.Name;
        EXPECT_LE(double(r.Looks) / double(r.Steps), c.MostLooksPerStep) << c.Name << ": " << r.Looks << " looks";
        EXPECT_LE(r.LongestLagUs, c.LongestLagUs) << c.Name;
        EXPECT_GE(r.Looks, r.Steps) << c.Name;
    }
    // The ticks at three quarters of a step alone would take a third more.
    const TLooks steady = Follow(50, [](int64_t k) { return 17'300 + k * 50'000; }, 60'000'000);
    EXPECT_LT(double(steady.Looks), double(steady.Steps) * 4 / 3 * 0.9);
}

TEST(PlayPace, ADeviceThatStandsIsLookedAtAtThePace)
{
    // 50 ms steps for 2 s, then none for 3 s (a pause), then steps again.
    auto moment = [](int64_t k) { return k <= 40 ? 5'000 + k * 50'000 : 5'000'000 + 12'345 + (k - 40) * 50'000; };
    const TLooks r = Follow(50, moment, 8'000'000);
    EXPECT_EQ(r.Unseen, 0);
    // About one look a step while playing (100 steps); over the 3 s pause
    // a step's worth of looks 4 ms apart, then one every 37 ms (about 95).
    EXPECT_LT(r.Looks, 100 + 95 + 25);
    // Smooth or short steps: looked at every 20 ms, as the pace says.
    TPlayPace pace;
    for (int i = 0; i < 10; ++i) {
        pace.Looked(int64_t(i) * 10'000, i * 10);
        EXPECT_EQ(pace.DueUs(), int64_t(i) * 10'000 + 20'000);
    }
    // A new play forgets the moments: looked at at once, then at the pace.
    pace.Reset();
    EXPECT_EQ(pace.DueUs(), -1);
}

} // namespace
