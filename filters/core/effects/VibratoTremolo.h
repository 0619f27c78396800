#pragma once
// Vibrato and tremolo: the pitch swings by a sine-modulated delay read
// through a six-point spline, the level by a raised-cosine gain.

#include "filters/core/effects/RealTimeEffect.h"
#include "wavedata/core/dsp/Fifo.h"
#include "wavedata/core/dsp/WavSpline.h"
#include <span>

class QString;
class TCustomIniFile;
template <class TSettings>
class TSettingsKey;

struct TVibratoTremoloSettings {
    bool Vibrato = true;
    int VibratoDepth = 20;   // tenths of a percent, 0..200
    int VibratoPeriod = 333; // ms
    bool Tremolo = false;
    int TremoloDepth = 50;   // percent, 0..100
    int TremoloPeriod = 200; // ms

    static constexpr const char *Section = "VibratoTremoloFilter";
    // The frequency a period shows as (tenths of a Hz, 0.1..20 Hz), and the
    // period that frequency gives back.
    static double FrequencyOf(int Period);
    static int PeriodOf(double Frequency);
    static std::span<const TSettingsKey<TVibratoTremoloSettings>> Keys();
    // Depths within range; each period the one its shown frequency gives.
    void Normalize();
    void Load(TCustomIniFile &Ini, const QString &SectionName);
    void Save(TCustomIniFile &Ini, const QString &SectionName) const;
};

class TVibratoTremolo final : public TRealTimeEffect {
public:
    TVibratoTremolo();
    void SetSettings(const TVibratoTremoloSettings &Settings);
    const TVibratoTremoloSettings &Settings() const { return FSettings; }

    void SetFrequency(int Rate) override;
    void ResetState() override;
    void ProcessStereo(TStereoFrame *Frames, int Count) override;
    int GetSampleDelay() const override;

    // Of the vibrato: the swing of the delay in frames, the delay lines'
    // length and the middle of the swing.
    double Amplitude() const { return FAmplitude; }
    int LineSize() const { return FLine[0].Size(); }
    int CentreTap() const { return FCentre; }

private:
    // Sizes the delay lines and restarts both phases.
    void Recompute();

    TVibratoTremoloSettings FSettings;
    double FVibratoPhase = 0.0, FVibratoStep = 0.0, FAmplitude = 0.0;
    int FCentre = 0;
    double FTremoloPhase = 0.0, FTremoloStep = 0.0, FTremoloFactor = 0.0;
    TSingleFifo FLine[2];
    TWavSpline FSpline;
};
