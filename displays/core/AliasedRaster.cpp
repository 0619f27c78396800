#include "displays/core/AliasedRaster.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <vector>

namespace {

struct TCrossing {
    double X;
    int Dir;
};

bool opaque(const QColor &C)
{
    return C.alpha() == 255;
}

// The first pixel whose centre lies at or right of X: ceil(X - 0.5), by an
// integer conversion (the library's ceil is a call on this target). Values
// beyond +-60000 lie beside any image and are held there, so the offset
// keeps the value positive.
int firstCentreFrom(double X)
{
    constexpr double Offset = 65536.0;
    const double v = Offset + 0.5 - std::clamp(X, -60000.0, 60000.0); // -(X - 0.5) + Offset
    return int(Offset) - int(v); // ceil(a) = -floor(-a); truncation floors a positive value
}

// Sets Count pixels to Colour: the C library's wide-character fill is a
// 32-bit fill on this platform, and far faster than a loop of stores.
static_assert(sizeof(wchar_t) == sizeof(uint32_t));
void fillPixels(uint32_t *Pixels, int Count, uint32_t Colour)
{
    std::wmemset(reinterpret_cast<wchar_t *>(Pixels), static_cast<wchar_t>(Colour), size_t(Count));
}

} // namespace

QImage *AliasedTarget(QPainter &Painter, bool Filling)
{
    if (!Painter.isActive() || !Painter.device() || Painter.device()->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(Painter.device());
    const QImage::Format f = image->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    const QPen pen = Painter.pen();
    const QBrush brush = Painter.brush();
    if (!image->isDetached() || image->devicePixelRatio() != 1.0 || !Painter.deviceTransform().isIdentity()
        || Painter.hasClipping() || Painter.opacity() != 1.0
        || Painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || Painter.testRenderHint(QPainter::Antialiasing)
        || (Filling && (brush.style() != Qt::SolidPattern || !opaque(brush.color()))) || pen.style() != Qt::SolidLine || pen.widthF() > 1.0
        || pen.brush().style() != Qt::SolidPattern || !opaque(pen.color()))
        return nullptr;
    return image;
}

void FillPolygonAliased(QImage &Image, const QPoint *Points, int Count, QRgb Colour)
{
    const int w = Image.width(), h = Image.height();
    if (Count < 3 || w <= 0 || h <= 0)
        return;
    // Scanline y samples the row of pixel centres at y + 0.5; integer corners
    // make an edge from y0 to y1 (y0 < y1) cross scanlines y0 .. y1 - 1. Each
    // edge drops its crossings into the rows it crosses, so no scanline looks
    // at an edge that does not cross it.
    thread_local std::vector<std::vector<TCrossing>> rows;
    if (int(rows.size()) < h)
        rows.resize(size_t(h));
    int top = h, bottom = 0;
    for (int i = 0; i < Count; ++i) {
        QPoint a = Points[i], b = Points[(i + 1) % Count];
        if (a.y() == b.y())
            continue;
        int dir = 1;
        if (a.y() > b.y()) {
            std::swap(a, b);
            dir = -1;
        }
        const int t = std::max(a.y(), 0), e = std::min(b.y(), h);
        if (t >= e)
            continue;
        const double slope = double(b.x() - a.x()) / double(b.y() - a.y());
        for (int y = t; y < e; ++y)
            rows[size_t(y)].push_back({a.x() + (y + 0.5 - a.y()) * slope, dir});
        top = std::min(top, t);
        bottom = std::max(bottom, e);
    }
    const uint32_t colour = 0xff000000u | Colour;
    uchar *bits = Image.bits(); // once: each call checks that the image is not shared
    const qsizetype stride = Image.bytesPerLine();
    for (int y = top; y < bottom; ++y) {
        std::vector<TCrossing> &crossings = rows[size_t(y)];
        // Mostly two or four crossings: sorted by insertion.
        for (size_t i = 1; i < crossings.size(); ++i)
            for (size_t j = i; j > 0 && crossings[j].X < crossings[j - 1].X; --j)
                std::swap(crossings[j], crossings[j - 1]);
        auto *line = reinterpret_cast<uint32_t *>(bits + y * stride);
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].Dir;
            if (winding == 0)
                continue;
            // Pixels whose centres x + 0.5 lie in [from, to).
            const int x0 = std::clamp(firstCentreFrom(crossings[i].X), 0, w);
            const int x1 = std::clamp(firstCentreFrom(crossings[i + 1].X), 0, w);
            if (x0 < x1)
                fillPixels(line + x0, x1 - x0, colour);
        }
        crossings.clear();
    }
}

void DrawPolylineAliased(QImage &Image, const QPoint *Points, int Count, QRgb Colour)
{
    const int w = Image.width(), h = Image.height();
    if (Count < 1 || w <= 0 || h <= 0)
        return;
    const uint32_t colour = 0xff000000u | Colour;
    uchar *bits = Image.bits();
    const qsizetype stride = Image.bytesPerLine();
    const auto plot = [&](int X, int Y) {
        if (unsigned(X) < unsigned(w) && unsigned(Y) < unsigned(h))
            reinterpret_cast<uint32_t *>(bits + Y * stride)[X] = colour;
    };
    if (Count == 1)
        plot(Points[0].x(), Points[0].y());
    for (int i = 0; i + 1 < Count; ++i) {
        const QPoint p = Points[i], q = Points[i + 1];
        // One pixel per step along the longer axis, from the smaller end,
        // both ends included. The other coordinate is the one the paint
        // engine picks: floor(m0 + t * slope) where the line falls, and
        // half a step further on where it rises; worked out exactly in
        // integers, as a quotient and its remainder.
        const bool alongX = std::abs(q.x() - p.x()) >= std::abs(q.y() - p.y());
        int a0 = alongX ? p.x() : p.y(), a1 = alongX ? q.x() : q.y();
        int m0 = alongX ? p.y() : p.x(), m1 = alongX ? q.y() : q.x();
        if (a0 > a1) {
            std::swap(a0, a1);
            std::swap(m0, m1);
        }
        const int extent = alongX ? w : h, across = alongX ? h : w;
        // Wholly beside the image: nothing to draw.
        if (a1 < 0 || a0 >= extent || (m0 < 0 && m1 < 0) || (m0 >= across && m1 >= across))
            continue;
        if (a0 == a1) {
            plot(p.x(), p.y());
            continue;
        }
        const int64_t da = a1 - a0, dm = m1 - m0, den = 2 * da;
        const int first = std::max(a0, 0), last = std::min(a1, extent - 1);
        // Where the line rises, a point exactly on a row's border falls to the row above.
        const int64_t num = dm > 0 ? (2 * int64_t(first - a0) + 1) * dm - 1 : 2 * int64_t(first - a0) * dm;
        int64_t quot = num >= 0 ? num / den : -((-num + den - 1) / den);
        int64_t rem = num - quot * den;
        for (int t = first; t <= last; ++t) {
            const int m = m0 + int(quot);
            if (alongX)
                plot(t, m);
            else
                plot(m, t);
            rem += 2 * dm;
            while (rem >= den) {
                rem -= den;
                ++quot;
            }
            while (rem < 0) {
                rem += den;
                --quot;
            }
        }
    }
}

void DrawPolylineFast(QPainter &Painter, const QPoint *Points, int Count)
{
    if (QImage *image = AliasedTarget(Painter, false))
        DrawPolylineAliased(*image, Points, Count, Painter.pen().color().rgb());
    else
        Painter.drawPolyline(Points, Count);
}
