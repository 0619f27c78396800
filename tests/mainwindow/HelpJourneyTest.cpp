// The real program under a window manager: F1 in the main window, in the
// recorder, in the recording timer and in the settings dialog (modal) opens
// the help window, wholly on the screen with its frame; opened from the
// modal settings it lies in the screen's bottom-right corner as it does
// without them, and Escape typed into it closes it while the dialog stays
// open.
#include "ProgramJourney.h"

#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace mainformtest;

// The first white field of Picture at least 100 pixels wide and 8 rows
// high: a list's empty field (toolbars and panels are grey).
QRect WhiteField(const QImage &Picture)
{
    for (int y = 0; y + 8 < Picture.height(); ++y) {
        int run = 0;
        for (int px = 0; px < Picture.width(); ++px) {
            run = Picture.pixel(px, y) == qRgb(255, 255, 255) && Picture.pixel(px, y + 8) == qRgb(255, 255, 255) ? run + 1 : 0;
            if (run >= 100) {
                int right = px;
                while (right + 1 < Picture.width() && Picture.pixel(right + 1, y) == qRgb(255, 255, 255))
                    ++right;
                return QRect(QPoint(px - run + 1, y), QPoint(right, y + 8));
            }
        }
    }
    return QRect();
}

class HelpJourney : public ProgramJourney {
protected:
    void SetUp() override
    {
        ProgramJourney::SetUp();
        Prefix = QStringLiteral("help");
    }
    // The help window after F1 in Window: shown, drawn, on the screen.
    WindowId pressF1(WindowId Window, const char *Name)
    {
        EXPECT_TRUE(x.Xdotool({QStringLiteral("windowactivate"), QString::number(Window)}));
        EXPECT_TRUE(waitUntilActive(Window));
        EXPECT_TRUE(typeKeys({QStringLiteral("F1")}));
        const WindowId help = waitFor(QStringLiteral("^Klarisonic - Help$"), 30000);
        shot(0, QLatin1String(Name));
        if (!help) {
            QStringList titles;
            for (const WindowId w : x.Windows(program->processId()))
                titles << x.WindowTitle(w);
            ADD_FAILURE() << "F1 opens no help; windows: " << titles.join(QStringLiteral(" | ")).toStdString() << '\n'
                          << said();
            return 0;
        }
        const QRect screen(QPoint(0, 0), QSize(1280, 1024));
        const QRect g = frameOf(help);
        EXPECT_TRUE(screen.contains(g)) << Name << ": " << g.x() << ',' << g.y() << ' ' << g.width() << 'x'
                                        << g.height();
        return help;
    }
    // Escape typed into the help window, as a user closes it: a window the
    // program blocks takes no keys.
    void closeHelp(WindowId Help)
    {
        EXPECT_TRUE(x.Xdotool({QStringLiteral("windowactivate"), QString::number(Help)}));
        EXPECT_TRUE(waitUntilActive(Help));
        EXPECT_TRUE(typeKeys({QStringLiteral("Escape")}));
        EXPECT_TRUE(x.WaitUntilHidden(Help, 10000)) << "the help window does not close";
    }
};

TEST_F(HelpJourney, F1OpensTheHelpOnTheScreenAndAtTheCornerOverAModalDialog)
{
    writeSetUpIni();
    start({});
    const WindowId main = waitForMainWindow();
    ASSERT_NE(main, 0u);

    if (const WindowId help = pressF1(main, "main-window"))
        closeHelp(help);

    const struct {
        const char *Name;
        QStringList Open;
        const char *Title;
    } tools[] = {
        {"recorder", {"alt+f", "r", "r", "Return"}, "^Recorder$"},
        {"recording-timer", {"alt+t", "r"}, "^Recording timer$"},
    };
    for (const auto &t : tools) {
        SCOPED_TRACE(t.Name);
        ASSERT_TRUE(x.Key(main, t.Open));
        const WindowId tool = waitFor(QLatin1String(t.Title), 30000);
        ASSERT_NE(tool, 0u) << said();
        if (const WindowId help = pressF1(tool, t.Name))
            closeHelp(help);
        // Escape closes the tool window, as a user leaves it.
        EXPECT_TRUE(x.Xdotool({QStringLiteral("windowactivate"), QString::number(tool)}));
        EXPECT_TRUE(waitUntilActive(tool));
        EXPECT_TRUE(typeKeys({QStringLiteral("Escape")}));
        EXPECT_TRUE(x.WaitUntilHidden(tool, 10000));
        ASSERT_TRUE(running()) << said();
    }

    // The settings are modal: the help belongs to them and takes the
    // bottom-right corner all the same.
    ASSERT_TRUE(x.Xdotool({QStringLiteral("windowactivate"), QString::number(main)}));
    ASSERT_TRUE(waitUntilActive(main));
    ASSERT_TRUE(x.Key(main, {"alt+f", "t"}));
    const WindowId settings = waitFor(QStringLiteral("^Settings$"), 30000);
    ASSERT_NE(settings, 0u) << said();
    const WindowId help = pressF1(settings, "settings");
    ASSERT_NE(help, 0u);
    const QRect h = frameOf(help);
    EXPECT_EQ(h.bottomRight(), QPoint(1279, 1023)) << "help " << h.x() << ',' << h.y() << ' ' << h.width() << 'x'
                                                   << h.height();
    // It takes the keys while the dialog waits.
    closeHelp(help);
    EXPECT_TRUE(x.IsVisible(settings));
    ASSERT_TRUE(x.Key(settings, {"Escape"}));
    EXPECT_TRUE(x.WaitUntilHidden(settings, 10000));
    EXPECT_TRUE(running()) << said();
}

// F1 with the keyboard in a rack opens the racks' page, not the main
// window's: the help window shows another picture than after F1 in the
// main window. The rack takes the keys as a user gives them to it, by a
// click into its list.
TEST_F(HelpJourney, F1InARackOpensAnotherPageThanTheMainWindows)
{
    writeSetUpIni();
    start({});
    const WindowId main = waitForMainWindow();
    ASSERT_NE(main, 0u);
    const WindowId mainHelp = pressF1(main, "main-window-page");
    ASSERT_NE(mainHelp, 0u);
    x.WaitUntilDrawn(mainHelp);
    const QImage mainPage = x.Grab(mainHelp);
    closeHelp(mainHelp);

    // Tools > Plug-ins opens the plug-in rack beside the master panel: its
    // list is the white field there, its first row a plug-in.
    ASSERT_TRUE(x.Key(main, {QStringLiteral("alt+t"), QStringLiteral("p")}));
    x.Key(main, {QStringLiteral("Escape"), QStringLiteral("Escape")});
    QRect list;
    QElapsedTimer t;
    t.start();
    while (list.isEmpty() && t.elapsed() < 30000) {
        x.WaitUntilDrawn(main);
        list = WhiteField(x.Grab(main));
    }
    shot(main, QStringLiteral("rack-open"));
    ASSERT_FALSE(list.isEmpty()) << "no rack shows";
    // A click on the first plug-in's name selects it (its box stays as it is).
    ASSERT_TRUE(x.Click(main, QPoint(list.center().x(), list.top() + 6)));
    const WindowId rackHelp = pressF1(main, "rack-page");
    ASSERT_NE(rackHelp, 0u);
    x.WaitUntilDrawn(rackHelp);
    const QImage rackPage = x.Grab(rackHelp);
    EXPECT_TRUE(rackPage != mainPage) << "F1 in the rack opens the main window's page";
    closeHelp(rackHelp);
    EXPECT_TRUE(running()) << said();
}

} // namespace
