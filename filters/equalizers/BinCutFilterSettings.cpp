/*
 * Loads, limits and saves the settings of the rumble and the notch filter, each through a key
 * table of its own that its Load and Save share, with every Load ending in Normalize.
 */
#include "filters/equalizers/BinCutFilterSettings.h"

#include "filters/framework/FilterSettingsKeys.h"

#include <algorithm>

namespace {

const TSettingsKey<TRumbleFilterSettings> RumbleKeys[] = {
    {"Frequency", &TRumbleFilterSettings::Frequency},
};

const TSettingsKey<TNotchFilterSettings> NotchKeys[] = {
    {"LoFrequency", &TNotchFilterSettings::LoFrequency},
    {"HiFrequency", &TNotchFilterSettings::HiFrequency},
    {"Harmonics", &TNotchFilterSettings::Harmonics},
};

} // namespace

void TRumbleFilterSettings::Normalize()
{
    Frequency = std::clamp(Frequency, MinFrequency, MaxFrequency);
}

void TRumbleFilterSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    LoadSettingsKeys(Ini, SectionName, *this, RumbleKeys);
    Normalize();
}

void TRumbleFilterSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, RumbleKeys);
}

void TNotchFilterSettings::Normalize()
{
    LoFrequency = std::clamp(LoFrequency, MinFrequency, MaxFrequency);
    HiFrequency = std::clamp(HiFrequency, MinFrequency, MaxFrequency);
    // Runs after both clamps, so it compares the limited values. Equal or crossed edges are parted
    // by moving the upper one: 60 and 50, both within the limits, become 60 and 61, which keeps
    // the notch from being empty or reversed.
    if (HiFrequency <= LoFrequency)
        HiFrequency = LoFrequency + 1;
    Harmonics = std::clamp(Harmonics, 0, MaxHarmonics);
}

void TNotchFilterSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    LoadSettingsKeys(Ini, SectionName, *this, NotchKeys);
    Normalize();
}

void TNotchFilterSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, NotchKeys);
}
