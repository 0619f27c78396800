/*
 * Delays each sample by a sine-swung amount and then scales it by a periodic gain. Settings and
 * sample rate both lead to Recompute, which turns periods into phase steps per frame, sizes the
 * delay lines and restarts the swing. ProcessStereo advances the two phases, which are kept in
 * cycles from 0 to 1, and reads the lines through one spline shared by the channels.
 */
#include "filters/core/effects/VibratoTremolo.h"

#include "foundation/core/config/SettingsKeys.h"

#include <algorithm>
#include <cmath>

double TVibratoTremoloSettings::FrequencyOf(int Period)
{
    // The floor of 50 ms rules out a division by zero and caps the result at 20 Hz. A period of
    // 333 gives 30.03 tenths, rounded to 30, so 3.0 Hz.
    const double tenths = std::nearbyint(10.0 * 1000.0 / std::max(Period, 50));
    return std::clamp(tenths / 10.0, 0.1, 20.0);
}

int TVibratoTremoloSettings::PeriodOf(double Frequency)
{
    return int(std::nearbyint(1000.0 / std::clamp(Frequency, 0.1, 20.0)));
}

namespace {
using TVTKey = TSettingsKey<TVibratoTremoloSettings>;
using VS = TVibratoTremoloSettings;
// The periods run from 20 Hz (50 ms) to 0.1 Hz (10 s).
const TVTKey VibratoKeys[] = {
    {"Vibrato", &VS::Vibrato},
    {"VibratoDepth", &VS::VibratoDepth, 0, 200},
    {"VibratoPeriod", &VS::VibratoPeriod, 50, 10000},
    {"Tremolo", &VS::Tremolo},
    {"TremoloDepth", &VS::TremoloDepth, 0, 100},
    {"TremoloPeriod", &VS::TremoloPeriod, 50, 10000},
};
} // namespace

std::span<const TVTKey> TVibratoTremoloSettings::Keys()
{
    return VibratoKeys;
}

void TVibratoTremoloSettings::Normalize()
{
    ClampSettingsKeys(*this, Keys());
    // The round trip moves a period onto the grid of tenths of a Hz: 340 ms reads as 2.9 Hz and
    // becomes 345 ms, which maps to itself from then on.
    VibratoPeriod = PeriodOf(FrequencyOf(VibratoPeriod));
    TremoloPeriod = PeriodOf(FrequencyOf(TremoloPeriod));
}

void TVibratoTremoloSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    ReadSettingsKeys(Ini, SectionName, *this, Keys());
    Normalize();
}

void TVibratoTremoloSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys());
}

TVibratoTremolo::TVibratoTremolo()
{
    SetSettings(FSettings);
}

void TVibratoTremolo::SetSettings(const TVibratoTremoloSettings &Settings)
{
    FSettings = Settings;
    FSettings.Normalize();
    Recompute();
}

void TVibratoTremolo::SetFrequency(int Rate)
{
    FFrequency = std::max(Rate, 1);
    Recompute();
}

void TVibratoTremolo::Recompute()
{
    const double fs = FFrequency;
    const TVibratoTremoloSettings &s = FSettings;
    const double depth = s.VibratoDepth / 10.0;
    if (s.Vibrato && depth > 0.0) {
        // The period is rounded to whole frames, at least one, so the step never exceeds a full
        // cycle.
        FVibratoStep = 1.0 / std::max(1.0, std::nearbyint(fs * s.VibratoPeriod / 1000.0));
        FVibratoPhase = 0.0;
        const double delta = 1.0 - 1.0 / (1.0 + depth / 100.0);
        FAmplitude = fs * (s.VibratoPeriod / 1000.0) * delta * 0.1;
        const int size = int(std::nearbyint(2.0 * FAmplitude + 8.0));
        for (TSingleFifo &line : FLine) {
            line.SetSize(size);
            line.Clear();
        }
        FCentre = size / 2;
    } else {
        // A centre of 0 marks the vibrato as off for ProcessStereo and GetSampleDelay. An active
        // line has at least 8 items, so its centre is never below 4.
        FCentre = 0;
        FAmplitude = 0.0;
        for (TSingleFifo &line : FLine)
            line.SetSize(0);
    }
    FTremoloStep = 1.0 / std::max(1.0, std::nearbyint(fs * s.TremoloPeriod / 1000.0));
    FTremoloPhase = 0.0;
    FTremoloFactor = s.TremoloDepth / 100.0;
}

void TVibratoTremolo::ResetState()
{
    // The swing restarts with the stream, so a stream played again after a
    // seek sounds the same.
    FVibratoPhase = FTremoloPhase = 0.0;
    for (TSingleFifo &line : FLine)
        line.Clear();
}

int TVibratoTremolo::GetSampleDelay() const
{
    // Sample 3 of the spline is the one i + 2 from the oldest, which was put
    // size - 3 - i frames before the newest; i swings about the centre tap.
    return FSettings.Vibrato && FCentre > 0 ? FLine[0].Size() - FCentre - 3 : 0;
}

void TVibratoTremolo::ProcessStereo(TStereoFrame *Frames, int Count)
{
    const bool vibrato = FCentre > 0 && FSettings.Vibrato;
    const bool tremolo = FSettings.Tremolo;
    const int first = FirstChannel(), last = LastChannel();
    for (int n = 0; n < Count; ++n) {
        TStereoFrame &f = Frames[n];
        double p = 0.0;
        if (vibrato) {
            FVibratoPhase += FVibratoStep;
            FVibratoPhase -= std::floor(FVibratoPhase);
            // The read position is worked out once per frame, so both channels swing together and
            // the stereo image holds.
            p = std::sin(2.0 * M_PI * FVibratoPhase) * FAmplitude + FCentre;
        }
        double gain = 1.0;
        if (tremolo) {
            FTremoloPhase += FTremoloStep;
            FTremoloPhase -= std::floor(FTremoloPhase);
            // The gain starts a cycle at 1 and falls to 1 minus the factor half-way through: a
            // depth of 50 gives 0.5 there.
            gain = 1.0 - (1.0 - std::cos(2.0 * M_PI * FTremoloPhase)) * FTremoloFactor * 0.5;
        }
        for (int c = first; c <= last; ++c) {
            float &x = c == 0 ? f.Left : f.Right;
            double y = x;
            if (vibrato) {
                TSingleFifo &line = FLine[c];
                line.Put(x);
                const int i = int(p);
                for (int k = 0; k < 6; ++k)
                    FSpline.Y[k] = line.Get(i + k);
                // The spline holds one channel's points at a time, so it is refilled and prepared
                // again for each channel before it is read.
                FSpline.Prepare();
                y = FSpline.Interpolate(3.0 + (p - i));
            }
            x = float(y * gain);
        }
        if (!FStereo)
            f.Right = f.Left;
    }
}
