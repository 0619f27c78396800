/*
 * Draws a cranking figure and a tape reel off screen and copies the result to the widget.
 * SetActive starts the timer, whose ticks reach Step through TimerTimer; Step renders m_bitmap,
 * moves the phase and asks for a paint, and paintEvent normally just copies the bitmap. Phase,
 * direction and reel frame are the whole animation state, and stopping puts them back to the rest
 * pose.
 */
#include "foundation/forms/controls/Handman.h"

#include "platform/core/Clock.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

THandleManPanel::THandleManPanel(QWidget *parent) : QWidget(parent)
{
    resize(89, 41);
    m_timer = new QTimer(this);
    m_timer->setObjectName("Timer");
    m_timer->setInterval(55);
    connect(m_timer, &QTimer::timeout, this, &THandleManPanel::TimerTimer);
}

void THandleManPanel::SetActive(bool value)
{
    if (value == m_active)
        return;
    m_active = value;
    if (value) {
        // The timestamp is set at the start too, so the 30 ms test in TimerTimer measures from
        // here and not from an old draw.
        m_timer->start();
        m_lastDrawTime = timeGetTime();
    } else {
        m_timer->stop();
        m_phase = 12;
        m_direction = 1;
        m_reelFrame = 0;
        // Draws the rest pose without advancing, after the three fields above are reset.
        Step(false);
    }
}

void THandleManPanel::SetFigurePicture(const QImage &img)
{
    m_figure = img;
    update();
}

void THandleManPanel::SetReelPicture(int frame, const QImage &img)
{
    if (frame < 0 || frame > 3)
        return;
    m_reels[frame] = img;
    update();
}

void THandleManPanel::SetColor(const QColor &c)
{
    m_color = c;
    update();
}

void THandleManPanel::TimerTimer()
{
    if (m_drawing || !isVisible())
        return;
    // Each Step stamps the time, redraws after a resize included, so a tick that comes too soon
    // after one is dropped.
    if (qint64(timeGetTime()) - qint64(m_lastDrawTime) <= 30)
        return;
    Step(true);
}

void THandleManPanel::Step(bool advance)
{
    // With nothing visible the state does not advance either, so the animation resumes where it
    // stopped.
    if (visibleRegion().isEmpty())
        return;
    m_drawing = true;
    if (m_bitmap.size() != size())
        m_bitmap = QImage(size(), QImage::Format_RGB32);
    m_bitmap.fill(m_color);
    QPainter p(&m_bitmap);
    if (!m_figure.isNull())
        p.drawImage(49, 5, m_figure);
    if (!m_reels[m_reelFrame].isNull())
        p.drawImage(3, 8, m_reels[m_reelFrame]);
    // The reel was drawn above with the old frame, so a new frame shows on the next step, while
    // the crank below already uses the new phase.
    if (advance) {
        m_phase += m_direction;
        // The phase swings between 0 and 15: reaching 15 turns it downwards, reaching 0 upwards.
        // The reel moves on odd phases only, which is every second step.
        if (m_phase > 14)
            m_direction = -1;
        else if (m_phase < 1)
            m_direction = 1;
        if (m_phase % 2 != 0)
            m_reelFrame = (m_reelFrame + 1) % 4;
    }
    const int a = m_phase;
    p.setPen(Qt::black);
    // Six dots fly apart on the upward half of the swing. At phase 6 they stand at x 45 and 65 and
    // y 3, 5 and 8 (integer division); at the rest phase 12 there are none.
    if (a < 12 && m_direction > 0) {
        for (int x : {51 - a, a + 59})
            for (int y : {a * a / 6 - a + 3, a * a / 5 - a + 4, a * a / 4 - a + 5})
                p.drawPoint(x, y);
    }
    const QPoint crank[] = {{35, 17},         {39, 17},         {39, a + 10},     {46, a + 10},     {46, a + 9},
                            {51, a / 3 + 15}, {51, a / 3 + 17}, {46, a + 11},     {46, a + 10},     {51, a / 3 + 16}};
    p.drawPolyline(crank, 10);
    p.end();
    m_lastDrawTime = timeGetTime();
    m_drawing = false;
    update();
}

void THandleManPanel::paintEvent(QPaintEvent *)
{
    if (m_drawing)
        return;
    // Covers the first paint and a resize. The update() inside Step causes one more paint, which
    // finds the sizes equal and only copies.
    if (m_bitmap.size() != size())
        Step(false);
    QPainter p(this);
    if (m_bitmap.isNull())
        p.fillRect(rect(), m_color);
    else
        p.drawImage(0, 0, m_bitmap);
}

QImage THandleManPanel::DefaultReelPicture(int frame)
{
    // Sized so that reel and figure fit the 72 x 32 area of the progress window.
    QImage img(32, 23, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(16, 11);
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    p.setBrush(QColor(90, 60, 30));
    p.drawEllipse(c, 10.5, 10.5);
    p.setBrush(QColor(200, 200, 200));
    p.drawEllipse(c, 3, 3);
    // Three spokes; the reel turns a third of a circle in four frames.
    for (int i = 0; i < 3; ++i) {
        // Frames 0 to 3 turn the spokes by 0, 30, 60 and 90 degrees; the next step, 120, looks
        // like frame 0 again, so the loop has no jump.
        const double angle = (frame * 30.0 + i * 120.0) * M_PI / 180.0;
        p.drawLine(c + QPointF(3 * std::cos(angle), 3 * std::sin(angle)),
                   c + QPointF(9 * std::cos(angle), 9 * std::sin(angle)));
    }
    return img;
}

QImage THandleManPanel::DefaultFigurePicture()
{
    QImage img(22, 27, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(QColor(255, 220, 180));
    p.drawEllipse(QPointF(13, 4), 3.5, 3.5);     // head
    p.drawLine(QPointF(13, 8), QPointF(13, 18));  // body
    p.drawLine(QPointF(13, 18), QPointF(9, 26));  // legs
    p.drawLine(QPointF(13, 18), QPointF(17, 26));
    p.drawLine(QPointF(13, 10), QPointF(7, 13));  // arm reaching to the crank
    // Step draws this picture at (49, 5), which puts the hand at (51, 17), in the column where the
    // crank ends.
    p.drawLine(QPointF(7, 13), QPointF(2, 12));
    p.drawLine(QPointF(13, 10), QPointF(18, 15)); // other arm
    return img;
}
