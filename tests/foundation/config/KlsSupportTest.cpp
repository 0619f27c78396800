#include "foundation/core/config/KlsSupport.h"
#include "foundation/core/config/KlsVersion.h"
#include "foundation/core/config/MemStatusEx.h"

#include "platform/core/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(KlsSupport, VersionText)
{
    EXPECT_EQ(GetVersionText(), "6.50");
    EXPECT_EQ(KlsVersionNumber, 650);
}

TEST(KlsSupport, ThrottleSleepKeepsTheLoopNearItsShare)
{
    // The first call of each case starts a period and sleeps 1 ms, which
    // counts as busy time of the loop as well.
    struct Case {
        quint32 period, maxPause, percent;
        qint64 work;                 // ms the loop works before its next call
        QList<qint64> sleeps;        // what that call sleeps
    } cases[] = {
        {12, 200, 100, 50, {1}},              // full share: only yields
        {12, 200, 80, 5, {1}},                // still inside the busy part
        {12, 200, 80, 10, {3}},               // 11 ms busy → 14 ms period
        {12, 200, 50, 6, {7}},                // 7 ms busy → 14 ms period
        {12, 200, 10, 50, {200}},             // pause capped at MaxPause
        {1000, 200, 10, 100, {200, 699}},     // capped, then the period is filled up
        {12, 200, 0, 5, {200}},               // 0 counts as 1 per cent
    };
    qint64 start = 100'000'000;
    for (const Case &c : cases) {
        kls::VirtualClock clock(start);
        kls::ScopedClock scope(clock);
        ThrottleSleep(c.period, c.maxPause, c.percent); // starts a period
        clock.clearSleeps();
        clock.advance(c.work);
        ThrottleSleep(c.period, c.maxPause, c.percent);
        EXPECT_EQ(clock.sleeps(), c.sleeps) << c.percent << "% of " << c.period << " ms after " << c.work << " ms";
        start += 1'000'000;
    }
}

TEST(KlsSupport, ThrottleSleepRestartsAfterTimerWrapAndLongGaps)
{
    kls::VirtualClock clock(0xFFFFFFFFll - 2);
    kls::ScopedClock scope(clock);
    ThrottleSleep(12, 200, 50);       // period starts just before the wrap
    clock.advance(10);                // the timer wraps
    clock.clearSleeps();
    ThrottleSleep(12, 200, 50);       // a new period: still busy
    EXPECT_EQ(clock.sleeps(), QList<qint64>({1}));
    clock.advance(10000);             // a long gap starts a new period too
    clock.clearSleeps();
    ThrottleSleep(12, 200, 50);
    EXPECT_EQ(clock.sleeps(), QList<qint64>({1}));
}

TEST(MemStatusEx, DetailedSourceWithFallback)
{
    TMemoryStatusEx status;
    status.dwLength = 64;
    ASSERT_TRUE(ReadMemoryStatus(status));
    EXPECT_EQ(status.dwLength, 64u);
    EXPECT_GT(status.ullTotalPhys, 0u);

    kls::setMemoryStatusSource([](TMemoryStatusEx &) { return false; });
    TMemoryStatusEx fallback;
    fallback.ullAvailExtendedVirtual = 99;
    EXPECT_TRUE(ReadMemoryStatus(fallback));
    kls::setMemoryStatusSource(nullptr);
    EXPECT_EQ(fallback.ullAvailExtendedVirtual, 0u);
    EXPECT_NEAR(double(fallback.ullTotalPhys), double(status.ullTotalPhys), 1024.0 * 1024);
}

} // namespace
