/*
 * Passes audio blocks through the noise filter and afterwards publishes its noise figures for
 * display. Rate and stereo flag go to both the base class and the filter, which have to agree. The
 * publishing time is kept in a plain field, so a reset must not overlap a running block.
 */
#include "filters/core/restoration/FFTDNRMeters.h"

#include "platform/core/Clock.h"

#include <cmath>

namespace {

// The meters follow the filter at most this often (ms).
constexpr int64_t MeterIntervalMs = 20;

} // namespace

void TMeteredFFTDNR::SetFrequency(int Rate)
{
    TRealTimeProcessor::SetFrequency(Rate);
    FFilter.SetFrequency(Rate);
}

void TMeteredFFTDNR::SetStereo(bool Value)
{
    TRealTimeProcessor::SetStereo(Value);
    FFilter.SetStereo(Value);
}

void TMeteredFFTDNR::ResetState()
{
    FFilter.ResetState();
    // Lets the next block publish at once instead of waiting out the interval.
    FMeterShown = -1;
}

void TMeteredFFTDNR::ProcessStereo(TStereoFrame *Frames, int Count)
{
    FFilter.ProcessStereo(Frames, Count);
    UpdateMeters(true);
}

void TMeteredFFTDNR::ProcessMono(float *Samples, int Count)
{
    FFilter.ProcessMono(Samples, Count);
    UpdateMeters(false);
}

void TMeteredFFTDNR::UpdateMeters(bool BothChannels)
{
    const int64_t now = kls::clock().now();
    if (FMeterShown >= 0 && now - FMeterShown < MeterIntervalMs)
        return;
    FMeterShown = now;
    for (int c = 0; c < 2; ++c) {
        const bool shown = c == 0 || BothChannels;
        FMeterDb[c][0].store(shown ? float(FFilter.GetNoiseFloorDb(c)) : std::nanf(""), std::memory_order_relaxed);
        FMeterDb[c][1].store(shown ? float(FFilter.GetNoiseLevelDb(c)) : std::nanf(""), std::memory_order_relaxed);
    }
    // Posted after the stores, so the notice follows the values it announces.
    MetersDue.Post();
}
