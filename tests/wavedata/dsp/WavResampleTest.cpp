#include "wavedata/dsp/WavResample.h"

#include "devices/core/WavType.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using dsptest::Db;
using dsptest::Rms;
using dsptest::Sine;
using dsptest::ToneAmplitude;

std::vector<float> ResampleMono(int In, int Out, const std::vector<float> &x)
{
    TWavResample r;
    r.Stereo = false;
    r.InFrequency = In;
    r.OutFrequency = Out;
    r.Init();
    std::vector<float> y(static_cast<size_t>(x.size()) * Out / In + 2);
    y.resize(r.ResampleMono(x.data(), y.data(), static_cast<int>(x.size())));
    return y;
}

TEST(WavResample, EqualRatesCopyAndMonoFramesDuplicateLeft)
{
    TWavResample r;
    r.Stereo = false;
    r.InFrequency = r.OutFrequency = 32000;
    r.Init();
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

struct CountCase {
    int In, Out;
};

TEST(WavResample, FrameCountsFollowTheRatioInPieces)
{
    const CountCase cases[] = {{44100, 48000}, {48000, 44100}, {22050, 44100}, {44100, 8000}, {8000, 96000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.In << " -> " << c.Out);
        TWavResample r;
        r.Stereo = true;
        r.InFrequency = c.In;
        r.OutFrequency = c.Out;
        r.Init();
        std::vector<TStereoFrame> in(c.In, TStereoFrame{0.0f, 0.0f});
        std::vector<TStereoFrame> out(c.Out + 16);
        long long total = 0;
        // One second in pieces of 441 frames.
        for (int done = 0; done < c.In; done += 441) {
            const int count = std::min(441, c.In - done);
            const int n = r.ResampleStereo(in.data() + done, out.data(), count);
            EXPECT_LE(n, static_cast<long long>(count) * c.Out / c.In + 1);
            if (c.Out < c.In) {
                EXPECT_LE(n, count); // at most one frame out per frame in
            }
            total += n;
        }
        EXPECT_NEAR(total, c.Out, 1);
    }
}

// A stream converted in pieces of any size equals the stream converted at once.
TEST(WavResample, PiecesJoinWithoutSeams)
{
    for (const CountCase c : {CountCase{44100, 48000}, CountCase{48000, 44100}}) {
        SCOPED_TRACE(testing::Message() << c.In << " -> " << c.Out);
        // Logarithmic sweep from 20 Hz to 20 kHz over half a second, in stereo.
        const int frames = c.In / 2;
        std::vector<TStereoFrame> in(frames);
        for (int i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / c.In;
            const double phase = 2.0 * M_PI * 20.0 * 0.5 / std::log(1000.0) * (std::pow(1000.0, t / 0.5) - 1.0);
            in[i] = TStereoFrame{static_cast<float>(std::sin(phase)), static_cast<float>(0.5 * std::cos(phase))};
        }
        auto run = [&](const std::vector<int> &pieces) {
            TWavResample r;
            r.InFrequency = c.In;
            r.OutFrequency = c.Out;
            r.Init();
            std::vector<TStereoFrame> out(frames * 2);
            int done = 0, written = 0, k = 0;
            while (done < frames) {
                const int count = std::min(pieces[k++ % pieces.size()], frames - done);
                written += r.ResampleStereo(in.data() + done, out.data() + written, count);
                done += count;
            }
            out.resize(written);
            return out;
        };
        const auto whole = run({frames});
        const auto pieces = run({1, 7, 300, 2, 1024});
        ASSERT_EQ(whole.size(), pieces.size());
        for (size_t i = 0; i < whole.size(); ++i) {
            ASSERT_EQ(whole[i].Left, pieces[i].Left) << i;
            ASSERT_EQ(whole[i].Right, pieces[i].Right) << i;
        }
    }
}

TEST(WavResample, SilenceStaysSilentAndConstantsConverge)
{
    for (const CountCase c : {CountCase{44100, 48000}, CountCase{48000, 44100}}) {
        SCOPED_TRACE(testing::Message() << c.In << " -> " << c.Out);
        const auto silent = ResampleMono(c.In, c.Out, std::vector<float>(4000, 0.0f));
        EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float v) { return v == 0.0f; }));
        const auto constant = ResampleMono(c.In, c.Out, std::vector<float>(4000, 0.25f));
        EXPECT_EQ(constant.front(), 0.0f);
        for (size_t i = 200; i < constant.size(); ++i)
            ASSERT_NEAR(constant[i], 0.25f, 1e-5) << i;
    }
}

// Tones in the pass band keep their level; images and aliases stay well below.
TEST(WavResample, PassBandIsFlatAndImagesStayLow)
{
    const CountCase cases[] = {{44100, 48000}, {48000, 44100}, {22050, 44100}, {44100, 22050}, {8000, 44100}};
    for (const auto &c : cases) {
        const double nyquist = std::min(c.In, c.Out) / 2.0;
        for (double f : {100.0, 1000.0, 0.25 * nyquist, 0.5 * nyquist}) {
            SCOPED_TRACE(testing::Message() << c.In << " -> " << c.Out << " at " << f << " Hz");
            const auto y = ResampleMono(c.In, c.Out, Sine(c.In, f, c.In));
            const size_t skip = 2000;
            const double amplitude = ToneAmplitude(y.data() + skip, y.size() - skip, 1, f, c.Out);
            EXPECT_NEAR(Db(amplitude), 0.0, 0.1);
            // Whatever is not the tone: interpolation images and aliases.
            EXPECT_LT(Db(dsptest::ToneResidual(y.data() + skip, y.size() - skip, f, c.Out)), -40.0);
        }
    }
}

// Tones above the lower rate's Nyquist frequency are removed before they alias.
TEST(WavResample, StopBandAttenuatesAliases)
{
    struct StopCase {
        int In, Out;
        double Frequency;
        double MaxDb;
    };
    const StopCase cases[] = {
        {48000, 44100, 23152.0, -40.0},
        {44100, 22050, 13230.0, -40.0},
        {44100, 22050, 16538.0, -60.0},
        {44100, 8000, 6000.0, -40.0},
        {44100, 8000, 7600.0, -60.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.In << " -> " << c.Out << " at " << c.Frequency << " Hz");
        const auto y = ResampleMono(c.In, c.Out, Sine(c.In, c.Frequency, c.In));
        const double level = Rms(y.data() + 2000, y.size() - 2000) * std::sqrt(2.0);
        EXPECT_LT(Db(level), c.MaxDb);
    }
}

} // namespace
