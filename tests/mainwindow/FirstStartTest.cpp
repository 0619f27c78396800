// The real program on a private X server with no window manager, started
// with a file as a new user starts it: its real windows and boxes (no
// scripted answers) answered by key presses and clicks, until the main
// window shows with the file open and stays up. From an empty data folder
// (start warning, folder settings, audio wizard) and from a prepared ini.
#include "ProgramProcess.h"

#include "mainwindow/KlsMainWindowLink.h"
#include "platform/core/IniFile.h"
#include "platform/ipc/IpcClient.h"
#include "support/TestSupport.h"
#include "support/XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace {

using WindowId = klstest::XServer::WindowId;

constexpr int TakeRate = 44100;
constexpr int TakeSeconds = 3;
constexpr qint64 Done = 100;

class FirstStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.Running()) << x.Log().toStdString();
        for (const char *d : {"runtime", "data", "tmp", "work"})
            ASSERT_TRUE(QDir().mkpath(dir.file(d)));
        QFile::setPermissions(dir.file("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner);
        // The main window's socket is found below the test's runtime folder.
        runtime.emplace("XDG_RUNTIME_DIR", dir.file("runtime").toLocal8Bit().constData());
        QProcess sox;
        sox.start("sox", {"-n", "-r", QString::number(TakeRate), "-c", "2", "-b", "16", take(), "synth",
                          QString::number(TakeSeconds), "sine", "440"});
        ASSERT_TRUE(sox.waitForFinished(30000) && sox.exitCode() == 0);
    }

    void TearDown() override
    {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(10000);
        }
    }

    QString take() const { return dir.file("take.wav"); }
    QString ini() const { return dir.file("data/Klarisonic/klarisonic.ini"); }

    void start() { program = mainformtest::StartProgramOn(x, dir, dir.file("work"), {take()}); }

    std::string said() { return program->readAllStandardError().toStdString(); }

    bool running() { return !program->waitForFinished(0) && program->state() == QProcess::Running; }
    // True once the program has ended (a QProcess that ended already is
    // not waited for again).
    bool ended(int TimeoutMs)
    {
        return program->state() == QProcess::NotRunning || program->waitForFinished(TimeoutMs);
    }

    // The program's shown window of that title (a regular expression), once
    // it is drawn: a user reads it before answering.
    WindowId waitFor(const QString &Title)
    {
        const WindowId w = x.WaitForWindow(program->processId(), Title);
        EXPECT_NE(w, 0u) << "no window " << Title.toStdString() << " shows; running: " << running() << "\n"
                         << said();
        x.WaitUntilDrawn(w);
        return w;
    }

    // Saves what the screen (Window 0) or a window shows and checks it was drawn.
    void shot(WindowId Window, const QString &Name)
    {
        QString why;
        EXPECT_TRUE(x.SaveDrawn(Window, klstest::artifactsFolder() + QStringLiteral("first-start-") + Name + QStringLiteral(".png"), &why))
            << Name.toStdString() << ": " << why.toStdString();
    }

    bool answer(WindowId Window, const std::function<bool()> &Act, int TimeoutMs = 60000)
    {
        return x.Answer(Window, Act, TimeoutMs);
    }

    // A window's button near its lower right corner, left of it by Left
    // pixels, as the dialogs lay their buttons out.
    static QPoint lowerRight(const QRect &Window, int Left) { return {Window.width() - Left, Window.height() - 22}; }

    // Return on each page of the audio wizard (its default button goes on,
    // then saves) until it closes: once the page turned and is drawn, or
    // again after two seconds without a turn (a key lost, or Next still off
    // while the devices are tested).
    void walkThroughTheAudioWizard()
    {
        const WindowId wizard = waitFor(QStringLiteral("^Audio configuration wizard$"));
        ASSERT_NE(wizard, 0u);
        shot(wizard, QStringLiteral("3-audio-wizard"));
        QElapsedTimer timer;
        timer.start();
        // Its pages test the devices, which may take a while on a busy machine.
        while (x.IsVisible(wizard) && timer.elapsed() < 300000) {
            const QImage page = x.Grab(wizard);
            x.Key(wizard, {QStringLiteral("Return")});
            QElapsedTimer turn;
            turn.start();
            while (x.IsVisible(wizard) && turn.elapsed() < 2000 && x.Grab(wizard) == page)
                QThread::msleep(50);
            if (x.IsVisible(wizard))
                x.WaitUntilDrawn(wizard, 2000); // the test page keeps changing while it tests
        }
        ASSERT_FALSE(x.IsVisible(wizard)) << said();
    }

    qint64 send(const QByteArray &Command)
    {
        return kls::IpcSendCopyData(window, TKlsMainWindowLink::RemoteControlTag, Command, 30000).value_or(-1);
    }

    // The main window shows with the file open, and stays up.
    void expectTheMainWindowWithTheFile()
    {
        window = mainformtest::MainWindowOf(*program);
        ASSERT_FALSE(window.isEmpty()) << said();
        // Commands other than STATUS are refused until the window shows.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000 && running() && send("STOP") != Done)
            QThread::msleep(100);
        ASSERT_EQ(send("STOP"), Done) << "running: " << running() << "\n" << said();
        QElapsedTimer up;
        up.start();
        EXPECT_EQ(send("STATUS PLAY TOTALSAMPLES"), TakeRate * TakeSeconds);
        main = waitFor(QStringLiteral("^Klarisonic$"));
        ASSERT_NE(main, 0u);
        const QRect g = x.WindowGeometry(main);
        EXPECT_GE(g.width(), 640);
        EXPECT_GE(g.height(), 400);
        shot(main, QStringLiteral("4-main-window"));
        // Up for two seconds since it first answered.
        const int rest = int(std::max<qint64>(1, 2000 - up.elapsed()));
        EXPECT_FALSE(ended(rest)) << "the program stays up; exit code " << program->exitCode() << "\n" << said();
    }

    // File > Exit from the keyboard ends the program normally.
    void exitByTheMenu()
    {
        ASSERT_TRUE(x.Key(main, {QStringLiteral("alt+f"), QStringLiteral("x")}));
        ASSERT_TRUE(ended(30000)) << said();
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
    }

    klstest::XServer x;
    klstest::TempFolder dir;
    std::optional<klstest::ScopedEnv> runtime;
    std::unique_ptr<QProcess> program;
    QString window;
    WindowId main = 0;
};

TEST_F(FirstStart, FromAnEmptyDataFolderTheUserGetsThroughEveryWindowToTheMainWindow)
{
    start();
    // The start warning, left with Return.
    const WindowId warning = waitFor(QStringLiteral("^Klarisonic$"));
    ASSERT_NE(warning, 0u);
    shot(warning, QStringLiteral("1-start-warning"));
    ASSERT_TRUE(answer(warning, [&] { return x.Key(warning, {QStringLiteral("Return")}); }));
    // No work folders yet: the settings open on their folders and ask
    // whether the documents folder will do. Yes, then OK.
    const WindowId settings = waitFor(QStringLiteral("^Settings$"));
    const WindowId question = waitFor(QStringLiteral("^Set up the folders$"));
    ASSERT_TRUE(settings && question);
    shot(settings, QStringLiteral("2-folders-question"));
    ASSERT_TRUE(answer(question, [&] { return x.Key(question, {QStringLiteral("Return")}); }));
    shot(settings, QStringLiteral("2-settings-folders"));
    ASSERT_TRUE(answer(settings, [&] { return x.Click(settings, lowerRight(x.WindowGeometry(settings), 153)); }))
        << said();
    walkThroughTheAudioWizard();
    expectTheMainWindowWithTheFile();

    TIniFile settingsFile(ini());
    EXPECT_EQ(settingsFile.ReadString("Path", "Load", ""), dir.path());
    EXPECT_EQ(settingsFile.ReadString("Path", "Save", ""), dir.path());
    EXPECT_EQ(settingsFile.ReadString("Flags", "DeviceWizardOk", ""), "1");
    EXPECT_NE(settingsFile.ReadString("Flags", "StartupWarning", ""), "0") << "its box was not ticked";
    exitByTheMenu();
}

TEST_F(FirstStart, WithAPreparedIniOnlyTheStartWarningComesFirst)
{
    QDir().mkpath(dir.file("data/Klarisonic"));
    QFile file(ini());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Flags]\nDeviceWizardOk=1\n[Path]\nLoad=" + dir.path().toUtf8() + "\nSave=" + dir.path().toUtf8()
               + "\n");
    file.close();
    start();
    const WindowId warning = waitFor(QStringLiteral("^Klarisonic$"));
    ASSERT_NE(warning, 0u);
    // Its OK button, clicked.
    ASSERT_TRUE(answer(warning, [&] { return x.Click(warning, lowerRight(x.WindowGeometry(warning), 48)); }))
        << said();
    expectTheMainWindowWithTheFile();
    exitByTheMenu();
}

TEST_F(FirstStart, RefusingTheFolderSettingsEndsTheProgram)
{
    start();
    const WindowId warning = waitFor(QStringLiteral("^Klarisonic$"));
    ASSERT_TRUE(answer(warning, [&] { return x.Key(warning, {QStringLiteral("Return")}); }));
    const WindowId question = waitFor(QStringLiteral("^Set up the folders$"));
    ASSERT_TRUE(answer(question, [&] { return x.Key(question, {QStringLiteral("Escape")}); }));
    ASSERT_TRUE(ended(30000)) << said();
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_EQ(TIniFile(ini()).ReadString("Path", "Load", ""), "") << "nothing was taken over";
}

} // namespace
