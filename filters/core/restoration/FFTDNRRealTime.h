#pragma once
// The FFT dynamic noise reduction as a real-time processor, for the chains
// that hold processors: its settings, the stream's rate and stereo flag, and
// blocks of frames or mono samples in place.

#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/core/restoration/FftDnrFilter.h"

class TFFTDNRRealTime final : public TRealTimeProcessor {
public:
    TFFTDNRRealTime() { FFilter.SetStereo(FStereo); }

    void SetSettings(const TFFTDNRFilterSettings &Settings) { FFilter.ApplySettings(Settings); }
    const TFFTDNRFilter &Filter() const { return FFilter; }

    void SetFrequency(int Rate) override
    {
        TRealTimeProcessor::SetFrequency(Rate);
        FFilter.SetFrequency(Rate);
    }
    void SetStereo(bool Value) override
    {
        TRealTimeProcessor::SetStereo(Value);
        FFilter.SetStereo(Value);
    }
    void ResetState() override { FFilter.ResetState(); }
    void ProcessStereo(TStereoFrame *Frames, int Count) override { FFilter.ProcessStereo(Frames, Count); }
    void ProcessMono(float *Samples, int Count) override { FFilter.ProcessMono(Samples, Count); }
    int GetSampleDelay() const override { return FFilter.GetDelaySize(); }

private:
    TFFTDNRFilter FFilter;
};
