/*
 * Rebuilds each stereo frame from its sum and difference, weighted by a width that the settings
 * give as 0 to 100. SetSettings clamps the value and derives width and make-up gain once;
 * ProcessStereo then applies both to every frame of a block.
 */
#include "filters/core/effects/StereoExpander.h"

#include "foundation/core/config/SettingsKeys.h"

namespace {

using SS = TStereoExpanderSettings;
const TSettingsKey<SS> ExpanderKeys[] = {
    {"Value", &SS::Value, 0, 100},
};

} // namespace

std::span<const TSettingsKey<SS>> TStereoExpanderSettings::Keys()
{
    return ExpanderKeys;
}

void TStereoExpanderSettings::Normalize()
{
    ClampSettingsKeys(*this, Keys());
}

void TStereoExpanderSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    LoadSettingsKeys(Ini, SectionName, *this, Keys());
}

void TStereoExpanderSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys());
}

void TStereoExpander::SetSettings(const TStereoExpanderSettings &Settings)
{
    FSettings = Settings;
    FSettings.Normalize();
    FWidth = FSettings.Value / 100.0f;
    // Narrowing loses level that the side carried; the make-up gain keeps
    // the mono end at the mean of the channels.
    FMakeUp = FWidth >= 0.5f ? 1.0f : FWidth + 0.5f;
}

void TStereoExpander::ProcessStereo(TStereoFrame *Frames, int Count)
{
    if (!FStereo)
        return;
    const float w = FWidth, k = FMakeUp;
    for (int i = 0; i < Count; ++i) {
        TStereoFrame &f = Frames[i];
        const float m = f.Left + f.Right, s = f.Left - f.Right;
        // The sum and difference are not halved, so equal weights of 0.5 give back Left and Right.
        // At width 0 a frame of 1 and 0 has m = 1, and the make-up gain of 0.5 turns both channels
        // into 0.5.
        f.Left = ((1.0f - w) * m + w * s) * k;
        f.Right = ((1.0f - w) * m - w * s) * k;
    }
}
