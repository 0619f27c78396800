#pragma once
// Holds back the user's input to one window for as long as it lives: mouse,
// wheel, key and touch events for the window or any widget inside it are
// dropped. Unlike disabling the window it touches no widget's state, so it
// costs the same with a hundred editors open as with one.

#include <QObject>
#include <QPointer>

class QWidget;

namespace kls {

class TInputHold : public QObject {
public:
    explicit TInputHold(QWidget *Window);
    ~TInputHold() override;

    TInputHold(const TInputHold &) = delete;
    TInputHold &operator=(const TInputHold &) = delete;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QPointer<QWidget> FWindow;
};

} // namespace kls
