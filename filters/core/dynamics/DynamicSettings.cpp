#include "filters/core/dynamics/DynamicSettings.h"

#include "foundation/core/config/SettingsKeys.h"
#include "platform/core/IniFile.h"

#include <algorithm>

namespace {

using DS = TDynamicSettings;
const TSettingsKey<DS> DynamicKeys[] = {
    {"Attack", &DS::Attack, DS::MinAttack, DS::MaxAttack},
    {"Sustain", &DS::Hold, DS::MinHold, DS::MaxHold},
    {"Decay", &DS::Decay, DS::MinDecay, DS::MaxDecay},
    {"Index", &DS::Index, 0, TDynamicCurve::Shapes - 1},
};

} // namespace

std::span<const TSettingsKey<DS>> TDynamicSettings::Keys()
{
    return DynamicKeys;
}

void TDynamicSettings::SetIndex(int Shape)
{
    Index = std::clamp(Shape, 0, TDynamicCurve::Shapes - 1);
    Curve.SetShape(Index);
}

void TDynamicSettings::Load(TCustomIniFile &Ini, const QString &Section)
{
    // The points are read for the user-defined shape as stored, before the
    // shape is held to its range.
    ReadSettingsKeys(Ini, Section, *this, Keys());
    const int index = Index;
    if (index == TDynamicCurve::UserDefined) {
        Curve.LoadPoints(Ini, Section);
        // Points from a file stay on the scale, with the ends where the
        // curve needs them.
        for (int i = 0; i < TDynamicCurve::Points; ++i) {
            Curve.In[i] = std::clamp(Curve.In[i], 0.0f, 90.0f);
            Curve.Out[i] = std::clamp(Curve.Out[i], 0.0f, 90.0f);
        }
        Curve.In[0] = 0;
        Curve.In[TDynamicCurve::Points - 1] = 90;
    }
    ClampSettingsKeys(*this, Keys());
    SetIndex(Index);
}

void TDynamicSettings::Save(TCustomIniFile &Ini, const QString &Section) const
{
    SaveSettingsKeys(Ini, Section, *this, Keys());
    if (Index == TDynamicCurve::UserDefined)
        Curve.SavePoints(Ini, Section);
}
