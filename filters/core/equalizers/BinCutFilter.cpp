/*
 * Removes parts of the spectrum by zeroing MDCT bins between analysis and synthesis. Start asks
 * the derived class for its bands at the stream's rate and clears the transform, so changed
 * settings act only from the next Start. ProcessBlock then applies the stored bands to each hop.
 */
#include "filters/core/equalizers/BinCutFilter.h"

#include "wavedata/core/dsp/MdctPro2.h"

#include <algorithm>
#include <cmath>

TBinCutFilter::TBinCutFilter(int Size)
    : FSize(Size)
    , FTransform(std::make_unique<TMDCTpro2Stereo>())
{
    FTransform->SetSize(Size);
}

TBinCutFilter::~TBinCutFilter() = default;

void TBinCutFilter::Start(const TFilterFormat &Format)
{
    FFormat = Format;
    FBands = CutBands(Format.Frequency);
    FTransform->SetStereo(Format.Stereo);
    FTransform->Clear();
}

void TBinCutFilter::ProcessBlock(TStereoFrame *Frames, int Count)
{
    const int n = std::min(Count, FSize);
    std::copy(Frames, Frames + n, FTransform->Input.begin());
    // A short block is padded with silence to a full hop, and only its n frames are copied back.
    std::fill(FTransform->Input.begin() + n, FTransform->Input.end(), TStereoFrame{0.0f, 0.0f});
    FTransform->Analyze();
    for (int ch = 0; ch < 2; ++ch) {
        TMDCTpro2 *channel = ch == 0 ? &FTransform->Left() : FTransform->Right();
        // A channel left out here still runs through the transform, so it keeps the same delay as
        // a filtered one.
        if (!channel || !FFormat.Processes(ch))
            continue;
        for (const auto &[first, last] : FBands)
            std::fill(channel->Magnitude.begin() + first, channel->Magnitude.begin() + last + 1, 0.0f);
    }
    FTransform->Synthesize();
    std::copy(FTransform->Output.begin(), FTransform->Output.begin() + n, Frames);
}

void TRumbleFilter::SetSettings(const TRumbleFilterSettings &Settings)
{
    FSettings = Settings;
    FSettings.Normalize();
}

std::vector<std::pair<int, int>> TRumbleFilter::CutBands(int Rate) const
{
    const double half = std::max(Rate, 1) / 2.0;
    // 100 Hz at a rate of 44100 gives 37.15, so k is 37 and bins 0 to 36 are cut.
    const int k = std::min(int(std::nearbyint(FSettings.Frequency / half * Size())), Size());
    if (k <= 0)
        return {};
    return {{0, k - 1}};
}

void TNotchFilter::SetSettings(const TNotchFilterSettings &Settings)
{
    FSettings = Settings;
    FSettings.Normalize();
}

std::vector<std::pair<int, int>> TNotchFilter::CutBands(int Rate) const
{
    const double half = std::max(Rate, 1) / 2.0;
    const double c = (FSettings.LoFrequency + FSettings.HiFrequency) / 2.0;
    const double w = (FSettings.HiFrequency - FSettings.LoFrequency) / 2.0;
    std::vector<std::pair<int, int>> bands;
    // Harmonics at or above half the rate do not exist in the signal; their
    // bins would lie beyond the spectrum.
    for (int n = 1; n <= FSettings.Harmonics + 1 && n * c < half; ++n) {
        // The band keeps its width in Hz at each harmonic. For 49 to 51 Hz at 44100 the edges are
        // 36.4 and 37.9: first is 36, and last goes up to 38 because the fraction exceeds 0.2.
        const int first = int((n * c - w) / half * Size());
        const double top = (n * c + w) / half * Size();
        int last = int(top);
        if (top - last > 0.2)
            ++last;
        bands.emplace_back(std::max(first, 0), std::min(last, Size() - 1));
    }
    return bands;
}
