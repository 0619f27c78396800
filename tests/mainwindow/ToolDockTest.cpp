// The tool dock: columns placed side by side with their splitters, the edge
// cases of docking and undocking, and the main window's use of it: display
// windows dock while [Flags] ToolWindows is 0 and leave on closing, the dock's
// height comes from the ini and goes back to 150 with View > Default, and the
// bottom panels keep their order. Then the one step that points the tool
// windows at the current document.
#include "MainFormFixture.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "displays/forms/DisplayPlacement.h"
#include "displays/forms/DisplayPaintBox.h"
#include "displays/forms/KlsDisco.h"
#include "displays/forms/KlsFFTdisplay.h"
#include "displays/forms/KlsOscilloscope.h"
#include "filters/forms/effects/KlsMainEffects.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsMainDisplays.h"
#include "mainwindow/forms/KlsMainToolDock.h"
#include "mainwindow/forms/KlsStatusBar.h"
#include "platform/core/IniFile.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QImage>
#include <QScreen>

#include <algorithm>

namespace {

using namespace mainformtest;

// ---- the dock on its own

class ToolDockPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(600, 150);
        dock = new TKlsMainToolDockPanel(&host);
        dock->setGeometry(0, 0, 600, 150);
        host.show();
    }
    QWidget *form(int Width)
    {
        auto *w = new QWidget(&host, Qt::Window);
        w->resize(Width, 80);
        return w;
    }
    QWidget host;
    TKlsMainToolDockPanel *dock = nullptr;
};

TEST_F(ToolDockPanel, ColumnsFollowEachOtherFromTheLeftWithTheirSplitters)
{
    QWidget *a = form(200);
    QWidget *b = form(150);
    dock->DockForm(a);
    dock->DockForm(b);
    ASSERT_EQ(dock->Columns().size(), 2u);
    const auto &first = dock->Columns()[0];
    const auto &second = dock->Columns()[1];
    // Left spacer 2, container = form + 2 border pixels, splitter 3 wide;
    // the bottom spacer takes 2 pixels of the height.
    EXPECT_EQ(first.Container->geometry(), QRect(2, 0, 202, 148));
    EXPECT_EQ(first.Splitter->geometry(), QRect(204, 0, 3, 148));
    EXPECT_EQ(second.Container->geometry(), QRect(207, 0, 152, 148));
    EXPECT_EQ(second.Splitter->geometry(), QRect(359, 0, 3, 148));
    EXPECT_EQ(dock->ClientSpacer()->geometry(), QRect(362, 0, 238, 148));
    // The form fills the inner panel inside the 1-pixel border.
    EXPECT_EQ(a->parentWidget(), first.Container->InnerPanel());
    EXPECT_EQ(a->geometry(), QRect(0, 0, 200, 146));
    EXPECT_EQ(first.Container->InnerPanel()->geometry(), QRect(1, 1, 200, 146));
    EXPECT_TRUE(a->isVisible());

    // Dragging the first splitter 30 pixels right widens the first column
    // and moves the second.
    first.Splitter->OnMoved(30);
    EXPECT_EQ(first.Container->width(), 232);
    EXPECT_EQ(a->width(), 230);
    EXPECT_EQ(second.Container->x(), 237);
    // A form that changes its own width takes its container along at the next tick.
    b->resize(100, b->height());
    dock->TimerTick();
    EXPECT_EQ(second.Container->width(), 102);
}

TEST_F(ToolDockPanel, EdgeCasesOfDockingAndUndocking)
{
    QWidget *a = form(200);
    dock->DockForm(a);
    dock->DockForm(a);
    EXPECT_EQ(dock->Columns().size(), 1u) << "docked twice, one column";
    EXPECT_EQ(dock->ControlCount(), 5);

    // The free space is 600 - 2 - 202 - 3 = 393: a wide form is cut to 385.
    QWidget *wide = form(500);
    dock->DockForm(wide);
    EXPECT_EQ(wide->width(), 385);
    // Now 5 pixels are free (fewer than 18): the next form is 10 wide.
    QWidget *late = form(150);
    dock->DockForm(late);
    EXPECT_EQ(late->width(), 10);

    QWidget *stranger = form(70);
    stranger->move(33, 44);
    EXPECT_FALSE(dock->UndockForm(stranger));
    EXPECT_FALSE(dock->UndockForm(nullptr));
    EXPECT_EQ(stranger->geometry(), QRect(33, 44, 70, 80)) << "left unchanged";
    EXPECT_EQ(stranger->parentWidget(), &host);

    for (QWidget *w : {a, wide, late}) {
        EXPECT_FALSE(dock->IsEmpty());
        EXPECT_TRUE(dock->UndockForm(w));
        EXPECT_FALSE(dock->IsDocked(w));
        EXPECT_EQ(w->parentWidget(), nullptr);
        delete w;
    }
    EXPECT_TRUE(dock->IsEmpty());
    EXPECT_EQ(dock->ControlCount(), 3) << "the spacers stay";
}

// The dock's timer follows the docked forms' widths; with nothing docked
// it does not run (a window shown while nothing plays costs nothing).
TEST_F(ToolDockPanel, ItsTimerRunsOnlyWhileAFormIsDocked)
{
    const auto ticking = [this] {
        const QList<QTimer *> timers = dock->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        return std::any_of(timers.begin(), timers.end(), [](const QTimer *t) { return t->isActive(); });
    };
    EXPECT_FALSE(ticking()) << "empty from the start";
    QWidget *a = form(200);
    QWidget *b = form(150);
    dock->DockForm(a);
    dock->DockForm(b);
    EXPECT_TRUE(ticking());
    // A docked form that changes its width takes its column along by itself.
    b->resize(120, b->height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dock->Columns().size() == 2 && dock->Columns()[1].Container->width() == 122; },
                                10000));
    EXPECT_TRUE(dock->UndockForm(a));
    EXPECT_TRUE(ticking()) << "one form still docked";
    EXPECT_TRUE(dock->UndockForm(b));
    EXPECT_FALSE(ticking()) << "empty again";
    delete a;
    delete b;
}

// ---- the main window's dock

class ToolDock : public MainFormTest {
protected:
    TMainForm &startDocked(int Width = 800)
    {
        setIni("Flags", "ToolWindows", "0");
        start();
        holdTimers();
        form->resize(Width, 600);
        // Start-up is complete 50 ms after the window showed.
        QElapsedTimer t;
        t.start();
        while (!form->StartupComplete && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle();
        return *form;
    }
    TMainDisplay &display(const char *Name) { return *form->Displays->Find(QLatin1String(Name)); }
    // Closed windows are gone, and have stored their width: their deletion
    // is deferred, and no event loop of the test would run it otherwise.
    void closed()
    {
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString iniValue(const QString &Section, const QString &Key)
    {
        return TIniFile(CfgIniFileName()).ReadString(Section, Key, QStringLiteral("-"));
    }
};

TEST_F(ToolDock, EachDisplayOpensDockedAndLeavesTheDockOnClosing)
{
    TMainForm &f = startDocked();
    EXPECT_FALSE(f.ToolDockPanel->isVisible()) << "hidden while empty";
    const char *names[] = {"FFT", "Oscilloscope", "FFT3D", "Lissajous", "Disco"};
    std::vector<QWidget *> opened;
    for (const char *name : names) {
        SCOPED_TRACE(name);
        f.Displays->Open(display(name));
        QWidget *w = display(name).Window;
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(f.ToolDock->IsDocked(w));
        EXPECT_TRUE(f.ToolDock->isAncestorOf(w));
        EXPECT_FALSE(w->isWindow());
        EXPECT_TRUE(f.ToolDockPanel->isVisible());
        EXPECT_TRUE(f.ToolDockPanelTopSplitter->isVisible());
        opened.push_back(w);
    }
    EXPECT_EQ(f.ToolDock->Columns().size(), std::size(names));
    // Side by side, in the order they opened.
    for (size_t i = 1; i < f.ToolDock->Columns().size(); ++i)
        EXPECT_GT(f.ToolDock->Columns()[i].Container->x(), f.ToolDock->Columns()[i - 1].Container->x());

    // The spectrum closes from its button, the others from their own close.
    f.BtnFFTdisplay->SetDown(false);
    f.BtnFFTdisplay->OnClick(f.BtnFFTdisplay);
    settle();
    EXPECT_EQ(display("FFT").Window, nullptr);
    EXPECT_EQ(f.ToolDock->Columns().size(), std::size(names) - 1);
    for (size_t i = 1; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_TRUE(f.ToolDockPanel->isVisible()) << "still holds a window";
        display(names[i]).Window->close();
        settle();
        EXPECT_EQ(display(names[i]).Window, nullptr);
    }
    EXPECT_TRUE(f.ToolDock->IsEmpty());
    EXPECT_FALSE(f.ToolDockPanel->isVisible()) << "empty: hidden with its splitter";
    EXPECT_FALSE(f.ToolDockPanelTopSplitter->isVisible());
}

// A double click shows a docked display alone over the whole screen; the
// next one puts it back into its column of the dock.
TEST_F(ToolDock, ADisplayShownOverTheScreenReturnsIntoTheDock)
{
    TMainForm &f = startDocked();
    const struct {
        const char *Name;
        std::function<QWidget *(QWidget *)> Picture;
    } displays[] = {
        {"FFT", [](QWidget *w) { return static_cast<TFFTDisplayForm *>(w)->FFTPaintBox; }},
        {"Oscilloscope", [](QWidget *w) { return static_cast<TOscilloscopeDisplayForm *>(w)->OscilloscopePaintBox; }},
        {"Disco", [](QWidget *w) { return static_cast<TDiscoForm *>(w)->PaintBox; }},
    };
    for (const auto &d : displays) {
        SCOPED_TRACE(d.Name);
        f.Displays->Open(display(d.Name));
        settle();
        QWidget *w = display(d.Name).Window;
        ASSERT_NE(w, nullptr);
        const QRect docked = w->geometry();
        QTest::mouseDClick(d.Picture(w), Qt::LeftButton, {}, QPoint(20, 20));
        settle();
        EXPECT_TRUE(w->isWindow());
        QTest::mouseDClick(d.Picture(w), Qt::LeftButton, {}, QPoint(20, 20));
        settle();
        EXPECT_FALSE(w->isWindow());
        EXPECT_TRUE(f.ToolDock->isAncestorOf(w));
        EXPECT_TRUE(f.ToolDock->IsDocked(w));
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->geometry(), docked);
    }
    f.Displays->CloseAll();
    settle();
}

// A display never docks as a sliver from a width stored as one (as a dock
// that was full once leaves it). When the dock is full a new column is cut
// to the free space, down to 10 pixels; the next docking is usable again.
TEST_F(ToolDock, DockedDisplaysKeepAUsableWidth)
{
    constexpr int Usable = 100;
    setIni("FFTlDisplay3D", "DockWidth", "10");
    setIni("DiscoDisplay", "DockWidth", "10");
    TMainForm &f = startDocked(1280);
    for (const char *name : {"FFT3D", "Disco"}) {
        f.Displays->Open(display(name));
        settle();
    }
    auto widthOf = [&](const char *Name) {
        QWidget *w = display(Name).Window;
        for (const auto &c : f.ToolDock->Columns())
            if (c.Form == w)
                return std::min(w->width(), c.Container->width() - 2);
        return -1;
    };
    EXPECT_GE(widthOf("FFT3D"), Usable) << "stored as 10";
    EXPECT_GE(widthOf("Disco"), Usable) << "stored as 10";
    f.Displays->CloseAll();
    closed();

    // Four displays in a window 800 wide: the last ones come when the dock
    // is full.
    f.resize(800, 600);
    settle();
    for (const char *name : {"FFT", "Oscilloscope", "FFT3D", "Disco"}) {
        f.Displays->Open(display(name));
        settle();
    }
    for (const char *name : {"FFT", "Oscilloscope", "FFT3D", "Disco"})
        EXPECT_GE(widthOf(name), 10) << name;
    EXPECT_EQ(widthOf("Disco"), 10) << "the dock was full";
    f.Displays->CloseAll();
    closed();
    f.resize(1280, 600);
    settle();
    for (const char *name : {"FFT3D", "Disco"}) {
        f.Displays->Open(display(name));
        settle();
        EXPECT_GE(widthOf(name), Usable) << name;
    }
    f.Displays->CloseAll();
    closed();
}

TEST_F(ToolDock, FloatingToolWindowsStayOutOfTheDock)
{
    setIni("Flags", "ToolWindows", "1");
    start();
    form->Displays->Open(display("Oscilloscope"));
    QWidget *w = display("Oscilloscope").Window;
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isWindow());
    EXPECT_FALSE(form->ToolDock->IsDocked(w));
    EXPECT_FALSE(form->ToolDockPanel->isVisible());

    // Without a stored rectangle the spectrum (500 x 300) and the
    // oscilloscope (500 x 200) float in the middle of the screen.
    for (const auto &[name, size] : {std::pair{"FFT", QSize(500, 300)}, std::pair{"Oscilloscope", QSize(500, 200)}}) {
        SCOPED_TRACE(name);
        form->Displays->Open(display(name));
        settle();
        QWidget *window = display(name).Window;
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->size(), size);
        const QPoint centre = window->screen()->geometry().center();
        EXPECT_LE((window->geometry().center() - centre).manhattanLength(), 2);
    }
}

TEST_F(ToolDock, TheHeightComesFromTheIniAndViewDefaultPutsItBackTo150)
{
    setIni("Window", "ToolDockHeight", "230");
    TMainForm &f = startDocked();
    f.Displays->Open(display("Oscilloscope"));
    settle();
    EXPECT_EQ(f.ToolDockPanel->height(), 230);
    EXPECT_EQ(f.ToolDock->Columns()[0].Container->height(), 228);

    // Dragging the splitter 40 pixels up makes the dock taller and stores it.
    f.ToolDockPanelTopSplitter->OnMoved(-40);
    settle();
    EXPECT_EQ(f.ToolDockPanel->height(), 270);
    EXPECT_EQ(iniValue("Window", "ToolDockHeight"), "270");

    trigger("MnuViewDefault");
    EXPECT_EQ(f.ToolDockPanel->height(), 270) << "nothing before the check tick";
    f.TmrCheckTimer();
    settle();
    EXPECT_EQ(f.ToolDockPanel->height(), 150);
    EXPECT_EQ(iniValue("Window", "ToolDockHeight"), "150");
}

TEST_F(ToolDock, AHeightBelowTenBecomesTen)
{
    setIni("Window", "ToolDockHeight", "3");
    TMainForm &f = startDocked();
    EXPECT_EQ(f.ToolDockPanel->height(), 10);
}

// From the bottom edge up: status bar, control panel, other bottom panels,
// the dock, its splitter; the documents above them all.
TEST_F(ToolDock, BottomPanelsStackFromTheStatusBarUp)
{
    TMainForm &f = startDocked();
    f.Item("MnuControlBarAlignBottom")->trigger();
    f.WavLoadStreamProgressPanel->show(); // one of the other bottom panels
    f.Displays->Open(display("FFT"));
    settle();
    QWidget *client = f.findChild<QWidget *>("ClientPanel");
    const QList<QWidget *> upwards{f.StatusBar, f.TopControlPanel, f.WavLoadStreamProgressPanel, f.ToolDockPanel,
                                   f.ToolDockPanelTopSplitter, client};
    EXPECT_EQ(f.StatusBar->geometry().bottom() + 1, f.centralWidget()->height());
    for (int i = 1; i < upwards.size(); ++i)
        EXPECT_EQ(upwards[i]->geometry().bottom() + 1, upwards[i - 1]->y())
            << upwards[i]->objectName().toStdString() << " right above " << upwards[i - 1]->objectName().toStdString();

    // Moving the control panel back to the top keeps the dock at the bottom.
    f.Item("MnuControlBarAlignTop")->trigger();
    settle();
    EXPECT_EQ(f.TopControlPanel->y(), 0);
    EXPECT_EQ(f.WavLoadStreamProgressPanel->geometry().bottom() + 1, f.StatusBar->y());
    EXPECT_EQ(f.ToolDockPanel->geometry().bottom() + 1, f.WavLoadStreamProgressPanel->y());
    EXPECT_EQ(f.ToolDockPanelTopSplitter->geometry().bottom() + 1, f.ToolDockPanel->y());
}

TEST_F(ToolDock, PicturesWithTwoDisplaysDocked)
{
    for (const int width : {800, 1280}) {
        TMainForm &f = startDocked(width);
        f.Displays->Open(display("FFT"));
        f.Displays->Open(display("Oscilloscope"));
        settle();
        EXPECT_EQ(f.ToolDock->Columns().size(), 2u);
        const QString name = QString("tooldock-%1.png").arg(width);
        EXPECT_TRUE(f.grab().save(klstest::artifactsFolder() + name)) << name.toStdString();
        form.reset();
    }
}

// Opening another document rebinds the effects rack (stereo flag and
// length) and the spectrum's rate; a mono document plays in stereo only
// with ForceStereo.
TEST_F(ToolDock, OpeningADocumentPointsTheToolWindowsAtIt)
{
    TMainForm &f = startDocked();
    ASSERT_TRUE(f.OpenFileIntoSlot(writeFile("stereo.wav", RampWav(4410, 44100, true)), false, false, 1.0f));
    f.BtnEffects->SetDown(true);
    f.BtnEffectsClick();
    f.Displays->Open(display("FFT"));
    ASSERT_NE(f.EffectsForm, nullptr);
    auto *spectrum = static_cast<TFFTDisplayForm *>(display("FFT").Window.data());
    EXPECT_TRUE(f.EffectsForm->Chain().Stereo());
    EXPECT_EQ(f.EffectsForm->NumSamples(), 4410);
    EXPECT_EQ(spectrum->Picture().SampleRate(), 44100);

    ASSERT_TRUE(f.OpenFileIntoSlot(writeFile("mono.wav", RampWav(2205, 22050, false)), false, false, 1.0f));
    EXPECT_FALSE(f.EffectsForm->Chain().Stereo());
    EXPECT_EQ(f.EffectsForm->NumSamples(), 2205);
    EXPECT_EQ(spectrum->Picture().SampleRate(), 22050);

    f.ForceStereo = true;
    f.BindToolWindows();
    EXPECT_TRUE(f.EffectsForm->Chain().Stereo());
}

} // namespace
