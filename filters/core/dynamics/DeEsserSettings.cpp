/*
 * Moves the de-esser's settings between an ini section, a plain struct and a de-esser. One key
 * table drives both loading and saving, so a setting added there is read and written alike, while
 * ApplyTo lists its setters by hand and has to be extended separately.
 */
#include "filters/core/dynamics/DeEsserSettings.h"

#include "filters/core/dynamics/DeEsser.h"
#include "foundation/core/config/SettingsKeys.h"

#include <cmath>

namespace {

using S = TDeEsserSettings;
const TSettingsKey<S> DeEsserKeys[] = {
    {"CutFrequency", &S::CutFrequency, 1000, 10000, 100},
    {"Depth", &S::Depth, 0, 50},
    {"ExtractHiss", &S::ExtractHiss},
    {"AutoGain", &S::AutoGain},
    {"AutoOffset", &S::AutoOffset},
    {"Gain", &S::Gain, 0, 60},
    {"Offset", &S::Offset, 0, 100},
    {"Soft", &S::Soft, 50, 500},
    {"dBperOctave", &S::Slope, S::MinSlope, S::MaxSlope},
};

} // namespace

std::span<const TSettingsKey<S>> TDeEsserSettings::Keys()
{
    return DeEsserKeys;
}

void TDeEsserSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    LoadSettingsKeys(Ini, SectionName, *this, Keys());
}

void TDeEsserSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys());
}

// Rounds the percentage to the nearest of the 40 steps: 33 percent is 13.2, so step 13, and
// ApplyTo then passes 13 / 40 = 0.325 instead of 0.33.
int TDeEsserSettings::OffsetStep() const
{
    return int(std::lrint(Offset / 100.0 * OffsetSteps));
}

void TDeEsserSettings::ApplyTo(TDeEsserStereo &DeEsser) const
{
    DeEsser.SetCutFrequency(CutFrequency);
    // 6 dB per octave is order 1, 12 dB order 2.
    DeEsser.SetFilterOrder(float(Slope - MinSlope) / float(MaxSlope - MinSlope) + 1);
    DeEsser.SetDepth(float(Depth));
    DeEsser.SetGain(Gain);
    DeEsser.SetOffset(double(OffsetStep()) / OffsetSteps);
    DeEsser.SetDepthDecayTime(Soft);
    DeEsser.SetInverse(ExtractHiss);
    DeEsser.SetAutoGain(AutoGain);
    DeEsser.SetAutoOffset(AutoOffset);
}
