/*
 * Draws a slider, horizontal or vertical, and turns drags, clicks, held presses and keys into a
 * whole-number position reported through OnChange. ValueToOffset maps a value to the thumb's pixel
 * offset; setters that affect it mark the offset dirty, and it is computed again when next needed.
 * Clicks, repeats and keys go through SetPos, while a drag sets offset and position itself.
 * Painting copies a cached picture of the groove and draws the thumb over it. Two hint windows,
 * each with its own timer, show the position and the tooltip text, and stay away until the first
 * paint.
 */
#include "foundation/forms/controls/VclxHTrackBar.h"

#include "foundation/forms/controls/VclxButtonUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

// --- hint windows -------------------------------------------------------------

TVclxTrackBarHint::TVclxTrackBarHint(const QString &text, bool framed, int margin)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_framed(framed)
{
    // Showing the hint must not activate it: the track bar would lose the focus, and focusOutEvent
    // would remove the focus hint at once.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setEnabled(false);
    m_label = new QLabel(text, this);
    m_label->setWordWrap(true);
    m_label->move(2, 2);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ToolTipText));
    // The hint is disabled, so its label paints with the Disabled group; without this entry the
    // text would be greyed.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QApplication::palette().color(QPalette::ToolTipText));
    setPalette(pal);
    setAutoFillBackground(true);
    const QRect r = fontMetrics().boundingRect(QRect(0, 0, 500, 10000), Qt::TextWordWrap, text);
    m_label->resize(r.size());
    // The label sits 2 pixels in from the top left. A framed hint adds 4 to the text height, which
    // leaves 2 pixels above and below for the frame.
    resize(r.width() + margin, r.height() + (framed ? 4 : margin));
}

QString TVclxTrackBarHint::Text() const
{
    return m_label->text();
}

void TVclxTrackBarHint::paintEvent(QPaintEvent *)
{
    if (!m_framed)
        return;
    QPainter p(this);
    p.setPen(Qt::black);
    p.drawRect(0, 0, width() - 1, height() - 1);
}

// --- track bar -------------------------------------------------------------------

TVclxHTrackBar::TVclxHTrackBar(QWidget *parent) : QWidget(parent)
{
    resize(65, 17);
    setAttribute(Qt::WA_OpaquePaintEvent); // the groove fills every pixel
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive with no button held too, since mouseMoveEvent changes the cursor over the
    // thumb.
    setMouseTracking(true);
    m_autoRepeatTimer = new QTimer(this);
    m_autoRepeatTimer->setObjectName("AutoRepeatTimer");
    m_autoRepeatTimer->setInterval(50);
    connect(m_autoRepeatTimer, &QTimer::timeout, this, &TVclxHTrackBar::AutoRepeatTimerTimer);
    m_posHintTimer = new QTimer(this);
    m_posHintTimer->setObjectName("PosHintTimer");
    m_posHintTimer->setSingleShot(true);
    connect(m_posHintTimer, &QTimer::timeout, this, &TVclxHTrackBar::RemovePosHint);
    m_focusHintTimer = new QTimer(this);
    m_focusHintTimer->setObjectName("FocusHintTimer");
    m_focusHintTimer->setSingleShot(true);
    connect(m_focusHintTimer, &QTimer::timeout, this, &TVclxHTrackBar::RemoveFocusHint);
}

// The hints are top-level windows without a parent, so Qt does not delete them along with the
// track bar.
TVclxHTrackBar::~TVclxHTrackBar()
{
    RemovePosHint();
    RemoveFocusHint();
}

// Puts the size back to the default for the orientation, so a caller that wants another size must
// set it afterwards.
void TVclxHTrackBar::SetVertical(bool vertical)
{
    m_horizontal = !vertical;
    resize(vertical ? QSize(17, 65) : QSize(65, 17));
    m_offsetDirty = true;
    update();
}

// --- values and offsets ----------------------------------------------------------

int TVclxHTrackBar::ValueToOffset(double v) const
{
    const int L = Extent(), T = m_thumbSize, span = Span();
    double mn = m_min, mx = m_max;
    // An empty range would divide by zero. A range of one unit starting at the value stands in for
    // it, which puts a whole-number value at distance 0.
    if (m_min >= m_max) {
        mn = std::nearbyint(v);
        mx = mn + 1;
    }
    int d;
    if (v < mn)
        d = 0;
    else if (v <= mx)
        d = int(std::lrint((v - mn) / (mx - mn) * span));
    else
        d = span;
    // Offsets count from the top in a vertical bar but values grow upwards, so the distance is
    // taken from the far end, less the thumb.
    return m_horizontal ? d : L - d - T - 1;
}

void TVclxHTrackBar::RecomputeOffset()
{
    m_thumbOffset = ValueToOffset(m_pos);
    m_offsetDirty = false;
}

int TVclxHTrackBar::ThumbOffset()
{
    if (m_offsetDirty)
        RecomputeOffset();
    return m_thumbOffset;
}

// Does not limit v to the range; the click, repeat and key code does that before calling. An
// unchanged value returns early, without a hint or OnChange.
void TVclxHTrackBar::SetPos(int v)
{
    if (v == m_pos)
        return;
    m_pos = v;
    const int old = m_thumbOffset;
    RecomputeOffset();
    // Only the thumb moved, so repainting its old and new places is enough.
    if (old != m_thumbOffset && isVisible()) {
        update(ThumbRect(old));
        update(ThumbRect(m_thumbOffset));
    }
    ShowPosHintWindow();
    // The handler runs last, when position, offset and hint already agree.
    if (OnChange)
        OnChange(this);
}

// Leaves the position as it is, even if it now lies outside the range, and does not run OnChange.
// Several such changes in a row cost one offset computation, at the next use.
void TVclxHTrackBar::SetMin(int v)
{
    m_min = v;
    m_offsetDirty = true;
    if (isVisible())
        update();
}

void TVclxHTrackBar::SetMax(int v)
{
    m_max = v;
    m_offsetDirty = true;
    if (isVisible())
        update();
}

void TVclxHTrackBar::SetAxis(int v)
{
    m_axis = v;
    if (isVisible())
        update();
}

void TVclxHTrackBar::SetThumbColor(const QColor &c)
{
    m_thumbColor = c;
    if (isVisible())
        update();
}

void TVclxHTrackBar::SetThumbSize(int v)
{
    m_thumbSize = v;
    m_offsetDirty = true;
    if (isVisible())
        update();
}

void TVclxHTrackBar::SetColor(const QColor &c)
{
    m_color = c;
    // An opaque groove hides what lies behind: that need not be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent, c.alpha() == 255);
    update();
}

int TVclxHTrackBar::SteppedPos(int direction) const
{
    int v = m_pos + direction * m_step;
    // Lands on a multiple of the step: from 7 with step 5, up gives 12 and then 10, down gives 2
    // and then 0. A step of 0 skips the division and leaves the position.
    if (m_step > 0)
        v = v / m_step * m_step;
    // std::clamp needs a lower bound no greater than the upper one, hence the inner min when the
    // range is reversed.
    return std::clamp(v, std::min(m_min, m_max), m_max);
}

// --- mouse ------------------------------------------------------------------------

void TVclxHTrackBar::MouseDown(int c)
{
    if (TabStop())
        setFocus(Qt::MouseFocusReason);
    const int off = ThumbOffset();
    if (c >= off && c <= off + m_thumbSize) {
        m_dragAnchor = c;
        return;
    }
    int dir = c > off + m_thumbSize ? 1 : -1;
    // Towards larger coordinates means down in a vertical bar, where values get smaller.
    if (!m_horizontal)
        dir = -dir;
    m_autoRepeatDirection = dir;
    m_autoRepeatTicks = 0;
    m_autoRepeatTimer->start();
}

void TVclxHTrackBar::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        if (TabStop())
            setFocus(Qt::MouseFocusReason);
        return;
    }
    const QPoint pt = e->position().toPoint();
    MouseDown(m_horizontal ? pt.x() : pt.y());
}

void TVclxHTrackBar::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The flag cancels the step still waiting from the first click, and keeps the second release
    // from queuing another.
    m_doubleClicked = true;
    // The handler may destroy this track bar, so the pointer is checked before any member is used
    // again.
    QPointer<TVclxHTrackBar> self(this);
    if (OnDblClick)
        OnDblClick(this);
    if (!self)
        return;
    const QPoint pt = e->position().toPoint();
    MouseDown(m_horizontal ? pt.x() : pt.y());
}

void TVclxHTrackBar::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pt = e->position().toPoint();
    const int c = m_horizontal ? pt.x() : pt.y();
    const int off = ThumbOffset();
    setCursor(c >= off && c <= off + m_thumbSize ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (m_dragAnchor < 0 || !(e->buttons() & Qt::LeftButton))
        return;
    const int span = Span();
    // The offset is read anew at each move, so c - m_dragAnchor is just the distance since the
    // last one; that is why the anchor moves along with a free thumb.
    int newOff = off + c - m_dragAnchor;
    if (newOff < 0)
        newOff = 0;
    else if (newOff > span)
        newOff = std::max(span, 0);
    else
        m_dragAnchor = c;
    // The thumb stays at the pointer's pixel rather than at the rounded value's offset, so it
    // glides even when a few values share a long track.
    m_thumbOffset = newOff;
    update();
    // A track too short for its thumb has no travel: the value stays.
    if (m_min < m_max && span > 0) {
        const int L = Extent();
        // The inverse of ValueToOffset: offset 15 of a span of 50 in 0..100 gives back 30.
        const double f = m_horizontal ? double(newOff) / span : double(L - newOff - m_thumbSize - 1) / span;
        const int v = int(std::lrint(m_min + f * (m_max - m_min)));
        if (v != m_pos) {
            // Set here and not through SetPos, which would compute the offset from the value and
            // make the thumb jump away from the pointer.
            m_pos = v;
            ShowPosHintWindow();
            if (OnChange)
                OnChange(this);
        }
    }
}

void TVclxHTrackBar::mouseReleaseEvent(QMouseEvent *e)
{
    m_autoRepeatTimer->stop();
    const QPoint pt = e->position().toPoint();
    // A press that dragged or already repeated has moved the thumb, so only a short click beside
    // it steps.
    if (m_dragAnchor < 0 && e->button() == Qt::LeftButton && !m_autoRepeated) {
        const int c = m_horizontal ? pt.x() : pt.y();
        const int off = ThumbOffset();
        int dir = 0;
        if (c > off + m_thumbSize)
            dir = 1;
        else if (c < off)
            dir = -1;
        if (!m_horizontal)
            dir = -dir;
        if (dir != 0 && !m_doubleClicked) {
            // Deferred, so that a double click (which resets the slider in
            // many forms) moves nothing by itself.
            const int value = SteppedPos(dir);
            auto *deferred = new QTimer(this);
            deferred->setObjectName("DeferredClickTimer");
            deferred->setSingleShot(true);
            // Waits a little longer than the double-click time, so a second click has set
            // m_doubleClicked before the timer looks at it.
            deferred->setInterval(QApplication::doubleClickInterval() + 20);
            connect(deferred, &QTimer::timeout, this, [this, deferred, value] {
                deferred->deleteLater();
                // deleteLater leaves the timer alive until the event loop runs; without its name,
                // a search for a waiting click no longer finds it.
                deferred->setObjectName(QString());
                const bool dbl = m_doubleClicked;
                m_doubleClicked = false;
                if (!dbl)
                    SetPos(value);
            });
            deferred->start();
        }
    }
    const bool wasClick = e->button() == Qt::LeftButton && rect().contains(pt);
    // The drag and repeat state is cleared before OnClick, so the handler meets an idle track bar.
    // OnClick also follows a drag that ends inside the widget.
    m_dragAnchor = -1;
    m_autoRepeated = false;
    if (wasClick && OnClick)
        OnClick(this);
}

void TVclxHTrackBar::AutoRepeatTimerTimer()
{
    ++m_autoRepeatTicks;
    // The first ten ticks of 50 ms are the delay before repeating: the first step comes at about
    // 550 ms, then one every 50 ms.
    if (m_autoRepeatTicks < 11)
        return;
    m_autoRepeated = true;
    SetPos(SteppedPos(m_autoRepeatDirection));
}

// --- keyboard and focus ------------------------------------------------------------

void TVclxHTrackBar::keyPressEvent(QKeyEvent *e)
{
    int v = m_pos;
    switch (e->key()) {
    case Qt::Key_PageUp:
        if (m_step == 0)
            break; // no step to page by
        // Goes to the next multiple of the step: with step 5, both 5 and 7 lead to 10, unless
        // m_max is lower.
        v = std::min(m_step * ((m_pos + m_step) / m_step), m_max);
        break;
    case Qt::Key_PageDown: {
        if (m_step == 0)
            break;
        int p = m_pos;
        // A position already on a multiple would otherwise stay put: with step 5, 10 goes to 5,
        // while 7 reaches 5 by the division alone.
        if (p % m_step == 0)
            p -= m_step;
        v = std::max(m_step * (p / m_step), m_min);
        break;
    }
    case Qt::Key_Left:
    case Qt::Key_Down:
        if (m_pos > m_min)
            v = m_pos - 1;
        break;
    case Qt::Key_Up:
    case Qt::Key_Right:
        if (m_pos < m_max)
            v = m_pos + 1;
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    // Accepted even at the end of the range, so that an arrow key which moves nothing does not
    // pass on to the parent.
    e->accept();
    SetPos(v);
}

void TVclxHTrackBar::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    if (!isVisible() || !TabStop())
        return;
    // The timer exists only while the bar has the focus: focusOutEvent deletes it and clears the
    // pointer, so the next focus makes a new one.
    if (!m_blinkTimer) {
        m_blinkTimer = new QTimer(this);
        m_blinkTimer->setObjectName("BlinkTimer");
        m_blinkTimer->setInterval(330);
        connect(m_blinkTimer, &QTimer::timeout, this, &TVclxHTrackBar::BlinkTimerTimer);
    }
    m_blinkTimer->start();
    m_blinkBright = true;
    update();
    if (isEnabled())
        ShowFocusHintWindow();
}

void TVclxHTrackBar::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    RemoveFocusHint();
    delete m_blinkTimer;
    m_blinkTimer = nullptr;
    m_blinkBright = false;
    update();
}

void TVclxHTrackBar::ReleaseFocus()
{
    if (hasFocus())
        clearFocus();
}

void TVclxHTrackBar::BlinkTimerTimer()
{
    m_blinkBright = !m_blinkBright;
    update(); // the background is unchanged; only the thumb differs
}

void TVclxHTrackBar::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(e);
}

void TVclxHTrackBar::resizeEvent(QResizeEvent *e)
{
    // Both hints were placed by the old geometry and would now hang in the wrong spot.
    RemovePosHint();
    RemoveFocusHint();
    RecomputeOffset();
    QWidget::resizeEvent(e);
}

// --- hints ---------------------------------------------------------------------------

void TVclxHTrackBar::SetShowPosHint(bool v)
{
    m_showPosHint = v;
    if (v)
        ShowPosHintWindow();
    else
        RemovePosHint();
}

void TVclxHTrackBar::SetShowFocusHint(bool v)
{
    m_showFocusHint = v;
    if (v)
        ShowFocusHintWindow();
    else
        RemoveFocusHint();
}

void TVclxHTrackBar::ShowPosHintWindow()
{
    // Before the first paint the bar may not be on screen yet, so positions set while a form is
    // being built raise no hint.
    if (!m_paintedOnce || !m_showPosHint || m_min >= m_max)
        return;
    const QString text = QString::number(m_pos);
    const QPoint anchor = mapToGlobal(m_horizontal ? QPoint(m_thumbOffset, 0) : QPoint(4, m_thumbOffset));
    // A hint takes its size from its text when constructed, so each new position gets a new
    // window. Starting the timer again below counts the interval from the latest change.
    delete m_posHint;
    m_posHint = new TVclxTrackBarHint(text, true, 5);
    m_posHint->move(anchor.x(), anchor.y() - m_posHint->height());
    m_posHint->show();
    m_posHintTimer->start(m_showPosHintInterval);
}

void TVclxHTrackBar::ShowFocusHintWindow()
{
    if (!m_paintedOnce || !m_showFocusHint || toolTip().isEmpty())
        return;
    RemoveFocusHint();
    m_focusHint = new TVclxTrackBarHint(toolTip(), false, 5);
    // Below the thumb, or to its right in a vertical bar, so it does not cover the track.
    const QPoint pos = mapToGlobal(m_horizontal ? QPoint(ThumbOffset(), height()) : QPoint(width(), ThumbOffset()));
    m_focusHint->move(pos);
    m_focusHint->show();
    m_focusHintTimer->start(m_showFocusHintInterval);
}

void TVclxHTrackBar::RemovePosHint()
{
    m_posHintTimer->stop();
    delete m_posHint;
}

void TVclxHTrackBar::RemoveFocusHint()
{
    m_focusHintTimer->stop();
    delete m_focusHint;
}

// --- painting ---------------------------------------------------------------------------

QRect TVclxHTrackBar::ThumbRect(int Off) const
{
    // The thumb spans Off..Off+T; a pixel more each side for rounding.
    const int from = Off - 1, length = m_thumbSize + 3;
    return m_horizontal ? QRect(from, 0, length, height()) : QRect(0, from, width(), length);
}

void TVclxHTrackBar::UpdateTrackPicture()
{
    // The key holds what the groove picture depends on. A new property that changes the groove
    // must be added, or the old picture stays on screen; the thumb and position are absent because
    // they are drawn separately.
    const TTrackKey key{size(), devicePixelRatioF(), m_color.rgba(), m_axis, m_min, m_max, m_thumbSize, m_horizontal};
    if (key == m_trackKey && !m_track.isNull())
        return;
    m_trackKey = key;
    m_track = QPixmap(size() * key.dpr);
    m_track.setDevicePixelRatio(key.dpr);
    // A new pixmap has undefined contents, which would show through a translucent groove colour.
    m_track.fill(Qt::transparent);
    QPainter p(&m_track);
    const int w = width(), h = height(), T = m_thumbSize;
    p.fillRect(rect(), m_color);
    if (m_axis > 0) {
        const int b = h / 2, a = w / 2;
        // Each tick is a dark line with a bright one a pixel further on, which looks engraved.
        // There are m_axis + 1 ticks: 10 over 0..100 marks 0, 10 and so on up to 100.
        for (int pass = 0; pass < 2; ++pass) {
            p.setPen(ShadeColor(m_color, pass == 0 ? 0.5 : 1.5));
            for (int d = 0; d <= m_axis; ++d) {
                const double v = m_min + double(d) * (m_max - m_min) / m_axis;
                // Adding T / 2 puts the tick under the middle of the thumb when it stands at that
                // value.
                const int t = ValueToOffset(v) + T / 2 + pass;
                if (m_horizontal) {
                    p.drawLine(t, 1, t, b - 4);
                    p.drawLine(t, b + 4, t, h - 2);
                } else {
                    p.drawLine(1, t, a - 5, t);
                    p.drawLine(a + 5, t, w - 2, t);
                }
            }
        }
    }
    for (int k = 0; k <= 4; ++k) {
        // Five lines run from dark to bright across the middle: the factor is 0.33 at k = 0 and
        // 1.33 at k = 4.
        p.setPen(ShadeColor(m_color, (k / 4.0 * 0.75 + 0.25) * 1.33));
        if (m_horizontal)
            p.drawLine(6, h / 2 - 2 + k, w - 6, h / 2 - 2 + k);
        else
            p.drawLine(w / 2 - 2 + k, 6, w / 2 - 2 + k, h - 6);
    }
}

void TVclxHTrackBar::paintEvent(QPaintEvent *e)
{
    m_paintedOnce = true;
    if (m_offsetDirty)
        RecomputeOffset();
    if (width() <= 0 || height() <= 0)
        return;
    UpdateTrackPicture();
    QPainter p(this);
    const QRect r = e->rect();
    const qreal dpr = m_track.devicePixelRatio();
    // Only the exposed part is copied. The source rectangle counts device pixels, so it is scaled
    // by the ratio while the target is not.
    p.drawPixmap(QRectF(r), m_track, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
    DrawThumb(p);
}

void TVclxHTrackBar::DrawThumb(QPainter &p)
{
    QColor bright, face, shadow;
    if (isEnabled()) {
        // The blink lifts only the edges, to factors of about 2.08 and 0.83; the face keeps its
        // colour.
        const double k = m_blinkBright ? 1.66 : 1.0;
        bright = ShadeColor(m_thumbColor, 1.25 * k);
        face = m_thumbColor;
        shadow = ShadeColor(m_thumbColor, 0.5 * k);
    } else {
        bright = QColor(240, 240, 240);
        face = QColor(176, 176, 176);
        shadow = QColor(112, 112, 112);
    }
    const int T = m_thumbSize, off = m_thumbOffset;
    // With ticks present the thumb is 2 pixels narrower on each side.
    const int e = m_axis >= 1 ? 2 : 0;
    const int across = m_horizontal ? height() : width();
    // Lines are given along the track (a) and across it (b); the vertical bar
    // swaps the two.
    auto line = [&](const QColor &c, int a0, int b0, int a1, int b1) {
        p.setPen(c);
        if (m_horizontal)
            p.drawLine(a0, b0, a1, b1);
        else
            p.drawLine(b0, a0, b1, a1);
    };
    // Body: (off+1, e) to (off+T, across-e), right and bottom excluded.
    const int a0 = off + 1, a1 = off + T - 1, b0 = e, b1 = across - e - 1;
    // A thumb size below 2 leaves no body to fill.
    if (a1 >= a0 && b1 >= b0) {
        const QRect body = m_horizontal ? QRect(QPoint(a0, b0), QPoint(a1, b1)) : QRect(QPoint(b0, a0), QPoint(b1, a1));
        p.fillRect(body, face);
        p.setPen(shadow);
        p.drawRect(body.adjusted(0, 0, -1, -1));
    }
    // Drawn after the shadow frame on purpose: the bright lines replace its top and left edges,
    // which makes the thumb look raised.
    line(bright, a0, b0, a0, b1);
    line(bright, a0, b0, a1, b0);
    // The grip is three grooves around the centre g: a black line with shadow before and bright
    // after it, and a shadow and bright pair on each side. With off 20 and size 11, g is 25 and
    // the lines span 21 to 29, inside the body's 21 to 30.
    const int g = off + T / 2, g0 = e + 2, g1 = across - e - 3;
    line(Qt::black, g, g0, g, g1);
    for (int x : {g - 1, g - 4, g + 3})
        line(shadow, x, g0, x, g1);
    for (int x : {g + 1, g - 3, g + 4})
        line(bright, x, g0, x, g1);
}
