// The 3-D waterfall: its projection against rotations worked out by hand,
// stored values from known tones, the newest spectrum's peak where the
// projection puts it, and the window's timed feeds and settings.

#include "DisplaySettingsFixture.h"
#include "DisplaySignals.h"

#include "displays/forms/DisplayPaintBox.h"
#include "displays/forms/KlsFFTDisplay3D.h"
#include "displays/core/Plot3D.h"
#include "displays/core/FFTWaterfall.h"
#include "foundation/core/config/KlsCfg.h"
#include "platform/core/Clock.h"
#include "platform/core/IniFile.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

using namespace displaytest;

namespace {

const QColor Fill(0, 255, 255);
const QColor Outline(0, 96, 96);

// The scene's view, with the rotations as matrices: Z turns (x, y), Y turns
// (z, x), X turns (y, z); then the depth y divides.
QPoint HandProjection(double x, double y, double z, int W, int H)
{
    x -= 2, y += 3, z -= 3;
    auto turn = [](double &a, double &b, double deg) {
        const double c = std::cos(deg * std::numbers::pi / 180), s = std::sin(deg * std::numbers::pi / 180);
        const double na = a * c - b * s, nb = a * s + b * c;
        a = na, b = nb;
    };
    turn(x, y, 327);
    turn(z, x, 2);
    turn(y, z, 44);
    const double sx = x * W * 5.2 / 2 / y, sy = z * H * 5.2 / 2 / y;
    return QPoint(int(std::lrint(sx)) + W / 2, H / 2 - int(std::lrint(sy)));
}

QImage Drawn(TFFTWaterfall &w, int W, int H)
{
    QImage img(W, H, QImage::Format_RGB32);
    {
        QPainter p(&img);
        w.Draw(p, W, H);
    }
    return img;
}

// The highest pixel of the scene's areas (outline or fill), scanning rows
// from the top; (-1, -1) when nothing is drawn.
QPoint TopOfTheAreas(const QImage &img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int c = 0; c < img.width(); ++c)
            if (Has(img, c, y, Outline) || Has(img, c, y, Fill))
                return QPoint(c, y);
    return QPoint(-1, -1);
}

TEST(Plot3D, ProjectsByHand)
{
    TPlot3D p;
    p.SetRotation(Vec3{-33, 400, 0});
    EXPECT_FLOAT_EQ(p.Rotation().X, 327);
    EXPECT_FLOAT_EQ(p.Rotation().Y, 40);
    p.SetRotation(Vec3{0, 0, 0});
    p.SetCamera(Vec3{0, -3, 0});
    // 100 x 100, zoom 1: a scale of 50 over the depth 3.
    EXPECT_EQ(p.Project(Vec3{1, 0, 0.5f}), QPoint(67, 42));
    // Behind the camera: pushed far off by the signs.
    EXPECT_EQ(p.Project(Vec3{-1, -4, 1}), QPoint(50 - 30000, 50 - 30000));
    // Z turned by 90 degrees: (3, 0) becomes (0, 3), straight ahead.
    p.SetCamera(Vec3{0, 0, 0});
    p.SetRotation(Vec3{0, 0, 90});
    EXPECT_EQ(p.Project(Vec3{3, 0, 1}), QPoint(50, 33));
    // The scene's own view against the matrices.
    p.SetViewport(QSize(400, 300));
    p.SetZoom(5.2f);
    p.SetRotation(Vec3{44, 2, -33});
    p.SetCamera(Vec3{2, -3, 3});
    for (Vec3 v : {Vec3{0, 0, 0}, Vec3{1, 0, 0.5f}, Vec3{0.3f, -0.7f, 1.2f}}) {
        const QPoint got = p.Project(v), want = HandProjection(v.X, v.Y, v.Z, 400, 300);
        EXPECT_NEAR(got.x(), want.x(), 1);
        EXPECT_NEAR(got.y(), want.y(), 1);
    }
}

TEST(FFTWaterfall, AxisTicks)
{
    const struct {
        double Span, Start;
        std::vector<double> Ticks;
    } cases[] = {
        {22000, 0, {0, 5000, 10000, 15000, 20000}},
        {5, 0, {0, 1, 2, 3, 4, 5}},
        {2.5, 0, {0, 0.5, 1, 1.5, 2, 2.5}},
        {10, 4995, {4995, 4996, 4997, 4998, 4999, 5000, 5001, 5002, 5003, 5004, 5005}},
        {0, 0, {}},
    };
    for (const auto &c : cases) {
        const auto t = TFFTWaterfall::AxisTicks(c.Span, c.Start);
        ASSERT_EQ(t.size(), c.Ticks.size()) << c.Span;
        for (size_t i = 0; i < t.size(); ++i)
            EXPECT_NEAR(t[i], c.Ticks[i], 1e-9) << c.Span;
    }
}

TEST(FFTWaterfall, StoredValuesAndBinWindow)
{
    // A sine through the Hann window shows half its amplitude.
    const double hz = 20 * 44100.0 / 256;
    TFFTWaterfall w;
    w.GainDb = 20;
    const auto tone = Tone(256, hz, 44100, 0.1f, 0.1f);
    w.Analyse(tone.data(), 256, true);
    EXPECT_NEAR(w.Value(0, 20), 1.03 * 10 * 0.05, 0.002);
    // Logarithmic: 0 dB of gain and a magnitude of 1 store 0.5 x 1.03 x 1.03;
    // 120 dB below it is the floor.
    w.LogA = true;
    w.GainDb = 0;
    const auto full = Tone(256, hz, 44100, 2, 2);
    w.Analyse(full.data(), 256, false);
    EXPECT_NEAR(w.Value(0, 20), 0.5 * 1.03 * 1.03, 0.002);
    EXPECT_NEAR(w.Value(1, 20), 1.03 * 10 * 0.05, 0.002);
    const auto faint = Tone(256, hz, 44100, 2e-6f, 2e-6f);
    w.Analyse(faint.data(), 256, false);
    EXPECT_NEAR(w.Value(0, 20), 0, 0.002);
    // An empty block stores nothing.
    w.Analyse(faint.data(), 0, false);
    EXPECT_NEAR(w.Value(1, 20), 0.5 * 1.03 * 1.03, 0.002);

    w.FrequencyLow = 5000;
    w.FrequencyHigh = 5005;
    EXPECT_DOUBLE_EQ(w.BinWindow().From, 4995);
    w.FrequencyLow = 0;
    w.FrequencyHigh = 22000;
    EXPECT_EQ(w.BinWindow().First, 0);
    EXPECT_EQ(w.BinWindow().Last, 127);
}

TEST(FFTWaterfall, NewestPeakWhereTheViewPutsIt)
{
    const int W = 500, H = 400;
    for (bool logF : {false, true}) {
        SCOPED_TRACE(logF ? "log frequencies" : "linear frequencies");
        TFFTWaterfall w;
        w.LogF = logF;
        const std::vector<TStereoFrame> silence(256, TStereoFrame{0, 0});
        for (int i = 0; i < 30; ++i)
            w.Analyse(silence.data(), 256, true);
        const int bin = 40;
        const auto tone = Tone(256, bin * 44100.0 / 256, 44100, 0.1f, 0.1f);
        w.Analyse(tone.data(), 256, true);
        const QImage img = Drawn(w, W, H);
        if (logF)
            img.save(klstest::artifactsFolder() + "waterfall-tone-newest.png");
        // The tip of the newest spectrum: (x of bin 40, 0, its value).
        const auto win = w.BinWindow();
        const double x = logF ? TFFTWaterfall::LogFrequencyPosition(double(bin) / (win.Last - win.First + 1))
                              : double(bin) / (win.Last - win.First);
        const QPoint tip = HandProjection(x, 0, w.Value(0, bin), W, H);
        const QPoint top = TopOfTheAreas(img);
        EXPECT_NEAR(top.x(), tip.x(), 2);
        EXPECT_NEAR(top.y(), tip.y(), 2);
    }
}

// Spectra stored after the tone push it back one row each: its tip stands
// where the view puts a spectrum of that age.
TEST(FFTWaterfall, OlderToneScrollsIntoTheDepth)
{
    const int W = 500, H = 400, bin = 40;
    for (int age : {1, 10, 40}) {
        SCOPED_TRACE("age " + std::to_string(age));
        TFFTWaterfall w;
        const std::vector<TStereoFrame> silence(256, TStereoFrame{0, 0});
        const auto tone = Tone(256, bin * 44100.0 / 256, 44100, 0.1f, 0.1f);
        w.Analyse(tone.data(), 256, true);
        for (int i = 0; i < age; ++i)
            w.Analyse(silence.data(), 256, true);
        const QImage img = Drawn(w, W, H);
        const auto win = w.BinWindow();
        const double x = double(bin) / (win.Last - win.First);
        const QPoint tip = HandProjection(x, -double(age) / w.NumPlots(), w.Value(age, bin), W, H);
        const QPoint top = TopOfTheAreas(img);
        EXPECT_NEAR(top.x(), tip.x(), 2);
        EXPECT_NEAR(top.y(), tip.y(), 2);
    }
}

// The axes follow every change of the view: a waterfall that drew before
// the change draws what a new one with the changed view draws.
// On the docked window's small view (250 x 150) the labels of close ticks
// touch: every label is still written, whole, at its place. A label counts
// as shown where its glyphs, written alone at the place the projection
// worked out by hand gives it, are all lit in the scene.
TEST(FFTWaterfall, EveryLabelOfASmallViewIsWritten)
{
    const int W = 250, H = 150;
    const QFont font(QStringLiteral("DejaVu Sans"), 8);
    const QFontMetrics fm(font);
    for (const bool logF : {false, true}) {
        SCOPED_TRACE(logF);
        TFFTWaterfall w;
        w.LogF = logF;
        QImage scene(W, H, QImage::Format_RGB32);
        {
            QPainter p(&scene);
            p.setFont(font);
            w.Draw(p, W, H);
        }
        struct TLabel {
            QString Text;
            QRect Place;
            int Axis; // 0 frequency, 1 time
        };
        std::vector<TLabel> labels;
        auto place = [&](double X, double Y, double Z, const QString &Text, int VAlign, int HAlign, int Axis) {
            QPoint at = HandProjection(X, Y, Z, W, H);
            const int tw = fm.horizontalAdvance(Text), th = fm.height();
            at -= QPoint(HAlign == 1 ? tw : 0, VAlign == 1 ? th : VAlign == 2 ? th / 2 : 0);
            labels.push_back({Text, QRect(at, QSize(tw, th)), Axis});
        };
        const double from = w.BinWindow().From, span = w.BinWindow().To - from;
        for (double v : TFFTWaterfall::AxisTicks(span, from)) {
            double u = (v - from) / span;
            if (logF)
                u = TFFTWaterfall::LogFrequencyPosition(u);
            const QString text = QString::number(v / 1000, 'f', 1) + " kHz";
            place(u, 0, 0.51, text, 1, 0, 0);
            place(u, -1.04, 0, text, 0, 1, 0);
        }
        const double seconds = w.IntervalMs / 1000.0 * w.NumPlots();
        for (double a : TFFTWaterfall::AxisTicks(seconds, 0))
            place(1.03, -a / seconds, 0, QString::number(a, 'f', seconds < 1 ? 2 : 1) + " s", 2, 0, 1);
        ASSERT_GT(labels.size(), 8u);

        // Shown: for one of the places a pixel around the worked-out one,
        // every glyph pixel of the label alone is lit in the scene.
        auto shown = [&](const TLabel &L) {
            QImage alone(W, H, QImage::Format_RGB32);
            alone.fill(Qt::black);
            {
                QPainter p(&alone);
                p.setFont(font);
                p.setPen(QColor(96, 96, 96));
                p.drawText(L.Place, Qt::AlignLeft | Qt::AlignTop, L.Text);
            }
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    int glyph = 0, lit = 0;
                    for (int y = 0; y < H; ++y)
                        for (int x = 0; x < W; ++x)
                            if (qGray(alone.pixel(x, y)) > 40) {
                                ++glyph;
                                const int sx = x + dx, sy = y + dy;
                                lit += sx >= 0 && sy >= 0 && sx < W && sy < H && qGray(scene.pixel(sx, sy)) > 20;
                            }
                    if (glyph > 0 && lit == glyph)
                        return true;
                }
            return false;
        };
        // Every label is written where it belongs, also one that touches
        // a neighbour.
        for (const TLabel &l : labels)
            EXPECT_TRUE(shown(l)) << l.Text.toStdString() << (l.Axis ? " (time)" : " (frequency)");
        scene.save(klstest::artifactsFolder() + QStringLiteral("waterfall-docked-%1.png").arg(logF ? "log" : "linear"));
    }
}

TEST(FFTWaterfall, ViewChangesRedrawTheAxes)
{
    const int W = 420, H = 360;
    const auto tone = Tone(256, 3000, 44100, 0.2f, 0.2f);
    auto draw = [&](TFFTWaterfall &w) {
        QImage img(W, H, QImage::Format_RGB32);
        QPainter p(&img);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
        w.Draw(p, W, H);
        return img;
    };
    const struct {
        const char *Name;
        void (*Change)(TFFTWaterfall &);
    } changes[] = {
        {"log frequencies", [](TFFTWaterfall &w) { w.LogF = true; }},
        {"upper frequency", [](TFFTWaterfall &w) { w.FrequencyHigh = 8000; }},
        {"sample rate", [](TFFTWaterfall &w) { w.SampleRate = 22050; }},
        {"interval", [](TFFTWaterfall &w) { w.IntervalMs = 200; }},
        {"spectra", [](TFFTWaterfall &w) { w.SetNumPlots(50); }},
    };
    for (const auto &c : changes) {
        TFFTWaterfall before, fresh;
        for (TFFTWaterfall *w : {&before, &fresh})
            w->Analyse(tone.data(), 256, true);
        draw(before);
        c.Change(before);
        c.Change(fresh);
        for (TFFTWaterfall *w : {&before, &fresh})
            w->Analyse(tone.data(), 256, true);
        EXPECT_EQ(draw(before), draw(fresh)) << c.Name;
    }
}

class WaterfallWindow : public OwnSettings {};

TEST_F(WaterfallWindow, SettingsFromTheIni)
{
    const struct {
        int NumGraph, Plots, Size, FFTSize;
    } cases[] = {{130, 100, 300, 256}, {20, 50, 100, 128}, {1000, 200, 9000, 4096}};
    for (const auto &c : cases) {
        TIniFile ini(CfgIniFileName());
        ini.WriteInteger(QStringLiteral("FFTlDisplay3D"), QStringLiteral("NumGraph"), c.NumGraph);
        ini.WriteInteger(QStringLiteral("FFTlDisplay3D"), QStringLiteral("Size"), c.Size);
        ini.WriteInteger(QStringLiteral("FFTlDisplay3D"), QStringLiteral("FrequencyHigh"), 50000);
        ini.WriteInteger(QStringLiteral("FFTlDisplay3D"), QStringLiteral("Interval"), 500);
        TFFTDisplay3DForm w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        QApplication::processEvents();
        EXPECT_EQ(w.Waterfall().NumPlots(), c.Plots) << c.NumGraph;
        EXPECT_EQ(w.GetSize(), c.FFTSize) << c.Size;
        EXPECT_EQ(w.edTo->value(), 22000);
        EXPECT_EQ(w.GetInterval(), 100);
    }
}

TEST_F(WaterfallWindow, TimedFeedsStoreOncePerInterval)
{
    kls::VirtualClock clock;
    kls::ScopedClock scoped(clock);
    TFFTDisplay3DForm w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(400, 300);
    w.show();
    QApplication::processEvents();
    w.SetInterval(50);
    const auto tone = Tone(256, 40 * 44100.0 / 256, 44100, 0.1f, 0.1f);
    const std::vector<TStereoFrame> silence(256, TStereoFrame{0, 0});
    // Each stored spectrum moves the tone one row back.
    auto age = [&] {
        for (int a = 0; a < 100; ++a)
            if (w.Waterfall().Value(a, 40) > 0.1f)
                return a;
        return -1;
    };
    // Untimed: stored at once; the next one is due an interval later, and
    // stored when a further interval has passed since then.
    w.FeedFrames(tone.data(), 255, false, true);
    ASSERT_EQ(age(), 0);
    const struct {
        int AdvanceMs, Age;
    } steps[] = {{50, 0}, {49, 0}, {1, 1}, {120, 2}, {0, 3}, {0, 3}, {30, 4}};
    for (const auto &s : steps) {
        clock.advance(s.AdvanceMs);
        w.FeedFrames(silence.data(), 255, true, true);
        EXPECT_EQ(age(), s.Age) << "after " << s.AdvanceMs << " ms more";
    }
    // Hidden, a timed feed only moves the due time.
    w.hide();
    clock.advance(500);
    w.FeedFrames(silence.data(), 255, true, true);
    EXPECT_EQ(age(), 4);
    // Shown again, the next one is an interval after that.
    w.show();
    QApplication::processEvents();
    clock.advance(49);
    w.FeedFrames(silence.data(), 255, true, true);
    EXPECT_EQ(age(), 4);
    clock.advance(1);
    w.FeedFrames(silence.data(), 255, true, true);
    EXPECT_EQ(age(), 5);
}

TEST_F(WaterfallWindow, RenderingsForPeople)
{
    const struct {
        const char *File;
        int Language;
    } shots[] = {{"waterfall-german", 0}, {"waterfall-english", 1}};
    for (const auto &s : shots) {
        SetProgramLanguage(s.Language);
        TFFTDisplay3DForm w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.resize(500, 500);
        w.show();
        QApplication::processEvents();
        w.cbLogF->setChecked(true);
        for (int i = 0; i < 100; ++i) {
            // A tone gliding upwards over noise.
            auto f = Tone(256, 300 + 60.0 * i, 44100, 0.1f, 0.1f);
            const auto n = WhiteNoise(256, 0.003f, unsigned(i));
            for (int k = 0; k < 256; ++k)
                f[k] = {f[k].Left + n[k].Left, f[k].Right + n[k].Right};
            w.FeedFrames(f.data(), 255, false, true);
        }
        w.BtnAxisClick();
        w.CfgPanel->show();
        QApplication::processEvents();
        w.RedrawIfVisible();
        w.grab().save(klstest::artifactsFolder() + s.File + ".png");
        EXPECT_FALSE(BoundsOf(w.PaintBox->Bitmap, Fill).isNull());
        for (const QLabel *l : w.CfgPanel->findChildren<QLabel *>())
            EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
        for (const QCheckBox *c : w.CheckBoxPanel->findChildren<QCheckBox *>())
            EXPECT_GE(c->width(), c->sizeHint().width()) << c->text().toStdString();
    }
    SetProgramLanguage(1);
}

} // namespace
