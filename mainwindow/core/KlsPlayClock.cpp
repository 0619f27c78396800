/*
 * Runs a caller's step on its own thread and sleeps between calls for as long as each step asks.
 * Stop and Wake set flags under the mutex that Run's wait tests, so neither can slip by unnoticed
 * between the test and the sleep.
 */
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

void TPlayClock::Start(std::function<int()> Step)
{
    Stop();
    FStop = false;
    FWoken = false;
    FThread = std::thread([this, Step = std::move(Step)]() mutable {
        FClockThread = std::this_thread::get_id();
        Run(std::move(Step));
    });
}

void TPlayClock::Start(std::function<void()> Step, int PeriodMs)
{
    Start([Step = std::move(Step), PeriodMs] {
        Step();
        return PeriodMs;
    });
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
    // A thread cannot join itself; detached, it leaves Run once the current step returns.
    if (OnClockThread()) {
        FThread.detach();
        return;
    }
    FThread.join();
    FClockThread = std::thread::id();
}

void TPlayClock::Wake()
{
    {
        std::lock_guard lock(FMutex);
        FWoken = true;
    }
    FWake.notify_all();
}

void TPlayClock::Run(std::function<int()> Step)
{
    // Steps keep to their times from the start, so a late one is not carried on.
    auto due = std::chrono::steady_clock::now();
    std::unique_lock lock(FMutex);
    while (!FStop) {
        // Cleared before the step, so that a Wake during it still cuts the next wait short.
        FWoken = false;
        lock.unlock();
        const int next = Step();
        lock.lock();
        due += std::chrono::milliseconds(next);
        const auto now = std::chrono::steady_clock::now();
        // With 20 ms steps, one due at 100 that ends at 130 makes 120 the next time; it moves to
        // 130 and runs at once.
        if (due < now)
            due = now;
        if (FWake.wait_until(lock, due, [this] { return FStop || FWoken; }))
            due = std::chrono::steady_clock::now();
    }
}
