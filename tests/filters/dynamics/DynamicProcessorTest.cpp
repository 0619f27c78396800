// The curve compressor measured from its output: the static curve from a
// tone stepped in level, attack and release times from the gain it applies
// after a level step, the look-ahead delay, and its settings in an ini.
#include "filters/core/dynamics/DynamicProcessor.h"

#include "platform/core/MemIniFile.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int ProcessorRate = 44100;

// The wanted output attenuation (dB) for input attenuation X of the built-in
// curves, written out from their definitions.
double CurveOut(int Index, double X)
{
    // Straight lines between the points at every 10 dB.
    auto at = [Index](double x) {
        switch (Index) {
        case 3: return (std::exp(x / 70) - 1) * 32.5 + 5;
        case 5: return x / 1.5 + 2;
        case 6: return x / 2 + 3;
        case 8: return x / 4 + 8;
        case 9: return 10.0;
        default: return x;
        }
    };
    const double lo = std::floor(X / 10) * 10, hi = lo + 10;
    return at(lo) + (at(hi) - at(lo)) * (X - lo) / 10;
}

std::vector<TStereoFrame> Process(TDynamicProcessor &P, const std::vector<float> &Left)
{
    std::vector<TStereoFrame> frames(Left.size());
    for (size_t i = 0; i < Left.size(); ++i)
        frames[i] = TStereoFrame{Left[i], Left[i]};
    for (size_t pos = 0; pos < frames.size(); pos += 512)
        P.ProcessStereo(frames.data() + pos, int(std::min<size_t>(512, frames.size() - pos)));
    return frames;
}

TEST(DynamicProcessor, SteppedToneFollowsTheStaticCurve)
{
    const double levels[] = {-60, -45, -30, -25, -20, -12, -6, -3, 0};
    constexpr int step = ProcessorRate / 2;
    for (int index : {3, 5, 6, 8, 9}) {
        SCOPED_TRACE(index);
        TDynamicProcessor p;
        p.SetAttackTime(5);
        p.SetCurveIndex(index);
        p.ResetState();
        // A 1 kHz tone rising in steps of half a second.
        std::vector<float> input;
        for (double db : levels) {
            const std::vector<float> tone = dsptest::Sine(step, 1000, ProcessorRate, std::pow(10, db / 20));
            input.insert(input.end(), tone.begin(), tone.end());
        }
        const std::vector<TStereoFrame> out = Process(p, input);
        const int d = p.GetSampleDelay();
        for (size_t k = 0; k < std::size(levels); ++k) {
            SCOPED_TRACE(levels[k]);
            // The last 0.1 s of the step, once the gain settled.
            const size_t from = (k + 1) * step - ProcessorRate / 10 + size_t(d);
            std::vector<float> left;
            for (size_t i = from; i < std::min(from + ProcessorRate / 10, out.size()); ++i)
                left.push_back(out[i].Left);
            const double got = dsptest::Db(dsptest::ToneAmplitude(left.data(), left.size(), 1, 1000, ProcessorRate));
            EXPECT_NEAR(got, -CurveOut(index, -levels[k]), 0.5);
        }
    }
}

// The level the processor followed, read back from its output under the
// flat curve (output always 10 dB below full scale): output = input x
// 10^(-10/20) / level.
std::vector<double> FollowedLevel(TDynamicProcessor &P, const std::vector<float> &Input)
{
    const std::vector<TStereoFrame> out = Process(P, Input);
    const int d = P.GetSampleDelay();
    std::vector<double> level(Input.size(), 0.0);
    for (size_t i = size_t(d); i < Input.size(); ++i)
        level[i] = std::pow(10, -10.0 / 20) * std::fabs(Input[i - size_t(d)]) / std::fabs(out[i].Left);
    return level;
}

// Frames from At until Level has gone 95 % of the way from From to To.
int TimeTo95(const std::vector<double> &Level, size_t At, double From, double To)
{
    const double mark = From + 0.95 * (To - From);
    for (size_t i = At; i < Level.size(); ++i) {
        if (To > From ? Level[i] >= mark : Level[i] <= mark)
            return int(i - At);
    }
    return -1;
}

// A square wave of period 100 frames: a constant magnitude.
std::vector<float> Square(size_t Frames, double Amplitude)
{
    std::vector<float> v(Frames);
    for (size_t i = 0; i < Frames; ++i)
        v[i] = float((i / 50) % 2 ? Amplitude : -Amplitude);
    return v;
}

TEST(DynamicProcessor, AttackAndReleaseTakeTheirTimes)
{
    struct Case {
        int attack, hold, decay;
    } cases[] = {{5, 10, 100}, {20, 10, 300}, {50, 50, 1000}, {1, 1, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.attack << "/" << c.hold << "/" << c.decay);
        TDynamicProcessor p;
        p.SetCurveIndex(9);
        p.SetAttackTime(c.attack);
        p.SetHoldTime(c.hold);
        p.SetDecayTime(c.decay);
        p.ResetState();
        // Quiet, loud from 1 s, quiet again from 2 s.
        std::vector<float> input = Square(ProcessorRate, 0.01);
        const std::vector<float> loud = Square(ProcessorRate, 1.0), quiet = Square(2 * ProcessorRate, 0.01);
        input.insert(input.end(), loud.begin(), loud.end());
        input.insert(input.end(), quiet.begin(), quiet.end());
        const std::vector<double> level = FollowedLevel(p, input);
        const double attack = TimeTo95(level, ProcessorRate, 0.01, 1.0) * 1000.0 / ProcessorRate;
        const double release = TimeTo95(level, 2 * ProcessorRate, 1.0, 0.01) * 1000.0 / ProcessorRate;
        EXPECT_NEAR(attack, c.attack, 0.1 * c.attack + 1000.0 / ProcessorRate);
        EXPECT_NEAR(release, c.hold + c.decay, 0.1 * (c.hold + c.decay));
    }
}

TEST(DynamicProcessor, NoCurveDelaysByTheAttackTime)
{
    struct Case {
        int rate, attack, delay;
    } cases[] = {{44100, 10, 441}, {44100, 5, 220}, {48000, 7, 336}, {8000, 1, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        TDynamicProcessor p;
        p.SetFrequency(c.rate);
        p.SetAttackTime(c.attack);
        p.SetCurveIndex(0);
        p.ResetState();
        ASSERT_EQ(p.GetSampleDelay(), c.delay);
        const std::vector<float> input = dsptest::RandomSignal(20000, 7);
        const std::vector<TStereoFrame> out = Process(p, input);
        for (int i = 0; i < c.delay; ++i)
            ASSERT_EQ(out[size_t(i)].Left, 0.0f);
        double d = 0;
        for (size_t i = size_t(c.delay) + 2000; i < input.size(); ++i)
            d = std::max(d, double(std::fabs(out[i].Left - input[i - size_t(c.delay)])));
        EXPECT_LE(d, 1e-5);
    }
}

TEST(DynamicProcessor, StereoLevelIsTheMeanOfBothChannels)
{
    // Full scale on the left, silence on the right: a level of one half,
    // 6 dB down, so the flat -10 dB curve gives the left 4 dB of cut.
    TDynamicProcessor p;
    p.SetCurveIndex(9);
    p.ResetState();
    std::vector<TStereoFrame> frames(ProcessorRate);
    const std::vector<float> left = Square(ProcessorRate, 1.0);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = TStereoFrame{left[i], 0.0f};
    p.ProcessStereo(frames.data(), int(frames.size()));
    EXPECT_NEAR(dsptest::Db(std::fabs(frames.back().Left)), -10 + 20 * std::log10(2.0), 0.1);
    EXPECT_EQ(frames.back().Right, 0.0f);
}

TEST(DynamicProcessor, SettingsInTheIni)
{
    TMemIniFile ini(QStringLiteral("test"));
    const QString s = QStringLiteral("DynamicCompressor");
    {
        // Missing keys take their defaults; numbers out of range are held to
        // the controls' ranges; text that is no number reads as the default.
        ini.WriteString(s, QStringLiteral("Sustain"), QStringLiteral("abc"));
        ini.WriteInteger(s, QStringLiteral("Decay"), 5000);
        TDynamicProcessor p;
        p.LoadSettings(ini, s);
        EXPECT_EQ(p.Settings().Attack, 5);
        EXPECT_EQ(p.Settings().Hold, 10);
        EXPECT_EQ(p.Settings().Decay, 1000);
        EXPECT_EQ(p.Settings().Index, 4);
        EXPECT_EQ(p.GetSampleDelay(), 220); // 220.5 frames, halves to even
    }
    {
        // A user curve is written in whole dB, keys Inp01..Inp10 and
        // Out01..Out10, and read back as it was.
        TDynamicProcessor p;
        p.SetCurveIndex(1);
        TDynamicCurve curve = p.Settings().Curve;
        curve.Out[4] = 22.4f;
        curve.In[9] = 90;
        p.SetCurve(curve);
        p.SetAttackTime(30);
        p.SaveSettings(ini, s);
        EXPECT_EQ(ini.ReadString(s, QStringLiteral("Out05"), {}), QStringLiteral("22"));
        EXPECT_EQ(ini.ReadString(s, QStringLiteral("Inp10"), {}), QStringLiteral("90"));
        EXPECT_EQ(ini.ReadString(s, QStringLiteral("Index"), {}), QStringLiteral("1"));
        TDynamicProcessor q;
        q.LoadSettings(ini, s);
        EXPECT_EQ(q.Settings().Index, 1);
        EXPECT_EQ(q.Settings().Curve.Out[4], 22.0f);
        EXPECT_EQ(q.Settings().Attack, 30);
        EXPECT_EQ(q.GetSampleDelay(), 1323);
    }
    {
        // Other shapes write no points.
        TMemIniFile other(QStringLiteral("other"));
        TDynamicProcessor p;
        p.SetCurveIndex(6);
        p.SaveSettings(other, s);
        EXPECT_FALSE(other.ValueExists(s, QStringLiteral("Inp01")));
    }
}

} // namespace
