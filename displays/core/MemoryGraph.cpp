/*
 * Paints time-stamped megabyte curves into an image. DrawMemoryGraph first finds the largest value
 * in the covered time, gets the value scale and time step from MemoryHistory, and then places
 * grid, labels and curves through the same two mapping functions, which keeps them aligned. The
 * fixed margins in those functions must match the numbers used for the axes.
 */
#include "displays/core/MemoryGraph.h"

#include "displays/core/MemoryHistory.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

// Maps Start to x = 42 and Now to W - 3. With W = 345 and a span of 300 seconds, a time 150
// seconds after Start gives 150 + 42 = 192. The span counts as at least 1, so Start = Now does not
// divide by zero.
int MemoryGraphX(int64_t Time, int64_t Start, int64_t Now, int W)
{
    const double span = double(std::max<int64_t>(1, Now - Start));
    return int(std::lrint(double(Time - Start) / span * (W - 45))) + 42;
}

// Maps 0 to H - 13, the time axis, and FullMB to 15, below the legends. With H = 128, half the
// full scale gives 128 - 50 - 13 = 65.
int MemoryGraphY(int ValueMB, int FullMB, int H)
{
    return H - int(std::lrint(double(ValueMB) / double(std::max(1, FullMB)) * (H - 28))) - 13;
}

void DrawMemoryGraph(QImage &Img, int64_t Now, int64_t Covered, const std::vector<TMemoryCurve> &Curves)
{
    if (Img.isNull())
        return;
    const int W = Img.width(), H = Img.height();
    const int64_t start = Now - std::max<int64_t>(1, Covered);
    QPainter p(&Img);
    p.fillRect(Img.rect(), Qt::black);

    int largest = 1;
    for (const TMemoryCurve &c : Curves)
        for (const auto &[t, v] : c.Points)
            if (t >= start)
                largest = std::max(largest, v);
    const TMemoryScale scale = MemoryScale(largest);

    QFont small = p.font();
    small.setPointSize(7);
    p.setFont(small);
    const QFontMetrics fm(small);
    const QColor gridColor(50, 50, 50), axisColor(100, 100, 100);
    QPen dotted(gridColor, 1, Qt::DotLine);

    // Time grid on multiples of its step, labelled with the local hh:mm.
    const int64_t step = MemoryTimeStep(Now - start);
    // Starts at the first multiple of step after start: with step 60 and start 1000 that is 17 *
    // 60 = 1020.
    for (int64_t t = (start / step + 1) * step; t <= Now; t += step) {
        const int x = MemoryGraphX(t, start, Now, W);
        if (x <= 41)
            continue;
        // Close to the value axis the grid line is left out, but the label is still drawn.
        if (x > 45) {
            p.setPen(dotted);
            p.drawLine(x, 15, x, H - 13);
        }
        // The second modulo keeps times before 1970 within 0..86399. For t = 90061, day is 3661,
        // which reads 01:01.
        const int64_t day = ((t % 86400) + 86400) % 86400;
        const QString label = QStringLiteral("%1:%2").arg(day / 3600, 2, 10, QLatin1Char('0')).arg(day / 60 % 60, 2, 10, QLatin1Char('0'));
        const int tw = fm.horizontalAdvance(label);
        // Keeps the label inside the picture; the max keeps the bounds ordered when the image is
        // narrow.
        const int left = std::clamp(x - tw / 2, 42, std::max(42, W - tw - 1));
        p.setPen(axisColor);
        p.drawText(left, H - 13 + fm.ascent() + 1, label);
    }
    // Value grid and labels.
    for (int v = scale.StepMB; v < scale.FullMB; v += scale.StepMB) {
        const int y = MemoryGraphY(v, scale.FullMB, H);
        p.setPen(dotted);
        p.drawLine(45, y, W - 3, y);
        const QString label = QString::number(v) + QStringLiteral(" MB");
        p.setPen(axisColor);
        p.drawText(40 - fm.horizontalAdvance(label), y + fm.ascent() / 2, label);
    }
    p.setPen(QPen(axisColor, 1));
    p.drawLine(42, 15, 42, H - 13);
    p.drawLine(42, H - 13, W - 3, H - 13);

    for (const TMemoryCurve &c : Curves) {
        std::vector<QPoint> pts;
        for (const auto &[t, v] : c.Points)
            if (t >= start && t <= Now)
                // Above the largest scale (16 GB) a curve runs along the top.
                pts.emplace_back(MemoryGraphX(t, start, Now, W),
                                 std::clamp(MemoryGraphY(v, scale.FullMB, H), 15, std::max(15, H - 13)));
        // The polyline must run from left to right even if the points arrive out of time order.
        // Points sharing a column keep their given order.
        std::stable_sort(pts.begin(), pts.end(), [](const QPoint &a, const QPoint &b) { return a.x() < b.x(); });
        p.setPen(QPen(c.Color, 1));
        if (pts.size() == 1)
            p.drawPoint(pts.front());
        else if (pts.size() > 1)
            p.drawPolyline(pts.data(), int(pts.size()));
        p.drawText(c.LegendX, 1 + fm.ascent(), c.Legend);
    }
}
