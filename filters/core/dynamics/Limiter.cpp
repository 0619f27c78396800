/*
 * Turns a threshold and a saturation in percent into the constants of the limiting curve.
 * SetLimits holds the pair to its ranges and runs Recompute, which searches for the curve's shape
 * once, so that LimitSample needs just one logarithm for a sample above the threshold.
 */
#include "filters/core/dynamics/Limiter.h"

#include "foundation/core/config/SettingsKeys.h"

#include <algorithm>

namespace {

using LS = TLimiterSettings;
// At 0 % saturation the curve has no shape: 1 % is the least.
const TSettingsKey<LS> LimiterKeys[] = {
    {"Limit", &LS::Limit, TLimiter::MinLimit, 100 - TLimiter::MinSaturation},
    {"Saturation", &LS::Saturation, TLimiter::MinSaturation, TLimiter::MaxSaturation},
};

} // namespace

std::span<const TSettingsKey<LS>> TLimiterSettings::Keys()
{
    return LimiterKeys;
}

void TLimiterSettings::Normalize()
{
    ClampSettingsKeys(*this, Keys());
    // The table bounds each value alone; this bounds their sum, so 90 with 25 becomes 75 with 25.
    Limit = std::min(Limit, 100 - Saturation);
}

void TLimiterSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    ReadSettingsKeys(Ini, SectionName, *this, Keys());
    Normalize();
}

void TLimiterSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys());
}

void TLimiter::SetLimits(int Limit, int Saturation)
{
    FSaturation = std::clamp(Saturation, MinSaturation, MaxSaturation);
    FLimit = std::clamp(Limit, MinLimit, 100 - FSaturation);
    Recompute();
}

void TLimiter::Recompute()
{
    FL = float(FLimit) / 100.0f;
    FM = float(FLimit + FSaturation) / 100.0f;
    FR = 1.0f - FL;
    FS = FM - FL;
    // The largest shape, in steps of 0.00001 down from 1, at which the
    // curve's slope just above the threshold reaches 1 (about S / R).
    constexpr float step = 0.00001f;
    // For 70 and 5 the slope starts near 0.05 / 0.3 = 0.17 and reaches 1 at p of about 0.054,
    // after some 94600 steps: too slow to run per block.
    float p = 1.0f;
    float k = 0.0f;
    do {
        p -= step;
        // This makes k * FS * log10(p) equal -FS, which puts full scale exactly on FL + FS.
        k = -FS / (std::log10(p) * FS);
        const float a = k * FS * std::log10(p + (1.0f - p) * step / FR);
        const float b = k * FS * std::log10(p);
        const float d = (a - b) / step;
        if (d >= 1.0f)
            break;
    } while (p > 2 * step);
    FP = p;
    FK = k;
    FC0 = std::log10(p) * k * FS;
    FSlope = float(double(k) * FS / M_LN10);
    FRise = float((1.0 - p) / (double(FR) * p));
}

void TLimiter::ProcessStereo(TStereoFrame *Frames, int Count)
{
    for (int i = 0; i < Count; ++i) {
        Frames[i].Left = LimitSample(Frames[i].Left);
        Frames[i].Right = FStereo ? LimitSample(Frames[i].Right) : Frames[i].Left;
    }
}
