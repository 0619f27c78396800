/*
 * Puts a timer under test on a virtual clock in Berlin time and steps it by hand. SetUp fixes
 * zone, locale and clock before a test body runs; loadList then writes a list file and makes the
 * timer from it, runUntil moves the clock and calls the timer's check, and the start and stop
 * handlers append to events, which the tests read. TearDown undoes the set-up in reverse, the
 * timer first.
 */
#include "TimerFixture.h"

#include "foundation/core/config/KlsCfg.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <ctime>

namespace timertest {

qint64 Local(int Y, int M, int D, int H, int Min, int S)
{
    return QDateTime(QDate(Y, M, D), QTime(H, Min, S)).toMSecsSinceEpoch();
}

TDateTime At(int Y, int M, int D, int H, int Min, int S)
{
    return DateTimeOf(QDateTime(QDate(Y, M, D), QTime(H, Min, S)));
}

TDateTime TimeOfDay(int H, int Min, int S)
{
    // A fraction of a day: 06:00 gives 21600 / 86400.0 = 0.25. An integer divisor would truncate
    // the result to 0.
    return (H * 3600 + Min * 60 + S) / 86400.0;
}

void TimerTest::SetUp()
{
    RecorderTest::SetUp();
    tz.emplace("TZ", "Europe/Berlin");
    tzset();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    clockScope.emplace(clock);
}

void TimerTest::TearDown()
{
    timer.reset();
    clockScope.reset();
    QLocale::setDefault(QLocale::c());
    tz.reset();
    tzset();
    RecorderTest::TearDown();
}

std::unique_ptr<TKlsTimer> TimerTest::makeTimer()
{
    auto t = std::make_unique<TKlsTimer>();
    t->OnStartTimer = [this](QObject *, TKlsTimerNotifyInfo &Info) {
        events.append({true, clock.wallNow(), Info.FileName, Info.URL});
    };
    t->OnStopTimer = [this](QObject *, TKlsTimerNotifyInfo &Info) {
        events.append({false, clock.wallNow(), Info.FileName, Info.URL});
    };
    return t;
}

void TimerTest::runUntil(qint64 Ms)
{
    // May pass Ms by up to 749 ms, and makes no check at all when the clock already stands at Ms
    // or later.
    while (clock.wallNow() < Ms) {
        clock.advance(750);
        timer->CheckTimerTimer();
    }
}

QString TimerTest::listFile() const
{
    return CfgFolder() + QStringLiteral("timer.lst");
}

void TimerTest::rewriteList(const QByteArray &Bytes)
{
    // Later than any time the file had: two rewrites within one millisecond
    // would otherwise look like one to the reload clock.
    const QDateTime before = QFileInfo(listFile()).lastModified();
    QDateTime stamp = QDateTime::currentDateTime().addSecs(5);
    if (before.isValid() && stamp <= before)
        stamp = before.addSecs(1);
    ASSERT_TRUE(klstest::writeAll(listFile(), Bytes));
    QFile f(listFile());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
}

void TimerTest::loadList(const QByteArray &Entries, int Preliminary)
{
    ASSERT_TRUE(klstest::writeAll(listFile(), "[Config]\nEnabled=1\nStreamerPreliminary=" +
                                                  QByteArray::number(Preliminary) + "\n" + Entries));
    timer = makeTimer();
    ASSERT_TRUE(timer->Load(listFile(), false));
    ASSERT_TRUE(timer->Enabled());
}

} // namespace timertest
