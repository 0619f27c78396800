#pragma once
// Level-triggered dynamic low-pass for one channel: a one-pole low-pass
// whose strength falls as the treble (what the low-pass would remove) rises.
// Quiet passages, where hiss dominates, are filtered by the full degree; at
// or above the trigger level the signal passes unchanged. No delay.

#include "filters/core/framework/FilterEngine.h"
#include "filters/core/restoration/DNRFilterSettings.h"

#include <algorithm>
#include <cmath>

class TWavDNRFilter {
public:
    TWavDNRFilter();

    // Stores all four, computes both coefficients and resets.
    void Setup(int SampleRate, int Degree, int AttackTime, int DecayTime);
    // Each calls Setup with its value changed, or does nothing when unchanged.
    void SetSampleRate(int Hz);
    void SetDegree(int Value);
    void SetAttackTime(int Ms);
    void SetDecayTime(int Ms);
    // Fraction of full scale; 0 and below count as the smallest allowed
    // level (the filter divides by its logarithm).
    void SetTriggerLevel(double Level);
    double TriggerLevel() const { return FTriggerLevel; }

    // Output and detector low-pass to 0; the envelope keeps its value.
    void Reset();
    float ProcessSample(float x)
    {
        // The one-pole steps (s·k + x) / (k + 1) with their divisions by
        // constants taken out.
        FSmooth = FSmooth * FSmoothKeep + x * FSmoothTake;
        // The log level of what the low-pass removes: the treble.
        const float a = std::log10(std::fabs(x - FSmooth) * 32768.0f + 1.0f);
        FEnvelope = a > FEnvelope ? a * FAttackTake + FEnvelope * FAttackKeep : a * FDecayTake + FEnvelope * FDecayKeep;
        const float d = std::min(FEnvelope, FTriggerLog);
        // (1 - d / TriggerLog)·Degree, exactly 0 at the trigger level.
        const float k = (FTriggerLog - d) * FDegreeScale;
        FOutput = (FOutput * k + x) / (k + 1.0f);
        return FOutput;
    }

private:
    int FSampleRate = 44100;
    int FDegree = 10;
    int FAttackTime = 20, FDecayTime = 200;
    double FTriggerLevel = 0.0;
    float FAttackCoef = 0.0f, FDecayCoef = 0.0f;
    float FTriggerLog = 0.0f, FDegreeScale = 0.0f; // Degree / TriggerLog
    // Of the steps y = y·Keep + x·Take with Take = 1 / (k + 1).
    float FSmoothKeep = 0.0f, FSmoothTake = 1.0f;
    float FAttackKeep = 0.0f, FAttackTake = 1.0f;
    float FDecayKeep = 0.0f, FDecayTake = 1.0f;
    float FOutput = 0.0f, FSmooth = 0.0f, FEnvelope = 0.0f;
};

// One filter per channel over a run; the settings and the sample rate are
// taken when the run starts.
class TDNREngine final : public TFilterEngine {
public:
    void SetSettings(const TDNRFilterSettings &Settings) { FSettings = Settings; }
    const TDNRFilterSettings &Settings() const { return FSettings; }

    void Start(const TFilterFormat &Format) override;
    void ProcessBlock(TStereoFrame *Frames, int Count) override;

    TWavDNRFilter &Channel(int Ch) { return FFilter[Ch & 1]; }

private:
    TDNRFilterSettings FSettings;
    TFilterFormat FFormat;
    TWavDNRFilter FFilter[2];
};
