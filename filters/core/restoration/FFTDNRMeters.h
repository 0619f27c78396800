#pragma once
// The FFT dynamic noise reduction as a chain runs it, with the noise floor
// and noise level of each channel its window's meters show: taken after a
// block at most every 20 ms, kept in atomics the window reads on its own
// thread when MetersDue says there are new ones.

#include "filters/core/framework/GuardedProcessor.h"
#include "filters/core/restoration/FftDnrFilter.h"

#include <atomic>
#include <cstdint>

class TMeteredFFTDNR final : public TRealTimeProcessor {
public:
    TMeteredFFTDNR() { FFilter.SetStereo(FStereo); }

    TFFTDNRFilter &Filter() { return FFilter; }
    const TFFTDNRFilter &Filter() const { return FFilter; }

    void SetFrequency(int Rate) override;
    void SetStereo(bool Value) override;
    void ResetState() override;
    void ProcessStereo(TStereoFrame *Frames, int Count) override;
    void ProcessMono(float *Samples, int Count) override;
    int GetSampleDelay() const override { return FFilter.GetDelaySize(); }

    // The floor (Level false) or the level (true) of Channel in dB, any
    // thread; NaN for a right channel that mono blocks left without one.
    float MeterDb(int Channel, bool Level) const
    {
        return FMeterDb[Channel & 1][Level ? 1 : 0].load(std::memory_order_relaxed);
    }
    TShowDue MetersDue;

private:
    void UpdateMeters(bool BothChannels);

    TFFTDNRFilter FFilter;
    // When the meters last followed the filter (clock ms; none yet: -1).
    int64_t FMeterShown = -1;
    std::atomic<float> FMeterDb[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
};
