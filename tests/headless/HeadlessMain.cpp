// main() of the suites that link no Qt Widgets (the headless filters, the
// batch job, the session): GoogleTest inside a QCoreApplication, no GUI.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
