#pragma once
// The graphic equalizer's curve editor: its control points as vertical
// sliders on a logarithmic frequency axis, dragged by gain (the knob, or
// held on the track in 1 dB steps) and by frequency (the box under the
// track), and the response made from them. It owns no settings: the slider
// block and the response are the equalizer's.

#include "filters/core/equalizers/EqualizerCurve.h"

#include <QRect>
#include <QWidget>

#include <functional>

class QPainter;
class QScrollBar;
class QTimer;

class TEqualizerMixer : public QWidget {
public:
    // Response: room for TEqualizerSliderBlock::MaxPoints gains.
    TEqualizerMixer(TEqualizerSliderBlock &Block, float *Response, QWidget *Parent = nullptr);

    // The sample rate in Hz; sliders above it are neither drawn nor hit.
    int Frequency = 44100;
    int Zoom() const { return FZoom; }
    // 1..64; the scroll bar shows while zoomed.
    void SetZoom(int Value);

    // Recomputes the response from the slider block.
    void BuildCurve();
    // Asks both boxes to repaint through their timers, so bursts of changes
    // paint once.
    void Invalidate();

    std::function<void()> OnCurveChange;
    std::function<void(Qt::MouseButton Button)> OnDragEnd;
    std::function<void()> OnScroll;

    // Screen mapping of the slider box: x of a frequency (0 Hz at 5, half
    // the rate at the width less 5), y of a level (+Range at 20, -Range at
    // the height less 13).
    int XOf(double Hz) const;
    int YOf(double Db) const;
    // The item under a point: knob 1..99, frequency box 101..199, track
    // 201..299 (slider numbers from 1), 0 none.
    int HitTest(const QPoint &P) const;
    // Moves Item to the point (Ref: the knob's centre when a track was
    // pressed), then rebuilds, repaints and tells the owner.
    void DragSlider(int X, int Y, int Item, int Ref);

    QScrollBar *ScrollBar = nullptr;
    QWidget *AxisPaintBox = nullptr;
    QWidget *SliderParentPanel = nullptr;
    QWidget *SliderPanel = nullptr;
    QWidget *SliderPaintBox = nullptr;
    QTimer *MouseTimer = nullptr;
    QTimer *SliderPaintBoxPaintTimer = nullptr;
    QTimer *AxisPaintBoxPaintTimer = nullptr;

    void SliderPaintBoxPaint(QPainter &Canvas);
    void AxisPaintBoxPaint(QPainter &Canvas);
    void SliderPaintBoxMouseDown(Qt::MouseButton Button, const QPoint &P);
    void SliderPaintBoxMouseMove(const QPoint &P);
    void SliderPaintBoxMouseUp(Qt::MouseButton Button);
    void MouseTimerTimer();
    void ScrollBarChange();
    void FormResize();

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    int Step() const;
    // The level grid: every 5, 10 or 20 dB by the range.
    int GridStep() const;

    TEqualizerSliderBlock &FBlock;
    float *FResponse;
    int FZoom = 1;
    int FDragItem = 0;
    QPoint FLastPos;
    int FRef = 0;
    int FTicks = 0;
    int FTop = 20, FBottom = 0; // y of +Range and -Range at the last paint
    QRect FTrack[TEqualizerSliderBlock::MaxSliders], FFreqBox[TEqualizerSliderBlock::MaxSliders],
        FKnob[TEqualizerSliderBlock::MaxSliders];
};
