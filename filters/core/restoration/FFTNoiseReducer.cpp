/*
 * Subtracts learned noise thresholds from the MDCT magnitudes of successive blocks. Settings come
 * first, then the profile, then Start, which builds the mask and clears the running state; after
 * that ProcessBlock is called block by block in order. Each block is analyzed, reduced per channel
 * by ReduceChannel and synthesized again. Output lags the input by one block, and the smoothed
 * level in FDyn also carries over, so blocks cannot be skipped or reordered.
 */
#include "filters/core/restoration/FFTNoiseReducer.h"

#include "filters/core/restoration/FFTNoiseFilter.h"
#include "wavedata/core/dsp/MdctPro2.h"

#include <algorithm>
#include <cmath>

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundInt(double x)
{
    return int(std::nearbyint(x));
}

} // namespace

TFFTNoiseReducer::TFFTNoiseReducer()
    : FTransform(std::make_unique<TMDCTpro2Stereo>())
{
    FSettings.Normalize();
}

TFFTNoiseReducer::~TFFTNoiseReducer() = default;

void TFFTNoiseReducer::SetSettings(const TFFTNoiseFilterSettings &Settings)
{
    FSettings = Settings;
    FSettings.Normalize();
}

bool TFFTNoiseReducer::SetProfile(const TFFTNoiseProfiler &Profiler)
{
    FProfileSize = Profiler.GetSize();
    FProfileRate = Profiler.GetSampleRate();
    for (int ch = 0; ch < 2; ++ch) {
        // Each Threshold must hold at least FProfileSize values. They are copied, so the profiler
        // may learn again without disturbing a run.
        FThreshold[ch].assign(Profiler.Threshold[ch].begin(), Profiler.Threshold[ch].begin() + FProfileSize);
        FProfileMean[ch] = Profiler.ProfileMean[ch];
    }
    FProfileLoBin = Profiler.ProfileLoBin;
    FProfileHiBin = Profiler.ProfileHiBin;
    FLimit = Profiler.FromLevel(std::pow(10.0, Profiler.GetNoiseLimitDb() / 20.0));
    FFloor = Profiler.NoiseMinimumScaled;
    return FProfileSize == FSettings.Size;
}

void TFFTNoiseReducer::BuildMask(const TFFTNoiseFilterSettings &Settings, int Size, int SampleRate,
                                 std::vector<double> &Mask)
{
    Mask.assign(std::max(Size, 0), 1.0);
    if (Size < 4 || SampleRate <= 0)
        return;
    const double half = SampleRate * 0.5;
    // Frequencies far above half the rate (settings of another rate) stay
    // within the bins.
    auto bin = [&](double Hz) { return RoundInt(std::min(Hz / half, 2.0) * Size); };
    if (Settings.LowpassEnabled && Settings.Lowpass > 0) {
        const double fc = Settings.Lowpass * 1000.0;
        // With 2048 bins at 44100 Hz and a 20 kHz lowpass, a is 1741 and b is 1858. The gain falls
        // along a half cosine from 1 at a to almost 0 at b - 1. A lowpass that reaches the last
        // few bins is left out entirely.
        const int a = bin(fc * 15.0 / 16.0);
        if (a < Size - 3) {
            const int b = std::min(bin(fc), Size - 2);
            const int d = b - a + 1;
            for (int k = a; k < b; ++k)
                Mask[k] = 1.0 - (1.0 - std::cos(M_PI * (k - a) / d)) * 0.5;
            std::fill(Mask.begin() + b, Mask.end(), 0.0);
        }
    }
    // Extracted noise is shaped by the lowpass alone; rumble and notch bins keep a gain of 1.
    if (Settings.ExtractNoise)
        return;
    if (Settings.Rumbling) {
        const int last = std::min(bin(Settings.RumblingFrequency), Size - 1);
        std::fill(Mask.begin(), Mask.begin() + last + 1, 0.0);
    }
    if (Settings.Notch) {
        const double lo = Settings.NotchLoFrequency / half * Size;
        const double hi = Settings.NotchHiFrequency / half * Size;
        // For 47 to 53 Hz with 2048 bins at 44100 Hz, i is 4 while m and e are both 5. The step
        // below moves e to 6, so bins 4 to 6 are removed.
        int i = RoundInt(lo);
        const int m = RoundInt((lo + hi) / 2.0);
        int e = RoundInt(hi);
        // A band narrower than a bin still removes the bins at its centre.
        if (i >= m && m > 1)
            i = m - 1;
        if (m >= e)
            e = m + 1;
        i = std::clamp(i, 0, Size - 1);
        e = std::clamp(e, 0, Size - 1);
        for (int k = i; k <= e; ++k)
            Mask[k] = 0.0;
    }
}

void TFFTNoiseReducer::Start(const TFilterFormat &Format)
{
    FFormat = Format;
    const int size = FSettings.Size;
    FProfileFits = FProfileSize == size && FProfileRate == Format.Frequency;
    BuildMask(FSettings, size, Format.Frequency, FMask);

    FTop = 1;
    for (int k = size - 1; k >= 1; --k) {
        if (FMask[k] != 0.0) {
            FTop = k;
            break;
        }
    }
    // Raised to the top of the profile band if the mask ends lower. Bins above FTop skip the
    // subtraction and are simply set to the floor.
    FTop = std::min(std::max(FTop, FProfileHiBin), size - 1);

    FFloorMax = FSettings.DynamicFloorEnabled ? std::pow(10.0, FSettings.DynamicFloor / 20.0) : 1.0;
    // Blocks in a fifth of a second, about 4.3 for 2048 bins at 44100 Hz. It weights the old value
    // when FDyn is smoothed.
    FBlocksPerFifth = std::max(Format.Frequency, 1) * 0.2 / size;
    FDyn[0] = FDyn[1] = 1.0;

    FTransform->SetSize(size);
    FTransform->SetStereo(Format.Stereo);
    FTransform->Clear();
    FPrevious.assign(size, TStereoFrame{0.0f, 0.0f});
}

void TFFTNoiseReducer::ReduceChannel(int Ch, std::vector<float> &Magnitude)
{
    const int size = FSettings.Size;
    const double floor = FFloor;
    if (!FProfileFits) {
        // Nothing learned for this run: only the mask acts.
        for (int i = 0; i < size; ++i)
            Magnitude[i] = float(std::max(Magnitude[i] * FMask[i], FMask[i] < 0.999 ? floor : 0.0));
        return;
    }
    const std::vector<double> &threshold = FThreshold[Ch];
    double dyn = 1.0;
    if (FSettings.DynamicFloorEnabled) {
        double l = 0.0;
        for (int k = FProfileLoBin; k <= FProfileHiBin; ++k)
            l += Magnitude[k];
        l = std::min(l / std::max(FProfileHiBin - FProfileLoBin + 1, 1), FLimit);
        double r = FProfileMean[Ch] > 0.0 ? l / FProfileMean[Ch] : 0.0;
        r = std::min(r, FFloorMax);
        // Thresholds follow the band level slowly. From 1.0 with r at 0.5 and 4.3 blocks, the
        // factor drops to about 0.91; a quieter passage thus loses less, and a louder one at most
        // FFloorMax times the threshold.
        FDyn[Ch] = std::min((FBlocksPerFifth * FDyn[Ch] + r) / (FBlocksPerFifth + 1.0), FFloorMax);
        dyn = FDyn[Ch];
    } else {
        FDyn[Ch] = 1.0;
    }
    const bool limited = FSettings.DynamicFloorEnabled;
    for (int i = 0; i <= FTop; ++i) {
        const double x = Magnitude[i];
        double t = threshold[i] * dyn;
        if (limited)
            t = std::min(t, FLimit);
        // Keeps the result at the floor or above. With a floor of 1, x 10 and t 7 leave 3, but x 5
        // and t 7 give 1, and so does x 0.5.
        if (x - t < floor)
            t = x - floor;
        double y = x - t;
        if (FMask[i] < 0.999)
            y = std::max(y * FMask[i], floor);
        Magnitude[i] = float(y);
    }
    for (int i = FTop + 1; i < size; ++i)
        Magnitude[i] = float(floor);
}

void TFFTNoiseReducer::ProcessBlock(TStereoFrame *Frames, int Count)
{
    const int size = FSettings.Size;
    std::vector<TStereoFrame> &in = FTransform->Input;
    const int n = std::min(Count, size);
    std::copy(Frames, Frames + n, in.begin());
    // A short last block is padded with silence, as the transform works on a full block.
    std::fill(in.begin() + n, in.end(), TStereoFrame{0.0f, 0.0f});
    FTransform->Analyze();
    for (int ch = 0; ch < 2; ++ch) {
        if (!FFormat.Processes(ch))
            continue;
        TMDCTpro2 *channel = ch == 0 ? &FTransform->Left() : FTransform->Right();
        if (channel)
            ReduceChannel(ch, channel->Magnitude);
    }
    FTransform->Synthesize();

    const std::vector<TStereoFrame> &out = FTransform->Output;
    if (FSettings.ExtractNoise) {
        // Output belongs to the block before this one, so it is subtracted from FPrevious.
        // Channels not processed return their delayed signal, not a difference.
        for (int i = 0; i < n; ++i) {
            Frames[i].Left = FFormat.Processes(0) ? FPrevious[i].Left - out[i].Left : out[i].Left;
            Frames[i].Right = FFormat.Processes(1) ? FPrevious[i].Right - out[i].Right : out[i].Right;
        }
    } else {
        std::copy(out.begin(), out.begin() + n, Frames);
    }
    // Must follow the subtraction above, which still needs the older block.
    std::copy(in.begin(), in.end(), FPrevious.begin());
}
