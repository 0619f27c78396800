#pragma once
// What both start probes print: the monotonic clock in nanoseconds at the
// first drawing of a main window; then the process ends at once.

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace klsbench {

class TFirstPaint : public QObject {
protected:
    bool eventFilter(QObject *Object, QEvent *Event) override
    {
        if (Event->type() == QEvent::Paint && Object->isWidgetType()
            && static_cast<QWidget *>(Object)->window()->inherits("QMainWindow")) {
            timespec t {};
            clock_gettime(CLOCK_MONOTONIC, &t);
            std::printf("%lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }
};

} // namespace klsbench
