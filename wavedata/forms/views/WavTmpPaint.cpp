/*
 * Paints a waveform view in layers. PaintPeaks keeps the store's access object for the whole
 * repaint, has the outline points computed, then paints the channels, the axes with their grid
 * lines, and last the track boundaries with their labels. This order matters, because the later
 * layers go over the earlier ones on the same canvas. Track fills, the selection and the boundary
 * lines all get their pixel positions from FrameSpan, so their edges coincide.
 */
#include "wavedata/forms/views/WavTmpPaint.h"

#include "wavedata/core/store/WavTmp.h"
#include "wavedata/core/store/WavTmpAxis.h"
#include "wavedata/core/store/WavTmpOutline.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

TWavTmpPeaksPaintData::TWavTmpPeaksPaintData(QObject *AOwner)
    : QObject(AOwner)
{
}

namespace {

int RectWidth(const QRect &r)
{
    return r.right() - r.left() + 1;
}

int RectHeight(const QRect &r)
{
    return r.bottom() - r.top() + 1;
}

QFont PaintFont(const TWavTmpPeaksPaintData &D)
{
    QFont font(D.FontName);
    // Qt refuses point sizes of 0 or less, so the size is raised to at least 1.
    font.setPointSize(std::max(1, D.FontSize));
    return font;
}

// A pen of single pixels with gaps between them.
QPen DottedPen(const QColor &Color)
{
    QPen pen(Color, 0);
    pen.setDashPattern({1, 1});
    // Qt's default square cap would lengthen each dash by half a pen width at both ends and close
    // the one-pixel gaps.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// The span of a track or the selection on a channel, clipped to the view.
struct TSpan {
    int Left = 0;
    // The first column after the span: fills stop at Right - 1, while a track's end line is drawn
    // on Right itself.
    int Right = 0;
    // Set when the span's real edge lies outside the view, so that no boundary line is drawn at
    // the view's edge instead.
    bool ClippedLeft = false;
    bool ClippedRight = false;
};

TSpan FrameSpan(const TWavTmpPeaksPaintData &D, const QRect &Rect, int32_t Start, int32_t End)
{
    const double span = double(D.ViewEnd) - D.ViewStart;
    const int width = RectWidth(Rect);
    // A view of frames 0 to 1000 on columns 10 to 509 puts frame 200 at 10 + 0.2 * 500 = 110, and
    // ViewEnd at 510, one past the last column. The view must not be empty, or this divides by
    // zero; PaintPeaks returns early in that case.
    auto x = [&](int32_t frame) { return Rect.left() + int(std::lrint((frame - double(D.ViewStart)) / span * width)); };
    TSpan s;
    s.ClippedLeft = Start < D.ViewStart;
    s.ClippedRight = End > D.ViewEnd;
    s.Left = x(std::max(Start, D.ViewStart));
    s.Right = x(std::min(End, D.ViewEnd));
    return s;
}

bool TrackVisible(const TWavTmpPeaksPaintData &D, const TWavTmpPeaksTrack &T)
{
    // A track left at its default of -1 is rejected here. End is exclusive, so a track that ends
    // exactly at ViewStart is not visible.
    return T.Start >= 0 && T.Start < T.End && T.Start < D.ViewEnd && T.End > D.ViewStart;
}

void FillSpan(QPainter &P, const QRect &Rect, const TSpan &S, const QColor &Color)
{
    if (S.Right > S.Left)
        P.fillRect(QRect(QPoint(S.Left, Rect.top()), QPoint(S.Right - 1, Rect.bottom())), Color);
}

// Sets the pixels of row Y that lie between their column's upper and lower
// edge; without branches, so that it runs on whole vectors of pixels.
void FillRow(uint32_t *__restrict Line, const int *__restrict Tops, const int *__restrict Bottoms, int From, int To,
             int Y, uint32_t Colour)
{
    for (int x = From; x <= To; ++x) {
        // The plain & evaluates both comparisons, where && could branch on the first. A pixel
        // outside the span is written back with its own value, so the loop does the same work in
        // each column.
        const bool inside = (Tops[x] <= Y) & (Y <= Bottoms[x]);
        Line[x] = inside ? Colour : Line[x];
    }
}

// The inside of an outline: per pixel column the span between its upper and
// its lower edge (they share their x positions, the edges interpolated in
// between). A general polygon fill costs far more on the jagged outlines of
// noisy material seen closely. Into a 32-bit image the spans are written row
// by row; any other canvas gets a rectangle per column.
void FillOutline(QPainter &P, QPaintDevice *Device, const QRect &Clip, const std::vector<QPoint> &Outline,
                 const QColor &Fill)
{
    // The outline runs along the upper edge from left to right and back along the lower one. With
    // 9 points e is 4: points 0 to 3 are the upper edge, points 7 down to 4 the lower edge in the
    // same column order, and point 8 is not used here.
    const int e = (int(Outline.size()) - 1) / 2;
    if (e < 1)
        return;
    auto top = [&](int j) { return Outline[size_t(j)]; };
    auto bottom = [&](int j) { return Outline[size_t(2 * e - 1 - j)]; };
    const int x0 = top(0).x(), x1 = top(e - 1).x();
    if (x1 < x0)
        return;
    std::vector<int> tops(size_t(x1 - x0 + 1)), bottoms(size_t(x1 - x0 + 1));
    for (int j = 0; j + 1 < e; ++j) {
        const QPoint t0 = top(j), t1 = top(j + 1), b0 = bottom(j), b1 = bottom(j + 1);
        const int dx = t1.x() - t0.x();
        for (int x = t0.x(); x < t1.x(); ++x) {
            // Two points in the same column never enter this loop, so dx is not 0 here. Between
            // upper points (10, 20) and (14, 28), column 11 has f = 0.25 and gets the top 22.
            const double f = double(x - t0.x()) / dx;
            tops[size_t(x - x0)] = int(std::lrint(t0.y() + f * (t1.y() - t0.y())));
            bottoms[size_t(x - x0)] = int(std::lrint(b0.y() + f * (b1.y() - b0.y())));
        }
    }
    // Each segment leaves out its right end, so the last column is set from the last pair of
    // points.
    tops.back() = top(e - 1).y();
    bottoms.back() = bottom(e - 1).y();

    const int left = std::max(x0, Clip.left()), right = std::min(x1, Clip.right());
    QImage *image = Device->devType() == QInternal::Image ? static_cast<QImage *>(Device) : nullptr;
    // These formats store a pixel as one 32-bit value laid out like QRgb. The colour written has
    // alpha 255, for which the plain and the premultiplied form are the same.
    const bool direct = image
                        && (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32
                            || image->format() == QImage::Format_ARGB32_Premultiplied);
    if (!direct) {
        for (int x = left; x <= right; ++x)
            P.fillRect(QRect(QPoint(x, tops[size_t(x - x0)]), QPoint(x, bottoms[size_t(x - x0)])).intersected(Clip),
                       Fill);
        return;
    }
    // Direct writes bypass the painter's clipping, so rows and columns are limited to both the
    // clip and the image; scanLine must not get a row outside it.
    const QRect rows = Clip.intersected(image->rect());
    const QRgb colour = Fill.rgb();
    const int *t = tops.data() - x0;
    const int *b = bottoms.data() - x0;
    const int from = std::max(left, rows.left()), to = std::min(right, rows.right());
    // The painter has to finish before the pixels are written directly, since scanLine may detach
    // the image's shared data while an active painter still works on the old copy.
    P.end();
    for (int y = rows.top(); y <= rows.bottom(); ++y)
        FillRow(reinterpret_cast<uint32_t *>(image->scanLine(y)), t, b, from, to, y, colour);
    P.begin(Device);
}

void PaintChannel(const TWavTmpPeaksPaintData &D, int C, const std::vector<QPoint> &Outline)
{
    const QRect &rect = D.Rect[C];
    QPainter p(D.Canvas[C]);
    p.fillRect(rect, D.BackColor[C]);
    // Odd tracks first, then even ones.
    for (int parity : {1, 0}) {
        // The tracks at indexes 0, 2, 4 get TrackColorB and come in the second pass, so where two
        // tracks overlap they cover the odd ones.
        const QColor &color = parity ? D.TrackColorA : D.TrackColorB;
        for (size_t i = size_t(parity); i < D.Tracks.size(); i += 2)
            if (TrackVisible(D, D.Tracks[i]))
                FillSpan(p, rect, FrameSpan(D, rect, D.Tracks[i].Start, D.Tracks[i].End), color);
    }
    // The default selection of -1 to -1 fails the first test. The selection is filled after the
    // tracks and before the wave, so it hides track colours but not the outline.
    if (D.SelStart < D.SelEnd && D.SelStart < D.ViewEnd && D.SelEnd > D.ViewStart)
        FillSpan(p, rect, FrameSpan(D, rect, D.SelStart, D.SelEnd), D.SelectionColor);
    if (D.ShowWave[C] && Outline.size() > 1) {
        p.setClipRect(rect);
        FillOutline(p, D.Canvas[C], rect, Outline, D.WaveFillColor[C]);
        // FillOutline may have ended and reopened the painter, which resets its state, so the clip
        // is set again before the line is drawn.
        p.setClipRect(rect);
        p.setPen(QPen(D.WaveLineColor[C], 0));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(Outline.data(), int(Outline.size()));
    }
}

void DrawTimeRuler(const TWavTmpPeaksPaintData &D, const QFont &Font, const TTimeTickList &Ticks, int LabelY)
{
    const QRect &r = D.RulerRect;
    QPainter p(D.RulerCanvas);
    p.fillRect(r, D.RulerBackColor);
    p.setFont(Font);
    const int ascent = QFontMetrics(Font).ascent();
    auto label = [&](const TTimeTick &t) {
        p.setPen(D.RulerFontColor);
        p.drawText(QPoint(t.LabelX, LabelY + ascent), t.Label);
    };
    for (size_t i = 0; i < Ticks.Ticks.size(); ++i) {
        const TTimeTick &t = Ticks.Ticks[i];
        // The first entry carries only a label and gets no tick mark; PaintAxes starts its grid
        // loop at 1 to match.
        if (i == 0) {
            label(t);
            continue;
        }
        if (!(r.left() + 1 < t.X && t.X < r.right() - 1))
            continue;
        if (t.Labelled) {
            p.fillRect(QRect(t.X - 1, r.top(), 3, LabelY - r.top()), D.RulerPenColor);
            label(t);
        } else {
            p.setPen(QPen(D.RulerPenColor, 0));
            p.drawLine(t.X, r.top() + 2, t.X, LabelY - 2);
        }
    }
}

void PaintLevelScale(const TWavTmpPeaksPaintData &D, int C, const QFont &Font)
{
    const QRect &r = D.ScaleRect[C];
    const bool db = D.LevelScaleDB == 1;
    const QFontMetrics fm(Font);
    {
        QPainter p(D.ScaleCanvas[C]);
        p.fillRect(r, D.ScaleBackColor[C]);
        p.setFont(Font);
        p.setPen(D.ScaleFontColor[C]);
        const int half = std::max(1, RectHeight(r) / 2);
        const int centre = r.top() + half;
        for (const TLevelMark &m : LevelScaleMarks(half, db)) {
            const int y = centre - m.Offset;
            const int x = r.right() - 1 - fm.horizontalAdvance(m.Label);
            // drawText wants the baseline, not the top. For a mark at y = 50 and a font of height
            // 12 and ascent 10, the baseline is 50 - 6 + 10 = 54, which centres the label on the
            // mark.
            p.drawText(QPoint(x, y - fm.height() / 2 + fm.ascent()), m.Label);
        }
    }
    if (D.ScaleGrid && D.Canvas[C]) {
        const QRect &cr = D.Rect[C];
        // The marks are computed again from the channel's own height, so the lines fit the wave
        // even where the scale has another height.
        const int half = std::max(1, RectHeight(cr) / 2);
        const int centre = cr.top() + half;
        QPainter p(D.Canvas[C]);
        p.setClipRect(cr);
        p.setPen(DottedPen(D.ScaleGridColor[C]));
        for (const TLevelMark &m : LevelScaleMarks(half, db))
            p.drawLine(cr.left(), centre - m.Offset, cr.right(), centre - m.Offset);
    }
}

void PaintAxes(const TWavTmpPeaksPaintData &D, const QFont &Font)
{
    if (D.RulerCanvas) {
        const QFontMetrics fm(Font);
        const TTimeTickList ticks =
            BuildTimeTicks(D.RulerRect, D.Frequency, D.StartTime, D.ViewStart, D.ViewEnd,
                           [&fm](const QString &text) { return fm.horizontalAdvance(text); });
        // The labels take the lowest font height of the ruler: with its bottom row at 29 and a
        // font 12 pixels high they start at row 18. The tick marks use the rows above.
        const int labelY = D.RulerRect.bottom() + 1 - fm.height();
        DrawTimeRuler(D, Font, ticks, labelY);
        if (D.RulerGrid) {
            for (int c = 0; c < 2; ++c) {
                if (!D.Canvas[c])
                    continue;
                const QRect &cr = D.Rect[c];
                QPainter p(D.Canvas[c]);
                p.setPen(DottedPen(D.GridColor[c]));
                for (size_t i = 1; i < ticks.Ticks.size(); ++i) {
                    const TTimeTick &t = ticks.Ticks[i];
                    // A tick keeps its distance from the left edge, so the grid lines match the
                    // wave when ruler and channel are equally wide.
                    const int x = cr.left() + (t.X - D.RulerRect.left());
                    if (t.Labelled && cr.left() + 1 < x && x < cr.right() - 1)
                        p.drawLine(x, cr.top(), x, cr.bottom());
                }
            }
        }
    }
    // A channel without a scale canvas gets no level grid either, because PaintLevelScale draws
    // both.
    for (int c = 0; c < 2; ++c)
        if (D.ScaleCanvas[c])
            PaintLevelScale(D, c, Font);
}

void PaintTrackLabel(QPainter &P, const TWavTmpPeaksPaintData &D, const QRect &Rect, const TSpan &S, size_t Index,
                     int32_t Start)
{
    const QFontMetrics fm(P.font());
    const int spanWidth = S.Right - S.Left;
    const QString number = QString::number(D.TrackNumberBase + int(Index));
    QString text = D.TrackPrefix + number;
    // In a narrow span the prefix is dropped first. A number that is still too wide is cut off by
    // the clip below, so it does not run into the next track.
    if (fm.horizontalAdvance(text) > spanWidth - 3)
        text = number;
    P.save();
    P.setClipRect(QRect(QPoint(Rect.left(), Rect.top()), QPoint(std::min(S.Right, Rect.right()), Rect.bottom())));
    const QRect box(S.Left + 1, Rect.top() + 1, fm.horizontalAdvance(text) + 4, fm.height());
    P.fillRect(box, D.TrackLabelColor);
    P.setPen(D.TrackFontColor);
    P.drawText(QPoint(box.left() + 2, box.top() + fm.ascent()), text);
    P.restore();

    // The start time below, only where it fits.
    const int64_t ms = std::llrint(Start / D.Frequency * 1000.0);
    QString time = FormatTimeLabel(ms, true, 0);
    if (fm.horizontalAdvance(time) > spanWidth - 3)
        time = FormatTimeLabel(ms, false, 0);
    if (fm.horizontalAdvance(time) > spanWidth - 3)
        return;
    const QRect timeBox(S.Left + 1, Rect.bottom() - fm.height(), fm.horizontalAdvance(time) + 4, fm.height());
    P.fillRect(timeBox, D.TrackLabelColor);
    P.drawText(QPoint(timeBox.left() + 2, timeBox.top() + fm.ascent()), time);
}

void PaintTrackBoundaries(const TWavTmpPeaksPaintData &D, const QFont &Font, const bool (&Drawn)[2])
{
    for (int c = 0; c < 2; ++c) {
        // Drawn is false for a null canvas as well, so the painter below always has a device.
        if (!Drawn[c])
            continue;
        const QRect &rect = D.Rect[c];
        QPainter p(D.Canvas[c]);
        p.setFont(Font);
        for (size_t i = 0; i < D.Tracks.size(); ++i) {
            const TWavTmpPeaksTrack &t = D.Tracks[i];
            if (!TrackVisible(D, t))
                continue;
            const TSpan s = FrameSpan(D, rect, t.Start, t.End);
            p.setPen(QPen(D.TrackLineColor, 0));
            if (!s.ClippedLeft)
                p.drawLine(s.Left, rect.top(), s.Left, rect.bottom());
            if (!s.ClippedRight)
                p.drawLine(s.Right, rect.top(), s.Right, rect.bottom());
            // Labels go on the first channel only; the second one gets just the lines.
            if (c == 0)
                PaintTrackLabel(p, D, rect, s, i, t.Start);
        }
    }
}

} // namespace

void PaintPeaks(TWavTmp &Store, TWavTmpPeaksPaintData &D)
{
    const auto access = Store.Access();
    TWavTmpCache *cache = Store.Cache();
    // The difference is taken in 64 bits, since two 32-bit frame numbers far apart could overflow.
    if (!cache || D.ViewEnd - int64_t(D.ViewStart) <= 0)
        return;
    const QFont font = PaintFont(D);
    int budget = D.PointCount;
    if (budget < 1) {
        for (int c = 0; c < 2; ++c)
            if (D.Canvas[c])
                budget = std::max(budget, 2 * D.Rect[c].right() - D.Rect[c].left() + 1);
    }
    // With so few points no channel is painted. A repaint without channel canvases and without a
    // set PointCount also ends here, with its ruler and scales drawn.
    if (budget < 10) {
        PaintAxes(D, font);
        return;
    }
    const TWavTmpPeakList *list = cache->PeakList();
    // Without a peak list the channels and the ruler are cleared to their background colours, so
    // no earlier picture stays behind.
    if (!list) {
        for (int c = 0; c < 2; ++c) {
            if (D.Canvas[c]) {
                QPainter p(D.Canvas[c]);
                p.fillRect(D.Rect[c], D.BackColor[c]);
            }
        }
        if (D.RulerCanvas) {
            QPainter p(D.RulerCanvas);
            p.fillRect(D.RulerRect, D.RulerBackColor);
        }
        return;
    }

    std::vector<QPoint> outline[2];
    TOutlineChannel channels[2];
    for (int c = 0; c < 2; ++c) {
        channels[c].Rect = D.Rect[c];
        // A null Points stands for a channel that needs no outline; its vector stays empty, and
        // PaintChannel then paints only the background, tracks and selection.
        channels[c].Points = D.Canvas[c] && D.ShowWave[c] ? &outline[c] : nullptr;
    }
    ComputeOutlinePoints(Store, list, budget, D.ViewStart, D.ViewEnd, channels);

    bool drawn[2] = {false, false};
    for (int c = 0; c < 2; ++c) {
        // Channels of one or two pixels in either direction are left out, and the same flags later
        // tell PaintTrackBoundaries which canvases to use.
        drawn[c] = D.Canvas[c] && RectWidth(D.Rect[c]) > 2 && RectHeight(D.Rect[c]) > 2;
        if (drawn[c])
            PaintChannel(D, c, outline[c]);
    }
    PaintAxes(D, font);
    PaintTrackBoundaries(D, font, drawn);
}
