// The main window's surface: files dropped on it, the control bar's bands
// laid out, dragged, stored and restored, the panels at the bottom edge,
// the level meter's panel and menus, the Window menu and the progress
// window's place.
#include "MainFormFixture.h"

#include "devices/core/WavOut.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxAudioLevelVolumePanel.h"
#include "foundation/forms/ui/KlsProgressRect.h"
#include "mainwindow/forms/KlsControlBar.h"
#include "mainwindow/forms/KlsMainBackground.h"
#include "mainwindow/forms/KlsMainSupport.h"
#include "mainwindow/forms/KlsStatusBar.h"
#include "mainwindow/forms/KlsTimePanel.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace mainformtest;

// Band places are in the coordinates of the band's parent, and the expected values are written as
// left, top, width, height.
QRect bandRect(const QWidget *Band)
{
    return Band->geometry();
}

// Settings hold the last column and row inside the rectangle, not its size, hence the minus ones:
// cfgRect(11, 2, 122, 25) is {11, 2, 132, 26}, the same four numbers as the ini text
// "11,2,132,26".
TCfgRect cfgRect(int Left, int Top, int Width, int Height)
{
    return TCfgRect{Left, Top, Left + Width - 1, Top + Height - 1};
}

// Settings a test wants read at the start must be written with setIni() before startLaidOut(),
// which starts the program. Later layouts are then driven by hand with runDefaultLayout(), mouse()
// or direct calls of TmrCheckTimer().
class Layout : public MainFormTest {
protected:
    // The window shown and its layout chain run; the check timer held.
    TMainForm &startLaidOut(int Width = 800)
    {
        // The order matters: the window must exist before its timers can be held, and they are
        // held before the resize so that no check tick mixes with the layout messages counted out
        // below.
        start();
        holdTimers();
        // The width decides between one row of bands and two when the default layout runs. The
        // height plays no part in that.
        form->resize(Width, 600);
        // The layout chain: one band per message.
        for (int i = 0; i < 12; ++i)
            settle();
        return *form;
    }
    void runDefaultLayout()
    {
        // The layout request is posted, so the bands move only during the rounds of settle() that
        // follow. Twelve rounds leave room to spare for six bands at one message each.
        form->PostMessage(TMainMessage::ControlBarLayout, 0, 0x10000);
        for (int i = 0; i < 12; ++i)
            settle();
    }
    void mouse(QWidget *W, QEvent::Type Type, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Buttons)
    {
        // Button is the one that changed and Buttons those held after the event. A move therefore
        // passes NoButton with the left button held, and a release passes the left button with
        // none held.
        QMouseEvent e(Type, QPointF(At), QPointF(W->mapToGlobal(At)), Button, Buttons, Qt::NoModifier);
        // sendEvent() delivers before it returns, so a test can look at the result in its next
        // statement without settle().
        QCoreApplication::sendEvent(W, &e);
    }
    QString iniValue(const QString &Section, const QString &Key)
    {
        // The file is opened anew at each call, so this shows what has been stored and not what
        // f.Cfg holds in memory. A missing key reads as "-".
        return TIniFile(CfgIniFileName()).ReadString(Section, Key, QStringLiteral("-"));
    }
};

TEST_F(Layout, AFirstStartLeavesEveryBandInItsDesignedPlace)
{
    TMainForm &f = startLaidOut();
    // The designed places follow one grid: the first band starts at 11, and the next begins 13
    // pixels after the previous one ends. 11 + 122 + 13 = 146, and 146 + 170 + 13 = 329. Rows
    // start at 2 and, 29 further down, at 31.
    EXPECT_EQ(bandRect(f.OptionsPanel), QRect(11, 2, 122, 25));
    EXPECT_EQ(bandRect(f.ExtraPanel), QRect(146, 2, 170, 25));
    EXPECT_EQ(bandRect(f.LEDPanel), QRect(329, 2, 170, 25));
    EXPECT_EQ(bandRect(f.MainPanel), QRect(11, 31, 122, 25));
    EXPECT_EQ(bandRect(f.CtrlPanel), QRect(146, 31, 170, 25));
    EXPECT_EQ(bandRect(f.PlayPosiPanel), QRect(329, 31, 170, 25));
    // The tag is nonzero while a layout chain runs, so zero here shows that the rounds in
    // startLaidOut() were enough and the places above are final.
    EXPECT_EQ(ComponentTag(f.ControlBar), 0) << "the chain has ended";
    EXPECT_TRUE(f.ControlBar->AutoSize());
    EXPECT_EQ(f.ControlBar->height(), 59) << "two rows of 29 and the edge";
    EXPECT_EQ(f.TopControlPanel->height(), 59);
    ASSERT_TRUE(f.close());
    // The text compared is what MainPanel's place would look like if stored. The check also passes
    // when the key is absent and iniValue() gives "-".
    EXPECT_NE(iniValue("Window", "MainPanel"), "11,31,132,55") << "places applied at start are not written back";
}

TEST_F(Layout, StoredRectanglesAreRestoredAtStart)
{
    setIni("Window", "OptionsPanel", "11,2,132,26");
    setIni("Window", "ExtraPanel", "5,5,10,10"); // too small: the band stays
    // Columns 329 to 728 are 400 pixels, more than the designed 170, and this band does take its
    // stored width.
    setIni("Window", "LEDPanel", "329,2,728,26");
    setIni("Window", "MainPanel", "11,31,400,55");     // moved, not sized
    setIni("Window", "ControlPanel", "500,31,669,55"); // moved, not sized
    setIni("Window", "PlayPosPanel", "11,60,510,84");  // a third row, sized
    TMainForm &f = startLaidOut();
    EXPECT_EQ(bandRect(f.OptionsPanel), QRect(11, 2, 122, 25));
    EXPECT_EQ(bandRect(f.ExtraPanel), QRect(146, 2, 170, 25));
    EXPECT_EQ(bandRect(f.LEDPanel), QRect(329, 2, 400, 25));
    EXPECT_EQ(bandRect(f.MainPanel), QRect(11, 31, 122, 25));
    EXPECT_EQ(bandRect(f.CtrlPanel), QRect(500, 31, 170, 25));
    EXPECT_EQ(bandRect(f.PlayPosiPanel), QRect(11, 60, 500, 25));
    // The band restored at top 60 opens the third row, since 2 + 2 * 29 = 60, and the bar and the
    // panel holding it must both grow to 88.
    EXPECT_EQ(f.ControlBar->height(), 3 * 29 + 1);
    EXPECT_EQ(f.TopControlPanel->height(), 3 * 29 + 1);
    // A band that takes its stored size has the same rectangle in the settings as on screen.
    // MainPanel below differs: its settings say 390 wide while the band stays 122.
    EXPECT_EQ(f.Cfg.PlayPosPanel, cfgRect(11, 60, 500, 25));
    EXPECT_EQ(f.Cfg.MainPanel, (TCfgRect{11, 31, 400, 55})) << "kept as read";
}

// Rectangles written by runs whose level and position bands were 360 wide:
// the bands come back at that width, the meter and the position bar filling
// them; the times keep their places.
TEST_F(Layout, WideBandsStoredByAnEarlierRunStillLoad)
{
    // Both right edges come from 329 + 360 - 1 = 688.
    setIni("Window", "LEDPanel", "329,2,688,26");
    setIni("Window", "PlayPosPanel", "329,31,688,55");
    TMainForm &f = startLaidOut();
    EXPECT_EQ(bandRect(f.LEDPanel), QRect(329, 2, 360, 25));
    EXPECT_EQ(bandRect(f.PlayPosiPanel), QRect(329, 31, 360, 25));
    // The meter keeps 2 pixels free at each side and 1 above and below, so a band of 360 by 25
    // gives it 356 by 23.
    EXPECT_EQ(f.AudioLevelPanel->geometry(), QRect(2, 1, 356, 23));
    // QRect::right() is the last column inside the rectangle. In a band of 360 the last column is
    // 359, so three columns stay free behind the bar.
    EXPECT_EQ(f.TimeTrackBar->geometry().right(), 360 - 4);
    EXPECT_EQ(f.TimePanel->geometry(), QRect(26, 1, 58, 11));
    EXPECT_EQ(f.TotalTimePanel->geometry(), QRect(26, 13, 58, 11));
    // The next check keeps them: they are wider than designed, not smaller.
    f.TmrCheckTimer();
    EXPECT_EQ(bandRect(f.PlayPosiPanel).width(), 360);
    // Made narrow again by the default layout, the bar follows.
    runDefaultLayout();
    // Unlike the check tick, the default layout sets the widths too, so it also narrows a band
    // that is wider than designed.
    EXPECT_EQ(bandRect(f.PlayPosiPanel), QRect(329, 31, 170, 25));
    EXPECT_EQ(f.TimeTrackBar->geometry().right(), 170 - 4);
    EXPECT_EQ(f.Cfg.PlayPosPanel, cfgRect(329, 31, 170, 25));
}

// At the designed 170 pixels the position band holds the loop button, the
// two times one above the other and a position bar several thumbs long;
// the widest times fit their panels, drawn whole.
TEST_F(Layout, ThePositionBandsTimesFitAtTheDesignedWidth)
{
    TMainForm &f = startLaidOut();
    // The checks below mean something only at the designed width, so the test stops here if the
    // band has another one.
    ASSERT_EQ(f.PlayPosiPanel->width(), 170);
    // The band without its outermost pixel on each side, so that a part lying on the border counts
    // as outside.
    const QRect band = f.PlayPosiPanel->rect().adjusted(1, 1, -1, -1);
    const QList<QWidget *> parts{f.BtnLoop, f.TimePanel, f.TotalTimePanel, f.TimeTrackBar};
    // Each part must lie inside the band and apart from every other part. Each pair is met twice,
    // which does no harm.
    for (QWidget *a : parts) {
        EXPECT_TRUE(band.contains(a->geometry())) << a->objectName().toStdString();
        for (QWidget *b : parts)
            if (a != b) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " " << b->objectName().toStdString();
            }
    }
    // With less than four thumb lengths of width, the thumb would have little way left to travel.
    EXPECT_GE(f.TimeTrackBar->width(), 4 * f.TimeTrackBar->ThumbSize());

    // Each text drawn in the panel lights the same columns and rows as drawn
    // on an open surface: nothing of it is cut off.
    auto litBox = [](const QImage &Image) {
        // The box starts empty, and uniting an empty rectangle with a pixel gives just that pixel.
        // Lit pixels at (3, 5) and (7, 9) give QRect(3, 5, 5, 5). An image with nothing lit
        // returns an empty box, which the caller must rule out before comparing sizes.
        QRect box;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x)
                if (qGreen(Image.pixel(x, y)) > 150)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    for (TKlsTimePanel *panel : {f.TimePanel, f.TotalTimePanel}) {
        for (const QString &text : {QStringLiteral("00:00:000"), QStringLiteral("00:59.950"),
                                   QStringLiteral("123:45.678")}) {
            SCOPED_TRACE(panel->objectName().toStdString() + " " + text.toStdString());
            panel->setText(text);
            const QImage shown = panel->grab().toImage();
            // Large enough that none of the texts is cut off, and filled black so that only the
            // letters pass the green threshold of litBox().
            QImage open(200, 60, QImage::Format_RGB32);
            open.fill(Qt::black);
            {
                QPainter p(&open);
                // The panel's own font is used, so a difference in size can come only from
                // clipping in the panel and not from another typeface.
                p.setFont(panel->font());
                // The green of 240 lies well above the threshold of 150, so the full strokes count
                // as lit while the faintest edge pixels do not.
                p.setPen(QColor(110, 240, 120));
                p.drawText(QPointF(20, 30), text);
            }
            const QRect inPanel = litBox(shown), onOpen = litBox(open);
            // Without this, a panel that drew nothing would be reported only as a difference in
            // size.
            ASSERT_FALSE(inPanel.isEmpty());
            // Only the sizes are compared, since the text stands at different positions in the two
            // images.
            EXPECT_EQ(inPanel.size(), onOpen.size());
            // One column must stay free at the left and at the right. Rows may reach the top and
            // bottom edges.
            EXPECT_TRUE(panel->rect().adjusted(1, 0, -1, 0).contains(inPanel)) << "touches the panel's edge";
        }
    }
    const QImage picture = f.PlayPosiPanel->grab().toImage();
    EXPECT_TRUE(picture.save(klstest::artifactsFolder() + QStringLiteral("main-position-band.png")));
}

TEST_F(Layout, DefaultLayoutPutsTheBandsInOneRowWhenTheWindowIsWideEnough)
{
    // The bands: Options 122, Main 122, Ctrl 170, PlayPosi 170, LED 170,
    // Extra 170, 13 pixels apart from 11: one row needs 1013 pixels, and
    // the logo panel 108 beside it.
    struct Case {
        int width;
        bool extraHidden;
        bool oneRow;
    };
    // Each pair tests the exact limit and one pixel less. The six bands need 11 + 2 * 122 + 4 *
    // 170 + 6 * 13 = 1013, and 108 more for the logo panel makes 1121. Without Extra, 170 + 13 =
    // 183 drop out, which leaves 938.
    for (const Case c : {Case{1121, false, true}, Case{1120, false, false}, Case{938, true, true},
                         Case{937, true, false}}) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << (c.extraHidden ? " without Extra" : ""));
        TMainForm &f = startLaidOut(c.width);
        // The limits above count pixels of this panel, so the window must really have got the
        // width asked for.
        ASSERT_EQ(f.TopControlPanel->width(), c.width);
        // Scatter the bands first, as a user would.
        f.ControlBar->DragBand(f.MainPanel, 900, 5);
        f.ControlBar->DragBand(f.OptionsPanel, 300, 40);
        // Hidden after the drags and before the layout, so that the layout itself has to leave the
        // band out of its sum.
        if (c.extraHidden)
            f.ExtraPanel->hide();
        runDefaultLayout();
        EXPECT_EQ(ComponentTag(f.ControlBar), 0);
        if (c.oneRow) {
            EXPECT_EQ(bandRect(f.OptionsPanel), QRect(11, 2, 122, 25));
            EXPECT_EQ(bandRect(f.MainPanel), QRect(146, 2, 122, 25));
            EXPECT_EQ(bandRect(f.CtrlPanel), QRect(281, 2, 170, 25));
            EXPECT_EQ(bandRect(f.PlayPosiPanel), QRect(464, 2, 170, 25));
            EXPECT_EQ(bandRect(f.LEDPanel), QRect(647, 2, 170, 25));
            if (!c.extraHidden) {
                EXPECT_EQ(bandRect(f.ExtraPanel), QRect(830, 2, 170, 25));
            }
            // One row is 29 pixels and the edge 1, so the panel shrinks from 59 to 30.
            EXPECT_EQ(f.TopControlPanel->height(), 30);
            EXPECT_EQ(f.Cfg.LEDPanel, cfgRect(647, 2, 170, 25));
        } else {
            EXPECT_EQ(bandRect(f.OptionsPanel), QRect(11, 2, 122, 25));
            EXPECT_EQ(bandRect(f.MainPanel), QRect(11, 31, 122, 25));
            EXPECT_EQ(bandRect(f.CtrlPanel), QRect(146, 31, 170, 25));
            EXPECT_EQ(bandRect(f.PlayPosiPanel), QRect(329, 31, 170, 25));
            EXPECT_EQ(bandRect(f.LEDPanel), QRect(329, 2, 170, 25));
            EXPECT_EQ(f.TopControlPanel->height(), 59);
            EXPECT_EQ(f.Cfg.LEDPanel, cfgRect(329, 2, 170, 25));
        }
        // The settings are changed by the layout itself, before the window closes. The ini file is
        // read only after close().
        EXPECT_EQ(f.Cfg.OptionsPanel, cfgRect(11, 2, 122, 25)) << "the result is stored";
        EXPECT_EQ(f.Cfg.MainPanel, c.oneRow ? cfgRect(146, 2, 122, 25) : cfgRect(11, 31, 122, 25));
        ASSERT_TRUE(f.close());
        EXPECT_EQ(iniValue("Window", "OptionsPanel"), "11,2,132,26");
        // The window is destroyed so that the next case starts a new one. The reference f is dead
        // from here on, so nothing in the loop may use it after this line.
        form.reset();
    }
}

// View > Default is a request: the next check tick lays the bands out; with
// the options band hidden the file, transport and position bands go back to
// their designed places in the top row.
TEST_F(Layout, ViewDefaultLaysTheBandsOutAtTheNextCheck)
{
    for (const bool optionsHidden : {false, true}) {
        SCOPED_TRACE(optionsHidden ? "options band hidden" : "options band shown");
        TMainForm &f = startLaidOut(800);
        // Both bands are moved well away from their designed places, so that a layout that ran can
        // be told from one that did not. CtrlPanel goes into a third row, whose top is 60.
        f.ControlBar->DragBand(f.MainPanel, 500, 5);
        f.ControlBar->DragBand(f.CtrlPanel, 11, 60);
        if (optionsHidden)
            f.OptionsPanel->hide();
        // The menu item only leaves a request, and the stages below check when it is carried out:
        // not at once, not while the window is hidden, not at an even tick, but at the next odd
        // one.
        trigger("MnuViewDefault");
        EXPECT_EQ(bandRect(f.CtrlPanel).top(), 60) << "nothing happens before the check tick";
        // A hidden window keeps the request until it shows.
        f.hide();
        // Four ticks hold both odd and even ones, so it is the hidden window that keeps the layout
        // back and not the count of the ticks.
        for (int i = 0; i < 4; ++i)
            f.TmrCheckTimer();
        for (int i = 0; i < 12; ++i)
            settle();
        EXPECT_EQ(bandRect(f.CtrlPanel).top(), 60) << "laid out while hidden";
        f.show();
        settle();
        // Only an odd tick (once a second) carries it out.
        if (f.TmrCheck->Tag % 2 == 1) {
            f.TmrCheckTimer();
            for (int i = 0; i < 12; ++i)
                settle();
            EXPECT_EQ(bandRect(f.CtrlPanel).top(), 60) << "laid out at an even tick";
        }
        f.TmrCheckTimer();
        for (int i = 0; i < 12; ++i)
            settle();
        if (!optionsHidden) {
            EXPECT_EQ(bandRect(f.MainPanel), QRect(11, 31, 122, 25));
            EXPECT_EQ(bandRect(f.CtrlPanel), QRect(146, 31, 170, 25));
            EXPECT_EQ(f.Cfg.MainPanel, cfgRect(11, 31, 122, 25)) << "the default layout is stored";
        } else {
            // Any top below 29 lies in the first row. The left edges checked afterwards are the
            // designed ones, so each band keeps its column and only the row differs from the
            // layout with Options shown.
            for (QWidget *band : {f.MainPanel, f.CtrlPanel, f.PlayPosiPanel})
                EXPECT_LT(bandRect(band).top(), 29) << band->objectName().toStdString();
            EXPECT_EQ(bandRect(f.MainPanel).left(), 11);
            EXPECT_EQ(bandRect(f.CtrlPanel).left(), 146);
            EXPECT_EQ(bandRect(f.PlayPosiPanel).left(), 329);
        }
        EXPECT_EQ(ComponentTag(f.ControlBar), 0);
        ASSERT_TRUE(f.close());
        form.reset();
    }
}

TEST_F(Layout, DraggingABandStoresItsRectangleAtOnce)
{
    TMainForm &f = startLaidOut();
    // A copy taken before any drag. It serves for ExtraPanel at the end of the test too, since
    // neither band has a stored rectangle and both settings hold the same starting value.
    const TCfgRect unmoved = f.Cfg.OptionsPanel;
    // The grip of MainPanel lies left of it; the band goes where it is let go.
    mouse(f.ControlBar, QEvent::MouseButtonPress, QPoint(5, 40), Qt::LeftButton, Qt::LeftButton);
    // From the press at (5, 40), in the second row just left of MainPanel, the pointer goes 395
    // pixels right and 30 up into the first row.
    mouse(f.ControlBar, QEvent::MouseMove, QPoint(400, 10), Qt::NoButton, Qt::LeftButton);
    mouse(f.ControlBar, QEvent::MouseButtonRelease, QPoint(400, 10), Qt::LeftButton, Qt::NoButton);
    // Let go over LEDPanel (329..498): it goes on right of it, past the grip.
    EXPECT_EQ(bandRect(f.MainPanel), QRect(512, 2, 122, 25));
    // LEDPanel's last column is 498, so the free place starts at 499 and the band stands 13
    // further on, at 512. The top snaps to the row's 2 although the pointer was at 10.
    EXPECT_EQ(f.Cfg.MainPanel, cfgRect(512, 2, 122, 25));
    EXPECT_TRUE(f.PanelsResized);
    EXPECT_EQ(f.Cfg.OptionsPanel, unmoved) << "bands not moved are not stored";

    // The second row emptied closes up: the bar is one row high.
    f.ControlBar->DragBand(f.CtrlPanel, 900, 3);
    // The drop lies far outside the 800 pixel window, and the band still goes exactly there: a
    // drag does not pull a band back into view.
    f.ControlBar->DragBand(f.PlayPosiPanel, 1200, 3);
    EXPECT_EQ(bandRect(f.PlayPosiPanel), QRect(1200, 2, 170, 25));
    EXPECT_EQ(f.ControlBar->height(), 30);
    EXPECT_EQ(f.TopControlPanel->height(), 30);
    // Into a new row below.
    f.ControlBar->DragBand(f.OptionsPanel, 50, 45);
    // The drop height of 45 snaps to the second row's top, 31, while the left edge is kept at 50.
    EXPECT_EQ(bandRect(f.OptionsPanel), QRect(50, 31, 122, 25));
    EXPECT_EQ(f.Cfg.OptionsPanel, cfgRect(50, 31, 122, 25));
    EXPECT_EQ(f.TopControlPanel->height(), 59);

    // While a layout chain runs, moves are not recorded.
    SetComponentTag(f.ControlBar, 1);
    // The tag set above stands in for a running chain. The band may move, but its settings must
    // not follow, or half-finished layouts would be stored.
    f.ControlBar->DragBand(f.ExtraPanel, 20, 3);
    EXPECT_EQ(f.Cfg.ExtraPanel, unmoved);
    // Back to zero, so that closing the window at the end of the test does not meet a chain that
    // seems to be still running.
    SetComponentTag(f.ControlBar, 0);
}

TEST_F(Layout, BandsSmallerThanDesignedGrowBackAtTheNextCheck)
{
    TMainForm &f = startLaidOut();
    // Cleared first, so that the flag seen after the resize can come only from that resize.
    f.PanelsResized = false;
    f.CtrlPanel->resize(60, 25);
    EXPECT_TRUE(f.PanelsResized);
    // The flag tells the tick that there is something to check. The tick brings the band back to
    // its designed 170 and clears the flag again.
    f.TmrCheckTimer();
    EXPECT_EQ(bandRect(f.CtrlPanel), QRect(146, 31, 170, 25));
    EXPECT_FALSE(f.PanelsResized);
}

TEST_F(Layout, TheLevelMeterPanelIsDraggedWiderAndTallerInWholeRows)
{
    TMainForm &f = startLaidOut();
    QWidget *led = f.LEDPanel;
    // Edges: 4 pixels at the right for the width, top and bottom for the height.
    f.LEDPanelMouseMove(168, 12);
    // The panel is 170 wide, so x = 168 lies in its last four columns, 166 to 169, while y = 12 is
    // far from the top and bottom edges.
    EXPECT_EQ(led->cursor().shape(), Qt::SplitHCursor);
    f.LEDPanelMouseMove(100, 23);
    EXPECT_EQ(led->cursor().shape(), Qt::SplitVCursor);
    f.LEDPanelMouseMove(100, 12);
    EXPECT_EQ(led->cursor().shape(), Qt::ArrowCursor);

    f.LEDPanelMouseDown(Qt::RightButton, 168, 12);
    // The tag of the panel marks a drag in progress, so zero means that the press started none.
    EXPECT_EQ(ComponentTag(led), 0) << "other buttons do nothing";
    f.LEDPanelMouseDown(Qt::LeftButton, 100, 12);
    EXPECT_EQ(ComponentTag(led), 0) << "inside the panel nothing starts";

    f.LEDPanelMouseDown(Qt::LeftButton, 167, 12);
    f.LEDPanelMouseMove(207, 30);
    // The width follows the latest pointer position and not the furthest: 170 + (197 - 167) = 200.
    // The change in y is ignored while the width is dragged.
    f.LEDPanelMouseMove(197, 30);
    f.LEDPanelMouseUp();
    EXPECT_EQ(led->size(), QSize(200, 25));
    // The same 2 pixels at each side as at any other width: 200 - 4 = 196.
    EXPECT_EQ(f.AudioLevelPanel->width(), 196) << "the meter follows";

    f.LEDPanelMouseDown(Qt::LeftButton, 50, 23);
    // The height changes only in steps of 29 pixels. Moving 28 gives no step, 29 gives one (25 +
    // 29 = 54), and 59 gives two (25 + 58 = 83).
    f.LEDPanelMouseMove(50, 23 + 28);
    EXPECT_EQ(led->height(), 25) << "less than a row";
    f.LEDPanelMouseMove(50, 23 + 29);
    EXPECT_EQ(led->height(), 54);
    f.LEDPanelMouseMove(50, 23 + 29 + 30);
    EXPECT_EQ(led->height(), 83);
    f.LEDPanelMouseUp();
    EXPECT_EQ(ComponentTag(led), 0);
    EXPECT_EQ(f.ControlBar->height(), 3 * 29 + 1) << "the bar grows with the band";
}

TEST_F(Layout, LevelMeterItemsOfTheViewMenuAndThePopupCarryOneMark)
{
    TMainForm &f = startLaidOut();
    // The same setting has an item in the View menu and one in the meter's popup. Triggering
    // either must move the check mark in both.
    f.Item("MnuViewVolumeLevel60dB")->trigger();
    for (int db = 30; db <= 90; db += 10)
        for (const QString prefix : {"MnuViewVolumeLevel", "MnuVolumeLevel"})
            EXPECT_EQ(f.Item(prefix + QString::number(db) + "dB")->isChecked(), db == 60) << prefix.toStdString() << db;
    EXPECT_EQ(f.AudioLevelPanel->DBRange(), 60);
    // This time the popup item is used and then the View item, so that both directions of the link
    // are covered.
    f.Item("MnuVolumeLevelLEDSize0")->trigger(); // "Bar"
    EXPECT_EQ(f.AudioLevelPanel->LEDSize(), 0);
    f.Item("MnuViewVolumeLevelLEDSize3")->trigger();
    EXPECT_EQ(f.AudioLevelPanel->LEDSize(), 3);
    for (int n = 0; n <= 3; ++n) {
        EXPECT_EQ(f.Item(QString("MnuVolumeLevelLEDSize%1").arg(n))->isChecked(), n == 3);
        EXPECT_EQ(f.Item(QString("MnuViewVolumeLevelLEDSize%1").arg(n))->isChecked(), n == 3);
    }
    EXPECT_TRUE(f.Item("MnuViewVolumeLevel60dB")->isEnabled());
    ASSERT_TRUE(f.close());
    EXPECT_EQ(iniValue("Audio", "VolumeLevelRange"), "60");
    EXPECT_EQ(iniValue("Audio", "VolumeLevelLEDSize"), "3");
}

TEST_F(Layout, TheProgressWindowGoesOverTheControlBarTheStatusBarOrTheMiddle)
{
    TMainForm &f = startLaidOut();
    const QRect work = f.screen()->availableGeometry();
    // The frame's width depends on the platform. It is taken off the client width below, so that
    // the outer width is exactly 600 and the expected edges are plain numbers.
    const int frameWidth = f.frameGeometry().width() - f.width();
    f.setGeometry(work.left() + 10, work.top() + 100, 600 - frameWidth, 400);
    settle();
    const QRect frame = f.frameGeometry();
    // The offsets 25 and 574 below hold only for a frame 600 wide: the box leaves 25 pixels free
    // on each side, and 600 - 25 - 1 = 574.
    ASSERT_EQ(frame.width(), 600) << "the window with its frame";
    const int left = frame.left();
    ASSERT_NE(ProgressRectProvider(), nullptr) << "the window answers the progress window";

    f.Cfg.ProgressBarPosition = 2;
    // The position setting is read at each call, so changing f.Cfg is enough to go from one place
    // to the next.
    QRect r = ProgressRectProvider()->GetProgressRect(nullptr);
    const int middle = frame.top() + frame.height() / 2;
    EXPECT_EQ(r.left(), left + 25);
    EXPECT_EQ(r.right(), left + 574);
    EXPECT_EQ(r.top(), middle - 25);
    EXPECT_EQ(r.bottom(), middle - 25 + 35) << "at least 35 high";

    f.Cfg.ProgressBarPosition = 1;
    r = ProgressRectProvider()->GetProgressRect(nullptr);
    // The rectangle is in screen coordinates, so the bar's corner has to be mapped before
    // comparing.
    const QPoint status = f.StatusBar->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(r.topLeft(), status);
    EXPECT_EQ(r.right(), status.x() + f.StatusBar->width() - 1);
    EXPECT_EQ(r.bottom(), status.y() + 35) << "the status bar is lower than 35";

    f.Cfg.ProgressBarPosition = 0;
    r = ProgressRectProvider()->GetProgressRect(nullptr);
    const QPoint bar = f.ControlBar->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(r.topLeft(), bar);
    // The control bar is higher than the minimum, so its own height counts: 59 rows end at offset
    // 58.
    EXPECT_EQ(r.bottom(), bar.y() + 58) << "two rows: 59 high";

    // A window reaching below the work area: the box moves up onto its bottom.
    f.Cfg.ProgressBarPosition = 2;
    f.setGeometry(work.left(), work.top() + work.height() - 40, 600, 60);
    settle();
    r = ProgressRectProvider()->GetProgressRect(nullptr);
    const int top = f.frameGeometry().top() + f.frameGeometry().height() / 2 - 25;
    // How far the box would reach past the work area. The assertion below makes sure that the
    // window really lies low enough, as otherwise the shift would not be tested.
    const int excess = top + 35 - (work.top() + work.height());
    ASSERT_GT(excess, 0);
    EXPECT_EQ(r.top(), top - excess);
    EXPECT_EQ(r.bottom(), work.top() + work.height());
}

TEST_F(Layout, TheControlPanelGoesToTheBottomAboveTheStatusBarAndTagLinesAboveIt)
{
    TMainForm &f = startLaidOut();
    ASSERT_TRUE(f.OpenFileIntoSlot(writeFile("tagged.wav", RampWav(4410)), false, false, 1.0f));
    f.Item("MnuControlBarAlignBottom")->trigger();
    settle();
    QWidget *client = f.findChild<QWidget *>("ClientPanel");
    EXPECT_GT(f.TopControlPanel->y(), client->y());
    // bottom() is the last row inside the rectangle, so adding one gives the first row below it,
    // where the status bar must begin without a gap.
    EXPECT_EQ(f.TopControlPanel->geometry().bottom() + 1, f.StatusBar->y()) << "right above the status bar";
    EXPECT_FALSE(f.Cfg.MainControlPanelAlignTop);
    // Read while the window is still open, so the value cannot have come from the saving at close.
    EXPECT_EQ(iniValue("Flags", "MainControlPanelAlignTop"), "0") << "stored at once";

    // Tags of the document: lines below the documents, above the control panel.
    TWav &wav = f.Documents->Wavs[0];
    ASSERT_NE(wav.ID3v1.get(), nullptr);
    // The line break is there on purpose: the tag line is a single line and must show one space
    // for the pair of characters.
    wav.ID3v1->SetTitle("Blue\r\nMoon");
    wav.ID3v1->SetArtist("The Band");
    wav.ID3v1->SetYear("1961");
    wav.ID3v1->SetTrack(3);
    wav.ID3v1->SetGenre(8); // Jazz
    wav.ID3v1->SetEnabled(true);
    // Changing the tags does not touch the window. This call fills the lines and shows or hides
    // them.
    f.UpdateStatusBar();
    settle();
    ASSERT_NE(f.ID3v1Panel, nullptr);
    EXPECT_TRUE(f.ID3v1Panel->isVisible());
    EXPECT_FALSE(f.ID3v2Panel->isVisible());
    EXPECT_EQ(f.ID3v1Panel->text(), " ID3v1 Tag - Blue Moon - The Band - 1961 - 3 - Jazz");
    EXPECT_EQ(f.ID3v1Panel->height(), 13);
    EXPECT_GT(f.ID3v1Panel->y(), client->y());
    EXPECT_EQ(f.ID3v1Panel->geometry().bottom() + 1, f.TopControlPanel->y());

    wav.ID3v2->SetTitle("Blue Moon");
    // TCOM is the ID3v2 composer frame. Its tab becomes a space too, and the fields left empty add
    // no separators, so the line has just two parts.
    wav.ID3v2->SetFrameText("TCOM", "Rodgers\tHart");
    wav.ID3v2->SetEnabled(true);
    f.UpdateStatusBar();
    settle();
    EXPECT_TRUE(f.ID3v2Panel->isVisible());
    EXPECT_EQ(f.ID3v2Panel->text(), " ID3v2 Tag - Blue Moon - Rodgers Hart");

    // Without [Flags] ShowID3Tags, or without tags, no lines.
    f.Cfg.ShowID3Tags = false;
    f.UpdateStatusBar();
    EXPECT_FALSE(f.ID3v1Panel->isVisible());
    EXPECT_FALSE(f.ID3v2Panel->isVisible());

    f.Item("MnuControlBarAlignTop")->trigger();
    settle();
    EXPECT_EQ(f.TopControlPanel->y(), 0);
    EXPECT_EQ(iniValue("Flags", "MainControlPanelAlignTop"), "1");
}

TEST_F(Layout, TheWindowMenuListsTheFirstNineDocumentWindows)
{
    TMainForm &f = startLaidOut();
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << writeFile(QString("take%1.wav").arg(i), RampWav(4410));
    // All three go in as one drop, and each must get a document window of its own.
    f.WMDropFiles(files);
    settle();
    ASSERT_EQ(f.MdiArea->subWindowList().size(), 3);
    f.UpdateWindowMenu();
    EXPECT_TRUE(f.Item("MnuWindowMdiChildSeparator")->isVisible());
    EXPECT_FALSE(f.Item("MnuWindowMdiChildSelect")->isVisible());
    QMdiSubWindow *active = f.MdiArea->activeSubWindow();
    ASSERT_NE(active, nullptr);
    QStringList captions;
    // The nine items exist all the time, and those without a window are hidden. Captions are
    // collected for the visible ones only, so captions[0] belongs to item 1.
    for (int n = 1; n <= 9; ++n) {
        QAction *a = f.Item(QString("MnuWindowMdiChild%1").arg(n));
        EXPECT_EQ(a->isVisible(), n <= 3) << n;
        if (n <= 3)
            captions << a->text();
    }
    EXPECT_TRUE(f.Item("MnuWindowMdiChild1")->isChecked()) << "the front window comes first";
    EXPECT_TRUE(captions[0].startsWith("&1 "));
    EXPECT_TRUE(captions[0].endsWith(active->widget()->windowTitle()));

    // Item 3 brings its window to the front, by a posted activation.
    const QString third = captions[2].mid(3);
    f.Item("MnuWindowMdiChild3")->trigger();
    // The activation is posted, so the active window changes only in this round.
    settle();
    EXPECT_EQ(f.MdiArea->activeSubWindow()->widget()->windowTitle(), third);
    f.UpdateWindowMenu();
    EXPECT_EQ(f.Item("MnuWindowMdiChild1")->text(), "&1 " + third);

    // The window remembers a maximized document window for its next start.
    f.MdiArea->activeSubWindow()->showMaximized();
    f.TmrCheckTimer();
    // The state is taken over by the check tick, which also writes the flag to the ini file
    // without waiting for close.
    EXPECT_EQ(f.ChildWindowState, 2);
    EXPECT_EQ(iniValue("Flags", "MDIChildMaximized"), "1");

    // Ten windows and more: the list offers the window list dialog.
    QStringList more;
    // Eight more files make eleven windows, two more than the numbered items can show.
    for (int i = 0; i < 8; ++i)
        more << writeFile(QString("more%1.wav").arg(i), RampWav(441));
    f.WMDropFiles(more);
    settle();
    f.UpdateWindowMenu();
    EXPECT_TRUE(f.Item("MnuWindowMdiChildSelect")->isVisible());
    EXPECT_TRUE(f.Item("MnuWindowMdiChild9")->isVisible());
}

// The Window menu names the windows as they are when it opens: right after
// another document opened (before any check-timer tick), and after a
// window's caption changed while the windows stayed the same.
TEST_F(Layout, TheWindowMenuIsUpToDateWhenItOpens)
{
    TMainForm &f = startLaidOut();
    holdTimers();
    const QString first = writeFile("first.wav", RampWav(4410));
    const QString second = writeFile("second.wav", RampWav(4410));
    f.WMDropFiles({first});
    settle();
    f.TmrCheckTimer();
    ASSERT_EQ(f.MdiArea->subWindowList().size(), 1);
    // The menu is reached through one of its own items, as the first object that the action was
    // added to. The cast gives null if that object is not a menu.
    QMenu *window = f.Item("MnuWindowCascade")->associatedObjects().isEmpty()
                        ? nullptr
                        : qobject_cast<QMenu *>(f.Item("MnuWindowCascade")->associatedObjects().first());
    ASSERT_NE(window, nullptr);
    auto listed = [&] {
        // The signal is sent by hand, so the menu is refreshed as on opening but does not pop up
        // and block the test.
        emit window->aboutToShow();
        QStringList texts;
        for (int n = 1; n <= 9; ++n)
            if (QAction *a = f.Item(QString("MnuWindowMdiChild%1").arg(n)); a->isVisible())
                texts << a->text();
        return texts;
    };
    // No settle() and no tick may come between this and listed(), because the test is about the
    // menu filling itself on opening.
    ASSERT_TRUE(f.OpenFileIntoSlot(second, true, false, 1.0f));
    QStringList texts = listed();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].endsWith(second)) << texts.join(" | ").toStdString();
    EXPECT_TRUE(f.Item("MnuWindowMdiChild1")->isChecked());

    // The same windows, one caption changed.
    QMdiSubWindow *active = f.MdiArea->activeSubWindow();
    ASSERT_NE(active, nullptr);
    active->widget()->setWindowTitle(QStringLiteral("renamed.wav"));
    // The set of windows is the same at both ticks, so a list renewed only when windows come or go
    // would keep the old caption.
    f.TmrCheckTimer();
    f.TmrCheckTimer();
    texts = listed();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts[0], "&1 renamed.wav");
}

TEST_F(Layout, ThePictureBehindTheDocumentsCoversTheAreaUnlessAWindowIsMaximized)
{
    QImage picture(40, 20, QImage::Format_RGB32);
    // A strong red that the program's other surfaces can be told from. JPEG does not keep colours
    // exactly, so the checks below use limits and not equality.
    picture.fill(QColor(200, 30, 30));
    const QString jpeg = file("behind.jpg");
    ASSERT_TRUE(picture.save(jpeg, "JPG"));
    setIni("Files", "BkImage", jpeg);
    TMainForm &f = startLaidOut();
    QWidget *area = f.MdiArea->viewport();
    // Grabbing makes the area paint itself, so it comes before the questions about the loaded
    // picture and the rectangle it was drawn in.
    QImage shown = area->grab().toImage();
    ASSERT_TRUE(f.Background->PictureLoaded());
    EXPECT_TRUE(f.Background->DrawnRect.contains(area->rect())) << "scaled to cover the area";
    const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_GT(middle.red(), 150);
    EXPECT_LT(middle.green(), 80);

    ASSERT_TRUE(f.OpenFileIntoSlot(writeFile("take.wav", RampWav(4410)), false, false, 1.0f));
    // The file was opened without a window of its own, and this gives it the one that is maximized
    // next.
    f.MnuEditOpenClick();
    settle();
    ASSERT_FALSE(f.MdiArea->subWindowList().isEmpty());
    f.MdiArea->subWindowList().first()->showMaximized();
    settle();
    ASSERT_TRUE(f.MdiArea->subWindowList().first()->isMaximized());
    const QImage covered = area->grab().toImage();
    const QColor seen = covered.pixelColor(covered.width() / 2, covered.height() / 2);
    // The pixel fails only if it is both strongly red and low in green, so any other colour of the
    // document window will do.
    EXPECT_FALSE(seen.red() > 150 && seen.green() < 80) << "no picture behind a maximized window";
}

TEST_F(Layout, AMissingPictureFallsBackToTheProgramsOwn)
{
    // The path is set but no file is written there.
    setIni("Files", "BkImage", file("gone.jpg"));
    TMainForm &f = startLaidOut();
    // The image is thrown away: the grab is needed only to make the area paint, after which the
    // settings must name the fallback.
    f.MdiArea->viewport()->grab();
    EXPECT_EQ(f.Cfg.BkImageFile, "bkws.jpg");
    ASSERT_TRUE(f.close());
    EXPECT_EQ(iniValue("Files", "BkImage"), "bkws.jpg");
}

TEST_F(Layout, PicturesOfTheWindowNarrowAndWide)
{
    // At 800 the bands take two rows, and at 1600, above the limit of 1121, they fit into one.
    for (const int width : {800, 1600}) {
        TMainForm &f = startLaidOut(width);
        runDefaultLayout();
        const QString name = QString("mainwindow-layout-%1.png").arg(width);
        EXPECT_TRUE(f.grab().save(klstest::artifactsFolder() + name)) << name.toStdString();
        form.reset();
    }
}

// The program's name on the blue panel right of the control bar is a picture
// read ready-made: it shows, pixel for pixel, what drawing the name in bold
// italics 16 pixels high, centred on that panel, shows, at the panel's height
// after the start and at the other heights the control bar's rows give it.
TEST_F(Layout, TheLogoShowsTheProgramsNameAsItsDrawingDoes)
{
    TMainForm &f = startLaidOut();
    auto *logo = f.TopControlRightPanel->findChild<QLabel *>(QStringLiteral("VeltraxLogoImage"));
    ASSERT_TRUE(logo);
    ASSERT_EQ(logo->size(), QSize(108, 59)) << "the whole panel, two rows high";
    const QColor blue(44, 62, 96);
    // The reference: a label that draws the name as text, with the colours, font and alignment
    // that the picture must match.
    QLabel drawn(QStringLiteral("Klarisonic"));
    QPalette palette = drawn.palette();
    palette.setColor(QPalette::Window, blue);
    palette.setColor(QPalette::WindowText, QColor(235, 240, 250));
    drawn.setPalette(palette);
    QFont font = drawn.font();
    font.setBold(true);
    font.setItalic(true);
    font.setPixelSize(16);
    drawn.setFont(font);
    drawn.setAlignment(Qt::AlignCenter);
    // Both labels are drawn onto the same blue without their own backgrounds, so the comparison
    // covers the lettering and its place only.
    auto rendered = [&](QWidget *W) {
        QImage image(W->size(), QImage::Format_RGB32);
        image.fill(blue);
        W->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // Besides the starting height of 59 these are 30, 88 and 117 for one, three and four rows with
    // the edge, along with heights that are no such sum, one of them lower than a row.
    for (const int height : {59, 20, 29, 30, 88, 117, 435}) {
        SCOPED_TRACE(testing::Message() << "height " << height);
        logo->resize(108, height);
        drawn.resize(108, height);
        const QImage shown = rendered(logo);
        EXPECT_EQ(shown, rendered(&drawn));
        // Light letters across the middle, the panel's blue around them.
        int light = 0, left = 108, right = -1;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (qGray(shown.pixel(x, y)) > 200) {
                    ++light;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    // Doubling avoids halves for odd heights. Light pixels must lie within 12 rows
                    // of the middle: at height 59 these are rows 18 to 41.
                    EXPECT_LT(std::abs(2 * y - height), 24) << "row " << y;
                }
        EXPECT_GT(light, 100);
        EXPECT_GT(left, 5);
        EXPECT_LT(right, 102);
        // Columns run from 0 to 107, so an exactly centred name has left + right = 107, for
        // example 14 and 93. A sum off by less than 8 means a shift of less than 4 pixels.
        EXPECT_LT(std::abs(left + right - 107), 8) << "centred";
        EXPECT_EQ(shown.pixelColor(0, 0), blue);
        EXPECT_EQ(shown.pixelColor(107, height - 1), blue);
    }
}

TEST_F(Layout, ADroppedFileWithALongPathOpensUnderItsWholeName)
{
    // With the editor kept from opening by itself, the drop is left to show its other effect, the
    // playing checked at the end.
    setIni("Flags", "AutoOpenEditor", "0");
    start();
    // 300 characters and more: two folders, since one name holds at most 255.
    const QString deep = file(QString(120, QLatin1Char('d')) + QLatin1Char('/') + QString(120, QLatin1Char('e')));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString name = deep + QLatin1Char('/') + QString(80, QLatin1Char('f')) + QStringLiteral(".wav");
    ASSERT_GT(name.size(), 300);
    // The folder's own path is cut off, since writeFile() puts its file under that folder. The
    // slash after it stays at the front of the name.
    writeFile(name.mid(folder.path().size()), RampWav(4410));

    ASSERT_TRUE(dropFiles({name}));
    // The whole path must come through unshortened, and the sample count shows that the file was
    // also read and not just listed.
    EXPECT_EQ(form->Documents->Wavs[0].FileName, name);
    EXPECT_EQ(form->Documents->Wavs[0].NumSamples, 4410);
    EXPECT_TRUE(form->Session->Playing()) << "one dropped file plays";
}

} // namespace
