#include "foundation/forms/controls/VclxButtonUtils.h"

#include "ControlTestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

TEST(VclxButtonUtils, HsvRoundTrip)
{
    // Greys and pure colours come back unchanged.
    const QColor exact[] = {{0, 0, 0}, {255, 255, 255}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (const QColor &c : exact) {
        SCOPED_TRACE(c.name().toStdString());
        EXPECT_EQ(HSVToRGB(RGBToHSV(c)), c);
    }
    // Mixed colours: channels are scaled, half a step added, then rounded to
    // even, so a channel may come back one step higher, never lower.
    const QColor mixed[] = {{0, 60, 116}, {251, 202, 106}, {74, 156, 222}, {255, 0, 128}, {13, 200, 99}};
    for (const QColor &c : mixed) {
        SCOPED_TRACE(c.name().toStdString());
        const QColor r = ShadeColor(c, 1.0);
        for (auto [got, want] : {std::pair{r.red(), c.red()}, {r.green(), c.green()}, {r.blue(), c.blue()}}) {
            EXPECT_GE(got, want);
            EXPECT_LE(got, want + 1);
        }
    }
}

TEST(VclxButtonUtils, HsvComponents)
{
    const THsv red = RGBToHSV(QColor(255, 0, 0));
    EXPECT_FLOAT_EQ(red.H, 0.0f);
    EXPECT_FLOAT_EQ(red.S, 1.0f);
    EXPECT_FLOAT_EQ(red.V, 1.0f);
    // Blue-dominant colours with more red than green give a hue above 2/3.
    const THsv violet = RGBToHSV(QColor(128, 0, 255));
    EXPECT_NEAR(violet.H, (4.0f + 128.0f / 255.0f) / 6.0f, 1e-6f);
    // Negative raw hue wraps around.
    const THsv pink = RGBToHSV(QColor(255, 0, 128));
    EXPECT_NEAR(pink.H, 1.0f - 128.0f / 255.0f / 6.0f, 1e-6f);
    EXPECT_FLOAT_EQ(RGBToHSV(QColor(0, 0, 0)).S, 0.0f);
}

TEST(VclxButtonUtils, ShadeDarkensBrightensAndSaturates)
{
    struct Case {
        QColor in;
        double factor;
        QColor out;
    };
    const Case cases[] = {
        {{255, 0, 0}, 0.5, {128, 0, 0}},      // 127.5 + 0.5 = 128
        {{192, 192, 192}, 1.2, {230, 230, 230}}, // grey: 255·V, rounded
        {{192, 192, 192}, 0.8, {154, 154, 154}},
        {{255, 255, 255}, 1.3, {255, 255, 255}}, // limited to 255
        {{200, 100, 0}, 2.0, {255, 200, 0}},  // V above 1 saturates the maximum
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.name().toStdString() + " x " + std::to_string(c.factor));
        EXPECT_EQ(ShadeColor(c.in, c.factor), c.out);
    }
}

TEST(VclxButtonUtils, BlendRoundsHalvesToEven)
{
    EXPECT_EQ(BlendColor(QColor(255, 255, 255), QColor(0, 0, 0), 0.5), QColor(128, 128, 128));
    EXPECT_EQ(BlendColor(QColor(1, 3, 5), QColor(0, 0, 0), 0.5), QColor(0, 2, 2));
    EXPECT_EQ(BlendColor(QColor(0, 60, 116), QColor(212, 208, 200), 0.8), QColor(42, 90, 133));
}

TEST(VclxButtonUtils, GradientLines)
{
    const QColor from(0, 0, 0), to(100, 200, 255);
    EXPECT_EQ(GradientLineColor(from, to, 0, 5), from);
    EXPECT_EQ(GradientLineColor(from, to, 4, 5), to);
    EXPECT_EQ(GradientLineColor(from, to, 2, 5), QColor(50, 100, 128)); // 127.5 → 128
    // A single line would divide by zero; it takes the start colour.
    EXPECT_EQ(GradientLineColor(from, to, 0, 1), from);

    QImage img(6, 4, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        DrawGradientLines(p, 1, 0, false, from, to, 3, 2); // vertical lines x = 1..3, y = 0..1
        DrawGradientLines(p, 0, 3, true, from, to, 0, 6);  // nothing
    }
    EXPECT_EQ(ctltest::at(img, 1, 0), from);
    EXPECT_EQ(ctltest::at(img, 3, 1), to);
    EXPECT_EQ(ctltest::at(img, 2, 2), QColor(Qt::white));
    EXPECT_EQ(ctltest::at(img, 0, 3), QColor(Qt::white));
}

// Every pixel of the lines and none beside them, each time a gradient is
// drawn again (the same one at another place, through a moved painter, on
// a canvas that holds a picture): bars and faces repaint from what was drawn
// before.
TEST(VclxButtonUtils, GradientLinesSetEveryPixelOfTheirRectAndNoOther)
{
    const QColor from(236, 238, 242), to(10, 120, 222);
    struct TCase {
        int x, y;
        bool horizontal;
        int n, length;
        QPoint moved;
        bool smooth;
    };
    const TCase cases[] = {{0, 0, true, 52, 40, {}, false},    {3, 5, true, 52, 40, {}, false},
                           {2, 2, true, 19, 19, {4, 1}, false}, {1, 0, false, 7, 30, {}, false},
                           {1, 0, false, 7, 30, {}, false},     {0, 0, true, 1, 9, {}, false},
                           {5, 1, true, 12, 20, {}, true}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << (c.horizontal ? " rows " : " columns ") << c.n
                                        << "x" << c.length);
        QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(1, 2, 3));
        {
            QPainter p(&img);
            p.translate(c.moved);
            p.setRenderHint(QPainter::Antialiasing, c.smooth);
            DrawGradientLines(p, c.x, c.y, c.horizontal, from, to, c.n, c.length);
        }
        const QRect lines = QRect(c.x, c.y, c.horizontal ? c.length : c.n, c.horizontal ? c.n : c.length)
                                .translated(c.moved);
        if (c.smooth) { // a smoothed line straddles pixels: only its middle is whole
            EXPECT_NE(ctltest::at(img, lines.center().x(), lines.center().y()), QColor(1, 2, 3));
            continue;
        }
        int wrong = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QPoint at(x, y);
                const int i = c.horizontal ? y - lines.top() : x - lines.left();
                const QColor want = lines.contains(at) ? GradientLineColor(from, to, i, c.n) : QColor(1, 2, 3);
                wrong += ctltest::at(img, x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
