/*
 * Shows an audio level strip made of one or two meters and a dB scale, all child widgets of one
 * panel. The panel keeps its own copy of the meter settings: the setters store a value and pass it
 * to the meters that exist, and CreateMeter replays the stored values into a meter made later.
 * Levels go straight through SetLevels to the meters, and the block form skips frames that cannot
 * change what a meter holds. Relayout gives meters and scale the same length along the meters'
 * direction, which lets PaintScale take its tick positions from a meter.
 */
#include "foundation/forms/controls/VclxAudioLevelVolumePanel.h"

#include "platform/core/Clock.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

// The paint box that draws the dB scale.
class TVclxAudioLevelScale : public QWidget {
public:
    // Being a child of the panel, the box is deleted along with it and needs no delete of its own.
    explicit TVclxAudioLevelScale(TVclxAudioLevelVolumePanel *panel) : QWidget(panel), m_panel(panel) {}

protected:
    // The settings and the meters live in the panel, so the box only lends its painter and its
    // area.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_panel->PaintScale(p, rect());
    }

private:
    TVclxAudioLevelVolumePanel *m_panel;
};

// The scale and the first meter must exist before the closing Relayout. A LayoutChanged arriving
// earlier finds m_scale still null, and Relayout returns at once.
TVclxAudioLevelVolumePanel::TVclxAudioLevelVolumePanel(QWidget *parent) : TVclxBevelPanel(parent)
{
    SetBevelOuter(bvNone);
    SetBorderWidth(1);
    // The base version is enough here: no meter exists yet, and CreateMeter picks the colour up
    // through Color().
    TVclxBevelPanel::SetColor(Qt::black);
    QFont f("Tahoma");
    f.setPointSize(7);
    setFont(f);
    QPalette pal = palette();
    // PaintScale reads this palette entry as the ink for ticks and labels.
    pal.setColor(QPalette::WindowText, QColor(0, 96, 96));
    setPalette(pal);
    m_scale = new TVclxAudioLevelScale(this);
    m_scale->setObjectName("ScaleBox");
    m_meter1 = CreateMeter();
    resize(40, 200);
    // A hidden widget gets its resize event only when it is shown, so the children are placed here
    // by hand.
    Relayout();
}

QWidget *TVclxAudioLevelVolumePanel::ScaleBox() const
{
    return m_scale;
}

// Brings a new meter to the panel's present settings, so that one added by SetStereo matches the
// one already there. A setting that is passed on by a setter needs its line here too, or a later
// meter would start with its own default.
TVclxAudioLevelPanel *TVclxAudioLevelVolumePanel::CreateMeter()
{
    auto *m = new TVclxAudioLevelPanel(this);
    m->SetBevelOuter(bvNone);
    m->SetBevelInner(bvNone);
    m->SetBorderWidth(1);
    m->SetColor(Color());
    m->SetOrientation(m_orientation);
    m->SetLEDSize(m_ledSize);
    m->SetLEDColor(m_ledColor);
    m->SetLEDColorLo(m_ledColorLo);
    m->SetLEDColorHi(m_ledColorHi);
    m->SetLEDColorDarkPercent(m_ledColorDarkPercent);
    m->SetAttack(m_attack);
    m->SetDecay(m_decay);
    m->SetDBRange(m_dbRange);
    m->SetDBLimitLo(m_dbLimitLo);
    m->SetDBLimitHi(m_dbLimitHi);
    m->SetPeakHold(m_peakHold);
    m->SetPeakDecay(m_peakDecay);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    m->show();
    return m;
}

template <class F> void TVclxAudioLevelVolumePanel::ForMeters(F f)
{
    for (TVclxAudioLevelPanel *m : {m_meter1, m_meter2})
        if (m)
            f(m);
}

// In mono there is no second meter and the right value is dropped.
void TVclxAudioLevelVolumePanel::SetLevels(float left, float right)
{
    if (m_meter1)
        m_meter1->SetLevel(left);
    if (m_meter2)
        m_meter2->SetLevel(right);
}

// LeftRight must hold 2 * Count floats, with frame i at 2 * i (left) and 2 * i + 1 (right).
void TVclxAudioLevelVolumePanel::SetLevels(const float *LeftRight, int Count)
{
    if (Count <= 0)
        return;
    // Read once for the whole block: the skipping below relies on every frame having the same
    // moment.
    const quint32 now = timeGetTime();
    TVclxAudioLevelPanel *const meters[2] = {m_meter1, m_meter2};
    for (int c = 0; c < 2; ++c)
        if (TVclxAudioLevelPanel *m = meters[c]; m && !m->Unchanging(LeftRight[c], now))
            m->SetLevel(LeftRight[c], now);
    // After the first frame each meter has taken this moment: a frame below
    // its bar changes nothing (nor does one that is not a number), and with
    // an attack nothing rises within a moment, so once the peak stands at
    // the level no frame changes anything. The frames are looked at a run at
    // a time, both channels at once; only a run with a frame at or above a
    // bar goes to the meters frame by frame, as the meter would take them.
    auto settled = [](const TVclxAudioLevelPanel *m) {
        // A missing meter counts as settled, which also keeps the null pointer from being followed
        // here and in the loops below.
        return !m || (m->Attack() > 0 && m->PeakDB() >= m->LevelDB());
    };
    auto bar = [&](const TVclxAudioLevelPanel *m) {
        // No finite sample reaches an infinite bar. An infinite sample can still send a run to the
        // meters, but there the settled test stops it.
        return settled(m) ? std::numeric_limits<float>::infinity() : m->UnchangingBelow();
    };
    float bars[2] = {bar(meters[0]), bar(meters[1])};
    constexpr int Run = 16;
    // Frame 0 is done already. With Count 40 the runs cover frames 1 to 16, 17 to 32 and 33 to 39.
    for (int from = 1; from < Count; from += Run) {
        if (std::isinf(bars[0]) && std::isinf(bars[1]))
            break;
        const int to = std::min(Count, from + Run);
        bool reached = false;
        // The bitwise | evaluates both comparisons with no branch between them. A NaN compares
        // false and so marks nothing.
        for (int i = from; i < to; ++i)
            reached |= (std::fabs(LeftRight[2 * i]) >= bars[0]) | (std::fabs(LeftRight[2 * i + 1]) >= bars[1]);
        if (!reached)
            continue;
        for (int c = 0; c < 2; ++c) {
            TVclxAudioLevelPanel *m = meters[c];
            // Both tests are asked anew for each frame, because the SetLevel before may have
            // settled the meter or moved its bar.
            for (int i = from; i < to && !settled(m); ++i)
                if (const float a = LeftRight[2 * i + c]; std::fabs(a) >= m->UnchangingBelow())
                    m->SetLevel(a, now);
            bars[c] = bar(m);
        }
    }
}

void TVclxAudioLevelVolumePanel::ResetLevels()
{
    ForMeters([](TVclxAudioLevelPanel *m) { m->Reset(); });
}

void TVclxAudioLevelVolumePanel::SetStereo(bool v)
{
    if (v == m_stereo)
        return;
    m_stereo = v;
    if (!v) {
        // Cleared at once, since ForMeters, SetLevels and Relayout tell mono from stereo meters by
        // this pointer. A pointer obtained earlier from Meter(1) is dead from here on.
        delete m_meter2;
        m_meter2 = nullptr;
    }
    if (!m_meter1)
        m_meter1 = CreateMeter();
    if (v && !m_meter2)
        m_meter2 = CreateMeter();
    Relayout();
}

void TVclxAudioLevelVolumePanel::SetColor(const QColor &c)
{
    TVclxBevelPanel::SetColor(c);
    ForMeters([&c](TVclxAudioLevelPanel *m) { m->SetColor(c); });
}

// Setters store a changed value and hand it to each meter.
#define KLS_PASS_ON(Name, member, Type)                                                                     \
    void TVclxAudioLevelVolumePanel::Set##Name(Type v)                                                      \
    {                                                                                                       \
        if (member == v)                                                                                    \
            return;                                                                                         \
        member = v;                                                                                         \
        ForMeters([&v](TVclxAudioLevelPanel *m) { m->Set##Name(v); });                                    \
    }
// The first argument must name a setter that the meter has as well. None of these values enters
// Relayout or PaintScale, so neither the layout nor the scale is renewed.
KLS_PASS_ON(LEDSize, m_ledSize, int)
KLS_PASS_ON(LEDColorLo, m_ledColorLo, const QColor &)
KLS_PASS_ON(LEDColor, m_ledColor, const QColor &)
KLS_PASS_ON(LEDColorHi, m_ledColorHi, const QColor &)
KLS_PASS_ON(LEDColorDarkPercent, m_ledColorDarkPercent, int)
KLS_PASS_ON(Attack, m_attack, int)
KLS_PASS_ON(Decay, m_decay, int)
KLS_PASS_ON(DBLimitLo, m_dbLimitLo, int)
KLS_PASS_ON(DBLimitHi, m_dbLimitHi, int)
#undef KLS_PASS_ON

void TVclxAudioLevelVolumePanel::SetOrientation(TVclxAudioLevelOrientation o)
{
    if (o == m_orientation)
        return;
    m_orientation = o;
    // The meters turn first, so that the scale, repainted after Relayout, asks them for positions
    // in the new direction.
    ForMeters([o](TVclxAudioLevelPanel *m) { m->SetOrientation(o); });
    Relayout();
}

void TVclxAudioLevelVolumePanel::SetDBRange(int db)
{
    if (db == m_dbRange)
        return;
    m_dbRange = db;
    ForMeters([db](TVclxAudioLevelPanel *m) { m->SetDBRange(db); });
    if (m_paintedOnce)
        update();
    // The scale is a widget of its own and its ticks depend on the range, so it needs its own
    // update.
    m_scale->update();
}

void TVclxAudioLevelVolumePanel::SetPeakHold(int ms)
{
    m_peakHold = ms;
    ForMeters([ms](TVclxAudioLevelPanel *m) { m->SetPeakHold(ms); });
}

void TVclxAudioLevelVolumePanel::SetPeakDecay(int ms)
{
    m_peakDecay = ms;
    ForMeters([ms](TVclxAudioLevelPanel *m) { m->SetPeakDecay(ms); });
}

void TVclxAudioLevelVolumePanel::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Done before OnResize, so that the handler finds the children in their new places.
    Relayout();
    if (OnResize)
        OnResize(this);
}

void TVclxAudioLevelVolumePanel::Relayout()
{
    if (!m_scale)
        return;
    const int b = Inset();
    const bool vertical = m_orientation == aloVertical;
    // Meters and scale lie side by side across the meters' direction, each
    // over the whole length along it.
    const int across = vertical ? width() - 2 * b : height() - 2 * b;
    const int along = vertical ? height() - 2 * b : width() - 2 * b;
    auto place = [&](QWidget *w, int at, int size) {
        if (vertical)
            w->setGeometry(b + at, b, size, along);
        else
            w->setGeometry(b, b + at, along, size);
    };
    // The scale takes 16 pixels; in a strip too thin for that to leave the
    // meters room to show, each meter keeps a quarter of it (stereo) or half
    // (mono) and the scale the rest.
    int meter = std::max(0, across - 16);
    if (m_stereo)
        meter /= 2;
    meter = std::max(meter, across / (m_stereo ? 4 : 2));
    if (m_meter1)
        place(m_meter1, 0, meter);
    if (m_meter2) {
        place(m_meter2, across - meter, meter);
        place(m_scale, meter, across - 2 * meter);
    } else {
        place(m_scale, meter, across - meter);
    }
    m_scale->update();
}

void TVclxAudioLevelVolumePanel::paintEvent(QPaintEvent *)
{
    m_paintedOnce = true;
    QPainter p(this);
    PaintFrame(p);
}

void TVclxAudioLevelVolumePanel::PaintScale(QPainter &p, const QRect &box)
{
    p.fillRect(box, Color());
    const TVclxAudioLevelPanel *meter = m_meter1 ? m_meter1 : m_meter2;
    // A range below 1 would divide by zero further down, and without a meter there are no
    // positions to ask for.
    if (m_dbRange < 1 || !meter)
        return;
    const bool horizontal = m_orientation == aloHorizontal;
    const int o = meter->Inset();
    const int L = meter->MeterLength();
    const int extent = horizontal ? box.width() : box.height();
    const int breadth = horizontal ? box.height() : box.width();
    // Picks the label step in dB so that labels stand at least 10 pixels apart, going no further
    // than 20. For a range of 100, an extent of 198 gives 9 pixels at step 5 and 19 at step 10, so
    // 10 is kept; an extent of 90 gives 9 at step 10 and moves on to 20.
    int s = 5;
    if (extent * 5 / m_dbRange < 10)
        s = 10;
    if (extent * s / m_dbRange < 10)
        s = 20;
    const QColor ink = palette().color(QPalette::WindowText);
    auto tickAt = [&](int j) {
        // Vertically the position is flipped, as y grows downwards: with o = 1 and L = 100,
        // position 99 lands on y = 1 and position 0 on y = 100.
        return horizontal ? meter->Position(-j) + o : o + L - meter->Position(-j) - 1;
    };
    // Stubs of `len` pixels at both edges of the box, across the meter.
    auto stubs = [&](int t, int len) {
        p.setPen(ink);
        if (horizontal) {
            p.drawLine(t, 0, t, len - 1);
            p.drawLine(t, breadth - len, t, breadth - 1);
        } else {
            p.drawLine(0, t, len - 1, t);
            p.drawLine(breadth - len, t, breadth - 1, t);
        }
    };
    // Needs at least 4 whole pixels per dB: 198 pixels carry the single ticks for a range of 40
    // but not for 60. Multiples of s are left to the loop below, except 0 and the end of the
    // range, which get a short stub and no label.
    if (extent / m_dbRange > 3) {
        for (int j = 0; j <= m_dbRange; ++j)
            if (j < s || j % s != 0 || j >= m_dbRange)
                stubs(tickAt(j), 2);
    }
    p.setFont(font());
    const QFontMetrics fm(font());
    for (int j = s; j < m_dbRange; j += s) {
        const int t = tickAt(j);
        stubs(t, 3);
        const QString label = QString::number(j);
        const int tw = fm.horizontalAdvance(label), th = fm.height();
        QRect r;
        if (horizontal)
            r = QRect(t - tw / 2, (breadth - th) / 2, tw, th);
        else
            r = QRect((breadth - tw) / 2, t - th / 2, tw, th);
        p.setPen(ink);
        p.drawText(r, Qt::AlignCenter, label);
        // Keeps neighbouring labels apart.
        p.setPen(Color());
        if (horizontal)
            p.drawLine(r.right() + 1, r.top(), r.right() + 1, r.bottom());
        else
            p.drawLine(r.left(), r.bottom() + 1, r.right(), r.bottom() + 1);
    }
}
