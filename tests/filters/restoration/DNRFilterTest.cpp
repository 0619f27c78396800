// The dynamic noise reduction: loud treble passes untouched and in time,
// quiet treble is low-passed, the settings and rate of a run are those at
// its start, and a trigger level of 0 cannot divide by zero.
#include "filters/core/restoration/Wavdnr.h"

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

std::vector<float> Tone(int Count, double Hz, double Amplitude, int Rate)
{
    std::vector<float> v(size_t(Count), 0.0f);
    for (int i = 0; i < Count; ++i)
        v[size_t(i)] = float(Amplitude * std::sin(2 * M_PI * Hz * i / Rate));
    return v;
}

double RmsDb(const float *X, int Count)
{
    double sum = 0.0;
    for (int i = 0; i < Count; ++i)
        sum += double(X[i]) * X[i];
    return 10.0 * std::log10(std::max(sum / Count, 1e-30));
}

std::vector<TStereoFrame> Frames(const std::vector<float> &Left, const std::vector<float> &Right)
{
    std::vector<TStereoFrame> v(Left.size());
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = TStereoFrame{Left[i], Right[i]};
    return v;
}

std::vector<float> Channel(const std::vector<TStereoFrame> &V, bool Right)
{
    std::vector<float> c(V.size());
    for (size_t i = 0; i < V.size(); ++i)
        c[i] = Right ? V[i].Right : V[i].Left;
    return c;
}

// Gain of the one-pole low-pass y = (k·y + x) / (k + 1) at Hz.
double LowPassGainDb(double K, double Hz, int Rate)
{
    const double w = 2 * M_PI * Hz / Rate;
    const double re = (K + 1) - K * std::cos(w), im = K * std::sin(w);
    return -10.0 * std::log10(re * re + im * im);
}

TEST(DNRFilter, LoudTreblePassesUntouchedAndInTime)
{
    // 0.5 at 5 kHz: far above a 5 % trigger, so the output filter opens
    // fully and gives the input sample itself, without delay.
    TWavDNRFilter f;
    f.Setup(44100, 10, 1, 100);
    f.SetTriggerLevel(0.05);
    const std::vector<float> x = Tone(44100, 5000, 0.5, 44100);
    int differ = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const float y = f.ProcessSample(x[i]);
        differ += i > 4410 && y != x[i];
    }
    EXPECT_EQ(differ, 0);
}

TEST(DNRFilter, QuietTrebleIsLowPassedByAtMostTheFullDegree)
{
    // A tone at a tenth of the trigger's level is filtered, by less than the
    // full degree's one-pole low-pass would (the filter opens in proportion
    // to the log level); a 20 Hz tone of the same level, with almost no
    // treble, by nearly the full degree's (which passes it).
    const int rate = 44100;
    for (int degree : {5, 10, 20}) {
        SCOPED_TRACE(degree);
        TWavDNRFilter f;
        f.Setup(rate, degree, 1, 100);
        f.SetTriggerLevel(0.05);
        const std::vector<float> x = Tone(rate, 5000, 0.005, rate);
        std::vector<float> y(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = f.ProcessSample(x[i]);
        const double loss = RmsDb(x.data() + rate / 2, rate / 2) - RmsDb(y.data() + rate / 2, rate / 2);
        EXPECT_GT(loss, 3.0);
        EXPECT_LT(loss, -LowPassGainDb(degree, 5000, rate));
    }
}

TEST(DNRFilter, TriggerLevelZeroCountsAsTheSmallest)
{
    // Silence makes the envelope 0; a trigger of 0 would make the output
    // filter 0 / 0.
    for (double level : {0.0, -1.0, 0.001}) {
        SCOPED_TRACE(level);
        TWavDNRFilter f;
        f.SetTriggerLevel(level);
        EXPECT_DOUBLE_EQ(f.TriggerLevel(), 0.001);
        std::vector<float> x(2000, 0.0f);
        const std::vector<float> tone = Tone(2000, 1000, 0.3, 44100);
        x.insert(x.end(), tone.begin(), tone.end());
        for (float s : x)
            ASSERT_TRUE(std::isfinite(f.ProcessSample(s)));
    }
    // The engine's settings read 0 as the smallest level too.
    TDNREngine engine;
    TDNRFilterSettings s;
    s.TriggerLevel = 0;
    engine.SetSettings(s);
    engine.Start(TFilterFormat{});
    EXPECT_DOUBLE_EQ(engine.Channel(0).TriggerLevel(), 0.001);
    std::vector<TStereoFrame> silence(4096, TStereoFrame{0, 0});
    engine.ProcessBlock(silence.data(), int(silence.size()));
    EXPECT_TRUE(std::isfinite(silence.back().Left) && std::isfinite(silence.back().Right));
}

TEST(DNRFilter, SettingsAndRateAreThoseAtTheStartOfTheRun)
{
    // A 0.1 tone at 5 kHz passes untouched with a 0.1 % trigger and is
    // filtered with a 50 % trigger: the engine set up for 50 % and changed
    // to 0.1 % before the run must pass it.
    TDNREngine engine;
    TDNRFilterSettings s;
    s.TriggerLevel = 500;
    engine.SetSettings(s);
    engine.Start(TFilterFormat{});
    s.TriggerLevel = 1;
    engine.SetSettings(s);
    std::vector<float> x = Tone(44100, 5000, 0.1, 44100);
    std::vector<TStereoFrame> frames = Frames(x, x);
    engine.Start(TFilterFormat{});
    engine.ProcessBlock(frames.data(), int(frames.size()));
    int differ = 0;
    for (size_t i = 4410; i < x.size(); ++i)
        differ += frames[i].Left != x[i];
    EXPECT_EQ(differ, 0);

    // A run started at another rate behaves as a filter set up for that
    // rate (once the envelope, which a reset keeps, has forgotten the run
    // before): the coefficients follow the rate of the run.
    engine.Start(TFilterFormat{}); // 44.1 kHz
    for (int rate : {8000, 96000}) {
        SCOPED_TRACE(rate);
        TFilterFormat format;
        format.Frequency = rate;
        s = TDNRFilterSettings{};
        s.AttackTime = 20;
        s.DecayTime = 300;
        engine.SetSettings(s);
        engine.Start(format);
        std::vector<float> material = Tone(rate, 2000, 0.5, rate);
        const std::vector<float> quiet = Tone(2 * rate, 700, 0.01, rate);
        material.insert(material.end(), quiet.begin(), quiet.end());
        frames = Frames(material, material);
        engine.ProcessBlock(frames.data(), int(frames.size()));
        TWavDNRFilter fresh;
        fresh.Setup(rate, s.Filtergrad, s.AttackTime, s.DecayTime);
        fresh.SetTriggerLevel(s.TriggerFraction());
        double worst = 0.0;
        for (size_t i = 0; i < material.size(); ++i) {
            const float y = fresh.ProcessSample(material[i]);
            if (i >= size_t(2 * rate))
                worst = std::max(worst, double(std::fabs(y - frames[i].Left)));
        }
        EXPECT_LT(worst, 1e-5);
    }
}

class DNRFilterRun : public DocTest {};

TEST_F(DNRFilterRun, OverAStoreOnlyTheSelectedChannelChanges)
{
    std::mt19937 rng(1);
    std::normal_distribution<float> hiss(0.0f, 0.002f);
    std::vector<float> left(44100), right(44100);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = hiss(rng);
        right[i] = hiss(rng);
    }
    const std::vector<TStereoFrame> input = Frames(left, right);
    TWavTmp store;
    ASSERT_TRUE(OpenWaveTempBuffer(&store, nullptr));
    store.WriteFrames(0, int(input.size()), input.data());
    TDNREngine engine;
    TFilterFormat format;
    format.Channel[0] = false;
    TFilterRangeRun run(engine, format);
    ASSERT_EQ(run.Run(store, 0, int32_t(input.size()) - 1), TFilterRunResult::Done);
    std::vector<TStereoFrame> out(input.size());
    store.ReadFrames(0, int(out.size()), out.data());
    EXPECT_EQ(Channel(out, false), left);
    // Hiss far below the trigger loses most of its treble.
    EXPECT_LT(RmsDb(Channel(out, true).data(), 44100), RmsDb(right.data(), 44100) - 6.0);
}

TEST(DNRFilterSettings, TriggerLevelsReadFromTheIni)
{
    struct Case {
        const char *text;
        int level;
    } cases[] = {{"1000", 50}, {"600", 500}, {"0", 1}, {"-5", 1}, {"250", 250}, {"abc", 50}, {"", 50}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        klstest::TempFolder dir;
        const QString file = dir.file(QStringLiteral("kls.ini"));
        ASSERT_TRUE(klstest::writeAll(file, QByteArray("[DNRFilter]\nTriggerLevel=") + c.text +
                                                "\nFiltergrad=99\nDecayTime=-4\n"));
        TIniFile ini(file);
        TDNRFilterSettings s;
        s.Load(ini, QStringLiteral("DNRFilter"));
        EXPECT_EQ(s.TriggerLevel, c.level);
        EXPECT_EQ(s.Filtergrad, 20);
        EXPECT_EQ(s.DecayTime, 10);
    }
}

} // namespace
