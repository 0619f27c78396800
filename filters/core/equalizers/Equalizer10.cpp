/*
 * Shapes sound with ten fixed bands: a spline through the band gains makes a curve in steps of 10
 * Hz, from which each MDCT bin gets the gain its amplitude is multiplied by. New settings
 * recompute the curve and then the bin gains, while a new rate needs only the bin gains, because
 * the curve is laid out in Hz. The place of every curve point on the band axis is worked out once,
 * in the constructor, and has to be there before the first ComputeCurve. ProcessStereo works in
 * place and gives back the hop finished before.
 */
#include "filters/core/equalizers/Equalizer10.h"

#include "foundation/core/config/SettingsKeys.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/dsp/MdctPro.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// Solves the tridiagonal system for the second derivatives FY2. X must rise strictly, since its
// differences are divisors; a negative N counts as no points.
TEqualizer10Spline::TEqualizer10Spline(const double *X, const double *Y, int N)
    : FX(X, X + std::max(N, 0)), FY(Y, Y + std::max(N, 0)), FY2(std::max(N, 0), 0.0)
{
    if (N < 3)
        return;
    std::vector<double> u(N, 0.0);
    // Forward sweep, in which FY2 holds for now the factor of the next unknown. With evenly spaced
    // X, sig is 0.5, so the first p is 2 and FY2[1] is -0.25.
    for (int i = 1; i < N - 1; ++i) {
        const double sig = (FX[i] - FX[i - 1]) / (FX[i + 1] - FX[i - 1]);
        const double p = sig * FY2[i - 1] + 2.0;
        FY2[i] = (sig - 1.0) / p;
        const double d = (FY[i + 1] - FY[i]) / (FX[i + 1] - FX[i]) - (FY[i] - FY[i - 1]) / (FX[i] - FX[i - 1]);
        u[i] = (6.0 * d / (FX[i + 1] - FX[i - 1]) - sig * u[i - 1]) / p;
    }
    FY2[N - 1] = 0.0;
    // Backwards, because each value needs the finished one after it. FY2[0] and u[0] were never
    // set, so the first end stays 0 as well.
    for (int k = N - 2; k >= 0; --k)
        FY2[k] = FY2[k] * FY2[k + 1] + u[k];
}

double TEqualizer10Spline::Evaluate(double X) const
{
    const int n = Count();
    if (n < 3)
        return 0.0;
    // Halves the range until lo and hi are neighbours. With points at -1..10 and X = 2.5 it ends
    // at the points 2 and 3, so a and b are both 0.5.
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (FX[mid] > X)
            hi = mid;
        else
            lo = mid;
    }
    const double h = FX[hi] - FX[lo];
    const double a = (FX[hi] - X) / h, b = (X - FX[lo]) / h;
    // A straight line between the two points plus a cubic term that vanishes at both of them, so
    // the curve passes through the points exactly.
    return a * FY[lo] + b * FY[hi] + ((a * a * a - a) * FY2[lo] + (b * b * b - b) * FY2[hi]) * h * h / 6.0;
}

namespace {

struct TPreset10 {
    const char *Key;
    int Slider[10];
    int Volume;
};

// Bands a row leaves out are 0: {-60, -30} lowers the 60 Hz band by 6 dB and the 170 Hz band by 3
// dB and leaves the other eight alone.
const TPreset10 Presets10[TEqualizer10Settings::PresetCount] = {
    {"PresetDefault", {}, 0},
    {"PresetHumanPhysiologicalCurve", {60, 30, 0, -30, -50, -60, -30, 20, 60, 90}, -50},
    {"PresetDampLowFrequencies", {-60, -30}, 0},
    {"PresetForceLowFrequencies", {60, 30}, -50},
    {"PresetDampHighFrequencies", {0, 0, 0, 0, 0, 0, 0, 0, -30, -60}, 0},
    {"PresetForceHighFrequencies", {0, 0, 0, 0, 0, 0, 0, 0, 30, 60}, 0},
    {"PresetDampMediumFrequencies", {0, 0, 0, 0, -30, -60, -60, -30}, 0},
    {"PresetForceMediumFrequencies", {0, 0, 0, 0, 30, 60, 60, 30}, -50},
};

} // namespace

TEqualizer10Settings TEqualizer10Settings::Preset(int Index)
{
    const TPreset10 &p = Presets10[std::clamp(Index, 0, PresetCount - 1)];
    TEqualizer10Settings s;
    std::copy(std::begin(p.Slider), std::end(p.Slider), s.Slider.begin());
    s.Volume = p.Volume;
    return s;
}

const char *TEqualizer10Settings::PresetKey(int Index)
{
    return Presets10[std::clamp(Index, 0, PresetCount - 1)].Key;
}

namespace {

using E10 = TEqualizer10Settings;

// A member pointer cannot name one element of an array, so each band gets a function of its own
// for the key table.
template <int Band>
int &SliderOf(E10 &Settings)
{
    return Settings.Slider[Band];
}

constexpr int Most = E10::MaxValue;
const TSettingsKey<E10> Equalizer10Keys[] = {
    {"Slider0", &SliderOf<0>, -Most, Most}, {"Slider1", &SliderOf<1>, -Most, Most},
    {"Slider2", &SliderOf<2>, -Most, Most}, {"Slider3", &SliderOf<3>, -Most, Most},
    {"Slider4", &SliderOf<4>, -Most, Most}, {"Slider5", &SliderOf<5>, -Most, Most},
    {"Slider6", &SliderOf<6>, -Most, Most}, {"Slider7", &SliderOf<7>, -Most, Most},
    {"Slider8", &SliderOf<8>, -Most, Most}, {"Slider9", &SliderOf<9>, -Most, Most},
    {"Volume", &E10::Volume, -Most, Most},
};
// One key for each band and one for the volume; a change of Bands without its key stops the build.
static_assert(std::size(Equalizer10Keys) == E10::Bands + 1);

} // namespace

std::span<const TSettingsKey<TEqualizer10Settings>> TEqualizer10Settings::Keys()
{
    return Equalizer10Keys;
}

void TEqualizer10Settings::Normalize()
{
    ClampSettingsKeys(*this, Keys());
}

void TEqualizer10Settings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    LoadSettingsKeys(Ini, SectionName, *this, Keys());
}

void TEqualizer10Settings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys());
}

const std::array<float, 10> TEqualizer10::BandFreq = {60, 170, 310, 600, 800, 1000, 3000, 6000, 12000, 16000};

TEqualizer10::TEqualizer10() : FPosition(CurvePoints), FCurve(CurvePoints, 1.0f), FBinGain(Bins, 1.0f)
{
    for (int k = 0; k < 10; ++k)
        FBandFreq[k + 1] = BandFreq[k];
    // Two helper bands at 30 Hz and 32000 Hz give the spline support beyond the real ones.
    FBandFreq[0] = BandFreq[0] / 2.0;
    FBandFreq[11] = 2.0 * BandFreq[9];
    // Band k sits at position k on a logarithmic axis from -1 (half the
    // lowest band) to 10 (twice the highest).
    for (int i = 0; i < CurvePoints; ++i) {
        const double f = 10.0 * i;
        // Everything below 30 Hz shares position -1, which also keeps 0 Hz away from the
        // logarithm.
        if (f + 0.001 < FBandFreq[0]) {
            FPosition[i] = -1.0f;
            continue;
        }
        // Finds the highest band not above f. For 240 Hz that is j = 1 (170 Hz), and the share of
        // the way to 310 Hz on the log axis makes the position about 1.57.
        int j = 9;
        while (j >= 0 && f < FBandFreq[j + 1])
            --j;
        // From 16000 Hz on, the last interval is simply continued, so 48 kHz lands at about 10.58
        // and the spline is read past its last point.
        const double lo = FBandFreq[j + 1], hi = FBandFreq[j + 2];
        FPosition[i] = float(j + (std::log10(f) - std::log10(lo)) / (std::log10(hi) - std::log10(lo)));
    }
    FTransform = std::make_unique<TMDCTproStereo>();
    FTransform->SetStereo(true);
    FTransform->SetSize(Size);
    ComputeCurve();
}

TEqualizer10::~TEqualizer10() = default;

void TEqualizer10::SetSettings(const TEqualizer10Settings &Settings)
{
    FSettings = Settings;
    FSettings.Normalize();
    ComputeCurve();
}

// The transform and its buffers are left alone, so a new rate does not interrupt the stream.
void TEqualizer10::SetFrequency(int Rate)
{
    FFrequency = std::max(Rate, 1);
    ComputeBinGains();
}

void TEqualizer10::ComputeCurve()
{
    double x[12], y[12];
    for (int k = 0; k < 10; ++k)
        FBandGain[k + 1] = FSettings.Slider[k] / 10.0;
    // The helper bands carry on the slope of the two nearest bands by half a step: 6 dB and 3 dB
    // at the low end give 7.5 dB.
    FBandGain[0] = FBandGain[1] - (FBandGain[2] - FBandGain[1]) * 0.5;
    FBandGain[11] = FBandGain[10] + (FBandGain[10] - FBandGain[9]) * 0.5;
    for (int k = 0; k < 12; ++k) {
        x[k] = k - 1;
        y[k] = FBandGain[k];
    }
    const TEqualizer10Spline spline(x, y, 12);
    for (int i = 0; i < CurvePoints; ++i)
        FCurve[i] = float(std::pow(10.0, spline.Evaluate(FPosition[i]) / 20.0));
    // Has to come last, as the bin gains are read from FCurve.
    ComputeBinGains();
}

void TEqualizer10::ComputeBinGains()
{
    // From tenths of a dB to a linear factor: -50 is -5 dB, about 0.56.
    const double vol = std::pow(10.0, FSettings.Volume / 10.0 / 20.0);
    for (int i = 0; i < Bins; ++i) {
        const double f = std::max(double(i) / Bins * FFrequency / 2.0, 10.001);
        const int d = int(f / 10.0);
        double g;
        // The table ends at 48 kHz; bins above it (rates over 96 kHz) keep
        // its last gain.
        if (d >= CurvePoints - 1) {
            g = FCurve[CurvePoints - 1];
        } else {
            // Linear between two table entries: at 44100 Hz bin 100 lies at 1076.7 Hz, so it takes
            // entry 107 plus about 0.67 of the step to entry 108.
            const double t = (f - 10.0 * d) / 10.0;
            g = FCurve[d] + (FCurve[d + 1] - FCurve[d]) * t;
        }
        FBinGain[i] = float(g * vol);
    }
}

// Clears the finished hop waiting in Output too, which would otherwise be the first sound after
// the reset.
void TEqualizer10::ResetState()
{
    FTransform->Clear();
    std::fill(FTransform->Input.begin(), FTransform->Input.end(), TStereoFrame{0.0f, 0.0f});
    std::fill(FTransform->Output.begin(), FTransform->Output.end(), TStereoFrame{0.0f, 0.0f});
    FCount = 0;
}

void TEqualizer10::ProcessStereo(TStereoFrame *Frames, int Count)
{
    TMDCTproStereo &t = *FTransform;
    for (int i = 0; i < Count; ++i) {
        const TStereoFrame in = Frames[i];
        Frames[i] = t.Output[FCount];
        t.Input[FCount] = in;
        if (++FCount < Size)
            continue;
        FCount = 0;
        t.Forward();
        // The constructor makes the transform stereo, so both channels are scaled for mono content
        // as well; the copy at the end then replaces the right one.
        for (TMDCTpro *c : {&t.Left(), t.Right()}) {
            for (int k = 0; k < Bins; ++k)
                c->Pairs[k].SetAmplitude(c->Pairs[k].GetAmplitude() * FBinGain[k]);
        }
        t.Inverse();
    }
    if (!FStereo)
        for (int i = 0; i < Count; ++i)
            Frames[i].Right = Frames[i].Left;
}
