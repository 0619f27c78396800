/*
 * Maps one attenuation in dB to another along straight lines between points, and turns the
 * difference into a gain factor. The points come from a built-in shape or, for the user-defined
 * one, from an ini file as whole numbers; both fill the same In and Out arrays that Level reads.
 */
#include "filters/dynamics/DynamicCurve.h"

#include "platform/core/IniFile.h"

#include <cmath>

TDynamicCurve::TDynamicCurve()
{
    SetShape(0);
}

void TDynamicCurve::SetShape(int Shape)
{
    // The user-defined shape has no formula, so the points already there stay.
    if (Shape < 0 || Shape >= Shapes || Shape == UserDefined)
        return;
    for (int i = 0; i < Points; ++i) {
        const double x = i * 10.0;
        double y = x;
        switch (Shape) {
        case 2: y = (std::exp(x / 150) - 1) * 107 + 2; break;
        case 3: y = (std::exp(x / 70) - 1) * 32.5 + 5; break;
        case 4: y = (std::exp(x / 30) - 1) * 4.3 + 8; break;
        case 5: y = x / 1.5 + 2; break;
        case 6: y = x / 2 + 3; break;
        case 7: y = x / 3 + 5; break;
        case 8: y = x / 4 + 8; break;
        case 9: y = 10; break;
        default: break;
        }
        In[i] = float(x);
        Out[i] = float(y);
    }
}

float TDynamicCurve::Level(float X) const
{
    for (int i = 0; i + 1 < Points; ++i) {
        if (In[i] <= X && X <= In[i + 1]) {
            const float width = In[i + 1] - In[i];
            if (width < 1e-9f)
                return 90.0f;
            const float y = Out[i] + (Out[i + 1] - Out[i]) * (X - In[i]) / width;
            // Shape 4 gives about 90.07 at an input of 90, so the result needs the cap.
            return y > 90.0f ? 90.0f : y;
        }
    }
    return 90.0f;
}

float TDynamicCurve::Gain(float InputAttenuation) const
{
    // An input of 40 dB that shape 8 maps to 18 is raised by 22 dB, a factor of about 12.6.
    return std::exp((InputAttenuation - Level(InputAttenuation)) * float(M_LN10 / 20));
}

namespace {
QString PointKey(const char *Prefix, int Point)
{
    return QString::fromLatin1(Prefix) + QString::number(Point + 1).rightJustified(2, QLatin1Char('0'));
}
} // namespace

void TDynamicCurve::LoadPoints(TCustomIniFile &Ini, const QString &Section)
{
    for (int i = 0; i < Points; ++i) {
        // The present point, rounded, is the default, so a missing key keeps it.
        In[i] = float(Ini.ReadInteger(Section, PointKey("Inp", i), int(std::lrint(In[i]))));
        Out[i] = float(Ini.ReadInteger(Section, PointKey("Out", i), int(std::lrint(Out[i]))));
    }
}

void TDynamicCurve::SavePoints(TCustomIniFile &Ini, const QString &Section) const
{
    for (int i = 0; i < Points; ++i) {
        Ini.WriteInteger(Section, PointKey("Inp", i), int(std::lrint(In[i])));
        Ini.WriteInteger(Section, PointKey("Out", i), int(std::lrint(Out[i])));
    }
}
