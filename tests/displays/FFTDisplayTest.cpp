// The spectrum analyser from known tones and noise, measured in the image:
// peak columns on both frequency axes, peak rows against the level lines,
// LED bars, zoom rectangles, and the window's feeds, settings and mouse.

#include "DisplaySettingsFixture.h"
#include "DisplaySignals.h"

#include "displays/forms/DisplayPaintBox.h"
#include "displays/forms/KlsFFTdisplay.h"
#include "displays/core/FFTPicture.h"
#include "foundation/core/config/KlsCfg.h"
#include "platform/core/Clock.h"
#include "platform/core/IniFile.h"
#include "support/TestSupport.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace displaytest;

namespace {

const QColor Red(255, 0, 0);
const QColor Lime(0, 255, 0);

// The topmost pixel of colour C in columns [From, To): its column and row.
QPoint Peak(const QImage &Img, QColor C, int From = 0, int To = -1)
{
    if (To < 0)
        To = Img.width();
    for (int y = 0; y < Img.height(); ++y)
        for (int x = From; x < To; ++x)
            if (Has(Img, x, y, C))
                return QPoint(x, y);
    return QPoint(-1, -1);
}

// Where a frequency belongs on the axis, worked out from the axis's
// description: the fraction of Nyquist, log10(9 f + 1) of the width on the
// logarithmic axis.
int ExpectedColumn(double Hz, int Rate, int W, bool Log)
{
    const double f = Hz / (Rate / 2.0);
    return int(std::lrint((Log ? std::log10(9 * f + 1) : f) * W));
}

QImage Draw(TFFTPicture &S, int W, int H, bool Two, bool Incremental = false)
{
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    S.DrawFrame(p, W, H, Two, Incremental);
    return img;
}

// Frequencies on bin centres of a 4096-point analysis at 44.1 kHz.
double BinHz(int Bin, int Rate = 44100, int Size = 4096) { return double(Bin) * Rate / Size; }

TEST(FFTPicture, NiceTicksFromTheTable)
{
    const double E = TFFTPicture::EmptyTick;
    const struct {
        double Low, High;
        std::array<double, 8> Ticks;
    } cases[] = {
        // 22050 Hz: first digits 22, the row 20 15 10 5 in thousands.
        {0, 22050, {E, E, E, E, 5000, 10000, 15000, 20000}},
        {0, 20000, {E, E, E, E, 5000, 10000, 15000, 20000}},
        {0, 1000, {E, E, E, 200, 400, 600, 800, 1000}},
        // A zoomed level range: 20 dB from 30 on, steps of 5 from 30.
        {30, 50, {E, E, E, E, 35, 40, 45, 50}},
        // 3.4 kHz from 1.2 kHz: the row 30 ... 5 in hundreds, base 1500.
        {1200, 4600, {E, E, 2000, 2500, 3000, 3500, 4000, 4500}},
        {5, 5, {E, E, E, E, E, E, E, E}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.Low) + " .. " + std::to_string(c.High));
        const auto t = TFFTPicture::NiceTicks(c.Low, c.High);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(t[i], c.Ticks[i], 1e-6 * std::abs(c.Ticks[i]) + 1e-9) << "slot " << i;
    }
}

TEST(FFTPicture, FormatTrimmedAndSizes)
{
    EXPECT_EQ(TFFTPicture::FormatTrimmed(0.5), QStringLiteral("0.5"));
    EXPECT_EQ(TFFTPicture::FormatTrimmed(20), QStringLiteral("20"));
    EXPECT_EQ(TFFTPicture::FormatTrimmed(2.25), QStringLiteral("2.25"));
    EXPECT_EQ(TFFTPicture::FormatTrimmed(-0.0001), QStringLiteral("0"));
    TFFTPicture s;
    const struct {
        int Asked, Size;
        double CorrectionDb;
    } sizes[] = {{3000, 2048, 33}, {100, 128, 21}, {9000, 4096, 36}, {256, 256, 24}};
    for (const auto &c : sizes) {
        s.SetSize(c.Asked);
        EXPECT_EQ(s.Size(), c.Size) << c.Asked;
        EXPECT_DOUBLE_EQ(s.CorrectionDb(), c.CorrectionDb) << c.Asked;
    }
}

TEST(FFTPicture, ToneLandsOnItsColumnOnBothAxes)
{
    const struct {
        double Hz;
        int Rate;
        bool Log;
    } cases[] = {
        {BinHz(93), 44100, true},   {BinHz(93), 44100, false},    {BinHz(465), 44100, true},
        {BinHz(465), 44100, false}, {BinHz(1393), 44100, true},   {BinHz(1393), 44100, false},
        {BinHz(40, 48000), 48000, true}, {BinHz(1700, 48000), 48000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.Hz) + " Hz at " + std::to_string(c.Rate) + (c.Log ? ", log" : ", linear"));
        TFFTPicture s;
        s.LogX = c.Log;
        s.SetSampleRate(c.Rate);
        const auto tone = Tone(4096, c.Hz, c.Rate, 0.05f, 0.05f);
        ASSERT_FALSE(s.Analyse(tone.data(), int(tone.size()), false, false));
        const QImage img = Draw(s, 600, 300, false);
        const QPoint peak = Peak(img, Aqua);
        EXPECT_NEAR(peak.x(), ExpectedColumn(c.Hz, c.Rate, 600, c.Log), 1);
    }
}

// One picture redrawn while its width and axis change: a 1 kHz tone's peak
// follows to the column of each new layout, never one drawn before.
TEST(FFTPicture, ToneFollowsTheLayoutOfOnePicture)
{
    TFFTPicture s;
    const auto tone = Tone(4096, 1000, 44100, 0.05f, 0.05f);
    ASSERT_FALSE(s.Analyse(tone.data(), int(tone.size()), false, false));
    const struct {
        int W;
        bool Log;
    } layouts[] = {{600, true}, {600, false}, {900, false}, {900, true}, {400, true}};
    for (const auto &l : layouts) {
        SCOPED_TRACE(std::to_string(l.W) + (l.Log ? " wide, log" : " wide, linear"));
        s.LogX = l.Log;
        const QImage img = Draw(s, l.W, 300, false);
        EXPECT_NEAR(Peak(img, Aqua).x(), ExpectedColumn(1000, 44100, l.W, l.Log), 1);
    }
}

TEST(FFTPicture, PeakRowMeetsItsLevelLine)
{
    // Without correction the top is 0 dB and each ninth of the height 20 dB
    // lower. A sine of amplitude A through the Hann window shows 5 x A / 2:
    // A = 0.04 is -20 dB, A = 0.0004 is -60 dB.
    const struct {
        float Amplitude;
        int Line;
    } cases[] = {{0.04f, 1}, {0.004f, 2}, {0.0004f, 3}};
    for (const auto &c : cases) {
        TFFTPicture s;
        s.Correction = false;
        const auto tone = Tone(4096, BinHz(200), 44100, c.Amplitude, c.Amplitude);
        s.Analyse(tone.data(), 4096, false, false);
        const QImage img = Draw(s, 600, 270, false);
        EXPECT_NEAR(Peak(img, Aqua).y(), c.Line * 270 / 9, 1) << c.Amplitude;
        // The dotted level line lies on that row.
        int grid = 0;
        for (int x = 0; x < 600; ++x)
            grid += Has(img, x, c.Line * 30, QColor(75, 75, 75));
        EXPECT_GT(grid, 100);
    }
}

TEST(FFTPicture, TwoTonesGiveTwoPeaks)
{
    const double lowHz = BinHz(60), highHz = BinHz(900);
    const int lowCol = ExpectedColumn(lowHz, 44100, 600, true), highCol = ExpectedColumn(highHz, 44100, 600, true);
    // Mono: both tones in one trace.
    {
        TFFTPicture s;
        auto a = Tone(4096, lowHz, 44100, 0.05f, 0.05f);
        const auto b = Tone(4096, highHz, 44100, 0.05f, 0.05f);
        for (int i = 0; i < 4096; ++i)
            a[i].Left += b[i].Left, a[i].Right += b[i].Right;
        s.StereoWanted = false;
        ASSERT_FALSE(s.Analyse(a.data(), 4096, false, true));
        const QImage img = Draw(s, 600, 300, false);
        const int mid = (lowCol + highCol) / 2;
        EXPECT_NEAR(Peak(img, Aqua, 0, mid).x(), lowCol, 1);
        EXPECT_NEAR(Peak(img, Aqua, mid).x(), highCol, 1);
    }
    // Stereo: the left tone in red, the right one in lime.
    {
        TFFTPicture s;
        const auto l = Tone(4096, lowHz, 44100, 0.05f, 0);
        const auto r = Tone(4096, highHz, 44100, 0, 0.05f);
        std::vector<TStereoFrame> f(4096);
        for (int i = 0; i < 4096; ++i)
            f[i] = {l[i].Left, r[i].Right};
        ASSERT_TRUE(s.Analyse(f.data(), 4096, false, true));
        const QImage img = Draw(s, 600, 300, true);
        img.save(klstest::artifactsFolder() + "spectrum-two-tones-stereo.png");
        EXPECT_NEAR(Peak(img, Red).x(), lowCol, 1);
        EXPECT_NEAR(Peak(img, Lime).x(), highCol, 1);
    }
}

TEST(FFTPicture, AveragingFollowsTheWeight)
{
    TFFTPicture s;
    s.Weight = 3;
    const auto tone = Tone(4096, BinHz(100), 44100, 0.1f, 0.1f);
    s.Analyse(tone.data(), 4096, false, false);
    const float full = s.Spectrum(0, 100);
    EXPECT_NEAR(full, 5 * 0.05f, 0.005f);
    // Silence averaged in with weight 3 keeps three quarters.
    const std::vector<TStereoFrame> silence(4096, TStereoFrame{0, 0});
    s.Analyse(silence.data(), 4096, true, false);
    EXPECT_NEAR(s.Spectrum(0, 100), full * 0.75f, 1e-5f);
    // The rate and weight follow the analyses counted per timer tick.
    s.ResetRate(30);
    s.FeedCount = 60;
    s.Tick(10);
    EXPECT_EQ(s.RateHz, 50);
    EXPECT_FLOAT_EQ(s.Weight, 5.0f);
}

TEST(FFTPicture, LEDBarsFromTheLevel)
{
    // 300 pixels high: rows of 4 pixels, (300 - 8) / 4 = 73 rows over 180 dB.
    TFFTPicture s;
    s.LED = true;
    s.SetSize(256);
    const auto noise = WhiteNoise(256, 0.5f);
    s.Analyse(noise.data(), 256, false, true);
    QImage img = Draw(s, 400, 300, true);
    img.save(klstest::artifactsFolder() + "spectrum-led-noise.png");
    EXPECT_EQ(s.LEDRows(), 73);
    // White noise lights every column but the edges of the window's reach,
    // and about evenly.
    int low = 73, high = 0;
    for (int k = 2; k < 126; ++k) {
        low = std::min(low, s.LEDLit(k));
        high = std::max(high, s.LEDLit(k));
    }
    EXPECT_GT(low, 50);
    EXPECT_LE(high - low, 10);
    // The lit cells of column 10 in aqua, from 4 pixels above the bottom.
    const int q = (400 - 8) / 128, margin = ((400 - 8) % 128 + 8) / 2;
    const int x = 10 * q + margin;
    EXPECT_TRUE(Has(img, x, 300 - 4 - 4, Aqua));
    EXPECT_TRUE(Has(img, x, 300 - 4 * s.LEDLit(10) - 4, Aqua));
    EXPECT_FALSE(Has(img, x, 300 - 4 * s.LEDLit(10) - 8, Aqua));

    // One channel analysed: the bar is the mean with the right row, still
    // zero after the reset, so the tone shows 6 dB lower than in stereo.
    const auto tone = Tone(256, BinHz(20, 44100, 256), 44100, 0.3f, 0.3f);
    TFFTPicture mono, stereo;
    for (TFFTPicture *p : {&mono, &stereo}) {
        p->LED = true;
        p->SetSize(256);
    }
    mono.StereoWanted = false;
    mono.Analyse(tone.data(), 256, false, true);
    stereo.Analyse(tone.data(), 256, false, true);
    Draw(mono, 400, 300, false);
    Draw(stereo, 400, 300, true);
    EXPECT_EQ(stereo.LEDLit(20) - mono.LEDLit(20), int(std::lrint(std::log10(2.0) * 73 / 9)));

    // Narrower than 264 pixels the columns have no width: nothing lit.
    QImage narrow = Draw(stereo, 260, 300, true);
    EXPECT_TRUE(BoundsOf(narrow, Aqua).isNull());
}

TEST(FFTPicture, ZoomRectangles)
{
    const int W = 400, H = 200;
    const struct {
        const char *Name;
        QPoint A, B;
        bool Changed;
        double X0, X1, Y0, Y1;
    } cases[] = {
        {"a quarter of each axis", {100, 50}, {200, 100}, true, 0.25, 0.5, 0.25, 0.5},
        {"drawn upwards: the level ends swap", {100, 100}, {200, 50}, true, 0.25, 0.5, 0.25, 0.5},
        {"right to left: the full view", {200, 50}, {100, 100}, true, 0, 1, 0, 1},
        {"the whole width zooms only the levels", {2, 50}, {W - 1, 150}, true, 0, 1, 0.25, 0.75},
        {"no height: ignored", {100, 80}, {300, 80}, false, 0, 1, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TFFTPicture s;
        s.LogX = false;
        EXPECT_EQ(s.ZoomToRect(c.A, c.B, W, H), c.Changed);
        const auto &z = s.Zoom();
        EXPECT_DOUBLE_EQ(z.X0, c.X0);
        EXPECT_DOUBLE_EQ(z.X1, c.X1);
        EXPECT_DOUBLE_EQ(z.Y0, c.Y0);
        EXPECT_DOUBLE_EQ(z.Y1, c.Y1);
        EXPECT_TRUE(std::isfinite(z.ScaleX) && std::isfinite(z.ScaleY));
    }
    // Zoomed to the second quarter of the band, a tone at 3/8 of Nyquist
    // stands in the middle of the picture.
    TFFTPicture s;
    s.LogX = false;
    ASSERT_TRUE(s.ZoomToRect({100, 0}, {200, H}, W, H));
    const auto tone = Tone(4096, BinHz(768), 44100, 0.05f, 0.05f);
    s.Analyse(tone.data(), 4096, false, false);
    const QImage img = Draw(s, W, H, false);
    img.save(klstest::artifactsFolder() + "spectrum-zoomed.png");
    EXPECT_NEAR(Peak(img, Aqua).x(), W / 2, 1);
}

TEST(FFTPicture, HoldsKeepTheLoudestAndDrift)
{
    TFFTPicture s;
    s.MinMax = true;
    const auto loud = Tone(4096, BinHz(300), 44100, 0.1f, 0.1f);
    const auto quiet = Tone(4096, BinHz(300), 44100, 0.001f, 0.001f);
    s.Analyse(loud.data(), 4096, false, false);
    Draw(s, 600, 300, false);
    const float top = s.MaxHoldY(300);
    s.Analyse(quiet.data(), 4096, false, false);
    Draw(s, 600, 300, false);
    // The max hold sinks by a ten-thousandth of the height a drawing.
    EXPECT_FLOAT_EQ(s.MaxHoldY(300), top + 0.03f);
    EXPECT_GT(s.MinHoldY(300), top + 50);
}

// The window, under the offscreen platform, with its settings in the test's ini.
class SpectrumWindow : public OwnSettings {
protected:
    static void Show(TFFTDisplayForm &W, QSize Size = QSize(500, 300))
    {
        W.setAttribute(Qt::WA_DeleteOnClose, false);
        W.resize(Size);
        W.show();
        QApplication::processEvents();
    }
};

TEST_F(SpectrumWindow, SizeSettingsAndLEDMode)
{
    const struct {
        int Ini, Size;
    } cases[] = {{3000, 2048}, {100, 128}, {4096, 4096}};
    for (const auto &c : cases) {
        TIniFile(CfgIniFileName()).WriteInteger(QStringLiteral("FFTDisplay"), QStringLiteral("Size"), c.Ini);
        TFFTDisplayForm w;
        Show(w);
        EXPECT_EQ(w.Picture().Size(), c.Size) << c.Ini;
    }
    TIniFile(CfgIniFileName()).WriteInteger(QStringLiteral("FFTDisplay"), QStringLiteral("Size"), 1024);
    TFFTDisplayForm w;
    Show(w);
    w.cbLED->setChecked(true);
    EXPECT_EQ(w.Picture().Size(), 256);
    EXPECT_FALSE(w.FFTSizeUpDown->isEnabled());
    // The size is not saved in LED mode, and leaving it restores the chosen one.
    EXPECT_EQ(TIniFile(CfgIniFileName()).ReadInteger(QStringLiteral("FFTDisplay"), QStringLiteral("Size"), 0), 1024);
    w.cbLED->setChecked(false);
    EXPECT_EQ(w.Picture().Size(), 1024);
    w.RangeUpDown->setValue(6);
    EXPECT_EQ(w.RangePanel->text(), QStringLiteral("120 dB"));
    EXPECT_EQ(TIniFile(CfgIniFileName()).ReadInteger(QStringLiteral("FFTDisplay"), QStringLiteral("Range"), 0), 6);
}

TEST_F(SpectrumWindow, ReadsTheDeviceEvery10MsAndDrawsTheTone)
{
    TFFTDisplayForm w;
    Show(w);
    w.cbStereo->setChecked(false);
    TScriptedDevice dev;
    dev.Live = Tone(4096, BinHz(465), 44100, 0.05f, 0.05f);
    const struct {
        int64_t Ms;
        int Reads;
    } steps[] = {{5, 0}, {10, 1}, {15, 1}, {20, 2}, {29, 2}, {30, 3}};
    for (const auto &s : steps) {
        dev.SetTimeMs(s.Ms);
        w.FeedFromDevice(&dev);
        EXPECT_EQ(dev.LiveReads, s.Reads) << "at " << s.Ms << " ms";
    }
    EXPECT_EQ(dev.LastCount, 4096);
    const QImage &img = w.FFTPaintBox->Bitmap;
    EXPECT_NEAR(Peak(img, Aqua).x(), ExpectedColumn(BinHz(465), 44100, img.width(), true), 1);
}

// A window that is not drawn costs nothing: never shown, hidden again or
// minimised, it neither reads the device nor analyses fed frames.
TEST_F(SpectrumWindow, AWindowNotDrawnComputesNothing)
{
    const auto tone = Tone(4096, BinHz(465), 44100, 0.05f, 0.05f);
    const struct {
        const char *Name;
        void (*Prepare)(TFFTDisplayForm &);
    } cases[] = {
        {"never shown", [](TFFTDisplayForm &) {}},
        {"hidden", [](TFFTDisplayForm &W) { Show(W); W.hide(); }},
        {"minimised", [](TFFTDisplayForm &W) { Show(W); W.showMinimized(); QApplication::processEvents(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TFFTDisplayForm w;
        c.Prepare(w);
        TScriptedDevice dev;
        dev.Live = tone;
        for (int ms = 10; ms <= 500; ms += 10) {
            dev.SetTimeMs(ms);
            w.FeedFromDevice(&dev);
            w.FeedFrames(tone.data(), int(tone.size()) - 1, true);
        }
        EXPECT_EQ(dev.LiveReads, 0);
        EXPECT_EQ(w.Picture().FeedCount, 0);
        EXPECT_EQ(w.Picture().Spectrum(0, 465), 0.0f);
    }
}

TEST_F(SpectrumWindow, StoppedMonoDocumentAtTheCursor)
{
    // A mono document keeps its samples on the left; the right is copied
    // from it, so the one trace shows the tone at full level.
    TWavTmp store;
    store.Open(QString(), nullptr, false);
    auto tone = Tone(8192, BinHz(1393), 44100, 0.04f, 0.04f);
    for (auto &f : tone)
        f.Right = 0;
    store.WriteFrames(0, int(tone.size()), tone.data());
    TFFTDisplayForm w;
    Show(w);
    w.BtnCorr->setChecked(false);
    w.cbLogX->setChecked(false);
    w.FeedFromStore(&store, 1000, false);
    const QImage &img = w.FFTPaintBox->Bitmap;
    const QPoint peak = Peak(img, Aqua);
    EXPECT_NEAR(peak.x(), ExpectedColumn(BinHz(1393), 44100, img.width(), false), 1);
    // -20 dB: the first level line.
    EXPECT_NEAR(peak.y(), img.height() / 9, 1);
}

TEST_F(SpectrumWindow, MouseReadOutAndZoom)
{
    kls::VirtualClock clock;
    kls::ScopedClock scoped(clock);
    TFFTDisplayForm w;
    Show(w);
    w.cbLogX->setChecked(false);
    TDisplayPaintBox *box = w.FFTPaintBox;
    const int W = box->width(), H = box->height();
    // The read-out follows the mouse and goes 3 s after the last move.
    QTest::mouseMove(box, QPoint(W / 2, H / 3));
    EXPECT_EQ(w.Picture().Cursor.X, W / 2);
    EXPECT_TRUE(w.Picture().Cursor.Text.endsWith(QStringLiteral(" dB")));
    EXPECT_TRUE(w.Picture().Cursor.Text.startsWith(QString::number(11.025, 'f', 3).left(4)));
    clock.advance(2999);
    w.RefreshTimerTimer();
    EXPECT_EQ(w.Picture().Cursor.X, W / 2);
    clock.advance(1);
    w.RefreshTimerTimer();
    EXPECT_EQ(w.Picture().Cursor.X, -1);

    // A drag zooms; one without height is ignored; another button returns.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(W / 4, H / 4));
    QTest::mouseMove(box, QPoint(W / 2, H / 2));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(W / 2, H / 2));
    EXPECT_NEAR(w.Picture().Zoom().X0, 0.25, 0.01);
    EXPECT_NEAR(w.Picture().Zoom().X1, 0.5, 0.01);
    const auto zoomed = w.Picture().Zoom();
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(10, 40));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(W - 40, 40));
    EXPECT_DOUBLE_EQ(w.Picture().Zoom().ScaleY, zoomed.ScaleY);
    EXPECT_DOUBLE_EQ(w.Picture().Zoom().X0, zoomed.X0);
    EXPECT_FALSE(w.Picture().Cursor.Dragging);
    QTest::mousePress(box, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(w.Picture().Zoom().ScaleX, 1.0);
}

TEST_F(SpectrumWindow, RenderingsForPeople)
{
    const struct {
        const char *File;
        bool Black, LED, MinMax;
        int Language; // 0 German
    } shots[] = {{"spectrum-black-german", true, false, true, 0},
                 {"spectrum-white-english", false, false, false, 1},
                 {"spectrum-led-german", true, true, false, 0}};
    for (const auto &s : shots) {
        SetProgramLanguage(s.Language);
        TFFTDisplayForm w;
        Show(w, QSize(410, 150)); // the docked default
        w.cbBlack->setChecked(s.Black);
        w.cbLED->setChecked(s.LED);
        w.cbMinMax->setChecked(s.MinMax);
        w.CfgPanel->show();
        QApplication::processEvents();
        auto tone = Tone(4096, 1000, 44100, 0.05f, 0.02f);
        const auto noise = WhiteNoise(4096, 0.001f);
        for (int i = 0; i < 4096; ++i)
            tone[i].Left += noise[i].Left, tone[i].Right += noise[i].Right;
        for (int i = 0; i < 5; ++i)
            w.FeedFrames(tone.data(), int(tone.size()) - 1, true);
        w.grab().save(klstest::artifactsFolder() + s.File + ".png");
        for (const QLabel *l : w.CfgPanel->findChildren<QLabel *>())
            EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
        for (const QCheckBox *c : w.CfgPanel->findChildren<QCheckBox *>())
            EXPECT_GE(c->width(), c->sizeHint().width()) << c->text().toStdString();
        EXPECT_GE(w.BtnCorr->width(), w.BtnCorr->sizeHint().width());
    }
    SetProgramLanguage(1);
}

} // namespace

// The feed rate in the bottom right corner of a live frame: the text of the
// current rate on the panel colour, after the rate or the colours changed.
TEST(FFTPicture, RateLabelFollowsTheRateAndTheColours)
{
    TFFTPicture s;
    const auto tone = Tone(4096, BinHz(300), 44100, 0.3f, 0.3f);
    QFont font(QStringLiteral("DejaVu Sans"), 8);
    const int W = 400, H = 200;
    QImage img(W, H, QImage::Format_RGB32);
    for (const auto &c : {std::pair{40, true}, std::pair{47, true}, std::pair{47, false}, std::pair{40, false}}) {
        s.Black = c.second;
        s.RateHz = c.first;
        s.Analyse(tone.data(), 4096, false, false);
        QPainter p(&img);
        p.setFont(font);
        s.DrawFrame(p, W, H, false, false);
        s.DrawFrame(p, W, H, false, true);
        p.end();

        const QString text = QString::number(c.first) + QStringLiteral(" Hz");
        const QFontMetrics fm(font);
        const QSize size(fm.horizontalAdvance(text) + 2, fm.height());
        QImage want(size, QImage::Format_RGB32);
        QPainter w(&want);
        w.setFont(font);
        w.fillRect(want.rect(), c.second ? QColor(Qt::black) : QColor(Qt::white));
        w.setPen(Qt::gray);
        w.drawText(want.rect(), Qt::AlignLeft | Qt::AlignTop, text);
        w.end();
        EXPECT_EQ(img.copy(QRect(QPoint(W - size.width(), H - size.height()), size)), want)
            << c.first << " Hz, black " << c.second;
    }
}

namespace {

// The grid's labels of every size, axis and zoom: each lies within the
// picture with its text drawn, and the frequencies say "kHz" once. Every
// frequency line gets its label, also where a logarithmic axis crowds them
// at the right: at 44.1 kHz "15" stands beside "20 kHz" though they touch.
TEST(FFTPicture, EveryGridLineHasItsLabel)
{
    const QSize sizes[] = {{410, 150}, {250, 100}, {500, 300}, {800, 300}, {1400, 420}};
    for (const QSize size : sizes)
        for (const bool log : {true, false})
            for (const bool correction : {true, false})
                for (const int range : {2, 9, 10})
                    for (const bool zoomed : {false, true}) {
                        SCOPED_TRACE(QStringLiteral("%1x%2 log %3 correction %4 range %5 zoomed %6")
                                         .arg(size.width()).arg(size.height()).arg(log).arg(correction)
                                         .arg(range).arg(zoomed).toStdString());
                        TFFTPicture s;
                        s.LogX = log;
                        s.Correction = correction;
                        s.Range = range;
                        if (zoomed)
                            s.ZoomToRect(QPoint(size.width() / 5, size.height() / 6),
                                         QPoint(size.width() / 2, size.height() / 2), size.width(), size.height());
                        const QImage img = Draw(s, size.width(), size.height(), true);
                        const auto &labels = s.GridLabels();
                        ASSERT_FALSE(labels.empty());
                        int kHz = 0, frequencies = 0;
                        for (size_t i = 0; i < labels.size(); ++i) {
                            const QRect r = labels[i].Rect;
                            SCOPED_TRACE(labels[i].Text.toStdString());
                            EXPECT_GE(r.left(), 0);
                            EXPECT_LE(r.right(), size.width() - 1);
                            int ink = 0;
                            for (int y = std::max(0, r.top()); y <= std::min(r.bottom(), size.height() - 1); ++y)
                                for (int x = r.left(); x <= r.right(); ++x)
                                    ink += qGray(img.pixel(x, y)) > 60 ? 1 : 0;
                            EXPECT_GT(ink, 3) << "the text is drawn";
                            if (!labels[i].Text.contains(QStringLiteral("dB")))
                                ++frequencies;
                            kHz += labels[i].Text.endsWith(QStringLiteral(" kHz")) ? 1 : 0;
                        }
                        EXPECT_EQ(kHz, 1);
                        if (size.width() >= 400) {
                            EXPECT_GE(frequencies, 3);
                        }
                        if (!zoomed && log) {
                            EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const auto &l) {
                                return l.Text == QStringLiteral("20 kHz");
                            })) << "the largest line keeps its label";
                        }
                        if (!zoomed && log) {
                            EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const auto &l) {
                                return l.Text == QStringLiteral("15");
                            })) << "the line beside the largest keeps its label";
                        }
                    }
}

} // namespace
