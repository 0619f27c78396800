/*
 * Converts between an amplitude and the whole per cent or dB a spin edit shows, keeping the
 * amplitude in "Tag" so that a change of unit starts from it and not from the rounded display.
 */
#include "editor/forms/VolumeMode.h"

#include "foundation/forms/controls/VclxSpinEdit.h"

#include <QVariant>

#include <algorithm>
#include <cmath>

void SpinEditSetAmplitude(TVclxSpinEdit *Edit, TVolumeMode Mode, int Amplitude)
{
    if (Amplitude >= 0)
        Edit->setProperty("Tag", Amplitude);
    const int tag = Edit->property("Tag").toInt();
    // The floor keeps log10 away from zero: tag 0 shows as -90 dB.
    const double a = std::max(tag / 32767.0, 1.0 / 32767.0);
    Edit->SetMaxLength(3);
    if (Mode == volDB) {
        Edit->SetMinValue(-99);
        Edit->SetMaxValue(0);
        Edit->SetValue(int(std::lrint(std::max(20.0 * std::log10(a), -99.0))));
    } else {
        Edit->SetMinValue(0);
        Edit->SetMaxValue(100);
        Edit->SetValue(int(std::lrint(tag / 32767.0 * 100.0)));
    }
}

int SpinEditGetAmplitude(TVclxSpinEdit *Edit, TVolumeMode Mode)
{
    const double v = Edit->Value();
    // For example, -6 dB gives 16422.
    double x = Mode == volDB ? std::pow(10.0, v / 20.0) * 32767.0 : v / 100.0 * 32767.0;
    x = std::clamp(x, -32767.0, 32767.0);
    const int amplitude = int(std::lrint(x));
    Edit->setProperty("Tag", amplitude);
    return amplitude;
}
