// Started by bench_mainwindow beside the start probe: a plain Qt main window
// (a menu bar and a central widget) as a program of its own, linked with Qt
// Widgets alone. It prints the monotonic clock in nanoseconds at the first
// drawing of its window and ends at once. Beside the start probe's "--plain"
// window, which loads every library the program links, it shows what loading
// those libraries costs a start.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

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

} // namespace

int main(int argc, char **argv)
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
