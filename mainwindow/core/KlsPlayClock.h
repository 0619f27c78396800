#pragma once
// The clock that plays: a thread of its own that calls a step, again after
// the time the step asks for, so that sound goes on while the GUI thread is
// busy. Under a virtual clock or on the virtual device backend time moves
// only when a test says so; no thread runs then and the test steps the
// transport itself.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TPlayClock {
public:
    TPlayClock() = default;
    ~TPlayClock();
    TPlayClock(const TPlayClock &) = delete;
    TPlayClock &operator=(const TPlayClock &) = delete;

    // Whether a thread keeps time: false under a virtual clock or device backend.
    static bool RealTime();

    // Calls Step on the thread until Stop, the next time after the
    // milliseconds it returns; a running clock is stopped first.
    void Start(std::function<int()> Step);
    // Calls Step every PeriodMs.
    void Start(std::function<void()> Step, int PeriodMs);
    // Returns once the thread has ended; Step never runs afterwards. Safe
    // from Step's own thread (it only asks the thread to end then).
    void Stop();
    // The next step runs at once rather than when it was due.
    void Wake();
    bool Running() const { return FThread.joinable(); }
    // Whether the caller is the clock's thread.
    bool OnClockThread() const { return std::this_thread::get_id() == FClockThread.load(); }

private:
    void Run(std::function<int()> Step);

    std::thread FThread;
    // The running thread's id, set by the thread itself: its first step may
    // ask before Start has stored FThread.
    std::atomic<std::thread::id> FClockThread{};
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FStop = false;
    bool FWoken = false;
};
