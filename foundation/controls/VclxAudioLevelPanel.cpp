/*
 * Draws a bevelled panel and, on top of it, a level meter with a falling bar and a held peak mark.
 * SetLevel turns an amplitude into decibels, moves level and peak by the time since the last call,
 * and repaints when a visible position changes. paintEvent works the positions out again from the
 * same level and peak, so exposure and changed settings need no new sample. Decibels run from
 * minus the range at the start of the meter to 0 at its end.
 */
#include "foundation/controls/VclxAudioLevelPanel.h"

#include "platform/core/Clock.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

// --- bevel panel ----------------------------------------------------------------------

TVclxBevelPanel::TVclxBevelPanel(QWidget *parent) : QWidget(parent) {}

void TVclxBevelPanel::SetBevelOuter(TPanelBevel b)
{
    m_bevelOuter = b;
    LayoutChanged();
    update();
}

void TVclxBevelPanel::SetBevelInner(TPanelBevel b)
{
    m_bevelInner = b;
    LayoutChanged();
    update();
}

// Negative widths become 0. Like the bevels, the border changes Inset(), so the layout is redone
// before painting; a colour change needs just the paint.
void TVclxBevelPanel::SetBorderWidth(int w)
{
    m_borderWidth = std::max(0, w);
    LayoutChanged();
    update();
}

void TVclxBevelPanel::SetColor(const QColor &c)
{
    m_color = c;
    update();
}

int TVclxBevelPanel::Inset() const
{
    return m_borderWidth + (m_bevelOuter != bvNone ? m_bevelWidth : 0) +
           (m_bevelInner != bvNone ? m_bevelWidth : 0);
}

void TVclxBevelPanel::PaintFrame(QPainter &p)
{
    p.fillRect(rect(), m_color);
    auto bevel = [&p](QRect r, TPanelBevel b) {
        if (b == bvNone)
            return;
        const QColor light(255, 255, 255), dark(128, 128, 128);
        // Light on the top and left looks raised; a lowered bevel swaps the two colours.
        const QColor tl = b == bvLowered ? dark : light, br = b == bvLowered ? light : dark;
        p.setPen(tl);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        p.setPen(br);
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    };
    bevel(rect(), m_bevelOuter);
    // Starts inside the outer bevel and the border. With bevel width 1, border 2 and both bevels
    // on, this is 3, while Inset() is 4.
    const int inner = (m_bevelOuter != bvNone ? m_bevelWidth : 0) + m_borderWidth;
    bevel(rect().adjusted(inner, inner, -inner, -inner), m_bevelInner);
}

// --- meter --------------------------------------------------------------------------------

TVclxAudioLevelPanel::TVclxAudioLevelPanel(QWidget *parent) : TVclxBevelPanel(parent)
{
    SetColor(Qt::black);
    SetBevelOuter(bvLowered);
    resize(8, 200);
    // Also sets the floor and, through Reset, the starting level and peak.
    SetDBRange(40);
}

int TVclxAudioLevelPanel::MeterLength() const
{
    const QRect r = ContentRect();
    return m_orientation == aloHorizontal ? r.width() : r.height();
}

// With a range of 40 and a length of 200, 0 dB gives 200, -10 dB gives 150 and -40 dB gives 0.
int TVclxAudioLevelPanel::Position(double db) const
{
    const int L = MeterLength();
    const double b = -db / m_dbRange * L;
    return L - int(std::lrint(b));
}

// Rounds the distance from the top end to whole LEDs plus their one-pixel gaps. With LED size 3,
// range 40 and length 200, -9 dB lies 45 pixels down, which becomes 11 steps of 4, so position 156
// instead of 155.
int TVclxAudioLevelPanel::QuantizedPosition(double db) const
{
    if (m_ledSize <= 0)
        return Position(db);
    const int L = MeterLength();
    const double b = -db / m_dbRange * L;
    const int pitch = m_ledSize + 1;
    return L - pitch * int(std::lrint(double(std::lrint(b)) / pitch));
}

void TVclxAudioLevelPanel::SetLevel(float amplitude)
{
    const quint32 now = timeGetTime();
    // The first call after Reset counts as no time elapsed.
    if (m_previousUpdate == 0)
        m_previousUpdate = now;
    const qint64 diff = qint64(now) - qint64(m_previousUpdate);
    // A clock that has wrapped round gives a negative difference, which counts as zero.
    const float elapsed = diff > 0 ? float(diff) : 0.0f;
    m_previousUpdate = now;
    // Limits repaints to one in 20 ms, except that a rising level is shown at once.
    bool repaintDue = qint64(now) - qint64(m_previousRepaint) >= 20;

    const float range = float(m_dbRange);
    // m_decay is the time for a fall over the full range: 50 ms at a decay of 1000 and a range of
    // 40 is 2 dB.
    const float fall = elapsed / float(m_decay) * range;
    const float db = 20.0f * std::log10(std::min(std::max(std::fabs(amplitude), m_floor), 1.0f));
    if (db >= m_level) {
        const float before = m_level;
        // An attack of zero or less jumps straight to the new level; otherwise the rise is limited
        // by time and stops at db.
        const float rise = m_attack > 0 ? elapsed / float(m_attack) * range : 0.0f;
        if (m_attack > 0 && rise <= db - m_level)
            m_level += rise;
        else
            m_level = db;
        if (m_level > before)
            repaintDue = true;
        if (m_level > m_peak) {
            m_peak = m_level;
            m_peakTime = now;
        }
    } else {
        m_level = std::max(m_level - fall, -range);
    }

    // The peak begins to fall once its hold time is over, or at once if the clock has wrapped to
    // before the peak.
    if (m_peakHold <= 0 || now < m_peakTime || qint64(now) - qint64(m_peakTime) > m_peakHold) {
        // A peak decay of zero or less would divide by zero: it falls as fast
        // as a decay of one millisecond.
        const float peakDecay = float(std::max(m_peakDecay, 1));
        m_peak = std::max(m_peak - elapsed / peakDecay * range, -range);
    }

    const int peakMark = m_peak <= -range ? -1 : QuantizedPosition(m_peak);
    const int lit = QuantizedPosition(m_level);
    // The drawn positions are updated just when painting, so a change held back by the limit is
    // still noticed by a later call.
    if (repaintDue && (peakMark != m_peakMark || lit != m_litLength)) {
        m_previousRepaint = now;
        m_peakMark = peakMark;
        m_litLength = lit;
        Repaint();
    }
}

void TVclxAudioLevelPanel::Reset()
{
    m_previousUpdate = 0;
    m_previousRepaint = 0;
    m_level = m_peak = -float(m_dbRange);
    m_peakTime = 0;
    if (m_paintedOnce)
        Repaint();
}

void TVclxAudioLevelPanel::Repaint()
{
    if (m_paintedOnce && isVisible())
        repaint();
}

// The floor is the amplitude at the bottom of the range, 0.01 for 40 dB. Level and peak restart
// because they may lie outside the new range.
void TVclxAudioLevelPanel::SetDBRange(int db)
{
    m_dbRange = std::clamp(db, 5, 1000);
    m_floor = float(std::pow(10.0, -m_dbRange / 20.0));
    Reset();
}

// Each setter stores its value unchecked and repaints, which recalculates the positions.
#define KLS_METER_SETTER(Name, member, Type)                                                                   \
    void TVclxAudioLevelPanel::Set##Name(Type v)                                                             \
    {                                                                                                        \
        member = v;                                                                                          \
        Repaint();                                                                                           \
    }
KLS_METER_SETTER(Orientation, m_orientation, TVclxAudioLevelOrientation)
KLS_METER_SETTER(LEDSize, m_ledSize, int)
KLS_METER_SETTER(LEDColorLo, m_ledColorLo, const QColor &)
KLS_METER_SETTER(LEDColor, m_ledColor, const QColor &)
KLS_METER_SETTER(LEDColorHi, m_ledColorHi, const QColor &)
KLS_METER_SETTER(LEDColorDarkPercent, m_ledColorDarkPercent, int)
KLS_METER_SETTER(DBLimitLo, m_dbLimitLo, int)
KLS_METER_SETTER(DBLimitHi, m_dbLimitHi, int)
#undef KLS_METER_SETTER

void TVclxAudioLevelPanel::paintEvent(QPaintEvent *)
{
    // Until this is set, Repaint does nothing, so setters can run before the first paint.
    m_paintedOnce = true;
    // Uncovered: positions from the current level and peak, as an update would.
    const float range = float(m_dbRange);
    m_peakMark = m_peak <= -range ? -1 : QuantizedPosition(m_peak);
    m_litLength = QuantizedPosition(m_level);
    QPainter p(this);
    PaintFrame(p);
    Draw(p);
}

void TVclxAudioLevelPanel::Draw(QPainter &p)
{
    const QRect box = ContentRect();
    const int L = MeterLength();
    if (L <= 0 || box.isEmpty())
        return;
    const bool horizontal = m_orientation == aloHorizontal;
    const int breadth = horizontal ? box.height() : box.width();
    p.fillRect(box, Color());
    auto dark = [this](const QColor &c) {
        auto ch = [this](int v) { return int(std::lrint(v * m_ledColorDarkPercent / 100.0)); };
        return QColor(ch(c.red()), ch(c.green()), ch(c.blue()));
    };
    // A span [a, b) along the meter, across its full breadth.
    auto span = [&](int a, int b, const QColor &c) {
        if (b <= a)
            return;
        if (horizontal)
            p.fillRect(box.left() + a, box.top(), b - a, breadth, c);
        else
            p.fillRect(box.left(), box.top() + L - b, breadth, b - a, c);
    };
    const int lo = Position(m_dbLimitLo), hi = Position(m_dbLimitHi);
    if (m_ledSize > 0) {
        bool peakShown = false;
        for (int start = 0; start < L;) {
            int end = start + m_ledSize;
            // An LED that leaves no room for another full one and its gap takes the rest. With
            // length 10 and size 3 the LEDs are 0 to 3 and 4 to 10.
            if (L - end < m_ledSize + 1)
                end = L;
            const bool last = end >= L;
            const QColor &zone = (last || start >= hi) ? m_ledColorHi : start < lo ? m_ledColorLo : m_ledColor;
            // The whole bar stays dark until the level passes one LED length.
            bool lit = start <= m_litLength && m_litLength > m_ledSize;
            // Both ends count, so a peak in the gap after an LED lights that LED; -1 matches none.
            if (!peakShown && m_peakMark >= start && m_peakMark <= end) {
                lit = true;
                peakShown = true;
            }
            span(start, end, lit ? zone : dark(zone));
            start = end + 1;
        }
    } else {
        const int bounds[4] = {0, std::clamp(lo, 0, L), std::clamp(hi, 0, L), L};
        const QColor zones[3] = {m_ledColorLo, m_ledColor, m_ledColorHi};
        for (int z = 0; z < 3; ++z) {
            // If the high limit lies below the low one, the middle zone becomes empty, and the
            // clamp below still gets ordered bounds.
            const int a = bounds[z], b = std::max(bounds[z], bounds[z + 1]);
            const int litEnd = std::clamp(m_litLength, a, b);
            span(a, litEnd, zones[z]);
            span(litEnd, b, dark(zones[z]));
        }
        if (m_peakMark >= 0) {
            const int z = m_peakMark < bounds[1] ? 0 : m_peakMark < bounds[2] ? 1 : 2;
            span(m_peakMark, m_peakMark + 1, zones[z]);
        }
    }
}
