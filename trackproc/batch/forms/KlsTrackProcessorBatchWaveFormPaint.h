#pragma once
// Draws a batch file's overview cells as a filled outline, symmetric about
// the middle line, from whatever the sampler has measured so far.

#include <QColor>

#include <optional>

class QPainter;
class TTrackProcessorBatchWaveFormData;

// Draws into (0, 0, Width, Height) under the peaks lock; without BackColor
// the background (track bands painted before) shows through. With fewer
// than two cells nothing is drawn.
void PaintWaveFormOverview(QPainter &Canvas, int Width, int Height, TTrackProcessorBatchWaveFormData &Data,
                           const QColor &FillColor, const QColor &LineColor,
                           const std::optional<QColor> &BackColor);

// Half the outline's height at each pixel column for N cells of Peaks: the
// largest (value x (Height div 2)) shr 8 of the cells in the column.
int OverviewColumnAmplitude(const uint8_t *Peaks, int N, int Width, int Height, int Column);
