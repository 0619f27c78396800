/*
 * Turns stereo samples into pixels and paints them as one trace over a grid. DrawLissajous maps
 * its frames through LissajousPixel, then paints background, grid, trace and labels in that order,
 * so a later layer covers the earlier ones. Nothing is kept between calls.
 */
#include "displays/core/LissajousPlot.h"

#include "devices/core/WavType.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct Colors {
    QColor Background, Diamond, Diagonal, Trace;
};

Colors colorsFor(bool Black)
{
    if (Black)
        return {Qt::black, QColor(0, 50, 50), QColor(0, 80, 80), QColor(0, 255, 255)};
    return {Qt::white, QColor(192, 192, 192), QColor(80, 80, 80), QColor(0, 0, 255)};
}

} // namespace

// Works in polar form: the point (-Left, Right) is turned by 3/4 pi and scaled to the picture. At
// 200 x 200 and zoom 1, Left = Right = 1 has the angle 135 degrees, becomes 270 and gives px 100
// and py 200, which the clamp brings to 199. Positive mono therefore points down.
QPoint LissajousPixel(float Left, float Right, int W, int H, int Zoom)
{
    // A broken sample must not throw the trace off the picture.
    const double x = std::isfinite(Left) ? -double(Left) : 0.0;
    const double y = std::isfinite(Right) ? double(Right) : 0.0;
    const double r = std::sqrt(x * x + y * y);
    double theta;
    if (std::fabs(x) < 1e-9)
        theta = std::fabs(y) < 1e-9 ? 0.0 : (y >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2);
    else
        theta = std::atan2(y, x);
    const double turned = theta + 3 * std::numbers::pi / 4;
    const double xr = r * std::cos(turned);
    const double yr = r * std::sin(turned);
    const long px = std::lrint(xr * LissajousScale * W * Zoom + W / 2.0);
    const long py = std::lrint(H / 2.0 - Zoom * yr * LissajousScale * H);
    // The last valid pixels are W - 1 and H - 1; the max with 0 keeps the clamp's bounds in order
    // for an empty picture.
    return QPoint(int(std::clamp<long>(px, 0, std::max(0, W - 1))), int(std::clamp<long>(py, 0, std::max(0, H - 1))));
}

void DrawLissajous(QImage &Bitmap, const TStereoFrame *Frames, int Count, int Zoom, bool Black)
{
    const int W = Bitmap.width(), H = Bitmap.height();
    if (W <= 0 || H <= 0)
        return;
    const Colors c = colorsFor(Black);
    QPolygon points;
    if (Frames && Count > 0) {
        points.reserve(Count);
        for (int i = 0; i < Count; ++i)
            points.append(LissajousPixel(Frames[i].Left, Frames[i].Right, W, H, Zoom));
    }

    QPainter p(&Bitmap);
    p.fillRect(0, 0, W, H, c.Background);
    p.setPen(QPen(c.Diamond, 1, Qt::DotLine));
    const QPoint diamond[4] = {{W / 2, 0}, {W, H / 2}, {W / 2, H}, {0, H / 2}};
    p.drawPolygon(diamond, 4);
    p.setPen(QPen(c.Diagonal, 1, Qt::SolidLine));
    p.drawLine(W / 4, H / 4, 3 * W / 4, 3 * H / 4);
    p.drawLine(3 * W / 4, H / 4, W / 4, 3 * H / 4);
    if (!points.isEmpty()) {
        p.setPen(QPen(c.Trace, 1, Qt::SolidLine));
        // Filling with the background colour hides the grid wherever the closed trace encloses an
        // area an odd number of times; areas enclosed an even number of times still show it.
        p.setBrush(c.Background);
        p.drawPolygon(points, Qt::OddEvenFill);
        p.setBrush(Qt::NoBrush);
    }
    p.setPen(c.Diagonal);
    const QFontMetrics fm(p.font());
    auto text = [&](int x, int y, const QString &s) {
        p.drawText(QRect(x, y, fm.horizontalAdvance(s) + 2, fm.height()), Qt::AlignLeft | Qt::AlignTop, s);
    };
    const QString l = QStringLiteral("L"), r = QStringLiteral("R"), m = QStringLiteral("M");
    const int wl = fm.horizontalAdvance(l), wr = fm.horizontalAdvance(r);
    text(W / 4 - wl - 5, H / 4 - wl - 5, l);
    text(3 * W / 4 + 5, H / 4 - wr - 5, r);
    text((W - fm.horizontalAdvance(m)) / 2, 2, m);
}
