#pragma once
// The process-wide millisecond clock. Every time-out, schedule and wait that a
// behaviour depends on reads it, so tests can install a virtual clock whose
// time moves only when told and never sleep for real.

#include "platform/core/InstalledService.h"

#include <QList>
#include <QtGlobal>

#include <atomic>
#include <mutex>

namespace kls {

class Clock {
public:
    virtual ~Clock();
    // Monotonic milliseconds since an arbitrary start.
    virtual qint64 now() = 0;
    // Waits the given milliseconds (0 or less: returns at once).
    virtual void sleep(qint64 ms) = 0;
    // The wall clock: milliseconds since 1970-01-01 UTC. Unlike now() it
    // jumps when the system time is set or the computer wakes from sleep.
    virtual qint64 wallNow();
};

// The clock in use: the system's monotonic clock unless one was installed.
Clock &clock();

// Installs a clock for the whole process (nullptr: the system clock again)
// and returns the one installed before. The caller keeps ownership.
Clock *setClock(Clock *c);

// A clock whose time advances only through advance() and sleep().
class VirtualClock : public Clock {
public:
    explicit VirtualClock(qint64 start = 1'000'000);

    qint64 now() override;
    // Advances the time by ms instead of waiting, and notes the call.
    void sleep(qint64 ms) override;
    void advance(qint64 ms);
    // Sets the wall clock (milliseconds since 1970-01-01 UTC) without moving
    // the monotonic time, as when the system time is set; advance() and
    // sleep() move both. It starts at the system's wall time.
    void setWallTime(qint64 msSinceEpoch);
    qint64 wallNow() override;

    // The durations passed to sleep(), in order.
    QList<qint64> sleeps() const;
    void clearSleeps();

private:
    std::atomic<qint64> m_now;
    std::atomic<qint64> m_wallOffset;
    mutable std::mutex m_mutex;
    QList<qint64> m_sleeps;
};

// Installs a clock for the lifetime of the object, then restores the former.
using ScopedClock = ScopedService<Clock, setClock>;

} // namespace kls

// The multimedia timer: the clock's milliseconds as a wrapping 32-bit count.
quint32 timeGetTime();
