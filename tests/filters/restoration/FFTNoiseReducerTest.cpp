// The FFT noise filter's two passes over real wave stores: the frequency
// mask measured with tones, the subtraction measured on Gaussian noise
// against its expected value, extract mode, and what bad settings and
// profiles leave.
#include "filters/core/restoration/FFTNoiseFilterRun.h"

#include "DocTestSupport.h"
#include "support/TestSupport.h"

#include "platform/core/IniFile.h"
#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace doctest;

namespace {

using TSignal = std::function<TStereoFrame(int Frame)>;

std::vector<TStereoFrame> Make(int Frames, const TSignal &Signal)
{
    std::vector<TStereoFrame> v(static_cast<size_t>(Frames));
    for (int i = 0; i < Frames; ++i)
        v[size_t(i)] = Signal(i);
    return v;
}

TSignal Tone(double Hz, double Amplitude, int Rate)
{
    return [=](int i) {
        const float x = float(Amplitude * std::sin(2 * M_PI * Hz * i / Rate));
        return TStereoFrame{x, x};
    };
}

std::unique_ptr<TWavTmp> Store(const std::vector<TStereoFrame> &Frames)
{
    auto store = std::make_unique<TWavTmp>();
    if (!OpenWaveTempBuffer(store.get(), nullptr))
        return nullptr;
    store->WriteFrames(0, int(Frames.size()), Frames.data());
    return store;
}

std::vector<TStereoFrame> Content(TWavTmp &Store, int Frames)
{
    std::vector<TStereoFrame> v(static_cast<size_t>(Frames));
    Store.ReadFrames(0, Frames, v.data());
    return v;
}

double RmsDb(const std::vector<TStereoFrame> &V, int From, int To, bool Right = false)
{
    double sum = 0.0;
    for (int i = From; i < To; ++i) {
        const double x = Right ? V[size_t(i)].Right : V[size_t(i)].Left;
        sum += x * x;
    }
    return 10.0 * std::log10(std::max(sum / (To - From), 1e-30));
}

class FFTNoiseReducer : public DocTest {};

TEST_F(FFTNoiseReducer, MaskRemovesHumRumbleAndTheTopBand)
{
    // A profile learned on silence subtracts nothing: what changes is the
    // mask. One tone at a time through the filter, measured away from the
    // range's edges.
    const int rate = 44100, frames = 4 * rate;
    struct Case {
        const char *name;
        std::function<void(TFFTNoiseFilterSettings &)> set;
        double hz;
        double minLossDb, maxLossDb; // level lost by the tone
    } cases[] = {
        {"1 kHz passes", [](TFFTNoiseFilterSettings &) {}, 1000, -0.1, 0.1},
        {"21 kHz above the 20 kHz low-pass", [](TFFTNoiseFilterSettings &) {}, 21000, 60, 400},
        // The low-pass falls from 15/16 of its corner (18.75 kHz) to the corner.
        {"18 kHz below it", [](TFFTNoiseFilterSettings &) {}, 18000, -0.1, 0.1},
        {"low-pass off", [](TFFTNoiseFilterSettings &s) { s.LowpassEnabled = false; }, 21000, -0.1, 0.1},
        // The notch removes whole bins of 10.8 Hz (size 2048): 47..53 Hz
        // takes bins 4..6, and the tone's leakage into the bins beside them
        // stays (about 14 dB below the tone).
        {"50 Hz in the notch", [](TFFTNoiseFilterSettings &s) { s.Notch = true; }, 50, 10, 400},
        {"notch narrower than a bin", [](TFFTNoiseFilterSettings &s) {
             s.Notch = true;
             s.NotchLoFrequency = 60;
             s.NotchHiFrequency = 60;
         }, 60, 10, 400},
        {"500 Hz beside the notch", [](TFFTNoiseFilterSettings &s) { s.Notch = true; }, 500, -0.1, 0.1},
        {"20 Hz under the rumble cut", [](TFFTNoiseFilterSettings &s) { s.Rumbling = true; }, 20, 30, 400},
        {"extract mode ignores the notch", [](TFFTNoiseFilterSettings &s) {
             s.Notch = true;
             s.ExtractNoise = true;
         }, 50, 60, 400}, // nothing removed, so nothing extracted
    };
    const std::vector<TStereoFrame> silence(size_t(rate), TStereoFrame{0, 0});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TStereoFrame> input = silence;
        const std::vector<TStereoFrame> tone = Make(frames, Tone(c.hz, 0.5, rate));
        input.insert(input.end(), tone.begin(), tone.end());
        auto store = Store(input);
        ASSERT_TRUE(store);
        TFFTNoiseFilterRun run;
        c.set(run.Settings);
        run.Seed = 3;
        ASSERT_TRUE(run.LearnProfile(*store, 0, rate - 1));
        ASSERT_EQ(run.Reduce(*store, 0, int(input.size()) - 1), TFilterRunResult::Done);
        const std::vector<TStereoFrame> out = Content(*store, int(input.size()));
        const int from = 2 * rate, to = 4 * rate;
        const double loss = RmsDb(input, from, to) - RmsDb(out, from, to);
        EXPECT_GE(loss, c.minLossDb);
        EXPECT_LE(loss, c.maxLossDb);
    }
}

// Expected energy left of a normal coefficient of deviation 1 once T is
// taken off its magnitude (nothing below zero): 2·((1 + T²)(1 - Phi(T)) - T·phi(T)).
double KeptEnergyDb(double T)
{
    const double phi = std::exp(-T * T / 2) / std::sqrt(2 * M_PI);
    const double tail = 0.5 * std::erfc(T / std::sqrt(2.0));
    return 10.0 * std::log10(2.0 * ((1 + T * T) * tail - T * phi));
}

TEST_F(FFTNoiseReducer, NoiseLosesWhatTheCappedThresholdTakes)
{
    // White noise of deviation 0.01 (-40 dBFS): its bins lie near -33 dB,
    // their thresholds (up to 4 times the noise) are capped at the -30 dB
    // noise ceiling, so every bin loses the ceiling's magnitude
    // 10^(-30/20) / 10^(39/20). An MDCT coefficient of the noise has the
    // deviation 2·0.01/sqrt(4096); the noise keeps what its magnitudes keep
    // above the ceiling.
    const int rate = 44100, frames = 6 * rate;
    const double sigma = 0.01;
    std::mt19937 rng(5);
    std::normal_distribution<float> g(0.0f, float(sigma));
    const std::vector<TStereoFrame> input = Make(frames, [&](int) { return TStereoFrame{g(rng), g(rng)}; });
    auto store = Store(input);
    ASSERT_TRUE(store);
    TFFTNoiseFilterRun run;
    run.Settings.DynamicFloorEnabled = false;
    run.Settings.NoChangeLoFrequencyEnabled = false;
    run.Settings.LowpassEnabled = false;
    run.Seed = 1;
    ASSERT_TRUE(run.LearnProfile(*store, 0, rate - 1));
    ASSERT_EQ(run.Reduce(*store, 0, frames - 1), TFilterRunResult::Done);
    const std::vector<TStereoFrame> out = Content(*store, frames);
    const double cap = std::pow(10.0, -30.0 / 20) / std::pow(10.0, 39.0 / 20);
    const double want = KeptEnergyDb(cap / (2 * sigma / std::sqrt(4096.0)));
    for (bool right : {false, true})
        EXPECT_NEAR(RmsDb(out, rate, frames - rate, right) - RmsDb(input, rate, frames - rate, right), want, 0.5);
}

TEST_F(FFTNoiseReducer, ExtractModeWritesInputMinusResult)
{
    const int rate = 44100, frames = 3 * rate;
    std::mt19937 rng(2);
    std::normal_distribution<float> g(0.0f, 0.01f);
    const std::vector<TStereoFrame> input = Make(frames, [&](int i) {
        const float s = float(0.3 * std::sin(2 * M_PI * 440.0 * i / rate));
        return TStereoFrame{s + g(rng), -s + g(rng)};
    });
    std::vector<TStereoFrame> results[2];
    for (bool extract : {false, true}) {
        auto store = Store(input);
        ASSERT_TRUE(store);
        TFFTNoiseFilterRun run;
        run.Seed = 4;
        run.Settings.ExtractNoise = extract;
        ASSERT_TRUE(run.LearnProfile(*store, 0, frames - 1));
        ASSERT_EQ(run.Reduce(*store, 1000, frames - 1001), TFilterRunResult::Done);
        results[extract] = Content(*store, frames);
    }
    double worst = 0.0;
    for (int i = 1000; i < frames - 1000; ++i) {
        worst = std::max(worst, double(std::fabs(results[0][i].Left + results[1][i].Left - input[i].Left)));
        worst = std::max(worst, double(std::fabs(results[0][i].Right + results[1][i].Right - input[i].Right)));
    }
    EXPECT_LT(worst, 1e-6);
    // Frames outside the range stay.
    EXPECT_TRUE(SameFrames({results[1].begin(), results[1].begin() + 1000}, {input.begin(), input.begin() + 1000}));
}

TEST_F(FFTNoiseReducer, AProfileOfAnotherSizeOrRateIsRefused)
{
    const int rate = 44100, frames = rate;
    const std::vector<TStereoFrame> input = Make(frames, Tone(440, 0.3, rate));
    for (int change : {0, 1}) {
        auto store = Store(input);
        ASSERT_TRUE(store);
        TFFTNoiseFilterRun run;
        ASSERT_TRUE(run.LearnProfile(*store, 0, frames - 1));
        if (change == 0)
            run.Settings.Size = 4096;
        else
            run.Format.Frequency = 48000;
        EXPECT_EQ(run.Reduce(*store, 0, frames - 1), TFilterRunResult::Failed);
        EXPECT_FALSE(run.ErrorText().isEmpty());
        EXPECT_TRUE(SameFrames(Content(*store, frames), input));
    }
    // Nothing learned at all.
    auto store = Store(input);
    TFFTNoiseFilterRun run;
    EXPECT_EQ(run.Reduce(*store, 0, frames - 1), TFilterRunResult::Failed);
}

TEST_F(FFTNoiseReducer, RangeTooShortForTheProfileIsRefusedWithAMessage)
{
    const std::vector<TStereoFrame> input = Make(20000, Tone(440, 0.3, 44100));
    auto store = Store(input);
    TFFTNoiseFilterRun run;
    EXPECT_FALSE(run.LearnProfile(*store, 100, 100 + 2 * 2048));
    EXPECT_TRUE(run.ErrorText().contains(QStringLiteral("4098"))) << run.ErrorText().toStdString();
    EXPECT_EQ(run.Reduce(*store, 0, 19999), TFilterRunResult::Failed);
    EXPECT_TRUE(SameFrames(Content(*store, 20000), input));
}

TEST_F(FFTNoiseReducer, BadSettingsAndProfilesGiveFiniteOutput)
{
    struct Case {
        const char *name;
        const char *ini; // section [FFTNoiseFilter]
        int rate;
        bool silent;     // learn on digital silence
    } cases[] = {
        {"defaults", "", 44100, false},
        {"unreadable values", "ReductionFactor=\nSize=abc\nNoiseLimit=x\nLowpass=--\nDynamicFloor=1e5\n", 44100, false},
        {"size not offered", "Size=3000\n", 44100, false},
        {"huge size", "Size=1000000\n", 44100, false},
        {"negative size", "Size=-2048\n", 22050, false},
        {"out of every range",
         "ReductionFactor=100000\nAvgNoiseProfile=-9\nNoiseLimit=50\nNoiseMinimum=0\nDynamicFloor=1000\n"
         "ProfileLoFrequency=99999\nProfileHiFrequency=0\nInterpolationFrequency=0\nNoChangeLoFrequency=999999\n"
         "NotchLoFrequency=150\nNotchHiFrequency=10\nRumblingFrequency=100000\nNotch=1\nRumbling=1\n",
         44100, false},
        {"settings of 96 kHz at 8 kHz", "ProfileHiFrequency=40000\nLowpass=24\nInterpolationFrequency=8000\n", 8000,
         false},
        {"settings of 44.1 kHz at 11025 Hz", "ProfileLoFrequency=15000\nProfileHiFrequency=20000\n", 11025, false},
        {"at 96 kHz", "Size=512\nProfileHiFrequency=22000\n", 96000, false},
        {"profile of silence", "", 44100, true},
        {"profile of silence, no noise limit, extract", "NoiseLimitEnabled=0\nExtractNoise=1\n", 44100, true},
        {"profile of silence, no dynamic floor", "DynamicFloorEnabled=0\n", 48000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        klstest::TempFolder dir;
        const QString file = dir.file(QStringLiteral("kls.ini"));
        ASSERT_TRUE(klstest::writeAll(file, QByteArray("[FFTNoiseFilter]\n") + c.ini));
        TIniFile ini(file);
        TFFTNoiseFilterRun run;
        run.Settings.Load(ini, QStringLiteral("FFTNoiseFilter"));
        run.Format.Frequency = c.rate;
        run.Seed = 8;
        const int frames = 4 * c.rate;
        std::mt19937 rng(3);
        std::normal_distribution<float> g(0.0f, 0.01f);
        const std::vector<TStereoFrame> input = Make(frames, [&](int i) {
            if (c.silent && i < c.rate)
                return TStereoFrame{0, 0};
            const float s = float(0.5 * std::sin(2 * M_PI * 300.0 * i / c.rate));
            return TStereoFrame{s + g(rng), s + g(rng)};
        });
        auto store = Store(input);
        ASSERT_TRUE(store);
        ASSERT_TRUE(run.LearnProfile(*store, 0, c.rate - 1)) << run.ErrorText().toStdString();
        for (int ch = 0; ch < 2; ++ch) {
            for (int k = 0; k < run.Profiler.GetSize(); ++k)
                ASSERT_TRUE(std::isfinite(run.Profiler.Profile[ch][k]) && std::isfinite(run.Profiler.Threshold[ch][k]));
        }
        ASSERT_EQ(run.Reduce(*store, 0, frames - 1), TFilterRunResult::Done);
        const std::vector<TStereoFrame> out = Content(*store, frames);
        int bad = 0;
        for (const TStereoFrame &f : out)
            bad += !std::isfinite(f.Left) || !std::isfinite(f.Right) || std::fabs(f.Left) > 4 || std::fabs(f.Right) > 4;
        EXPECT_EQ(bad, 0);
    }
}

// The end of a file is filtered like the rest: a steady tone in noise, cut
// off where the tone stands at its peak, at lengths that are and are not
// multiples of the hop. What the filter takes off the last frames (the
// noise) stays within what it takes off anywhere in the steady middle;
// a step into silence past the end would come back as a click of its own.
TEST_F(FFTNoiseReducer, TheEndOfAFileIsFilteredLikeTheRest)
{
    const int rate = 44100;
    const int lengths[] = {30 * rate + 777, 30 * rate + 1, 30 * rate + 2047, 646 * 2048};
    for (int frames : lengths) {
        SCOPED_TRACE(frames);
        std::mt19937 rng(11);
        std::normal_distribution<float> g(0.0f, 0.01f);
        const std::vector<TStereoFrame> input = Make(frames, [&](int i) {
            const float s = float(0.5 * std::cos(2 * M_PI * 441.0 * (i - frames + 1) / rate));
            return TStereoFrame{s + g(rng), s + g(rng)};
        });
        auto store = Store(input);
        ASSERT_TRUE(store);
        TFFTNoiseFilterRun run;
        run.Seed = 2;
        run.Format.DocumentFrames = frames;
        ASSERT_TRUE(run.LearnProfile(*store, 0, frames - 1));
        ASSERT_EQ(run.Reduce(*store, 0, frames - 1), TFilterRunResult::Done);
        const std::vector<TStereoFrame> out = Content(*store, frames);
        auto taken = [&](int i) {
            return std::max(std::fabs(out[size_t(i)].Left - input[size_t(i)].Left),
                            std::fabs(out[size_t(i)].Right - input[size_t(i)].Right));
        };
        double steady = 0.0;
        for (int i = rate; i < frames - rate; ++i)
            steady = std::max(steady, double(taken(i)));
        ASSERT_GT(steady, 0.01); // the filter did take noise off
        double tail = 0.0;
        for (int i = frames - 64; i < frames; ++i)
            tail = std::max(tail, double(taken(i)));
        EXPECT_LE(tail, steady);
    }
}

TEST(FFTNoiseFilterSettings, LoadingHoldsValuesToTheirControls)
{
    klstest::TempFolder dir;
    const QString file = dir.file(QStringLiteral("kls.ini"));
    ASSERT_TRUE(klstest::writeAll(file, "[FFTNoiseFilter]\nReductionFactor=oops\nSize=4096\nProfileLoFrequency=9000\n"
                                        "ProfileHiFrequency=8000\nNoiseLimit=-200\n"));
    TIniFile ini(file);
    TFFTNoiseFilterSettings s;
    s.Load(ini, QStringLiteral("FFTNoiseFilter"));
    EXPECT_EQ(s.ReductionFactor, 100);
    EXPECT_EQ(s.Size, 4096);
    EXPECT_EQ(s.ProfileHiFrequency, 9100);
    EXPECT_EQ(s.NoiseLimit, -90);

    // What is saved reads back the same.
    TFFTNoiseFilterSettings tape = TFFTNoiseFilterSettings::Tape();
    tape.Save(ini, QStringLiteral("Copy"));
    TFFTNoiseFilterSettings back;
    back.Load(ini, QStringLiteral("Copy"));
    EXPECT_EQ(back.NoiseLimit, -25);
    EXPECT_EQ(back.DynamicFloor, 3);
    EXPECT_EQ(back.ProfileHiFrequency, 10000);
}

} // namespace
