#pragma once
// The texts of the wave editor that stand for frame positions and levels:
// the From/To edits (time or sample numbers), the zoom factor and the levels
// of the status line, and the snapping of positions to the time grid.

#include <QString>

#include <cstdint>
#include <optional>

// The From/To edit text of Sample: empty below 0; in time mode the position
// rounded to milliseconds as "mm:ss.mmm" (minutes not wrapped at 60), else
// the sample number.
QString FormatRangeEdit(int64_t Sample, bool TimeMode, int Frequency);

// What a typed From/To text stands for: -1 for an empty text; in time mode
// "m:ss" or "m:ss.mmm" (seconds 0..59, milliseconds 0..999) converted to a
// sample, in sample mode an integer. No value for any other text.
std::optional<int64_t> ParseRangeEdit(const QString &Text, bool TimeMode, int Frequency);

// A zoom factor with 2 decimals below 10, 1 below 100, none from 100, with
// trailing zeros and a trailing point removed: 12.5, 3, 150.
QString FormatZoomFactor(double Factor);

// A level 0..1 in per cent (VolumeMode 0) or dB (1), one decimal; levels
// below 4.656613e-10 count as that.
QString FormatLevel(double Level, int VolumeMode);
