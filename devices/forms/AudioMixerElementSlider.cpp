/*
 * Draws and operates a vertical fader with the maximum at the top. Dragging and the repeat timer
 * both go through ChangePosition, which clamps by way of SetPosition and fires OnChange when the
 * position really moved; SetPosition alone never fires it. ThumbTop and PosOfTop convert between
 * positions and pixels for painting, hit testing and dragging, so the two must stay inverse to
 * each other. The hint is a separate window that is replaced at each SetPosition and closed by a
 * timer.
 */
#include "devices/forms/AudioMixerElementSlider.h"

#include "foundation/forms/controls/VclxHTrackBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

TAudioMixerElementSlider::TAudioMixerElementSlider(QWidget *Parent)
    : QWidget(Parent), m_repeatTimer(new QTimer(this)), m_delayTimer(new QTimer(this)), m_hintTimer(new QTimer(this))
{
    resize(23, 200);
    setFocusPolicy(Qt::NoFocus);
    m_delayTimer->setSingleShot(true);
    m_delayTimer->setInterval(500);
    m_repeatTimer->setInterval(55);
    m_hintTimer->setSingleShot(true);
    m_hintTimer->setInterval(2000);
    // A held press steps once at once, waits 500 ms, then steps every 55 ms until the release
    // stops both timers.
    connect(m_delayTimer, &QTimer::timeout, this, [this] { m_repeatTimer->start(); });
    connect(m_repeatTimer, &QTimer::timeout, this, [this] { ChangePosition(m_pos + m_repeatStep); });
    connect(m_hintTimer, &QTimer::timeout, this, [this] { HideHint(); });
}

TAudioMixerElementSlider::~TAudioMixerElementSlider()
{
    // The hint is created without this slider as parent, so it is closed here.
    HideHint();
}

TVclxTrackBarHint *TAudioMixerElementSlider::PosHintWindow() const
{
    return m_hint;
}

void TAudioMixerElementSlider::SetMin(int Value)
{
    m_min = Value;
    m_pos = std::max(m_pos, m_min);
    update();
}

void TAudioMixerElementSlider::SetMax(int Value)
{
    m_max = Value;
    m_pos = std::min(m_pos, m_max);
    update();
}

void TAudioMixerElementSlider::SetPosition(int Value)
{
    // std::clamp needs its upper bound not below the lower one; with Max under Min the position
    // rests on Min.
    m_pos = std::clamp(Value, m_min, std::max(m_min, m_max));
    update();
    ShowHint();
}

void TAudioMixerElementSlider::ChangePosition(int Value)
{
    const int old = m_pos;
    SetPosition(Value);
    if (m_pos != old && OnChange)
        OnChange(this);
}

void TAudioMixerElementSlider::SetHasFocus(bool Value)
{
    if (m_hasFocus == Value)
        return;
    m_hasFocus = Value;
    if (Value)
        ShowHint();
    else
        HideHint();
    update();
}

void TAudioMixerElementSlider::SetShowPosHint(bool Value)
{
    m_showPosHint = Value;
    if (!Value)
        HideHint();
}

int TAudioMixerElementSlider::ThumbTop(int Pos) const
{
    // An empty range would divide by zero, so the thumb goes to the bottom. Otherwise, at height
    // 200 the span is 189, and position 75 of 0..100 gives 0.25 * 189 = 47.
    if (m_max <= m_min)
        return TrackSpan();
    return int(std::lrint((1.0 - double(Pos - m_min) / (m_max - m_min)) * TrackSpan()));
}

int TAudioMixerElementSlider::PosOfTop(int Top) const
{
    const int h = TrackSpan();
    if (h <= 0)
        return m_min;
    // The reverse of ThumbTop: top 47 of a span of 189 gives 142 / 189 * 100 = 75. A drag beyond
    // either end is clamped below.
    const int pos = int(std::lrint(double(h - Top) / h * (m_max - m_min) + m_min));
    return std::clamp(pos, m_min, std::max(m_min, m_max));
}

void TAudioMixerElementSlider::ShowHint()
{
    if (!m_showPosHint || m_min >= m_max || !isVisible())
        return;
    if (m_hint)
        m_hint->close();
    // The text is fixed at creation, so each new position gets a new window. m_hint is a QPointer
    // and turns null when the hint is deleted elsewhere.
    m_hint = new TVclxTrackBarHint(QString::number(m_pos), true, 2);
    const QPoint at = mapToGlobal(QPoint(0, ThumbTop(m_pos)));
    m_hint->move(at.x(), at.y() - m_hint->height() - 1);
    m_hint->show();
    m_hintTimer->start();
}

void TAudioMixerElementSlider::HideHint()
{
    m_hintTimer->stop();
    if (m_hint)
        m_hint->close();
    m_hint = nullptr;
}

void TAudioMixerElementSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int w = width();
    const int span = TrackSpan();
    // Ticks at both edges, one per tenth of the range.
    p.setPen(Qt::black);
    for (int i = 0; i <= 10; ++i) {
        // Uses the thumb's own mapping plus half its height, so a tick lines up with the thumb's
        // centre. In a short range such as 0..5 some ticks coincide.
        const int y = ThumbTop(m_min + int(std::lrint(i / 10.0 * (m_max - m_min)))) + ThumbHeight / 2;
        p.drawLine(0, y, 2, y);
        p.drawLine(w - 3, y, w - 1, y);
    }
    // The groove: white with a sunken border.
    const QRect groove(w / 2 - 2, ThumbHeight / 2, 5, std::max(span, 1));
    p.fillRect(groove, Qt::white);
    p.setPen(QColor(128, 128, 128));
    p.drawLine(groove.topLeft(), groove.topRight());
    p.drawLine(groove.topLeft(), groove.bottomLeft());
    p.setPen(QColor(255, 255, 255));
    p.drawLine(groove.bottomLeft(), groove.bottomRight());
    p.drawLine(groove.topRight(), groove.bottomRight());
    // The thumb: a raised block with a centre line.
    const QRect thumb(4, ThumbTop(m_pos), w - 8, ThumbHeight);
    p.fillRect(thumb, QColor(212, 208, 200));
    p.setPen(Qt::white);
    p.drawLine(thumb.topLeft(), thumb.topRight());
    p.drawLine(thumb.topLeft(), thumb.bottomLeft());
    p.setPen(QColor(64, 64, 64));
    p.drawLine(thumb.bottomLeft(), thumb.bottomRight());
    p.drawLine(thumb.topRight(), thumb.bottomRight());
    p.setPen(Qt::black);
    p.drawLine(thumb.left() + 2, thumb.center().y(), thumb.right() - 2, thumb.center().y());
}

void TAudioMixerElementSlider::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (OnMouseClick)
        OnMouseClick(this);
    const int y = int(e->position().y());
    const int top = ThumbTop(m_pos);
    if (y >= top && y < top + ThumbHeight) {
        m_dragging = true;
        // Remembers where the thumb was gripped so it does not jump: a press at y 50 on a thumb at
        // 47 stores 3, and moving to y 40 asks for top 37.
        m_dragOffset = y - top;
        return;
    }
    // Above the thumb raises, below lowers; repeated while held.
    m_repeatStep = y < top ? 1 : -1;
    ChangePosition(m_pos + m_repeatStep);
    m_delayTimer->start();
}

void TAudioMixerElementSlider::mouseMoveEvent(QMouseEvent *e)
{
    if (m_dragging)
        ChangePosition(PosOfTop(int(e->position().y()) - m_dragOffset));
}

void TAudioMixerElementSlider::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
    m_delayTimer->stop();
    m_repeatTimer->stop();
}

void TAudioMixerElementSlider::focusOutEvent(QFocusEvent *)
{
    HideHint();
}

void TAudioMixerElementSlider::hideEvent(QHideEvent *)
{
    HideHint();
}
