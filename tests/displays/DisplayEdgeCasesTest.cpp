// Every display survives what the main window may hand it: an empty feed,
// a rate change while open, a window shrunk to nothing, broken samples;
// afterwards it still draws a known tone where it belongs.

#include "DisplaySignals.h"

#include "displays/forms/DisplayPaintBox.h"
#include "displays/forms/KlsFFTDisplay3D.h"
#include "displays/forms/KlsFFTdisplay.h"
#include "displays/forms/KlsDisco.h"
#include "displays/forms/KlsLissajousDisplay.h"
#include "displays/forms/KlsOscilloscope.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QTest>

#include <functional>
#include <limits>

#include <gtest/gtest.h>

using namespace displaytest;

namespace {


// One display behind the same handful of calls.
struct Display {
    const char *Name;
    std::function<QWidget *()> Make;
    std::function<void(QWidget *, const TStereoFrame *, int)> Feed;
    std::function<void(QWidget *, int)> SetRate;
    std::function<QImage(QWidget *)> Picture;
    // Whether the picture shows the loud tone fed last.
    std::function<bool(const QImage &)> ShowsTone;
};

// Aqua on black, blue on white (the colour is a saved setting).
bool traceDrawn(const QImage &Img)
{
    return !BoundsOf(Img, Aqua).isNull() || !BoundsOf(Img, QColor(0, 0, 255)).isNull();
}

// The disco's letters: something lit in the upper half.
bool lettersLit(const QImage &Img)
{
    for (int y = 0; y < Img.height() / 2; ++y)
        for (int x = 0; x < Img.width(); ++x)
            if (qMax(qRed(Img.pixel(x, y)), qMax(qGreen(Img.pixel(x, y)), qBlue(Img.pixel(x, y)))) > 150)
                return true;
    return false;
}

TWav DiscoDocument;

const Display Displays[] = {
    {"Lissajous", [] { return new TLissajousDisplay; },
     [](QWidget *w, const TStereoFrame *f, int n) { static_cast<TLissajousDisplay *>(w)->Draw(f, n); },
     [](QWidget *w, int r) { static_cast<TLissajousDisplay *>(w)->SetFrequency(r); },
     [](QWidget *w) { return static_cast<TLissajousDisplay *>(w)->PaintBox->Bitmap; }, traceDrawn},
    {"oscilloscope", [] { return new TOscilloscopeDisplayForm; },
     [](QWidget *w, const TStereoFrame *f, int n) { static_cast<TOscilloscopeDisplayForm *>(w)->FeedFrames(f, n - 1); },
     [](QWidget *w, int r) { static_cast<TOscilloscopeDisplayForm *>(w)->SetSampleRate(r); },
     [](QWidget *w) { return static_cast<TOscilloscopeDisplayForm *>(w)->OscilloscopePaintBox->Bitmap; }, traceDrawn},
    // Fed as mono, so that its one trace is drawn in the display colour.
    {"spectrum analyser", [] { return new TFFTDisplayForm; },
     [](QWidget *w, const TStereoFrame *f, int n) { static_cast<TFFTDisplayForm *>(w)->FeedFrames(f, n - 1, false); },
     [](QWidget *w, int r) { static_cast<TFFTDisplayForm *>(w)->SetSampleRate(r); },
     [](QWidget *w) { return static_cast<TFFTDisplayForm *>(w)->FFTPaintBox->Bitmap; }, traceDrawn},
    // Draws from its timer: the picture is asked for after a redraw.
    {"waterfall", [] { return new TFFTDisplay3DForm; },
     [](QWidget *w, const TStereoFrame *f, int n) { static_cast<TFFTDisplay3DForm *>(w)->FeedFrames(f, n - 1, false, true); },
     [](QWidget *w, int r) { static_cast<TFFTDisplay3DForm *>(w)->SetSampleRate(r); },
     [](QWidget *w) {
         auto *d = static_cast<TFFTDisplay3DForm *>(w);
         d->RedrawIfVisible();
         return d->PaintBox->Bitmap;
     },
     traceDrawn},
    {"disco", [] { auto *d = new TDiscoForm; d->SetWav(&DiscoDocument); return d; },
     [](QWidget *w, const TStereoFrame *f, int n) { static_cast<TDiscoForm *>(w)->Feed(f, n); },
     [](QWidget *w, int r) {
         DiscoDocument.Frequency = r;
         static_cast<TDiscoForm *>(w)->InitBands();
     },
     [](QWidget *w) { return static_cast<TDiscoForm *>(w)->SceneBitmap(); }, lettersLit},
};

struct Mishap {
    const char *Name;
    std::function<void(const Display &, QWidget *)> Do;
};

const Mishap Mishaps[] = {
    {"a feed of 0 frames", [](const Display &d, QWidget *w) {
         const TStereoFrame none[1] = {};
         d.Feed(w, none, 0);
         d.Feed(w, nullptr, 0);
     }},
    {"rate 0 while open", [](const Display &d, QWidget *w) { d.SetRate(w, 0); }},
    {"rate 192 kHz while open", [](const Display &d, QWidget *w) {
         d.SetRate(w, 192000);
         const auto tone = Tone(20000, 441, 192000, 1, 1);
         d.Feed(w, tone.data(), int(tone.size()));
         d.SetRate(w, 44100);
     }},
    {"resized to 0 x 0", [](const Display &d, QWidget *w) {
         w->resize(0, 0);
         QApplication::processEvents();
         const auto tone = Tone(4000, 441, 44100, 1, 1);
         d.Feed(w, tone.data(), int(tone.size()));
         w->grab();
         w->resize(300, 200);
         QApplication::processEvents();
     }},
    {"broken samples", [](const Display &d, QWidget *w) {
         std::vector<TStereoFrame> bad(4000, TStereoFrame{std::numeric_limits<float>::quiet_NaN(),
                                                          std::numeric_limits<float>::infinity()});
         d.Feed(w, bad.data(), int(bad.size()));
     }},
};

TEST(DisplayEdgeCases, EveryDisplaySurvivesAndDrawsAgain)
{
    for (const auto &d : Displays)
        for (const auto &m : Mishaps) {
            SCOPED_TRACE(std::string(d.Name) + ": " + m.Name);
            std::unique_ptr<QWidget> w(d.Make());
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            w->resize(300, 200);
            w->show();
            QApplication::processEvents();
            m.Do(d, w.get());
            // A loud in-phase tone is drawn again, inside the picture.
            const auto tone = Tone(4000, 441, 44100, 0.8f, 0.8f);
            d.Feed(w.get(), tone.data(), int(tone.size()));
            const QImage pic = d.Picture(w.get());
            ASSERT_FALSE(pic.isNull());
            EXPECT_TRUE(d.ShowsTone(pic));
        }
}

// A double click on the picture shows it alone over the whole screen, on top
// and without a border; the next one brings the window back as it was: a
// docked window into its dock at its place.
TEST(DisplayEdgeCases, ADoubleClickFillsTheScreenAndTheNextReturnsTheWindow)
{
    const struct {
        const char *Name;
        std::function<QWidget *(QWidget *)> Make;
        std::function<QWidget *(QWidget *)> Picture;
    } windows[] = {
        {"spectrum analyser", [](QWidget *Dock) { return new TFFTDisplayForm(Dock); },
         [](QWidget *w) { return static_cast<TFFTDisplayForm *>(w)->FFTPaintBox; }},
        {"oscilloscope", [](QWidget *Dock) { return new TOscilloscopeDisplayForm(Dock); },
         [](QWidget *w) { return static_cast<TOscilloscopeDisplayForm *>(w)->OscilloscopePaintBox; }},
        {"disco", [](QWidget *Dock) { auto *d = new TDiscoForm(Dock); d->SetWav(&DiscoDocument); return d; },
         [](QWidget *w) { return static_cast<TDiscoForm *>(w)->PaintBox; }},
    };
    for (const auto &c : windows) {
        SCOPED_TRACE(c.Name);
        QWidget dock;
        QWidget *w = c.Make(&dock);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        dock.resize(600, 200);
        w->setGeometry(0, 0, 410, 150);
        dock.show();
        QApplication::processEvents();
        ASSERT_FALSE(w->isWindow());
        QTest::mouseDClick(c.Picture(w), Qt::LeftButton, {}, QPoint(50, 50));
        QApplication::processEvents();
        EXPECT_TRUE(w->isWindow());
        EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(w->isMaximized());
        QTest::mouseDClick(c.Picture(w), Qt::LeftButton, {}, QPoint(50, 50));
        QApplication::processEvents();
        EXPECT_FALSE(w->isWindow()) << "back in its dock";
        EXPECT_EQ(w->parentWidget(), &dock);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->geometry(), QRect(0, 0, 410, 150));
    }
}

} // namespace
