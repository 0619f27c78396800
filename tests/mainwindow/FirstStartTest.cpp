// The real program on a private X server with a window manager, started
// as a new user starts it: its real windows and boxes (no scripted answers)
// answered by key presses and clicks, until the main window shows and stays
// up. From an empty data folder (start warning, folder settings, audio
// wizard; without a file also the splash and the start wizard), and from a
// prepared ini. The start's windows come one after another, and the main
// window shows only once they are through: nothing typed into it is lost
// under a window of the start.
#include "ProgramJourney.h"

#include "platform/core/IniFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <functional>

namespace {

using namespace mainformtest;

constexpr int TakeRate = 44100;
constexpr int TakeSeconds = 3;

class FirstStart : public ProgramJourney {
protected:
    void SetUp() override
    {
        ProgramJourney::SetUp();
        Prefix = QStringLiteral("first-start");
        take = makeTake(QStringLiteral("take.wav"), TakeSeconds);
    }

    bool answer(WindowId Window, const std::function<bool()> &Act, int TimeoutMs = 60000)
    {
        return x.Answer(Window, Act, TimeoutMs);
    }

    // A window's button near its lower right corner, left of it by Left
    // pixels, as the dialogs lay their buttons out.
    static QPoint lowerRight(const QRect &Window, int Left) { return {Window.width() - Left, Window.height() - 22}; }

    // No main window shows (while Stage is up).
    void expectNoMainWindow(const char *Stage)
    {
        EXPECT_TRUE(mainWindows().isEmpty()) << "the main window shows already under " << Stage;
    }

    // The start warning, left with Return.
    void leaveTheStartWarning()
    {
        const WindowId warning = waitFor(QStringLiteral("^Klarisonic$"));
        ASSERT_NE(warning, 0u) << said();
        expectNoMainWindow("the start warning");
        shot(warning, QStringLiteral("1-start-warning"));
        ASSERT_TRUE(answer(warning, [&] { return x.Key(warning, {QStringLiteral("Return")}); }));
    }

    // No work folders yet: the settings open on their folders and ask
    // whether the documents folder will do. Yes, then OK.
    void takeTheDocumentsFolder()
    {
        const WindowId settings = waitFor(QStringLiteral("^Settings$"));
        const WindowId question = waitFor(QStringLiteral("^Set up the folders$"));
        ASSERT_TRUE(settings && question) << said();
        expectNoMainWindow("the folder settings");
        shot(settings, QStringLiteral("2-folders-question"));
        ASSERT_TRUE(answer(question, [&] { return x.Key(question, {QStringLiteral("Return")}); }));
        shot(settings, QStringLiteral("2-settings-folders"));
        ASSERT_TRUE(answer(settings, [&] { return x.Click(settings, lowerRight(x.WindowGeometry(settings), 153)); }))
            << said();
    }

    // Return on each page of the audio wizard (its default button goes on,
    // then saves) until it closes: once the page turned and is drawn, or
    // again after two seconds without a turn (a key lost, or Next still off
    // while the devices are tested).
    void walkThroughTheAudioWizard()
    {
        const WindowId wizard = waitFor(QStringLiteral("^Audio configuration wizard$"));
        ASSERT_NE(wizard, 0u) << said();
        expectNoMainWindow("the audio wizard");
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

    // The main window shows with the file open, and stays up.
    void expectTheMainWindowWithTheFile()
    {
        QElapsedTimer up;
        main = waitForMainWindow();
        ASSERT_NE(main, 0u);
        up.start();
        EXPECT_EQ(send("STATUS PLAY TOTALSAMPLES"), TakeRate * TakeSeconds);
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

    QString take;
    WindowId main = 0;
};

TEST_F(FirstStart, FromAnEmptyDataFolderTheUserGetsThroughEveryWindowToTheMainWindow)
{
    start({take});
    leaveTheStartWarning();
    takeTheDocumentsFolder();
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
    start({take});
    const WindowId warning = waitFor(QStringLiteral("^Klarisonic$"));
    ASSERT_NE(warning, 0u) << said();
    expectNoMainWindow("the start warning");
    // Its OK button, clicked.
    ASSERT_TRUE(answer(warning, [&] { return x.Click(warning, lowerRight(x.WindowGeometry(warning), 48)); }))
        << said();
    expectTheMainWindowWithTheFile();
    exitByTheMenu();
}

TEST_F(FirstStart, RefusingTheFolderSettingsEndsTheProgram)
{
    start({take});
    const WindowId warning = waitFor(QStringLiteral("^Klarisonic$"));
    ASSERT_NE(warning, 0u) << said();
    ASSERT_TRUE(answer(warning, [&] { return x.Key(warning, {QStringLiteral("Return")}); }));
    const WindowId question = waitFor(QStringLiteral("^Set up the folders$"));
    ASSERT_NE(question, 0u) << said();
    ASSERT_TRUE(answer(question, [&] { return x.Key(question, {QStringLiteral("Escape")}); }));
    ASSERT_TRUE(ended(30000)) << said();
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_TRUE(mainWindows().isEmpty());
    EXPECT_EQ(TIniFile(ini()).ReadString("Path", "Load", ""), "") << "nothing was taken over";
}

// Without a file the splash and the start wizard come too. Each window of
// the start comes alone, the main window under none of them; it shows with
// the start wizard, which keeps it from input until it is answered. Then
// File > Record internet radio asks for the address, and nothing of the
// start comes over it while the user types.
TEST_F(FirstStart, TheStartWindowsComeOneAfterAnotherBeforeTheMainWindow)
{
    start({});
    leaveTheStartWarning();
    takeTheDocumentsFolder();

    const WindowId splash = waitFor(QStringLiteral("^About Klarisonic$"));
    ASSERT_NE(splash, 0u) << said();
    expectNoMainWindow("the splash");
    shot(splash, QStringLiteral("5-splash"));
    ASSERT_TRUE(x.WaitUntilHidden(splash, 60000)) << "the splash closes by itself";

    // The audio set-up cancelled; asked whether to go on without, yes.
    const WindowId wizard = waitFor(QStringLiteral("^Audio configuration wizard$"));
    ASSERT_NE(wizard, 0u) << said();
    expectNoMainWindow("the audio wizard");
    ASSERT_TRUE(answer(wizard, [&] { return x.Key(wizard, {QStringLiteral("Escape")}); }));
    const WindowId notConfirmed = waitFor(QStringLiteral("^Warning$"));
    ASSERT_NE(notConfirmed, 0u) << said();
    expectNoMainWindow("the question whether to go on");
    shot(notConfirmed, QStringLiteral("6-audio-not-confirmed"));
    ASSERT_TRUE(answer(notConfirmed, [&] { return x.Key(notConfirmed, {QStringLiteral("Return")}); }));

    const WindowId chooser = waitFor(QStringLiteral("^Start wizard$"));
    ASSERT_NE(chooser, 0u) << said();
    EXPECT_TRUE(waitUntilActive(chooser)) << "the start wizard has the keys";
    shot(0, QStringLiteral("7-start-wizard"));
    ASSERT_TRUE(answer(chooser, [&] { return x.Key(chooser, {QStringLiteral("Escape")}); }));

    main = waitForMainWindow();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(x.Key(main, {"alt+f", "r", "Return"}));
    const WindowId address = waitFor(QStringLiteral("^Record internet radio$"));
    ASSERT_NE(address, 0u) << said();
    ASSERT_TRUE(x.Type(address, QStringLiteral("http://127.0.0.1:9/radio")));
    // A while of typing and reading: the dialog stays the window in front.
    QThread::msleep(3000);
    EXPECT_EQ(activeWindow(), address);
    const QList<WindowId> shown = x.Windows(program->processId());
    EXPECT_EQ(shown.size(), 2) << "another window came up over the address";
    shot(0, QStringLiteral("8-address"));
    ASSERT_TRUE(answer(address, [&] { return x.Key(address, {QStringLiteral("Escape")}); }));
    exitByTheMenu();
}

// Started as a new user starts it, without a file, from empty folders: the
// main window comes with its frame on the screen; dragged elsewhere by its
// title bar and left by File > Exit, it comes back there at the next start,
// its title bar on the screen.
TEST_F(FirstStart, TheMainWindowMovedAfterTheFirstStartComesBackWhereItWasLeft)
{
    const QRect screen(QPoint(0, 0), x.ScreenSize());
    QRect left;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the first start" : "the second start");
        start({});
        leaveTheStartWarning();
        if (round == 0)
            takeTheDocumentsFolder();
        if (const WindowId splash = waitFor(QStringLiteral("^About Klarisonic$"), 20000)) {
            ASSERT_TRUE(x.WaitUntilHidden(splash, 60000)) << "the splash closes by itself";
        }
        if (round == 0)
            walkThroughTheAudioWizard();
        if (const WindowId chooser = waitFor(QStringLiteral("^Start wizard$"), 20000)) {
            ASSERT_TRUE(answer(chooser, [&] { return x.Key(chooser, {QStringLiteral("Escape")}); }));
        }
        main = waitForMainWindow();
        ASSERT_NE(main, 0u) << said();
        QElapsedTimer timer;
        timer.start();
        while (round == 1 && timer.elapsed() < 10000 && x.WindowGeometry(main) != left)
            QThread::msleep(100);
        QThread::msleep(500);
        const QRect at = x.WindowGeometry(main);
        shot(0, round == 0 ? QStringLiteral("9-first") : QStringLiteral("10-started-again"));
        // Its client area within the screen, with room for the title bar above.
        EXPECT_GE(at.top(), 10) << "its title bar is above the screen";
        EXPECT_TRUE(screen.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
        if (round == 1) {
            EXPECT_EQ(at.topLeft(), left.topLeft()) << "not where it was left";
            EXPECT_EQ(at.size(), left.size());
        } else {
            left = dragByTitleBar(main, QPoint(120, 90));
            ASSERT_NE(left.topLeft(), at.topLeft()) << "the drag did not move the window";
        }
        exitByTheMenu();
    }
}

} // namespace
