#pragma once
// Events of a widget to a handler (mouse events, resizes); true from the
// handler ends an event there. Leaves with the widget.

#include <QObject>

#include <functional>

class QEvent;

class TEventHook : public QObject {
public:
    TEventHook(QObject *Target, std::function<bool(QEvent *)> Handler) : QObject(Target), FHandler(std::move(Handler))
    {
        Target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *Event) override { return FHandler(Event); }

private:
    std::function<bool(QEvent *)> FHandler;
};
