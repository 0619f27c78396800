#pragma once
// Texts for times and durations, their parsers, blank normalisation and the
// text hash that identifies a program instance.

#include <QByteArrayView>
#include <QString>

class QDateTime;
class QTime;

// Decimal text of a non-negative Value, zero-padded on the left to Width
// characters (Width at most 10); longer numbers are written in full.
QString ZeroPadInt(qint64 Value, int Width);

// "mm:ss.mmm"; minutes have at least two digits and do not wrap at 60.
// Negative durations are written with a leading "-".
QString FormatMsMinSecMs(qint64 Ms);
// "mm:ss"
QString FormatMsMinSec(qint64 Ms);
// "hh:mm:ss"; hours have at least two digits and do not wrap at 24.
QString FormatMsHourMinSec(qint64 Ms);
// "hh:mm:ss" of the time of day.
QString FormatTimeHMS(const QTime &Time);
QString FormatTimeHMS(const QDateTime &Time);
// The time of day a duration below 24 hours stands for (invalid otherwise).
QTime MsToDateTime(qint64 Ms);

// "m:ss" (seconds 0 to 59, minutes unlimited) as milliseconds, or -1.
qint32 ParseMinSecText(const QString &Text);
// "m:ss" or "m:ss.mmm" (milliseconds as an integer from 0 to 999: "1:05.5" is
// 65005 ms) as milliseconds, or -1. Results beyond 32 bits give -1 as well.
qint32 ParseMinSecMsText(const QString &Text);

// Line breaks between words become one blank, blanks next to line breaks are
// absorbed, other control characters become blanks, runs of plain blanks
// stay; blanks and control characters are trimmed from both ends.
QString NormalizeWhitespace(const QString &Text);

// ELF hash of the text's bytes (UTF-8) modulo 1000003; "abc" gives 26499.
quint32 TextHash(const QString &Text);
quint32 TextHash(QByteArrayView Bytes);
