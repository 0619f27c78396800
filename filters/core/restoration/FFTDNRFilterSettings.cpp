/*
 * Ties the settings to their ini keys, ranges and edit steps in one table that loading, saving and
 * clamping share, and works out the variable step of the longer time edits.
 */
#include "filters/core/restoration/FFTDNRFilterSettings.h"

#include "foundation/core/config/SettingsKeys.h"

#include <algorithm>
#include <cmath>

namespace {

using TKey = TSettingsKey<TFFTDNRFilterSettings>;
using S = TFFTDNRFilterSettings;

// The times are tenths of a millisecond; the edits step by 0.1 ms (the
// decay and hold edits by TimeIncrement).
const TKey FFTDNRKeys[] = {
    {"LowpassFrequency", &S::LowpassFrequency, S::MinLowpassFrequency, S::MaxLowpassFrequency, 100},
    {"BandPassAttackTimeX10", &S::BandPassAttackTimeX10, S::MinAttackTimeX10, S::MaxAttackTimeX10},
    {"BandPassDecayTimeX10", &S::BandPassDecayTimeX10, S::MinDecayTimeX10, S::MaxDecayTimeX10},
    {"BandPassHoldTimeX10", &S::BandPassHoldTimeX10, S::MinHoldTimeX10, S::MaxHoldTimeX10},
    {"NoiseMinimum", &S::NoiseMinimum, S::MinNoiseMinimum, S::MaxNoiseMinimum, S::NoiseMinimumStep},
    {"ExtractNoise", &S::ExtractNoise},
};

} // namespace

std::span<const TSettingsKey<S>> TFFTDNRFilterSettings::Keys()
{
    return FFTDNRKeys;
}

void TFFTDNRFilterSettings::Normalize()
{
    ClampSettingsKeys(*this, Keys());
}

void TFFTDNRFilterSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    LoadSettingsKeys(Ini, SectionName, *this, Keys());
    Normalize();
}

void TFFTDNRFilterSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys());
}

// Ms is in milliseconds while the time fields hold tenths, so a hold time stored as 800 has to be
// passed as 80 and steps by 5. A bound belongs to the coarser step: exactly 50 gives 5, 100 gives
// 10 and 500 gives 50.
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
