#include "ControlTestSupport.h"

#include <QCoreApplication>
#include <QDialog>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

// A test that waits for a modal window which never comes must not act on the
// next test's window. The first two tests show it only when they run in
// one process, in this order; the third runs them so.
namespace {
int StaleCalls = 0;
}

TEST(ModalPoll, AWindowThatNeverShows)
{
    ctltest::whenModalShows([](QWidget *) {
        ++StaleCalls;
        return true;
    });
}

TEST(ModalPoll, TheNextTestsWindowIsLeftAlone)
{
    bool taken = false;
    ctltest::whenModalShows([&](QWidget *W) {
        taken = true;
        // Give a stale poll from the test before many chances to act first.
        QTimer::singleShot(200, W, [W] { static_cast<QDialog *>(W)->accept(); });
        return true;
    });
    QDialog dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(taken);
    EXPECT_EQ(StaleCalls, 0);
}

TEST(ModalPoll, BothInOneProcess)
{
    QProcess run;
    run.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=ModalPoll.AWindowThatNeverShows:ModalPoll.TheNextTestsWindowIsLeftAlone"});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardOutput().toStdString();
}
