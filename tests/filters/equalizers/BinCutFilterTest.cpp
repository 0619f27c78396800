// The rumble and notch filters over real wave stores, measured with tones:
// what lies in a cut band goes, what lies beside it stays, in line with the
// input; notched harmonics stop below half the rate.
#include "filters/core/equalizers/BinCutFilter.h"

#include "DocTestSupport.h"
#include "support/TestSupport.h"
#include "wavedata/dsp/DspTestUtil.h"

#include "filters/core/framework/FilterRangeRun.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace doctest;

namespace {

constexpr int BinCutRate = 44100;

// Left channel of the store after running Filter over frames Start..End.
std::vector<float> RunOverStore(TBinCutFilter &Filter, const std::vector<float> &Input, int32_t Start, int32_t End,
                                int SampleRate = BinCutRate)
{
    TWavTmp store;
    if (!OpenWaveTempBuffer(&store, nullptr))
        return {};
    const std::vector<TStereoFrame> frames = dsptest::ToFrames(Input, 1);
    store.WriteFrames(0, int(frames.size()), frames.data());
    TFilterFormat format;
    format.Frequency = SampleRate;
    TFilterRangeRun run(Filter, format);
    if (run.Run(store, Start, End) != TFilterRunResult::Done)
        return {};
    std::vector<TStereoFrame> out(frames.size());
    store.ReadFrames(0, int(out.size()), out.data());
    std::vector<float> left(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        left[i] = out[i].Left;
    return left;
}

std::vector<float> Sum(const std::vector<std::pair<double, double>> &Tones, int Frames)
{
    std::vector<float> x(static_cast<size_t>(Frames), 0.0f);
    for (const auto &[hz, amplitude] : Tones) {
        const std::vector<float> t = dsptest::Sine(size_t(Frames), hz, BinCutRate, amplitude);
        for (int i = 0; i < Frames; ++i)
            x[size_t(i)] += t[size_t(i)];
    }
    return x;
}

// dB the tone at Hz lost, measured over the middle of the range.
double LossDb(const std::vector<float> &In, const std::vector<float> &Out, double Hz)
{
    const size_t from = In.size() / 4, count = In.size() / 2;
    return dsptest::Db(dsptest::ToneAmplitude(In.data() + from, count, 1, Hz, BinCutRate) /
                       std::max(dsptest::ToneAmplitude(Out.data() + from, count, 1, Hz, BinCutRate), 1e-12));
}

class NotchFilter : public DocTest {};

TEST_F(NotchFilter, HumAndItsHarmonicsGoATonePasses)
{
    // 50 Hz hum with four harmonics under a 1 kHz tone; notch 45..55 Hz
    // with four harmonics: each hum line loses at least 30 dB, the tone
    // changes by less than 0.1 dB.
    const int frames = 8 * BinCutRate;
    const std::vector<float> input =
        Sum({{50, 0.1}, {100, 0.05}, {150, 0.05}, {200, 0.03}, {250, 0.02}, {1000, 0.3}}, frames);
    TNotchFilter notch;
    TNotchFilterSettings s;
    s.Harmonics = 4;
    notch.SetSettings(s);
    const std::vector<float> out = RunOverStore(notch, input, 0, frames - 1);
    ASSERT_EQ(out.size(), input.size());
    for (double hz : {50.0, 100.0, 150.0, 200.0, 250.0}) {
        const double loss = LossDb(input, out, hz);
        std::printf("[ figures  ] notch: %3.0f Hz hum down by %.1f dB\n", hz, loss);
        EXPECT_GE(loss, 30.0) << hz;
    }
    const double tone = LossDb(input, out, 1000);
    std::printf("[ figures  ] notch: 1 kHz tone changed by %.3f dB\n", tone);
    EXPECT_LT(std::fabs(tone), 0.1);
}

TEST_F(NotchFilter, HarmonicsStopBelowHalfTheRate)
{
    // 99 harmonics of 50 Hz at 8 kHz would reach 5 kHz; only those below
    // 4 kHz have bins.
    TNotchFilter notch;
    TNotchFilterSettings s;
    s.Harmonics = 99;
    notch.SetSettings(s);
    const auto bands = notch.CutBands(8000);
    EXPECT_EQ(bands.size(), size_t(79)); // 79 · 50 Hz = 3950 Hz
    for (const auto &[first, last] : bands) {
        EXPECT_LE(first, last);
        EXPECT_LT(last, notch.Size());
    }
    EXPECT_EQ(notch.CutBands(BinCutRate).size(), size_t(100));

    // The whole run at 8 kHz: a 3990 Hz tone beside the last notched band
    // passes.
    const int frames = 3 * 8000;
    std::vector<float> input(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        input[size_t(i)] = float(0.3 * std::sin(2 * M_PI * 3990.0 * i / 8000));
    const std::vector<float> out = RunOverStore(notch, input, 0, frames - 1, 8000);
    ASSERT_EQ(out.size(), input.size());
    const double in = dsptest::ToneAmplitude(input.data() + 8000, 8000, 1, 3990, 8000);
    const double got = dsptest::ToneAmplitude(out.data() + 8000, 8000, 1, 3990, 8000);
    EXPECT_NEAR(dsptest::Db(got / in), 0.0, 0.1);
}

TEST_F(NotchFilter, BandNarrowerThanTheEdgesLoadsOneHertzWide)
{
    klstest::TempFolder dir;
    const QString file = dir.file(QStringLiteral("kls.ini"));
    ASSERT_TRUE(klstest::writeAll(file, "[NotchFilter]\nLoFrequency=60\nHiFrequency=50\nHarmonics=0\n"));
    TIniFile ini(file);
    TNotchFilterSettings s;
    s.Load(ini, QStringLiteral("NotchFilter"));
    EXPECT_EQ(s.LoFrequency, 60);
    EXPECT_EQ(s.HiFrequency, 61);
    TNotchFilter notch;
    notch.SetSettings(s);
    EXPECT_EQ(notch.CutBands(BinCutRate).size(), size_t(1)) << "harmonics 0: the fundamental only";
}

class RumbleFilter : public DocTest {};

TEST_F(RumbleFilter, SweepBelowTheCutGoesAboveStaysInLine)
{
    // Rumble cut at 30 Hz: tones at 10 and 20 Hz lose at least 30 dB; tones
    // from 60 Hz up change by less than 0.1 dB and come back in line.
    struct Case {
        double hz;
        double minLoss, maxLoss;
    } cases[] = {{10, 30, 400}, {20, 30, 400}, {60, -0.1, 0.1}, {100, -0.1, 0.1}, {1000, -0.1, 0.1},
                 {10000, -0.1, 0.1}};
    const int frames = 8 * BinCutRate;
    TRumbleFilter rumble;
    EXPECT_EQ(rumble.CutBands(BinCutRate), (std::vector<std::pair<int, int>>{{0, 10}})); // 0..10 of 2.7 Hz
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hz);
        const std::vector<float> input = Sum({{c.hz, 0.3}}, frames);
        const std::vector<float> out = RunOverStore(rumble, input, 0, frames - 1);
        ASSERT_EQ(out.size(), input.size());
        const double loss = LossDb(input, out, c.hz);
        std::printf("[ figures  ] rumble 30 Hz: %5.0f Hz tone down by %.2f dB\n", c.hz, loss);
        EXPECT_GE(loss, c.minLoss);
        EXPECT_LE(loss, c.maxLoss);
        if (c.hz >= 60) {
            double worst = 0.0;
            for (int i = BinCutRate; i < frames - BinCutRate; ++i)
                worst = std::max(worst, double(std::fabs(out[size_t(i)] - input[size_t(i)])));
            EXPECT_LT(worst, 0.3 * 0.01);
        }
    }
}

TEST_F(RumbleFilter, OnlyTheRangeIsWritten)
{
    const int frames = 3 * BinCutRate;
    const std::vector<float> input = Sum({{15, 0.3}, {440, 0.2}}, frames);
    TRumbleFilter rumble;
    const std::vector<float> out = RunOverStore(rumble, input, 20000, 100000);
    ASSERT_EQ(out.size(), input.size());
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 20000, input.begin()));
    EXPECT_TRUE(std::equal(out.begin() + 100001, out.end(), input.begin() + 100001));
}

} // namespace
