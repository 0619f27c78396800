// The sub-editor's mouse: clicks that move the cursor after the needle delay,
// drags that select, drags of the selection's edges with their hint window,
// auto-scroll at the pane edges, and dragging the view by its time pane.
#include "editor/forms/views/WavSubEditor.h"

#include "editor/forms/views/WavPaintBox.h"
#include "editor/forms/views/WavSubEditorGlyphs.h"
#include "editor/forms/views/WavTmpPeaksMan.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/text/Txtrsc.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The view's private message, as posted to itself.
const QEvent::Type SubEditorMessage = QEvent::Type(QEvent::User + 1);

// Carries two numbers through Qt's event queue: Param1 tells which message it is and Param2 is its
// value. The view's event() casts by event type alone, so an event of another class must not be
// sent to the view with this type.
class TSubEditorMessageEvent : public QEvent {
public:
    TSubEditorMessageEvent(int W, int L)
        : QEvent(SubEditorMessage)
        , Param1(W)
        , Param2(L)
    {
    }
    int Param1;
    int Param2;
};

// Distance in pixels from either side of a pane within which a drag starts to scroll.
constexpr int AutoScrollMargin = 8;
constexpr int HintWidth = 150;

// A small framed window beside the pointer: which edge is being moved.
class TEdgeHintWindow : public QWidget {
public:
    // The window has no parent widget, so whoever creates it must see to its deletion. Picture and
    // text are fixed here, and the other edge needs a new window.
    TEdgeHintWindow(const QImage &Mark, const QString &Text, bool StartEdge)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
        , FMark(Mark)
        , FText(Text)
        , FStartEdge(StartEdge)
    {
        // Showing the hint must not take the focus from the editor in the middle of a drag.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_DeleteOnClose);
        resize(HintWidth, Mark.height() + 4);
    }
    bool StartEdge() const { return FStartEdge; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 255, 225));
        p.setPen(Qt::black);
        // A one pixel pen draws the right and bottom sides just outside the given rectangle, hence
        // the shrinking by one.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.drawImage(2, 2, FMark);
        // For a mark 16 pixels wide the text runs from x = 22 to 148, which leaves two pixels at
        // the right.
        p.drawText(QRect(FMark.width() + 6, 0, width() - FMark.width() - 8, height()), Qt::AlignVCenter, FText);
    }

private:
    QImage FMark;
    QString FText;
    bool FStartEdge;
};

} // namespace

// ---- pixels and frames -----------------------------------------------------------------------

int32_t TWavSubEditor::SnapToGrid(int32_t Frame) const
{
    if (TimeGrid <= 0 || FFrequency <= 0)
        return Frame;
    // TimeGrid counts grid lines per second. At 44100 Hz and 75 lines a step is 588 frames, so
    // frame 1000 goes back to 588. The step may be fractional, so rounding comes after the
    // multiplication and errors do not add up along the wave.
    const double step = double(FFrequency) / TimeGrid;
    return int32_t(std::nearbyint(step * std::trunc(Frame / step)));
}

// Maps a pane column to a frame of the view, snapped to the grid. The left pane's width serves for
// both channels.
int32_t TWavSubEditor::PixelToFrame(int X) const
{
    const int32_t start = GetViewStart(), stop = GetViewStop();
    const int w = std::max(LPaintBox->width(), 1);
    // With frames 0 to 999 in a pane 500 pixels wide, X = 250 gives frame 500. The view start is
    // added before snapping, so grid lines count from the start of the wave and not of the view.
    const int32_t frame = SnapToGrid(int32_t(std::nearbyint(double(X) / w * (double(stop) - start + 1))) + start);
    // Snapping down can leave the view on the left, and a pointer outside the pane can leave it on
    // either side. The inner maximum keeps the bounds in order when the view is empty, as
    // std::clamp requires.
    return std::clamp(frame, start, std::max(start, stop));
}

int32_t TWavSubEditor::PixelToFrameClamped(int X) const
{
    return std::clamp(PixelToFrame(X), 0, std::max(FNumSamples - 1, 0));
}

// ---- the channel panes ---------------------------------------------------------------------------

void TWavSubEditor::PaintBoxMouseDown(TWavPaintBox *Box, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                      int Y)
{
    if (Button == Qt::RightButton) {
        if (OnRightClick)
            OnRightClick(Box, X, Y);
        return;
    }
    // After a double click, presses are ignored until a left release takes the flag back.
    if (Button != Qt::LeftButton || FJustDoubleClicked)
        return;
    if (OnBeforeMouseDown)
        OnBeforeMouseDown(this);
    FDragging = true;
    FAnchorX = FLastX = X;
    // The frame under the press stays the fixed end of the selection, even when the view scrolls
    // during the drag.
    FAnchorFrame = PixelToFrameClamped(X);
    // Hovering has already decided whether an edge is within reach. The answer is kept for the
    // release, which must then leave the selection as dragged.
    FEdgeDragged = FStartEdge || FStopEdge;
    // With Shift or Ctrl the cursor moves at once, without the needle delay; the click handlers
    // follow at the release. Shift wins when both are held.
    if (Shift & Qt::ShiftModifier) {
        SetPosition(FAnchorFrame);
        if (OnPositionChanged)
            OnPositionChanged(this);
        FShiftClick = true;
    } else if (Shift & Qt::ControlModifier) {
        SetPosition(FAnchorFrame);
        if (OnPositionChanged)
            OnPositionChanged(this);
        FCtrlClick = true;
    }
}

void TWavSubEditor::PaintBoxMouseMove(TWavPaintBox *Box, int X, int)
{
    const int32_t selStart = GetSelStart(), selStop = GetSelStop();
    if (FDragging) {
        int direction = 0;
        // Scrolling needs a zoomed view and frames left beyond the side the pointer is at;
        // otherwise the drag goes on as a normal one.
        if (SelectEnabled && GetZoomFactor() > 1) {
            if (X > Box->width() - AutoScrollMargin && GetViewStop() < FNumSamples - 1)
                direction = 1;
            else if (X < AutoScrollMargin && GetViewStart() > 0)
                direction = -1;
        }
        FAutoScroll = direction;
        if (direction != 0) {
            if (!AutoScrollTimer->isActive())
                AutoScrollTimer->start();
            // While the view scrolls, the timer's handler extends the selection, so the move
            // itself stores nothing.
            return;
        }
        AutoScrollTimer->stop();
        const int screenX = Box->mapToGlobal(QPoint(X, 0)).x();
        if (FStartEdge) {
            int32_t f = PixelToFrameClamped(X);
            if (f != selStart) {
                // The start edge cannot pass the stop edge; it halts one frame before it.
                if (f >= selStop)
                    f = selStop - 1;
                StoreSelection(f, selStop);
            }
            ShowEdgeHint(true, screenX);
        } else if (FStopEdge) {
            // The stop of a selection is its last selected frame, so the frame under the pointer
            // is the first one outside.
            int32_t f = PixelToFrameClamped(X) - 1;
            if (f <= selStart)
                f = selStart + 1;
            StoreSelection(selStart, f);
            ShowEdgeHint(false, screenX);
        } else if (SelectEnabled) {
            const int32_t f = PixelToFrameClamped(X);
            // The anchor may end up on either side: from anchor 100, a pointer at 160 selects 100
            // to 159 and a pointer at 40 selects 40 to 99.
            StoreSelection(std::min(FAnchorFrame, f), std::max(FAnchorFrame, f) - 1);
        }
        FLastX = X;
        Redraw();
        return;
    }

    // Hovering: near an edge of the selection that edge can be taken.
    if (selStart >= 0 && selStart < selStop) {
        // An edge can be taken within three pixels, converted to frames: 6 frames when 1000 frames
        // fill 500 pixels. At high zoom or on a coarse grid the difference can be 0, so at least
        // one frame is allowed.
        const int32_t tolerance = std::max(PixelToFrame(13) - PixelToFrame(10), 1);
        const int32_t f = PixelToFrame(X);
        const int screenX = Box->mapToGlobal(QPoint(X, 0)).x();
        // The start edge is tested first and therefore wins when both edges of a short selection
        // are within reach.
        if (selStart - tolerance <= f && f <= selStart + tolerance) {
            SetPaneCursors(Qt::SplitHCursor);
            FStartEdge = true;
            FStopEdge = false;
            ShowEdgeHint(true, screenX);
            return;
        }
        if (selStop - tolerance <= f && f <= selStop + tolerance) {
            SetPaneCursors(Qt::SplitHCursor);
            FStopEdge = true;
            FStartEdge = false;
            ShowEdgeHint(false, screenX);
            return;
        }
    }
    SetPaneCursors(SelectEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Clearing both flags is what makes the next press begin a new selection instead of moving an
    // edge.
    FStartEdge = FStopEdge = false;
    RemoveEdgeHint();
}

void TWavSubEditor::PaintBoxMouseUp(TWavPaintBox *Box, Qt::MouseButton Button, int X, int Y)
{
    if (Button == Qt::LeftButton) {
        if (FJustDoubleClicked) {
            FJustDoubleClicked = false;
        } else if (FDragging) {
            FDragging = false;
            bool selectionChanged = true;
            if (FEdgeDragged) {
                // The edge stays where it was dropped; the cursor too.
            } else if (SelectEnabled) {
                const int32_t f = PixelToFrameClamped(X);
                // A move of one pixel still counts as a click, so a slightly unsteady hand does
                // not make a tiny selection.
                if (std::abs(X - FAnchorX) > 1) {
                    StoreSelection(std::min(FAnchorFrame, f), std::max(FAnchorFrame, f) - 1);
                    SetNeedle(GetSelStart());
                } else {
                    // A plain click removes the selection and sends the cursor to the clicked
                    // frame.
                    StoreSelection(-1, -1);
                    SetNeedle(f);
                }
            } else {
                SetNeedle(PixelToFrameClamped(X));
                selectionChanged = false;
            }
            if (selectionChanged) {
                Redraw();
                if (OnSelectionChanged)
                    OnSelectionChanged(this);
            }
            SetPaneCursors(SelectEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
    }
    // The flags are copied and cleared before the handlers run, so a handler that starts its own
    // event loop finds no click pending. This part runs on the release of any button and also ends
    // auto-scroll.
    const bool shiftClick = FShiftClick, ctrlClick = FCtrlClick;
    FShiftClick = FCtrlClick = false;
    FAutoScroll = 0;
    AutoScrollTimer->stop();
    if (shiftClick && OnShiftClick)
        OnShiftClick(Box, X, Y);
    else if (ctrlClick && OnCtrlClick)
        OnCtrlClick(Box, X, Y);
}

// The double click's own press and release are passed over, and the first
// click's cursor move is dropped.
void TWavSubEditor::PaintBoxDblClick()
{
    if (!AllowDoubleClick)
        return;
    if (OnDoubleClick)
        OnDoubleClick(this);
    FJustDoubleClicked = true;
    FDragging = false;
    SetNeedleTimer->stop();
}

void TWavSubEditor::SetPaneCursors(Qt::CursorShape Shape)
{
    LPaintBox->setCursor(Shape);
    RPaintBox->setCursor(Shape);
}

// Abandons whatever the mouse was doing without calling a handler or touching the selection. A
// waiting needle is dropped, but a needle message already posted still arrives.
void TWavSubEditor::ResetMouseState()
{
    FDragging = FTimeDragging = false;
    FShiftClick = FCtrlClick = false;
    FStartEdge = FStopEdge = FEdgeDragged = false;
    FJustDoubleClicked = false;
    FAutoScroll = 0;
    AutoScrollTimer->stop();
    SetNeedleTimer->stop();
    RemoveEdgeHint();
}

// ---- the cursor's needle ------------------------------------------------------------------------

void TWavSubEditor::SetNeedle(int32_t Frame)
{
    // When double clicks are allowed the cursor waits for the timer, which gives PaintBoxDblClick
    // time to cancel the move. A later click overwrites the frame and starts the wait again, so
    // the last one counts.
    if (AllowDoubleClick) {
        FNeedleFrame = Frame;
        SetNeedleTimer->start();
    } else {
        PostSetNeedle(Frame);
    }
}

void TWavSubEditor::SetNeedleTimerTimer()
{
    // Stopped by hand, so that one click gives one message even if the timer repeats.
    SetNeedleTimer->stop();
    PostSetNeedle(FNeedleFrame);
}

void TWavSubEditor::PostSetNeedle(int Param2)
{
    // The queue lets the current mouse handler finish before the cursor moves. Qt takes ownership
    // of the event and deletes it, so it must come from the heap.
    QCoreApplication::postEvent(this, new TSubEditorMessageEvent(NeedleMessage, Param2));
}

void TWavSubEditor::WMSetNeedle(int Param1, int Param2)
{
    if (Param1 != NeedleMessage)
        return;
    if (Param2 >= 0) {
        SetPosition(Param2);
        if (OnPositionChanged)
            OnPositionChanged(this);
    } else {
        // A negative frame means no new position: the manager is put back to the view's own
        // position and no handler is called.
        FManager->SetPosition(FPosition);
    }
}

bool TWavSubEditor::event(QEvent *Event)
{
    if (Event->type() == SubEditorMessage) {
        const auto *m = static_cast<TSubEditorMessageEvent *>(Event);
        WMSetNeedle(m->Param1, m->Param2);
        return true;
    }
    return QWidget::event(Event);
}

// ---- auto-scroll -------------------------------------------------------------------------------------

void TWavSubEditor::AutoScrollTimerTimer()
{
    const int32_t start = GetViewStart(), stop = GetViewStop();
    // This is one less than the number of frames shown; adding it to the new start keeps the span
    // unchanged.
    const int32_t w = stop - start;
    if (w < 1 || FAutoScroll == 0)
        return;
    // Each tick moves a fiftieth of the view, 200 frames for a width of 10000, and at least one
    // frame when zoomed far in.
    const int32_t step = std::max(1, w / 50);
    if (FAutoScroll < 0) {
        const int32_t newStart = std::max(0, start - step);
        SetView(newStart, newStart + w);
        // The view has to move first, because the pixel is converted through the new view. The
        // edge at the scrolling side then follows, while the other edge stays.
        StoreSelection(PixelToFrameClamped(1), GetSelStop());
    } else {
        const int32_t newStop = std::min(FNumSamples - 1, stop + step);
        SetView(newStop - w, newStop);
        StoreSelection(GetSelStart(), PixelToFrameClamped(LPaintBox->width() - 1) - 1);
    }
    Redraw();
}

// ---- the time pane ------------------------------------------------------------------------------------

void TWavSubEditor::TimePaintBoxMouseDown(Qt::MouseButton Button, int X)
{
    if (Button != Qt::LeftButton)
        return;
    FTimeDragging = true;
    FLastX = X;
}

void TWavSubEditor::TimePaintBoxMouseMove(int X)
{
    if (!FTimeDragging)
        return;
    const int32_t start = GetViewStart(), stop = GetViewStop();
    if (start <= 0 && stop >= FNumSamples - 1)
        return; // the whole wave is in view
    const int32_t w = stop - start;
    // Both columns are converted through the same view, so the difference is the distance dragged
    // in frames. Dragging right makes it negative and the wave follows the pointer: with 1000
    // frames from 1000 on over 500 pixels, moving from 100 to 110 gives -20 and a new start of
    // 980.
    const int32_t shift = PixelToFrame(FLastX) - PixelToFrame(X);
    // The sum is formed in 64 bits so that it cannot overflow. The upper bound keeps the full span
    // inside the wave, so a drag past the end does not shrink the view.
    const int32_t newStart = std::clamp<int64_t>(int64_t(start) + shift, 0, std::max(FNumSamples - 1 - w, 0));
    FLastX = X;
    if (newStart != start) {
        SetView(newStart, newStart + w);
        Redraw();
        UpdateTimeBar();
    }
}

void TWavSubEditor::TimePaintBoxMouseUp()
{
    FTimeDragging = false;
    Redraw();
}

// ---- the selection-edge hint ----------------------------------------------------------------------------

void TWavSubEditor::ShowEdgeHint(bool StartEdge, int ScreenX)
{
    auto *hint = static_cast<TEdgeHintWindow *>(FHint.data());
    // A window shows one edge for its whole life, so a change of edge replaces it. The local
    // pointer is cleared because its window has just been deleted.
    if (hint && hint->StartEdge() != StartEdge) {
        RemoveEdgeHint();
        hint = nullptr;
    }
    if (!hint) {
        // The setting is read when a window is about to be made, not on each move. With hints off
        // the edge can still be dragged.
        if (!ReadExtraEditorHints())
            return;
        const QImage mark = SubEditorGlyph(StartEdge ? TSubEditorGlyph::MarkStart : TSubEditorGlyph::MarkStop);
        hint = new TEdgeHintWindow(
            mark, FTexts->GetText(StartEdge ? QStringLiteral("HintStartMove") : QStringLiteral("HintStopMove")),
            StartEdge);
        FHint = hint;
    }
    const int top = std::max(0, LRPanel->mapToGlobal(QPoint(0, 0)).y() - hint->height());
    // The start hint extends to the right of the pointer and the stop hint ends at it: at ScreenX
    // = 600 the latter covers 450 to 600. Both sit above the panel, but not above the top of the
    // screen.
    hint->move(StartEdge ? ScreenX : ScreenX - HintWidth, top);
    hint->show();
}

void TWavSubEditor::RemoveEdgeHint()
{
    if (FHint)
        delete FHint.data();
}
