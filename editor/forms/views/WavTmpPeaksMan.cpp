/*
 * Keeps the visible range, zoom and cursor of a wave display and paints its panes through
 * off-screen bitmaps. Setters change this state and post a full or a cursor repaint to the object
 * itself; a pending flag for either kind merges repeated requests. A full repaint has the peaks
 * drawn into the bitmaps, adds the cursor and copies them to the bound canvases, while a cursor
 * repaint swaps just the bands around the cursor. The pixels saved under the cursor belong to the
 * current bitmaps, so both must be renewed together. Idle calls complete the peaks and request
 * repaints as they grow.
 */
#include "editor/forms/views/WavTmpPeaksMan.h"

#include "editor/forms/views/WavPaintBox.h"
#include "platform/core/Clock.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The two requests, posted to the manager itself.
const QEvent::Type FullRepaintEvent = QEvent::Type(QEvent::User + 1);
const QEvent::Type CursorRepaintEvent = QEvent::Type(QEvent::User + 2);

// This and the next three values are in milliseconds.
constexpr quint32 PeakCheckInterval = 500;
constexpr quint32 RepaintInterval = 500;
constexpr int TimerInterval = 100;
// 90 of every 100 milliseconds may go into peaks; the rest is left to the event loop.
constexpr quint32 TimerBudget = TimerInterval * 9 / 10;

// Rounds to the nearest frame and saturates, because converting a double outside the range of
// int32_t is undefined.
int32_t RoundFrames(double Value)
{
    return int32_t(std::clamp<double>(std::nearbyint(Value), INT32_MIN, INT32_MAX));
}

// Copies an area of a bitmap to a bound canvas: a paint box takes it into its
// picture, any other paint device (an image) is painted on directly.
void CopyToCanvas(QPaintDevice *Canvas, const QPoint &At, const QImage &Bitmap, const QRect &Source)
{
    if (!Canvas || Source.isEmpty())
        return;
    if (auto *box = dynamic_cast<TWavPaintBox *>(Canvas)) {
        box->CopyRect(At.x(), At.y(), Bitmap, Source);
        return;
    }
    // Qt allows painting on a widget only during its own paint event, so this copy is skipped.
    if (Canvas->devType() == QInternal::Widget)
        return; // other widgets paint only from their own paint events
    QPainter p(Canvas);
    // Source mode replaces the target pixels instead of blending with them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(At, Bitmap, Source);
}

QSize PaneSize(const QRect &Rect)
{
    // An empty rectangle still gives a size of 1 x 1, so the bitmap made from it is never null.
    return QSize(std::max(1, Rect.right() - Rect.left() + 1), std::max(1, Rect.bottom() - Rect.top() + 1));
}

} // namespace

TWavTmpPeaksMan::TWavTmpPeaksMan(QObject *AOwner)
    : QObject(AOwner)
    , FPaintData(new TWavTmpPeaksPaintData(this))
{
    // Placeholders give the width and height queries a valid bitmap before the first full repaint.
    for (QImage &bitmap : FBitmaps)
        bitmap = QImage(1, 1, QImage::Format_RGB32);
    // The table must exist before ApplyZoom, which looks up its first entry.
    BuildZoomTable();
    ApplyZoom(0);
}

TWavTmpPeaksMan::~TWavTmpPeaksMan() = default;

// ---- zoom -------------------------------------------------------------------------

void TWavTmpPeaksMan::BuildZoomTable()
{
    // Sixty steps per decade over six decades, then one last level.
    std::vector<int> steps;
    // The steps are whole hundredths and widen as the values grow, so neighbouring levels differ
    // by about 2.5 to 6.25 percent throughout.
    for (int s = 100; s <= 195; s += 5)
        steps.push_back(s);
    for (int s = 200; s <= 390; s += 10)
        steps.push_back(s);
    for (int s = 400; s <= 775; s += 25)
        steps.push_back(s);
    for (int s = 800; s <= 950; s += 50)
        steps.push_back(s);
    FZoomTable.clear();
    double decade = 1;
    // Six decades of 60 steps and the closing entry give indices 0 to 360, and ZoomHigh must not
    // exceed the last one. Level 75, for example, is step 15 of the second decade: 1.75 times 10,
    // or 17.5.
    for (int k = 0; k < 6; ++k, decade *= 10)
        for (int s : steps)
            FZoomTable.push_back(s / 100.0 * decade);
    FZoomTable.push_back(1000000.0);
}

double TWavTmpPeaksMan::ZoomTableValue(int Level) const
{
    return FZoomTable[size_t(std::clamp(Level, 0, ZoomHigh))];
}

int32_t TWavTmpPeaksMan::SpanOf(int Level) const
{
    // Level 0 has the factor 1 and shows the whole wave; level 20 has the factor 2, so 44100
    // frames become a span of 22050. At high zoom the result can round to 0, which is why the span
    // is raised to 1 wherever it is stored.
    return RoundFrames(FNumSamples / ZoomTableValue(Level));
}

void TWavTmpPeaksMan::SetZoom(int Value)
{
    Value = std::clamp(Value, 0, ZoomHigh);
    if (Value != FZoom)
        ApplyZoom(Value);
}

// Keeps the cursor where it was on the screen when it was visible, else the
// centre of the view.
void TWavTmpPeaksMan::ApplyZoom(int Level)
{
    // The old range must be read before the span changes, since the cursor's place on the screen
    // is measured in it.
    const int32_t start = ViewStart(), stop = ViewStop();
    const bool cursorVisible = start <= FPosition && FPosition <= stop;
    FZoom = Level;
    FSpan = std::max(SpanOf(Level), 1);
    int32_t newStart;
    // The cursor keeps its share of the width: at frame 250 in a view of 0 to 1000, a new span of
    // 500 gives 250 - 125 = 125 as the start. In a view of ten frames or fewer the share would be
    // too coarse, so the centre is used.
    if (cursorVisible && stop - start > 10) {
        newStart = FPosition - RoundFrames(double(FSpan) * (FPosition - start) / double(stop - start));
        newStart = std::max(newStart, 0);
    } else {
        newStart = int32_t((int64_t(start) + stop) / 2 - FSpan / 2);
    }
    SetViewStart(newStart);
}

void TWavTmpPeaksMan::SetViewStart(int32_t Start)
{
    // An empty wave ends up with the view 0 to -1, whose stop lies before its start.
    Start = std::max(0, std::min(Start, FNumSamples - 1));
    int32_t stop = int32_t(std::min<int64_t>(int64_t(Start) + FSpan - 1, INT32_MAX));
    if (stop >= FNumSamples) {
        // A view reaching past the end slides back instead of shrinking: with 1000 frames and a
        // span of 300, a start of 900 becomes 700 to 999.
        Start = std::max(0, FNumSamples - FSpan);
        stop = FNumSamples - 1;
    }
    // An unchanged range asks for no repaint.
    if (Start == ViewStart() && stop == ViewStop())
        return;
    FPaintData->ViewStart = Start;
    FPaintData->ViewEnd = stop;
    Invalidate();
}

void TWavTmpPeaksMan::ZoomToRange(int32_t From, int32_t To)
{
    // The limits are pulled into the wave and forced apart, so that in a wave of two or more
    // frames the range covers at least two.
    if (From >= FNumSamples - 1)
        From = FNumSamples - 2;
    if (From < 0)
        From = 0;
    if (To > FNumSamples - 1)
        To = FNumSamples - 1;
    if (From >= To)
        To = From + 1;
    int level = 0;
    // Spans shrink as the level rises, so the first hit from the top is the closest zoom that is
    // still wide enough. For 200 frames out of 1000 that is the factor 5, since 5.25 shows just
    // 190. Without a hit, level 0 remains.
    for (int l = ZoomHigh; l >= 0; --l) {
        if (int64_t(SpanOf(l)) >= int64_t(To) - From + 1) {
            level = l;
            break;
        }
    }
    FZoom = level;
    FSpan = std::max(SpanOf(level), 1);
    SetViewStart(int32_t((int64_t(From) + To) / 2 - FSpan / 2));
}

void TWavTmpPeaksMan::SetNumSamples(int32_t Value)
{
    if (Value == FNumSamples)
        return;
    FNumSamples = Value;
    // The cursor is brought inside the new length before the zoom is applied, because ApplyZoom
    // may place the view by it.
    FPosition = std::max(0, std::min(FPosition, FNumSamples - 1));
    FLevelsDirty = true;
    // SetZoom would return early at an unchanged level, but the span depends on the length and has
    // to be computed again.
    ApplyZoom(FZoom);
}

// ---- cursor and view ----------------------------------------------------------------

void TWavTmpPeaksMan::SetPosition(int32_t Value)
{
    // For an empty wave the position becomes 0.
    Value = std::max(0, std::min(Value, FNumSamples - 1));
    if (Value != FPosition)
        MoveCursor(FPosition, Value);
}

void TWavTmpPeaksMan::SetPositionMode(TWavTmpPeaksManPositionMode Value)
{
    FPositionMode = Value;
    // Placed again as if it had just arrived, from one frame before (or,
    // at the start, one frame after).
    MoveCursor(FPosition > 0 ? FPosition - 1 : FPosition + 1, FPosition);
}

// Moves the cursor and lets the view follow according to the mode. Old matters just for the
// direction of travel, which decides the side on which the step mode turns the page.
void TWavTmpPeaksMan::MoveCursor(int32_t Old, int32_t New)
{
    FPosition = New;
    const int32_t start = ViewStart(), stop = ViewStop();
    const int32_t w = stop - start;
    const int32_t margin = RoundFrames(0.05 * w);
    const int32_t jump = RoundFrames(0.9 * w);
    const bool inView = start <= New && New <= stop;
    int64_t newStart = start;
    switch (FPositionMode) {
    case pomStep:
        // The page turns within 5 percent of the side being approached and leaves the cursor about
        // a tenth from the opposite side. In a view of 0 to 1000, moving forward to 960 gives the
        // start 960 + 900 - 1001 + 1 = 860, so 100 frames lie before the cursor and the rest
        // ahead.
        if (!inView)
            newStart = int64_t(New) - FSpan / 2;
        else if (Old < New && New > stop - margin)
            newStart = int64_t(New) + jump - FSpan + 1;
        else if (Old >= New && New < start + margin)
            newStart = int64_t(New) - jump;
        break;
    case pomCenter:
        newStart = int64_t(New) - FSpan / 2;
        break;
    case pomNone:
        break;
    }
    newStart = std::max<int64_t>(newStart, 0);
    int64_t newStop = newStart + FSpan - 1;
    // At the end of the wave the view is pinned to the last frame, so the cursor can run on to the
    // edge without further page turns.
    if (newStop >= FNumSamples - 1) {
        newStart = std::max<int64_t>(int64_t(FNumSamples) - FSpan, 0);
        newStop = FNumSamples - 1;
    }
    // A moved view needs new peaks; otherwise repainting the bands around the old and new cursor
    // is enough.
    if (newStart != start || newStop != stop) {
        FPaintData->ViewStart = int32_t(newStart);
        FPaintData->ViewEnd = int32_t(newStop);
        Invalidate();
    } else {
        InvalidateCursor();
    }
}

void TWavTmpPeaksMan::SetCursorFrameSize(int Value)
{
    Value = std::max(Value, 0);
    if (Value == FCursorFrameSize)
        return;
    FCursorFrameSize = Value;
    // A full repaint is needed because the saved areas still have the old width, and a cursor
    // repaint skips a cursor whose column is unchanged.
    Invalidate();
}

void TWavTmpPeaksMan::SetCursorContrast(float Value)
{
    Value = std::clamp(Value, 0.01f, 1.0f);
    if (Value == FCursorContrast)
        return;
    FCursorContrast = Value;
    Invalidate();
}

void TWavTmpPeaksMan::SetCursorDrawMode(TWavTmpPeaksCursorDrawMode Value)
{
    if (Value == FCursorDrawMode)
        return;
    FCursorDrawMode = Value;
    Invalidate();
}

int TWavTmpPeaksMan::CursorColumn(int Channel) const
{
    const int32_t start = ViewStart(), stop = ViewStop();
    // -1 stands for no visible cursor. A view of fewer than two frames also gives it, which keeps
    // the division below from having a zero divisor.
    if (!(start <= FPosition && FPosition <= stop && start < stop))
        return -1;
    const int width = FBitmaps[Channel == 0 ? wpLeftWave : wpRightWave].width();
    // With 0 to 1000 in view and 500 columns, frame 250 is at column 125. The last frame gives
    // 500, one past the last column, so users of the result must cut it to the bitmap.
    return int(std::lrint(double(FPosition - start) / double(stop - start) * width));
}

void TWavTmpPeaksMan::SaveCursorArea(int Channel, int X)
{
    TCursorArea &area = FCursor[Channel];
    const QImage &bitmap = FBitmaps[Channel == 0 ? wpLeftWave : wpRightWave];
    // The band is cut at the bitmap's sides: column 3 with a frame size of 10 saves columns 0 to
    // 13. The bitmap must hold no cursor at this point, or the cursor would be saved as part of
    // the wave.
    const int left = std::max(X - FCursorFrameSize, 0);
    const int right = std::min(X + FCursorFrameSize, bitmap.width() - 1);
    area.SavedX = left;
    area.Saved = right >= left ? bitmap.copy(left, 0, right - left + 1, bitmap.height()) : QImage();
}

// On a copy of the saved area: the cursor line itself inverted (or in the
// background's complement), the inner half of the band unchanged, the outer
// columns darkened the more the farther out.
void TWavTmpPeaksMan::DrawCursorBand(int Channel, int X)
{
    TCursorArea &area = FCursor[Channel];
    if (area.Saved.isNull())
        return;
    // The copy shares its pixels until the first write detaches it, so the saved area stays
    // without the cursor.
    QImage band = area.Saved;
    const int d = FCursorFrameSize;
    const int inner = d / 2;
    const QColor back = FPaintData->BackColor[Channel];
    for (int i = -d; i <= d; ++i) {
        const int column = X + i - area.SavedX;
        if (column < 0 || column >= band.width())
            continue;
        if (i != 0 && std::abs(i) <= inner)
            continue;
        double factor = 1;
        // The factor falls towards the outside. With d = 10, inner = 5 and contrast 0.4 it is 0.92
        // at distance 6 and 0.6 at distance 10. A column other than the middle one implies d of at
        // least 1, so d - inner cannot be 0.
        if (i != 0)
            factor = double(d - std::abs(i)) / double(d - inner) * FCursorContrast + (1 - FCursorContrast);
        for (int y = 0; y < band.height(); ++y) {
            auto *px = reinterpret_cast<uchar *>(band.scanLine(y)) + 4 * column; // blue, green, red
            if (i == 0 && FCursorDrawMode == cdmXor) {
                px[0] = uchar(255 - px[0]);
                px[1] = uchar(255 - px[1]);
                px[2] = uchar(255 - px[2]);
            } else if (i == 0) {
                px[0] = uchar(255 - back.red());
                px[1] = uchar(255 - back.green());
                px[2] = uchar(255 - back.blue());
            } else {
                for (int b = 0; b < 3; ++b)
                    px[b] = uchar(std::clamp<long>(std::lrint(px[b] * factor), 0, 255));
            }
        }
    }
    QPainter p(&FBitmaps[Channel == 0 ? wpLeftWave : wpRightWave]);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(area.SavedX, 0, band);
}

// Puts the pixels under the cursor back and records where they were. CursorRepaint needs that
// place after SavedX has been overwritten by the new band.
void TWavTmpPeaksMan::RestoreCursorArea(int Channel)
{
    TCursorArea &area = FCursor[Channel];
    area.RestoredX = area.SavedX;
    area.RestoredWidth = area.Saved.isNull() ? 0 : area.Saved.width();
    if (area.Saved.isNull())
        return;
    QPainter p(&FBitmaps[Channel == 0 ? wpLeftWave : wpRightWave]);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(area.SavedX, 0, area.Saved);
}

// ---- repaints -------------------------------------------------------------------------

void TWavTmpPeaksMan::Post(int Kind, bool &Pending)
{
    if (Pending)
        return;
    // The flag stays set until event() takes the message, so a burst of changes costs one repaint.
    Pending = true;
    QCoreApplication::postEvent(this, new QEvent(Kind == 1 ? FullRepaintEvent : CursorRepaintEvent));
}

void TWavTmpPeaksMan::Invalidate()
{
    if (FPaintData->Canvas[0] || FPaintData->Canvas[1] || FPaintData->RulerCanvas)
        Post(1, FFullPending);
}

void TWavTmpPeaksMan::InvalidateCursor()
{
    for (int c = 0; c < 2; ++c) {
        // A cursor that moved within the same column needs no repaint. One message is enough for
        // both channels, as the repaint checks them both.
        if (FPaintData->Canvas[c] && CursorColumn(c) != FCursor[c].X) {
            Post(2, FCursorPending);
            return;
        }
    }
}

bool TWavTmpPeaksMan::event(QEvent *Event)
{
    if (Event->type() == FullRepaintEvent) {
        // Cleared before the repaint runs, so a request made during it is posted anew and not
        // lost.
        FFullPending = false;
        FullRepaint();
        return true;
    }
    if (Event->type() == CursorRepaintEvent) {
        FCursorPending = false;
        CursorRepaint();
        return true;
    }
    return QObject::event(Event);
}

void TWavTmpPeaksMan::FullRepaint()
{
    TWavTmpPeaksPaintData &d = *FPaintData;
    // The panes as the owner bound them, in the order of the bitmaps; while
    // the store paints, the bitmaps stand in for them.
    QPaintDevice **canvases[5] = {&d.Canvas[0], &d.Canvas[1], &d.RulerCanvas, &d.ScaleCanvas[0], &d.ScaleCanvas[1]};
    // The wp constants index these arrays as well as FBitmaps, so the order here has to match
    // them.
    QRect *rects[5] = {&d.Rect[0], &d.Rect[1], &d.RulerRect, &d.ScaleRect[0], &d.ScaleRect[1]};
    QPaintDevice *bound[5];
    QRect boundRects[5];
    for (int i = 0; i < 5; ++i) {
        bound[i] = *canvases[i];
        boundRects[i] = *rects[i];
        const QSize size = PaneSize(boundRects[i]);
        // Bitmaps are made anew only when the pane changed its size.
        if (FBitmaps[i].size() != size)
            FBitmaps[i] = QImage(size, QImage::Format_RGB32);
        // A pane the owner did not bind stays undrawn.
        if (bound[i]) {
            *canvases[i] = &FBitmaps[i];
            *rects[i] = QRect(QPoint(0, 0), size);
        }
    }
    if (FWav)
        PaintPeaks(*FWav, d);
    // The owner's bindings must be back before the method ends, since later cursor copies go to
    // the canvases and rectangles held there.
    for (int i = 0; i < 5; ++i) {
        *canvases[i] = bound[i];
        *rects[i] = boundRects[i];
    }

    for (int c = 0; c < 2; ++c) {
        TCursorArea &area = FCursor[c];
        area.X = bound[c] ? CursorColumn(c) : -1;
        // The pixels saved earlier belong to the previous picture; restoring them now would paint
        // old wave into the new one.
        area.Saved = QImage();
        area.RestoredWidth = 0;
        if (area.X >= 0) {
            SaveCursorArea(c, area.X);
            DrawCursorBand(c, area.X);
        }
    }

    const auto whole = [this](int i) { return FBitmaps[i].rect(); };
    // Copying starts once waves and cursor are complete in the bitmaps, so no half-drawn state
    // reaches the screen.
    CopyToCanvas(bound[wpTime], boundRects[wpTime].topLeft(), FBitmaps[wpTime], whole(wpTime));
    for (int c = 0; c < 2; ++c) {
        const int wave = c == 0 ? wpLeftWave : wpRightWave;
        const int axis = c == 0 ? wpLeftAxis : wpRightAxis;
        CopyToCanvas(bound[wave], boundRects[wave].topLeft(), FBitmaps[wave], whole(wave));
        CopyToCanvas(bound[axis], boundRects[axis].topLeft(), FBitmaps[axis], whole(axis));
    }
}

void TWavTmpPeaksMan::CopyToScreen(int Channel, int X, int Width)
{
    const int wave = Channel == 0 ? wpLeftWave : wpRightWave;
    // X is a bitmap column; the intersection trims the area, and the same offset is then added to
    // the pane's corner.
    const QRect source = QRect(X, 0, Width, FBitmaps[wave].height()).intersected(FBitmaps[wave].rect());
    CopyToCanvas(FPaintData->Canvas[Channel], FPaintData->Rect[Channel].topLeft() + source.topLeft(), FBitmaps[wave],
                 source);
}

void TWavTmpPeaksMan::CursorRepaint()
{
    bool changed[2] = {false, false};
    bool repaintAll = false;
    for (int c = 0; c < 2; ++c) {
        if (!FPaintData->Canvas[c])
            continue;
        TCursorArea &area = FCursor[c];
        const int x = CursorColumn(c);
        if (x == area.X)
            continue;
        changed[c] = true;
        const bool hadArea = !area.Saved.isNull();
        // The old band has to go before the new area is saved. When the two overlap, the saved
        // pixels would otherwise contain the old cursor.
        RestoreCursorArea(c);
        area.X = x;
        area.Saved = QImage();
        if (x >= 0) {
            SaveCursorArea(c, x);
            DrawCursorBand(c, x);
        } else if (hadArea) {
            repaintAll = true;
        }
    }
    // Only the old and the new band reach the screen; the channels take
    // turns at going first.
    for (int k = 0; k < 2; ++k) {
        const int c = FSwapScreenOrder ? 1 - k : k;
        if (!changed[c])
            continue;
        const TCursorArea &area = FCursor[c];
        const int newX = area.SavedX;
        const int newWidth = area.Saved.isNull() ? 0 : area.Saved.width();
        const int oldX = area.RestoredX, oldWidth = area.RestoredWidth;
        // Bands that overlap or touch are copied as one area, so the cursor does not vanish
        // between two copies. An old band at 100 and a new one at 110, both 21 wide, give one copy
        // of 31 columns from 100.
        if (oldWidth > 0 && newWidth > 0 && oldX <= newX + newWidth && newX <= oldX + oldWidth) {
            const int left = std::min(oldX, newX);
            CopyToScreen(c, left, std::max(oldX + oldWidth, newX + newWidth) - left);
        } else {
            if (oldWidth > 0)
                CopyToScreen(c, oldX, oldWidth);
            if (newWidth > 0)
                CopyToScreen(c, newX, newWidth);
        }
    }
    FSwapScreenOrder = !FSwapScreenOrder;
    if (repaintAll)
        Invalidate();
}

// ---- hit tests --------------------------------------------------------------------------

int32_t TWavTmpPeaksMan::QueryPoint(int Pane, int X, int Y, int Kind) const
{
    if (Pane < 0 || Pane > 2)
        return NoPoint;
    const QRect &pane = Pane == 2 ? FPaintData->RulerRect : FPaintData->Rect[Pane];
    switch (Kind) {
    case 0:
        return X >= pane.left() && X <= pane.right() && Y >= pane.top() && Y <= pane.bottom() ? 0 : NoPoint;
    case 2: {
        // Both channels are measured by the first one's rectangle, so the same X gives the same
        // frame in either.
        const QRect &edges = Pane == 2 ? FPaintData->RulerRect : FPaintData->Rect[0];
        const int left = edges.left(), right = edges.right();
        if (X < left || X > right || right - left + 1 < 2)
            return NoPoint;
        // The left column is the first frame and the right column the last: with 0 to 1000 in view
        // between 10 and 510, X = 260 gives 500.
        return ViewStart() + RoundFrames(double(ViewStop() - ViewStart()) * (X - left) / double(right - left));
    }
    case 3: {
        if (Pane == 2)
            return NoPoint;
        const TCursorArea &area = FCursor[Pane];
        if (area.Saved.isNull())
            return NoPoint;
        const int left = pane.left() + area.SavedX;
        if (X < left || X > left + area.Saved.width() - 1)
            return NoPoint;
        // The whole band answers with the frame of the cursor's column, not of the column under
        // the pointer.
        return QueryPoint(Pane, FPaintData->Rect[0].left() + area.X, Y, 2);
    }
    default:
        return NoPoint;
    }
}

// ---- idle work ----------------------------------------------------------------------------

bool TWavTmpPeaksMan::ProcessPeaks()
{
    return ProcessPeaksAt(timeGetTime());
}

// Does one portion of the peak work and returns false while more remains. A call that falls inside
// the check interval returns true without looking at the peaks.
bool TWavTmpPeaksMan::ProcessPeaksAt(quint32 Now)
{
    if (!FWav)
        return true;
    bool complete = true;
    // The unsigned difference stays right when the millisecond clock wraps around to 0.
    if (quint32(Now - FLastPeakCheck) >= PeakCheckInterval) {
        complete = FWav->UpdatePeaks(ViewStart(), ViewStop());
        if (complete) {
            FLastPeakCheck = Now;
            ComputeLevels();
        } else {
            // Zero makes the check due again at the next call, so unfinished peaks are not held up
            // by the interval. The levels wait until the peaks are complete.
            FLastPeakCheck = 0;
            FRepaintNeeded = true;
            FLevelsDirty = true;
        }
    }
    // A growing picture is redrawn at most twice a second.
    if (Now < FLastRepaintPass || Now - FLastRepaintPass >= RepaintInterval) {
        // A clock value below the last one means the clock has wrapped, and the pass is then made
        // at once.
        FLastRepaintPass = Now;
        if (FRepaintNeeded) {
            Invalidate();
            FRepaintNeeded = false;
        }
        FWav->Flush();
    }
    return complete;
}

void TWavTmpPeaksMan::ComputeLevels()
{
    const TWavTmpPeaksPaintData &d = *FPaintData;
    // Levels are kept until the length, view or selection differs from the one they were computed
    // for, or the peaks have changed.
    if (!FLevelsDirty && FLevelsLength == FNumSamples && FLevelsView[0] == d.ViewStart && FLevelsView[1] == d.ViewEnd
        && FLevelsSelection[0] == d.SelStart && FLevelsSelection[1] == d.SelEnd)
        return;
    auto level = [this](int32_t First, int32_t Last) {
        float levels[2] = {0, 0};
        // An unset or empty range, such as a selection of -1 to -1, gives silence instead of a
        // query to the store.
        if (FWav && First >= 0 && Last >= First && Last < FNumSamples)
            FWav->GetPeakLevel(First, Last, levels);
        return TStereoFrame{levels[0], levels[1]};
    };
    FWaveLevel = FNumSamples < 1 ? TStereoFrame{0, 0} : level(0, FNumSamples - 1);
    FViewLevel = level(d.ViewStart, d.ViewEnd);
    FSelectionLevel = level(d.SelStart, d.SelEnd);
    FLevelsLength = FNumSamples;
    FLevelsView[0] = d.ViewStart;
    FLevelsView[1] = d.ViewEnd;
    FLevelsSelection[0] = d.SelStart;
    FLevelsSelection[1] = d.SelEnd;
    FLevelsDirty = false;
}

void TWavTmpPeaksMan::SetToggleTimer(bool Value)
{
    if (Value == ToggleTimer())
        return;
    if (Value) {
        // The timer exists only while it is switched on; as a child of the manager it also goes
        // when the manager does.
        FTimer = new QTimer(this);
        FTimer->setInterval(TimerInterval);
        connect(FTimer, &QTimer::timeout, this, [this] { TimerTick(); });
        FTimer->start();
    } else {
        delete FTimer;
        FTimer = nullptr;
    }
}

void TWavTmpPeaksMan::TimerTick()
{
    const quint32 begin = timeGetTime();
    // Portions are processed until the peaks are complete or the budget is spent. The time is
    // checked after a portion, so each tick does at least one, and a slow one can run past the
    // budget.
    while (!ProcessPeaksAt(timeGetTime()) && quint32(timeGetTime() - begin) < TimerBudget) {
    }
}
