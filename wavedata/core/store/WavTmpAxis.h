#pragma once
// The arithmetic of a waveform's axes: the ticks and labels of the time
// ruler over a frame range, the time label texts, and the marks of the level
// scales in dB or percent. Text widths come from the caller, who knows the
// font.

#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// "mm:ss.zzz" / "mm:ss", or with StartTime above 0 "hh:mm:ss.zzz" /
// "hh:mm:ss". Without hours the minutes may pass 59; every number has at
// least two digits (milliseconds three) and is never cut.
QString FormatTimeLabel(int64_t Milliseconds, bool WithMillis, double StartTime);

// The milliseconds of the time of day of a date-time (days since
// 1899-12-30); 0 when the date-time is 0 or less.
int64_t TimeOfDayMs(double DateTime);

constexpr int MaxTimeTicks = 256;

struct TTimeTick {
    int X = 0;
    bool Labelled = false;
    QString Label;
    int LabelX = 0; // left edge of the label
};

// The ticks of a ruler over ViewStart..ViewEnd, in drawing order. The first
// entry is shown as its label only. Empty when the ruler is narrower than a
// label.
struct TTimeTickList {
    std::vector<TTimeTick> Ticks;
    int StepMs = 0;
};
TTimeTickList BuildTimeTicks(const QRect &Ruler, double Frequency, double StartTime, int32_t ViewStart,
                             int32_t ViewEnd, const std::function<int(const QString &)> &TextWidth);

// One mark of a level scale: Offset pixels above the centre line (negative:
// below) and its label.
struct TLevelMark {
    int Offset = 0;
    QString Label;
};
// Marks of a scale of Half pixels above and below its centre, in dB (-3, -6,
// -9, -12, -20 dB, none closer than 12 pixels to the last one kept) or in
// percent (steps of 10, 20, 25 or 50 %, at least 12 pixels apart).
std::vector<TLevelMark> LevelScaleMarks(int Half, bool DB);
