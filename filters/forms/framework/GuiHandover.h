#pragma once
// What a real-time effect shows of itself (meters, a level) is worked out
// on whatever thread runs its blocks, the player's own among them, but only
// the window's thread may touch the window. Show is run there: at once when
// the blocks run on the window's thread, else queued, once for any number of
// posts until it has run (it shows the latest values, kept by the caller in
// atomics). Gone with the window: what is still queued is dropped.

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <utility>

class TGuiHandover {
public:
    TGuiHandover(QObject &Window, std::function<void()> Show) : FWindow(Window), FShow(std::move(Show)) {}

    void Post()
    {
        if (QThread::currentThread() == FWindow.thread()) {
            FShow();
            return;
        }
        if (FPending.exchange(true))
            return;
        QMetaObject::invokeMethod(
            &FWindow,
            [this] {
                FPending = false;
                FShow();
            },
            Qt::QueuedConnection);
    }

private:
    QObject &FWindow;
    std::function<void()> FShow;
    std::atomic<bool> FPending{false};
};
