// The idle event over Qt's event loop: it runs again while the handler has
// more to do, then waits for the next event; disabled it never runs.
#include "foundation/forms/ui/KlsAppIdle.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the event loop for Ms of real time.
void runLoop(int Ms)
{
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(ApplicationIdle, RunsAgainWhileNotDoneThenWaitsForTheNextEvent)
{
    TApplicationIdle idle;
    int calls = 0;
    idle.OnIdle = [&](bool &Done) { Done = ++calls >= 5; };
    runLoop(50);
    // Four times more to do, then done: at most the pass that goes to wait
    // runs it once more, and nothing runs again until an event comes.
    EXPECT_GE(calls, 5);
    EXPECT_LE(calls, 6);

    // Done: one run per pass of the loop (its start, each event), no spin.
    calls = 0;
    idle.OnIdle = [&](bool &) { ++calls; };
    // Each event is armed by the one before it, so that a late wake-up on a
    // loaded machine never delivers two of them in one pass.
    QEventLoop loop;
    QTimer::singleShot(10, &loop, [&loop] {
        QTimer::singleShot(10, &loop, [&loop] { QTimer::singleShot(40, &loop, &QEventLoop::quit); });
    });
    loop.exec();
    EXPECT_GE(calls, 3) << "the loop's start and both events were followed by idle work";
    EXPECT_LE(calls, 6);
}

TEST(ApplicationIdle, DisabledItNeverRuns)
{
    TApplicationIdle idle;
    int calls = 0;
    idle.OnIdle = [&](bool &Done) {
        ++calls;
        Done = false;
    };
    TApplicationIdle::SetEnabled(false);
    runLoop(30);
    TApplicationIdle::SetEnabled(true);
    EXPECT_EQ(calls, 0);
    runLoop(30);
    EXPECT_GT(calls, 1) << "enabled, a handler with more to do runs again and again";
}

} // namespace
