#include "filters/equalizers/BinCutFilterSettings.h"

#include "platform/core/IniFile.h"

#include <algorithm>

void TRumbleFilterSettings::Normalize()
{
    Frequency = std::clamp(Frequency, MinFrequency, MaxFrequency);
}

void TRumbleFilterSettings::Load(TCustomIniFile &Ini, const QString &S)
{
    Frequency = Ini.ReadInteger(S, QStringLiteral("Frequency"), TRumbleFilterSettings().Frequency);
    Normalize();
}

void TRumbleFilterSettings::Save(TCustomIniFile &Ini, const QString &S) const
{
    Ini.WriteInteger(S, QStringLiteral("Frequency"), Frequency);
}

void TNotchFilterSettings::Normalize()
{
    LoFrequency = std::clamp(LoFrequency, MinFrequency, MaxFrequency);
    HiFrequency = std::clamp(HiFrequency, MinFrequency, MaxFrequency);
    if (HiFrequency <= LoFrequency)
        HiFrequency = LoFrequency + 1;
    Harmonics = std::clamp(Harmonics, 0, MaxHarmonics);
}

void TNotchFilterSettings::Load(TCustomIniFile &Ini, const QString &S)
{
    const TNotchFilterSettings d;
    LoFrequency = Ini.ReadInteger(S, QStringLiteral("LoFrequency"), d.LoFrequency);
    HiFrequency = Ini.ReadInteger(S, QStringLiteral("HiFrequency"), d.HiFrequency);
    Harmonics = Ini.ReadInteger(S, QStringLiteral("Harmonics"), d.Harmonics);
    Normalize();
}

void TNotchFilterSettings::Save(TCustomIniFile &Ini, const QString &S) const
{
    Ini.WriteInteger(S, QStringLiteral("LoFrequency"), LoFrequency);
    Ini.WriteInteger(S, QStringLiteral("HiFrequency"), HiFrequency);
    Ini.WriteInteger(S, QStringLiteral("Harmonics"), Harmonics);
}
