#pragma once
// The front end's time texts: pauses and lengths as mm:ss.hh, and the
// strict reading of a pause typed into the track list.

#include <QString>

// Minutes alone, minutes:seconds or minutes:seconds.hundredths ("5" is
// five hundredths); each part at most 7 characters, seconds
// 0..59, hundredths 0..99. The milliseconds, or -1 for anything else (a
// time beyond what an int of milliseconds holds included).
int TimeTextToMsStrict(const QString &Text);
// mm:ss (minutes at least two digits).
QString MsToMinSecText(int Ms);
