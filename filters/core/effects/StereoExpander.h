#pragma once
// Stereo expander: narrows or widens the stereo image by mid/side mixing.
// Width 0.5 leaves a frame as it is, 0 makes it mono, 1 keeps only the side.

#include "filters/core/effects/RealTimeEffect.h"
#include <span>

class QString;
class TCustomIniFile;
template <class TSettings>
class TSettingsKey;

struct TStereoExpanderSettings {
    int Value = 50; // the bar position, 0..100

    static constexpr const char *Section = "StereoExpanderFilter";
    static std::span<const TSettingsKey<TStereoExpanderSettings>> Keys();
    void Normalize();
    void Load(TCustomIniFile &Ini, const QString &SectionName);
    void Save(TCustomIniFile &Ini, const QString &SectionName) const;
};

class TStereoExpander final : public TRealTimeEffect {
public:
    TStereoExpander() { SetSettings(FSettings); }
    void SetSettings(const TStereoExpanderSettings &Settings);
    const TStereoExpanderSettings &Settings() const { return FSettings; }
    float Width() const { return FWidth; }
    float MakeUp() const { return FMakeUp; }

    void ResetState() override {}
    // Mono content passes unchanged: there is no image to change.
    void ProcessStereo(TStereoFrame *Frames, int Count) override;

private:
    TStereoExpanderSettings FSettings;
    float FWidth = 0.5f, FMakeUp = 1.0f;
};
