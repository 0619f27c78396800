/*
 * Turns linear levels into gains by way of dB. The level's base 2 logarithm is scaled to an
 * attenuation, Level finds the output attenuation on the curve, and the difference goes back
 * through the exponential. Lookups are const but write the remembered segment, so two threads must
 * not look up in the same curve at once.
 */
#include "filters/core/dynamics/DynamicCurve.h"

#include "filters/core/dynamics/FastLog.h"
#include "platform/core/IniFile.h"

#include <cmath>

TDynamicCurve::TDynamicCurve()
{
    SetShape(0);
}

void TDynamicCurve::SetShape(int Shape)
{
    if (Shape < 0 || Shape >= Shapes || Shape == UserDefined)
        return;
    for (int i = 0; i < Points; ++i) {
        // The points lie 10 dB apart, from 0 to 90; shape 0 has no case below and keeps y = x.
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
    int i = FSegment;
    // The first segment that holds X: the remembered one only when no
    // segment before it does.
    if (!(In[i] <= X && X <= In[i + 1]) || (i > 0 && X <= In[i])) {
        for (i = 0; i + 1 < Points; ++i) {
            if (In[i] <= X && X <= In[i + 1])
                break;
        }
        // With built-in points a level of 1/32768 ends here: it is 90.3 dB down, past the last
        // point at 90. The remembered segment is left as it was.
        if (i + 1 >= Points)
            return 90.0f;
        FSegment = i;
    }
    const float width = In[i + 1] - In[i];
    if (width < 1e-9f)
        return 90.0f;
    const float y = Out[i] + (Out[i + 1] - Out[i]) * (X - In[i]) / width;
    return y > 90.0f ? 90.0f : y;
}

float TDynamicCurve::GainOfLevel(float LinearLevel, float &Attenuation) const
{
    // dB = 20 log10(2) x log2; the gain's exponent goes back the same way.
    Attenuation = -6.02059991f * FastLog2(LinearLevel);
    // Under shape 6 a level of 0.1 is 20 dB down and comes out at 20 / 2 + 3 = 13, so the gain is
    // +7 dB, about 2.24.
    return FastExp2((Attenuation - Level(Attenuation)) * 0.166096404f);
}

KLS_VECTOR_CLONES
void TDynamicCurve::GainsOfLevels(const float *Levels, float *Gains, int Count) const
{
    int i = 0;
    // Each group of eight is loaded before its gains are stored, which is what lets Gains be
    // Levels. The lookup stays scalar because each one may move the remembered segment; the
    // remainder below eight goes through GainOfLevel.
    for (; i + 8 <= Count; i += 8) {
        const v8sf attenuation = -6.02059991f * FastLog2V(LoadV(Levels + i));
        v8sf out;
        for (int k = 0; k < 8; ++k)
            out[k] = Level(attenuation[k]);
        StoreV(Gains + i, FastExp2V((attenuation - out) * 0.166096404f));
    }
    for (float attenuation; i < Count; ++i)
        Gains[i] = GainOfLevel(Levels[i], attenuation);
}

namespace {
QString PointKey(const char *Prefix, int Point)
{
    // Keys count from 1 with two digits: point 0 becomes "Inp01", point 9 "Inp10".
    return QString::fromLatin1(Prefix) + QString::number(Point + 1).rightJustified(2, QLatin1Char('0'));
}
} // namespace

void TDynamicCurve::LoadPoints(TCustomIniFile &Ini, const QString &Section)
{
    for (int i = 0; i < Points; ++i) {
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
