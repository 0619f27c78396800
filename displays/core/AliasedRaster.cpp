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
int64_t floorDiv(int64_t N, int64_t D)
{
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
    // make an edge from y0 to y1 (y0 < y1) cross scanlines y0 .. y1 - 1. Each
    // edge drops its crossings into the rows it crosses, so no scanline looks
    // at an edge that does not cross it. A crossing is the first pixel whose
    // centre lies right of the edge, worked out exactly in integers, held to
    // 0 .. w (a span beside the image draws nothing), doubled, plus one where
    // the edge runs downwards: sorting the numbers sorts the crossings.
    thread_local std::vector<std::vector<int32_t>> rows;
    if (int(rows.size()) < h)
        rows.resize(size_t(h));
    int top = h, bottom = 0;
    for (int i = 0; i < Count; ++i) {
        QPoint a = Points[i], b = Points[(i + 1) % Count];
        if (a.y() == b.y())
            continue;
        int32_t down = 1;
        if (a.y() > b.y()) {
            std::swap(a, b);
            down = 0;
        }
        const int t = std::max(a.y(), 0), e = std::min(b.y(), h);
        if (t >= e)
            continue;
        // First pixel at scanline y: a.x + ceil(((2 (y - a.y) + 1) dx - dy) / 2 dy),
        // kept as a quotient and remainder that each scanline moves on.
        const int64_t dx = int64_t(b.x()) - a.x(), dy = int64_t(b.y()) - a.y(), den = 2 * dy;
        const int64_t start = (2 * int64_t(t - a.y()) + 1) * dx - dy + den - 1;
        int64_t quot = floorDiv(start, den), rem = start - quot * den;
        const int64_t stepQuot = floorDiv(2 * dx, den), stepRem = 2 * dx - stepQuot * den;
        for (int y = t; y < e; ++y) {
            const int64_t px = std::clamp<int64_t>(a.x() + quot, 0, w);
            rows[size_t(y)].push_back(int32_t(px) * 2 + down);
            quot += stepQuot;
            rem += stepRem;
            if (rem >= den) {
                rem -= den;
                ++quot;
            }
        }
        top = std::min(top, t);
        bottom = std::max(bottom, e);
    }
    const uint32_t colour = 0xff000000u | Colour;
    uchar *bits = Image.bits(); // once: each call checks that the image is not shared
    const qsizetype stride = Image.bytesPerLine();
    for (int y = top; y < bottom; ++y) {
        std::vector<int32_t> &crossings = rows[size_t(y)];
        // Mostly a few crossings: sorted by insertion.
        for (size_t i = 1; i < crossings.size(); ++i)
            for (size_t j = i; j > 0 && crossings[j] < crossings[j - 1]; --j)
                std::swap(crossings[j], crossings[j - 1]);
        auto *line = reinterpret_cast<uint32_t *>(bits + y * stride);
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += (crossings[i] & 1) ? 1 : -1;
            const int x0 = crossings[i] >> 1, x1 = crossings[i + 1] >> 1;
            if (winding != 0 && x0 < x1)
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
