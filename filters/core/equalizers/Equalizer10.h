#pragma once
// The 10-band equalizer's engine: ten band gains and a volume in tenths of a
// dB, a natural cubic spline through the band gains on a logarithmic
// frequency axis, applied as a gain on the amplitudes of a complex MDCT.

#include "filters/core/effects/RealTimeEffect.h"

#include <array>
#include <memory>
#include <vector>

#include <span>

class QString;
class TCustomIniFile;
class TMDCTproStereo;
template <class TSettings>
class TSettingsKey;

// Natural cubic spline (second derivative 0 at both ends) through n points.
class TEqualizer10Spline {
public:
    TEqualizer10Spline(const double *X, const double *Y, int N);
    int Count() const { return int(FX.size()); }
    // 0 with fewer than three points; outside the points the end pieces
    // continue.
    double Evaluate(double X) const;

private:
    std::vector<double> FX, FY, FY2;
};

struct TEqualizer10Settings {
    static constexpr const char *Section = "Equalizer10";
    static constexpr int Bands = 10;
    static constexpr int PresetCount = 8;
    static constexpr int MaxValue = 120; // tenths of a dB

    std::array<int, Bands> Slider{}; // tenths of a dB, -120..120
    int Volume = 0;

    // The keys "Slider0".."Slider9" and "Volume" with their ranges.
    static std::span<const TSettingsKey<TEqualizer10Settings>> Keys();
    static TEqualizer10Settings Preset(int Index);
    static const char *PresetKey(int Index);
    void Normalize();
    void Load(TCustomIniFile &Ini, const QString &SectionName);
    void Save(TCustomIniFile &Ini, const QString &SectionName) const;
};

class TEqualizer10 final : public TRealTimeEffect {
public:
    static constexpr int Size = 4096;
    static constexpr int Bins = Size / 2;
    // Curve table: one entry every 10 Hz from 0 to 48 kHz.
    static constexpr int CurvePoints = 4801;
    static const std::array<float, 10> BandFreq;

    TEqualizer10();
    ~TEqualizer10() override;

    // Recomputes the curve and the bin gains.
    void SetSettings(const TEqualizer10Settings &Settings);
    const TEqualizer10Settings &Settings() const { return FSettings; }
    const std::vector<float> &Curve() const { return FCurve; }
    const std::vector<float> &Position() const { return FPosition; }
    const std::vector<float> &BinGain() const { return FBinGain; }
    double BandGain(int K) const { return FBandGain[K + 1]; }

    // The bin gains follow the rate at once.
    void SetFrequency(int Rate) override;
    void ResetState() override;
    // Mono content: the right output is a copy of the left one.
    void ProcessStereo(TStereoFrame *Frames, int Count) override;
    int GetSampleDelay() const override { return 2 * Size; }

private:
    void ComputeCurve();
    void ComputeBinGains();

    TEqualizer10Settings FSettings;
    std::array<double, 12> FBandFreq{}, FBandGain{}; // bands -1..10
    std::vector<float> FPosition, FCurve, FBinGain;
    std::unique_ptr<TMDCTproStereo> FTransform;
    int FCount = 0;
};
