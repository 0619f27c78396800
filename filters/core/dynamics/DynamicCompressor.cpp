/*
 * Sends one signal through a look-ahead delay and scales what comes out by a curve's gain and the
 * band's own gain. The level follower reads the sample before the delay, so the gain can start to
 * move ahead of the peak it answers. Changes of rate or times end in Recompute, which keeps the
 * delay and the follower on the same attack time.
 */
#include "filters/core/dynamics/DynamicCompressor.h"

#include "platform/core/IniFile.h"

#include <algorithm>
#include <cmath>

TDynamicCompressor::TDynamicCompressor()
{
    FSettings.SetIndex(0);
    Recompute();
}

void TDynamicCompressor::SetFrequency(int Rate)
{
    FRate = std::max(Rate, 1);
    Recompute();
}

void TDynamicCompressor::Recompute()
{
    // The delay is the attack time in samples: 5 ms at 48000 Hz gives 240.
    FLine.SetLength(int(std::lrint(FSettings.Attack / 1000.0 * FRate)));
    FFollower.SetTimes(FRate, FSettings.Attack, FSettings.Hold, FSettings.Decay);
}

void TDynamicCompressor::SetAttackTime(int Ms)
{
    FSettings.Attack = std::clamp(Ms, TDynamicSettings::MinAttack, TDynamicSettings::MaxAttack);
    Recompute();
}

void TDynamicCompressor::SetHoldTime(int Ms)
{
    FSettings.Hold = std::clamp(Ms, TDynamicSettings::MinHold, TDynamicSettings::MaxHold);
    Recompute();
}

void TDynamicCompressor::SetDecayTime(int Ms)
{
    FSettings.Decay = std::clamp(Ms, TDynamicSettings::MinDecay, TDynamicSettings::MaxDecay);
    Recompute();
}

void TDynamicCompressor::ResetState()
{
    FFollower.Reset();
    FLine.Clear();
}

void TDynamicCompressor::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    FSettings.Load(Ini, Section);
    // The gain is stored in whole millionths, so a missing key reads as 1.0.
    FGain = float(Ini.ReadInteger(Section, QStringLiteral("Gain"), 1000000) / 1e6);
    FEnabled = Ini.ReadBool(Section, QStringLiteral("Enabled"), true);
    Recompute();
}

void TDynamicCompressor::SaveSettings(TCustomIniFile &Ini, const QString &Section) const
{
    FSettings.Save(Ini, Section);
    Ini.WriteInteger(Section, QStringLiteral("Gain"), int(std::lrint(double(FGain) * 1e6)));
    Ini.WriteBool(Section, QStringLiteral("Enabled"), FEnabled);
}

void TDynamicCompressor::ProcessBlock(float *Samples, int Count, float *Work)
{
    // The level follower runs sample by sample; the gains of its levels are
    // then found for the block at once.
    for (int i = 0; i < Count; ++i) {
        const float x = Samples[i];
        Samples[i] = FLine.Step(x);
        Work[i] = std::max(FFollower.Step(std::fabs(x)), 1.0f / 32768.0f);
    }
    // Tested only after the loop, so a band that is off still feeds its line and follower and has
    // current state when it is switched on again.
    if (!FEnabled) {
        std::fill_n(Samples, Count, 0.0f);
        return;
    }
    FSettings.Curve.GainsOfLevels(Work, Work, Count);
    for (int i = 0; i < Count; ++i)
        Samples[i] = Samples[i] * Work[i] * FGain;
}
