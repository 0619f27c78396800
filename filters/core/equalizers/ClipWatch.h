#pragma once
// An equalizer as a chain runs it, watched for what its window shows: a
// stereo block whose output goes beyond full scale posts Clipped (the level
// alarm), a rate the engine took posts RateChanged (the curve editor's
// frequency axis). The window takes both on its own thread.

#include "filters/core/framework/GuardedProcessor.h"

#include <cmath>

class TClipWatch final : public TRealTimeProcessor {
public:
    explicit TClipWatch(TRealTimeProcessor &Engine) : FEngine(Engine) {}

    void SetFrequency(int Rate) override
    {
        const int before = FEngine.Frequency();
        TRealTimeProcessor::SetFrequency(Rate);
        FEngine.SetFrequency(Rate);
        if (FEngine.Frequency() != before)
            RateChanged.Post();
    }
    void SetStereo(bool Value) override
    {
        TRealTimeProcessor::SetStereo(Value);
        FEngine.SetStereo(Value);
    }
    void ResetState() override { FEngine.ResetState(); }
    void EndStream() override { FEngine.EndStream(); }
    void ProcessStereo(TStereoFrame *Frames, int Count) override
    {
        FEngine.ProcessStereo(Frames, Count);
        for (int i = 0; i < Count; ++i)
            if (std::fabs(Frames[i].Left) > 1.0f || std::fabs(Frames[i].Right) > 1.0f) {
                Clipped.Post();
                return;
            }
    }
    void ProcessMono(float *Samples, int Count) override { FEngine.ProcessMono(Samples, Count); }
    int GetSampleDelay() const override { return FEngine.GetSampleDelay(); }

    TShowDue Clipped;
    TShowDue RateChanged;

private:
    TRealTimeProcessor &FEngine;
};
