/*
 * Ties the four settings to their ini keys and ranges in one table, which loading, saving and
 * clamping all go through, so a setting missing from it would take part in none of them.
 */
#include "filters/core/restoration/DNRFilterSettings.h"

#include "foundation/core/config/SettingsKeys.h"

#include <algorithm>

namespace {

using TKey = TSettingsKey<TDNRFilterSettings>;
using S = TDNRFilterSettings;

const TKey DNRKeys[] = {
    {"Filtergrad", &S::Filtergrad, S::MinFiltergrad, S::MaxFiltergrad},
    {"TriggerLevel", &S::TriggerLevel, S::MinTriggerLevel, S::MaxTriggerLevel},
    {"AttackTime", &S::AttackTime, S::MinAttackTime, S::MaxAttackTime},
    {"DecayTime", &S::DecayTime, S::MinDecayTime, S::MaxDecayTime, S::DecayTimeStep},
};

} // namespace

std::span<const TSettingsKey<S>> TDNRFilterSettings::Keys()
{
    return DNRKeys;
}

void TDNRFilterSettings::Normalize()
{
    ClampSettingsKeys(*this, Keys());
}

void TDNRFilterSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    ReadSettingsKeys(Ini, SectionName, *this, Keys());
    // This test has to come before Normalize, which would pull 1000 down to 500 and hide it; 700
    // passes the test and ends at 500.
    if (TriggerLevel > 999)
        TriggerLevel = TDNRFilterSettings().TriggerLevel;
    Normalize();
}

void TDNRFilterSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys());
}
