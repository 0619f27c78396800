#pragma once
// The dynamics processor as a chain runs it, with the input level its
// window's bar shows: whole dB below full scale, taken after a block at most
// every 20 ms, kept in an atomic the window reads on its own thread when
// LevelDue says it changed.

#include "filters/core/dynamics/DynamicProcessor.h"
#include "filters/core/framework/GuardedProcessor.h"

#include <atomic>
#include <cstdint>

class TMeteredDynamicProcessor final : public TRealTimeProcessor {
public:
    TDynamicProcessor &Dynamics() { return FDynamics; }
    const TDynamicProcessor &Dynamics() const { return FDynamics; }

    void SetFrequency(int Rate) override
    {
        TRealTimeProcessor::SetFrequency(Rate);
        FDynamics.SetFrequency(Rate);
    }
    void SetStereo(bool Value) override
    {
        TRealTimeProcessor::SetStereo(Value);
        FDynamics.SetStereo(Value);
    }
    void ResetState() override { FDynamics.ResetState(); }
    void ProcessStereo(TStereoFrame *Frames, int Count) override;
    void ProcessMono(float *Samples, int Count) override;
    int GetSampleDelay() const override { return FDynamics.GetSampleDelay(); }

    // The level the bar shows (90 before the first block), any thread.
    int DisplayedLevel() const { return FDisplayedLevel.load(std::memory_order_relaxed); }
    TShowDue LevelDue;

private:
    void Processed();

    TDynamicProcessor FDynamics;
    std::atomic<int> FDisplayedLevel{90};
    int64_t FLastLevelPaint = 0;
};
