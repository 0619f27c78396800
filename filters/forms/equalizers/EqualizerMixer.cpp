/*
 * Draws equalizer sliders with their response curve and turns mouse input into new gains and
 * frequencies. Painting stores the rectangles of the tracks, frequency boxes and knobs, and the
 * hit test and the drags work from those, so they follow the last paint and not the latest values.
 * A press picks an item, moves and timer ticks feed it to DragSlider, and that changes the shared
 * slider block, rebuilds the response, asks for a repaint and calls the owner. Zooming widens the
 * inner panel inside a fixed viewport, and the scroll bar slides it.
 */
#include "filters/forms/equalizers/EqualizerMixer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// A box that hands its painting and mouse to the editor.
class TMixerBox final : public QWidget {
public:
    TMixerBox(QWidget *Parent, std::function<void(QPainter &)> Paint) : QWidget(Parent), FPaint(std::move(Paint)) {}
    std::function<void(Qt::MouseButton, const QPoint &)> OnDown;
    std::function<void(const QPoint &)> OnMove;
    std::function<void(Qt::MouseButton)> OnUp;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        FPaint(p);
    }
    void mousePressEvent(QMouseEvent *E) override
    {
        // The callbacks may be empty: the axis box sets none and simply ignores the mouse.
        if (OnDown)
            OnDown(E->button(), E->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent *E) override
    {
        if (OnMove)
            OnMove(E->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent *E) override
    {
        if (OnUp)
            OnUp(E->button());
    }

private:
    std::function<void(QPainter &)> FPaint;
};

constexpr int AxisWidth = 46;
constexpr int ScrollHeight = 16;

// Makes a timer that fires once per start by stopping itself. Starting it again during the wait
// begins the 110 ms anew, so the box is repainted 110 ms after the last request of a burst.
QTimer *PaintTimer(QWidget *Owner, QWidget *Box)
{
    auto *t = new QTimer(Owner);
    t->setInterval(110);
    QObject::connect(t, &QTimer::timeout, Owner, [t, Box] {
        t->stop();
        Box->update();
    });
    return t;
}

} // namespace

TEqualizerMixer::TEqualizerMixer(TEqualizerSliderBlock &Block, float *Response, QWidget *Parent)
    : QWidget(Parent), FBlock(Block), FResponse(Response)
{
    AxisPaintBox = new TMixerBox(this, [this](QPainter &p) { AxisPaintBoxPaint(p); });
    SliderParentPanel = new QWidget(this);
    SliderPanel = new QWidget(SliderParentPanel);
    auto *box = new TMixerBox(SliderPanel, [this](QPainter &p) { SliderPaintBoxPaint(p); });
    box->OnDown = [this](Qt::MouseButton b, const QPoint &p) { SliderPaintBoxMouseDown(b, p); };
    box->OnMove = [this](const QPoint &p) { SliderPaintBoxMouseMove(p); };
    box->OnUp = [this](Qt::MouseButton b) { SliderPaintBoxMouseUp(b); };
    // Moves must arrive with no button held too, so that the cursor can change over knobs and
    // frequency boxes.
    box->setMouseTracking(true);
    SliderPaintBox = box;
    ScrollBar = new QScrollBar(Qt::Horizontal, this);
    // The scroll position is in thousandths of the hidden width, so the range need not change with
    // zoom or window size.
    ScrollBar->setRange(0, 1000);
    ScrollBar->hide();
    connect(ScrollBar, &QScrollBar::valueChanged, this, [this] { ScrollBarChange(); });
    MouseTimer = new QTimer(this);
    MouseTimer->setInterval(110);
    connect(MouseTimer, &QTimer::timeout, this, [this] { MouseTimerTimer(); });
    SliderPaintBoxPaintTimer = PaintTimer(this, SliderPaintBox);
    AxisPaintBoxPaintTimer = PaintTimer(this, AxisPaintBox);
    setAutoFillBackground(true);
}

void TEqualizerMixer::BuildCurve()
{
    BuildEqualizerCurve(FBlock, Frequency, FResponse);
}

void TEqualizerMixer::Invalidate()
{
    SliderPaintBoxPaintTimer->start();
    AxisPaintBoxPaintTimer->start();
}

void TEqualizerMixer::SetZoom(int Value)
{
    FZoom = std::clamp(Value, 1, 64);
    ScrollBar->setVisible(FZoom > 1);
    // The layout comes before the scroll step, because the panel must have its new width before it
    // is moved.
    FormResize();
    ScrollBarChange();
}

void TEqualizerMixer::resizeEvent(QResizeEvent *)
{
    FormResize();
}

void TEqualizerMixer::FormResize()
{
    // The scroll bar's strip is taken from both the axis and the slider viewport. Their heights
    // must stay equal, as the axis labels are placed with the slider box's YOf.
    const int scroll = FZoom > 1 ? ScrollHeight : 0;
    AxisPaintBox->setGeometry(0, 0, AxisWidth, height() - scroll);
    SliderParentPanel->setGeometry(AxisWidth, 0, std::max(width() - AxisWidth, 1), height() - scroll);
    ScrollBar->setGeometry(AxisWidth, height() - ScrollHeight, std::max(width() - AxisWidth, 1), ScrollHeight);
    const int w = SliderParentPanel->width(), h = SliderParentPanel->height();
    SliderPanel->resize(FZoom == 1 ? w : FZoom * w, h);
    SliderPaintBox->setGeometry(0, 0, SliderPanel->width(), h);
    Invalidate();
}

void TEqualizerMixer::ScrollBarChange()
{
    if (FZoom > 1) {
        const double w = SliderParentPanel->width();
        // The hidden part is (zoom - 1) viewports wide. With zoom 4, a viewport of 500 pixels and
        // the bar at 500, the panel moves left by 0.5 * 3 * 500 = 750; at 1000 it moves 1500,
        // which brings its right edge to the viewport's.
        SliderPanel->move(-int(std::nearbyint(ScrollBar->value() / 1000.0 * (FZoom - 1) * w)), 0);
    } else {
        // Resetting a nonzero value signals valueChanged and enters this method once more; that
        // call finds 0 already set, so it goes no deeper.
        ScrollBar->setValue(0);
        SliderPanel->move(0, 0);
    }
    if (OnScroll)
        OnScroll();
}

int TEqualizerMixer::XOf(double Hz) const
{
    const double w = SliderPaintBox->width() - 1;
    // The fraction of half the rate is stretched to 1..10 before the logarithm, so 0 Hz has a
    // finite place. At 44100 Hz and a box 511 wide, 2450 Hz gives log10(2) * 500 + 5, about 156,
    // though it is only a ninth of the 22050 Hz at x 505.
    return int(std::nearbyint(std::log10(Hz / Frequency * 2.0 * 9.0 + 1.0) * (w - 10.0) + 5.0));
}

int TEqualizerMixer::YOf(double Db) const
{
    const int h = SliderPaintBox->height() - 1;
    const double d = (h - 23) / 2.0;
    // For a height of 224, h is 223 and d is 100: +Range lands at 20, 0 dB at 115 and -Range at
    // 210. The max avoids a division by zero when the range is 0, and the clamp holds levels
    // beyond the range at the box's edges.
    const int y = int(std::nearbyint(d + 15.0 - (d - 5.0) * Db / std::max(FBlock.Range, 1)));
    return std::clamp(y, 0, std::max(h, 0));
}

int TEqualizerMixer::GridStep() const
{
    return FBlock.Range <= 30 ? 5 : FBlock.Range <= 60 ? 10 : 20;
}

// The grid in Hz that a dragged frequency snaps to; it gets finer with zoom, as a pixel then
// covers fewer Hz.
int TEqualizerMixer::Step() const
{
    return FZoom == 1 ? 100 : FZoom <= 4 ? 50 : 10;
}

void TEqualizerMixer::SliderPaintBoxPaint(QPainter &Canvas)
{
    const int w = SliderPaintBox->width(), h = SliderPaintBox->height();
    if (!SliderPaintBox->isVisible() || w < 5 || h < 5)
        return;
    Canvas.fillRect(0, 0, w, h, QColor(236, 236, 236));
    const int range = FBlock.Range;
    // Kept for DragSlider, which turns a y position back into a gain between these two.
    FTop = YOf(range);
    FBottom = YOf(-range);
    const double half = Frequency / 2.0;
    const int x0 = XOf(0), x1 = XOf(half);

    QPen dotted(Qt::gray, 1, Qt::DotLine);
    Canvas.setPen(dotted);
    for (int db = -range; db <= range; db += GridStep())
        Canvas.drawLine(x0, YOf(db), x1, YOf(db));

    const int count = std::clamp(FBlock.NumSlider, 0, int(TEqualizerSliderBlock::MaxSliders));
    for (int n = 0; n < TEqualizerSliderBlock::MaxSliders; ++n) {
        // Every slot is emptied first, including those past the current count, so a removed or
        // undrawn slider leaves no old rectangle to be hit.
        FTrack[n] = FFreqBox[n] = FKnob[n] = QRect();
        if (n >= count || FBlock.Freq[n] > Frequency)
            continue;
        const int x = XOf(FBlock.Freq[n]) - 5;
        FTrack[n] = QRect(x, FTop - 4, 10, FBottom - FTop + 8);
        FFreqBox[n] = QRect(x, FBottom + 5, 10, 7);
        FKnob[n] = QRect(x, YOf(FBlock.Gain[n]) - 5, 10, 10);
        // The track: a raised bar of 3 pixels in the middle of the column.
        const QRect bar(x + 4, FTrack[n].top(), 3, FTrack[n].height());
        Canvas.fillRect(bar, QColor(160, 160, 160));
        Canvas.setPen(Qt::white);
        Canvas.drawLine(bar.topLeft(), bar.bottomLeft());
        Canvas.setPen(QColor(96, 96, 96));
        Canvas.drawLine(bar.topRight(), bar.bottomRight());
        Canvas.fillRect(FFreqBox[n], QColor(0, 160, 0));
        Canvas.fillRect(FKnob[n], QColor(0, 0, 200));
        // The frequency in kHz above the track, kept inside the box.
        QString text = QString::number(FBlock.Freq[n] / 1000.0, 'f', FZoom == 1 ? 1 : 2);
        // The test for the point protects whole numbers: "10.0" loses its zero, then its point,
        // and stays "10". Zoomed in, 1250 Hz reads "1.25".
        while (text.contains(QLatin1Char('.')) && text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        const int tw = Canvas.fontMetrics().horizontalAdvance(text);
        const int tx = std::clamp(x + 5 - tw / 2, 0, std::max(w - tw, 0));
        Canvas.setPen(Qt::black);
        Canvas.drawText(tx, std::max(FTop - 6, Canvas.fontMetrics().ascent()), text);
    }

    // The curve, relative to the volume.
    const int n = std::min(FBlock.Points(), int(TEqualizerSliderBlock::MaxPoints));
    if (count > 0 && n > 0) {
        const double vol = std::pow(10.0, FBlock.Volume / 20.0);
        QPolygon line;
        line.reserve(n);
        for (int k = 0; k < n; ++k) {
            // The response holds linear gains, so dividing by the volume's factor takes the volume
            // out: a gain of 2 with a volume of 6 dB draws at about 0 dB. The floor of 1e-6, or
            // -120 dB, keeps the logarithm away from zero.
            const double g = std::max(double(FResponse[k]) / vol, 1e-6);
            line << QPoint(XOf(double(k) / n * half), YOf(20.0 * std::log10(g)));
        }
        Canvas.setPen(QPen(Qt::red, 3));
        Canvas.drawPolyline(line);
    }
}

void TEqualizerMixer::AxisPaintBoxPaint(QPainter &Canvas)
{
    const int w = AxisPaintBox->width();
    Canvas.fillRect(0, 0, w, AxisPaintBox->height(), QColor(236, 236, 236));
    Canvas.setPen(Qt::black);
    const QFontMetrics fm = Canvas.fontMetrics();
    const int range = FBlock.Range;
    // The levels sit where the slider box has them.
    for (int db = -range; db <= range; db += GridStep()) {
        const QString text = QString::number(db) + QStringLiteral(" dB");
        Canvas.drawText(w - 3 - fm.horizontalAdvance(text), YOf(db) + fm.ascent() / 2 - 1, text);
    }
    const QString khz = QStringLiteral("kHz");
    Canvas.drawText(w - 3 - fm.horizontalAdvance(khz), std::max(YOf(range) - 8, fm.ascent()), khz);
}

// Knobs are tested before tracks because each knob lies on its own track. Where items of the same
// kind overlap, the lower slider number wins.
int TEqualizerMixer::HitTest(const QPoint &P) const
{
    const int count = std::clamp(FBlock.NumSlider, 0, int(TEqualizerSliderBlock::MaxSliders));
    for (int n = 0; n < count; ++n)
        if (FKnob[n].contains(P))
            return n + 1;
    for (int n = 0; n < count; ++n)
        if (FFreqBox[n].contains(P))
            return n + 101;
    for (int n = 0; n < count; ++n)
        if (FTrack[n].contains(P))
            return n + 201;
    return 0;
}

void TEqualizerMixer::DragSlider(int X, int Y, int Item, int Ref)
{
    const int range = FBlock.Range;
    if (Item >= 1 && Item <= 99) {
        int &gain = FBlock.Gain[Item - 1];
        const double span = FBottom - FTop;
        // The inverse of YOf between the two stored ends: with a range of 12, top 20 and bottom
        // 210, y 115 gives 12 - 24 * 95 / 190 = 0 dB. Dragging past an end holds the gain at that
        // limit.
        if (span > 0)
            gain = std::clamp(int(std::nearbyint(range + 2.0 * range * (FTop - Y) / span)), -range, range);
    } else if (Item >= 101 && Item <= 199) {
        const int e = Item - 101;
        const double b = SliderPaintBox->width();
        const int step = Step();
        // Undoes the logarithmic scale of XOf. The next line cuts the result down to a multiple of
        // the step, such as 1234 to 1200 Hz at a step of 100.
        int f = int(std::nearbyint((std::pow(10.0, (X - 5) / (b - 10.0)) - 1.0) / 9.0 * Frequency / 2.0));
        f = f / step * step;
        // The highest multiple of the step within half the rate: 22050 becomes 22000 at a step of
        // 100.
        const int top = Frequency / 2 / step * step;
        // A slider is held one step away from its neighbours, which keeps the frequencies in
        // ascending order while it is dragged.
        if (e + 1 < FBlock.NumSlider)
            f = std::min(f, FBlock.Freq[e + 1] - step);
        if (e > 0)
            f = std::max(f, FBlock.Freq[e - 1] + step);
        FBlock.Freq[e] = std::clamp(f, 0, top);
    } else if (Item >= 201 && Item <= 299 && Ref > 0) {
        int &gain = FBlock.Gain[Item - 201];
        // One dB per call, up while the pointer is above the reference and down otherwise. The
        // reference stays where the knob was at the press, so the knob's own movement does not
        // turn the direction round.
        gain = std::clamp(gain + (Y < Ref ? 1 : -1), -range, range);
    } else {
        return;
    }
    BuildCurve();
    Invalidate();
    if (OnCurveChange)
        OnCurveChange();
}

void TEqualizerMixer::SliderPaintBoxMouseDown(Qt::MouseButton, const QPoint &P)
{
    FDragItem = HitTest(P);
    FLastPos = P;
    FRef = 0;
    FTicks = 0;
    if (FDragItem >= 201) {
        FRef = FKnob[FDragItem - 201].center().y();
        MouseTimer->start();
    }
    // The press itself already acts: a knob jumps to the pointer's height, and a track gives its
    // first step before the timer has ticked.
    if (FDragItem)
        DragSlider(P.x(), P.y(), FDragItem, FRef);
}

void TEqualizerMixer::SliderPaintBoxMouseMove(const QPoint &P)
{
    const int item = HitTest(P);
    SliderPaintBox->setCursor(item >= 1 && item <= 199 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!FDragItem)
        return;
    FLastPos = P;
    // Ref 0: dragging along a track changes nothing.
    DragSlider(P.x(), P.y(), FDragItem, 0);
}

void TEqualizerMixer::SliderPaintBoxMouseUp(Qt::MouseButton Button)
{
    // The drag is ended and the timer stopped before the owner is called, so a callback that runs
    // its own event loop, such as a menu, sees no further gain steps.
    const bool held = FDragItem != 0;
    FDragItem = 0;
    MouseTimer->stop();
    if (held && OnDragEnd)
        OnDragEnd(Button);
}

// With the step given at the press, holding a track for ten ticks, about 1.1 seconds, moves the
// gain by up to 7 dB: one at the press and one for each of ticks 5 to 10.
void TEqualizerMixer::MouseTimerTimer()
{
    // Held on a track: a step every tick from about half a second on.
    if (++FTicks >= 5 && FDragItem)
        DragSlider(FLastPos.x(), FLastPos.y(), FDragItem, FRef);
}
