/*
 * Supplies the process-wide clock through a replaceable service, with the system's steady clock as
 * the fallback. The virtual clock keeps one counter plus an offset to wall time, so moving the
 * counter moves both.
 */
#include "platform/core/Clock.h"

#include <QDateTime>

#include <chrono>
#include <thread>

namespace kls {

Clock::~Clock() = default;

qint64 Clock::wallNow()
{
    return QDateTime::currentMSecsSinceEpoch();
}

namespace {

class SystemClock : public Clock {
public:
    qint64 now() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void sleep(qint64 ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

SystemClock systemClock;
// constinit guarantees set-up before any dynamic initialisation, so static objects elsewhere find
// this holder ready.
constinit InstalledService<Clock> current{systemClock};

} // namespace

Clock &clock()
{
    return current.get();
}

Clock *setClock(Clock *c)
{
    return current.install(c);
}

VirtualClock::VirtualClock(qint64 start)
    : m_now(start), m_wallOffset(QDateTime::currentMSecsSinceEpoch() - start)
{
}

void VirtualClock::setWallTime(qint64 msSinceEpoch)
{
    // With now() at 1000000, setting 5000000 stores an offset of 4000000; after advance(500) the
    // wall clock reads 5000500.
    m_wallOffset = msSinceEpoch - m_now.load();
}

qint64 VirtualClock::wallNow()
{
    return m_now.load() + m_wallOffset.load();
}

qint64 VirtualClock::now()
{
    return m_now.load();
}

void VirtualClock::sleep(qint64 ms)
{
    {
        std::lock_guard lock(m_mutex);
        // Calls with 0 or less are noted too, though they move no time.
        m_sleeps.append(ms);
    }
    if (ms > 0)
        m_now += ms;
}

void VirtualClock::advance(qint64 ms)
{
    m_now += ms;
}

QList<qint64> VirtualClock::sleeps() const
{
    std::lock_guard lock(m_mutex);
    return m_sleeps;
}

void VirtualClock::clearSleeps()
{
    std::lock_guard lock(m_mutex);
    m_sleeps.clear();
}

} // namespace kls

quint32 timeGetTime()
{
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days.
    return quint32(kls::clock().now());
}
