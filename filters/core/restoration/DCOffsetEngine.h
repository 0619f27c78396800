#pragma once
// Removes a constant or slowly drifting offset: follows each channel's
// running mean with a one-pole low-pass and subtracts it, a gentle high-pass
// whose corner is set in hertz. The mean starts at the first frame of a run,
// so a constant signal becomes silence from the first frame on.

#include "filters/core/framework/FilterEngine.h"

#include <span>

class QString;
class TCustomIniFile;
template <class TSettings>
class TSettingsKey;

struct TDCOffsetSettings {
    static constexpr const char *Section = "DCOffsetFilter";
    static constexpr int MinFrequency = 5;
    static constexpr int MaxFrequency = 100;
    static constexpr int FrequencyStep = 5;
    static constexpr int DefaultFrequency = 10;

    // "Frequency" of the settings: sets how fast the mean follows the audio.
    int Frequency = DefaultFrequency;

    static std::span<const TSettingsKey<TDCOffsetSettings>> Keys();
    void Load(TCustomIniFile &Ini, const QString &SectionName);
    void Save(TCustomIniFile &Ini, const QString &SectionName) const;
};

class TDCOffsetEngine final : public TFilterEngine {
public:
    explicit TDCOffsetEngine(const TDCOffsetSettings &Settings = {});

    const TDCOffsetSettings &Settings() const { return FSettings; }
    // Takes effect at the next Start; Frequency is held to its range.
    void SetSettings(const TDCOffsetSettings &Settings);
    // Frames over which the mean is averaged at a sample rate: R / (3 F),
    // rounded (147 at 44100 Hz for 100, 2940 for 5).
    static float MeanFrames(int SampleRate, int Frequency);

    void Start(const TFilterFormat &Format) override;
    void ProcessBlock(TStereoFrame *Frames, int Count) override;

private:
    TDCOffsetSettings FSettings;
    TFilterFormat FFormat;
    double FGain = 1.0;      // 1 / (K + 1)
    double FMean[2] = {0, 0};
    bool FFirst = true;      // the means take the next frame's samples
};
