// The play timer's pace from the device's played time as the idle steps
// find it: three quarters of the smallest of the last steps, so that every
// step the device makes is seen by a tick; 20 ms while nothing is known, the
// time runs smoothly or a new play begins.
#include "mainwindow/core/KlsPlayPace.h"

#include <gtest/gtest.h>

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

} // namespace
