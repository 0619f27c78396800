#pragma once
// Settings of the FFT noise filter with their ranges, defaults and ini keys,
// shared by the engine and its dialog. Loading holds every value to the range
// of its control, so settings written by another version, by hand or for
// another sample rate cannot reach the arithmetic out of range.

#include <span>

class QString;
class TCustomIniFile;
template <class TSettings>
class TSettingsKey;

struct TFFTNoiseFilterSettings {
    static constexpr const char *Section = "FFTNoiseFilter";
    static constexpr int Sizes[] = {512, 1024, 2048, 4096, 8192};
    static constexpr int MinReductionFactor = 50, MaxReductionFactor = 150;
    static constexpr int MaxAvgNoiseProfile = 30;
    static constexpr int MaxLowpass = 24; // kHz
    static constexpr int MinNoiseLimit = -90, MaxNoiseLimit = -5;
    static constexpr int MinNoiseMinimum = -150, MaxNoiseMinimum = -80;
    static constexpr int MaxDynamicFloor = 40;
    static constexpr int MinHumFrequency = 10, MaxHumFrequency = 150; // notch and rumble, Hz
    static constexpr int MinNoChangeLoFrequency = 100, MaxNoChangeLoFrequency = 5000;
    static constexpr int MinInterpolationFrequency = 500, MaxInterpolationFrequency = 8000;
    static constexpr int MaxProfileLoFrequency = 21900;
    static constexpr int MinProfileHiFrequency = 100, MaxProfileHiFrequency = 22000;

    int ReductionFactor = 100; // percent
    int Size = 2048;           // bins per hop
    int AvgNoiseProfile = 3;   // smoothing across frequency
    int Lowpass = 20;          // kHz
    bool LowpassEnabled = true;
    bool NoiseLimitEnabled = true;
    int NoiseLimit = -30;   // dB, ceiling of the noise level
    int NoiseMinimum = -100; // dB, floor of the output magnitude
    bool DynamicFloorEnabled = true;
    int DynamicFloor = 1; // dB, largest rise of the thresholds with the level
    bool Notch = false;
    int NotchLoFrequency = 47;
    int NotchHiFrequency = 53;
    bool Rumbling = false;
    int RumblingFrequency = 30;
    bool NoChangeLoFrequencyEnabled = true;
    int NoChangeLoFrequency = 1000; // Hz
    bool InterpolateLoFrequency = true;
    int InterpolationFrequency = 5000;
    int ProfileLoFrequency = 5000;
    int ProfileHiFrequency = 12000;
    bool ExtractNoise = false; // write the removed part instead of the result
    bool Query = false;        // ask before the reduce pass

    // The keys with their ranges.
    static std::span<const TSettingsKey<TFFTNoiseFilterSettings>> Keys();
    // Every value held to its range: a size not in Sizes becomes 2048, the
    // profile band at least 0.1 kHz wide.
    void Normalize();
    // Each key with its default when missing or unreadable, then Normalize.
    void Load(TCustomIniFile &Ini, const QString &SectionName);
    void Save(TCustomIniFile &Ini, const QString &SectionName) const;

    // The built-in presets, by their text keys: "PresetGrammophone",
    // "PresetVinyl", "PresetTape" (keys not set take the defaults).
    static TFFTNoiseFilterSettings Grammophone();
    static TFFTNoiseFilterSettings Vinyl();
    static TFFTNoiseFilterSettings Tape();
};
