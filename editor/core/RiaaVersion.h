#pragma once
// Whether the RIAA plug-in is recent enough: its version text as the
// plug-in filter form gives it ("6.50"), or, when that text begins with a
// character at or below "1" (a host's placeholder such as 1.00 or 10.00),
// the digits of its short name ("RIAA 6.41" gives "6.41"). Versions
// compare as numbers, so "6.4" and "6.40" are the same and "10.2" is newer.

#include <QString>

// The version text that counts.
QString RiaaVersionText(const QString &VersionText, const QString &ShortName);
// The text read as major.minor is at least 6.40; false for a text that
// does not begin with a number.
bool RiaaVersionUsable(const QString &Text);
