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

#include <optional>

#include <gtest/gtest.h>

namespace {

using namespace mainformtest;

const QSize FullHd(1920, 1080);

std::string Text(const QRect &R)
{
    return QStringLiteral("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height()).toStdString();
}

class WorkAreaJourney : public ProgramJourney {
protected:
    explicit WorkAreaJourney(QSize Size = FullHd) : ProgramJourney(Size), Screen(Size) {}
    void SetUp() override
    {
        ProgramJourney::SetUp();
        Prefix = QStringLiteral("work-area");
    }
    // What the program asked the manager for Window (WM_NORMAL_HINTS): the
    // place, and whether it is the inside's (static gravity) or the frame's
    // corner (north-west, the default); no place when it asked for none.
    struct Request {
        std::optional<QPoint> At;
        bool Static = false;
    };
    Request requestOf(WindowId Window)
    {
        QProcess xprop;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.Display());
        xprop.setProcessEnvironment(env);
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(Window), QStringLiteral("WM_NORMAL_HINTS")});
        xprop.waitForFinished(10000);
        const QString hints = QString::fromUtf8(xprop.readAllStandardOutput());
        Request r;
        const auto at = QRegularExpression(QStringLiteral("specified location: (-?\\d+), (-?\\d+)")).match(hints);
        if (at.hasMatch())
            r.At = QPoint(at.captured(1).toInt(), at.captured(2).toInt());
        r.Static = hints.contains(QStringLiteral("window gravity: Static"));
        return r;
    }
    // Window, once its frame holds still, lies wholly on the screen with its
    // frame; so does the place it asked for, framed as the manager frames it,
    // both where a manager that honours the gravity puts it (openbox does,
    // and it would not pull a window back onto the screen) and where one
    // that puts the frame's corner at the asked point whatever the gravity
    // leaves it. Without a place asked for, only the shown frame counts.
    void liesOnTheScreen(WindowId Window, const QString &Name, const std::string &From = {})
    {
        const QRect screen(QPoint(0, 0), Screen);
        const QRect shown = settledFrame(Window), client = x.WindowGeometry(Window);
        shot(Window, Name);
        EXPECT_TRUE(screen.contains(shown)) << Text(shown) << From;
        const Request asked = requestOf(Window);
        if (!asked.At)
            return;
        const QRect honoured = shown.translated(*asked.At - (asked.Static ? client.topLeft() : shown.topLeft()));
        EXPECT_TRUE(screen.contains(honoured)) << Text(honoured) << ": asked for off the screen" << From;
        const QRect cornered = shown.translated(*asked.At - shown.topLeft());
        EXPECT_TRUE(screen.contains(cornered))
            << Text(cornered) << ": off the screen where the frame's corner is put at the asked point ("
            << (asked.Static ? "static" : "north-west") << " gravity)" << From;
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
            ASSERT_TRUE(ended(120000)) << said();
        }
    }
    // Keys typed in From open the help window: it lies on the screen as
    // liesOnTheScreen asks, and Escape closes it again.
    void helpLiesOnTheScreen(WindowId From, const QStringList &Keys, const QString &Name)
    {
        ASSERT_TRUE(x.Xdotool({QStringLiteral("windowactivate"), QString::number(From)}));
        ASSERT_TRUE(waitUntilActive(From));
        ASSERT_TRUE(typeKeys(Keys));
        const WindowId help = waitFor(QStringLiteral("^Klarisonic - Help$"));
        ASSERT_NE(help, 0u) << said() << shown();
        liesOnTheScreen(help, Name, " from " + Text(frameOf(From)));
        ASSERT_TRUE(x.Xdotool({QStringLiteral("windowactivate"), QString::number(help)}));
        ASSERT_TRUE(waitUntilActive(help));
        ASSERT_TRUE(typeKeys({QStringLiteral("Escape")}));
        ASSERT_TRUE(x.WaitUntilHidden(help));
    }

    // F1 where a user presses it: in the main window, in a dialog (File >
    // Settings) and in the recorder (File > Recorder), first with the main
    // window where the start put it, then after it was dragged low, half off
    // the screen. Each time the help window lies on the screen as
    // liesOnTheScreen asks, whichever window it was placed by, and so does
    // the recorder, which the program places over the main window.
    void helpFromEachWindowLiesOnTheScreen()
    {
        writeSetUpIni();
        start({});
        const WindowId main = waitForMainWindow();
        ASSERT_NE(main, 0u);

        const struct {
            const char *Name;
            QStringList Open; // typed into the main window; none: the main window itself
            const char *Title;
            bool Placed; // by the program over the main window
        } windows[] = {
            {"main", {}, "", false},
            {"settings", {"alt+f", "t"}, "^Settings$", false},
            // R is also the access key of "Record internet radio" above it.
            {"recorder", {"alt+f", "r", "r", "Return"}, "^Recorder$", true},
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
                    from = waitFor(QLatin1String(w.Title));
                    ASSERT_NE(from, 0u) << said() << shown();
                    if (w.Placed)
                        liesOnTheScreen(from, QStringLiteral("%1-%2").arg(QLatin1String(place), QLatin1String(w.Name)));
                }
                helpLiesOnTheScreen(from, {QStringLiteral("F1")},
                                    QStringLiteral("help-%1-%2").arg(QLatin1String(place), QLatin1String(w.Name)));
                if (HasFatalFailure())
                    return;
                if (from != main) {
                    ASSERT_TRUE(x.Key(from, {QStringLiteral("Escape")}));
                    ASSERT_TRUE(x.WaitUntilHidden(from)) << "the window stayed open";
                }
            }
        }
        EXPECT_TRUE(x.Key(main, {"alt+f", "x"}));
        EXPECT_TRUE(ended(120000)) << said();
    }

    const QSize Screen;
};

class SmallerScreenWorkAreaJourney : public WorkAreaJourney {
protected:
    SmallerScreenWorkAreaJourney() : WorkAreaJourney(QSize(1280, 1024)) {}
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
    EXPECT_TRUE(ended(120000)) << said();
}

// The help alone (-H), without a main window whose frame would tell the
// manager's: the help window lies wholly on the screen with its frame, and
// Escape ends the run.
TEST_F(WorkAreaJourney, TheHelpAloneLiesOnTheScreen)
{
    writeSetUpIni();
    start({QStringLiteral("-H")});
    // Its caption in the language the configuration has before it is read.
    const WindowId help = waitFor(QStringLiteral("^Klarisonic - (Help|Hilfe)$"), 60000);
    ASSERT_NE(help, 0u) << said() << shown();
    liesOnTheScreen(help, QStringLiteral("help-alone"));
    ASSERT_TRUE(x.Xdotool({QStringLiteral("windowactivate"), QString::number(help)}));
    ASSERT_TRUE(waitUntilActive(help));
    ASSERT_TRUE(typeKeys({QStringLiteral("Escape")}));
    EXPECT_TRUE(ended(30000)) << said();
}

// Tools > Signal generator at the main window's first place and after the
// main window was dragged low, half off the screen: the window lies wholly
// on the screen with its frame.
TEST_F(WorkAreaJourney, TheSignalGeneratorLiesOnTheScreen)
{
    writeSetUpIni();
    start({});
    const WindowId main = waitForMainWindow();
    ASSERT_NE(main, 0u);
    for (const char *place : {"start", "low"}) {
        SCOPED_TRACE(place);
        if (QLatin1String(place) == QLatin1String("low")) {
            dragByTitleBar(main, QPoint(0, Screen.height() / 2));
            ASSERT_GT(settledFrame(main).bottom(), Screen.height()) << "not dragged low enough";
        }
        ASSERT_TRUE(x.Key(main, {QStringLiteral("alt+t"), QStringLiteral("g")}));
        const WindowId generator = waitFor(QStringLiteral("^Specials$"), 30000);
        ASSERT_NE(generator, 0u) << said() << shown();
        liesOnTheScreen(generator, QStringLiteral("signal-generator-%1").arg(QLatin1String(place)),
                        " beside the main window at " + Text(frameOf(main)));
        ASSERT_TRUE(x.Key(generator, {QStringLiteral("Escape")}));
        ASSERT_TRUE(x.WaitUntilHidden(generator, 10000));
    }
}

TEST_F(WorkAreaJourney, HelpFromEachWindowLiesOnTheScreen)
{
    helpFromEachWindowLiesOnTheScreen();
}

// The same on a screen 1024 pixels high.
TEST_F(SmallerScreenWorkAreaJourney, HelpFromEachWindowLiesOnTheScreen)
{
    helpFromEachWindowLiesOnTheScreen();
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
    const WindowId wizard = waitFor(QStringLiteral("^Recording wizard$"));
    ASSERT_NE(wizard, 0u) << said() << shown();
    // A busy manager may take its time over the wizard's last move: the test
    // waits for the corner (with a generous limit) before it looks.
    const QRect screen(QPoint(0, 0), Screen);
    const auto cornered = [&](const QRect &Frame) {
        return screen.contains(Frame) && Frame.right() >= Screen.width() - 2 && Frame.bottom() >= Screen.height() - 2;
    };
    QElapsedTimer waited;
    waited.start();
    while (!cornered(frameOf(wizard)) && waited.elapsed() < 120000)
        QThread::msleep(100);
    liesOnTheScreen(wizard, QStringLiteral("recording-wizard"));
    const QRect g = frameOf(wizard);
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
    ASSERT_TRUE(ended(120000)) << said();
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
        ASSERT_TRUE(ended(120000)) << said();
    }
}

} // namespace
