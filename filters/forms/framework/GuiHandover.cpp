#include "filters/forms/framework/GuiHandover.h"

#include <QWidget>

TGuiHandover::TGuiHandover(QWidget &Window, int IntervalMs, std::function<void()> Show)
    : QObject(&Window), FShow(std::move(Show))
{
    FLook.setInterval(IntervalMs);
    connect(&FLook, &QTimer::timeout, this, [this] {
        if (FDue.exchange(false))
            FShow();
    });
    // Looks only while the window shows.
    Window.installEventFilter(this);
    if (Window.isVisible())
        FLook.start();
}

bool TGuiHandover::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::Show)
        FLook.start();
    else if (Event->type() == QEvent::Hide)
        FLook.stop();
    return QObject::eventFilter(Watched, Event);
}
