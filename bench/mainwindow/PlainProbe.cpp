// Started by bench_mainwindow beside the start probe: a plain Qt main window
// (a menu bar and a central widget) as a program of its own, linked with Qt
// Widgets alone. It prints the monotonic clock in nanoseconds at the first
// drawing of its window and ends at once. Beside the start probe's "--plain"
// window, which loads every library the program links, it shows what loading
// those libraries costs a start.

#include "common/FirstPaint.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include <cstdio>
#include <cstdlib>
#include <ctime>

using klsbench::TFirstPaint;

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
