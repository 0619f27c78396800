/*
 * Turns amplitudes into a falling level and a held peak, and draws both as a LED strip or a plain
 * bar. SetLevel does the timing in dB and maps the results to positions; Show stores these and
 * requests only the strip that differs. paintEvent works the positions out again from the current
 * level and peak, then copies from the dark and lit pictures that EnsurePictures keeps up to date.
 * Positions run along the meter from 0 at the quiet end, and SpanRect alone turns them into widget
 * pixels. LitEnd, PeakSpan and DrawPicture each walk the LED layout and must agree on it.
 */
#include "foundation/forms/controls/VclxAudioLevelPanel.h"

#include "platform/core/Clock.h"

#include <QPaintEvent>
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
    // With the meter's lowered outer bevel, no inner one and no border this is 1, so an 8 x 200
    // widget has 6 x 198 pixels of content.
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
        const QColor tl = b == bvLowered ? dark : light, br = b == bvLowered ? light : dark;
        p.setPen(tl);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        // Drawn after the top and left edges, so the bottom left and top right corners take this
        // colour.
        p.setPen(br);
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    };
    bevel(rect(), m_bevelOuter);
    const int inner = (m_bevelOuter != bvNone ? m_bevelWidth : 0) + m_borderWidth;
    bevel(rect().adjusted(inner, inner, -inner, -inner), m_bevelInner);
}

// --- meter --------------------------------------------------------------------------------

TVclxAudioLevelPanel::TVclxAudioLevelPanel(QWidget *parent) : TVclxBevelPanel(parent)
{
    // Every pixel comes from the meter's own pictures: nothing behind it is drawn.
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetColor(Qt::black);
    SetBevelOuter(bvLowered);
    resize(8, 200);
    // Also sets the floor amplitude and resets level and peak, so the meter starts in a consistent
    // state.
    SetDBRange(40);
}

int TVclxAudioLevelPanel::MeterLength() const
{
    const QRect r = ContentRect();
    return m_orientation == aloHorizontal ? r.width() : r.height();
}

int TVclxAudioLevelPanel::Position(double db) const
{
    const int L = MeterLength();
    const double b = -db / m_dbRange * L;
    // For a length of 198 and a range of 40, -20 dB gives 198 - 99 = 99. The result is not
    // clamped: a value below the range comes out negative.
    return L - int(std::lrint(b));
}

int TVclxAudioLevelPanel::QuantizedPosition(double db) const
{
    if (m_ledSize <= 0)
        return Position(db);
    const int L = MeterLength();
    const double b = -db / m_dbRange * L;
    const int pitch = m_ledSize + 1;
    // Rounds the distance from the 0 dB end to whole LED pitches. With LED size 2 (pitch 3),
    // length 198 and range 40, -10 dB is 50 pixels down, rounded to 17 pitches or 51, which gives
    // 147.
    return L - pitch * int(std::lrint(double(std::lrint(b)) / pitch));
}

void TVclxAudioLevelPanel::SetLevel(float amplitude)
{
    SetLevel(amplitude, timeGetTime());
}

void TVclxAudioLevelPanel::SetLevel(float amplitude, quint32 now)
{
    // At a level of -20 dB a further frame with the same time and an amplitude under about 0.0999
    // stops here. No time has passed, so neither level nor peak could fall.
    if (Unchanging(amplitude, now))
        return;
    // Zero means no update since Reset; the first frame then counts as no elapsed time instead of
    // the whole clock value.
    if (m_previousUpdate == 0)
        m_previousUpdate = now;
    const qint64 diff = qint64(now) - qint64(m_previousUpdate);
    // If the clock wraps round, the difference is negative and counts as no time.
    const float elapsed = diff > 0 ? float(diff) : 0.0f;
    m_previousUpdate = now;
    bool repaintDue = qint64(now) - qint64(m_previousRepaint) >= 20;

    const float range = float(m_dbRange);
    // Decay is the time to fall through the whole range: with 1000 ms and 40 dB, 20 ms take off
    // 0.8 dB.
    const float fall = elapsed / float(m_decay) * range;
    // The lower limit maps silence to the bottom of the range and keeps zero out of the logarithm;
    // 0.1 gives -20 dB.
    const float db = 20.0f * std::log10(std::min(std::max(std::fabs(amplitude), m_floor), 1.0f));
    if (db >= m_level) {
        const float before = m_level;
        const float rise = m_attack > 0 ? elapsed / float(m_attack) * range : 0.0f;
        // A slow attack climbs by the elapsed share of the range but does not overshoot the
        // target; an attack of 0 jumps straight to it.
        if (m_attack > 0 && rise <= db - m_level)
            m_level += rise;
        else
            m_level = db;
        // A rise is shown without waiting for the 20 ms, so short peaks are not lost.
        if (m_level > before)
            repaintDue = true;
        if (m_level > m_peak) {
            m_peak = m_level;
            m_peakTime = now;
        }
    } else {
        m_level = std::max(m_level - fall, -range);
    }
    // Clearly below the level (a margin for rounding): such an amplitude
    // would change nothing. Near the floor every amplitude is taken.
    m_levelAmplitude = m_level > 0.01f - range ? 0.999f * std::pow(10.0f, m_level / 20.0f) : 0.0f;

    // The peak stays until the hold time has run out, then sinks at its own rate. A clock value
    // before the peak's time, as after a wrap, ends the hold as well.
    if (m_peakHold <= 0 || now < m_peakTime || qint64(now) - qint64(m_peakTime) > m_peakHold) {
        // A peak decay of zero or less would divide by zero: it falls as fast
        // as a decay of one millisecond.
        const float peakDecay = float(std::max(m_peakDecay, 1));
        m_peak = std::max(m_peak - elapsed / peakDecay * range, -range);
    }

    const int peakMark = m_peak <= -range ? -1 : QuantizedPosition(m_peak);
    const int lit = QuantizedPosition(m_level);
    // When no repaint is due the stored positions stay as they are, so a later call still sees the
    // difference and draws it.
    if (repaintDue && (peakMark != m_peakMark || lit != m_litLength)) {
        m_previousRepaint = now;
        Show(lit, peakMark);
    }
}

void TVclxAudioLevelPanel::Reset()
{
    m_previousUpdate = 0;
    m_previousRepaint = 0;
    m_level = m_peak = -float(m_dbRange);
    // With zero here no amplitude counts as unchanging, so the next frame is always processed.
    m_levelAmplitude = 0.0f;
    m_peakTime = 0;
    if (m_paintedOnce)
        Show(QuantizedPosition(m_level), -1);
}

void TVclxAudioLevelPanel::Show(int Lit, int Mark)
{
    // Must come before the new positions are stored, as it compares them with the old ones.
    const QRect changed = ChangedRect(m_litLength, m_peakMark, Lit, Mark);
    m_litLength = Lit;
    m_peakMark = Mark;
    if (m_paintedOnce && isVisible() && !changed.isEmpty())
        update(changed);
}

void TVclxAudioLevelPanel::Repaint()
{
    if (m_paintedOnce && isVisible())
        update();
}

void TVclxAudioLevelPanel::SetDBRange(int db)
{
    // The lower bound also keeps the divisions by the range away from zero. For 40 dB the floor
    // below is 0.01.
    m_dbRange = std::clamp(db, 5, 1000);
    m_floor = float(std::pow(10.0, -m_dbRange / 20.0));
    Reset();
    Repaint();
}

// These setters need not touch the cached pictures: each value is part of the key that
// EnsurePictures compares, and paintEvent recomputes the positions.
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

void TVclxAudioLevelPanel::paintEvent(QPaintEvent *e)
{
    m_paintedOnce = true;
    // Uncovered: positions from the current level and peak, as an update
    // would; a part that changed since the last update outside what is
    // drawn now follows.
    const float range = float(m_dbRange);
    const int mark = m_peak <= -range ? -1 : QuantizedPosition(m_peak);
    const int lit = QuantizedPosition(m_level);
    const QRect more = ChangedRect(m_litLength, m_peakMark, lit, mark);
    m_litLength = lit;
    m_peakMark = mark;
    if (!e->rect().contains(more))
        update(more);

    EnsurePictures();
    QPainter p(this);
    const QRect area = e->rect();
    // The pictures have the widget's size, so one rectangle serves as source and target. Dark goes
    // first, the lit part covers it, and the peak mark comes last because it usually lies above
    // the lit part.
    p.drawPixmap(area, m_dark, area);
    const QRect litArea = SpanRect(0, LitEnd(m_litLength)) & area;
    if (!litArea.isEmpty())
        p.drawPixmap(litArea, m_lit, litArea);
    const auto [a, b] = PeakSpan(m_peakMark);
    if (a >= b)
        return;
    if (m_ledSize > 0) {
        const QRect led = SpanRect(a, b) & area;
        p.drawPixmap(led, m_lit, led);
        return;
    }
    // A bar's peak mark: one pixel in the lit colour of its zone.
    const int L = MeterLength();
    const int lo = std::clamp(Position(m_dbLimitLo), 0, L), hi = std::clamp(Position(m_dbLimitHi), 0, L);
    const QColor &zone = a < lo ? m_ledColorLo : a < hi ? m_ledColor : m_ledColorHi;
    p.fillRect(SpanRect(a, b), zone);
}

QRect TVclxAudioLevelPanel::SpanRect(int A, int B) const
{
    if (B <= A)
        return {};
    const QRect box = ContentRect();
    if (m_orientation == aloHorizontal)
        return QRect(box.left() + A, box.top(), B - A, box.height());
    // Vertical meters grow upwards: in an 8 x 200 widget with inset 1, the span 0 to 2 covers rows
    // 197 and 198.
    return QRect(box.left(), box.top() + MeterLength() - B, box.width(), B - A);
}

int TVclxAudioLevelPanel::LitEnd(int Lit) const
{
    const int L = MeterLength();
    if (m_ledSize <= 0)
        return std::clamp(Lit, 0, L);
    if (Lit <= m_ledSize)
        return 0;
    // The LEDs that start at or below the lit length, as DrawPicture lays them.
    int end = 0;
    // An LED that starts exactly at the lit length is lit too: with size 2, a length of 147 lights
    // the LED from 147 to 149 and returns 149.
    for (int start = 0; start < L && start <= Lit;) {
        end = start + m_ledSize;
        // If no complete LED and gap would fit after this one, it is stretched to the end. With
        // length 198 and size 2 the last LED runs from 195 to 198.
        if (L - end < m_ledSize + 1)
            end = L;
        start = end + 1;
    }
    return end;
}

std::pair<int, int> TVclxAudioLevelPanel::PeakSpan(int Mark) const
{
    if (Mark < 0)
        return {0, 0};
    if (m_ledSize <= 0)
        return {Mark, Mark + 1};
    // The first LED whose span, its end included, holds the mark.
    const int L = MeterLength();
    for (int start = 0; start < L;) {
        int end = start + m_ledSize;
        if (L - end < m_ledSize + 1)
            end = L;
        // The gap pixel after an LED belongs to it, so marks 3, 4 and 5 all select the LED from 3
        // to 5.
        if (Mark >= start && Mark <= end)
            return {start, end};
        start = end + 1;
    }
    return {0, 0};
}

QRect TVclxAudioLevelPanel::ChangedRect(int LitBefore, int MarkBefore, int LitNow, int MarkNow) const
{
    QRect r;
    const int a = LitEnd(LitBefore), b = LitEnd(LitNow);
    // Only the stretch between the two lit ends differs: going from 147 to 141 with LED size 2
    // gives the span 143 to 149.
    r |= SpanRect(std::min(a, b), std::max(a, b));
    if (MarkBefore != MarkNow) {
        const auto [a0, b0] = PeakSpan(MarkBefore);
        const auto [a1, b1] = PeakSpan(MarkNow);
        // Both the old mark, to erase it, and the new one are needed. The union is one bounding
        // rectangle, so it can take in unchanged pixels between them.
        r |= SpanRect(a0, b0);
        r |= SpanRect(a1, b1);
    }
    return r;
}

void TVclxAudioLevelPanel::EnsurePictures()
{
    // Every setting that DrawPicture or PaintFrame uses has to be in this key, otherwise a change
    // to it would leave old pictures on screen. The bevels have values 0 to 2, so outer times 4
    // plus inner is unique.
    const std::array<int, 16> key {width(),
                                   height(),
                                   Inset(),
                                   int(BevelOuter()) * 4 + int(BevelInner()),
                                   int(Color().rgb()),
                                   int(m_ledColorLo.rgb()),
                                   int(m_ledColor.rgb()),
                                   int(m_ledColorHi.rgb()),
                                   m_ledColorDarkPercent,
                                   m_ledSize,
                                   int(m_orientation),
                                   m_dbRange,
                                   m_dbLimitLo,
                                   m_dbLimitHi,
                                   BevelWidth(),
                                   BorderWidth()};
    if (key == m_pictureKey && !m_dark.isNull())
        return;
    m_pictureKey = key;
    for (const bool lit : {false, true}) {
        QPixmap picture(size());
        QPainter p(&picture);
        DrawPicture(p, lit);
        p.end();
        (lit ? m_lit : m_dark) = picture;
    }
}

void TVclxAudioLevelPanel::DrawPicture(QPainter &p, bool Lit)
{
    PaintFrame(p);
    const QRect box = ContentRect();
    const int L = MeterLength();
    if (L <= 0 || box.isEmpty())
        return;
    p.fillRect(box, Color());
    auto dark = [this](const QColor &c) {
        // At 20 percent a full channel of 255 becomes 51.
        auto ch = [this](int v) { return int(std::lrint(v * m_ledColorDarkPercent / 100.0)); };
        return QColor(ch(c.red()), ch(c.green()), ch(c.blue()));
    };
    auto span = [&](int a, int b, const QColor &c) {
        if (b > a)
            p.fillRect(SpanRect(a, b), c);
    };
    const int lo = Position(m_dbLimitLo), hi = Position(m_dbLimitHi);
    if (m_ledSize > 0) {
        for (int start = 0; start < L;) {
            int end = start + m_ledSize;
            if (L - end < m_ledSize + 1)
                end = L;
            const bool last = end >= L;
            // An LED takes the zone of its start, and the last one is always in the high colour,
            // even if the upper limit lies beyond its start. With length 198 and limits at 148 and
            // 193, starts up to 147 are low, 150 to 192 middle and 195 high.
            const QColor &zone = (last || start >= hi) ? m_ledColorHi : start < lo ? m_ledColorLo : m_ledColor;
            span(start, end, Lit ? zone : dark(zone));
            start = end + 1;
        }
    } else {
        // If the limits are in the wrong order the middle zone is empty, and the high zone, drawn
        // last, paints over the end of the low one, so the bar has no hole.
        const int bounds[4] = {0, std::clamp(lo, 0, L), std::clamp(hi, 0, L), L};
        const QColor zones[3] = {m_ledColorLo, m_ledColor, m_ledColorHi};
        for (int z = 0; z < 3; ++z)
            span(bounds[z], std::max(bounds[z], bounds[z + 1]), Lit ? zones[z] : dark(zones[z]));
    }
}
