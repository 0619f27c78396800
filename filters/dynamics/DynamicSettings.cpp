/*
 * Holds the envelope times and the chosen curve and moves them to and from an ini section,
 * clamping the times and the index it reads. The index decides where the curve comes from: a
 * built-in shape is computed again from the index, while a user-defined one needs its points
 * stored.
 */
#include "filters/dynamics/DynamicSettings.h"

#include "platform/core/IniFile.h"

#include <algorithm>

void TDynamicSettings::SetIndex(int Shape)
{
    Index = std::clamp(Shape, 0, TDynamicCurve::Shapes - 1);
    Curve.SetShape(Index);
}

void TDynamicSettings::Load(TCustomIniFile &Ini, const QString &Section)
{
    Attack = std::clamp(Ini.ReadInteger(Section, QStringLiteral("Attack"), 5), MinAttack, MaxAttack);
    Hold = std::clamp(Ini.ReadInteger(Section, QStringLiteral("Sustain"), 10), MinHold, MaxHold);
    Decay = std::clamp(Ini.ReadInteger(Section, QStringLiteral("Decay"), 100), MinDecay, MaxDecay);
    const int index = Ini.ReadInteger(Section, QStringLiteral("Index"), 4);
    if (index == TDynamicCurve::UserDefined) {
        Curve.LoadPoints(Ini, Section);
        // Points from a file stay on the scale, with the ends where the
        // curve needs them.
        for (int i = 0; i < TDynamicCurve::Points; ++i) {
            Curve.In[i] = std::clamp(Curve.In[i], 0.0f, 90.0f);
            Curve.Out[i] = std::clamp(Curve.Out[i], 0.0f, 90.0f);
        }
        // Level finds a value only between two neighbouring points, so without these ends inputs
        // near 0 or 90 could fall outside and get 90.
        Curve.In[0] = 0;
        Curve.In[TDynamicCurve::Points - 1] = 90;
    }
    // For the user-defined index SetShape returns early, so the points loaded above survive.
    SetIndex(index);
}

void TDynamicSettings::Save(TCustomIniFile &Ini, const QString &Section) const
{
    Ini.WriteInteger(Section, QStringLiteral("Attack"), Attack);
    Ini.WriteInteger(Section, QStringLiteral("Sustain"), Hold);
    Ini.WriteInteger(Section, QStringLiteral("Decay"), Decay);
    Ini.WriteInteger(Section, QStringLiteral("Index"), Index);
    if (Index == TDynamicCurve::UserDefined)
        Curve.SavePoints(Ini, Section);
}
