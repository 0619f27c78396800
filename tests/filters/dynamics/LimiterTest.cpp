// The soft limiter: hand-computed points of its curve, samples under the
// threshold untouched, the ceiling kept on a full-scale sweep, and the
// settings its controls cannot make work.
#include "filters/core/dynamics/Limiter.h"

#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(Limiter, CurvePoints)
{
    struct Case {
        int limit, saturation;
        float in, out;
    } cases[] = {
        {70, 5, 1.0f, 0.75f},   {70, 5, -1.0f, -0.75f}, {70, 5, 0.7f, 0.7f},
        {70, 5, 0.3f, 0.3f},    {50, 25, 1.0f, 0.75f},  {75, 25, 1.0f, 1.0f},
        {2, 1, 1.0f, 0.03f},    {90, 10, 1.0f, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << "/" << c.saturation << " at " << c.in);
        TLimiter l;
        l.SetLimits(c.limit, c.saturation);
        EXPECT_NEAR(l.LimitSample(c.in), c.out, 1e-4);
    }
    // The curve leaves the threshold with slope 1.
    for (auto [limit, saturation] : {std::pair{70, 5}, {75, 25}, {50, 25}, {2, 1}, {90, 3}}) {
        SCOPED_TRACE(testing::Message() << limit << "/" << saturation);
        TLimiter l;
        l.SetLimits(limit, saturation);
        const float t = limit / 100.0f, step = 1e-5f;
        EXPECT_NEAR((l.LimitSample(t + step) - t) / step, 1.0, 0.03);
    }
    // Saturation 25 over 75: above the threshold practically a line of
    // slope 1.
    TLimiter l;
    l.SetLimits(75, 25);
    EXPECT_GT(l.Shape(), 0.999f);
    EXPECT_NEAR(l.LimitSample(0.9f), 0.9f, 1e-3);
}

TEST(Limiter, SamplesUpToTheThresholdAreUntouched)
{
    TLimiter l;
    l.SetLimits(60, 10);
    const std::vector<float> noise = dsptest::RandomSignal(100000, 3);
    for (float x : noise) {
        const float y = x * 0.6f;
        ASSERT_EQ(l.LimitSample(y), y);
    }
}

TEST(Limiter, FullScaleSweepNeverPassesTheCeiling)
{
    constexpr int rate = 44100, frames = 10 * rate;
    // A sine at full scale sweeping 20 Hz .. 20 kHz, and its negative.
    std::vector<TStereoFrame> sweep(frames);
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        const double f = 20 * std::pow(1000.0, double(i) / frames);
        phase += 2 * M_PI * f / rate;
        const float x = float(std::sin(phase));
        sweep[size_t(i)] = TStereoFrame{x, -x};
    }
    sweep[100] = TStereoFrame{1.0f, -1.0f};
    for (auto [limit, saturation] : {std::pair{70, 5}, {2, 1}, {50, 25}, {75, 25}, {98, 1}, {30, 0}}) {
        SCOPED_TRACE(testing::Message() << limit << "/" << saturation);
        TLimiter l;
        l.SetLimits(limit, saturation);
        const double ceiling = (l.Limit() + l.Saturation()) / 100.0;
        std::vector<TStereoFrame> out = sweep;
        l.ProcessStereo(out.data(), frames);
        double peak = 0;
        float last = 0;
        bool monotonic = true;
        for (int i = 0; i < frames; ++i) {
            peak = std::max({peak, double(std::fabs(out[size_t(i)].Left)), double(std::fabs(out[size_t(i)].Right))});
            ASSERT_EQ(out[size_t(i)].Right, -out[size_t(i)].Left);
        }
        EXPECT_LE(peak, ceiling + 1e-6);
        EXPECT_GE(peak, ceiling - 1e-3);
        // Louder in, louder out: the curve never bends back.
        for (int k = 0; k <= 1000; ++k) {
            const float y = l.LimitSample(k / 1000.0f);
            monotonic = monotonic && y >= last;
            last = y;
        }
        EXPECT_TRUE(monotonic);
    }
}

TEST(Limiter, ZeroSaturationCountsAsTheSmallest)
{
    TLimiter l;
    l.SetLimits(80, 0);
    EXPECT_EQ(l.Saturation(), 1);
    EXPECT_NEAR(l.LimitSample(1.0f), 0.81f, 1e-4);
    // The threshold keeps room for the saturation.
    l.SetLimits(100, 5);
    EXPECT_EQ(l.Limit(), 95);
    l.SetLimits(0, 5);
    EXPECT_EQ(l.Limit(), 2);
}

} // namespace
