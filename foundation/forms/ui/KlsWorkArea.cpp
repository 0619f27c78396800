#include "foundation/forms/ui/KlsWorkArea.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// A manager frames a window some time after it maps, at times edge by
// edge: a window just shown is looked at this often, for five seconds at
// most, and left alone once its frame has held still inside for a second.
constexpr int LookMs = 50;
constexpr int Looks = 100;
constexpr int StillLooks = 20;

class TFrameKeeper : public QObject {
public:
    explicit TFrameKeeper(QWidget *Window) : QObject(Window), m_window(Window)
    {
        setObjectName(QStringLiteral("FrameKeeper"));
        m_timer.setObjectName(QStringLiteral("FrameKeeperLooks"));
        m_timer.setParent(this);
        m_timer.setInterval(LookMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
        Window->installEventFilter(this);
        if (Window->isVisible())
            Start();
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched == m_window && Event->type() == QEvent::Show)
            Start();
        else if (Watched == m_window && Event->type() == QEvent::Hide)
            m_timer.stop();
        return false;
    }

private:
    void Start()
    {
        m_left = Looks;
        m_still = 0;
        m_inside = QRect();
        m_timer.start();
    }
    void Look()
    {
        const QRect frame = m_window->frameGeometry();
        // Until the manager has framed it, only the last look counts: a
        // manager without frames leaves the inside as the frame.
        if (--m_left > 0 && frame == m_window->geometry())
            return;
        const QRect area = ScreenWorkArea(m_window);
        if (area.contains(frame)) {
            m_still = frame == m_inside ? m_still + 1 : 0;
            m_inside = frame;
            if (m_still >= StillLooks || m_left <= 0)
                m_timer.stop();
            return;
        }
        m_timer.stop();
        // A frame that lay inside and left with its size unchanged was
        // moved by the user: it stays.
        if (m_inside.isValid() && m_inside.size() == frame.size())
            return;
        PlaceFrame(m_window, KeptInside(frame.topLeft(), frame.size(), area));
    }

    QWidget *m_window;
    QTimer m_timer;
    int m_left = 0;
    int m_still = 0;
    QRect m_inside; // the frame when last seen inside the work area
};

} // namespace

QRect ScreenWorkArea(const QWidget *Window)
{
    const QScreen *screen = Window && Window->screen() ? Window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QPoint KeptInside(QPoint At, QSize Size, const QRect &Area)
{
    At.setX(std::max(Area.left(), std::min(At.x(), Area.left() + Area.width() - Size.width())));
    At.setY(std::max(Area.top(), std::min(At.y(), Area.top() + Area.height() - Size.height())));
    return At;
}

void PlaceFrame(QWidget *Window, QPoint At)
{
    // A window not made yet takes a move as its frame's place. A made one
    // turns a move into a place for its inside, reckoned with whatever frame
    // is known so far; it keeps that as its own idea of its place until the
    // manager answers, and the frame's place is asked for after it.
    Window->move(At);
    QWindow *made = Window->testAttribute(Qt::WA_WState_Created) ? Window->windowHandle() : nullptr;
    if (made && made->handle())
        made->setFramePosition(At);
}

void KeepFrameInWorkArea(QWidget *Window)
{
    if (!Window->findChild<QObject *>(QStringLiteral("FrameKeeper"), Qt::FindDirectChildrenOnly))
        new TFrameKeeper(Window);
}
