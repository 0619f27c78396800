#include "filters/core/restoration/KlsFilterClickDetect.h"
#include "filters/core/restoration/KlsFilterClickRepair.h"

#include "filters/restoration/DeclickMaterial.h"
#include "support/TestSupport.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct TEvent {
    int32_t Start, Peak, End;
};

// Feeds Samples from frame 0 and collects the events.
std::vector<TEvent> Detect(TVirtualClickDetector &Detector, const std::vector<float> &Samples)
{
    std::vector<TEvent> events;
    Detector.Reset(0);
    for (float s : Samples) {
        if (Detector.Detect(s))
            events.push_back({Detector.EventStart(), Detector.PeakPos(), Detector.EventEnd()});
    }
    return events;
}

// Quiet noise at -60 dBFS: the background the detectors compare with.
std::vector<float> Quiet(int Frames, unsigned Seed = 1)
{
    std::vector<float> x = dsptest::RandomSignal(size_t(Frames), Seed);
    for (float &v : x)
        v *= 0.001f;
    return x;
}

// The layouts at 44.1 and 22.05 kHz as given for the detectors; their time
// constants stay the same at every rate.
TEST(ClickDetectors, SizesAt44100And22050)
{
    TClickDetector click;
    EXPECT_EQ(click.Frequency(), 44100);
    EXPECT_EQ(click.Step(), 4);
    EXPECT_EQ(click.HistoryLength(), 110);
    EXPECT_EQ(click.GetDelay(), 550);
    EXPECT_EQ(click.Lag(), 236);
    EXPECT_EQ(click.MinWidth(), 22);
    EXPECT_EQ(click.MaxWidth(), 220);

    TPopDetector pop;
    EXPECT_EQ(pop.TransformSize(), 512);
    EXPECT_EQ(pop.Step(), 32);
    EXPECT_EQ(pop.HistoryLength(), 276);
    EXPECT_EQ(pop.GetDelay(), 17664);
    EXPECT_EQ(pop.Lag(), 4672);
    EXPECT_EQ(pop.MinWidth(), 88);
    EXPECT_EQ(pop.MaxWidth(), 1323);

    pop.SetFrequency(22050);
    EXPECT_EQ(pop.TransformSize(), 256);
    EXPECT_EQ(pop.Step(), 16);
}

// At every rate the detectors work on the document's own frames: a 32-point
// click transform every 4 frames and a 512-point pop transform (256 below
// 30 kHz) every N / 16, with 10 ms and 200 ms of history counted at that
// rate.
TEST(ClickDetectors, SizesAtEveryRate)
{
    struct Case {
        int rate;
        int clickHistory, clickDelay, clickLag;
        int popN, popStep, popHistory, popDelay, popLag;
    } cases[] = {
        {22050, 55, 275, 126, 256, 16, 276, 8832, 2336},
        {48000, 120, 600, 256, 512, 32, 300, 19200, 5056},
        {88200, 220, 1100, 456, 512, 32, 551, 35264, 9056},
        {96000, 240, 1200, 496, 512, 32, 600, 38400, 9856},
        {192000, 480, 2400, 976, 512, 32, 1200, 76800, 19456},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        TClickDetector click;
        click.SetFrequency(c.rate);
        EXPECT_EQ(click.Step(), 4);
        EXPECT_EQ(click.HistoryLength(), c.clickHistory);
        EXPECT_EQ(click.GetDelay(), c.clickDelay);
        EXPECT_EQ(click.Lag(), c.clickLag);
        EXPECT_EQ(click.MinWidth(), int(std::lrint(c.rate * 0.0005)));
        EXPECT_EQ(click.MaxWidth(), int(std::lrint(c.rate * 0.005)));

        TPopDetector pop;
        pop.SetFrequency(c.rate);
        EXPECT_EQ(pop.TransformSize(), c.popN);
        EXPECT_EQ(pop.Step(), c.popStep);
        EXPECT_EQ(pop.HistoryLength(), c.popHistory);
        EXPECT_EQ(pop.GetDelay(), c.popDelay);
        EXPECT_EQ(pop.Lag(), c.popLag);
        EXPECT_EQ(pop.MinWidth(), int(std::lrint(c.rate * 0.002)));
        EXPECT_EQ(pop.MaxWidth(), int(std::lrint(c.rate * 0.03)));
    }
    // The repair's longest buffer does not grow with the rate.
    TClickRepair repair;
    repair.SetFrequency(192000);
    repair.SetBufferSize(100000);
    EXPECT_EQ(repair.BufferSize(), 4096);
}

TEST(ClickDetectors, PopThresholdIsDerivedFromTheLevel)
{
    TPopDetector pop;
    for (auto [level, active] : {std::pair{10.0f, 10.0f}, {15.0f, 42.17f}, {5.0f, 2.371f}}) {
        pop.SetThreshold(level);
        EXPECT_EQ(pop.Threshold(), level);
        EXPECT_NEAR(pop.ActiveThreshold(), active, 0.01f);
    }
    TClickDetector click;
    click.SetThreshold(7.5f);
    EXPECT_EQ(click.ActiveThreshold(), 7.5f);
}

// A spike in quiet noise: one event of at least the shortest width, starting
// half a width before its peak, the peak within half a transform of the spike.
TEST(ClickDetector, SpikeGivesOneEventAroundIt)
{
    TClickDetector click;
    std::vector<float> x = Quiet(6000);
    x[3000] = 0.5f;
    const std::vector<TEvent> events = Detect(click, x);
    ASSERT_EQ(events.size(), 1u);
    const TEvent e = events[0];
    EXPECT_LE(std::abs(e.Peak - 3000), TClickDetector::TransformSize / 2);
    const int32_t width = e.End - e.Peak;
    EXPECT_GE(width, click.MinWidth());
    EXPECT_LE(width, click.MaxWidth());
    EXPECT_EQ(e.Start, e.Peak - width / 2);
}

// Short strong clicks (1 to 8 samples, 0.3 to 0.9 of full scale) on music
// stand far above the 10 ms around them in every analysed bin: at the default
// level each one lies inside an event of its channel.
TEST(ClickDetector, FindsEveryShortClickOnMusic)
{
    klstest::TempFolder folder;
    const double seconds = 20;
    std::vector<TStereoFrame> frames = declicktest::Music(folder.path(), 44100, seconds);
    ASSERT_FALSE(frames.empty());
    const std::vector<declicktest::TClick> clicks =
        declicktest::MakeClicks(44100, seconds, 40, 23, 0.3, 0.9, 0.15, 8);
    declicktest::AddClicks(frames, clicks);
    for (int c = 0; c < 2; ++c) {
        std::vector<float> x(frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            x[i] = declicktest::Sample(frames[i], c);
        TClickDetector click;
        const std::vector<TEvent> events = Detect(click, x);
        for (const declicktest::TClick &k : clicks) {
            if (k.Channel != c)
                continue;
            const bool covered = std::any_of(events.begin(), events.end(), [&](const TEvent &e) {
                return e.Start <= k.Pos && e.End >= k.Pos + k.Width - 1;
            });
            EXPECT_TRUE(covered) << "click at " << k.Pos << ", " << k.Width << " wide, channel " << c;
        }
    }
}

// Right after a reset nothing is reported until 10 ms have been analysed.
TEST(ClickDetector, WarmUpHidesTheFirstTenMilliseconds)
{
    std::vector<float> x = Quiet(2000);
    x[150] = 0.5f;
    x[1500] = 0.5f;
    TClickDetector click;
    const std::vector<TEvent> events = Detect(click, x);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0].Peak, 1500, 16);

    click.SetWarmUp(false);
    EXPECT_EQ(Detect(click, x).size(), 2u);
}

// A thump: 10 ms of a 1 kHz tone in quiet noise.
TEST(PopDetector, FindsAThump)
{
    for (int rate : {44100, 96000}) {
        SCOPED_TRACE(rate);
        std::vector<float> x = Quiet(rate * 2);
        const int n = rate / 100, at = rate;
        for (int i = 0; i < n; ++i)
            x[size_t(at + i)] += float(0.3 * std::sin(M_PI * i / n) * std::sin(2 * M_PI * 1000.0 * i / rate));
        TPopDetector pop;
        pop.SetFrequency(rate);
        const std::vector<TEvent> events = Detect(pop, x);
        ASSERT_EQ(events.size(), 1u);
        // The strength of the band is flat over the thump: the peak lies in it.
        EXPECT_GE(events[0].Peak, at - rate / 500);
        EXPECT_LE(events[0].Peak, at + n);
    }
}

} // namespace
