// The real program under a window manager: F1 in the main window, in the
// recorder, in the recording timer and in the settings dialog (modal) opens
// the help window, wholly on the screen with its frame; opened from the
// modal settings it lies beside the dialog, leaves its buttons in sight,
// and Escape typed into it closes it while the dialog stays open.
#include "ProgramJourney.h"

#include <gtest/gtest.h>

namespace {

using namespace mainformtest;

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

TEST_F(HelpJourney, F1OpensTheHelpOnTheScreenAndBesideAModalDialog)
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

    // The settings are modal: the help belongs to them and lies beside them.
    ASSERT_TRUE(x.Xdotool({QStringLiteral("windowactivate"), QString::number(main)}));
    ASSERT_TRUE(waitUntilActive(main));
    ASSERT_TRUE(x.Key(main, {"alt+f", "t"}));
    const WindowId settings = waitFor(QStringLiteral("^Settings$"), 30000);
    ASSERT_NE(settings, 0u) << said();
    const WindowId help = pressF1(settings, "settings");
    ASSERT_NE(help, 0u);
    const QRect h = frameOf(help), d = frameOf(settings);
    EXPECT_FALSE(h.intersects(d)) << "the help covers the settings' buttons: help " << h.x() << ',' << h.y() << ' '
                                  << h.width() << 'x' << h.height() << ", settings " << d.x() << ',' << d.y() << ' '
                                  << d.width() << 'x' << d.height();
    // It takes the keys while the dialog waits.
    closeHelp(help);
    EXPECT_TRUE(x.IsVisible(settings));
    ASSERT_TRUE(x.Key(settings, {"Escape"}));
    EXPECT_TRUE(x.WaitUntilHidden(settings, 10000));
    EXPECT_TRUE(running()) << said();
}

} // namespace
