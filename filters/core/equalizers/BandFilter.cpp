#include "filters/core/equalizers/BandFilter.h"

#include "wavedata/core/dsp/Faltung.h"

#include <cmath>

TBandFilter::TBandFilter()
{
    SetSettings(FSettings);
    BuildResponse(44100);
}

TBandFilter::~TBandFilter() = default;

void TBandFilter::SetSettings(const TBandFilterSettings &Settings)
{
    FSettings = Settings;
    FSettings.Normalize();
}

void TBandFilter::BuildResponse(int SampleRate)
{
    const TBandFilterKind kind = FSettings.Kind;
    const bool stop = kind == TBandFilterKind::BandStop;
    const bool loCut = TBandFilterSettings::HasLoCut(kind), hiCut = TBandFilterSettings::HasHiCut(kind);
    // The band-stop passes a high-pass at the high cut-off plus a low-pass
    // at the low one: the skirts swap their corners.
    const double lo = stop ? FSettings.FrequencyHi : FSettings.FrequencyLo;
    const double hi = stop ? FSettings.FrequencyLo : FSettings.FrequencyHi;
    const double slope = -6.0 * FSettings.Filtergrad / 20.0;
    for (int i = 0; i < ResponsePoints; ++i) {
        const double f = double(i) / ResponsePoints * SampleRate / 2.0;
        // The low skirt has no value at 0 Hz: it takes that of a frequency
        // just above. A cut-off below that frequency leaves the point at 1:
        // the skirt continued past its corner would amplify DC.
        const double fLow = f > 0.0 ? f : SampleRate * 0.0015625;
        double e = 1.0, g = 1.0;
        if (loCut && fLow < lo)
            e = std::pow(10.0, slope * std::log2(lo / fLow));
        if (hiCut && f > hi && hi > 0.0)
            g = std::pow(10.0, slope * std::log2(f / hi));
        FResponse[i] = float(stop ? e + g : e * g);
    }
    for (auto &fir : FFir)
        fir = std::make_unique<TFaltung>(FResponse.data(), ResponsePoints, false);
}

int TBandFilter::SampleDelay() const
{
    // Kernel()[0] weighs the oldest sample and the response is centred on
    // tap Taps / 2: that many taps before the newest.
    const int taps = FFir[0]->Taps();
    return taps - 1 - taps / 2;
}

void TBandFilter::Start(const TFilterFormat &Format)
{
    FFormat = Format;
    BuildResponse(Format.Frequency);
}

void TBandFilter::ProcessBlock(TStereoFrame *Frames, int Count)
{
    // Each channel as one run of samples for the block form of the FIR.
    FChannel.resize(size_t(Count));
    for (int ch = 0; ch < 2; ++ch) {
        if (!FFormat.Processes(ch))
            continue;
        float TStereoFrame::*sample = ch == 0 ? &TStereoFrame::Left : &TStereoFrame::Right;
        for (int i = 0; i < Count; ++i)
            FChannel[size_t(i)] = Frames[i].*sample;
        FFir[ch]->ProcessBlock(FChannel.data(), Count);
        for (int i = 0; i < Count; ++i)
            Frames[i].*sample = FChannel[size_t(i)];
    }
}
