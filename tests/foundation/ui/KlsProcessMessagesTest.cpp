// The windows' wait: pending events first, then the sleep asked for.
#include "foundation/forms/ui/KlsProcessMessages.h"

#include "platform/core/Clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A wait of 0 still handles both pending events, the timer's and the queued call's, but asks the
// clock for no sleep. The wait of 25 is noted by the virtual clock as one entry.
TEST(ProcessMessages, ProcessMessagesAndSleepHandlesPendingEventsThenSleeps)
{
    kls::VirtualClock clock;
    kls::ScopedClock scope(clock);
    int handled = 0;
    QTimer::singleShot(0, [&] { ++handled; });
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ++handled; }, Qt::QueuedConnection);
    ProcessMessagesAndSleep(0);
    EXPECT_EQ(handled, 2);
    EXPECT_TRUE(clock.sleeps().isEmpty());
    ProcessMessagesAndSleep(25);
    EXPECT_EQ(clock.sleeps(), QList<qint64>({25}));
}

} // namespace
