/*
 * Limits the numeric settings, exchanges them and one flag with an ini section, and picks a step
 * size for times. Load clamps after reading, so values edited in the file come out in range; Save
 * does not clamp.
 */
#include "filters/restoration/FFTDNRFilterSettings.h"

#include "filters/framework/FilterSettingsKeys.h"

#include <algorithm>
#include <cmath>

void TFFTDNRFilterSettings::Normalize()
{
    LowpassFrequency = std::clamp(LowpassFrequency, MinLowpassFrequency, MaxLowpassFrequency);
    BandPassAttackTimeX10 = std::clamp(BandPassAttackTimeX10, MinAttackTimeX10, MaxAttackTimeX10);
    BandPassDecayTimeX10 = std::clamp(BandPassDecayTimeX10, MinDecayTimeX10, MaxDecayTimeX10);
    BandPassHoldTimeX10 = std::clamp(BandPassHoldTimeX10, MinHoldTimeX10, MaxHoldTimeX10);
    NoiseMinimum = std::clamp(NoiseMinimum, MinNoiseMinimum, MaxNoiseMinimum);
}

namespace {

using TKey = TSettingsKey<TFFTDNRFilterSettings>;
using S = TFFTDNRFilterSettings;

// Load and Save share this table, so a changed key name makes values saved under the old one
// unreachable.
const TKey Keys[] = {
    {"LowpassFrequency", &S::LowpassFrequency},
    {"BandPassAttackTimeX10", &S::BandPassAttackTimeX10},
    {"BandPassDecayTimeX10", &S::BandPassDecayTimeX10},
    {"BandPassHoldTimeX10", &S::BandPassHoldTimeX10},
    {"NoiseMinimum", &S::NoiseMinimum},
    {"ExtractNoise", nullptr, &S::ExtractNoise},
};

} // namespace

void TFFTDNRFilterSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    LoadSettingsKeys(Ini, SectionName, *this, Keys);
    Normalize();
}

void TFFTDNRFilterSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys);
}

// The step grows with the time: 49.9 gives 1, 50 gives 5, 100 gives 10 and 500 gives 50, each
// limit belonging to the coarser step.
int TFFTDNRFilterSettings::TimeIncrement(double Ms)
{
    if (Ms < 50)
        return 1;
    if (Ms < 100)
        return 5;
    if (Ms < 500)
        return 10;
    return 50;
}
