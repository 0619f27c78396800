#pragma once
// Settings of the FFT dynamic noise reduction with their ranges, defaults and
// ini keys, shared by the engine, its dialog and the effects rack. Times are
// stored in tenths of a millisecond; loading holds every value to the range
// of its control.

#include <span>

class QString;
class TCustomIniFile;
template <class TSettings>
class TSettingsKey;

struct TFFTDNRFilterSettings {
    static constexpr const char *Section = "FFTDNRFilter";
    static constexpr int MinLowpassFrequency = 4000, MaxLowpassFrequency = 96000;
    static constexpr int MinAttackTimeX10 = 1, MaxAttackTimeX10 = 100;
    static constexpr int MinDecayTimeX10 = 10, MaxDecayTimeX10 = 10000;
    static constexpr int MinHoldTimeX10 = 100, MaxHoldTimeX10 = 10000;
    static constexpr int MinNoiseMinimum = -120, MaxNoiseMinimum = -80, NoiseMinimumStep = 10;

    int LowpassFrequency = 20000;  // Hz
    int BandPassAttackTimeX10 = 1; // 0.1 ms
    int BandPassDecayTimeX10 = 100;
    int BandPassHoldTimeX10 = 800;
    int NoiseMinimum = -100; // dB
    bool ExtractNoise = false;

    static std::span<const TSettingsKey<TFFTDNRFilterSettings>> Keys();
    void Normalize();
    // Each key with its default when missing or unreadable, then Normalize.
    void Load(TCustomIniFile &Ini, const QString &SectionName);
    void Save(TCustomIniFile &Ini, const QString &SectionName) const;
    // The step of the decay and hold spin edits at a value in ms: 1 below
    // 50 ms, 5 below 100, 10 below 500, else 50.
    static int TimeIncrement(double Ms);
};
