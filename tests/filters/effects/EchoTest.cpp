// The echo measured from clicks: where each echo lands (to the frame) and how
// loud, at any rate up to the longest delay, in the three routings.
#include "filters/core/effects/Echo.h"

#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

double Gain(double Db)
{
    return std::pow(10.0, Db / 20.0);
}

// The output of Frames frames with a click of 1 at frame 100 on the chosen
// channels.
std::vector<TStereoFrame> Clicked(const TEchoSettings &Settings, int Rate, int Frames, bool Left, bool Right)
{
    TEchoProcessor e;
    e.SetFrequency(Rate);
    e.SetSettings(Settings);
    std::vector<TStereoFrame> f(Frames, TStereoFrame{0.0f, 0.0f});
    f[100] = {Left ? 1.0f : 0.0f, Right ? 1.0f : 0.0f};
    e.ProcessStereo(f.data(), Frames);
    return f;
}

// Frames of Channel (0 left) whose level is above Floor, with their values.
std::vector<std::pair<int, double>> Peaks(const std::vector<TStereoFrame> &F, int Channel, double Floor)
{
    std::vector<std::pair<int, double>> p;
    for (size_t i = 0; i < F.size(); ++i) {
        const double v = Channel == 0 ? F[i].Left : F[i].Right;
        if (std::fabs(v) > Floor)
            p.emplace_back(int(i), v);
    }
    return p;
}

TEST(Echo, StereoRoutingEchoesEachSideAtItsDelay)
{
    // Defaults: echo 1 (500 ms) at -10 dB on the left, echo 2 (250 ms) on
    // the right, each repeat half as loud as the one before.
    constexpr int Rate = 44100;
    TEchoSettings s;
    s.Mode = 2;
    const std::vector<TStereoFrame> l = Clicked(s, Rate, 2 * Rate, true, false);
    const auto pl = Peaks(l, 0, 1e-3);
    ASSERT_EQ(pl.size(), 4u);
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(pl[k].first, 100 + k * Rate / 2) << k;
        EXPECT_NEAR(pl[k].second, Gain(-10) * std::pow(0.5, k - 1), 1e-6) << k;
    }
    EXPECT_TRUE(Peaks(l, 1, 1e-4).empty()); // -90 dB on the other side

    const std::vector<TStereoFrame> r = Clicked(s, Rate, Rate, false, true);
    const auto pr = Peaks(r, 1, 1e-3);
    ASSERT_EQ(pr.size(), 4u);
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(pr[k].first, 100 + k * Rate / 4) << k;
        EXPECT_NEAR(pr[k].second, Gain(-10) * std::pow(0.5, k - 1), 1e-6) << k;
    }
}

TEST(Echo, LongestDelayFitsAtEveryRate)
{
    // 1000 ms at 48, 96 and 192 kHz lands exactly one second later.
    for (int rate : {8000, 44100, 48000, 96000, 192000}) {
        TEchoSettings s;
        s.Mode = 2;
        s.Delay1 = 1000;
        s.Feedback1 = 0;
        s.LVolume1 = 0;
        const auto p = Peaks(Clicked(s, rate, 2 * rate + 200, true, false), 0, 1e-3);
        ASSERT_EQ(p.size(), 2u) << rate;
        EXPECT_EQ(p[1].first, 100 + rate) << rate;
        EXPECT_NEAR(p[1].second, 1.0, 1e-6) << rate;
    }
}

TEST(Echo, NoDelayMeansNoLaterCopy)
{
    // 0 ms: the unit's copy sounds with the click itself, even with full
    // feedback, and never again.
    for (int mode : {0, 1, 2}) {
        TEchoSettings s;
        s.Mode = mode;
        s.Delay1 = 0;
        s.Delay2 = 0;
        s.Feedback1 = s.Feedback2 = 100;
        s.LVolume1 = 0;
        s.LVolume2 = -90;
        const auto p = Peaks(Clicked(s, 44100, 3 * 44100, true, true), 0, 1e-6);
        ASSERT_EQ(p.size(), 1u) << mode;
        EXPECT_EQ(p[0].first, 100);
        EXPECT_NEAR(p[0].second, 2.0 + Gain(-90), 1e-6) << mode;
    }
}

TEST(Echo, LinkedRoutingRepeatsTheFirstEchoAfterTheSecondDelay)
{
    constexpr int Rate = 44100;
    TEchoSettings s;
    s.Mode = 1;
    s.Delay1 = 100;
    s.Delay2 = 30;
    s.Feedback1 = s.Feedback2 = 0;
    s.LVolume1 = s.LVolume2 = 0;
    s.RVolume1 = s.RVolume2 = -90;
    const auto p = Peaks(Clicked(s, Rate, Rate, true, true), 0, 1e-3);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[1].first, 100 + Rate / 10);
    EXPECT_EQ(p[2].first, 100 + Rate / 10 + int(std::nearbyint(0.03 * Rate)));
    EXPECT_NEAR(p[1].second, 1.0, 1e-6);
    EXPECT_NEAR(p[2].second, 1.0, 1e-6);
}

TEST(Echo, MasterVolumeScalesTheDrySignalToo)
{
    TEchoSettings s;
    s.MasterVolume = -6;
    const auto p = Peaks(Clicked(s, 44100, 200, true, true), 0, 1e-3);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(p[0].second, Gain(-6), 1e-6);
    s.MasterVolume = -7; // only -6 and 0 exist
    s.Normalize();
    EXPECT_EQ(s.MasterVolume, 0);
}

} // namespace
