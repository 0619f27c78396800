#pragma once
// What a real-time effect shows of itself (meters, a level, an alarm) is
// worked out by its engine on whatever thread runs the blocks, the player's
// own among them, but only the window's thread may touch the window. The
// engine keeps the latest values in atomics and posts its TShowDue; the
// window looks on its own thread: every IntervalMs while it is shown, and
// at once when it ran a block itself (Look). Nothing of the window is used
// on the blocks' thread.

#include "filters/core/framework/GuardedProcessor.h"

#include <QEvent>
#include <QObject>
#include <QTimer>

class QWidget;

#include <functional>

class TGuiHandover : public QObject {
public:
    TGuiHandover(QWidget &Window, int IntervalMs, TShowDue &Due, std::function<void()> Show);

    // On the window's thread: shows what the engine posted since the last
    // look, if anything.
    void Look()
    {
        if (FDue.Take())
            FShow();
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TShowDue &FDue;
    std::function<void()> FShow;
    QTimer FLook;
};
