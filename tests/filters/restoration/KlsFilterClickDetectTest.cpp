#include "filters/core/restoration/KlsFilterClickDetect.h"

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

TEST(ClickDetectors, TimeConstantsFollowTheRate)
{
    for (int rate : {22050, 44100, 48000, 88200, 96000, 192000}) {
        SCOPED_TRACE(rate);
        const double r = rate;
        TClickDetector click;
        click.SetFrequency(rate);
        // 10 ms of history, events of 0.5 to 5 ms, a transform of about 0.7 ms
        // analysed every eighth of it.
        const int frames = click.Step() * click.Decimation();
        EXPECT_NEAR(click.HistoryLength() * frames / r, 0.010, 0.0001);
        EXPECT_NEAR(click.GetDelay() / r, 0.0125, 0.0001);
        EXPECT_NEAR(click.MinWidth() / r, 0.0005, 0.51 / r);
        EXPECT_NEAR(click.MaxWidth() / r, 0.005, 0.51 / r);
        if (rate >= 44100) {
            EXPECT_GT(TClickDetector::TransformSize * click.Decimation() / r, 0.00065);
            EXPECT_LT(TClickDetector::TransformSize * click.Decimation() / r, 0.00075);
        }
        EXPECT_EQ(click.Step(), TClickDetector::TransformSize / 8);

        TPopDetector pop;
        pop.SetFrequency(rate);
        EXPECT_NEAR(pop.HistoryLength() * pop.Step() * pop.Decimation() / r, 0.2, 0.001);
        EXPECT_NEAR(pop.MinWidth() / r, 0.002, 0.51 / r);
        EXPECT_NEAR(pop.MaxWidth() / r, 0.030, 0.51 / r);
        EXPECT_GT(pop.TransformSize() * pop.Decimation() / r, 0.0105);
        EXPECT_LT(pop.TransformSize() * pop.Decimation() / r, 0.0117);
    }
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
