#pragma once
// The vertical fader of a mixer strip: a groove with eleven ticks and a
// thumb; a press above or below the thumb steps by one and repeats while
// held; the position shows in a small hint window above the thumb.

#include "foundation/forms/controls/VclxTypes.h"

#include <QPointer>
#include <QWidget>

class QTimer;
class TVclxTrackBarHint;

class TAudioMixerElementSlider : public QWidget {
public:
    explicit TAudioMixerElementSlider(QWidget *Parent = nullptr);
    ~TAudioMixerElementSlider() override;

    int Min() const { return m_min; }
    void SetMin(int Value);
    int Max() const { return m_max; }
    void SetMax(int Value);
    int Position() const { return m_pos; }
    // Clamped to Min..Max; shows the position hint.
    void SetPosition(int Value);
    bool HasFocus() const { return m_hasFocus; }
    void SetHasFocus(bool Value);
    bool ShowPosHint() const { return m_showPosHint; }
    void SetShowPosHint(bool Value);
    TVclxTrackBarHint *PosHintWindow() const;

    static constexpr int ThumbHeight = 11;
    // Top of the thumb for a position, and the position of a thumb top.
    int ThumbTop(int Pos) const;
    int PosOfTop(int Top) const;

    TNotifyEvent OnChange;
    TNotifyEvent OnMouseClick;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void ChangePosition(int Value); // as SetPosition, and OnChange when it moved
    void ShowHint();
    void HideHint();
    int TrackSpan() const { return height() - ThumbHeight; }

    int m_min = 0, m_max = 100, m_pos = 0;
    bool m_hasFocus = false, m_showPosHint = false;
    bool m_dragging = false;
    int m_dragOffset = 0;
    int m_repeatStep = 0;
    QTimer *m_repeatTimer, *m_delayTimer, *m_hintTimer;
    QPointer<TVclxTrackBarHint> m_hint;
};
