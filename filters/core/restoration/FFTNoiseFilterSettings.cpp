/*
 * Ties each setting to its ini key and range, and supplies three presets. Load reads through the
 * key table and then normalizes, while Save writes the values as they stand. The same table drives
 * clamping, so a range changed there applies to reading and to Normalize alike.
 */
#include "filters/core/restoration/FFTNoiseFilterSettings.h"

#include "foundation/core/config/SettingsKeys.h"

#include <algorithm>
#include <iterator>

namespace {

using TKey = TSettingsKey<TFFTNoiseFilterSettings>;
using S = TFFTNoiseFilterSettings;

// The kHz edits step by 0.1 kHz; Size is one of Sizes (Normalize).
const TKey NoiseKeys[] = {
    {"ReductionFactor", &S::ReductionFactor, S::MinReductionFactor, S::MaxReductionFactor, 10},
    {"Size", &S::Size, S::Sizes[0], S::Sizes[std::size(S::Sizes) - 1]},
    {"AvgNoiseProfile", &S::AvgNoiseProfile, 0, S::MaxAvgNoiseProfile},
    {"Lowpass", &S::Lowpass, 0, S::MaxLowpass},
    {"LowpassEnabled", &S::LowpassEnabled},
    {"NoiseLimitEnabled", &S::NoiseLimitEnabled},
    {"NoiseLimit", &S::NoiseLimit, S::MinNoiseLimit, S::MaxNoiseLimit, 5},
    {"NoiseMinimum", &S::NoiseMinimum, S::MinNoiseMinimum, S::MaxNoiseMinimum, 5},
    {"DynamicFloorEnabled", &S::DynamicFloorEnabled},
    {"DynamicFloor", &S::DynamicFloor, 0, S::MaxDynamicFloor},
    {"Notch", &S::Notch},
    {"NotchLoFrequency", &S::NotchLoFrequency, S::MinHumFrequency, S::MaxHumFrequency},
    {"NotchHiFrequency", &S::NotchHiFrequency, S::MinHumFrequency, S::MaxHumFrequency},
    {"Rumbling", &S::Rumbling},
    {"RumblingFrequency", &S::RumblingFrequency, S::MinHumFrequency, S::MaxHumFrequency},
    {"NoChangeLoFrequencyEnabled", &S::NoChangeLoFrequencyEnabled},
    {"NoChangeLoFrequency", &S::NoChangeLoFrequency, S::MinNoChangeLoFrequency, S::MaxNoChangeLoFrequency, 100},
    {"InterpolateLoFrequency", &S::InterpolateLoFrequency},
    {"InterpolationFrequency", &S::InterpolationFrequency, S::MinInterpolationFrequency,
     S::MaxInterpolationFrequency, 100},
    {"ProfileLoFrequency", &S::ProfileLoFrequency, 0, S::MaxProfileLoFrequency, 100},
    {"ProfileHiFrequency", &S::ProfileHiFrequency, S::MinProfileHiFrequency, S::MaxProfileHiFrequency, 100},
    {"ExtractNoise", &S::ExtractNoise},
    {"Query", &S::Query},
};

} // namespace

std::span<const TSettingsKey<S>> TFFTNoiseFilterSettings::Keys()
{
    return NoiseKeys;
}

void TFFTNoiseFilterSettings::Normalize()
{
    // Held to the list's ends first: only a value between them that is not
    // in the list becomes 2048.
    Size = std::clamp(Size, Sizes[0], Sizes[std::size(Sizes) - 1]);
    // 3000 becomes 2048, whereas 100 has already been raised to 512 and 20000 lowered to 8192.
    if (std::find(std::begin(Sizes), std::end(Sizes), Size) == std::end(Sizes))
        Size = 2048;
    ClampSettingsKeys(*this, Keys());
    // Done after the clamp, when ProfileLoFrequency is at most 21900, so the result cannot pass
    // the upper limit of 22000. A band of 12000 to 9000 Hz becomes 12000 to 12100 Hz.
    if (ProfileHiFrequency < ProfileLoFrequency + 100)
        ProfileHiFrequency = ProfileLoFrequency + 100;
}

void TFFTNoiseFilterSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    ReadSettingsKeys(Ini, SectionName, *this, Keys());
    Normalize();
}

void TFFTNoiseFilterSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys());
}

TFFTNoiseFilterSettings TFFTNoiseFilterSettings::Grammophone()
{
    TFFTNoiseFilterSettings s;
    // Takes effect because LowpassEnabled is true by default. The fade then starts at 7.5 kHz, and
    // everything from 8 kHz up is removed.
    s.Lowpass = 8;
    s.NoiseLimitEnabled = true;
    s.NoiseLimit = -10;
    s.AvgNoiseProfile = 10;
    s.NoChangeLoFrequencyEnabled = true;
    s.NoChangeLoFrequency = 500;
    s.InterpolationFrequency = 1500;
    // The noise level is judged between 2 and 6 kHz instead of the default 5 to 12 kHz, which
    // keeps the band below the 8 kHz lowpass.
    s.ProfileLoFrequency = 2000;
    s.ProfileHiFrequency = 6000;
    s.DynamicFloor = 3;
    s.DynamicFloorEnabled = true;
    s.Rumbling = true;
    // This is MaxHumFrequency, so a higher value would be cut back to 150 by Normalize.
    s.RumblingFrequency = 150;
    return s;
}

TFFTNoiseFilterSettings TFFTNoiseFilterSettings::Vinyl()
{
    TFFTNoiseFilterSettings s;
    s.DynamicFloor = 0;
    // With the dynamic floor off, the reducer applies the learned thresholds unscaled, whatever
    // the level of the music.
    s.DynamicFloorEnabled = false;
    s.ProfileHiFrequency = 15000;
    s.Rumbling = true;
    s.RumblingFrequency = 30;
    return s;
}

TFFTNoiseFilterSettings TFFTNoiseFilterSettings::Tape()
{
    TFFTNoiseFilterSettings s;
    s.NoiseLimitEnabled = true;
    // A higher ceiling than the default -30 dB, so louder noise can still be subtracted in full.
    s.NoiseLimit = -25;
    s.DynamicFloor = 3;
    s.DynamicFloorEnabled = true;
    s.ProfileHiFrequency = 10000;
    return s;
}
