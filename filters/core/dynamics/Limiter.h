#pragma once
// The soft limiter, without memory: samples up to the threshold pass
// unchanged; above it they are bent onto a logarithmic curve that leaves the
// threshold with slope 1 and reaches threshold + saturation at full scale.

#include "filters/core/framework/RealTimeProcessor.h"

#include <cmath>
#include <span>

class QString;
class TCustomIniFile;
template <class TSettings>
class TSettingsKey;

// The limiter's settings in percent of full scale: the threshold and how
// far above it full scale goes.
struct TLimiterSettings {
    static constexpr const char *Section = "LimiterFilter";
    int Limit = 70;
    int Saturation = 5;

    static std::span<const TSettingsKey<TLimiterSettings>> Keys();
    // Each held to its range; the threshold at most 100 - Saturation.
    void Normalize();
    void Load(TCustomIniFile &Ini, const QString &SectionName);
    void Save(TCustomIniFile &Ini, const QString &SectionName) const;
};

class TLimiter final : public TRealTimeProcessor {
public:
    // The ranges of the settings' controls, in percent of full scale.
    static constexpr int MinLimit = 2;
    static constexpr int MinSaturation = 1, MaxSaturation = 25;

    TLimiter() { SetLimits(70, 5); }
    explicit TLimiter(const TLimiterSettings &Settings) { SetLimits(Settings.Limit, Settings.Saturation); }

    // Limit (threshold) and Saturation (how far above it full scale goes),
    // percent. Saturation below 1 counts as 1 (at 0 the curve has no
    // shape), Limit is held to 2..100 - Saturation.
    void SetLimits(int Limit, int Saturation);
    int Limit() const { return FLimit; }
    int Saturation() const { return FSaturation; }

    float LimitSample(float X) const
    {
        const float a = std::fabs(X);
        if (a <= FL)
            return X;
        // K S log10(p + (1 - p)(a - L) / R) - C0 + L, with C0 = K S log10(p)
        // taken out before the logarithm: the same curve without the
        // cancellation that spoils it when p is close to 1.
        const float y = FL + FSlope * std::log1p(FRise * (a - FL));
        return X < 0 ? -y : y;
    }

    void ResetState() override {}
    void ProcessStereo(TStereoFrame *Frames, int Count) override;

    // The curve's constants, as Recompute found them.
    float Threshold() const { return FL; }
    float FullScaleOutput() const { return FM; }
    float Shape() const { return FP; }

private:
    void Recompute();

    int FLimit = 70;
    int FSaturation = 5;
    float FL = 0, FM = 0, FR = 0, FS = 0, FP = 1, FK = 0, FC0 = 0;
    // K S / ln 10 and (1 - p) / (R p).
    float FSlope = 0, FRise = 0;
};
