#include "wavedata/core/dsp/WavResample.h"

#include "devices/core/WavType.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using dsptest::Db;
using dsptest::Rms;
using dsptest::Sine;
using dsptest::ToneAmplitude;
using dsptest::ToneResidual;

struct CountCase {
    int In, Out;
};

// The conversions a user meets most (a save or format change at another rate,
// a 96 kHz recording brought to CD rate, telephone audio brought up), and
// two whose ratio does not reduce to small numbers (a device clock a little
// off its nominal rate), which take the converter's interpolated phases.
const CountCase RateTable[] = {
    {44100, 48000}, {48000, 44100}, {96000, 44100}, {44100, 22050}, {8000, 44100}, {44100, 44056}, {44056, 48000},
};

void Prepare(TWavResample &R, const CountCase &C, bool Stereo)
{
    R.Stereo = Stereo;
    R.InFrequency = C.In;
    R.OutFrequency = C.Out;
    R.Init();
}

std::vector<float> ResampleMono(TWavResample &R, const std::vector<float> &x)
{
    std::vector<float> y(static_cast<size_t>(x.size()) * R.OutFrequency / R.InFrequency + 2);
    y.resize(R.ResampleMono(x.data(), y.data(), static_cast<int>(x.size())));
    return y;
}

std::vector<float> ResampleMono(int In, int Out, const std::vector<float> &x)
{
    TWavResample r;
    Prepare(r, {In, Out}, false);
    return ResampleMono(r, x);
}

// The middle of a converted second, clear of the start-up and of the lag.
struct Middle {
    const float *Data;
    size_t Count;
};

Middle MiddleOf(const std::vector<float> &Y)
{
    const size_t skip = Y.size() / 5;
    return {Y.data() + skip, Y.size() - 2 * skip};
}

TEST(WavResample, EqualRatesCopyAndMonoFramesDuplicateLeft)
{
    TWavResample r;
    r.Stereo = false;
    r.InFrequency = r.OutFrequency = 32000;
    r.Init();
    EXPECT_EQ(r.Lag(), 0);
    const TStereoFrame src[3] = {{0.1f, 0.9f}, {0.2f, 0.8f}, {-0.3f, 0.7f}};
    TStereoFrame dst[3] = {};
    ASSERT_EQ(r.ResampleStereo(src, dst, 3), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dst[i].Left, src[i].Left);
        EXPECT_EQ(dst[i].Right, src[i].Left);
    }
    r.Stereo = true;
    r.Init();
    ASSERT_EQ(r.ResampleStereo(src, dst, 3), 3);
    EXPECT_EQ(dst[2].Right, 0.7f);

    // Converting rates, a one-channel converter still fills both sides.
    r.Stereo = false;
    r.OutFrequency = 48000;
    r.Init();
    std::vector<TStereoFrame> in(1000, TStereoFrame{0.5f, -0.5f}), out(1600);
    const int n = r.ResampleStereo(in.data(), out.data(), 1000);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(out[i].Right, out[i].Left) << i;
    EXPECT_NEAR(out[n - 1].Left, 0.5f, 1e-4);
}

TEST(WavResample, FrameCountsFollowTheRatioInChunks)
{
    const CountCase cases[] = {{44100, 48000}, {48000, 44100}, {22050, 44100}, {44100, 8000},
                               {8000, 96000},  {96000, 44100}, {44100, 44056}, {1000, 192000}, {192000, 1000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.In << " -> " << c.Out);
        TWavResample r;
        Prepare(r, c, true);
        std::vector<TStereoFrame> in(c.In, TStereoFrame{0.0f, 0.0f});
        std::vector<TStereoFrame> out(c.Out + 16);
        long long total = 0;
        // One second in chunks of 441 frames, then frame by frame.
        int done = 0;
        while (done < c.In) {
            const int count = std::min(done < c.In / 2 ? 441 : 1, c.In - done);
            const int n = r.ResampleStereo(in.data() + done, out.data(), count);
            EXPECT_LE(n, static_cast<long long>(count) * c.Out / c.In + 1);
            if (c.Out < c.In) {
                EXPECT_LE(n, count); // at most one frame out per frame in
            }
            total += n;
            done += count;
        }
        EXPECT_NEAR(total, c.Out, 1);
    }
}

// A stream converted in chunks of any size equals the stream converted at
// once, and Init starts over from silence.
TEST(WavResample, ChunksJoinWithoutSeamsAndInitRestarts)
{
    for (const auto &c : RateTable) {
        SCOPED_TRACE(testing::Message() << c.In << " -> " << c.Out);
        // Logarithmic sweep from 20 Hz to 20 kHz over half a second, in stereo.
        const int frames = c.In / 2;
        std::vector<TStereoFrame> in(frames);
        for (int i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / c.In;
            const double phase = 2.0 * M_PI * 20.0 * 0.5 / std::log(1000.0) * (std::pow(1000.0, t / 0.5) - 1.0);
            in[i] = TStereoFrame{static_cast<float>(std::sin(phase)), static_cast<float>(0.5 * std::cos(phase))};
        }
        TWavResample r;
        r.InFrequency = c.In;
        r.OutFrequency = c.Out;
        auto run = [&](std::mt19937 *Chunks) {
            r.Init();
            std::vector<TStereoFrame> out(static_cast<size_t>(frames) * c.Out / c.In + 2);
            int done = 0, written = 0;
            std::uniform_int_distribution<int> size(1, 5000);
            while (done < frames) {
                const int count = Chunks ? std::min(size(*Chunks), frames - done) : frames;
                written += r.ResampleStereo(in.data() + done, out.data() + written, count);
                done += count;
            }
            out.resize(written);
            return out;
        };
        const auto whole = run(nullptr);
        std::mt19937 rng(7);
        const auto chunked = run(&rng);
        ASSERT_EQ(whole.size(), chunked.size());
        for (size_t i = 0; i < whole.size(); ++i) {
            ASSERT_EQ(whole[i].Left, chunked[i].Left) << i;
            ASSERT_EQ(whole[i].Right, chunked[i].Right) << i;
        }
    }
}

TEST(WavResample, SilenceStaysSilentAndConstantsConverge)
{
    for (const auto &c : RateTable) {
        SCOPED_TRACE(testing::Message() << c.In << " -> " << c.Out);
        const auto silent = ResampleMono(c.In, c.Out, std::vector<float>(4000, 0.0f));
        EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float v) { return v == 0.0f; }));
        const auto constant = ResampleMono(c.In, c.Out, std::vector<float>(4000, 0.25f));
        // It rises out of silence: the first frame holds only the filter's
        // far end.
        EXPECT_LT(std::fabs(constant.front()), 1e-5);
        for (size_t i = 1000; i < constant.size(); ++i)
            ASSERT_NEAR(constant[i], 0.25f, 1e-6) << i;
    }
}

// Tones up to 0.9 of the lower rate's Nyquist frequency keep their level
// within 0.1 dB, and whatever else comes out beside them (images of the
// input spectrum, aliases, rounding noise) stays 90 dB below.
TEST(WavResample, PassBandIsFlatAndImagesStayBelow90Db)
{
    for (const auto &c : RateTable) {
        const double nyquist = std::min(c.In, c.Out) / 2.0;
        for (double share : {0.01, 0.1, 0.3, 0.5, 0.7, 0.8, 0.85, 0.9}) {
            const double f = share * nyquist;
            SCOPED_TRACE(testing::Message() << c.In << " -> " << c.Out << " at " << f << " Hz");
            const auto y = ResampleMono(c.In, c.Out, Sine(c.In, f, c.In));
            const Middle m = MiddleOf(y);
            EXPECT_NEAR(Db(ToneAmplitude(m.Data, m.Count, 1, f, c.Out)), 0.0, 0.1);
            EXPECT_LT(Db(ToneResidual(m.Data, m.Count, f, c.Out)), -90.0);
        }
    }
}

// Tones from the lower rate's Nyquist frequency up to the input's own are
// removed before they alias: the whole output stays 90 dB below them, and so
// does the level at the frequency they would fold to.
TEST(WavResample, TonesAboveTheLowerNyquistDoNotAlias)
{
    for (const auto &c : RateTable) {
        if (c.Out >= c.In)
            continue;
        const double nyquist = c.Out / 2.0;
        for (double share : {0.0, 0.01, 0.05, 0.2, 0.5, 0.9, 0.99}) {
            const double f = nyquist + share * (c.In / 2.0 - nyquist);
            const double alias = c.Out - f;
            SCOPED_TRACE(testing::Message() << c.In << " -> " << c.Out << " at " << f << " Hz");
            const auto y = ResampleMono(c.In, c.Out, Sine(c.In, f, c.In));
            const Middle m = MiddleOf(y);
            EXPECT_LT(Db(Rms(m.Data, m.Count) * std::sqrt(2.0)), -90.0);
            EXPECT_LT(Db(ToneAmplitude(m.Data, m.Count, 1, alias, c.Out)), -90.0);
        }
    }
}

// Output frame j holds the input at frame (j - Lag) · In / Out: a click at
// input frame N comes out centred (its centre of mass) on output frame
// N · Out / In + Lag, and a tone comes out in phase with its own continuation.
TEST(WavResample, OutputLagsByLagFrames)
{
    for (const auto &c : RateTable) {
        SCOPED_TRACE(testing::Message() << c.In << " -> " << c.Out);
        TWavResample r;
        Prepare(r, c, false);
        const int lag = r.Lag();
        // Half the filter's length: no more than 64 periods of the lower rate.
        EXPECT_GT(lag, 0);
        EXPECT_LE(lag, 64.0 * c.Out / std::min(c.In, c.Out) + 1.0);

        const int n = 1000;
        std::vector<float> click(4000, 0.0f);
        click[n] = 1.0f;
        const auto y = ResampleMono(r, click);
        double sum = 0.0, moment = 0.0;
        for (size_t j = 0; j < y.size(); ++j) {
            sum += y[j];
            moment += y[j] * static_cast<double>(j);
        }
        EXPECT_NEAR(moment / sum, static_cast<double>(n) * c.Out / c.In + lag, 0.01);

        const double f = 0.3 * std::min(c.In, c.Out) / 2.0;
        r.Init();
        const auto tone = ResampleMono(r, Sine(c.In, f, c.In));
        double worst = 0.0;
        for (size_t j = tone.size() / 4; j < tone.size() * 3 / 4; ++j) {
            const double t = (static_cast<double>(j) - lag) / c.Out;
            worst = std::max(worst, std::fabs(tone[j] - std::sin(2.0 * M_PI * f * t)));
        }
        EXPECT_LT(Db(worst), -85.0);
    }
}

// A logarithmic sweep through the pass band keeps its level all the way: the
// envelope measured over 50 ms windows, the output's taken Lag frames later.
TEST(WavResample, SweepKeepsItsLevelThroughThePassBand)
{
    for (const auto &c : RateTable) {
        SCOPED_TRACE(testing::Message() << c.In << " -> " << c.Out);
        const double seconds = 2.0, f0 = 50.0, f1 = 0.9 * std::min(c.In, c.Out) / 2.0;
        std::vector<float> x(static_cast<size_t>(c.In * seconds));
        const double k = std::log(f1 / f0) / seconds;
        for (size_t i = 0; i < x.size(); ++i) {
            const double t = static_cast<double>(i) / c.In;
            x[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * f0 * (std::exp(k * t) - 1.0) / k));
        }
        TWavResample r;
        Prepare(r, c, false);
        const auto y = ResampleMono(r, x);
        const double window = 0.05;
        double worst = 0.0;
        for (double t = 0.1; t + window < seconds - 0.05; t += window) {
            const size_t in = static_cast<size_t>(t * c.In), out = static_cast<size_t>(t * c.Out) + r.Lag();
            const double level = Rms(y.data() + out, static_cast<size_t>(window * c.Out)) /
                                 Rms(x.data() + in, static_cast<size_t>(window * c.In));
            worst = std::max(worst, std::fabs(Db(level)));
        }
        EXPECT_LT(worst, 0.1);
    }
}

} // namespace
