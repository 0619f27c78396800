#pragma once
// The graphic equalizer's engine: the response made from up to ten control
// points, applied either as a gain on the magnitude of every MDCT bin (FFT
// mode) or as a linear-phase FIR filter (convolution mode).

#include "filters/core/effects/RealTimeEffect.h"
#include "filters/core/equalizers/EqualizerCurve.h"
#include "filters/core/framework/StoredSections.h"

#include <memory>
#include <span>
#include <vector>

class QString;
class TCustomIniFile;
template <class TSettings>
class TSettingsKey;
class TFaltung;
class TMDCTpro2Stereo;

struct TEqualizerSettings {
    static constexpr const char *Section = "Equalizer";
    static constexpr int PresetCount = 11;

    TEqualizerSliderBlock Block;

    // The built-in preset Index (0..10) with its frequencies as they stand
    // (not scaled by the rate); sliders it leaves out keep the table
    // frequency of Rate and 0 dB.
    static TEqualizerSettings Preset(int Index, int Rate);
    // The text key of a built-in preset's name.
    static const char *PresetKey(int Index);
    static TEqualizerSettings Defaults(int Rate);

    // Bits and Mode of the main section: Bits 5..14, and 11 whenever the
    // section has no Mode key.
    void LoadMode(TCustomIniFile &Ini);
    void SaveMode(TCustomIniFile &Ini) const;
    // The curve section's number keys ("Range", "Volume", "NumSlider") with
    // their ranges and defaults, for the window's controls too.
    static std::span<const TSettingsKey<TEqualizerSliderBlock>> CurveKeys();
    // The curve keys and the slider keys of a curve section ("Slider1"..
    // "Slider10": frequency, a blank, gain); without Sliders no slider key
    // is left, so a load takes the table's at its rate.
    void LoadCurve(TCustomIniFile &Ini, const QString &SectionName, int Rate);
    void SaveCurve(TCustomIniFile &Ini, const QString &SectionName, bool Sliders = true) const;
};

// The graphic equalizer's settings as a profile holds them, whatever the
// rate: the mode and transform size (always from the main section), and a
// built-in preset or the curve's keys as stored. A curve's missing sliders
// and a preset's table frequencies depend on the rate they are taken at.
struct TEqualizerProfile {
    int Mode = 1;
    int Bits = 11;
    // A built-in preset (0..10), or -1 for the stored curve.
    int Preset = -1;
    TStoredSections Curve;

    // Mode and transform size from Ini's main section, the curve from
    // Section.
    void Load(TCustomIniFile &Ini, const QString &Section);
    void Save(TCustomIniFile &Ini, const QString &Section) const;
    // The settings at Rate.
    TEqualizerSettings At(int Rate) const;
};

class TEqualizer final : public TRealTimeEffect {
public:
    TEqualizer();
    ~TEqualizer() override;

    // Rebuilds the response; the processors start from silence unless the
    // transform stays (FFT mode, same size).
    void SetSettings(const TEqualizerSettings &Settings);
    const TEqualizerSettings &Settings() const { return FSettings; }
    // The response the curve editor draws and the processors apply.
    const std::vector<float> &Response() const { return FResponse; }
    int Size() const { return 1 << FSettings.Block.Bits; }

    void SetFrequency(int Rate) override;
    void ResetState() override;
    // Mono content: the left channel is filtered and copied to the right.
    void ProcessStereo(TStereoFrame *Frames, int Count) override;
    // FFT mode: two hops; convolution mode: half the kernel.
    int GetSampleDelay() const override;

private:
    void Rebuild();
    void ProcessHop();

    TEqualizerSettings FSettings;
    std::vector<float> FResponse;
    std::unique_ptr<TMDCTpro2Stereo> FTransform;
    int FCount = 0; // frames in the current hop
    std::unique_ptr<TFaltung> FFir[2];
};
