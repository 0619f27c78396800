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

} // namespace
