/*
 * Holds the limits, the ini exchange and three presets of one set of filter settings. Load reads
 * through the key table and then calls Normalize, so both the single ranges and the distance
 * between the two profile frequencies hold afterwards. The presets start from the default values
 * and change some of them. They and Save skip Normalize, so the numbers written in a preset must
 * lie within the limits to begin with.
 */
#include "filters/restoration/FFTNoiseFilterSettings.h"

#include "filters/framework/FilterSettingsKeys.h"

#include <algorithm>
#include <iterator>

void TFFTNoiseFilterSettings::Normalize()
{
    ReductionFactor = std::clamp(ReductionFactor, MinReductionFactor, MaxReductionFactor);
    // An unlisted size falls back to 2048 rather than to its nearest neighbour; a clamp could
    // still leave a value between two listed ones.
    if (std::find(std::begin(Sizes), std::end(Sizes), Size) == std::end(Sizes))
        Size = 2048;
    AvgNoiseProfile = std::clamp(AvgNoiseProfile, 0, MaxAvgNoiseProfile);
    Lowpass = std::clamp(Lowpass, 0, MaxLowpass);
    NoiseLimit = std::clamp(NoiseLimit, MinNoiseLimit, MaxNoiseLimit);
    NoiseMinimum = std::clamp(NoiseMinimum, MinNoiseMinimum, MaxNoiseMinimum);
    DynamicFloor = std::clamp(DynamicFloor, 0, MaxDynamicFloor);
    NotchLoFrequency = std::clamp(NotchLoFrequency, MinHumFrequency, MaxHumFrequency);
    NotchHiFrequency = std::clamp(NotchHiFrequency, MinHumFrequency, MaxHumFrequency);
    RumblingFrequency = std::clamp(RumblingFrequency, MinHumFrequency, MaxHumFrequency);
    NoChangeLoFrequency = std::clamp(NoChangeLoFrequency, MinNoChangeLoFrequency, MaxNoChangeLoFrequency);
    InterpolationFrequency =
        std::clamp(InterpolationFrequency, MinInterpolationFrequency, MaxInterpolationFrequency);
    ProfileLoFrequency = std::clamp(ProfileLoFrequency, 0, MaxProfileLoFrequency);
    ProfileHiFrequency = std::clamp(ProfileHiFrequency, MinProfileHiFrequency, MaxProfileHiFrequency);
    // Needs both clamps done first. It moves the upper edge only: 2000 and 2050 become 2000 and
    // 2100. The result stays within MaxProfileHiFrequency as long as that lies at least 100 above
    // MaxProfileLoFrequency.
    if (ProfileHiFrequency < ProfileLoFrequency + 100)
        ProfileHiFrequency = ProfileLoFrequency + 100;
}

namespace {

using TKey = TSettingsKey<TFFTNoiseFilterSettings>;
using S = TFFTNoiseFilterSettings;

// A field without a row here is neither loaded nor saved. Numbers fill the second slot and flags
// the third.
const TKey Keys[] = {
    {"ReductionFactor", &S::ReductionFactor},
    {"Size", &S::Size},
    {"AvgNoiseProfile", &S::AvgNoiseProfile},
    {"Lowpass", &S::Lowpass},
    {"LowpassEnabled", nullptr, &S::LowpassEnabled},
    {"NoiseLimitEnabled", nullptr, &S::NoiseLimitEnabled},
    {"NoiseLimit", &S::NoiseLimit},
    {"NoiseMinimum", &S::NoiseMinimum},
    {"DynamicFloorEnabled", nullptr, &S::DynamicFloorEnabled},
    {"DynamicFloor", &S::DynamicFloor},
    {"Notch", nullptr, &S::Notch},
    {"NotchLoFrequency", &S::NotchLoFrequency},
    {"NotchHiFrequency", &S::NotchHiFrequency},
    {"Rumbling", nullptr, &S::Rumbling},
    {"RumblingFrequency", &S::RumblingFrequency},
    {"NoChangeLoFrequencyEnabled", nullptr, &S::NoChangeLoFrequencyEnabled},
    {"NoChangeLoFrequency", &S::NoChangeLoFrequency},
    {"InterpolateLoFrequency", nullptr, &S::InterpolateLoFrequency},
    {"InterpolationFrequency", &S::InterpolationFrequency},
    {"ProfileLoFrequency", &S::ProfileLoFrequency},
    {"ProfileHiFrequency", &S::ProfileHiFrequency},
    {"ExtractNoise", nullptr, &S::ExtractNoise},
    {"Query", nullptr, &S::Query},
};

} // namespace

void TFFTNoiseFilterSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    LoadSettingsKeys(Ini, SectionName, *this, Keys);
    Normalize();
}

void TFFTNoiseFilterSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys);
}

TFFTNoiseFilterSettings TFFTNoiseFilterSettings::Grammophone()
{
    TFFTNoiseFilterSettings s;
    s.Lowpass = 8;
    s.NoiseLimitEnabled = true;
    s.NoiseLimit = -10;
    s.AvgNoiseProfile = 10;
    s.NoChangeLoFrequencyEnabled = true;
    s.NoChangeLoFrequency = 500;
    // Only the frequency is preset; InterpolateLoFrequency keeps its default.
    s.InterpolationFrequency = 1500;
    s.ProfileLoFrequency = 2000;
    s.ProfileHiFrequency = 6000;
    s.DynamicFloor = 3;
    s.DynamicFloorEnabled = true;
    s.Rumbling = true;
    s.RumblingFrequency = 150;
    return s;
}

TFFTNoiseFilterSettings TFFTNoiseFilterSettings::Vinyl()
{
    TFFTNoiseFilterSettings s;
    // Set explicitly, so the preset has the dynamic floor off whatever the defaults are.
    s.DynamicFloor = 0;
    s.DynamicFloorEnabled = false;
    s.ProfileHiFrequency = 15000;
    s.Rumbling = true;
    s.RumblingFrequency = 30;
    return s;
}

// Rumbling and ProfileLoFrequency keep their defaults here, so a change to those defaults changes
// this preset too.
TFFTNoiseFilterSettings TFFTNoiseFilterSettings::Tape()
{
    TFFTNoiseFilterSettings s;
    s.NoiseLimitEnabled = true;
    s.NoiseLimit = -25;
    s.DynamicFloor = 3;
    s.DynamicFloorEnabled = true;
    s.ProfileHiFrequency = 10000;
    return s;
}
