// The DC offset filter's engine on hand-built signals and on sox material:
// an offset goes, a tone stays, a constant becomes silence, a step decays
// over the averaging length, and silence is left alone.
#include "filters/core/restoration/DCOffsetEngine.h"

#include "wavedata/SoxMaterial.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int Rate = 44100;

std::vector<TStereoFrame> Filtered(const std::vector<TStereoFrame> &In, int Frequency, int Rate_ = Rate, int Block = 4096)
{
    TDCOffsetSettings s;
    s.Frequency = Frequency;
    TDCOffsetEngine engine(s);
    TFilterFormat format;
    format.Frequency = Rate_;
    engine.Start(format);
    std::vector<TStereoFrame> out = In;
    for (size_t at = 0; at < out.size(); at += size_t(Block))
        engine.ProcessBlock(out.data() + at, int(std::min(out.size() - at, size_t(Block))));
    return out;
}

// Averaging length in frames, worked out by hand: rate / (3 * frequency),
// halves to even.
TEST(DCOffsetEngine, AveragingLength)
{
    struct Case {
        int rate, frequency;
        float frames;
    } cases[] = {{44100, 100, 147}, {44100, 5, 2940}, {44100, 10, 1470}, {48000, 10, 1600},
                 {22050, 100, 74} /* 73.5 */, {11025, 50, 74} /* 73.5 */, {8000, 100, 27} /* 26.67 */};
    for (const Case &c : cases)
        EXPECT_EQ(TDCOffsetEngine::MeanFrames(c.rate, c.frequency), c.frames) << c.rate << " " << c.frequency;
}

TEST(DCOffsetEngine, OffsetGoesToneStays)
{
    // 1 kHz at half scale over offsets of +0.25 (left) and -0.1 (right):
    // whole periods of 441 frames after the mean has settled.
    for (int frequency : {5, 10, 100}) {
        SCOPED_TRACE(frequency);
        std::vector<TStereoFrame> in(size_t(Rate) * 6);
        for (size_t i = 0; i < in.size(); ++i) {
            const float tone = 0.5f * float(std::sin(2 * M_PI * 1000.0 * double(i) / Rate));
            in[i] = {tone + 0.25f, tone - 0.1f};
        }
        const std::vector<TStereoFrame> out = Filtered(in, frequency);
        const size_t first = size_t(Rate) * 2, count = 441 * 400;
        double mean[2] = {0, 0}, power[2] = {0, 0};
        for (size_t i = first; i < first + count; ++i) {
            mean[0] += out[i].Left;
            mean[1] += out[i].Right;
            power[0] += double(out[i].Left) * out[i].Left;
            power[1] += double(out[i].Right) * out[i].Right;
        }
        for (int ch = 0; ch < 2; ++ch) {
            mean[ch] /= double(count);
            EXPECT_LT(std::fabs(mean[ch]), 1e-5) << "channel " << ch;
            const double rmsDb = 10 * std::log10(power[ch] / double(count)) - 20 * std::log10(0.5 / std::sqrt(2.0));
            // The mean takes in each new sample first, which costs the band
            // 1 / (K + 1) of its level: 0.04 dB at 100 Hz, 0.003 dB at 5 Hz.
            EXPECT_LT(std::fabs(rmsDb), 0.05) << "channel " << ch;
        }
    }
}

TEST(DCOffsetEngine, ConstantBecomesSilenceFromTheFirstFrame)
{
    std::vector<TStereoFrame> in(20000, TStereoFrame{0.3f, -0.77f});
    for (const TStereoFrame &f : Filtered(in, 10)) {
        ASSERT_EQ(f.Left, 0.0f);
        ASSERT_EQ(f.Right, 0.0f);
    }
}

TEST(DCOffsetEngine, SilenceIsLeftAlone)
{
    std::vector<TStereoFrame> in(10000, TStereoFrame{0, 0});
    for (const TStereoFrame &f : Filtered(in, 5)) {
        ASSERT_EQ(f.Left, 0.0f);
        ASSERT_EQ(f.Right, 0.0f);
    }
}

TEST(DCOffsetEngine, StepDecaysOverTheAveragingLength)
{
    // An offset step of 0.5 after silence decays to 1/e within about K
    // frames (K = 1470 at 10 Hz): (K / (K + 1))^K of the step.
    const int k = 1470, at = 5000;
    std::vector<TStereoFrame> in(20000, TStereoFrame{0, 0});
    for (size_t i = at; i < in.size(); ++i)
        in[i] = {0.5f, 0.5f};
    const std::vector<TStereoFrame> out = Filtered(in, 10);
    EXPECT_NEAR(out[at].Left, 0.5 * k / (k + 1.0), 1e-6);
    EXPECT_NEAR(out[at + k - 1].Left, 0.5 / M_E, 0.5 * 0.01);
    EXPECT_NEAR(out[at + 5 * k - 1].Left, 0.5 * std::exp(-5.0), 0.5 * std::exp(-5.0) * 0.01);
}

TEST(DCOffsetEngine, OffsetAddsNothingToMusic)
{
    // The same music with and without an offset comes out the same: the
    // offset's share of the output stays below 1e-5 of full scale.
    klstest::TempFolder dir;
    const std::vector<float> music = soxmaterial::Mixture(dir.path(), Rate, 2, 8.0);
    ASSERT_FALSE(music.empty());
    std::vector<TStereoFrame> plain(music.size() / 2), shifted(music.size() / 2);
    for (size_t i = 0; i < plain.size(); ++i) {
        plain[i] = {music[2 * i], music[2 * i + 1]};
        shifted[i] = {music[2 * i] + 0.2f, music[2 * i + 1] - 0.15f};
    }
    for (int frequency : {5, 100}) {
        SCOPED_TRACE(frequency);
        const std::vector<TStereoFrame> a = Filtered(plain, frequency), b = Filtered(shifted, frequency);
        double worst = 0;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max({worst, std::fabs(double(a[i].Left) - b[i].Left), std::fabs(double(a[i].Right) - b[i].Right)});
        EXPECT_LT(worst, 1e-5);
    }
}

TEST(DCOffsetEngine, BlockSizeDoesNotMatter)
{
    std::vector<TStereoFrame> in(30001);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = {float(std::sin(double(i) * 0.01)) + 0.1f, float(i % 97) / 97.0f};
    const std::vector<TStereoFrame> whole = Filtered(in, 20, Rate, 30001);
    for (int block : {1, 7, 4096}) {
        const std::vector<TStereoFrame> parts = Filtered(in, 20, Rate, block);
        for (size_t i = 0; i < in.size(); ++i) {
            ASSERT_EQ(parts[i].Left, whole[i].Left) << block << " " << i;
            ASSERT_EQ(parts[i].Right, whole[i].Right) << block << " " << i;
        }
    }
}

TEST(DCOffsetEngine, OnlyTheProcessedChannels)
{
    std::vector<TStereoFrame> in(5000, TStereoFrame{0.4f, 0.6f});
    TDCOffsetEngine engine;
    TFilterFormat mono;
    mono.Stereo = false;
    engine.Start(mono);
    engine.ProcessBlock(in.data(), int(in.size()));
    EXPECT_EQ(in[100].Left, 0.0f);
    EXPECT_EQ(in[100].Right, 0.6f);
    TFilterFormat right;
    right.Channel[0] = false;
    in.assign(5000, TStereoFrame{0.4f, 0.6f});
    engine.Start(right);
    engine.ProcessBlock(in.data(), int(in.size()));
    EXPECT_EQ(in[100].Left, 0.4f);
    EXPECT_EQ(in[100].Right, 0.0f);
}

TEST(DCOffsetEngine, FrequencyIsHeldToItsRange)
{
    for (auto [set, held] : {std::pair{0, 5}, {-3, 5}, {4, 5}, {5, 5}, {55, 55}, {100, 100}, {101, 100}, {5000, 100}}) {
        TDCOffsetSettings s;
        s.Frequency = set;
        EXPECT_EQ(TDCOffsetEngine(s).Settings().Frequency, held) << set;
    }
}

} // namespace
