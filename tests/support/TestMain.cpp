// main() of every test suite: GoogleTest inside a QApplication, so that
// widgets, timers and queued calls work. Windows use the offscreen platform.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/resource.h>

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // CTest lists every suite before each run; a listing needs no
    // application, and starting one costs more than the listing itself.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Suites that play or record in time keep it beside the others, which
    // yield to them (test.sh runs two suites per core). Set before any
    // thread starts: every later thread takes it over.
    if (!std::getenv("KLS_TEST_REALTIME"))
        setpriority(PRIO_PROCESS, 0, 10);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
