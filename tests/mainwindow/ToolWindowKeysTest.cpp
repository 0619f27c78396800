// The real program under a window manager: the recorder, the recording
// timer, the signal generator and the memory display, each opened from the
// menus with the keyboard, close with Escape pressed as a user presses it
// (into whatever has the focus, without clicking first; the memory display,
// which leaves the main window in front, after a click into it). Alt+F4
// right after opening the recorder closes the recorder, not the program.
#include "ProgramJourney.h"

#include <QThread>

namespace {

using namespace mainformtest;

class ToolWindowKeys : public ProgramJourney {
protected:
    void SetUp() override
    {
        ProgramJourney::SetUp();
        Prefix = QStringLiteral("tool-window-keys");
    }
};

TEST_F(ToolWindowKeys, EscapeClosesEachToolWindowAndAltF4OnlyTheRecorder)
{
    writeSetUpIni();
    start({});
    const WindowId main = waitForMainWindow();
    ASSERT_NE(main, 0u);

    const struct {
        const char *Name;
        QStringList Open; // the menu keys
        const char *Title;
        bool TakesTheFocus; // else the user clicks into it first
    } windows[] = {
        {"recorder", {"alt+f", "r", "r", "Return"}, "^Recorder$", true},
        {"recording-timer", {"alt+t", "r"}, "^Recording timer$", true},
        {"signal-generator", {"alt+t", "g"}, "^Specials$", true},
        {"memory-display", {"alt+v", "m", "Return"}, "^Memory display$", false},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.Name);
        ASSERT_TRUE(x.Key(main, w.Open));
        const WindowId tool = waitFor(QLatin1String(w.Title), 30000);
        ASSERT_NE(tool, 0u) << "it does not open\n" << said();
        shot(tool, QLatin1String(w.Name));
        if (w.TakesTheFocus)
            EXPECT_TRUE(waitUntilActive(tool)) << "the keys still go to window " << activeWindow();
        else
            ASSERT_TRUE(x.Click(tool, QPoint(x.WindowGeometry(tool).width() / 2, 20)));
        ASSERT_TRUE(typeKeys({QStringLiteral("Escape")}));
        EXPECT_TRUE(x.WaitUntilHidden(tool, 10000)) << "Escape leaves it open";
        ASSERT_TRUE(running()) << said();
        EXPECT_TRUE(x.IsVisible(main));
        if (x.IsVisible(tool)) {
            // Out of the way for the next one.
            x.Xdotool({QStringLiteral("windowclose"), QString::number(tool)});
            x.WaitUntilHidden(tool, 10000);
        }
    }

    // Alt+F4 right after the recorder opened: the window manager closes the
    // active window, which is the recorder.
    ASSERT_TRUE(x.Key(main, {"alt+f", "r", "r", "Return"}));
    const WindowId recorder = waitFor(QStringLiteral("^Recorder$"), 30000);
    ASSERT_NE(recorder, 0u) << said();
    waitUntilActive(recorder);
    ASSERT_TRUE(typeKeys({QStringLiteral("alt+F4")}));
    EXPECT_TRUE(x.WaitUntilHidden(recorder, 10000)) << "Alt+F4 went elsewhere";
    EXPECT_FALSE(ended(3000)) << "Alt+F4 ended the program\n" << said();
    EXPECT_TRUE(x.IsVisible(main));
    shot(0, QStringLiteral("after-alt-f4"));
}

// Tools > Mixer, where the machine's mixer is a card of the program's
// virtual mixer: the mixer window takes the keys when it opens, and Escape
// pressed without a click first closes it.
TEST_F(ToolWindowKeys, EscapeClosesTheMixer)
{
    const klstest::ScopedEnv mixer("KLARISONIC_VIRTUAL_MIXER", "Test Card");
    writeSetUpIni("[Flags]\nMixer=1\n");
    start({});
    const WindowId main = waitForMainWindow();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(x.Key(main, {QStringLiteral("alt+t"), QStringLiteral("m")}));
    const WindowId window = waitFor(QStringLiteral("^Test Card$"), 30000);
    ASSERT_NE(window, 0u) << "no mixer opens\n" << said() << shown();
    shot(window, QStringLiteral("mixer"));
    EXPECT_TRUE(waitUntilActive(window)) << "the keys still go to window " << activeWindow();
    ASSERT_TRUE(typeKeys({QStringLiteral("Escape")}));
    EXPECT_TRUE(x.WaitUntilHidden(window, 10000)) << "Escape leaves the mixer open";
    EXPECT_TRUE(running()) << said();
}

} // namespace
