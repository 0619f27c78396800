#pragma once
// What a real-time effect shows of itself (meters, a level) is worked out
// on whatever thread runs its blocks, the player's own among them, but only
// the window's thread may touch the window. The blocks' thread keeps the
// latest values in atomics and calls Post; Show runs on the window's thread:
// at once when the blocks run there, else at the window's next look (every
// IntervalMs while it is shown). Nothing is allocated or sent from the
// blocks' thread.

#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

class QWidget;

#include <atomic>
#include <functional>
#include <utility>

class TGuiHandover : public QObject {
public:
    TGuiHandover(QWidget &Window, int IntervalMs, std::function<void()> Show);

    void Post()
    {
        if (QThread::currentThread() == thread()) {
            FDue = false;
            FShow();
            return;
        }
        FDue = true;
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    std::function<void()> FShow;
    QTimer FLook;
    std::atomic<bool> FDue{false};
};
