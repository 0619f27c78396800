#pragma once
// Time texts of the burner's track list and pause editor: minutes, seconds
// and hundredths ("01:23.45").

#include <QString>

// "%02d:%02d.%02d" of minutes (not limited to 59), seconds and hundredths.
QString MsToTimeText(int Ms);
// An optional minutes part and ":", then seconds: an integer, or a decimal
// number whose fraction, rounded to hundredths, gives tens of milliseconds.
// False (and Ms 0) for anything else, a negative part included.
bool TimeTextToMs(const QString &Text, int &Ms);
