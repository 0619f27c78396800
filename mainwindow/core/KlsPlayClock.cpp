#include "mainwindow/core/KlsPlayClock.h"

#include "platform/alsa/MMPcm.h"
#include "platform/core/Clock.h"

#include <chrono>

TPlayClock::~TPlayClock()
{
    Stop();
}

bool TPlayClock::RealTime()
{
    return dynamic_cast<kls::VirtualClock *>(&kls::clock()) == nullptr
           && kls::mm::CurrentPcmBackend().Name() != QLatin1String("virtual");
}

void TPlayClock::Start(std::function<void()> Step, int PeriodMs)
{
    Stop();
    FStop = false;
    FThread = std::thread([this, Step = std::move(Step), PeriodMs]() mutable { Run(std::move(Step), PeriodMs); });
}

void TPlayClock::Stop()
{
    if (!FThread.joinable())
        return;
    {
        std::lock_guard lock(FMutex);
        FStop = true;
    }
    FWake.notify_all();
    if (OnClockThread()) {
        FThread.detach();
        return;
    }
    FThread.join();
}

void TPlayClock::Run(std::function<void()> Step, int PeriodMs)
{
    // Steps keep to the period from the start, so a late one is not carried on.
    const auto period = std::chrono::milliseconds(PeriodMs);
    auto due = std::chrono::steady_clock::now();
    std::unique_lock lock(FMutex);
    while (!FStop) {
        lock.unlock();
        Step();
        lock.lock();
        due += period;
        const auto now = std::chrono::steady_clock::now();
        if (due < now)
            due = now;
        FWake.wait_until(lock, due, [this] { return FStop; });
    }
}
