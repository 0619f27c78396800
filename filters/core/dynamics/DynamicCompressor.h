#pragma once
// One band of one channel of the multiband compressor: the curve compressor
// on a single signal, with its own gain and an on/off switch (a band that is
// off gives silence).

#include "filters/core/dynamics/DynamicSettings.h"
#include "filters/core/dynamics/LevelFollower.h"

#include <algorithm>
#include <cmath>

class TDynamicCompressor {
public:
    TDynamicCompressor();

    // Recomputes the time constants and sizes the look-ahead.
    void SetFrequency(int Rate);
    int Frequency() const { return FRate; }
    void SetAttackTime(int Ms);
    void SetHoldTime(int Ms);
    void SetDecayTime(int Ms);
    void SetGain(float Gain) { FGain = Gain; }
    float Gain() const { return FGain; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    bool Enabled() const { return FEnabled; }
    // Curve shape 0..9; the user-defined shape keeps the points.
    void SetPresetIndex(int Index) { FSettings.SetIndex(Index); }
    const TDynamicCurve &GetCurve() const { return FSettings.Curve; }
    void SetCurve(const TDynamicCurve &Curve) { FSettings.Curve = Curve; }
    const TDynamicSettings &Settings() const { return FSettings; }

    // The level follower starts again from silence.
    void ResetLevel() { FFollower.Reset(); }
    // ResetLevel, and the look-ahead line emptied.
    void ResetState();
    int GetSampleDelay() const { return FLine.Length(); }
    float ProcessSample(float X)
    {
        const float delayed = FLine.Step(X);
        const float level = std::max(FFollower.Step(std::fabs(X)), 1.0f / 32768.0f);
        if (!FEnabled)
            return 0.0f;
        float attenuation;
        return delayed * FSettings.Curve.GainOfLevel(level, attenuation) * FGain;
    }

    // ProcessSample for Count samples in place; Work holds Count floats.
    void ProcessBlock(float *Samples, int Count, float *Work);

    // The band's keys: times, curve, "Gain" (x 1,000,000) and "Enabled".
    void LoadSettings(TCustomIniFile &Ini, const QString &Section);
    void SaveSettings(TCustomIniFile &Ini, const QString &Section) const;

private:
    void Recompute();

    TDynamicSettings FSettings;
    int FRate = 44100;
    float FGain = 1.0f;
    bool FEnabled = true;
    TLookAhead FLine;
    TLevelFollower FFollower;
};
