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

bool opaque(const QColor &C)
{
    return C.alpha() == 255;
}

// Floor of N / D for D > 0, also for negative N.
[[gnu::always_inline]] inline int64_t floorDiv(int64_t N, int64_t D)
{
    // Most edges and lines are short or steep: a quotient of 0 or -1 needs
    // no division, which costs more than all the rest of a short edge.
    if (N >= -D && N < D)
        return N >= 0 ? 0 : -1;
    // Nearly always small: a 32-bit division is several times faster.
    if (N >= INT32_MIN / 2 && N <= INT32_MAX / 2 && D <= INT32_MAX / 2) {
        const int32_t n = int32_t(N), d = int32_t(D);
        return n >= 0 ? n / d : -((-n + d - 1) / d);
    }
    return N >= 0 ? N / D : -((-N + D - 1) / D);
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
    // make an edge from y0 to y1 (y0 < y1) cross scanlines y0 .. y1 - 1. The
    // crossings go into one flat array, each scanline's together: a first
    // pass counts them per scanline, a second writes them in place, so no
    // scanline looks at an edge that does not cross it and nothing grows
    // per crossing. A crossing is the first pixel whose centre lies right of
    // the edge, worked out exactly in integers, held to 0 .. w (a span beside
    // the image draws nothing), doubled, plus one where the edge runs
    // downwards: sorting the numbers sorts the crossings.
    thread_local std::vector<int32_t> start; // per scanline; all zero between calls
    thread_local std::vector<int32_t> crossings;
    if (int(start.size()) < h + 1)
        start.resize(size_t(h) + 1, 0);
    const auto span = [&](int I, int &T, int &E) {
        const QPoint a = Points[I], b = Points[I + 1 < Count ? I + 1 : 0];
        T = std::max(std::min(a.y(), b.y()), 0);
        E = std::min(std::max(a.y(), b.y()), h);
        return T < E;
    };
    int top = h, bottom = 0;
    for (int i = 0; i < Count; ++i) {
        int t, e;
        if (!span(i, t, e))
            continue;
        ++start[size_t(t)];
        --start[size_t(e)];
        top = std::min(top, t);
        bottom = std::max(bottom, e);
    }
    if (top >= bottom)
        return;
    // Counts, then where each scanline's crossings begin; start[bottom]
    // ends the last one.
    int total = 0;
    for (int y = top, running = 0; y <= bottom; ++y) {
        running += start[size_t(y)];
        start[size_t(y)] = total;
        total += running;
    }
    if (int(crossings.size()) < total)
        crossings.resize(size_t(total));
    // Write positions, moved on as the edges fill their scanlines.
    thread_local std::vector<int32_t> next;
    next.assign(start.begin() + top, start.begin() + bottom + 1);
    for (int i = 0; i < Count; ++i) {
        int t, e;
        if (!span(i, t, e))
            continue;
        QPoint a = Points[i], b = Points[i + 1 < Count ? i + 1 : 0];
        int32_t down = 1;
        if (a.y() > b.y()) {
            std::swap(a, b);
            down = 0;
        }
        // First pixel at scanline y: a.x + ceil(((2 (y - a.y) + 1) dx - dy) / 2 dy),
        // kept as a quotient and remainder that each scanline moves on.
        const int64_t dx = int64_t(b.x()) - a.x(), dy = int64_t(b.y()) - a.y(), den = 2 * dy;
        const int64_t first = (2 * int64_t(t - a.y()) + 1) * dx - dy + den - 1;
        int64_t quot = floorDiv(first, den), rem = first - quot * den;
        const int64_t stepQuot = floorDiv(2 * dx, den), stepRem = 2 * dx - stepQuot * den;
        int32_t *slot = next.data() - top;
        for (int y = t; y < e; ++y) {
            const int64_t px = std::clamp<int64_t>(a.x() + quot, 0, w);
            crossings[size_t(slot[y]++)] = int32_t(px) * 2 + down;
            quot += stepQuot;
            rem += stepRem;
            if (rem >= den) {
                rem -= den;
                ++quot;
            }
        }
    }
    const uint32_t colour = 0xff000000u | Colour;
    uchar *bits = Image.bits(); // once: each call checks that the image is not shared
    const qsizetype stride = Image.bytesPerLine();
    for (int y = top; y < bottom; ++y) {
        int32_t *c = crossings.data() + start[size_t(y)];
        const int n = start[size_t(y) + 1] - start[size_t(y)];
        // Mostly a few crossings: sorted by insertion.
        for (int i = 1; i < n; ++i)
            for (int j = i; j > 0 && c[j] < c[j - 1]; --j)
                std::swap(c[j], c[j - 1]);
        auto *line = reinterpret_cast<uint32_t *>(bits + y * stride);
        int winding = 0;
        for (int i = 0; i + 1 < n; ++i) {
            winding += (c[i] & 1) ? 1 : -1;
            const int x0 = c[i] >> 1, x1 = c[i + 1] >> 1;
            if (winding != 0 && x0 < x1)
                fillPixels(line + x0, x1 - x0, colour);
        }
    }
    std::fill(start.begin() + top, start.begin() + bottom + 1, 0);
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
        int64_t quot = floorDiv(num, den);
        int64_t rem = num - quot * den;
        const int64_t stepQuot = floorDiv(2 * dm, den), stepRem = 2 * dm - stepQuot * den;
        // One pixel per step: along a row, or down a column.
        const qsizetype along = alongX ? qsizetype(sizeof(uint32_t)) : stride;
        const qsizetype acrossStep = alongX ? stride : qsizetype(sizeof(uint32_t));
        uchar *base = bits + first * along;
        for (int t = first; t <= last; ++t, base += along) {
            const int64_t m = m0 + quot;
            if (uint64_t(m) < uint64_t(across))
                *reinterpret_cast<uint32_t *>(base + m * acrossStep) = colour;
            quot += stepQuot;
            rem += stepRem;
            if (rem >= den) {
                rem -= den;
                ++quot;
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
