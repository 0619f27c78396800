// The goniometer picture from known stereo pairs, measured in the image.

#include "DisplaySignals.h"

#include "displays/forms/KlsLissajousDisplay.h"
#include "displays/forms/DisplayPaintBox.h"
#include "displays/core/LissajousPlot.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

using namespace displaytest;

namespace {

const QColor TraceBlack(0, 255, 255);
const QColor TraceWhite(0, 0, 255);

TEST(LissajousPixel, LandsWhereTheTurnedAxesSay)
{
    // Mono at half scale sits below the centre on the vertical axis.
    EXPECT_EQ(LissajousPixel(0.5f, 0.5f, 200, 200, 1), QPoint(100, 150));
    // Opposite phase lies on the horizontal middle line, right of the centre.
    const QPoint opp = LissajousPixel(1.0f, -1.0f, 200, 200, 1);
    EXPECT_EQ(opp.y(), 100);
    EXPECT_GT(opp.x(), 100);
    // Zoom 9 clamps full scale to the edges.
    EXPECT_EQ(LissajousPixel(1.0f, 1.0f, 200, 200, 9), QPoint(100, 199));
    EXPECT_EQ(LissajousPixel(-1.0f, -1.0f, 200, 200, 9), QPoint(100, 0));
    EXPECT_EQ(LissajousPixel(-1.0f, 1.0f, 200, 200, 9), QPoint(0, 100));
    EXPECT_EQ(LissajousPixel(1.0f, -1.0f, 200, 200, 9), QPoint(199, 100));
    // Silence is the centre; a broken sample too.
    EXPECT_EQ(LissajousPixel(0, 0, 200, 200, 1), QPoint(100, 100));
    EXPECT_EQ(LissajousPixel(std::nanf(""), 0, 200, 200, 1), QPoint(100, 100));
}

struct Orientation {
    const char *Name;
    float A, B;      // Left and Right amplitude of one 441 Hz tone
    QRect Bounds;    // expected trace bounds at 0.8 of full scale on 200 x 200
    QPoint CornerA, CornerB; // ends of the line
};

TEST(LissajousDraw, StereoPairsTakeTheirOrientation)
{
    // 0.8 of full scale reaches 0.8 of the half picture on the axes, and
    // 0.8 / 2 of it on the diagonals (the point's length is shared by x and y).
    const Orientation cases[] = {
        {"in phase: upright line", 0.8f, 0.8f, QRect(QPoint(100, 20), QPoint(100, 180)), {100, 20}, {100, 180}},
        {"opposite phase: flat line", 0.8f, -0.8f, QRect(QPoint(20, 100), QPoint(180, 100)), {20, 100}, {180, 100}},
        {"left only: falling diagonal", 0.8f, 0.0f, QRect(QPoint(60, 60), QPoint(140, 140)), {60, 60}, {140, 140}},
        {"right only: rising diagonal", 0.0f, 0.8f, QRect(QPoint(60, 60), QPoint(140, 140)), {140, 60}, {60, 140}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const auto frames = Tone(1024, 441, 44100, c.A, c.B);
        QImage img(200, 200, QImage::Format_RGB32);
        DrawLissajous(img, frames.data(), int(frames.size()), 1, true);
        const QRect b = BoundsOf(img, TraceBlack);
        EXPECT_NEAR(b.left(), c.Bounds.left(), 1);
        EXPECT_NEAR(b.top(), c.Bounds.top(), 1);
        EXPECT_NEAR(b.right(), c.Bounds.right(), 1);
        EXPECT_NEAR(b.bottom(), c.Bounds.bottom(), 1);
        EXPECT_TRUE(Has(img, c.CornerA.x(), c.CornerA.y(), TraceBlack));
        EXPECT_TRUE(Has(img, c.CornerB.x(), c.CornerB.y(), TraceBlack));
    }
}

TEST(LissajousDraw, ColourModesAndEmptyBlock)
{
    QImage img(120, 80, QImage::Format_RGB32);
    DrawLissajous(img, nullptr, 0, 1, true);
    EXPECT_TRUE(BoundsOf(img, TraceBlack).isNull());
    EXPECT_EQ(img.pixelColor(2, 78), QColor(Qt::black));
    // The diagonals run through a quarter of the picture.
    EXPECT_TRUE(Has(img, 30, 20, QColor(0, 80, 80)));
    EXPECT_TRUE(Has(img, 90, 20, QColor(0, 80, 80)));

    const auto frames = Tone(1024, 441, 44100, 0.5f, 0.5f);
    DrawLissajous(img, frames.data(), 1024, 1, false);
    EXPECT_EQ(img.pixelColor(2, 78), QColor(Qt::white));
    EXPECT_FALSE(BoundsOf(img, TraceWhite).isNull());
    EXPECT_TRUE(Has(img, 30, 20, QColor(80, 80, 80)));

    QImage none;
    DrawLissajous(none, frames.data(), 1024, 1, true); // nothing to draw on: no crash
}

TEST(LissajousWindow, ReadsTheDeviceOncePerBlockOfDeviceTime)
{
    TLissajousDisplay w;
    w.resize(200, 200);
    w.show();
    QApplication::processEvents();
    TScriptedDevice dev;
    dev.Live = Tone(1024, 441, 44100, 0.8f, 0.8f);
    // 1,024,000 / 44100 = 23 ms (integer division).
    const struct {
        int64_t Ms;
        int Reads;
    } steps[] = {{10, 0}, {22, 0}, {23, 1}, {40, 1}, {46, 2}, {46, 2}};
    for (const auto &s : steps) {
        dev.SetTimeMs(s.Ms);
        w.FeedFromDevice(&dev);
        EXPECT_EQ(dev.LiveReads, s.Reads) << "at " << s.Ms << " ms";
    }
    EXPECT_EQ(dev.LastCount, 1024);
    EXPECT_FALSE(BoundsOf(w.PaintBox->Bitmap, TraceBlack).isNull());

    // Hidden, it reads nothing.
    w.hide();
    dev.SetTimeMs(1000);
    w.FeedFromDevice(&dev);
    EXPECT_EQ(dev.LiveReads, 2);
}

TEST(LissajousWindow, RenderingsForPeople)
{
    const struct {
        const char *File;
        bool Black;
        std::vector<TStereoFrame> Frames;
    } shots[] = {
        {"lissajous-phase45-black", true, Tone(1024, 441, 44100, 0.8f, 0.8f, 45)},
        {"lissajous-noise-white", false, WhiteNoise(1024, 0.5f)},
    };
    for (const auto &s : shots) {
        TLissajousDisplay w;
        w.resize(256, 256);
        w.show();
        QApplication::processEvents();
        w.SetBlack(s.Black);
        w.Draw(s.Frames.data(), int(s.Frames.size()));
        w.grab().save(klstest::artifactsFolder() + s.File + ".png");
        EXPECT_FALSE(BoundsOf(w.PaintBox->Bitmap, s.Black ? TraceBlack : TraceWhite).isNull());
    }
}

} // namespace
