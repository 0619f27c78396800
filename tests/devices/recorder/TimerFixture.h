#pragma once
// Timer recording on a virtual clock in a time zone with daylight saving
// (Europe/Berlin), German date formats, the recorder's program folder and
// scripted dialogs. The timer's 750 ms check runs as ticks of the clock.

#include "RecorderFixture.h"

#include "devices/forms/KlsTimer.h"
#include "platform/core/Clock.h"

#include <QDateTime>
#include <QList>

#include <memory>

namespace timertest {

// Local wall-clock milliseconds of a date and time.
qint64 Local(int Y, int M, int D, int H, int Min, int S = 0);
TDateTime At(int Y, int M, int D, int H, int Min, int S = 0);
// A time of day alone, as recurring entries keep it.
TDateTime TimeOfDay(int H, int Min, int S = 0);

struct TimerEvent {
    bool Start = false;
    qint64 WallMs = 0;
    QString FileName;
    QString URL;
};

class TimerTest : public rectest::RecorderTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A timer whose events are noted in events.
    std::unique_ptr<TKlsTimer> makeTimer();
    // Ticks of 750 ms until the wall clock reaches Ms.
    void runUntil(qint64 Ms);
    void setWall(qint64 Ms) { clock.setWallTime(Ms); }
    QString listFile() const;
    // Replaces the list file as another instance would: Bytes, with a
    // modification time the reload clock sees as newer.
    void rewriteList(const QByteArray &Bytes);
    // Writes the list file (switched on) with these entries and loads it.
    void loadList(const QByteArray &Entries, int Preliminary = 30);

    kls::VirtualClock clock;
    std::optional<kls::ScopedClock> clockScope;
    std::optional<klstest::ScopedEnv> tz;
    std::unique_ptr<TKlsTimer> timer;
    QList<TimerEvent> events;
};

} // namespace timertest
