/*
 * Drops user input for one window through an event filter on the application, which sees events
 * before their receivers do. Painting, timers and other events pass, so the window keeps updating
 * while it is held.
 */
#include "foundation/forms/ui/KlsInputHold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace kls {

TInputHold::TInputHold(QWidget *Window)
    : FWindow(Window)
{
    QCoreApplication::instance()->installEventFilter(this);
}

TInputHold::~TInputHold() = default; // the filter goes with the object

namespace {

bool IsUserInput(QEvent::Type Type)
{
    switch (Type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

bool TInputHold::eventFilter(QObject *Watched, QEvent *Event)
{
    // FWindow turns null when the window is destroyed, and from then on nothing is held back.
    if (FWindow && IsUserInput(Event->type()) && Watched->isWidgetType()) {
        const auto *w = static_cast<QWidget *>(Watched);
        // isAncestorOf stops at window borders, so a dialog owned by the held window still gets
        // its input.
        if (w == FWindow || FWindow->isAncestorOf(w))
            return true;
    }
    return false;
}

} // namespace kls
