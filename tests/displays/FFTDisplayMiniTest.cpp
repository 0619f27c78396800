// The master panel's mini spectrum from tones of known level, measured in
// its LED picture.

#include "DisplaySignals.h"

#include "displays/core/KlsFFTDisplayMini.h"
#include "support/TestSupport.h"

#include <QPainter>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace displaytest;

namespace {

const QColor Lit(150, 230, 255);
const QColor Unlit(30, 46, 50);

// Bin 100 of 512 at 44.1 kHz lies in band 21 (bins 89 to 109).
const double BandHz = 100 * 44100.0 / 512;

// A sine through the Hann window shows half its amplitude: the amplitude
// whose bin stands at Db.
float AmplitudeFor(double Db) { return float(2 * std::pow(10.0, Db / 20)); }

QImage Picture(const TFFTDisplayMini &M)
{
    QImage img(80, 30, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    M.Paint(p);
    return img;
}

// Lit LEDs of a band counted in the picture, both pixels of each.
int LitInPicture(const QImage &Img, int Band)
{
    int n = 0;
    for (int i = 0; i < 13; ++i) {
        const int y = 27 - 2 * i;
        const bool a = Has(Img, 3 * Band + 4, y, Lit), b = Has(Img, 3 * Band + 5, y, Lit);
        EXPECT_EQ(a, b);
        EXPECT_FALSE(Has(Img, 3 * Band + 6, y, Lit));
        n += a;
    }
    return n;
}

TEST(MiniSpectrum, BandLevelsByDecibels)
{
    // 45 dB over 13 rows from -60 dB: -30 dB lights 8.67, so 9 rows.
    const struct {
        double Db;
        int Lit;
    } cases[] = {{-70, 0}, {-60, 0}, {-30, 9}, {-15, 13}, {-3, 13}};
    for (const auto &c : cases) {
        TFFTDisplayMini m;
        const auto tone = Tone(512, BandHz, 44100, AmplitudeFor(c.Db), AmplitudeFor(c.Db));
        m.Feed(tone.data(), int(tone.size()));
        EXPECT_EQ(m.GetLevel(21), c.Lit) << c.Db << " dB";
        EXPECT_EQ(LitInPicture(Picture(m), 21), c.Lit) << c.Db << " dB";
        // The neighbours two bands off stay far lower.
        EXPECT_LT(m.GetLevel(19), std::max(c.Lit - 5, 1));
    }
}

TEST(MiniSpectrum, FallsBackBySixthsAndResets)
{
    TFFTDisplayMini m;
    const auto loud = Tone(512, BandHz, 44100, AmplitudeFor(-10), AmplitudeFor(-10));
    m.Feed(loud.data(), 512);
    ASSERT_EQ(m.GetLevel(21), 13);
    const std::vector<TStereoFrame> silence(512, TStereoFrame{0, 0});
    double level = 13;
    for (int i = 0; i < 4; ++i) {
        m.Feed(silence.data(), 512);
        level = level * 5 / 6;
        EXPECT_EQ(m.GetLevel(21), int(std::lrint(level))) << "after " << i + 1 << " silent feeds";
    }
    // Nothing to feed and broken samples change nothing.
    const int before = m.GetLevel(21);
    m.Feed(nullptr, 0);
    m.Feed(silence.data(), 0);
    EXPECT_EQ(m.GetLevel(21), before);
    std::vector<TStereoFrame> bad(512, TStereoFrame{std::numeric_limits<float>::quiet_NaN(), 1});
    m.Feed(bad.data(), 512);
    for (int b = 0; b < TFFTDisplayMini::Bands; ++b)
        EXPECT_GE(m.GetLevel(b), 0);
    m.Reset();
    EXPECT_EQ(m.GetLevel(21), 0);
    EXPECT_EQ(LitInPicture(Picture(m), 21), 0);
}

// Fewer than 512 frames are taken as followed by silence, whatever came
// before them: a short quiet feed lets the levels fall as a whole one does.
TEST(FFTDisplayMini, AShortFeedIsFollowedBySilence)
{
    const auto loud = Tone(512, BandHz, 44100, AmplitudeFor(-10), AmplitudeFor(-10));
    const std::vector<TStereoFrame> silence(512, TStereoFrame{0, 0});
    TFFTDisplayMini shortFed, wholeFed;
    for (TFFTDisplayMini *m : {&shortFed, &wholeFed})
        m->Feed(loud.data(), 512);
    ASSERT_EQ(shortFed.GetLevel(21), 13);
    for (int i = 0; i < 4; ++i) {
        shortFed.Feed(silence.data(), 100);
        wholeFed.Feed(silence.data(), 512);
    }
    for (int b = 0; b < TFFTDisplayMini::Bands; ++b)
        EXPECT_EQ(shortFed.GetLevel(b), wholeFed.GetLevel(b)) << "band " << b;
    EXPECT_EQ(shortFed.GetLevel(21), int(std::lrint(13 * std::pow(5.0 / 6, 4))));
}

TEST(MiniSpectrum, RenderingForPeople)
{
    // Two tones and a little noise: bins 10 and 60 (bands 7 and 18).
    TFFTDisplayMini m;
    auto a = Tone(512, 10 * 44100.0 / 512, 44100, AmplitudeFor(-12), AmplitudeFor(-12));
    const auto b = Tone(512, 60 * 44100.0 / 512, 44100, AmplitudeFor(-25), AmplitudeFor(-25));
    const auto n = WhiteNoise(512, 0.01f);
    for (int i = 0; i < 512; ++i)
        a[i] = {a[i].Left + b[i].Left + n[i].Left, a[i].Right + b[i].Right + n[i].Right};
    m.Feed(a.data(), 512);
    const QImage img = Picture(m);
    img.scaled(img.size() * 6).save(klstest::artifactsFolder() + "mini-spectrum-two-tones.png");
    EXPECT_EQ(LitInPicture(img, 7), 13);
    EXPECT_GT(LitInPicture(img, 18), 8);
    EXPECT_LT(LitInPicture(img, 12), LitInPicture(img, 18));
    EXPECT_FALSE(BoundsOf(img, Unlit).isNull());
}

} // namespace
