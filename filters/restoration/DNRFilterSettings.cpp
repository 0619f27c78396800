#include "filters/restoration/DNRFilterSettings.h"

#include "platform/core/IniFile.h"

#include <algorithm>

void TDNRFilterSettings::Normalize()
{
    Filtergrad = std::clamp(Filtergrad, MinFiltergrad, MaxFiltergrad);
    TriggerLevel = std::clamp(TriggerLevel, MinTriggerLevel, MaxTriggerLevel);
    AttackTime = std::clamp(AttackTime, MinAttackTime, MaxAttackTime);
    DecayTime = std::clamp(DecayTime, MinDecayTime, MaxDecayTime);
}

void TDNRFilterSettings::Load(TCustomIniFile &Ini, const QString &S)
{
    const TDNRFilterSettings d;
    Filtergrad = Ini.ReadInteger(S, QStringLiteral("Filtergrad"), d.Filtergrad);
    TriggerLevel = Ini.ReadInteger(S, QStringLiteral("TriggerLevel"), d.TriggerLevel);
    if (TriggerLevel > 999)
        TriggerLevel = d.TriggerLevel;
    AttackTime = Ini.ReadInteger(S, QStringLiteral("AttackTime"), d.AttackTime);
    DecayTime = Ini.ReadInteger(S, QStringLiteral("DecayTime"), d.DecayTime);
    Normalize();
}

void TDNRFilterSettings::Save(TCustomIniFile &Ini, const QString &S) const
{
    Ini.WriteInteger(S, QStringLiteral("Filtergrad"), Filtergrad);
    Ini.WriteInteger(S, QStringLiteral("TriggerLevel"), TriggerLevel);
    Ini.WriteInteger(S, QStringLiteral("AttackTime"), AttackTime);
    Ini.WriteInteger(S, QStringLiteral("DecayTime"), DecayTime);
}
