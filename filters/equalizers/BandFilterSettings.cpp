#include "filters/equalizers/BandFilterSettings.h"

#include "platform/core/IniFile.h"

#include <algorithm>

const char *TBandFilterSettings::SectionOf(TBandFilterKind Kind)
{
    switch (Kind) {
    case TBandFilterKind::LowPass:
        return "LowPassFilter";
    case TBandFilterKind::HighPass:
        return "HighPassFilter";
    case TBandFilterKind::BandStop:
        return "BandStopFilter";
    case TBandFilterKind::BandPass:
        break;
    }
    return "BandPassFilter";
}

void TBandFilterSettings::Normalize()
{
    FrequencyLo = HasLoCut(Kind) ? std::clamp(FrequencyLo, MinFrequency, MaxFrequency) : 0;
    FrequencyHi = HasHiCut(Kind) ? std::clamp(FrequencyHi, MinFrequency, MaxFrequency) : 0;
    Filtergrad = std::clamp(Filtergrad, MinFiltergrad, MaxFiltergrad);
}

void TBandFilterSettings::Load(TCustomIniFile &Ini, const QString &S)
{
    const TBandFilterSettings d;
    FrequencyLo = Ini.ReadInteger(S, QStringLiteral("FrequencyLo"), d.FrequencyLo);
    FrequencyHi = Ini.ReadInteger(S, QStringLiteral("FrequencyHi"), d.FrequencyHi);
    Filtergrad = Ini.ReadInteger(S, QStringLiteral("Filtergrad"), d.Filtergrad);
    Normalize();
}

void TBandFilterSettings::Save(TCustomIniFile &Ini, const QString &S) const
{
    Ini.WriteInteger(S, QStringLiteral("FrequencyLo"), FrequencyLo);
    Ini.WriteInteger(S, QStringLiteral("FrequencyHi"), FrequencyHi);
    Ini.WriteInteger(S, QStringLiteral("Filtergrad"), Filtergrad);
}
