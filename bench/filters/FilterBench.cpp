// Filter engines over 10 minutes of 44.1 kHz stereo beside sox effects of
// like kind (see FilterBenchRows.h). Goals: the DC offset filter >= 200 x
// real time; the dynamic noise reduction >= 100 x; the FFT noise filter at
// its default settings and the high-pass at 20 Hz no slower than sox's
// noisered and highpass 20 (time ratio <= 1).

#include "FilterBenchRows.h"

#include "filters/core/equalizers/BandFilter.h"
#include "filters/core/equalizers/BinCutFilter.h"
#include "filters/core/restoration/DCOffsetEngine.h"
#include "filters/core/restoration/FFTNoiseFilterRun.h"
#include "filters/core/restoration/Wavdnr.h"
#include "filters/core/restoration/FftDnrFilter.h"

#include <memory>
#include <vector>

namespace {

using namespace filterbench;

// The FFT noise filter as its dialog runs it: the profile learned from the
// range, then the reduce pass over it.
bool RunFFTNoise(TWavTmp &Store, int32_t Frames, bool Learn)
{
    static TFFTNoiseFilterRun run; // the profile stays for the reduce-only row
    run.Format.Frequency = Rate;
    run.Seed = 1;
    if (Learn && !run.LearnProfile(Store, 0, Frames - 1))
        return false;
    return run.Reduce(Store, 0, Frames - 1) == TFilterRunResult::Done;
}

const std::vector<TFilterRow> &Rows()
{
    const QStringList in = {"{in}"}, out = {"{in}", "{out}"};
    // sox has no DC filter as such; a 20 Hz high-pass is a cheap filter of
    // the same kind. The high-pass of the band filter family is held to its
    // control's range (100 Hz at least); its cost does not depend on it.
    static const std::vector<TFilterRow> rows = {
        {"DCOffset", [] { return std::make_unique<TDCOffsetEngine>(); }, {out + QStringList{"highpass", "20"}}, 200,
         0, {}},
        {"FFTNoise", nullptr,
         {in + QStringList{"-n", "noiseprof", "{profile}"}, out + QStringList{"noisered", "{profile}", "0.21"}}, 0, 1,
         [](TWavTmp &Store, int32_t Frames) { return RunFFTNoise(Store, Frames, true); }},
        {"FFTNoiseReduce", nullptr, {out + QStringList{"noisered", "{profile}", "0.21"}}, 0, 1,
         [](TWavTmp &Store, int32_t Frames) { return RunFFTNoise(Store, Frames, false); }},
        {"HighPass20",
         [] {
             auto f = std::make_unique<TBandFilter>();
             TBandFilterSettings s;
             s.Kind = TBandFilterKind::HighPass;
             s.FrequencyLo = 20;
             f->SetSettings(s);
             return f;
         },
         {out + QStringList{"highpass", "20"}}, 0, 1, {}},
        {"DNR", [] { return std::make_unique<TDNREngine>(); }, {out + QStringList{"lowpass", "-1", "5000"}}, 100, 0,
         {}},
        {"FFTDNR", [] { return std::make_unique<TFFTDNRFilter>(); },
         {out + QStringList{"noisered", "{profile}", "0.21"}}, 0, 0, {}},
        {"Rumble", [] { return std::make_unique<TRumbleFilter>(); }, {out + QStringList{"highpass", "30"}}, 0, 0, {}},
        {"Notch", [] { return std::make_unique<TNotchFilter>(); }, {out + QStringList{"bandreject", "50", "10"}}, 0,
         0, {}},
    };
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    // Pink noise at -6 dB over an offset of 0.05.
    return RunFilterRows(argc, argv, "Filters", Rows(), {"pinknoise", "gain", "-6", "dcshift", "0.05"});
}
