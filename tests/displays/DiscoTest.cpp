// The disco visualisation: its band edges worked by hand, its letters lit by
// a known tone measured on the picture, its stars flying outwards, and the
// window's picture.

#include "DisplaySignals.h"

#include "displays/forms/DisplayPaintBox.h"
#include "displays/forms/KlsDisco.h"
#include "displays/core/DiscoScene.h"
#include "support/TestSupport.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

using namespace displaytest;

namespace {

TEST(DiscoScene, BandEdgesFollowTheRate)
{
    const struct {
        int Rate;
        std::array<int, 11> Edges;
    } cases[] = {
        {44100, {0, 9, 14, 23, 33, 46, 93, 139, 232, 325, 464}},
        {8000, {0, 13, 19, 32, 45, 64, 128, 192, 320, 448, 640}},
    };
    TDiscoScene scene;
    for (const auto &c : cases) {
        scene.InitBands(c.Rate);
        EXPECT_EQ(scene.BandEdge(), c.Edges) << c.Rate;
    }
}

// The brightest value of one colour channel among letter I's columns in the
// upper half of a W-wide picture.
int letterMax(const QImage &Img, int I, int Channel)
{
    const int W = Img.width();
    const int x0 = int(std::lrint(0.98 * I * W / 10)) + 3, x1 = int(std::lrint(0.98 * (I + 1) * W / 10)) + 3;
    int best = 0;
    for (int y = 0; y < Img.height() / 2; ++y)
        for (int x = x0; x < std::min(x1, W); ++x) {
            const QRgb p = Img.pixel(x, y);
            best = std::max(best, Channel == 0 ? qRed(p) : Channel == 1 ? qGreen(p) : qBlue(p));
        }
    return best;
}

TEST(DiscoScene, TheLetterOfThePlayingBandShinesAndALeftBandFades)
{
    // 1 kHz lies in band 5 ("S", green), 5.5 kHz in band 8 ("I", 0 / 0.75 / 1).
    TDiscoScene scene;
    scene.InitBands(44100);
    const auto low = Tone(882 * 40, 1000, 44100, 0.5f, 0.5f);
    const auto high = Tone(882 * 40, 5500, 44100, 0.5f, 0.5f);
    for (int i = 0; i < 40; ++i)
        scene.Feed(low.data() + i * 882, 882);
    // A steady tone keeps its band near the peak it set (220 + 35 at the peak).
    EXPECT_GE(scene.Brightness(5), 220);
    for (int i = 0; i < 40; ++i)
        scene.Feed(high.data() + i * 882, 882);
    // The left band sinks by 10 / 11 per feed towards its floor of 35.
    EXPECT_LE(scene.Brightness(5), 45);
    EXPECT_GE(scene.Brightness(8), 180);

    QImage img(500, 300, QImage::Format_RGB32);
    img.fill(Qt::black);
    scene.DrawLetters(img);
    EXPECT_LE(letterMax(img, 5, 1), 45) << "S is dim";
    EXPECT_GE(letterMax(img, 5, 1), 30) << "yet drawn";
    const int blue = letterMax(img, 8, 2);
    EXPECT_GE(blue, 180) << "I shines";
    EXPECT_NEAR(letterMax(img, 8, 1), 0.75 * blue, 1.0) << "in its colour";
    EXPECT_EQ(letterMax(img, 8, 0), 0);
    img.save(klstest::artifactsFolder() + QStringLiteral("disco-letters-5500hz.png"));
}

TEST(DiscoScene, StarsFlyOutwardsFromTheCentre)
{
    TDiscoScene scene;
    scene.Seed(3);
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::black);
    scene.MoveStars(400, 300);
    const TDiscoScene::TStar star = scene.StarList()[99];
    ASSERT_NE(star.Colour, QColor(Qt::black));
    // Newest at a hundredth of its place from the centre (200, 75).
    scene.DrawStars(img, false);
    const QPoint first(int(std::lrint(star.X / 100.0)) + 200, int(std::lrint(star.Y / 100.0)) + 75);
    EXPECT_EQ(img.pixel(first), star.Colour.rgb());
    // One step later it is star 98: a ninety-ninth, and the old dot is wiped.
    scene.MoveStars(400, 300);
    scene.DrawStars(img, false);
    const QPoint next(int(std::lrint(star.X / 99.0)) + 200, int(std::lrint(star.Y / 99.0)) + 75);
    EXPECT_EQ(img.pixel(next), star.Colour.rgb());
    EXPECT_TRUE(next == first || (img.pixel(first) & 0xffffff) == 0u);
}

TEST(DiscoWindow, RenderingForPeople)
{
    TWav wav;
    wav.Frequency = 44100;
    TDiscoForm w;
    w.SetWav(&wav);
    w.resize(500, 300);
    w.show();
    QApplication::processEvents();
    const auto tone = Tone(882 * 20, 700, 44100, 0.5f, 0.5f);
    for (int i = 0; i < 20; ++i)
        w.Feed(tone.data() + i * 882, 882);
    for (int i = 0; i < 30; ++i)
        w.DiscoTimer55Timer();
    w.grab().save(klstest::artifactsFolder() + QStringLiteral("disco-window.png"));
    EXPECT_FALSE(w.PaintBox->Bitmap.isNull());
}

} // namespace
