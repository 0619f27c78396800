/*
 * Calls Look from a timer on the window's thread and runs that timer according to the window's
 * show and hide events.
 */
#include "filters/forms/framework/GuiHandover.h"

#include <QWidget>

TGuiHandover::TGuiHandover(QWidget &Window, int IntervalMs, TShowDue &Due, std::function<void()> Show)
    : QObject(&Window), FDue(Due), FShow(std::move(Show))
{
    FLook.setInterval(IntervalMs);
    connect(&FLook, &QTimer::timeout, this, [this] { Look(); });
    // Looks only while the window shows.
    Window.installEventFilter(this);
    // A window already on screen sends no Show event now, so the timer has to be started here.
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
