// The real program under a window manager on a screen 1080 pixels high, as
// many users have it: the help window opened from the main window, a dialog
// or the recorder lies wholly on the screen with its frame, and the main
// window, started again and again, comes back where it was left, its frame
// on the screen.
#include "ProgramJourney.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace mainformtest;

const QSize Screen(1920, 1080);

std::string Text(const QRect &R)
{
    return QStringLiteral("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height()).toStdString();
}

class WorkAreaJourney : public ProgramJourney {
protected:
    WorkAreaJourney() : ProgramJourney(Screen) {}
    void SetUp() override
    {
        ProgramJourney::SetUp();
        Prefix = QStringLiteral("work-area");
    }
    // The main window's frame once it holds still for a second (the
    // manager may place it once more after it shows).
    QRect settledFrame(WindowId Main)
    {
        QElapsedTimer timer;
        timer.start();
        QRect last = frameOf(Main);
        QElapsedTimer still;
        still.start();
        while (timer.elapsed() < 20000 && still.elapsed() < 1000) {
            QThread::msleep(100);
            const QRect now = frameOf(Main);
            if (now != last) {
                last = now;
                still.restart();
            }
        }
        return last;
    }
    // Where the program asked the manager to put Window, framed as the
    // manager frames it: the place a manager that does not pull windows back
    // onto the screen (openbox does) leaves it. The shown frame when the
    // program asked for no place.
    QRect askedFrame(WindowId Window)
    {
        const QRect shown = frameOf(Window), client = x.WindowGeometry(Window);
        QProcess xprop;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.Display());
        xprop.setProcessEnvironment(env);
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(Window), QStringLiteral("WM_NORMAL_HINTS")});
        xprop.waitForFinished(10000);
        const QString hints = QString::fromUtf8(xprop.readAllStandardOutput());
        const auto at = QRegularExpression(QStringLiteral("specified location: (-?\\d+), (-?\\d+)")).match(hints);
        if (!at.hasMatch())
            return shown;
        const QPoint asked(at.captured(1).toInt(), at.captured(2).toInt());
        // Static gravity places the client there, the default (north-west)
        // the frame's corner.
        if (hints.contains(QStringLiteral("window gravity: Static")))
            return shown.translated(asked - client.topLeft());
        return shown.translated(asked - shown.topLeft());
    }
    // The set-up settings with one of them turned round, as a new user has it.
    void writeSetUpIniWith(const QByteArray &From, const QByteArray &To)
    {
        writeSetUpIni();
        QByteArray text = klstest::readAll(ini());
        ASSERT_TRUE(text.contains(From));
        text.replace(From, To);
        QFile file(ini());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
    }
    // Starts the program Rounds times and ends it from its menu each time:
    // every start after the first puts the main window's frame where the
    // one before left it, on the screen.
    void startsInTheSamePlace(int Rounds, const QString &Name)
    {
        const QRect screen(QPoint(0, 0), Screen);
        QRect left;
        for (int round = 0; round < Rounds; ++round) {
            SCOPED_TRACE(round);
            start({});
            const WindowId main = waitForMainWindow();
            ASSERT_NE(main, 0u);
            const QRect now = settledFrame(main);
            shot(main, QStringLiteral("%1-%2").arg(Name).arg(round));
            EXPECT_TRUE(screen.contains(now)) << Text(now);
            if (round > 0) {
                EXPECT_EQ(Text(now), Text(left)) << "not where it was left";
            }
            left = now;
            ASSERT_TRUE(x.Key(main, {"alt+f", "x"}));
            ASSERT_TRUE(ended(30000)) << said();
        }
    }
    // Keys typed in From open the help window: it lies wholly on the screen
    // with its frame, where it is and where the program asked for it, and
    // Escape closes it again.
    void helpLiesOnTheScreen(WindowId From, const QStringList &Keys, const QString &Name)
    {
        const QRect screen(QPoint(0, 0), Screen);
        ASSERT_TRUE(x.Xdotool({QStringLiteral("windowactivate"), QString::number(From)}));
        ASSERT_TRUE(waitUntilActive(From));
        ASSERT_TRUE(typeKeys(Keys));
        const WindowId help = waitFor(QStringLiteral("^Klarisonic - Help$"), 30000);
        ASSERT_NE(help, 0u) << said() << shown();
        const QRect g = settledFrame(help);
        shot(help, Name);
        EXPECT_TRUE(screen.contains(g)) << Text(g) << " from " << Text(frameOf(From));
        const QRect asked = askedFrame(help);
        EXPECT_TRUE(screen.contains(asked)) << Text(asked) << ": asked for off the screen";
        ASSERT_TRUE(x.Xdotool({QStringLiteral("windowactivate"), QString::number(help)}));
        ASSERT_TRUE(waitUntilActive(help));
        ASSERT_TRUE(typeKeys({QStringLiteral("Escape")}));
        ASSERT_TRUE(x.WaitUntilHidden(help, 10000));
    }
};

TEST_F(WorkAreaJourney, TheHelpWindowLiesOnTheScreen)
{
    writeSetUpIni();
    start({});
    const WindowId main = waitForMainWindow();
    ASSERT_NE(main, 0u);

    const struct {
        const char *Name;
        QStringList Keys;
    } ways[] = {
        {"f1", {"F1"}},
        {"help-contents", {"alt+h", "c"}},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.Name);
        helpLiesOnTheScreen(main, w.Keys, QLatin1String(w.Name));
        if (HasFatalFailure())
            return;
    }
    EXPECT_TRUE(x.Key(main, {"alt+f", "x"}));
    EXPECT_TRUE(ended(30000)) << said();
}

// F1 where a user presses it: in the main window, in a dialog (File >
// Settings) and in the recorder (File > Recorder), first with the main
// window where the start put it, then after it was dragged low, half off
// the screen. Each time the help window lies wholly on the screen with its
// frame, whichever window it was placed by.
TEST_F(WorkAreaJourney, HelpFromEachWindowLiesOnTheScreen)
{
    writeSetUpIni();
    start({});
    const WindowId main = waitForMainWindow();
    ASSERT_NE(main, 0u);

    const struct {
        const char *Name;
        QStringList Open; // typed into the main window; none: the main window itself
        const char *Title;
    } windows[] = {
        {"main", {}, ""},
        {"settings", {"alt+f", "t"}, "^Settings$"},
        // R is also the access key of "Record internet radio" above it.
        {"recorder", {"alt+f", "r", "r", "Return"}, "^Recorder$"},
    };
    for (const char *place : {"start", "low"}) {
        SCOPED_TRACE(place);
        if (QLatin1String(place) == QLatin1String("low")) {
            const QRect before = frameOf(main);
            dragByTitleBar(main, QPoint(0, Screen.height() / 2));
            const QRect low = settledFrame(main);
            ASSERT_GT(low.top(), before.top() + Screen.height() / 4) << Text(low) << ": the drag did not move it";
            ASSERT_GT(low.bottom(), Screen.height()) << Text(low) << ": not dragged low enough";
        }
        for (const auto &w : windows) {
            SCOPED_TRACE(w.Name);
            WindowId from = main;
            if (!w.Open.isEmpty()) {
                ASSERT_TRUE(x.Key(main, w.Open));
                from = waitFor(QLatin1String(w.Title), 30000);
                ASSERT_NE(from, 0u) << said() << shown();
            }
            helpLiesOnTheScreen(from, {QStringLiteral("F1")},
                                QStringLiteral("help-%1-%2").arg(QLatin1String(place), QLatin1String(w.Name)));
            if (HasFatalFailure())
                return;
            if (from != main) {
                ASSERT_TRUE(x.Key(from, {QStringLiteral("Escape")}));
                ASSERT_TRUE(x.WaitUntilHidden(from, 10000)) << "the window stayed open";
            }
        }
    }
    EXPECT_TRUE(x.Key(main, {"alt+f", "x"}));
    EXPECT_TRUE(ended(30000)) << said();
}

// Three starts in a row: the main window where the first start put it, then
// dragged up near the top and as tall as the screen allows, then restarted.
// A new user's start shows the welcome picture and stores no place yet: the
// window the first start placed comes back there, not a title bar higher.
TEST_F(WorkAreaJourney, TheFirstPlaceAfterTheWelcomeIsKept)
{
    writeSetUpIniWith("WelcomeScreen=0", "WelcomeScreen=1");
    startsInTheSamePlace(2, QStringLiteral("welcome"));
}

// The recording wizard sits in the work area's bottom right corner with its
// frame: the manager frames it only after it shows, and a window placed by
// its bare size would run off the screen by the frame's width.
TEST_F(WorkAreaJourney, TheRecordingWizardLiesInTheCornerWithItsFrame)
{
    // A new user's start shows the start wizard's chooser.
    writeSetUpIniWith("Wizard=0", "Wizard=1");
    start({});
    const WindowId chooser = waitFor(QStringLiteral("^Start wizard$"), 60000);
    ASSERT_NE(chooser, 0u) << said();
    // The first choice, "Record step by step", has the focus.
    ASSERT_TRUE(x.Key(chooser, {QStringLiteral("Return")}));
    const WindowId wizard = waitFor(QStringLiteral("^Recording wizard$"), 30000);
    ASSERT_NE(wizard, 0u) << said() << shown();
    // A busy manager may take its time over the wizard's last move: the test
    // waits for the corner (with a generous limit) before it looks.
    const QRect screen(QPoint(0, 0), Screen);
    const auto cornered = [&](const QRect &Frame) {
        return screen.contains(Frame) && Frame.right() >= Screen.width() - 2 && Frame.bottom() >= Screen.height() - 2;
    };
    QElapsedTimer waited;
    waited.start();
    while (!cornered(frameOf(wizard)) && waited.elapsed() < 15000)
        QThread::msleep(100);
    const QRect g = settledFrame(wizard);
    shot(wizard, QStringLiteral("recording-wizard"));
    EXPECT_TRUE(screen.contains(g)) << Text(g);
    EXPECT_GE(g.right(), Screen.width() - 2) << Text(g) << ": not in the right corner";
    EXPECT_GE(g.bottom(), Screen.height() - 2) << Text(g) << ": not at the bottom";
}

TEST_F(WorkAreaJourney, TheMainWindowComesBackWhereItWasLeft)
{
    writeSetUpIni();
    const QRect screen(QPoint(0, 0), Screen);
    startsInTheSamePlace(3, QStringLiteral("start"));
    if (HasFatalFailure())
        return;
    QRect left;

    // Taller: its frame fills the screen from top to bottom.
    start({});
    WindowId main = waitForMainWindow();
    ASSERT_NE(main, 0u);
    const QRect frame = settledFrame(main), client = x.WindowGeometry(main);
    const int top = client.top() - frame.top(), bottom = frame.bottom() - client.bottom();
    ASSERT_TRUE(x.Xdotool({QStringLiteral("windowsize"), QString::number(main), QString::number(client.width()),
                           QString::number(Screen.height() - top - bottom)}));
    // Moved up until its frame touches the top (a move may place the client
    // or the frame, by the manager's rules).
    for (int y = 0, tries = 0; tries < 3; ++tries) {
        ASSERT_TRUE(x.Xdotool({QStringLiteral("windowmove"), QString::number(main), QString::number(frame.left()),
                               QString::number(y)}));
        const QRect moved = settledFrame(main);
        if (moved.top() == 0)
            break;
        y -= moved.top();
    }
    left = settledFrame(main);
    ASSERT_EQ(left.top(), 0) << Text(left);
    ASSERT_GE(left.bottom(), Screen.height() - 2) << Text(left);
    ASSERT_TRUE(x.Key(main, {"alt+f", "x"}));
    ASSERT_TRUE(ended(30000)) << said();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        start({});
        main = waitForMainWindow();
        ASSERT_NE(main, 0u);
        const QRect now = settledFrame(main);
        shot(main, QStringLiteral("tall-%1").arg(round));
        EXPECT_TRUE(screen.contains(now)) << Text(now);
        EXPECT_EQ(Text(now), Text(left)) << "not where it was left";
        ASSERT_TRUE(x.Key(main, {"alt+f", "x"}));
        ASSERT_TRUE(ended(30000)) << said();
    }
}

} // namespace
