// The View and Window menus on the real MDI area, the default window
// position, hiding into the tray (and where no tray exists), the song
// information command, and pictures of the main window with its menus open.
#include "MainFormFixture.h"
#include "ControlTestSupport.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/ui/KlsAppVisible.h"
#include "editor/forms/WavEditor.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsMainDisplays.h"
#include "mainwindow/forms/KlsMainToolDock.h"
#include "mainwindow/forms/KlsStatusBar.h"
#include "wavedata/forms/dialogs/Mp3Id3Editor.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace mainformtest;
using kls::MsgResult;

// An MDI child that keeps itself open while Refuse is set, as an editor
// whose save question was cancelled.
class TChild : public QWidget {
public:
    bool Refuse = false;

protected:
    void closeEvent(QCloseEvent *E) override
    {
        // QMdiSubWindow closes its inner widget first and gives up its own close when that widget
        // ignores the event, so a refusing child keeps its frame in the area's list as well.
        if (Refuse)
            E->ignore();
        else
            E->accept();
    }
};

// Adds MDI children to the real form and keeps the static tray check intact across tests, since a
// test may replace it with a lambda.
class ViewCommands : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        savedTray = TMainForm::TrayAvailable;
    }
    void TearDown() override
    {
        MainFormTest::TearDown();
        // TrayAvailable is a static member of the form class, so a replacement left in place would
        // decide the tray question for later tests in the same process.
        TMainForm::TrayAvailable = savedTray;
    }
    std::function<bool()> savedTray;

    // Returns the inner widget, not the frame. The frame owns it and is deleted once it closes, so
    // the pointer is good only until the child accepts a close.
    TChild *addChild(const QString &Title)
    {
        auto *child = new TChild;
        child->setWindowTitle(Title);
        QMdiSubWindow *frame = form->MdiArea->addSubWindow(child);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->resize(200, 120);
        frame->show();
        return child;
    }
    // The list comes in creation order, Qt's default for subWindowList(), so index 0 is the oldest
    // child still open. The close tests depend on this.
    QList<QMdiSubWindow *> children() const { return form->MdiArea->subWindowList(); }
};

TEST_F(ViewCommands, TheDefaultPositionIsCentredAndAtMostAThousandWide)
{
    // Area 1 leaves (1920 - 1000) / 2 = 460 on the left; area 3 starts at 100 and is 1024 wide, so
    // the left edge is 100 + 12 = 112. The expected height is at most 750: 50 to 800, or 70 to 820
    // where the area starts lower. The 800 x 600 area is smaller both ways and is used whole, from
    // top 0.
    struct Case {
        TCfgRect area, want;
    } cases[] = {
        {{0, 0, 1920, 1200}, {460, 50, 1460, 800}},
        {{0, 0, 800, 600}, {0, 0, 800, 600}},
        {{100, 30, 1124, 1080}, {112, 50, 1112, 800}},
        {{0, 70, 1000, 900}, {0, 70, 1000, 820}}, // a top below 50 stays
    };
    for (const Case &c : cases) {
        const TCfgRect r = TMainForm::DefaultPositionRect(c.area);
        EXPECT_EQ((std::array{r.Left, r.Top, r.Right, r.Bottom}),
                  (std::array{c.want.Left, c.want.Top, c.want.Right, c.want.Bottom}))
            << c.area.Right << "x" << c.area.Bottom;
    }

    start();
    holdTimers();
    // Starting maximized shows that the command also leaves that state, instead of merely storing
    // a position.
    form->showMaximized();
    settle();
    trigger("MnuViewDefaultPos");
    // QRect::right() is left + width - 1, so the right and bottom edges are built from the width
    // and height to match the exclusive edges of the table above.
    const QRect work = form->screen()->availableGeometry();
    const TCfgRect want = TMainForm::DefaultPositionRect(
        {work.left(), work.top(), work.left() + work.width(), work.top() + work.height()});
    EXPECT_FALSE(form->isMaximized());
    EXPECT_EQ(form->Cfg.Position.Left, want.Left);
    EXPECT_EQ(form->Cfg.Position.Bottom, want.Bottom);
    // Right and bottom are inclusive.
    EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(want.Left, want.Top));
    EXPECT_EQ(form->size(), QSize(want.Right - want.Left + 1, want.Bottom - want.Top + 1));
}

TEST_F(ViewCommands, WindowMenuArrangesTheChildren)
{
    start();
    holdTimers();
    form->resize(900, 700);
    settle();
    // UpdateControls(true) recomputes the enabled states, so the check sees the result for an
    // empty area and not the state the menu was built with.
    for (const char *name : {"MnuWindowCascade", "MnuWindowHTile", "MnuWindowCloseAll"}) {
        form->UpdateControls(true);
        EXPECT_FALSE(form->Item(QLatin1String(name))->isEnabled()) << name << " without children";
    }
    for (const QString &title : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        addChild(title);
    settle();
    // The items were disabled a moment ago; their states have to be computed again now that there
    // are children to arrange.
    form->UpdateControls(true);

    // Taken once for all the checks below, which holds because the form is not resized again in
    // this test.
    const QRect area = form->MdiArea->viewport()->rect();
    trigger("MnuWindowHTile");
    QList<int> tops;
    for (QMdiSubWindow *c : children()) {
        EXPECT_EQ(c->width(), area.width());
        tops << c->y();
    }
    std::sort(tops.begin(), tops.end());
    // The positions are sorted because it does not matter which child gets which strip. The factor
    // 2 is applied before the division: a height of 602 gives 0, 200 and 401, where twice the
    // rounded third would give 400.
    EXPECT_EQ(tops, (QList<int>{0, area.height() / 3, area.height() * 2 / 3})) << "one above the other";

    trigger("MnuWindowVTile");
    QList<int> lefts;
    for (QMdiSubWindow *c : children()) {
        EXPECT_EQ(c->height(), area.height());
        lefts << c->x();
    }
    std::sort(lefts.begin(), lefts.end());
    EXPECT_EQ(lefts, (QList<int>{0, area.width() / 3, area.width() * 2 / 3})) << "side by side";

    trigger("MnuWindowCascade");
    QList<QPoint> corners;
    for (QMdiSubWindow *c : children())
        corners << c->pos();
    // The offset of the cascade is left open; it is enough that neighbours do not lie exactly on
    // top of each other.
    EXPECT_NE(corners[0], corners[1]);
    EXPECT_NE(corners[1], corners[2]);

    trigger("MnuWindowMinimize");
    for (QMdiSubWindow *c : children())
        EXPECT_TRUE(c->isMinimized());
    trigger("MnuWindowArrange");
    EXPECT_TRUE(form->ArrangeIconsPending) << "the check timer arranges them";
    // Not while the window is hidden: the request waits.
    form->hide();
    // An odd tick is the kind that arranges, so if the request survives this one, the hidden
    // window must be the reason. The handler is called by hand because the timers are held.
    form->TmrCheck->Tag = 0; // the next tick is an odd one
    form->TmrCheckTimer();
    EXPECT_TRUE(form->ArrangeIconsPending) << "arranged while hidden";
    form->show();
    settle();
    // Two ticks follow without touching Tag again: the handler counts on by itself, so the first
    // is even and keeps the request, the second is odd and carries it out.
    form->TmrCheck->Tag = 1; // an even tick arranges nothing
    form->TmrCheckTimer();
    EXPECT_TRUE(form->ArrangeIconsPending) << "arranged at an even tick";
    form->TmrCheckTimer();
    EXPECT_FALSE(form->ArrangeIconsPending);
    for (QMdiSubWindow *c : children())
        EXPECT_EQ(c->geometry().bottom(), area.bottom()) << "in a row along the bottom";
}

// A window made taller or narrower takes its minimized children along to
// its new bottom edge at once, and asks the check timer for one more round.
TEST_F(ViewCommands, MinimizedChildrenFollowTheWindowsNewSize)
{
    start();
    holdTimers();
    form->resize(900, 600);
    settle();
    for (const QString &title : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        addChild(title);
    settle();
    form->UpdateControls(true);
    trigger("MnuWindowMinimize");
    // Puts the icons in place without waiting for a tick. The flag is then cleared so that a
    // request seen in the loop can come only from the resize there.
    form->ArrangeIcons();
    form->ArrangeIconsPending = false;
    // The first size changes just the height, 600 to 800; the second makes the window narrower and
    // lower at once, 900 x 800 to 500 x 700.
    for (const QSize size : {QSize(900, 800), QSize(500, 700)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        // No settle() follows, on purpose: the children must already be in place when resize()
        // returns.
        form->resize(size);
        const QRect area = form->MdiArea->viewport()->rect();
        // If the window did not take the requested height, the edge checks below would prove
        // nothing, so the test stops here.
        ASSERT_EQ(form->height(), size.height());
        int widths = 0;
        for (QMdiSubWindow *c : children()) {
            EXPECT_TRUE(c->isMinimized());
            EXPECT_LE(c->geometry().bottom(), area.bottom());
            EXPECT_LE(c->geometry().right(), area.right());
            // The summed widths decide whether one row is possible. Three icons of 200, for
            // example, need 600 and fit an area 900 wide but not one 500 wide; then they need only
            // lie inside the area.
            widths += c->width();
        }
        // One row along the bottom while they fit side by side.
        if (widths <= area.width()) {
            for (QMdiSubWindow *c : children())
                EXPECT_EQ(c->geometry().bottom(), area.bottom());
        }
        EXPECT_TRUE(form->ArrangeIconsPending);
        // Cleared in each round, so the next size has to raise the request anew.
        form->ArrangeIconsPending = false;
    }
    // Not while the window is hidden.
    form->hide();
    form->resize(900, 600);
    // The flag was false after the last round, so a resize that wrongly made a request while
    // hidden would show here.
    EXPECT_FALSE(form->ArrangeIconsPending);
}

TEST_F(ViewCommands, CloseAllStopsAtAChildThatStaysOpen)
{
    start();
    holdTimers();
    addChild("A");
    TChild *b = addChild("B");
    addChild("C");
    b->Refuse = true;
    settle();
    form->UpdateControls(true);
    trigger("MnuWindowCloseAll");
    // The children are taken in creation order: A closes, B refuses and ends the run, and C is
    // never tried. That leaves B and C, with B now at index 0.
    ASSERT_EQ(children().size(), 2) << "the first closed, the second refused";
    EXPECT_EQ(children()[0]->widget(), b);

    // View > Close all windows tries each once: the refusing one stays,
    // the one after it closes.
    form->UpdateControls(true);
    // Unlike the Window menu's command, this one goes on past a refusal, so C closes although B
    // before it stays.
    trigger("MnuViewCloseAll");
    settle();
    ASSERT_EQ(children().size(), 1);
    EXPECT_EQ(children()[0]->widget(), b);
    // B now accepts the close and is deleted with its frame, so b must not be used after the next
    // trigger.
    b->Refuse = false;
    form->UpdateControls(true);
    trigger("MnuWindowCloseAll");
    EXPECT_TRUE(children().isEmpty());
}

// View > Close all windows closes every document window once: the editor
// (which asks about its modified document) and the displays shown as
// document windows; docked and floating displays are no document windows
// and stay.
TEST_F(ViewCommands, CloseAllWindowsClosesEveryDocumentWindowOnce)
{
    // The display windows become MDI children in mode 2 alone; modes 0 and 1 check that displays
    // living elsewhere survive the command.
    for (const char *mode : {"0", "1", "2"}) {
        SCOPED_TRACE(testing::Message() << "ToolWindows " << mode);
        const bool asDocuments = QByteArray(mode) == "2";
        setIni("Flags", "ToolWindows", mode);
        start();
        holdTimers();
        form->resize(1000, 750);
        settle();
        const QString path = writeFile("ramp.wav", RampWav(44100));
        ASSERT_TRUE(form->OpenFileIntoSlot(path, true, false, 1.0f));
        // The click handler is called directly, so the button's down state, which a real click
        // would change, has to be set first.
        form->BtnEdit->SetDown(true);
        form->BtnEditClick();
        settle();
        ASSERT_NE(form->CurrentEditor(), nullptr);
        // A modified document makes the editor ask before it closes. That question is what lets
        // the test count how often the editor was told to close.
        form->Documents->ActiveWav().Modified = true;
        const QStringList names{"FFT", "FFT3D", "Oscilloscope", "Lissajous", "Disco"};
        for (const QString &name : names)
            form->Displays->Open(*form->Displays->Find(name));
        settle();
        for (const QString &name : names)
            ASSERT_NE(form->Displays->Window(name), nullptr) << name.toStdString();

        dialogs->answer(kls::MsgResult::No); // the editor's save question
        form->UpdateControls(true);
        trigger("MnuViewCloseAll");
        settle();
        // A second attempt to close the editor would ask again, and a skipped editor would not ask
        // at all, so exactly one question proves one close.
        ASSERT_EQ(dialogs->asked().size(), 1) << "one question, the editor's";
        EXPECT_EQ(form->CurrentEditor(), nullptr) << "the editor is still open";
        // Holds in all three modes: the editor is gone, and the displays are either closed with it
        // or were never children of the area.
        EXPECT_TRUE(form->MdiArea->subWindowList().isEmpty());
        // Compares two conditions: a display has no window exactly when displays are documents. In
        // modes 0 and 1 each of the five must still be there.
        for (const QString &name : names)
            EXPECT_EQ(form->Displays->Window(name) == nullptr, asDocuments) << name.toStdString();
        form->Displays->CloseAll();
        settle();
        form.reset();
        // A new recorder starts with an empty list of questions; otherwise the count of one would
        // fail in the next mode. The form goes first, so nothing it asks while closing lands in
        // the new list.
        dialogs.emplace();
    }
}

TEST_F(ViewCommands, HidingGoesIntoTheTrayOrToTheTaskBarWithoutOne)
{
    start();
    holdTimers();
    ASSERT_TRUE(form->isVisible());

    TMainForm::TrayAvailable = [] { return false; };
    trigger("MnuFileHide");
    EXPECT_TRUE(form->isMinimized()) << "without a tray nothing could bring it back";
    EXPECT_TRUE(IsAppVisible());
    EXPECT_EQ(form->TrayIcon, nullptr);
    // Back to a normal visible window, so the second half starts from the same state as the first.
    form->showNormal();
    settle();

    TMainForm::TrayAvailable = [] { return true; };
    // With a tray the form makes its icon and disappears altogether, and the application counts as
    // not visible. The TrayIcon message below undoes all three.
    form->Perform(TMainMessage::HideQuiet);
    EXPECT_NE(form->TrayIcon, nullptr);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(IsAppVisible());
    form->Perform(TMainMessage::TrayIcon);
    EXPECT_EQ(form->TrayIcon, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(IsAppVisible());

    // Bringing another window to the front by its handle.
    QWidget other;
    other.show();
    settle();
    // The window handle travels as the message's integer argument. Passing an arbitrary number
    // next checks that an unknown handle does no harm.
    form->Perform(TMainMessage::BringToFront, qint64(other.winId()));
    form->Perform(TMainMessage::BringToFront, 12345); // no such window: nothing
}

TEST_F(ViewCommands, SongInformationAsksForAFormatWithoutTagsAndMarksTheChange)
{
    start();
    holdTimers();
    ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("song.wav", RampWav(44100)), true, false, 1.0f));
    TWav &wav = form->Documents->ActiveWav();
    ASSERT_FALSE(wav.TagsSupported);
    form->UpdateControls(true);

    // The answer is queued before the trigger, because the question is asked while the command
    // runs. With No the command ends without touching the tags.
    dialogs->answer(MsgResult::No);
    trigger("MnuEditSongInfo");
    EXPECT_FALSE(wav.TagsModified);
    EXPECT_TRUE(dialogs->asked().last().Text.startsWith("This file format cannot store song information.\n\n"));

    // Yes: the editor; a title typed and OK marks the tags changed.
    QString shown;
    // Must be registered before the trigger: the editor is modal, and the command does not return
    // until it is closed. The string set inside proves that the editor really appeared.
    ctltest::whenModalShows<TMP3ID3EditorForm>([&shown](TMP3ID3EditorForm *Editor) {
        shown = QStringLiteral("editor");
        Editor->edv2Title->setText(QStringLiteral("Morning"));
        Editor->BtnOk->click();
    });
    dialogs->answer(MsgResult::Yes);
    trigger("MnuEditSongInfo");
    EXPECT_EQ(shown, "editor");
    EXPECT_TRUE(wav.TagsModified);
    ASSERT_NE(wav.ID3v2.get(), nullptr);
    EXPECT_EQ(wav.ID3v2->Title(), "Morning");
    EXPECT_TRUE(form->StatusBar->PanelText(0).endsWith('*'));
    EXPECT_TRUE(form->Item("MnuFileSave")->isEnabled()) << "changed tags can be saved";
}

// The main window with one of its menus open, as the user sees it.
void shotWithMenu(TMainForm &Form, const char *MenuName, const QString &File)
{
    auto *menu = Form.findChild<QMenu *>(QLatin1String(MenuName));
    ASSERT_TRUE(menu) << MenuName;
    const QRect at = Form.menuBar()->actionGeometry(menu->menuAction());
    // popup() returns at once, where exec() would block until the menu closed; one round of events
    // then lets it paint.
    menu->popup(Form.menuBar()->mapToGlobal(at.bottomLeft()));
    QCoreApplication::processEvents();
    QImage image = Form.grab().toImage();
    {
        QPainter p(&image);
        // A menu is a window of its own and is not part of the form's grab, so it is painted in
        // afterwards. Its position is in screen coordinates and is mapped into the form's;
        // whatever hangs over the form's edge is cut off.
        p.drawPixmap(Form.mapFromGlobal(menu->pos()), menu->grab());
    }
    menu->hide();
    EXPECT_TRUE(image.save(File));
}

TEST_F(ViewCommands, PicturesWithTheMenusOpen)
{
    start();
    holdTimers();
    form->resize(900, 620);
    addChild("Take 1");
    addChild("Take 2");
    settle();
    form->UpdateControls(true);
    form->WMRefreshMenus();
    const QString dir = klstest::artifactsFolder();
    // The first three letters are dropped and the rest is lowercased: "MnuFile" becomes
    // mainwindow-menu-file.png.
    for (const char *menu : {"MnuFile", "MnuView", "MnuRun", "MnuTools", "MnuWindow"})
        shotWithMenu(*form, menu, dir + "mainwindow-menu-" + QString::fromLatin1(menu).mid(3).toLower() + ".png");
}

} // namespace
