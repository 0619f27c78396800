// The real program started twice: a second start from the same folder is
// refused through the running one's socket, a start from another folder
// runs beside it, and the halt message ends both.
#include "ProgramProcess.h"

#include "mainwindow/forms/KlsMainWindowLink.h"
#include "platform/ipc/IpcClient.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *d : {"runtime", "data", "tmp", "first", "second"})
            ASSERT_TRUE(QDir().mkpath(dir.file(d)));
        QFile::setPermissions(dir.file("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner);
        runtime.emplace("XDG_RUNTIME_DIR", dir.file("runtime").toLocal8Bit().constData());
        QProcess sox;
        sox.start("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav(), "synth", "1", "sine", "440"});
        ASSERT_TRUE(sox.waitForFinished(30000) && sox.exitCode() == 0);
    }

    QString wav() const { return dir.file("tone.wav"); }

    std::unique_ptr<QProcess> startProgram(const QString &Folder)
    {
        return mainformtest::StartProgram(dir, Folder, {wav()});
    }
    static QString windowOf(const QProcess &Program) { return mainformtest::MainWindowOf(Program); }

    klstest::TempFolder dir;
    std::optional<klstest::ScopedEnv> runtime;
};

} // namespace

TEST_F(ProgramStartTest, ASecondStartInTheSameFolderIsRefusedAndOneElsewhereRuns)
{
    const auto first = startProgram(dir.file("first"));
    const QString firstWindow = windowOf(*first);
    ASSERT_FALSE(firstWindow.isEmpty()) << first->readAllStandardError().toStdString();
    // The web browser engine is loaded only when a browser window opens.
    const QByteArray maps = klstest::readAll(QString("/proc/%1/maps").arg(first->processId()));
    ASSERT_FALSE(maps.isEmpty());
    EXPECT_FALSE(maps.contains("WebEngine") || maps.contains("libklswebview"));

    // Same folder: the box comes up and its default, Abort, ends the start.
    const auto again = startProgram(dir.file("first"));
    ASSERT_TRUE(again->waitForFinished(30000));
    const QString said = QString::fromLocal8Bit(again->readAllStandardError());
    EXPECT_EQ(again->exitCode(), 1);
    EXPECT_TRUE(said.contains(QDir(dir.file("first")).absolutePath() + "\n\n")) << said.toStdString();
    EXPECT_TRUE(said.contains("[Abort]")) << said.toStdString();

    // Another folder: no box, and the second instance runs beside the first.
    const auto elsewhere = startProgram(dir.file("second"));
    const QString secondWindow = windowOf(*elsewhere);
    ASSERT_FALSE(secondWindow.isEmpty()) << elsewhere->readAllStandardError().toStdString();
    EXPECT_FALSE(QString::fromLocal8Bit(elsewhere->readAllStandardError()).contains("[Abort]"));
    EXPECT_EQ(first->state(), QProcess::Running);

    // The halt message ends each at once (it answers nothing).
    for (const auto &[program, window] : {std::pair {first.get(), firstWindow}, {elsewhere.get(), secondWindow}}) {
        EXPECT_FALSE(kls::IpcSendMessage(window, TKlsMainWindowLink::WM_HALT, 0, 0).has_value());
        ASSERT_TRUE(program->waitForFinished(10000));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
    }
}
