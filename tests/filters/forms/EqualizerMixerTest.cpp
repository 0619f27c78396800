// The curve editor under the offscreen platform: where sliders are drawn and
// hit, what dragging a knob, a frequency box or holding a track does to the
// slider block, zoom limits, and a picture for the test artifacts.
#include "filters/forms/equalizers/EqualizerMixer.h"

#include "support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

class EqualizerMixer : public ::testing::Test {
protected:
    void SetUp() override
    {
        Block = TEqualizerSliderBlock{};
        Block.Bits = 11;
        Block.NumSlider = 10;
        Block.TableFrequencies(44100);
        const int gains[10] = {0, 6, -6, 3, -3, 0, 6, 0, -6, 0};
        std::copy(std::begin(gains), std::end(gains), Block.Gain);
        Mixer = std::make_unique<TEqualizerMixer>(Block, Response.data());
        Mixer->resize(640, 260);
        Mixer->show();
        Mixer->BuildCurve();
        Paint();
    }
    // Paints the slider box once, as a repaint would (it stores the hit
    // rectangles and the level lines).
    QImage Paint()
    {
        QImage image(Mixer->SliderPaintBox->size(), QImage::Format_ARGB32);
        QPainter p(&image);
        Mixer->SliderPaintBoxPaint(p);
        return image;
    }
    QPoint KnobCentre(int N) const { return {Mixer->XOf(Block.Freq[N]), Mixer->YOf(Block.Gain[N])}; }

    TEqualizerSliderBlock Block;
    std::vector<float> Response = std::vector<float>(TEqualizerSliderBlock::MaxPoints, 0.0f);
    std::unique_ptr<TEqualizerMixer> Mixer;
};

TEST_F(EqualizerMixer, AxisRunsFromZeroToHalfTheRate)
{
    const int w = Mixer->SliderPaintBox->width() - 1, h = Mixer->SliderPaintBox->height() - 1;
    EXPECT_EQ(Mixer->XOf(0), 5);
    EXPECT_EQ(Mixer->XOf(22050), w - 5);
    EXPECT_EQ(Mixer->YOf(Block.Range), 20);
    EXPECT_EQ(Mixer->YOf(-Block.Range), h - 13);
    // The last slider, at half the rate, sits at the right end and is hit
    // there.
    EXPECT_EQ(Mixer->HitTest(KnobCentre(9)), 10);
    EXPECT_EQ(Mixer->HitTest({Mixer->XOf(22050), Mixer->YOf(-Block.Range) + 7}), 110);
}

TEST_F(EqualizerMixer, SliderAboveTheRateIsNeitherDrawnNorHit)
{
    Mixer->Frequency = 16000; // after a rate change the last slider lies beyond it
    Paint();
    EXPECT_EQ(Mixer->HitTest(KnobCentre(9)), 0);
    EXPECT_EQ(Mixer->HitTest(KnobCentre(1)), 2);
}

TEST_F(EqualizerMixer, KnobDragSetsTheGainWithinTheRange)
{
    int changes = 0;
    Mixer->OnCurveChange = [&] { ++changes; };
    Qt::MouseButton released = Qt::NoButton;
    Mixer->OnDragEnd = [&](Qt::MouseButton b) { released = b; };
    Mixer->SliderPaintBoxMouseDown(Qt::LeftButton, KnobCentre(3));
    EXPECT_EQ(Block.Gain[3], 3);
    Mixer->SliderPaintBoxMouseMove({KnobCentre(3).x(), Mixer->YOf(-10)});
    EXPECT_EQ(Block.Gain[3], -10);
    Mixer->SliderPaintBoxMouseMove({KnobCentre(3).x(), 0}); // above the +Range line
    EXPECT_EQ(Block.Gain[3], Block.Range);
    Mixer->SliderPaintBoxMouseUp(Qt::LeftButton);
    EXPECT_EQ(released, Qt::LeftButton);
    EXPECT_EQ(changes, 3);
    // The response follows: 0 dB at the new point (the volume is 0 dB).
    const int k = int(std::nearbyint(2048.0 * Block.Freq[3] / 22050.0));
    EXPECT_NEAR(20 * std::log10(Response[k]), Block.Range, 0.1);
}

TEST_F(EqualizerMixer, FrequencyBoxSnapsAndKeepsItsNeighbours)
{
    const QPoint box{Mixer->XOf(Block.Freq[4]), Mixer->YOf(-Block.Range) + 7};
    ASSERT_EQ(Mixer->HitTest(box), 105);
    Mixer->SliderPaintBoxMouseDown(Qt::LeftButton, box);
    EXPECT_EQ(Block.Freq[4] % 100, 0);
    EXPECT_NEAR(Block.Freq[4], 3000, 100);
    // Dragged far right: one step below the next slider (5000 Hz).
    Mixer->SliderPaintBoxMouseMove({Mixer->XOf(20000), box.y()});
    EXPECT_EQ(Block.Freq[4], 4900);
    Mixer->SliderPaintBoxMouseMove({0, box.y()});
    EXPECT_EQ(Block.Freq[4], 2100); // one step above the one before (2000 Hz)
    Mixer->SliderPaintBoxMouseUp(Qt::LeftButton);
}

TEST_F(EqualizerMixer, HoldingATrackStepsTheGainFromTheFifthTick)
{
    const QPoint above{Mixer->XOf(Block.Freq[2]), Mixer->YOf(15)};
    ASSERT_EQ(Mixer->HitTest(above), 203);
    Mixer->SliderPaintBoxMouseDown(Qt::LeftButton, above);
    EXPECT_EQ(Block.Gain[2], -5); // one step at the press
    EXPECT_TRUE(Mixer->MouseTimer->isActive());
    for (int tick = 1; tick <= 6; ++tick)
        Mixer->MouseTimerTimer();
    EXPECT_EQ(Block.Gain[2], -3); // ticks 5 and 6
    // Moving along the track while held changes nothing.
    Mixer->SliderPaintBoxMouseMove({above.x(), Mixer->YOf(18)});
    EXPECT_EQ(Block.Gain[2], -3);
    Mixer->SliderPaintBoxMouseUp(Qt::LeftButton);
    EXPECT_FALSE(Mixer->MouseTimer->isActive());
}

TEST_F(EqualizerMixer, ZoomLimitsAndScrolling)
{
    Mixer->SetZoom(0);
    EXPECT_EQ(Mixer->Zoom(), 1);
    EXPECT_FALSE(Mixer->ScrollBar->isVisible());
    Mixer->SetZoom(100);
    EXPECT_EQ(Mixer->Zoom(), 64);
    Mixer->SetZoom(4);
    EXPECT_TRUE(Mixer->ScrollBar->isVisible());
    EXPECT_EQ(Mixer->SliderPanel->width(), 4 * Mixer->SliderParentPanel->width());
    int scrolls = 0;
    Mixer->OnScroll = [&] { ++scrolls; };
    Mixer->ScrollBar->setValue(1000);
    EXPECT_EQ(Mixer->SliderPanel->x(), -3 * Mixer->SliderParentPanel->width());
    EXPECT_EQ(scrolls, 1);
}

TEST_F(EqualizerMixer, Picture)
{
    Mixer->Invalidate();
    Mixer->SliderPaintBoxPaintTimer->stop();
    Mixer->AxisPaintBoxPaintTimer->stop();
    const QImage image = Mixer->grab().toImage();
    // The curve is drawn in red at the level of a +6 dB point.
    const QPoint p = KnobCentre(1);
    bool red = false;
    for (int dy = -12; dy <= 12 && !red; ++dy) {
        const QColor c = image.pixelColor(p.x() + 46 + 8, p.y() + dy);
        red = c.red() > 200 && c.green() < 60;
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(image.save(klstest::artifactsFolder() + QStringLiteral("equalizer-curve-editor.png")));
}

} // namespace
