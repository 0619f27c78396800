// The play clock's thread: a step says when the next one is due, a wake
// runs the next step at once rather than at that time, and a step knows it
// runs on the clock's thread from the very first.
#include "mainwindow/core/KlsPlayClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Waits up to Ms for Done, looking every millisecond.
template <class TDone> bool waitFor(TDone Done, int Ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(PlayClock, AWakeRunsTheNextStepLongBeforeItWasDue)
{
    std::atomic<int> steps{0};
    TPlayClock clock;
    // Due again only after a minute.
    clock.Start([&] {
        ++steps;
        return 60000;
    });
    ASSERT_TRUE(waitFor([&] { return steps == 1; }, 10000)) << "the first step runs at the start";
    for (int wakes = 1; wakes <= 3; ++wakes) {
        clock.Wake();
        EXPECT_TRUE(waitFor([&] { return steps == 1 + wakes; }, 10000)) << "wake " << wakes;
    }
    clock.Stop();
    EXPECT_FALSE(clock.Running());
    EXPECT_EQ(steps, 4);
}

TEST(PlayClock, TheStepsOwnTimesPaceIt)
{
    // Steps of 10 ms, then one that asks for a minute: no more steps come
    // while the test waits (a fraction of it).
    std::atomic<int> steps{0};
    TPlayClock clock;
    clock.Start([&] { return ++steps < 5 ? 10 : 60000; });
    ASSERT_TRUE(waitFor([&] { return steps == 5; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(steps, 5);
    clock.Stop();
}

// A step asks whether it runs on the clock's thread (the recorder's pump
// leaves a split to the GUI thread by it) from the very first step of each
// start, while Start may not yet have stored the thread; the thread that
// starts and stops it never counts as the clock's.
TEST(PlayClock, EveryStepKnowsItRunsOnTheClocksThread)
{
    TPlayClock clock;
    for (int start = 0; start < 20; ++start) {
        SCOPED_TRACE(start);
        std::atomic<int> steps{0}, elsewhere{0};
        clock.Start([&] {
            if (!clock.OnClockThread())
                ++elsewhere;
            return ++steps < 3 ? 1 : 60000;
        });
        EXPECT_FALSE(clock.OnClockThread());
        ASSERT_TRUE(waitFor([&] { return steps == 3; }, 10000));
        clock.Stop();
        EXPECT_EQ(elsewhere, 0);
        EXPECT_FALSE(clock.OnClockThread());
    }
}

} // namespace
