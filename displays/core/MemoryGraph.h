#pragma once
// One graph of the memory display: curves of megabyte values over the
// covered time, on a black panel with a dotted time and value grid, axes,
// time labels "hh:mm" and the curves' legends at the top.

#include <QColor>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class QImage;

struct TMemoryCurve {
    QColor Color;
    QString Legend;
    int LegendX = 5;
    std::vector<std::pair<int64_t, int>> Points; // (local seconds, MB)
};

// The pixel of a time and of a value on a W x H graph covering Start..Now
// with the given full scale.
int MemoryGraphX(int64_t Time, int64_t Start, int64_t Now, int W);
int MemoryGraphY(int ValueMB, int FullMB, int H);

// Redraws Img completely; points before Now - Covered are left out, values
// above the full scale are drawn on its top line. An empty image is left alone.
void DrawMemoryGraph(QImage &Img, int64_t Now, int64_t Covered, const std::vector<TMemoryCurve> &Curves);
