// Our own solid drawing into image pixels against the raster paint engine's
// drawing of the same shapes: the same pixels up to one along the edges, for
// single shapes of every kind the scenes meet and for the whole waterfall.

#include "DisplaySignals.h"

#include "displays/core/AliasedRaster.h"
#include "displays/core/FFTPicture.h"
#include "displays/core/FFTWaterfall.h"
#include "support/TestSupport.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

using namespace displaytest;

namespace {

const QRgb Background = qRgb(0, 0, 0);
const QRgb Ink = qRgb(0, 255, 255);

QImage Blank(int W, int H)
{
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(Background);
    return img;
}

struct TDifference {
    int Differing = 0;  // pixels of another colour
    int Inside = 0;     // of those, pixels with no other colour around them in the reference
    int Inked = 0;      // pixels of the reference not in the background
    std::string Where;  // the first differences inside, for the message
};

// Pixel by pixel against Reference: a difference on an edge of Reference
// (a pixel whose 3 x 3 neighbourhood holds two colours there) is one pixel's
// rounding; one inside a plain region is a fault.
TDifference Compare(const QImage &Ours, const QImage &Reference)
{
    TDifference d;
    const int w = Reference.width(), h = Reference.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb r = Reference.pixel(x, y);
            if (r != Background)
                ++d.Inked;
            if (Ours.pixel(x, y) == r)
                continue;
            ++d.Differing;
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    edge = nx >= 0 && ny >= 0 && nx < w && ny < h && Reference.pixel(nx, ny) != r;
                }
            if (!edge && ++d.Inside <= 5)
                d.Where += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    return d;
}

// The area under a jagged curve, as the waterfall draws each spectrum.
QPolygon JaggedArea(int Seed)
{
    std::mt19937 gen{unsigned(Seed)};
    std::uniform_int_distribution<int> jump(0, 60);
    QPolygon p;
    for (int i = 0; i < 128; ++i)
        p << QPoint(30 + i * 3 + i / 9, 150 - jump(gen) - (i == 40 ? 100 : 0));
    p << QPoint(30 + 127 * 3 + 14, 170) << QPoint(30, 165);
    return p;
}

struct TShape {
    const char *Name;
    QPolygon Points;
};

std::vector<TShape> Shapes()
{
    return {
        {"a jagged area", JaggedArea(1)},
        {"another jagged area", JaggedArea(2)},
        {"a triangle", QPolygon({QPoint(10, 10), QPoint(200, 40), QPoint(60, 180)})},
        {"a concave arrow", QPolygon({QPoint(20, 100), QPoint(120, 20), QPoint(120, 70), QPoint(300, 70),
                                      QPoint(300, 130), QPoint(120, 130), QPoint(120, 180)})},
        // Non-zero winding: the pentagon at the star's heart is filled too.
        {"a self-crossing star", QPolygon({QPoint(200, 10), QPoint(260, 190), QPoint(100, 70), QPoint(300, 70),
                                           QPoint(140, 190)})},
        {"corners far beside the image", QPolygon({QPoint(-30000, -30000), QPoint(30000, 120), QPoint(150, 30000),
                                                    QPoint(-200, 150)})},
        // Edges as steep as they are wide, and one step off it: their
        // steps land exactly on the rounding limits.
        {"a diamond of 45-degree sides", QPolygon({QPoint(100, 20), QPoint(180, 100), QPoint(100, 180), QPoint(20, 100),
                                                    QPoint(101, 19), QPoint(250, 169), QPoint(399, 19)})},
        {"a line without area", QPolygon({QPoint(10, 10), QPoint(100, 100), QPoint(200, 200)})},
        {"two points", QPolygon({QPoint(10, 10), QPoint(100, 50)})},
    };
}

} // namespace

TEST(AliasedRaster, FillsAsTheRasterEngine)
{
    for (const TShape &s : Shapes()) {
        SCOPED_TRACE(s.Name);
        QImage reference = Blank(420, 220), ours = Blank(420, 220);
        {
            QPainter p(&reference);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(Ink));
            p.drawPolygon(s.Points, Qt::WindingFill);
        }
        FillPolygonAliased(ours, s.Points.constData(), int(s.Points.size()), Ink);
        const TDifference d = Compare(ours, reference);
        EXPECT_EQ(d.Inside, 0) << d.Where;
        EXPECT_LE(d.Differing, std::max(4, d.Inked / 50)) << d.Inked << " pixels inked";
        std::printf("%s: %d of %d pixels differ\n", s.Name, d.Differing, d.Inked);
    }
    // Measured features: the heart of the star and a point well inside the
    // arrow are filled, a point beside the arrow is not.
    QImage star = Blank(420, 220), arrow = Blank(420, 220);
    const auto shapes = Shapes();
    FillPolygonAliased(star, shapes[4].Points.constData(), 5, Ink);
    FillPolygonAliased(arrow, shapes[3].Points.constData(), 7, Ink);
    EXPECT_EQ(star.pixel(200, 110), Ink);
    EXPECT_EQ(arrow.pixel(250, 100), Ink);
    EXPECT_EQ(arrow.pixel(250, 40), Background);
}

TEST(AliasedRaster, OutlinesAsTheRasterEngine)
{
    for (const TShape &s : Shapes()) {
        SCOPED_TRACE(s.Name);
        QImage reference = Blank(420, 220), ours = Blank(420, 220);
        {
            QPainter p(&reference);
            p.setPen(QColor(Ink));
            p.drawPolyline(s.Points);
        }
        DrawPolylineAliased(ours, s.Points.constData(), int(s.Points.size()), Ink);
        const TDifference d = Compare(ours, reference);
        EXPECT_LE(d.Differing, std::max(4, d.Inked / 50)) << d.Inked << " pixels inked";
        std::printf("%s: %d of %d pixels differ\n", s.Name, d.Differing, d.Inked);
    }
    // A horizontal line: every pixel from one end to the other, nothing beside.
    QImage img = Blank(50, 10);
    const QPoint line[] = {QPoint(5, 4), QPoint(40, 4)};
    DrawPolylineAliased(img, line, 2, Ink);
    for (int x = 0; x < 50; ++x)
        EXPECT_EQ(img.pixel(x, 4) == Ink, x >= 5 && x <= 40) << x;
    EXPECT_EQ(img.pixel(20, 3), Background);
}

// Only a painter whose drawing these functions can stand in for hands over
// its image; every other drawing goes through the painter.
TEST(AliasedRaster, TakesOverOnlyPlainPainters)
{
    struct Case {
        const char *name;
        void (*Set)(QPainter &);
        bool plain;
    };
    const Case cases[] = {
        {"a plain painter", [](QPainter &) {}, true},
        {"a clip", [](QPainter &p) { p.setClipRect(0, 0, 10, 10); }, false},
        {"antialiasing", [](QPainter &p) { p.setRenderHint(QPainter::Antialiasing); }, false},
        {"a transform", [](QPainter &p) { p.translate(1, 0); }, false},
        {"opacity", [](QPainter &p) { p.setOpacity(0.5); }, false},
        {"a wide pen", [](QPainter &p) { p.setPen(QPen(Qt::white, 3)); }, false},
        {"a dashed pen", [](QPainter &p) { p.setPen(QPen(Qt::white, 1, Qt::DashLine)); }, false},
        {"a see-through brush", [](QPainter &p) { p.setBrush(QColor(0, 255, 255, 128)); }, false},
        {"a pattern", [](QPainter &p) { p.setBrush(Qt::Dense4Pattern); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage img = Blank(20, 20);
        QPainter p(&img);
        p.setPen(Qt::white);
        p.setBrush(Qt::cyan);
        c.Set(p);
        EXPECT_EQ(AliasedTarget(p) == &img, c.plain);
    }
    // An image of another pixel format.
    QImage other(20, 20, QImage::Format_RGB16);
    QPainter onOther;
    ASSERT_TRUE(onOther.begin(&other));
    EXPECT_EQ(AliasedTarget(onOther), nullptr);
}

// The whole scene: 100 jagged spectra with a tone, drawn by our functions
// and, behind a clip that hands every shape to the paint engine, by it.
TEST(AliasedRaster, TheWaterfallSceneStaysThePicture)
{
    const int W = 500, H = 400;
    TFFTWaterfall w;
    w.LogA = true;
    std::mt19937 gen{3};
    std::normal_distribution<float> noise(0, 0.02f);
    for (int i = 0; i < w.NumPlots(); ++i) {
        auto block = Tone(256, (20 + i % 30) * 44100.0 / 256, 44100, 0.3f, 0.3f);
        for (TStereoFrame &f : block)
            f.Left += noise(gen), f.Right += noise(gen);
        w.Analyse(block.data(), 256, true);
    }
    QImage ours(W, H, QImage::Format_RGB32), reference(W, H, QImage::Format_RGB32);
    {
        QPainter p(&ours);
        w.Draw(p, W, H);
    }
    {
        QPainter p(&reference);
        p.setClipRect(0, 0, W, H);
        w.Draw(p, W, H);
    }
    ours.save(klstest::artifactsFolder() + "waterfall-scene-ours.png");
    reference.save(klstest::artifactsFolder() + "waterfall-scene-paint-engine.png");
    const TDifference d = Compare(ours, reference);
    // Shapes overlap: where a nearer area's edge moves by a pixel, a lone
    // pixel of the one behind may show; never more than a trace of them.
    EXPECT_LE(d.Inside, d.Inked / 5000) << d.Where;
    EXPECT_LE(d.Differing, d.Inked / 50) << d.Inked << " pixels inked";
    std::printf("scene: %d of %d pixels differ, %d away from an edge\n", d.Differing, d.Inked, d.Inside);
    // A scene was drawn: much of the picture is fill and outline.
    int fill = 0, outline = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            fill += ours.pixel(x, y) == qRgb(0, 255, 255);
            outline += ours.pixel(x, y) == qRgb(0, 96, 96);
        }
    EXPECT_GT(fill, W * H / 20);
    EXPECT_GT(outline, W);
}

// The spectrum's traces, drawn into the pixels: a frame drawn so is the
// paint engine's frame up to a pixel along the traces, and a picture kept
// over many frames, each erasing the traces before, shows the last traces
// only: no pixel of an older one is left.
TEST(AliasedRaster, SpectrumTracesLeaveNothingBehind)
{
    const int W = 600, H = 300;
    const QRgb red = qRgb(255, 0, 0), lime = qRgb(0, 255, 0);
    const auto analyse = [](TFFTPicture &S, int Step) {
        const auto l = Tone(4096, (60 + 37 * Step) * 44100.0 / 4096, 44100, 0.05f, 0);
        const auto r = Tone(4096, (900 - 29 * Step) * 44100.0 / 4096, 44100, 0, 0.02f);
        std::vector<TStereoFrame> f(4096);
        for (int i = 0; i < 4096; ++i)
            f[i] = {l[i].Left, r[i].Right};
        S.Analyse(f.data(), 4096, false, true);
    };
    TFFTPicture kept, fresh, engine;
    QImage keptImg(W, H, QImage::Format_RGB32);
    {
        QPainter p(&keptImg);
        for (int step = 0; step < 12; ++step) {
            analyse(kept, step);
            kept.DrawFrame(p, W, H, true, step > 0);
        }
    }
    analyse(fresh, 11);
    analyse(engine, 11);
    QImage freshImg(W, H, QImage::Format_RGB32), engineImg(W, H, QImage::Format_RGB32);
    {
        QPainter p(&freshImg);
        fresh.DrawFrame(p, W, H, true, false);
    }
    {
        QPainter p(&engineImg);
        p.setClipRect(0, 0, W, H);
        engine.DrawFrame(p, W, H, true, false);
    }
    keptImg.save(klstest::artifactsFolder() + "spectrum-traces-kept.png");
    int traces = 0, left = 0, missing = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const QRgb k = keptImg.pixel(x, y), f = freshImg.pixel(x, y);
            const bool keptTrace = k == red || k == lime, freshTrace = f == red || f == lime;
            traces += freshTrace;
            left += keptTrace && k != f;
            // The rate label, drawn over the traces of a kept picture only.
            const bool label = x >= W - 100 && y >= H - 30;
            missing += freshTrace && k != f && !label;
        }
    EXPECT_GT(traces, W);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(missing, 0);
    const TDifference d = Compare(freshImg, engineImg);
    EXPECT_LE(d.Differing, traces / 50) << traces << " trace pixels";
    std::printf("spectrum: %d of %d pixels differ from the paint engine's\n", d.Differing, d.Inked);
}
