#pragma once
// An effect that a settings window edits while another thread plays it. The
// window owns the engine and its lock and changes the engine only while it
// holds the lock; the chain runs this wrapper, which takes the same lock for
// every call, so a block runs on the old settings or the new ones, never
// half of each. The blocks' thread reaches the engine alone: what the window
// shows of the running effect the engine keeps in atomics (TShowDue says
// when there is something new), and the window reads them on its own thread.

#include "filters/core/framework/RealTimeProcessor.h"

#include <atomic>
#include <mutex>

// Set on the blocks' thread when an engine has something new to show; taken
// on the window's thread, which then reads the engine's atomics.
class TShowDue {
public:
    void Post() { FDue.store(true, std::memory_order_release); }
    bool Take() { return FDue.exchange(false, std::memory_order_acq_rel); }

private:
    std::atomic<bool> FDue{false};
};

class TGuardedProcessor final : public TRealTimeProcessor {
public:
    TGuardedProcessor(TRealTimeProcessor &Engine, std::recursive_mutex &Lock) : FEngine(Engine), FLock(Lock) {}

    void SetFrequency(int Rate) override
    {
        const std::lock_guard hold(FLock);
        TRealTimeProcessor::SetFrequency(Rate);
        FEngine.SetFrequency(Rate);
    }
    void SetStereo(bool Value) override
    {
        const std::lock_guard hold(FLock);
        TRealTimeProcessor::SetStereo(Value);
        FEngine.SetStereo(Value);
    }
    void ResetState() override
    {
        const std::lock_guard hold(FLock);
        FEngine.ResetState();
    }
    void EndStream() override
    {
        const std::lock_guard hold(FLock);
        FEngine.EndStream();
    }
    void ProcessStereo(TStereoFrame *Frames, int Count) override
    {
        const std::lock_guard hold(FLock);
        FEngine.ProcessStereo(Frames, Count);
    }
    void ProcessMono(float *Samples, int Count) override
    {
        const std::lock_guard hold(FLock);
        FEngine.ProcessMono(Samples, Count);
    }
    int GetSampleDelay() const override
    {
        const std::lock_guard hold(FLock);
        return FEngine.GetSampleDelay();
    }

private:
    TRealTimeProcessor &FEngine;
    std::recursive_mutex &FLock;
};
