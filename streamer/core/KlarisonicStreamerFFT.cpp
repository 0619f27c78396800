#include "streamer/core/KlarisonicStreamerFFT.h"

#include "devices/core/WavOut.h"
#include "devices/core/WavType.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Consecutive FFT bins per band from bin 0: narrow at the bottom, as the ear hears.
constexpr int BandBins[TKlarisonicStreamerFFT::BandCount] = {1, 1, 1, 2, 1, 1, 2, 2, 2, 2, 2, 3,
                                                            3, 4, 4, 6, 6, 8, 11, 12, 15, 21, 29, 41};
} // namespace

TKlarisonicStreamerFFT::TKlarisonicStreamerFFT()
{
    FFft.SetSize(Size);
    FFft.SetFilter(true);
}

TKlarisonicStreamerFFT::~TKlarisonicStreamerFFT() = default;

int TKlarisonicStreamerFFT::GetLevel(int Band) const
{
    if (Band < 0 || Band >= BandCount)
        return 0;
    return int(std::lrint(FLevel[size_t(Band)]));
}

void TKlarisonicStreamerFFT::Clear()
{
    FLevel.fill(0.0f);
}

void TKlarisonicStreamerFFT::AnalyseOutput(TWavOut *Device, int Steps)
{
    if (!Device || Device->GetByteCount() <= 0) {
        Clear();
        return;
    }
    FFrames.resize(Size);
    // Less queued than an analysis takes: the output runs dry, and what it
    // plays from then on is silence, so the levels fall.
    if (!Device->LiveFloat(FFrames.data(), Size))
        std::fill(FFrames.begin(), FFrames.end(), TStereoFrame{});
    Analyse(FFrames.data(), Steps);
}

void TKlarisonicStreamerFFT::AnalysePcm(const int16_t *Samples, bool Stereo, int Start, int Steps)
{
    FFrames.resize(Size);
    const int16_t *p = Samples + Start;
    for (int i = 0; i < Size; ++i) {
        const float l = SmallIntToFloat(p[Stereo ? 2 * i : i]);
        const float r = Stereo ? SmallIntToFloat(p[2 * i + 1]) : l;
        FFrames[size_t(i)] = MakeStereo(l, r);
    }
    Analyse(FFrames.data(), Steps);
}

void TKlarisonicStreamerFFT::Analyse(const TStereoFrame *Frames, int Steps)
{
    // One analysis lets a level fall by a sixth of its distance to the new
    // value; Steps of them by (5/6)^Steps of it.
    const float keep = float(std::pow(5.0 / 6.0, std::max(Steps, 1)));
    float *time = FFft.Time();
    for (int i = 0; i < Size; ++i)
        time[i] = (Frames[i].Left + Frames[i].Right) * 0.5f;
    FFft.Forward(false);
    int bin = 0;
    for (int band = 0; band < BandCount; ++band) {
        float m = 0.0f;
        for (int k = 0; k < BandBins[band]; ++k, ++bin)
            m = std::max(m, FFft.GetMagnitude(bin));
        const double d = 20.0 * std::log10(std::max(double(m), 0.001));
        const float f = float(std::min(double(MaxLevel), MaxLevel / 45.0 * (d + 60.0)));
        float &level = FLevel[size_t(band)];
        level = f > level ? f : Steps <= 1 ? (f + 5.0f * level) / 6.0f : f + (level - f) * keep;
    }
}
