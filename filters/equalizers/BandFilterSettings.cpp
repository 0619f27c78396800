/*
 * Loads, limits and saves the band filters' settings and names the ini section for each kind. Load
 * and Save go through one key table, so both use the same keys, and Load ends with Normalize.
 */
#include "filters/equalizers/BandFilterSettings.h"

#include "filters/framework/FilterSettingsKeys.h"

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
    // Kind must be right before this runs, and Load does not read it: the table has no such key.
    // An edge that the kind lacks becomes 0.
    FrequencyLo = HasLoCut(Kind) ? std::clamp(FrequencyLo, MinFrequency, MaxFrequency) : 0;
    FrequencyHi = HasHiCut(Kind) ? std::clamp(FrequencyHi, MinFrequency, MaxFrequency) : 0;
    Filtergrad = std::clamp(Filtergrad, MinFiltergrad, MaxFiltergrad);
}

namespace {

using TKey = TSettingsKey<TBandFilterSettings>;
using S = TBandFilterSettings;

const TKey Keys[] = {
    {"FrequencyLo", &S::FrequencyLo},
    {"FrequencyHi", &S::FrequencyHi},
    {"Filtergrad", &S::Filtergrad},
};

} // namespace

void TBandFilterSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    LoadSettingsKeys(Ini, SectionName, *this, Keys);
    Normalize();
}

void TBandFilterSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys);
}
