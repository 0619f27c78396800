// The FFT dynamic noise reduction: transform size and searched bands by
// rate, the output in line with the input over a store (bypass and extract
// add up to the input), hiss taken out of a steady tone, the real-time
// calls whatever the block size, and finite output for bad settings.
#include "filters/core/restoration/FftDnrFilter.h"

#include "DocTestSupport.h"
#include "support/TestSupport.h"

#include "filters/core/framework/FilterRangeRun.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace doctest;

namespace {

// A tone in both channels plus independent white noise.
std::vector<TStereoFrame> ToneAndHiss(int Frames, int Rate, double Hz, double Tone, double Hiss, unsigned Seed)
{
    std::mt19937 rng(Seed);
    std::normal_distribution<float> g(0.0f, float(Hiss));
    std::vector<TStereoFrame> v(static_cast<size_t>(Frames));
    for (int i = 0; i < Frames; ++i) {
        const float s = float(Tone * std::sin(2 * M_PI * Hz * i / Rate));
        v[size_t(i)] = TStereoFrame{s + g(rng), s + g(rng)};
    }
    return v;
}

double ErrorDb(const std::vector<TStereoFrame> &Got, const std::vector<TStereoFrame> &Want, int From, int To)
{
    double err = 0.0, ref = 0.0;
    for (int i = From; i < To; ++i) {
        err += std::pow(double(Got[i].Left) - Want[i].Left, 2) + std::pow(double(Got[i].Right) - Want[i].Right, 2);
        ref += std::pow(double(Want[i].Left), 2) + std::pow(double(Want[i].Right), 2);
    }
    return 10.0 * std::log10(std::max(err, 1e-30) / std::max(ref, 1e-30));
}

std::vector<TStereoFrame> RunOverStore(const std::vector<TStereoFrame> &Input, TFFTDNRFilter &Filter,
                                       const TFilterFormat &Format, int32_t Start, int32_t End)
{
    TWavTmp store;
    if (!OpenWaveTempBuffer(&store, nullptr))
        return {};
    store.WriteFrames(0, int(Input.size()), Input.data());
    TFilterRangeRun run(Filter, Format);
    if (run.Run(store, Start, End) != TFilterRunResult::Done)
        return {};
    std::vector<TStereoFrame> out(Input.size());
    store.ReadFrames(0, int(out.size()), out.data());
    return out;
}

TEST(FFTDNRFilter, TransformSizeAndSearchedBandsFollowTheRate)
{
    struct Case {
        int rate, size, lo, hi;
    } cases[] = {{48000, 2048, 4, 12}, {44100, 2048, 4, 12}, {96000, 2048, 4, 12}, {32000, 1024, 3, 11},
                 {22050, 1024, 3, 11}, {16000, 512, 2, 5},   {8000, 512, 2, 5}};
    for (const Case &c : cases) {
        TFFTDNRFilter f;
        f.SetFrequency(c.rate);
        EXPECT_EQ(f.Size(), c.size) << c.rate;
        EXPECT_EQ(f.LoKHz(), c.lo) << c.rate;
        EXPECT_EQ(f.HiKHz(), c.hi) << c.rate;
        EXPECT_EQ(f.GetDelaySize(), 2 * c.size);
    }
}

class FFTDNRFilterRun : public DocTest {};

TEST_F(FFTDNRFilterRun, BypassAndExtractAddUpToTheInputInLine)
{
    // Bypass gives the delayed input, which the run writes back in line:
    // the store is unchanged. Extract gives the delayed input minus the
    // result: with the result it adds up to the input.
    const int rate = 44100, frames = 5 * rate;
    const std::vector<TStereoFrame> input = ToneAndHiss(frames, rate, 440, 0.3, 0.01, 1);
    const int32_t start = rate, end = 4 * rate;
    TFilterFormat format;

    TFFTDNRFilter bypass;
    bypass.ByPass = true;
    EXPECT_TRUE(SameFrames(RunOverStore(input, bypass, format, start, end), input));

    TFFTDNRFilter plain;
    const std::vector<TStereoFrame> result = RunOverStore(input, plain, format, start, end);
    TFFTDNRFilter extract;
    TFFTDNRFilterSettings s;
    s.ExtractNoise = true;
    extract.SetSettings(s);
    const std::vector<TStereoFrame> removed = RunOverStore(input, extract, format, start, end);
    ASSERT_EQ(result.size(), input.size());
    ASSERT_EQ(removed.size(), input.size());
    double worst = 0.0;
    for (int i = start; i <= end; ++i) {
        worst = std::max(worst, double(std::fabs(result[i].Left + removed[i].Left - input[i].Left)));
        worst = std::max(worst, double(std::fabs(result[i].Right + removed[i].Right - input[i].Right)));
    }
    EXPECT_LT(worst, 1e-6);
    // Outside the range nothing changed.
    EXPECT_EQ(result[start - 1].Left, input[start - 1].Left);
    EXPECT_EQ(result[end + 1].Right, input[end + 1].Right);
}

TEST_F(FFTDNRFilterRun, HissLeavesASteadyToneInLine)
{
    // Hiss 40 dB under a 1 kHz tone: after the two-second lead-in the
    // result is far closer to the clean tone than the input was, and still
    // in phase with it.
    for (int rate : {44100, 22050, 16000}) {
        SCOPED_TRACE(rate);
        const int frames = 6 * rate;
        const std::vector<TStereoFrame> clean = ToneAndHiss(frames, rate, 1000, 0.3, 0.0, 1);
        const std::vector<TStereoFrame> input = ToneAndHiss(frames, rate, 1000, 0.3, 0.003, 2);
        TFFTDNRFilter f;
        const std::vector<TStereoFrame> out = RunOverStore(input, f, [&] {
            TFilterFormat format;
            format.Frequency = rate;
            return format;
        }(), 0, frames - 1);
        ASSERT_EQ(out.size(), input.size());
        const double before = ErrorDb(input, clean, 3 * rate, 5 * rate);
        const double after = ErrorDb(out, clean, 3 * rate, 5 * rate);
        std::printf("[ figures  ] %5d Hz: hiss %.1f dB below the tone before, %.1f dB after\n", rate, -before, -after);
        EXPECT_LT(after, before - 6.0);
    }
}

TEST(FFTDNRFilter, RealTimeBlocksOfAnySizeGiveTheSameOutput)
{
    const int rate = 44100, frames = 3 * rate;
    const std::vector<TStereoFrame> input = ToneAndHiss(frames, rate, 3000, 0.2, 0.01, 3);
    std::vector<TStereoFrame> reference;
    for (int block : {1, 37, 512, 4096}) {
        SCOPED_TRACE(block);
        TFFTDNRFilter f;
        f.SetFrequency(rate);
        f.SetStereo(true);
        f.ResetState();
        std::vector<TStereoFrame> v = input;
        for (int i = 0; i < frames; i += block)
            f.ProcessStereo(v.data() + i, std::min(block, frames - i));
        if (reference.empty())
            reference = v;
        else
            EXPECT_TRUE(SameFrames(v, reference));
    }
    // Mono samples run as a mono filter would run them.
    TFFTDNRFilter mono, monoCall;
    mono.SetStereo(false);
    monoCall.SetStereo(true);
    std::vector<float> samples(frames);
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = input[size_t(i)].Left;
    int differ = 0;
    for (int i = 0; i < frames; i += 512) {
        const int n = std::min(512, frames - i);
        monoCall.ProcessMono(samples.data() + i, n);
        for (int j = i; j < i + n; ++j) {
            TStereoFrame out;
            mono.ProcessFrame(input[size_t(j)], out);
            differ += out.Left != samples[size_t(j)];
        }
    }
    EXPECT_EQ(differ, 0);
}

TEST_F(FFTDNRFilterRun, LeadingSilenceDoesNotStartTheRamp)
{
    // Digital silence, then the tone with hiss: the result of the sound part
    // is the same as without the silence before it (but for the detector's
    // starting value, which the silence lets fall), so the start-up ramp did
    // not run on the silence: its half second fades the subtraction of
    // hiss of 0.01 in.
    const int rate = 44100, size = 2048;
    const std::vector<TStereoFrame> sound = ToneAndHiss(3 * rate, rate, 700, 0.3, 0.01, 9);
    // Whole hops of silence, so that the blocks fall on the same frames.
    std::vector<TStereoFrame> late(size_t(30 * size), TStereoFrame{0, 0});
    late.insert(late.end(), sound.begin(), sound.end());
    TFFTDNRFilter a, b;
    a.SetStereo(true);
    b.SetStereo(true);
    std::vector<TStereoFrame> direct = sound, delayed = late;
    a.ProcessStereo(direct.data(), int(direct.size()));
    b.ProcessStereo(delayed.data(), int(delayed.size()));
    const size_t offset = late.size() - sound.size();
    double worst = 0.0;
    for (size_t i = 0; i < sound.size(); ++i)
        worst = std::max(worst, double(std::fabs(direct[i].Left - delayed[i + offset].Left)));
    EXPECT_LT(worst, 1e-4);
}

TEST_F(FFTDNRFilterRun, BadSettingsGiveFiniteOutput)
{
    struct Case {
        const char *ini;
        int rate;
        bool silent;
    } cases[] = {
        {"", 44100, false},
        {"LowpassFrequency=abc\nBandPassAttackTimeX10=\nNoiseMinimum=zz\n", 44100, false},
        {"LowpassFrequency=0\nBandPassAttackTimeX10=-10\nBandPassDecayTimeX10=0\nBandPassHoldTimeX10=0\n"
         "NoiseMinimum=0\n",
         44100, false},
        {"LowpassFrequency=96000\nNoiseMinimum=-1000\n", 8000, false},
        {"LowpassFrequency=4000\n", 192000, false},
        {"ExtractNoise=1\n", 11025, true},
        {"", 48000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ini << " at " << c.rate);
        klstest::TempFolder dir;
        const QString file = dir.file(QStringLiteral("kls.ini"));
        ASSERT_TRUE(klstest::writeAll(file, QByteArray("[FFTDNRFilter]\n") + c.ini));
        TIniFile ini(file);
        TFFTDNRFilterSettings s;
        s.Load(ini, QStringLiteral("FFTDNRFilter"));
        TFFTDNRFilter f;
        f.SetSettings(s);
        TFilterFormat format;
        format.Frequency = c.rate;
        const int frames = 4 * c.rate;
        std::vector<TStereoFrame> input =
            c.silent ? std::vector<TStereoFrame>(size_t(frames), TStereoFrame{0, 0})
                     : ToneAndHiss(frames, c.rate, 300, 0.5, 0.01, 4);
        const std::vector<TStereoFrame> out = RunOverStore(input, f, format, 0, frames - 1);
        ASSERT_EQ(out.size(), input.size());
        int bad = 0;
        for (const TStereoFrame &fr : out)
            bad += !std::isfinite(fr.Left) || !std::isfinite(fr.Right) || std::fabs(fr.Left) > 4;
        EXPECT_EQ(bad, 0);
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_TRUE(std::isfinite(f.GetNoiseFloorDb(ch)));
            EXPECT_TRUE(std::isfinite(f.GetNoiseLevelDb(ch)));
        }
    }
}

TEST(FFTDNRFilterSettings, DecayAndHoldStepsFollowTheValue)
{
    EXPECT_EQ(TFFTDNRFilterSettings::TimeIncrement(120), 10);
    EXPECT_EQ(TFFTDNRFilterSettings::TimeIncrement(40), 1);
    EXPECT_EQ(TFFTDNRFilterSettings::TimeIncrement(60), 5);
    EXPECT_EQ(TFFTDNRFilterSettings::TimeIncrement(700), 50);
}

} // namespace
