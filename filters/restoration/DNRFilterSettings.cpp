/*
 * Keeps four filter settings within their limits and moves them to and from an ini section through
 * one key table; Load ends in Normalize, while Save writes the fields as they stand.
 */
#include "filters/restoration/DNRFilterSettings.h"

#include "filters/framework/FilterSettingsKeys.h"

#include <algorithm>

void TDNRFilterSettings::Normalize()
{
    Filtergrad = std::clamp(Filtergrad, MinFiltergrad, MaxFiltergrad);
    TriggerLevel = std::clamp(TriggerLevel, MinTriggerLevel, MaxTriggerLevel);
    AttackTime = std::clamp(AttackTime, MinAttackTime, MaxAttackTime);
    DecayTime = std::clamp(DecayTime, MinDecayTime, MaxDecayTime);
}

namespace {

using TKey = TSettingsKey<TDNRFilterSettings>;
using S = TDNRFilterSettings;

const TKey Keys[] = {
    {"Filtergrad", &S::Filtergrad},
    {"TriggerLevel", &S::TriggerLevel},
    {"AttackTime", &S::AttackTime},
    {"DecayTime", &S::DecayTime},
};

} // namespace

void TDNRFilterSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    LoadSettingsKeys(Ini, SectionName, *this, Keys);
    // Must come before Normalize, which would hide how large the stored value was: 1000 gives the
    // default, while 999 is only clamped.
    if (TriggerLevel > 999)
        TriggerLevel = TDNRFilterSettings().TriggerLevel;
    Normalize();
}

void TDNRFilterSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys);
}
