// The main window's display commands and feeds: the oscilloscope's button
// opens it and the playing tone shows in it live (its period measured from
// the picture); the spectrum analyser's button opens it and the playing
// tone's peak stands at its frequency; the waterfall item opens it; the Lissajous item opens its window fed from the document at
// the cursor; closing a window raises its button and clears its marks.
#include "MainFormFixture.h"

#include "devices/core/WavOut.h"
#include "displays/forms/DisplayPaintBox.h"
#include "displays/forms/KlsDisco.h"
#include "displays/forms/KlsFFTDisplay3D.h"
#include "displays/forms/KlsFFTdisplay.h"
#include "displays/forms/KlsLissajousDisplay.h"
#include "displays/forms/KlsMemoryDisplay.h"
#include "displays/forms/KlsOscilloscope.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsMainDisplays.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>

#include <vector>

namespace {

using namespace mainformtest;

// Aqua on black is the traces' colour in both displays' default scheme.
bool isTrace(const QImage &Img, int x, int y)
{
    return (Img.pixel(x, y) & 0xffffff) == 0x00ffff;
}

// The middles of the runs of columns whose trace reaches the picture's top
// row band (the crests of a loud tone).
std::vector<double> crestColumns(const QImage &Img)
{
    int top = Img.height();
    for (int x = 0; x < Img.width(); ++x)
        for (int y = 0; y < Img.height(); ++y)
            if (isTrace(Img, x, y)) {
                top = std::min(top, y);
                break;
            }
    std::vector<double> crests;
    for (int x = 0, start = -1; x <= Img.width(); ++x) {
        bool on = false;
        for (int y = top; x < Img.width() && y <= top + 1 && !on; ++y)
            on = isTrace(Img, x, y);
        if (on && start < 0)
            start = x;
        if (!on && start >= 0) {
            crests.push_back((start + x - 1) / 2.0);
            start = -1;
        }
    }
    return crests;
}

class MainDisplays : public MainFormTest {};

// As document windows, the display windows open where they were closed;
// one closed while maximized keeps the place stored before, and opens
// maximized while the documents are.
TEST_F(MainDisplays, DocumentWindowsOpenWhereTheyWereClosedUnlessMaximized)
{
    setIni("Flags", "ToolWindows", "2");
    setIni("Flags", "SaveMDIPositions", "1");
    setIni("MDI", "FFT", "30,40,300,200");
    setIni("MDI", "Oscilloscope", "20,10,5,200"); // too narrow: placed plainly
    start();
    holdTimers();
    form->resize(1000, 800);
    settle();
    // The button's and the View item's command.
    auto toggle = [this](const char *Name) { form->Displays->Toggle(*form->Displays->Find(QLatin1String(Name))); };
    auto frameOf = [this](const char *Name) {
        QWidget *w = form->Displays->Window(QLatin1String(Name));
        return w ? qobject_cast<QMdiSubWindow *>(w->parentWidget()) : nullptr;
    };
    toggle("FFT");
    settle();
    QMdiSubWindow *fft = frameOf("FFT");
    ASSERT_TRUE(fft);
    EXPECT_EQ(fft->geometry(), QRect(30, 40, 300, 200));
    fft->setGeometry(50, 60, 320, 220);
    toggle("FFT");
    settle();
    EXPECT_FALSE(form->Displays->Window("FFT"));
    EXPECT_FALSE(form->BtnFFTdisplay->Down());
    EXPECT_EQ(ini("MDI", "FFT"), "50,60,320,220");

    toggle("Oscilloscope");
    settle();
    ASSERT_TRUE(frameOf("Oscilloscope"));
    EXPECT_NE(frameOf("Oscilloscope")->width(), 5);
    frameOf("Oscilloscope")->close();
    settle();
    EXPECT_FALSE(form->BtnOscilloscopeDisplay->Down()) << "closing the window raises its button";

    toggle("FFT");
    settle();
    ASSERT_TRUE(frameOf("FFT"));
    EXPECT_EQ(frameOf("FFT")->geometry(), QRect(50, 60, 320, 220));
    frameOf("FFT")->showMaximized();
    settle();
    toggle("FFT");
    settle();
    EXPECT_EQ(ini("MDI", "FFT"), "50,60,320,220") << "a maximized window leaves the stored place";

    form->ChildWindowState = 2;
    toggle("FFT");
    settle();
    ASSERT_TRUE(frameOf("FFT"));
    EXPECT_TRUE(frameOf("FFT")->isMaximized());
    // Open at the end, its place is kept too.
    frameOf("FFT")->showNormal();
    frameOf("FFT")->setGeometry(70, 80, 300, 210);
    ASSERT_TRUE(form->close());
    EXPECT_EQ(ini("MDI", "FFT"), "70,80,300,210");
}

TEST_F(MainDisplays, ThePlayingToneShowsLiveInTheOscilloscope)
{
    // 100 Hz made by sox: one period is 10 ms, a fifth of the 50 ms time base.
    const QString tone = file(QStringLiteral("tone100.wav"));
    ASSERT_TRUE(SoxWav(tone, {"3", "sine", "100", "gain", "-n", "-1"}));
    start({tone});
    holdTimers();
    settle();
    ASSERT_TRUE(form->Session->Playing());

    ASSERT_TRUE(form->BtnOscilloscopeDisplay->isEnabled());
    QTest::mouseClick(form->BtnOscilloscopeDisplay, Qt::LeftButton);
    auto *scope = static_cast<TOscilloscopeDisplayForm *>(form->Displays->Window(QStringLiteral("Oscilloscope")));
    ASSERT_TRUE(scope);
    EXPECT_TRUE(scope->isVisible());
    EXPECT_TRUE(form->BtnOscilloscopeDisplay->Down());
    scope->resize(500, 200);
    QApplication::processEvents();
    ASSERT_EQ(scope->Trace().TimeBaseMs(), 50);
    // Whatever the picture held before, the next feeds come from the device.
    scope->OscilloscopePaintBox->Bitmap.fill(Qt::black);
    form->PlayProcTimerTimer();
    play(300);
    settle();
    form->PlayProcTimerTimer();
    form->UpdatePositionDisplay();

    const QImage img = scope->OscilloscopePaintBox->Bitmap;
    img.save(klstest::artifactsFolder() + QStringLiteral("mainwindow-oscilloscope-playing.png"));
    const std::vector<double> crests = crestColumns(img);
    ASSERT_GE(crests.size(), 3u) << "the tone is drawn";
    const double period = img.width() / 5.0;
    for (size_t i = 1; i < crests.size(); ++i)
        EXPECT_NEAR(crests[i] - crests[i - 1], period, 2.0) << "crest " << i;

    // The menu item closes it again: button up, window gone.
    QAction *item = form->Item(QStringLiteral("MnuViewOsci"));
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    settle();
    EXPECT_EQ(form->Displays->Window(QStringLiteral("Oscilloscope")), nullptr);
    EXPECT_FALSE(form->BtnOscilloscopeDisplay->Down());
    EXPECT_FALSE(item->isChecked());
    form.reset();
}

// A mono 1 kHz tone plays; the spectrum button opens the analyser, whose
// trace (one, in the display colour) peaks at the column of 1 kHz.
TEST_F(MainDisplays, ThePlayingToneShowsAtItsFrequencyInTheSpectrum)
{
    const QString tone = file(QStringLiteral("tone1k.wav"));
    ASSERT_TRUE(SoxWav(tone, {"3", "sine", "1000", "gain", "-n", "-1"}, 44100, 1));
    start({tone});
    holdTimers();
    settle();
    ASSERT_TRUE(form->Session->Playing());

    ASSERT_TRUE(form->BtnFFTdisplay->isEnabled());
    QTest::mouseClick(form->BtnFFTdisplay, Qt::LeftButton);
    auto *fft = static_cast<TFFTDisplayForm *>(form->Displays->Window(QStringLiteral("FFT")));
    ASSERT_TRUE(fft);
    EXPECT_TRUE(fft->isVisible());
    EXPECT_TRUE(form->BtnFFTdisplay->Down());
    fft->resize(500, 300);
    QApplication::processEvents();
    for (int i = 0; i < 10; ++i) {
        play(50);
        form->PlayProcTimerTimer();
        form->UpdatePositionDisplay();
    }
    fft->Redraw();
    const QImage img = fft->FFTPaintBox->Bitmap;
    img.save(klstest::artifactsFolder() + QStringLiteral("mainwindow-spectrum-playing.png"));
    // The column where the trace comes highest.
    int best = -1, bestY = img.height();
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < bestY; ++y)
            if (isTrace(img, x, y)) {
                best = x;
                bestY = y;
                break;
            }
    ASSERT_GE(best, 0) << "the tone is drawn";
    const int expected = fft->Picture().FractionToColumn(1000.0 / 22050.0, img.width());
    EXPECT_NEAR(best, expected, 2);

    // The menu item closes it: button up, window gone; the waterfall's item opens that one.
    form->Item(QStringLiteral("MnuViewFFT"))->trigger();
    settle();
    EXPECT_EQ(form->Displays->Window(QStringLiteral("FFT")), nullptr);
    EXPECT_FALSE(form->BtnFFTdisplay->Down());
    form->Item(QStringLiteral("MnuViewFFT3D"))->trigger();
    settle();
    EXPECT_TRUE(dynamic_cast<TFFTDisplay3DForm *>(form->Displays->Window(QStringLiteral("FFT3D"))));
    EXPECT_TRUE(form->Item(QStringLiteral("MnuViewFFT3D"))->isChecked());
    form.reset();
}

TEST_F(MainDisplays, TheLissajousItemsShowTheDocumentAtTheCursor)
{
    // The same tone on both channels stands upright; opposite channels lie flat.
    const struct {
        const char *Name;
        QStringList Synth;
        bool Upright;
    } cases[] = {
        {"in phase", {"1", "sine", "441", "gain", "-n", "-3"}, true},
        {"opposite phase", {"1", "sine", "441", "gain", "-n", "-3", "remix", "1", "1i"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString tone = file(QStringLiteral("pair.wav"));
        ASSERT_TRUE(SoxWav(tone, c.Synth));
        start({tone});
        holdTimers();
        form->StopAll();
        settle();
        ASSERT_FALSE(form->Session->Playing());

        // Opened from the extra-display popup's item; the View item carries the mark too.
        QAction *ex = form->Item(QStringLiteral("MnuViewLissajousEx"));
        ASSERT_TRUE(ex && ex->isEnabled());
        ex->trigger();
        settle();
        auto *lissajous = static_cast<TLissajousDisplay *>(form->Displays->Window(QStringLiteral("Lissajous")));
        ASSERT_TRUE(lissajous);
        EXPECT_TRUE(form->Item(QStringLiteral("MnuViewLissajous"))->isChecked());
        EXPECT_TRUE(ex->isChecked());
        lissajous->resize(200, 200);
        QApplication::processEvents();
        form->UpdatePositionDisplay();
        const QImage img = lissajous->PaintBox->Bitmap;
        QRect trace;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (isTrace(img, x, y))
                    trace |= QRect(x, y, 1, 1);
        ASSERT_FALSE(trace.isNull());
        if (c.Upright) {
            EXPECT_LE(trace.width(), 6);
            EXPECT_GE(trace.height(), 100);
        } else {
            EXPECT_LE(trace.height(), 6);
            EXPECT_GE(trace.width(), 100);
        }

        lissajous->close();
        settle();
        EXPECT_EQ(form->Displays->Window(QStringLiteral("Lissajous")), nullptr);
        EXPECT_FALSE(form->Item(QStringLiteral("MnuViewLissajous"))->isChecked());
        EXPECT_FALSE(ex->isChecked());
        form.reset();
    }
}

TEST_F(MainDisplays, TheDiscoGetsTheFramesOfTheLevelMeters)
{
    // 1 kHz lies in the disco's band 5 (1 to 2 kHz), far from band 0 (below 200 Hz).
    const QString tone = file(QStringLiteral("tone1k.wav"));
    ASSERT_TRUE(SoxWav(tone, {"3", "sine", "1000", "gain", "-n", "-6"}));
    start({tone});
    holdTimers();
    settle();
    ASSERT_TRUE(form->Session->Playing());
    QAction *item = form->Item(QStringLiteral("MnuViewDisco"));
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    settle();
    auto *disco = static_cast<TDiscoForm *>(form->Displays->Window(QStringLiteral("Disco")));
    ASSERT_TRUE(disco);
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(form->Item(QStringLiteral("MnuViewDiscoEx"))->isChecked());
    form->PlayProcTimerTimer();
    // Long enough for the start's click to fade from the low bands.
    for (int i = 0; i < 60; ++i) {
        play(20);
        form->UpdatePositionDisplay();
    }
    const auto &level = disco->Scene().Level();
    EXPECT_GT(level[5], 0.0);
    EXPECT_GT(level[5], 20 * level[0]);
    EXPECT_GE(disco->Scene().Brightness(5), 220);
    form->Item(QStringLiteral("MnuViewDiscoEx"))->trigger();
    settle();
    EXPECT_EQ(form->Displays->Window(QStringLiteral("Disco")), nullptr);
    EXPECT_FALSE(item->isChecked());
    form.reset();
}

TEST_F(MainDisplays, TheMemoryDisplayItemOpensItsWindowAndCarriesItsMark)
{
    start();
    QAction *item = form->Item(QStringLiteral("MnuViewMemoryDisplay"));
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    settle();
    // The display classes carry no meta-object of their own: look them up by type.
    auto memoryWindows = [] {
        std::vector<TKlsMemoryDisplayForm *> found;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = dynamic_cast<TKlsMemoryDisplayForm *>(w))
                found.push_back(m);
        return found;
    };
    ASSERT_EQ(memoryWindows().size(), 1u);
    TKlsMemoryDisplayForm *memory = memoryWindows().front();
    EXPECT_EQ(memory->parentWidget(), form.get());
    EXPECT_TRUE(memory->isVisible());
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_EQ(memoryWindows().size(), 1u) << "at most one";
    memory->close();
    settle();
    EXPECT_FALSE(item->isChecked());
    form.reset();
}

// The popup menus of the Lissajous and the memory display look like the
// main window's menus: its styler draws them.
TEST_F(MainDisplays, DisplayPopupsTakeTheMainWindowsMenuStyle)
{
    start();
    // A menu of the main window, drawn by its styler.
    const QStyle *mainStyle = form->Displays->ExtraDisplayPopupMenu->style();
    ASSERT_NE(mainStyle, QApplication::style());
    form->Displays->Open(*form->Displays->Find(QStringLiteral("Lissajous")));
    settle();
    auto *lissajous = dynamic_cast<TLissajousDisplay *>(form->Displays->Window(QStringLiteral("Lissajous")));
    ASSERT_TRUE(lissajous);
    EXPECT_EQ(lissajous->PopupMenu->style(), mainStyle);
    form->Item(QStringLiteral("MnuViewMemoryDisplay"))->trigger();
    settle();
    TKlsMemoryDisplayForm *memory = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = dynamic_cast<TKlsMemoryDisplayForm *>(w))
            memory = m;
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->PopupMenu->style(), mainStyle);
    memory->close();
    form->Displays->CloseAll();
    settle();
    form.reset();
}

} // namespace
