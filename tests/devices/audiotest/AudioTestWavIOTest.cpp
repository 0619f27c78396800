// The audio device test: its verdict on cards whose sample clock runs at a
// known speed against a virtual process clock, its life cycle (release from
// the result handler, restart, a driver that never returns), and the tester
// with its watchdog.
#include "TestSoundCard.h"
#include "support/DeviceWait.h"

#include "devices/core/KlsAudioTestWavIO.h"
#include "devices/core/KlsAudioTester.h"
#include "platform/core/Clock.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using cardtest::CardSetup;
using cardtest::ScopedTestCard;
using devicetest::waitFor;

class AudioTest : public ::testing::Test {
protected:
    // The tests measure time on this clock, so seconds of it need not pass for real. It must be
    // declared before useClock, which refers to it and is destroyed first.
    kls::VirtualClock clock;
    kls::ScopedClock useClock{clock};
};

// What the handler saw. The count is kept beside the flag so that a second report for the same run
// is noticed.
struct Report {
    bool reported = false;
    bool result = false;
    int reports = 0;
};

// Runs one test to its report; false when none came.
bool runTest(TAudioTestWavIO &t, Report &r)
{
    // The handler is set before Start, so no report can be missed. It stays in t after the return
    // and refers to r, so r must not go away while t can still report.
    t.OnResult = [&](QObject *Sender) {
        EXPECT_EQ(Sender, &t);
        r.reported = true;
        r.result = t.Result();
        ++r.reports;
    };
    t.Start();
    return waitFor([&] { return r.reported; }, 20000);
}

TEST_F(AudioTest, VerdictFollowsTheMeasuredRate)
{
    // speed is the card's real rate over the nominal one. 44100 / 48000 is 0.919, about 8 % slow,
    // and must fail, while 7 % slow passes; on the fast side 5 % passes and 10 % fails.
    struct Case {
        const char *what;
        int frequency;
        double speed;
        bool recorder;
        bool passes;
    } cases[] = {
        {"48000 Hz played at 44100 Hz", 48000, 44100.0 / 48000.0, false, false},
        {"5 % fast", 44100, 1.05, false, true},
        {"7 % slow", 44100, 0.93, false, true},
        {"10 % fast", 44100, 1.10, false, false},
        {"exact", 48000, 1.0, false, true},
        {"capture exact", 44100, 1.0, true, true},
        {"capture 48000 Hz at 44100 Hz", 48000, 44100.0 / 48000.0, true, false},
        {"never advances", 44100, 0.0, false, false},
        {"capture never advances", 22050, 0.0, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CardSetup setup;
        setup.Speed = c.speed;
        ScopedTestCard card(setup);
        TAudioTestWavIO t;
        t.Frequency = c.frequency;
        // 24 bits, one channel and device 3 are checked again in the card's log, which shows that
        // the settings reach the device.
        t.BitsPerSample = 24;
        t.Channels = 1;
        t.DevNr = 3;
        t.AudioRecorder = c.recorder;
        Report r;
        const qint64 begin = clock.now();
        ASSERT_TRUE(runTest(t, r));
        const qint64 spent = clock.now() - begin;
        EXPECT_EQ(r.result, c.passes);
        EXPECT_TRUE(t.Done());
        EXPECT_EQ(r.reports, 1);
        EXPECT_EQ(card.Log().LastRate, c.frequency);
        EXPECT_EQ(card.Log().LastBits, 24);
        EXPECT_EQ(card.Log().LastChannels, 1);
        EXPECT_EQ(card.Log().LastDevNr, 3);
        EXPECT_EQ(card.Log().LastRecorder, c.recorder);
        EXPECT_EQ(card.Log().Alive, 0) << "the device is freed on the worker";
        // The lower bound grows as the card slows: at speed 0.93, half a second of frames takes
        // 500 / 0.93 = 538 ms of clock.
        if (c.passes) {
            // Half a second of frames, then one window of at least 100 ms.
            EXPECT_GE(spent, 500 / c.speed);
            EXPECT_LT(spent, 1500);
        } else {
            // Gives up once the reference is older than 5 s, after at most one more window.
            EXPECT_GT(spent, 5000);
            EXPECT_LE(spent, 6100);
        }
    }
}

TEST_F(AudioTest, RefusedOrMissingDeviceFailsWithoutMeasuring)
{
    CardSetup setup;
    // The card takes only 44100 Hz at 16 bits. The test leaves Frequency at its default, and 24
    // bits alone cause the refusal.
    setup.Accepts = [](bool, int Rate, int Bits, int) { return Rate == 44100 && Bits == 16; };
    ScopedTestCard card(setup);
    TAudioTestWavIO t;
    t.BitsPerSample = 24;
    Report r;
    const qint64 begin = clock.now();
    ASSERT_TRUE(runTest(t, r));
    EXPECT_FALSE(r.result);
    EXPECT_EQ(clock.now(), begin) << "nothing was measured";
    EXPECT_EQ(card.Log().Opened, 0);

    t.BitsPerSample = 16;
    // A fresh Report is needed: r.reported is already true and would end the wait before the
    // second run had finished.
    Report again;
    ASSERT_TRUE(runTest(t, again));
    EXPECT_TRUE(again.result) << "the same object runs again";
}

TEST_F(AudioTest, ReleaseInsideTheResultHandler)
{
    ScopedTestCard card(CardSetup{});
    QPointer<TAudioTestWavIO> t = new TAudioTestWavIO;
    bool reported = false;
    // Release is called from inside the object's own OnResult, so deleting at once would destroy
    // the handler while it runs. The QPointer turns null when the object is really gone.
    t->OnResult = [&](QObject *Sender) {
        reported = true;
        static_cast<TAudioTestWavIO *>(Sender)->Release();
        EXPECT_TRUE(t) << "still there while its handler runs";
    };
    t->Start();
    ASSERT_TRUE(waitFor([&] { return reported; }));
    EXPECT_TRUE(waitFor([&] { return t.isNull(); }, 1000)) << "gone 10 ms later";
}

TEST_F(AudioTest, StartDuringARunReportsOnlyTheNewRun)
{
    CardSetup setup;
    setup.Speed = 0.0; // the first run would take 5 s of clock
    ScopedTestCard card(setup);
    TAudioTestWavIO t;
    Report r;
    t.OnResult = [&](QObject *) {
        ++r.reports;
        r.reported = true;
        r.result = t.Result();
    };
    t.Start();
    // The second Start has to end the first run without a report and begin anew. The log then
    // shows two devices made and none alive.
    t.Start();
    ASSERT_TRUE(waitFor([&] { return r.reported; }));
    // Nothing more arrives for the stopped run.
    waitFor([] { return false; }, 100);
    EXPECT_EQ(r.reports, 1);
    EXPECT_EQ(card.Log().Made, 2);
    EXPECT_EQ(card.Log().Alive, 0);
}

// A driver call that never returns: Stop gives up after 3 s of clock instead
// of waiting for ever, the run never reports, and the worker still frees its
// device once the call returns.
TEST_F(AudioTest, StopLeavesAWorkerThatDoesNotEnd)
{
    // Declared first because the card setup keeps its address and the worker waits in it until
    // Open is called.
    cardtest::Gate hang;
    CardSetup setup;
    setup.OpenGate = &hang;
    ScopedTestCard card(setup);
    bool reported = false;
    {
        // The inner block destroys the test object while its worker still hangs, so the later
        // check on reported also covers a handler whose owner no longer exists.
        TAudioTestWavIO t;
        t.OnResult = [&](QObject *) { reported = true; };
        t.Start();
        ASSERT_TRUE(waitFor([&] { return hang.Arrived() == 1; }));
        const qint64 begin = clock.now();
        t.Stop();
        EXPECT_GE(clock.now() - begin, 3000);
        EXPECT_LT(clock.now() - begin, 3100);
        EXPECT_TRUE(t.Done());
        EXPECT_EQ(TAudioTestWavIO::AbandonedWorkers(), 1);
        t.Stop(); // nothing left to stop
    }
    EXPECT_EQ(card.Log().Alive, 1) << "the device waits in its driver";
    // Lets the stuck call return. Waiting for both counts to reach zero keeps the card in place
    // until the worker has finished with it.
    hang.Open();
    EXPECT_TRUE(waitFor([&] { return TAudioTestWavIO::AbandonedWorkers() == 0 && card.Log().Alive == 0; }));
    waitFor([] { return false; }, 50);
    EXPECT_FALSE(reported);
}

TEST_F(AudioTest, TesterCallsBackOnceAndFreesItself)
{
    CardSetup setup;
    setup.Accepts = [](bool, int Rate, int, int Channels) { return Rate == 48000 && Channels == 2; };
    ScopedTestCard card(setup);
    struct Case {
        int rate, channels;
        bool recorder, success;
    } cases[] = {{48000, 2, false, true}, {48000, 2, true, true}, {44100, 2, false, false}, {48000, 1, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate * 10 + c.channels);
        QObject owner;
        int calls = 0;
        // Starts as the opposite of what is expected, so only the callback can make the check
        // pass.
        bool success = !c.success;
        // The tester starts by itself, without a further call. The handler compares Sender with
        // this pointer, which is filled only after the constructor returns, so the callback must
        // come later than that.
        QPointer<TAudioTester> tester = new TAudioTester(
            &owner,
            [&](TAudioTester *Sender, bool Success) {
                EXPECT_EQ(Sender, tester.data());
                ++calls;
                success = Success;
            },
            c.channels, 16, c.rate, 1, c.recorder, 2);
        ASSERT_TRUE(waitFor([&] { return calls > 0; }));
        EXPECT_EQ(success, c.success);
        EXPECT_EQ(card.Log().LastRecorder, c.recorder);
        // owner is still alive here, so the tester must have deleted itself and was not removed
        // along with its parent.
        EXPECT_TRUE(waitFor([&] { return tester.isNull(); }, 1000));
        waitFor([] { return false; }, 30);
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(AudioTest, TesterWhoseTestHangsGivesUpAfterFiveSeconds)
{
    cardtest::Gate hang;
    CardSetup setup;
    setup.OpenGate = &hang;
    ScopedTestCard card(setup);
    int calls = 0;
    bool success = true;
    // Without an owner, nothing but the tester itself can free it. success begins as true, so the
    // failure has to be reported by the callback.
    QPointer<TAudioTester> tester =
        new TAudioTester(nullptr, [&](TAudioTester *, bool Success) { ++calls, success = Success; }, 2, 16, 44100, 0,
                         false, 0);
    ASSERT_TRUE(waitFor([&] { return hang.Arrived() == 1; }));
    // 4990 ms must leave the watchdog quiet, and the 10 ms added afterwards bring it to exactly
    // 5000. The short wait in between gives an early callback the chance to show up.
    clock.advance(4990);
    waitFor([] { return false; }, 100);
    EXPECT_EQ(calls, 0) << "not before 5 s";
    clock.advance(10);
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));
    EXPECT_FALSE(success);
    EXPECT_TRUE(waitFor([&] { return tester.isNull(); }, 1000));
    // The tester is gone, but its worker is still in the driver. It has to end before the gate and
    // the card go out of scope, and the abandoned count, which is shared by the tests, must return
    // to zero.
    hang.Open();
    EXPECT_TRUE(waitFor([&] { return TAudioTestWavIO::AbandonedWorkers() == 0 && card.Log().Alive == 0; }));
}

} // namespace
