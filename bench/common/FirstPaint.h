#pragma once
// What both start probes print: the monotonic clock in nanoseconds at the
// first drawing of a main window; then the process ends at once. And the
// plain Qt main window both measure the program's start against.

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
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

// A menu bar and a central widget at 800 x 600, run until its first drawing.
inline int RunPlainMainWindow(int argc, char **argv)
{
    TFirstPaint paint;
    QApplication app(argc, argv);
    app.installEventFilter(&paint);
    QMainWindow w;
    w.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"));
    w.setCentralWidget(new QWidget);
    w.resize(800, 600);
    w.show();
    return app.exec();
}

} // namespace klsbench
