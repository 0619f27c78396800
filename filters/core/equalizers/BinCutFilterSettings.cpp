/*
 * Holds the rumble and notch settings to their ranges and exchanges them with an ini section, each
 * type through its own key table. The notch settings add a rule that spans two keys, so their Load
 * finishes with Normalize.
 */
#include "filters/core/equalizers/BinCutFilterSettings.h"

#include "foundation/core/config/SettingsKeys.h"

#include <algorithm>

namespace {

using RS = TRumbleFilterSettings;
const TSettingsKey<RS> RumbleKeys[] = {
    {"Frequency", &RS::Frequency, RS::MinFrequency, RS::MaxFrequency},
};

using NS = TNotchFilterSettings;
const TSettingsKey<NS> NotchKeys[] = {
    {"LoFrequency", &NS::LoFrequency, NS::MinFrequency, NS::MaxFrequency},
    {"HiFrequency", &NS::HiFrequency, NS::MinFrequency, NS::MaxFrequency},
    {"Harmonics", &NS::Harmonics, 0, NS::MaxHarmonics},
};

} // namespace

std::span<const TSettingsKey<RS>> TRumbleFilterSettings::Keys()
{
    return RumbleKeys;
}

void TRumbleFilterSettings::Normalize()
{
    ClampSettingsKeys(*this, Keys());
}

void TRumbleFilterSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    LoadSettingsKeys(Ini, SectionName, *this, Keys());
}

void TRumbleFilterSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys());
}

std::span<const TSettingsKey<NS>> TNotchFilterSettings::Keys()
{
    return NotchKeys;
}

void TNotchFilterSettings::Normalize()
{
    ClampSettingsKeys(*this, Keys());
    // The upper edge must lie above the lower one, or the notch would have no width or a negative
    // one. It is checked after clamping, on the final lower edge: a pair of 60 and 55 that is
    // within range becomes 60 and 61.
    if (HiFrequency <= LoFrequency)
        HiFrequency = LoFrequency + 1;
}

void TNotchFilterSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    ReadSettingsKeys(Ini, SectionName, *this, Keys());
    Normalize();
}

void TNotchFilterSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys());
}
