#pragma once
// The suite's own slider: a shaded groove, an optional scale and a bevelled
// thumb with a grip. The thumb moves by dragging, by a deferred one-step click
// beside it (so that a double click can be told apart), by auto-repeat while
// the button is held beside it, and by the keyboard. Small floating windows
// show the value while it changes and the hint text on focus.

#include "foundation/forms/controls/VclxTypes.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

// A small borderless tooltip-coloured window with one line of text.
class TVclxTrackBarHint : public QWidget {
    Q_OBJECT
public:
    TVclxTrackBarHint(const QString &text, bool framed, int margin);
    QString Text() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QLabel *m_label;
    bool m_framed;
};

class TVclxHTrackBar : public QWidget {
    Q_OBJECT
public:
    explicit TVclxHTrackBar(QWidget *parent = nullptr);
    ~TVclxHTrackBar() override;

    int Min() const { return m_min; }
    void SetMin(int v);
    int Max() const { return m_max; }
    void SetMax(int v);
    int Pos() const { return m_pos; }
    // Not clamped: a value outside Min..Max is stored as given.
    void SetPos(int v);
    int Step() const { return m_step; }
    void SetStep(int v) { m_step = v; }
    int Axis() const { return m_axis; }
    void SetAxis(int v);
    QColor ThumbColor() const { return m_thumbColor; }
    void SetThumbColor(const QColor &c);
    int ThumbSize() const { return m_thumbSize; }
    void SetThumbSize(int v);
    QColor Color() const { return m_color; }
    void SetColor(const QColor &c);

    bool ShowPosHint() const { return m_showPosHint; }
    void SetShowPosHint(bool v);
    int ShowPosHintInterval() const { return m_showPosHintInterval; }
    void SetShowPosHintInterval(int ms) { m_showPosHintInterval = ms; }
    bool ShowFocusHint() const { return m_showFocusHint; }
    void SetShowFocusHint(bool v);
    int ShowFocusHintInterval() const { return m_showFocusHintInterval; }
    void SetShowFocusHintInterval(int ms) { m_showFocusHintInterval = ms; }
    QString Hint() const { return toolTip(); }
    void SetHint(const QString &h) { setToolTip(h); }
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool v) { setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus); }

    // Used by the vertical bar's constructor.
    void SetVertical(bool vertical);
    bool IsVertical() const { return !m_horizontal; }

    // Ends focus handling when the control has the focus.
    void ReleaseFocus();
    bool Focused() const { return hasFocus(); }

    // Thumb offset in pixels from the start of the track (as drawn now).
    int ThumbOffset();
    // The floating windows while they exist (else null).
    TVclxTrackBarHint *PosHintWindow() const { return m_posHint; }
    TVclxTrackBarHint *FocusHintWindow() const { return m_focusHint; }

    TNotifyEvent OnChange;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick; // forms reset the slider to its default with it

    // Timer handlers.
    void AutoRepeatTimerTimer();
    void BlinkTimerTimer();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    int Extent() const { return m_horizontal ? width() : height(); }
    int Span() const { return Extent() - m_thumbSize - 1; }
    int ValueToOffset(double v) const;
    void RecomputeOffset();
    void MouseDown(int c);
    // Pos ± Step, snapped towards zero to a multiple of Step and clamped.
    int SteppedPos(int direction) const;
    void ShowPosHintWindow();
    void ShowFocusHintWindow();
    void RemovePosHint();
    void RemoveFocusHint();
    void DrawThumb(QPainter &p);
    // The pixels the thumb covers at offset Off.
    QRect ThumbRect(int Off) const;
    // Draws the groove and scale into m_track when what they show changed.
    void UpdateTrackPicture();

    bool m_horizontal = true;
    int m_thumbOffset = 0;
    int m_pos = 0;
    int m_dragAnchor = -1;
    QColor m_thumbColor{74, 156, 222};
    int m_thumbSize = 16;
    int m_min = 0;
    int m_max = 100;
    int m_step = 1;
    int m_axis = 0;
    QColor m_color{192, 192, 192};
    bool m_offsetDirty = true;
    bool m_doubleClicked = false;
    QTimer *m_autoRepeatTimer;
    int m_autoRepeatTicks = 0;
    int m_autoRepeatDirection = 0;
    bool m_autoRepeated = false;
    QTimer *m_blinkTimer = nullptr;
    bool m_blinkBright = false;
    bool m_paintedOnce = false;
    bool m_showFocusHint = false;
    int m_showFocusHintInterval = 3000;
    QPointer<TVclxTrackBarHint> m_focusHint;
    QTimer *m_focusHintTimer;
    bool m_showPosHint = false;
    int m_showPosHintInterval = 2000;
    QPointer<TVclxTrackBarHint> m_posHint;
    QTimer *m_posHintTimer;
    // The groove and scale as drawn last: a moving thumb only copies the
    // pixels it leaves back from it.
    QPixmap m_track;
    struct TTrackKey {
        QSize size;
        qreal dpr = 0;
        QRgb color = 0;
        int axis = 0, min = 0, max = 0, thumbSize = 0;
        bool horizontal = true;
        bool operator==(const TTrackKey &) const = default;
    } m_trackKey;
};
