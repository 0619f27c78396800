// Started by bench_mainwindow beside the start probe: a plain Qt main window
// (a menu bar and a central widget) as a program of its own, linked with Qt
// Widgets alone. It prints the monotonic clock in nanoseconds at the first
// drawing of its window and ends at once. Beside the start probe's "--plain"
// window, which loads every library the program links, it shows what loading
// those libraries costs a start.

#include "common/FirstPaint.h"

int main(int argc, char **argv) { return klsbench::RunPlainMainWindow(argc, argv); }
