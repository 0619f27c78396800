/*
 * Keeps the band filter settings within their ranges and moves them to and from an ini section
 * through one key table. The kind is not among the keys, so it must be set before Load, whose
 * Normalize step depends on it.
 */
#include "filters/core/equalizers/BandFilterSettings.h"

#include "foundation/core/config/SettingsKeys.h"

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

namespace {

using TKey = TSettingsKey<TBandFilterSettings>;
using S = TBandFilterSettings;

// The cut-offs step by 0.1 kHz in their edits.
const TKey BandKeys[] = {
    {"FrequencyLo", &S::FrequencyLo, S::MinFrequency, S::MaxFrequency, 100},
    {"FrequencyHi", &S::FrequencyHi, S::MinFrequency, S::MaxFrequency, 100},
    {"Filtergrad", &S::Filtergrad, S::MinFiltergrad, S::MaxFiltergrad},
};

} // namespace

std::span<const TKey> TBandFilterSettings::Keys()
{
    return BandKeys;
}

void TBandFilterSettings::Normalize()
{
    // Clamping has to come first: it would lift a cut-off of 0 to MinFrequency. For a low-pass,
    // FrequencyLo goes from 0 to 100 here and back to 0 below.
    ClampSettingsKeys(*this, Keys());
    // A cut-off the kind does not have is 0.
    if (!HasLoCut(Kind))
        FrequencyLo = 0;
    if (!HasHiCut(Kind))
        FrequencyHi = 0;
}

void TBandFilterSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    ReadSettingsKeys(Ini, SectionName, *this, Keys());
    Normalize();
}

void TBandFilterSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys());
}
