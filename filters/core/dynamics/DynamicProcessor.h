#pragma once
// The curve compressor/expander: follows the level of the frame (the mean of
// both channels in stereo) with attack, hold and decay, looks the wanted
// output level up on the curve, and applies that gain to the signal delayed
// by the attack time, so the gain is in place before a peak arrives.

#include "filters/core/dynamics/DynamicSettings.h"
#include "filters/core/dynamics/LevelFollower.h"
#include "filters/core/framework/RealTimeProcessor.h"

class TDynamicProcessor final : public TRealTimeProcessor {
public:
    TDynamicProcessor();

    // Recomputes the time constants and sizes the look-ahead lines.
    void SetFrequency(int Rate) override;
    void ResetState() override;
    void ProcessStereo(TStereoFrame *Frames, int Count) override;
    // The look-ahead: the attack time in frames.
    int GetSampleDelay() const override { return FLine[0].Length(); }

    // Times in ms (held to their settings' ranges); each recomputes.
    void SetAttackTime(int Ms);
    void SetHoldTime(int Ms);
    void SetDecayTime(int Ms);
    void SetCurveIndex(int Index);
    // The points of the user-defined curve.
    void SetCurve(const TDynamicCurve &Curve);
    const TDynamicSettings &Settings() const { return FSettings; }
    void SetSettings(const TDynamicSettings &Settings);

    // Every setting from Section (each missing key with its default).
    void LoadSettings(TCustomIniFile &Ini, const QString &Section);
    void SaveSettings(TCustomIniFile &Ini, const QString &Section) const;

    // The input level of the last frame in dB below full scale (90 after
    // a reset): what the level bar shows.
    float InputLevel() const { return FInputLevel; }

private:
    void Recompute();

    TDynamicSettings FSettings;
    TLookAhead FLine[2];
    TLevelFollower FFollower;
    float FInputLevel = 90.0f;
};
