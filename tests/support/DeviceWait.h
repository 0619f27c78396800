#pragma once
// Waiting for a device or a mixer that works on its own thread: polls a
// condition, serving queued calls meanwhile, until it holds or the time is up.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace devicetest {

template <class Pred> bool waitFor(Pred p, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!p()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

} // namespace devicetest
