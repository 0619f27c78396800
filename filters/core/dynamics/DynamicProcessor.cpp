/*
 * Compresses a mono or stereo stream with one gain shared by both channels, so the balance between
 * them is kept. The follower reads the undelayed input, the curve turns its level into a gain, and
 * the gain scales what leaves the delay lines. Changes of rate or times end in Recompute, so that
 * the lines and the follower agree on the attack time.
 */
#include "filters/core/dynamics/DynamicProcessor.h"

#include <algorithm>
#include <cmath>

namespace {
// Levels below this (about -90.3 dB) count as this, so silence has a level.
constexpr float ProcessorLevelFloor = 1.0f / 32768.0f;
} // namespace

TDynamicProcessor::TDynamicProcessor()
{
    // A fresh processor runs the identity curve with 10 ms attack and hold
    // and 100 ms decay until settings are loaded.
    FSettings.Attack = 10;
    FSettings.Hold = 10;
    FSettings.Decay = 100;
    FSettings.SetIndex(0);
    Recompute();
}

void TDynamicProcessor::SetFrequency(int Rate)
{
    TRealTimeProcessor::SetFrequency(Rate);
    Recompute();
}

void TDynamicProcessor::Recompute()
{
    // Attack in samples, 441 for 10 ms at 44100 Hz; both lines get the same length to keep the
    // channels aligned.
    const int length = int(std::lrint(FSettings.Attack / 1000.0 * FFrequency));
    FLine[0].SetLength(length);
    FLine[1].SetLength(length);
    FFollower.SetTimes(FFrequency, FSettings.Attack, FSettings.Hold, FSettings.Decay);
}

void TDynamicProcessor::ResetState()
{
    FFollower.Reset();
    FLine[0].Clear();
    FLine[1].Clear();
    FInputLevel = 90.0f;
}

void TDynamicProcessor::SetAttackTime(int Ms)
{
    FSettings.Attack = std::clamp(Ms, TDynamicSettings::MinAttack, TDynamicSettings::MaxAttack);
    Recompute();
}

void TDynamicProcessor::SetHoldTime(int Ms)
{
    FSettings.Hold = std::clamp(Ms, TDynamicSettings::MinHold, TDynamicSettings::MaxHold);
    Recompute();
}

void TDynamicProcessor::SetDecayTime(int Ms)
{
    FSettings.Decay = std::clamp(Ms, TDynamicSettings::MinDecay, TDynamicSettings::MaxDecay);
    Recompute();
}

void TDynamicProcessor::SetCurveIndex(int Index)
{
    FSettings.SetIndex(Index);
}

void TDynamicProcessor::SetCurve(const TDynamicCurve &Curve)
{
    // No Recompute is needed, as the lines and the follower depend only on the times and the rate.
    FSettings.Curve = Curve;
}

void TDynamicProcessor::SetSettings(const TDynamicSettings &Settings)
{
    FSettings = Settings;
    Recompute();
}

void TDynamicProcessor::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    FSettings.Load(Ini, Section);
    Recompute();
}

void TDynamicProcessor::SaveSettings(TCustomIniFile &Ini, const QString &Section) const
{
    FSettings.Save(Ini, Section);
}

void TDynamicProcessor::ProcessStereo(TStereoFrame *Frames, int Count)
{
    const bool stereo = FStereo;
    constexpr int chunk = 256;
    // Holds the levels first and then, in the same place, their gains.
    float gains[chunk];
    while (Count > 0) {
        const int n = std::min(Count, chunk);
        // The level follower runs frame by frame; the gains of its levels
        // are then found for the chunk at once.
        for (int i = 0; i < n; ++i) {
            TStereoFrame &f = Frames[i];
            // Absolute values are averaged so that channels of opposite sign do not cancel: 0.5
            // and -0.3 give 0.4. It is taken before the lines overwrite the frame.
            const float r = stereo ? (std::fabs(f.Left) + std::fabs(f.Right)) * 0.5f : std::fabs(f.Left);
            gains[i] = std::max(FFollower.Step(r), ProcessorLevelFloor);
            f.Left = FLine[0].Step(f.Left);
            if (stereo)
                f.Right = FLine[1].Step(f.Right);
        }
        // Called only to set FInputLevel to the chunk's last level in dB; the returned gain is
        // dropped. It must come before the next line, which replaces the levels with gains.
        FSettings.Curve.GainOfLevel(gains[n - 1], FInputLevel);
        FSettings.Curve.GainsOfLevels(gains, gains, n);
        for (int i = 0; i < n; ++i) {
            TStereoFrame &f = Frames[i];
            f.Left *= gains[i];
            // In mono the right side gets a copy of the finished left sample, and its own input is
            // ignored.
            f.Right = stereo ? f.Right * gains[i] : f.Left;
        }
        Frames += n;
        Count -= n;
    }
}
