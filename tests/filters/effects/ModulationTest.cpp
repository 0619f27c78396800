// The stereo expander's mid and side gains, and the vibrato and tremolo
// measured from their output: the vibrato's rate and depth from the
// instantaneous frequency of a tone, its latency from the tone's phase, the
// tremolo's gain from a steady level.
#include "filters/core/effects/StereoExpander.h"
#include "filters/core/effects/VibratoTremolo.h"

#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr int ModulationRate = 44100;

TEST(StereoExpander, MidAndSideGainsFollowTheWidth)
{
    // Gains of L + R and of L - R: 2 (1 - w) k and 2 w k, with the make-up
    // k = 1 from the middle on and w + 0.5 below it.
    struct TCase {
        int Value;
        double Mid, Side;
    } cases[] = {{50, 1.0, 1.0}, {0, 1.0, 0.0}, {100, 0.0, 2.0}, {25, 1.125, 0.375}, {80, 0.4, 1.6}};
    const std::vector<float> a = dsptest::Sine(1000, 440, ModulationRate, 0.5), b = dsptest::RandomSignal(1000, 2);
    for (const TCase &c : cases) {
        TStereoExpander e;
        e.SetSettings({c.Value});
        std::vector<TStereoFrame> f(a.size());
        for (size_t i = 0; i < a.size(); ++i)
            f[i] = {a[i], 0.4f * b[i]};
        e.ProcessStereo(f.data(), int(f.size()));
        for (size_t i = 0; i < a.size(); ++i) {
            const double m = a[i] + 0.4 * b[i], s = a[i] - 0.4 * b[i];
            ASSERT_NEAR(f[i].Left + f[i].Right, c.Mid * m, 1e-5) << c.Value;
            ASSERT_NEAR(f[i].Left - f[i].Right, c.Side * s, 1e-5) << c.Value;
        }
    }
    // Position 50 leaves a stereo signal exactly as it was.
    TStereoExpander e;
    TStereoFrame f{0.3f, -0.7f};
    e.ProcessStereo(&f, 1);
    EXPECT_EQ(f.Left, 0.3f);
    EXPECT_EQ(f.Right, -0.7f);
}

// Instantaneous frequency (Hz) of a tone near F0 in Y: the tone shifted to
// 0 Hz, averaged three times over 10 ms (which removes its image at 2 F0 and
// keeps swings of a few Hz), and the phase step per frame.
std::vector<double> InstantaneousFrequency(const std::vector<float> &Y, double F0)
{
    const size_t avg = ModulationRate / 100;
    std::vector<std::complex<double>> z(Y.size());
    for (size_t i = 0; i < Y.size(); ++i)
        z[i] = double(Y[i]) * std::polar(1.0, -2.0 * M_PI * F0 * double(i) / ModulationRate);
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<std::complex<double>> m(z.size() - avg + 1);
        std::complex<double> sum = 0.0;
        for (size_t i = 0; i < z.size(); ++i) {
            sum += z[i];
            if (i >= avg)
                sum -= z[i - avg];
            if (i + 1 >= avg)
                m[i + 1 - avg] = sum / double(avg);
        }
        z.swap(m);
    }
    std::vector<double> f(z.size() - 1);
    for (size_t i = 1; i < z.size(); ++i)
        f[i - 1] = F0 + std::arg(z[i] * std::conj(z[i - 1])) * ModulationRate / (2.0 * M_PI);
    return f;
}

TEST(Vibrato, RateAndDepthFromTheInstantaneousFrequency)
{
    // A delay swinging by A frames at rate r moves a tone's frequency by
    // f0 · 2π A r / fs at most; with A = fs · period · δ · 0.1 and
    // δ = 1 - 1 / (1 + depth) that is f0 · 0.2π δ.
    constexpr double F0 = 1000.0;
    struct TCase {
        int Depth, Period;
    } cases[] = {{20, 333}, {100, 200}, {5, 500}};
    for (const TCase &c : cases) {
        TVibratoTremolo v;
        TVibratoTremoloSettings s;
        s.VibratoDepth = c.Depth;
        s.VibratoPeriod = c.Period;
        v.SetSettings(s);
        std::vector<float> x = dsptest::Sine(4 * ModulationRate, F0, ModulationRate, 0.5);
        std::vector<TStereoFrame> f = dsptest::ToFrames(x, 1);
        v.ProcessStereo(f.data(), int(f.size()));
        std::vector<float> y(f.size());
        for (size_t i = 0; i < f.size(); ++i)
            y[i] = f[i].Left;
        std::vector<double> fi = InstantaneousFrequency(y, F0);
        fi.erase(fi.begin(), fi.begin() + ModulationRate / 4); // the delay line filling

        double mean = 0.0;
        for (double v : fi)
            mean += v;
        mean /= fi.size();
        double sq = 0.0;
        for (double v : fi)
            sq += (v - mean) * (v - mean);
        const double peak = std::sqrt(2.0 * sq / fi.size());
        const double delta = 1.0 - 1.0 / (1.0 + c.Depth / 1000.0);
        EXPECT_NEAR(peak, F0 * 0.2 * M_PI * delta, 0.05 * F0 * 0.2 * M_PI * delta) << c.Depth;
        EXPECT_NEAR(mean, F0, 1.0) << c.Depth; // over a part of a swing more or less

        // Rate: rising crossings of the deviation, first to last.
        std::vector<double> ups;
        for (size_t i = 1; i < fi.size(); ++i)
            if (fi[i - 1] < mean && fi[i] >= mean)
                ups.push_back(i - 1 + (mean - fi[i - 1]) / (fi[i] - fi[i - 1]));
        ASSERT_GE(ups.size(), 3u) << c.Depth;
        const double period = (ups.back() - ups.front()) / (ups.size() - 1) / ModulationRate;
        EXPECT_NEAR(period, c.Period / 1000.0, 0.002) << c.Depth;
    }
}

TEST(Vibrato, DelayLinesAndLatency)
{
    // 2 % at 3 Hz: a swing of 44100 · 0.333 · (1 - 1/1.02) · 0.1 = 28.8
    // frames, lines of 66, centre 33.
    TVibratoTremolo v;
    EXPECT_NEAR(v.Amplitude(), 44100 * 0.333 * (1 - 1 / 1.02) * 0.1, 1e-9);
    EXPECT_EQ(v.LineSize(), 66);
    EXPECT_EQ(v.CentreTap(), 33);

    // The latency it reports is the middle of the swing: a 500 Hz tone,
    // taken that many frames back, is in phase with its input on average
    // over whole swings.
    constexpr double F0 = 500.0;
    const int d = v.GetSampleDelay();
    const std::vector<float> x = dsptest::Sine(3 * ModulationRate, F0, ModulationRate, 0.5);
    std::vector<TStereoFrame> f = dsptest::ToFrames(x, 1);
    v.ProcessStereo(f.data(), int(f.size()));
    const int period = int(std::nearbyint(ModulationRate * 0.333));
    std::complex<double> sum = 0.0;
    for (int i = ModulationRate / 4; i < ModulationRate / 4 + 6 * period; ++i) {
        const std::complex<double> in = std::polar(1.0, 2.0 * M_PI * F0 * i / ModulationRate - M_PI / 2);
        const double out = f[i + d].Left / 0.5;
        sum += out * std::conj(in);
    }
    const double lagFrames = -std::arg(sum) / (2.0 * M_PI * F0) * ModulationRate;
    EXPECT_NEAR(lagFrames, 0.0, 0.25);

    // Vibrato off: no lines, no latency.
    TVibratoTremoloSettings s;
    s.Vibrato = false;
    s.Tremolo = true;
    v.SetSettings(s);
    EXPECT_EQ(v.GetSampleDelay(), 0);
    EXPECT_EQ(v.LineSize(), 0);
}

TEST(Tremolo, GainSwingsFromOneDownByTheDepth)
{
    for (int depth : {100, 50, 25}) {
        TVibratoTremolo v;
        TVibratoTremoloSettings s;
        s.Vibrato = false;
        s.Tremolo = true;
        s.TremoloDepth = depth;
        s.TremoloPeriod = 200;
        v.SetSettings(s);
        std::vector<TStereoFrame> f(ModulationRate, TStereoFrame{1.0f, 1.0f});
        v.ProcessStereo(f.data(), ModulationRate);
        const int period = int(std::nearbyint(ModulationRate * 0.2));
        std::vector<int> minima;
        double lo = 1.0, hi = 0.0;
        for (int i = 1; i + 1 < ModulationRate; ++i) {
            lo = std::min(lo, double(f[i].Left));
            hi = std::max(hi, double(f[i].Left));
            if (f[i].Left < f[i - 1].Left && f[i].Left <= f[i + 1].Left)
                minima.push_back(i);
        }
        EXPECT_NEAR(lo, 1.0 - depth / 100.0, 1e-6) << depth;
        EXPECT_NEAR(hi, 1.0, 1e-6) << depth;
        ASSERT_EQ(minima.size(), 5u) << depth;
        for (size_t k = 1; k < minima.size(); ++k)
            EXPECT_EQ(minima[k] - minima[k - 1], period) << depth;
    }
}

TEST(VibratoTremolo, SettingsAsTheControlsShowThem)
{
    // Periods become what their shown frequency (tenths of a Hz) gives back;
    // below 50 ms counts as 50 ms.
    TVibratoTremoloSettings s;
    s.VibratoPeriod = 333;
    s.TremoloPeriod = 10;
    s.VibratoDepth = 500;
    s.Normalize();
    EXPECT_EQ(s.VibratoPeriod, 333);
    EXPECT_EQ(s.TremoloPeriod, 50);
    EXPECT_EQ(s.VibratoDepth, 200);
    s.VibratoPeriod = 7000; // 0.1 Hz at the slowest
    s.Normalize();
    EXPECT_EQ(s.VibratoPeriod, 10000);
}

} // namespace
