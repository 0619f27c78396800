#include "foundation/forms/controls/VclxAudioLevelPanel.h"
#include "foundation/forms/controls/VclxAudioLevelVolumePanel.h"

#include "platform/core/Clock.h"

#include "ControlTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace ctltest;

namespace {

class VclxAudioLevelTest : public ::testing::Test {
protected:
    void SetUp() override { host = makeHost(); }

    // A bare meter 200 pixels long (no bevel), shown and painted once.
    TVclxAudioLevelPanel *meter()
    {
        auto *m = new TVclxAudioLevelPanel(host.get());
        m->SetBevelOuter(bvNone);
        m->setGeometry(10, 10, 8, 200);
        m->show();
        shot(m);
        return m;
    }
    void feed(TVclxAudioLevelPanel *m, float x, int afterMs)
    {
        clock.advance(afterMs);
        m->SetLevel(x);
    }

    kls::VirtualClock clock;
    kls::ScopedClock scope{clock};
    std::unique_ptr<QWidget> host;
};

TEST_F(VclxAudioLevelTest, AmplitudesToLitLength)
{
    TVclxAudioLevelPanel *m = meter();
    ASSERT_EQ(m->MeterLength(), 200);
    struct Case {
        float x;
        int lit;
    };
    // LED pitch 3: positions are 200 - 3·round(round(b)/3), b = -dB/40·200.
    const Case cases[] = {{0.0f, -1}, {1e-6f, -1}, {2.0f, 200}, {-1.0f, 200}, {0.1f, 101}, {0.5f, 170}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        m->Reset();
        feed(m, c.x, 0);
        EXPECT_EQ(m->LitLength(), c.lit);
    }
    // Silence lights nothing: the lit length does not exceed one LED.
    m->Reset();
    feed(m, 0.0f, 0);
    const QImage img = shot(m);
    EXPECT_EQ(at(img, 4, 199), QColor(0, 51, 0)); // dark green, 20 %
}

TEST_F(VclxAudioLevelTest, AttackDecayAndRepaintLimit)
{
    TVclxAudioLevelPanel *m = meter();
    feed(m, 0.0f, 0);
    feed(m, 1.0f, 30); // Attack 0: at once to 0 dB
    EXPECT_FLOAT_EQ(m->LevelDB(), 0.0f);
    EXPECT_EQ(m->LitLength(), 200);
    feed(m, 0.0f, 100); // Decay 1000 ms over 40 dB: 4 dB per 100 ms
    EXPECT_FLOAT_EQ(m->LevelDB(), -4.0f);
    EXPECT_EQ(m->LitLength(), 179);
    // Within 20 ms of the last repaint a fall is computed but not drawn.
    m->SetDecay(100);
    feed(m, 0.0f, 10);
    EXPECT_FLOAT_EQ(m->LevelDB(), -8.0f);
    EXPECT_EQ(m->LitLength(), 179);
    feed(m, 0.0f, 10);
    EXPECT_EQ(m->LitLength(), 140);
    m->SetDecay(0);
    EXPECT_EQ(m->Decay(), 1);

    // With an attack time the level rises by elapsed/Attack of the range.
    m->SetAttack(400);
    m->Reset();
    feed(m, 0.0f, 0);
    feed(m, 1.0f, 100);
    EXPECT_FLOAT_EQ(m->LevelDB(), -30.0f);
    feed(m, 1.0f, 5); // a real rise is drawn at once
    EXPECT_FLOAT_EQ(m->LevelDB(), -29.5f);
    EXPECT_EQ(m->LitLength(), m->QuantizedPosition(-29.5));
}

TEST_F(VclxAudioLevelTest, PeakHoldThenFall)
{
    TVclxAudioLevelPanel *m = meter();
    EXPECT_EQ(m->PeakMark(), -1);
    feed(m, 1.0f, 0);
    EXPECT_EQ(m->PeakMark(), 200);
    feed(m, 0.0f, 3000); // held for PeakHold ms
    EXPECT_FLOAT_EQ(m->PeakDB(), 0.0f);
    feed(m, 0.0f, 1); // then 40 dB per 8000 ms
    EXPECT_NEAR(m->PeakDB(), -0.005f, 1e-6);
    feed(m, 0.0f, 1999);
    EXPECT_NEAR(m->PeakDB(), -10.0f, 1e-4);
    feed(m, 0.0f, 100000);
    EXPECT_EQ(m->PeakMark(), -1);

    // A peak decay of zero lets the mark fall at once instead of going astray.
    m->SetPeakHold(0);
    m->SetPeakDecay(0);
    feed(m, 1.0f, 10);
    feed(m, 0.1f, 30);
    EXPECT_FLOAT_EQ(m->PeakDB(), -40.0f);
    EXPECT_EQ(m->PeakMark(), -1);
}

TEST_F(VclxAudioLevelTest, LedGeometryAndZones)
{
    TVclxAudioLevelPanel *m = meter();
    feed(m, 1.0f, 0);
    const QImage img = shot(m);
    // LEDs at 0, 3, 6, … from the bottom, two pixels each, one-pixel gaps;
    // y = 199 - position.
    EXPECT_EQ(at(img, 4, 199), QColor(0, 255, 0));
    EXPECT_EQ(at(img, 4, 198), QColor(0, 255, 0));
    EXPECT_EQ(at(img, 4, 197), QColor(0, 0, 0));
    EXPECT_EQ(at(img, 4, 196), QColor(0, 255, 0));
    // Zones: lo = position(-10) = 150, hi = position(-1) = 195.
    EXPECT_EQ(at(img, 4, 199 - 147), QColor(0, 255, 0));   // LED at 147 starts below 150
    EXPECT_EQ(at(img, 4, 199 - 150), QColor(255, 255, 0)); // LED at 150
    EXPECT_EQ(at(img, 4, 199 - 195), QColor(255, 0, 0));   // LED at 195
    // The last LED starts at 198 and stretches to the end (y = 0..1).
    EXPECT_EQ(at(img, 4, 0), QColor(255, 0, 0));
    EXPECT_EQ(at(img, 4, 1), QColor(255, 0, 0));
    EXPECT_EQ(at(img, 4, 2), QColor(0, 0, 0));
    saveArtifact(m, "VclxAudioLevelPanel-full");

    m->SetLEDSize(0); // continuous bars
    m->SetOrientation(aloHorizontal);
    m->resize(200, 8);
    m->Reset();
    feed(m, 0.1f, 0); // -20 dB: lit up to 100
    feed(m, 0.01f, 25);
    const QImage bar = shot(m);
    EXPECT_EQ(at(bar, 50, 4), QColor(0, 255, 0));
    EXPECT_EQ(at(bar, 160, 4), QColor(51, 51, 0));   // dark middle zone
    EXPECT_EQ(at(bar, 199, 4), QColor(51, 0, 0));    // dark high zone
    saveArtifact(m, "VclxAudioLevelPanel-continuous");
}

TEST_F(VclxAudioLevelTest, RepaintsOnlyTheChangedLedsAndNothingWhileStill)
{
    TVclxAudioLevelPanel *m = meter();
    feed(m, 0.1f, 0); // -20 dB: lit up to 101
    drainEvents();
    PaintLog log(m);

    // A steady level draws nothing, however often it is fed.
    for (int i = 0; i < 10; ++i) {
        feed(m, 0.1f, 25);
        for (int k = 0; k < 100; ++k)
            m->SetLevel(0.05f);
    }
    drainEvents();
    EXPECT_TRUE(log.rects.isEmpty()) << log.rects.size() << " paints of an unchanged meter";

    // A fall of 1 dB (25 ms of a 1000 ms decay over 40 dB) moves the lit end
    // by a few LEDs: only those are drawn, once.
    feed(m, 0.0f, 25);
    EXPECT_FLOAT_EQ(m->LevelDB(), -21.0f);
    drainEvents();
    ASSERT_EQ(log.rects.size(), 1);
    EXPECT_LE(log.rects[0].height(), 3 * 3) << "the LEDs between the old and the new lit end";
    EXPECT_EQ(log.rects[0].width(), 8);
    // The window shows what a full drawing gives: the LED at 93 lit, the one
    // at 96 (lit before) dark; y = 199 - position.
    ASSERT_EQ(m->LitLength(), 95);
    const QImage img = shownPixels(m);
    EXPECT_EQ(at(img, 4, 199 - 93), QColor(0, 255, 0));
    EXPECT_EQ(at(img, 4, 199 - 96), QColor(0, 51, 0));
}

TEST_F(VclxAudioLevelTest, RangeIsLimited)
{
    TVclxAudioLevelPanel *m = meter();
    struct Case {
        int in, stored;
    };
    for (Case c : {Case{3, 5}, Case{2000, 1000}, Case{60, 60}}) {
        m->SetDBRange(c.in);
        EXPECT_EQ(m->DBRange(), c.stored);
        EXPECT_FLOAT_EQ(m->LevelDB(), -float(c.stored));
    }
}

TEST_F(VclxAudioLevelTest, VolumePanelLayoutAndLevels)
{
    auto *v = new TVclxAudioLevelVolumePanel(host.get());
    v->move(50, 10);
    v->show();
    int resized = 0;
    v->OnResize = [&](QObject *) { ++resized; };
    // Mono, vertical, 40 wide with a one-pixel border: a 22-pixel meter and a 16-pixel scale.
    EXPECT_EQ(v->Meter(0)->geometry(), QRect(1, 1, 22, 198));
    EXPECT_EQ(v->ScaleBox()->geometry(), QRect(23, 1, 16, 198));
    EXPECT_EQ(v->Meter(1), nullptr);

    v->resize(60, 200);
    EXPECT_EQ(resized, 1);
    v->SetStereo(true);
    ASSERT_TRUE(v->Meter(1));
    EXPECT_EQ(v->Meter(0)->geometry(), QRect(1, 1, 21, 198));
    EXPECT_EQ(v->Meter(1)->geometry(), QRect(38, 1, 21, 198));
    EXPECT_EQ(v->ScaleBox()->geometry(), QRect(22, 1, 16, 198));
    // Settings reach both meters; levels go left to the first, right to the second.
    v->SetDBRange(60);
    v->SetLEDSize(3);
    EXPECT_EQ(v->Meter(1)->DBRange(), 60);
    EXPECT_EQ(v->Meter(1)->LEDSize(), 3);
    v->SetLevels(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(v->Meter(0)->LevelDB(), 0.0f);
    EXPECT_FLOAT_EQ(v->Meter(1)->LevelDB(), -60.0f);
    saveArtifact(v, "VclxAudioLevelVolumePanel-stereo");
    v->ResetLevels();
    EXPECT_FLOAT_EQ(v->Meter(0)->LevelDB(), -60.0f);

    v->SetOrientation(aloHorizontal);
    v->resize(200, 60);
    EXPECT_EQ(v->Meter(0)->geometry(), QRect(1, 1, 198, 21));
    EXPECT_EQ(v->Meter(1)->geometry(), QRect(1, 38, 198, 21));
    EXPECT_EQ(v->ScaleBox()->geometry(), QRect(1, 22, 198, 16));
    v->resize(200, 40);
    v->SetStereo(false);
    EXPECT_EQ(v->Meter(1), nullptr);
    EXPECT_EQ(v->Meter(0)->geometry(), QRect(1, 1, 198, 22));
    EXPECT_EQ(v->ScaleBox()->geometry(), QRect(1, 23, 198, 16));
    saveArtifact(v, "VclxAudioLevelVolumePanel-horizontal");
}

// A block handed over at one moment ends where its frames, fed one by one at
// that moment, end: left to the first meter, right to the second, rising
// within a block and falling between blocks; with and without an attack
// time, the loudest frames early or late in the block, frames that are not
// numbers.
TEST_F(VclxAudioLevelTest, ABlockOfFramesEndsAsItsFramesOneByOne)
{
    // Without a peak hold a peak falls below a rising level within a frame,
    // and the next louder frame of the same moment lifts it again.
    for (const int attack : {0, 30})
        for (const bool hold : {true, false})
            for (const bool loudEarly : {false, true}) {
                SCOPED_TRACE(testing::Message() << "attack " << attack << (hold ? "" : ", no peak hold")
                                                << (loudEarly ? ", loud early" : ", loud late"));
                TVclxAudioLevelVolumePanel *panels[2];
                for (auto *&v : panels) {
                    v = new TVclxAudioLevelVolumePanel(host.get());
                    v->SetStereo(true);
                    v->SetAttack(attack);
                    if (!hold)
                        for (int m = 0; m < 2; ++m)
                            v->Meter(m)->SetPeakHold(0);
                    v->show();
                }
                std::vector<float> block;
                for (int k = 0; k < 900; ++k) {
                    const int i = loudEarly ? 899 - k : k;
                    block.insert(block.end(), {0.3f * float(i % 97) / 97.0f, i % 300 == 7 ? 0.9f : 0.01f});
                }
                block[2 * 450] = std::nanf("");
                block[2 * 451 + 1] = -std::numeric_limits<float>::infinity();
                for (int step = 0; step < 12; ++step) {
                    SCOPED_TRACE(step);
                    clock.advance(step % 3 == 2 ? 40 : 17);
                    const int n = step % 4 == 3 ? 20 : 900; // quiet blocks let the levels fall
                    const float *frames = block.data() + (step % 4 == 3 ? 1000 : 0);
                    panels[0]->SetLevels(frames, n);
                    for (int i = 0; i < n; ++i)
                        panels[1]->SetLevels(frames[2 * i], frames[2 * i + 1]);
                    for (int m = 0; m < 2; ++m) {
                        EXPECT_EQ(panels[0]->Meter(m)->LevelDB(), panels[1]->Meter(m)->LevelDB());
                        EXPECT_EQ(panels[0]->Meter(m)->PeakDB(), panels[1]->Meter(m)->PeakDB());
                        EXPECT_EQ(panels[0]->Meter(m)->LitLength(), panels[1]->Meter(m)->LitLength()) << "meter " << m;
                        EXPECT_EQ(panels[0]->Meter(m)->PeakMark(), panels[1]->Meter(m)->PeakMark());
                    }
                }
                if (attack > 0 || !hold)
                    continue;
                EXPECT_EQ(panels[0]->Meter(1)->PeakDB(), 0.0f) << "the right channel's infinity: full scale";
                EXPECT_NEAR(panels[0]->Meter(0)->PeakDB(), 20 * std::log10(0.3f * 96 / 97), 1e-4)
                    << "the left one's loudest";
            }
}

TEST_F(VclxAudioLevelTest, ScaleTicks)
{
    auto *v = new TVclxAudioLevelVolumePanel(host.get());
    v->move(50, 10);
    v->show();
    // The meter's length is 196 (198 less its border); 0 dB sits at the top
    // and every 5 dB is labelled (196·5/40 ≥ 10), with minor ticks between.
    const QImage img = shot(v->ScaleBox());
    TVclxAudioLevelPanel *m = v->Meter(0);
    ASSERT_EQ(m->MeterLength(), 196);
    const QColor ink(0, 96, 96);
    auto tickY = [&](int j) { return 1 + 196 - m->Position(-j) - 1; };
    EXPECT_EQ(at(img, 0, tickY(1)), ink);
    EXPECT_EQ(at(img, 15, tickY(1)), ink);
    EXPECT_EQ(at(img, 2, tickY(1)), QColor(0, 0, 0)); // minor stubs are 2 pixels
    EXPECT_EQ(at(img, 15, tickY(10)), ink);
    EXPECT_EQ(at(img, 0, tickY(0)), ink);
    saveArtifact(v, "VclxAudioLevelVolumePanel");
}

// The main window's level strip is 23 pixels high: with 16 for the scale the
// meters would have no room inside their borders. Both still show a level.
TEST_F(VclxAudioLevelTest, AThinStripShowsBothMeters)
{
    auto *v = new TVclxAudioLevelVolumePanel(host.get());
    v->SetOrientation(aloHorizontal);
    v->SetStereo(true);
    v->setGeometry(10, 10, 166, 23);
    v->show();
    shot(v);
    for (int step = 0; step < 10; ++step) {
        clock.advance(20);
        v->SetLevels(1.0f, 0.5f);
    }
    const QImage img = shot(v);
    saveArtifact(v, "VclxAudioLevelVolumePanel-strip");
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(m);
        const QRect r = v->Meter(m)->geometry();
        EXPECT_GE(r.height(), 4) << "room for a lit row inside the meter's border";
        // Lit LEDs: bright pixels along the middle row of the meter.
        int lit = 0;
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = at(img, x, r.center().y());
            lit += std::max({c.red(), c.green(), c.blue()}) >= 128 ? 1 : 0;
        }
        EXPECT_GT(lit, r.width() / 2) << "a loud signal lights most of the meter";
    }
    EXPECT_GE(v->ScaleBox()->height(), 8) << "the scale keeps room for its labels";
}

} // namespace
