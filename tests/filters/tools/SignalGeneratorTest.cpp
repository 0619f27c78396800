// The signal generator's engine: frequencies and levels measured from its
// output and beside sox's synth, the channel switches, the hidden generator,
// the edits' texts and the wave file source.

#include "filters/core/tools/SignalGenerator.h"
#include "SoxSynth.h"
#include "wavedata/dsp/DspTestUtil.h"
#include "wavedata/core/formats/WavLoadRiff.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace dsptest;

namespace {

constexpr double Rate = 44100.0;

struct TChannels {
    std::vector<float> Left, Right;
};

TChannels Generate(TSignalGenerator &Gen, int Count, bool Visible = true)
{
    TChannels out;
    for (int i = 0; i < Count; ++i) {
        const TStereoFrame f = Gen.GenerateFrame(Visible);
        out.Left.push_back(f.Left);
        out.Right.push_back(f.Right);
    }
    return out;
}

// Frequency from the rising zero crossings: cycles between the first and the
// last crossing over the time between them.
double CrossingFrequency(const std::vector<float> &X)
{
    int first = -1, last = -1, cycles = 0;
    for (size_t i = 1; i < X.size(); ++i) {
        if (X[i - 1] < 0.0f && X[i] >= 0.0f) {
            if (first < 0)
                first = int(i);
            else
                ++cycles;
            last = int(i);
        }
    }
    return cycles > 0 ? cycles * Rate / (last - first) : 0.0;
}

// sox's synth of one second, mono float at Rate; empty when sox fails.
std::vector<float> SoxSynth(const QString &Folder, const QString &Type, double Hz, double Volume)
{
    return soxsynth::Synth(Folder, Rate, {"1", Type, QString::number(Hz), "vol", QString::number(Volume)});
}

TSignalGenerator Tone(TSignalType Type, double Hz, int VolumePosition)
{
    TSignalGenerator gen;
    gen.Type = Type;
    gen.SetFrequency(Hz);
    gen.Volume = TSignalGenerator::VolumeFactor(VolumePosition);
    return gen;
}

} // namespace

// Each periodic signal at its frequency and level; the level beside sox's
// signal of the same kind, the sine sample by sample.
TEST(SignalGenerator, TonesMeasureAsSetAndMatchSox)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        TSignalType Type;
        const char *SoxName;
        double Hz;
        double RmsOfPeak; // RMS of a full-scale wave of this shape
    } cases[] = {
        {TSignalType::Sine, "sine", 997.0, 1.0 / std::sqrt(2.0)},
        {TSignalType::Square, "square", 882.0, 1.0},
        {TSignalType::Triangle, "triangle", 441.0, 1.0 / std::sqrt(3.0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.SoxName);
        TSignalGenerator gen = Tone(c.Type, c.Hz, -20);
        const TChannels out = Generate(gen, int(Rate));
        EXPECT_NEAR(CrossingFrequency(out.Left), c.Hz, 0.5);
        EXPECT_NEAR(Db(Rms(out.Left.data(), out.Left.size())), Db(0.1 * c.RmsOfPeak), 0.05);
        EXPECT_EQ(out.Left, out.Right);

        const std::vector<float> sox = SoxSynth(dir.path(), QString::fromLatin1(c.SoxName), c.Hz, 0.1);
        ASSERT_EQ(sox.size(), out.Left.size()) << "sox made no signal";
        EXPECT_NEAR(CrossingFrequency(sox), CrossingFrequency(out.Left), 0.5);
        // sox limits the bandwidth of its square and triangle; the level stays.
        EXPECT_NEAR(Db(Rms(out.Left.data(), out.Left.size())), Db(Rms(sox.data(), sox.size())), 0.3);
        if (c.Type == TSignalType::Sine) {
            double worst = 0.0;
            for (size_t i = 0; i < sox.size(); ++i)
                worst = std::max(worst, double(std::abs(sox[i] - out.Left[i])));
            EXPECT_LT(worst, 1e-3);
        }
    }
}

// The phase shifts each shape by that part of a period.
TEST(SignalGenerator, PhaseShiftsTheWave)
{
    const struct {
        TSignalType Type;
        double Phase;
        double First;    // the first value at full volume
        bool RisingNext; // whether the second value is above the first
    } cases[] = {
        {TSignalType::Sine, 0, 0.0, true},    {TSignalType::Sine, 90, 1.0, false},
        {TSignalType::Sine, 270, -1.0, true}, {TSignalType::Triangle, 0, 0.0, true},
        {TSignalType::Triangle, 90, 1.0, false}, {TSignalType::Square, 0, 1.0, false},
        {TSignalType::Square, 180, -1.0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Type) << " at " << c.Phase);
        TSignalGenerator gen = Tone(c.Type, 100.0, 0);
        gen.Phase = c.Phase;
        const TChannels out = Generate(gen, 2);
        EXPECT_NEAR(out.Left[0], c.First, 1e-6);
        if (c.Type != TSignalType::Square)
            EXPECT_EQ(out.Left[1] > out.Left[0], c.RisingNext);
        else
            EXPECT_EQ(out.Left[1], out.Left[0]);
    }
}

// Noise: three summed uniform values, so a third of the volume as RMS, never
// beyond the volume, without DC and with a flat spectrum (white).
TEST(SignalGenerator, NoiseLevelAndFlatSpectrum)
{
    TSignalGenerator gen = Tone(TSignalType::Noise, 1000.0, -6);
    const int count = 1 << 17;
    const TChannels out = Generate(gen, count);
    const double volume = TSignalGenerator::VolumeFactor(-6);
    EXPECT_NEAR(Db(Rms(out.Left.data(), count)), Db(volume / 3.0), 0.1);
    double sum = 0.0, peak = 0.0;
    for (float v : out.Left) {
        sum += v;
        peak = std::max(peak, double(std::abs(v)));
    }
    EXPECT_LE(peak, volume + 1e-6);
    EXPECT_LT(std::abs(sum / count), 0.005 * volume);

    // Power in a low and a high band, from a plain DFT of consecutive blocks.
    const int n = 1024;
    std::vector<double> power(n / 2, 0.0);
    for (int block = 0; block + n <= count; block += n) {
        std::vector<float> re(out.Left.begin() + block, out.Left.begin() + block + n), im(n, 0.0f);
        std::vector<double> xr, xi;
        DirectDft(re, im, -1, xr, xi);
        for (int k = 1; k < n / 2; ++k)
            power[k] += xr[k] * xr[k] + xi[k] * xi[k];
    }
    double low = 0.0, high = 0.0;
    for (int k = 8; k < 72; ++k)
        low += power[k];
    for (int k = 400; k < 464; ++k)
        high += power[k];
    EXPECT_NEAR(10.0 * std::log10(high / low), 0.0, 0.5);
}

// An unchecked channel is silent whatever the signal; the other one plays.
TEST(SignalGenerator, SwitchedOffChannelIsSilentForEveryType)
{
    for (auto type : {TSignalType::Sine, TSignalType::Square, TSignalType::Triangle, TSignalType::Noise}) {
        SCOPED_TRACE(int(type));
        for (bool leftOn : {false, true}) {
            TSignalGenerator gen = Tone(type, 1000.0, -20);
            gen.LeftOn = leftOn;
            gen.RightOn = !leftOn;
            const TChannels out = Generate(gen, 4410);
            const auto &off = leftOn ? out.Right : out.Left;
            const auto &on = leftOn ? out.Left : out.Right;
            EXPECT_EQ(Rms(off.data(), off.size()), 0.0);
            EXPECT_GT(Rms(on.data(), on.size()), 0.01);
        }
    }
}

// A hidden generator gives silence and keeps its place; no type and the
// square and triangle at 0 Hz give silence too.
TEST(SignalGenerator, SilentCases)
{
    TSignalGenerator gen = Tone(TSignalType::Sine, 1000.0, 0);
    const TChannels hidden = Generate(gen, 100, false);
    EXPECT_EQ(Rms(hidden.Left.data(), 100), 0.0);
    EXPECT_EQ(gen.Counter, 0u);
    const TChannels shown = Generate(gen, 3);
    EXPECT_EQ(shown.Left[0], 0.0f); // still the wave's start
    EXPECT_NEAR(shown.Left[1], std::sin(2.0 * M_PI * 1000.0 / Rate), 1e-6);

    for (auto type : {TSignalType::None, TSignalType::Square, TSignalType::Triangle}) {
        TSignalGenerator zero = Tone(type, 0.0, 0);
        const TChannels out = Generate(zero, 1000);
        EXPECT_EQ(Rms(out.Left.data(), 1000) + Rms(out.Right.data(), 1000), 0.0) << int(type);
    }
}

TEST(SignalGenerator, FrequencyLimitsAndTexts)
{
    TSignalGenerator gen;
    EXPECT_EQ(gen.SetFrequency(30000.0), 22050.0);
    EXPECT_EQ(gen.SetFrequency(-5.0), 0.0);

    const struct {
        const char *Text;
        double Hz;
    } frequencies[] = {{"30000", 0.0}, {"22050", 22050.0}, {"1000.5", 1000.5}, {"", 0.0}, {"1.2.3", 0.0}, {"-1", 0.0}};
    for (const auto &c : frequencies)
        EXPECT_EQ(TSignalGenerator::FrequencyFromText(QString::fromLatin1(c.Text), Rate), c.Hz) << c.Text;

    const struct {
        double Hz;
        const char *Text;
    } shown[] = {{1000.0, "1000"}, {1000.5, "1000.50"}, {0.0, "0"}, {440.125, "440.12"}};
    for (const auto &c : shown)
        EXPECT_EQ(TSignalGenerator::FrequencyText(c.Hz), QString::fromLatin1(c.Text));

    const struct {
        double In, Out;
    } phases[] = {{450, 90}, {-90, 270}, {0, 0}, {360, 360}, {720, 360}, {-450, 270}, {1e300, 1e300}};
    for (const auto &c : phases) {
        const double p = TSignalGenerator::NormalisePhase(c.In);
        if (c.In == 1e300)
            EXPECT_TRUE(p >= 0.0 && p <= 360.0);
        else
            EXPECT_EQ(p, c.Out) << c.In;
    }

    const struct {
        const char *Text;
        int Position;
    } volumes[] = {{"6", -6}, {"", -100}, {"x", -100}, {"200", -100}, {"-5", 0}, {"0", 0}, {"100", -100}};
    for (const auto &c : volumes)
        EXPECT_EQ(TSignalGenerator::VolumePositionFromText(QString::fromLatin1(c.Text)), c.Position) << c.Text;
    EXPECT_NEAR(TSignalGenerator::VolumeFactor(-6), 0.501, 0.001);
    EXPECT_NEAR(TSignalGenerator::VolumeFactor(-20), 0.1, 1e-12);
}

// A wave file plays channel by channel at the volume and starts over at a
// restart; without a loader the file signal is silent.
TEST(SignalGenerator, WaveFileSource)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("tones.wav"));
    QProcess sox;
    sox.start(QStringLiteral("sox"), {"-n", "-r", "44100", "-b", "16", "-c", "2", file, "synth", "0.5", "sine", "440",
                                      "sine", "1000", "vol", "0.5"});
    ASSERT_TRUE(sox.waitForFinished(30000) && sox.exitCode() == 0);
    TWavLoadRiffPCM loader;
    ASSERT_TRUE(loader.Open(file));

    TSignalGenerator gen = Tone(TSignalType::File, 0.0, -6);
    const TChannels none = Generate(gen, 10);
    EXPECT_EQ(Rms(none.Left.data(), 10), 0.0);
    gen.Loader = &loader;
    const int count = 22050;
    const TChannels out = Generate(gen, count);
    const double volume = TSignalGenerator::VolumeFactor(-6);
    EXPECT_NEAR(CrossingFrequency(out.Left), 440.0, 0.5);
    EXPECT_NEAR(CrossingFrequency(out.Right), 1000.0, 0.5);
    EXPECT_NEAR(Db(ToneAmplitude(out.Left.data(), count, 1, 440.0, Rate)), Db(0.5 * volume), 0.1);
    // Past the end the file gives silence.
    const TChannels after = Generate(gen, 100);
    EXPECT_EQ(Rms(after.Left.data(), 100), 0.0);

    gen.Restart();
    gen.RightOn = false;
    const TChannels again = Generate(gen, 100);
    EXPECT_EQ(std::vector<float>(out.Left.begin(), out.Left.begin() + 100), again.Left);
    EXPECT_EQ(Rms(again.Right.data(), 100), 0.0);
}

// Two noise generators mixed add up as uncorrelated noise: 3 dB, not 6 dB.
TEST(SignalGenerator, NoiseOfTwoGeneratorsIsUncorrelated)
{
    TSignalGenerator a = Tone(TSignalType::Noise, 0.0, 0);
    TSignalGenerator b = Tone(TSignalType::Noise, 0.0, 0);
    const int count = 1 << 16;
    std::vector<float> sum(count);
    for (int i = 0; i < count; ++i)
        sum[i] = a.GenerateFrame(true).Left + b.GenerateFrame(true).Left;
    EXPECT_NEAR(Db(Rms(sum.data(), count)), Db(1.0 / 3.0) + 3.01, 0.2);
}
