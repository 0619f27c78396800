// The pitch transposers, the own one and the one over the time-stretch
// library: the pitch of a tone measured from the output, their delays, the
// ratio limits, the stereo wrappers (one instance per channel), and the
// stereo image of near-mono material against the outside rubberband tool's.
#include "filters/core/tools/WavTranspose.h"
#include "filters/core/tools/WavTransposeRubberBand.h"

#include "ToneFrequency.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr double TransposeRate = 44100.0;
const double ThreeSemitones = std::pow(2.0, 3.0 / 12.0);

// Runs Count samples of a tone through T and returns the output.
std::vector<float> RunTone(TWavTransposerBase &T, size_t Count, double Frequency)
{
    const std::vector<float> in = dsptest::Sine(Count, Frequency, TransposeRate, 0.5);
    std::vector<float> out(Count);
    for (size_t i = 0; i < Count; ++i)
        out[i] = T.ProcessSample(in[i]);
    return out;
}

// The library's pitch is exact to a fraction of a hertz; the own
// transposer's cross-fades between its three windows slip the phase a little
// at each fade, so its mean frequency lies within half a percent.
TEST(Transposer, ThreeSemitonesUpOfA440HzToneMeasures523Hz)
{
    TWavTransposer own;
    own.SetRatio(ThreeSemitones);
    TWavTransposerRubberBand library;
    library.SetRatio(ThreeSemitones);
    library.Reset();
    for (TWavTransposerBase *t : {static_cast<TWavTransposerBase *>(&own), static_cast<TWavTransposerBase *>(&library)}) {
        SCOPED_TRACE(t == &own ? "own" : "library");
        const size_t delay = size_t(t->GetSampleDelay());
        const std::vector<float> out = RunTone(*t, delay + 3 * 44100, 440.0);
        const float *steady = out.data() + delay + 44100;
        EXPECT_NEAR(ToneFrequency(steady, 2 * 44100, TransposeRate), 523.25, t == &own ? 523.25 * 0.005 : 1.0);
        EXPECT_GT(dsptest::Rms(steady, 2 * 44100), 0.25);
    }
}

TEST(Transposer, OwnRatioIsLimitedAndARepeatedRatioKeepsThePhase)
{
    struct Case {
        double ratio;
        int length; // window length at 44100 Hz
    } cases[] = {{1.0, 50164}, {2.0, 8820}, {3.0, 8820}, {0.5, 8820}, {0.1, 8820}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ratio);
        TWavTransposer t;
        t.SetRatio(c.ratio);
        EXPECT_EQ(t.WindowLength(), c.length);
        EXPECT_DOUBLE_EQ(t.Ratio(), std::clamp(c.ratio, 0.5, 2.0));
    }
    TWavTransposer t;
    t.SetRatio(1.5);
    RunTone(t, 1000, 440.0);
    EXPECT_EQ(t.Phase(), 1000);
    t.SetRatio(1.5);
    EXPECT_EQ(t.Phase(), 1000);
    t.SetRatio(1.25);
    EXPECT_EQ(t.Phase(), 0);
}

TEST(Transposer, OwnAtRatioOneDelaysTheInputUnchanged)
{
    TWavTransposer t;
    const int delay = t.GetSampleDelay();
    const std::vector<float> in = dsptest::RandomSignal(size_t(delay) + 5000, 7);
    for (size_t i = 0; i < in.size(); ++i) {
        const float y = t.ProcessSample(in[i]);
        if (i >= size_t(delay))
            ASSERT_EQ(y, in[i - size_t(delay)]) << i;
        else
            ASSERT_EQ(y, 0.0f) << i;
    }
}

TEST(Transposer, LibraryIsSilentForItsDelayThenFollowsTheInputInTime)
{
    TWavTransposerRubberBand t;
    t.Reset();
    ASSERT_TRUE(t.Ready());
    const int delay = t.GetSampleDelay();
    EXPECT_EQ(delay, 65536);
    // A tone that starts after a second of silence starts a delay later.
    const size_t onset = 44100;
    std::vector<float> in(onset + size_t(delay) + 44100, 0.0f);
    const std::vector<float> tone = dsptest::Sine(in.size() - onset, 1000.0, TransposeRate, 0.5);
    std::copy(tone.begin(), tone.end(), in.begin() + onset);
    std::vector<float> out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = t.ProcessSample(in[i]);
    for (int i = 0; i < delay; ++i)
        ASSERT_EQ(out[size_t(i)], 0.0f) << i;
    const size_t at = size_t(delay) + onset;
    EXPECT_LT(dsptest::Rms(out.data() + at - 2000, 1500), 0.01);
    EXPECT_GT(dsptest::Rms(out.data() + at + 500, 1500), 0.3);
    // Full level at the input's own phase, within a few samples.
    EXPECT_NEAR(dsptest::ToneAmplitude(out.data() + at + 4410, 44100 / 2, 1, 1000.0, TransposeRate), 0.5, 0.03);
}

TEST(Transposer, LibraryRatioTakesEffectAtTheNextReset)
{
    TWavTransposerRubberBand t;
    t.Reset();
    t.SetRatio(ThreeSemitones);
    std::vector<float> out = RunTone(t, 65536 + 2 * 44100, 440.0);
    EXPECT_NEAR(ToneFrequency(out.data() + 65536 + 44100, 44100, TransposeRate), 440.0, 1.0);
    t.Reset();
    out = RunTone(t, 65536 + 2 * 44100, 440.0);
    EXPECT_NEAR(ToneFrequency(out.data() + 65536 + 44100, 44100, TransposeRate), 523.25, 1.0);
}

TEST(Transposer, BypassGivesTheInputOfTheirLinesLengthAgo)
{
    TWavTransposerRubberBand library;
    library.Reset();
    TWavTransposer own;
    const std::vector<float> in = dsptest::RandomSignal(300000, 3);
    const size_t ownDelay = size_t(3 * own.WindowLength() + 3);
    for (size_t i = 0; i < in.size(); ++i) {
        const float a = library.BypassSample(in[i]);
        const float b = own.BypassSample(in[i]);
        ASSERT_EQ(a, i >= 0x40000 ? in[i - 0x40000] : 0.0f) << i;
        ASSERT_EQ(b, i >= ownDelay ? in[i - ownDelay] : 0.0f) << i;
    }
}

TEST(Transposer, StereoWrappersTransposeEachChannel)
{
    TWavTransposerStereo own;
    TWavTransposerRubberBandStereo library;
    for (TWavTransposerBaseStereo *s : {static_cast<TWavTransposerBaseStereo *>(&own),
                                        static_cast<TWavTransposerBaseStereo *>(&library)}) {
        SCOPED_TRACE(s == &own ? "own" : "library");
        s->SetRatio(ThreeSemitones);
        s->SetStereo(false);
        s->Reset();
        const int delay = s->GetSampleDelay();
        const std::vector<float> left = dsptest::Sine(size_t(delay) + 44100, 440.0, TransposeRate, 0.5);
        const std::vector<float> right = dsptest::Sine(left.size(), 660.0, TransposeRate, 0.5);
        TStereoFrame out {};
        std::vector<float> outLeft, outRight;
        for (size_t i = 0; i < left.size(); ++i) {
            s->ProcessFrame({left[i], right[i]}, out);
            ASSERT_EQ(out.Right, out.Left); // mono: the left channel on both
        }
        // Stereo: the right channel gets the stored ratio too.
        s->SetStereo(true);
        s->Reset();
        for (size_t i = 0; i < left.size() + 44100; ++i) {
            const size_t k = i % left.size();
            s->ProcessFrame({left[k], right[k]}, out);
            if (i >= size_t(delay) + 22050 && i < size_t(delay) + 22050 + 44100) {
                outLeft.push_back(out.Left);
                outRight.push_back(out.Right);
            }
        }
        const double tolerance = s == &own ? 0.005 : 0.002;
        EXPECT_NEAR(ToneFrequency(outLeft.data(), outLeft.size(), TransposeRate), 523.25, 523.25 * tolerance);
        EXPECT_NEAR(ToneFrequency(outRight.data(), outRight.size(), TransposeRate), 660.0 * ThreeSemitones,
                    660.0 * ThreeSemitones * tolerance);
    }
}

// The library's stereo wrapper runs one instance per channel, each alone:
// each side comes out as a one-channel transposer makes it from that side
// only, sample for sample. The right instance comes with Stereo and takes
// the rate, ratio and quality stored before.
TEST(Transposer, LibraryStereoWrapperRunsOneInstancePerChannel)
{
    const size_t frames = TWavTransposerRubberBand::Delay + 30000;
    const std::vector<float> noise = dsptest::RandomSignal(frames, 21);
    std::vector<float> left(frames), right(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / 48000.0;
        const double mid = 0.3 * std::sin(2 * M_PI * 330.0 * t) + 0.05 * noise[i];
        left[i] = float(mid + 0.1 * std::sin(2 * M_PI * 1250.0 * t));
        right[i] = float(mid - 0.02 * noise[frames - 1 - i]);
    }
    TWavTransposerRubberBandStereo stereo;
    stereo.SetFrequency(48000);
    stereo.SetRatio(ThreeSemitones);
    stereo.SetQuality(2);
    stereo.SetStereo(true);
    stereo.Reset();
    TWavTransposerRubberBand alone[2];
    for (TWavTransposerRubberBand &t : alone) {
        t.SetFrequency(48000);
        t.SetRatio(ThreeSemitones);
        t.SetQuality(2);
        t.Reset();
    }
    size_t heard = 0;
    for (size_t i = 0; i < frames; ++i) {
        TStereoFrame out {};
        stereo.ProcessFrame({left[i], right[i]}, out);
        const float l = alone[0].ProcessSample(left[i]);
        const float r = alone[1].ProcessSample(right[i]);
        ASSERT_EQ(out.Left, l) << i;
        ASSERT_EQ(out.Right, r) << i;
        heard += out.Left != 0.0f && out.Right != 0.0f;
    }
    EXPECT_GT(heard, 20000u); // not silence after the delay
    // Mono again: the right instance is gone, the left output on both sides.
    stereo.SetStereo(false);
    TStereoFrame out {};
    stereo.ProcessFrame({0.5f, -0.5f}, out);
    EXPECT_EQ(out.Right, out.Left);
}

// A 32-bit float stereo WAV of interleaved samples.
bool WriteFloatWav(const QString &Path, const std::vector<float> &Interleaved, uint32_t TransposeRate)
{
    QByteArray b;
    auto u32 = [&b](uint32_t v) { b.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&b](uint16_t v) { b.append(reinterpret_cast<const char *>(&v), 2); };
    const uint32_t bytes = uint32_t(Interleaved.size() * sizeof(float));
    b.append("RIFF");
    u32(36 + bytes);
    b.append("WAVEfmt ");
    u32(16);
    u16(3); // IEEE float
    u16(2);
    u32(TransposeRate);
    u32(TransposeRate * 8);
    u16(8);
    u16(32);
    b.append("data");
    u32(bytes);
    b.append(reinterpret_cast<const char *>(Interleaved.data()), qsizetype(bytes));
    QFile f(Path);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

// The interleaved samples of a 32-bit float stereo WAV; empty when the file
// is anything else.
std::vector<float> ReadFloatWav(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    bool isFloatStereo = false;
    for (qsizetype at = 12; at + 8 <= b.size();) {
        uint32_t size;
        std::memcpy(&size, b.constData() + at + 4, 4);
        const QByteArray id = b.mid(at, 4);
        const char *body = b.constData() + at + 8;
        if (id == "fmt " && size >= 16) {
            uint16_t tag, channels, bits;
            std::memcpy(&tag, body, 2);
            std::memcpy(&channels, body + 2, 2);
            std::memcpy(&bits, body + 14, 2);
            if (tag == 0xFFFE && size >= 26)
                std::memcpy(&tag, body + 24, 2); // the extensible format's sub-format
            isFloatStereo = tag == 3 && channels == 2 && bits == 32;
        } else if (id == "data" && isFloatStereo) {
            const qsizetype n = std::min<qsizetype>(size, b.size() - at - 8) / qsizetype(sizeof(float));
            std::vector<float> v(static_cast<size_t>(n));
            std::memcpy(v.data(), body, size_t(n) * sizeof(float));
            return v;
        }
        at += 8 + qsizetype(size) + (size & 1);
    }
    return {};
}

// L-R RMS over Count frames of interleaved stereo from frame First.
double SideRms(const std::vector<float> &Interleaved, size_t First, size_t Count)
{
    double sum = 0.0;
    for (size_t i = First; i < First + Count; ++i) {
        const double d = double(Interleaved[2 * i]) - double(Interleaved[2 * i + 1]);
        sum += d * d;
    }
    return std::sqrt(sum / double(Count));
}

// Near-mono material (chords with a noisy attack every half second over a
// noise bed, the sides differing by a faint noise) transposed with its
// channels stretched apart: our side level stays near the one the
// rubberband tool leaves with the same engine, real-time mode and channels
// processed apart (without centre focus).
TEST(Transposer, LibraryImageOfNearMonoStereoIsTheRubberbandToolsWithChannelsApart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const size_t frames = 5 * 44100;
    const std::vector<float> noise = dsptest::RandomSignal(frames, 11);
    const std::vector<float> sideNoise = dsptest::RandomSignal(frames, 12);
    std::vector<float> in(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / TransposeRate;
        const double beat = std::fmod(t, 0.5);
        const double mid = 0.15 * (std::sin(2 * M_PI * 220.0 * t) + std::sin(2 * M_PI * 277.2 * t)
                                   + std::sin(2 * M_PI * 329.6 * t))
                               * std::exp(-3.0 * beat)
                           + 0.2 * noise[i] * std::exp(-40.0 * beat);
        // A noise bed common to both sides and a faint one of each side's own.
        const double bed = 0.05 * noise[i], side = 0.01 * sideNoise[i];
        in[2 * i] = float(mid + bed + side);
        in[2 * i + 1] = float(mid + bed - side);
    }
    const QString source = dir.filePath(QStringLiteral("in.wav"));
    const QString shifted = dir.filePath(QStringLiteral("out.wav"));
    ASSERT_TRUE(WriteFloatWav(source, in, 44100));
    QProcess tool;
    tool.start(QStringLiteral("rubberband"), {"-q", "-3", "-R", "-p", "3", source, shifted});
    if (!tool.waitForStarted(10000))
        GTEST_SKIP() << "the rubberband tool cannot be run (Debian package rubberband-cli)";
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const std::vector<float> reference = ReadFloatWav(shifted);
    ASSERT_GE(reference.size(), 2 * (frames - 4410));

    TWavTransposerRubberBandStereo library;
    library.SetFrequency(44100);
    library.SetRatio(ThreeSemitones);
    library.SetStereo(true);
    library.Reset();
    const size_t delay = size_t(library.GetSampleDelay());
    std::vector<float> out(2 * (delay + frames));
    TStereoFrame frame {};
    for (size_t i = 0; i < delay + frames; ++i) {
        const size_t k = std::min(i, frames - 1);
        library.ProcessFrame({i < frames ? in[2 * k] : 0.0f, i < frames ? in[2 * k + 1] : 0.0f}, frame);
        out[2 * i] = frame.Left;
        out[2 * i + 1] = frame.Right;
    }
    const std::vector<float> ours(out.begin() + std::ptrdiff_t(2 * delay), out.end());

    // The steady middle, clear of start-up and end.
    const size_t first = 22050, count = 4 * 44100;
    const double toolSide = SideRms(reference, first, count);
    const double ourSide = SideRms(ours, first, count);
    const double inputSide = SideRms(in, first, count);
    std::printf("L-R RMS: input %.5f, rubberband tool %.5f, ours %.5f\n", inputSide, toolSide, ourSide);
    EXPECT_GT(dsptest::Rms(ours.data() + 2 * first, 2 * count), 0.05); // not silence
    EXPECT_LT(ourSide, 1.5 * toolSide);
    EXPECT_GT(ourSide, toolSide / 1.5);
}

} // namespace
