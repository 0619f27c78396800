// Converting a document into a new store: length, level and a tone's
// frequency after rate and channel changes, each beside what sox makes of
// the same material; the mix of both channels when a stereo document becomes
// mono at another rate; cancel; record-speed correction by the ratio of two
// record speeds; the pitch shift in place.
#include "editor/core/SpeedConvert.h"
#include "editor/core/WavFormatConvert.h"

#include "SignalStore.h"
#include "filters/core/tools/WavTransposeBase.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The mean frequency from the rising zero crossings of X.
double ToneFrequency(const std::vector<float> &X, double Rate)
{
    double first = -1, last = -1;
    long crossings = 0;
    // A crossing counts when the signal has been below -0.01 since the last one, so small noise
    // around zero is not counted twice.
    bool armed = false;
    for (size_t i = 1; i < X.size(); ++i) {
        if (X[i - 1] < -0.01f)
            armed = true;
        if (armed && X[i - 1] < 0 && X[i] >= 0) {
            // Places the crossing on a straight line between two samples: -0.1 at index 10 and 0.3
            // at index 11 give 10 + 0.1 / 0.4 = 10.25. The divisor can't be 0, since the first
            // sample is below 0 and the second is not.
            const double t = double(i - 1) + double(X[i - 1]) / double(X[i - 1] - X[i]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
            armed = false;
        }
    }
    // N crossings enclose N - 1 periods: 101 crossings over 4410 samples at 44100 Hz give 100 *
    // 44100 / 4410 = 1000 Hz. Fewer than two enclose none and give 0.
    return crossings > 1 ? (crossings - 1) * Rate / (last - first) : 0.0;
}

// The level of the samples from First up to but not including Last, from their mean square; the
// factor is 10 because that is a power. A sine with a peak of 0.5 has a mean square of 0.125,
// which is -9.03 dB. The range must not be empty, and silence gives minus infinity.
double RmsDb(const std::vector<float> &X, size_t First, size_t Last)
{
    double sum = 0;
    for (size_t i = First; i < Last; ++i)
        sum += double(X[i]) * X[i];
    return 10 * std::log10(sum / double(Last - First));
}

struct Channels {
    std::vector<float> Left, Right;
};

Channels ReadChannels(TWavTmp &Store, int32_t Count)
{
    std::vector<TStereoFrame> frames(static_cast<size_t>(Count));
    Store.ReadFrames(0, Count, frames.data());
    Channels c;
    for (const TStereoFrame &f : frames) {
        c.Left.push_back(f.Left);
        c.Right.push_back(f.Right);
    }
    return c;
}

// sox's conversion of the same frames: raw 32-bit float in, raw float out.
Channels Sox(const std::vector<TStereoFrame> &Frames, int InRate, int OutRate, bool OutStereo)
{
    klstest::TempFolder folder;
    QFile in(folder.file(QStringLiteral("in.raw")));
    // EXPECT and not ASSERT here and below, since gtest's ASSERT macros need a function that
    // returns void.
    EXPECT_TRUE(in.open(QIODevice::WriteOnly));
    // The frames go out as they lie in memory, which fits f32 with two channels as long as
    // TStereoFrame is nothing but two floats, Left first.
    in.write(reinterpret_cast<const char *>(Frames.data()), qint64(Frames.size() * sizeof(TStereoFrame)));
    in.close();
    const QString out = folder.file(QStringLiteral("out.raw"));
    QStringList args{QStringLiteral("-t"), QStringLiteral("f32"), QStringLiteral("-r"), QString::number(InRate),
                     QStringLiteral("-c"), QStringLiteral("2"), in.fileName(),
                     QStringLiteral("-t"), QStringLiteral("f32"), out};
    // Mixing comes before the rate change, so sox resamples one channel.
    if (!OutStereo)
        args << QStringLiteral("channels") << QStringLiteral("1");
    args << QStringLiteral("rate") << QStringLiteral("-v") << QString::number(OutRate);
    QProcess sox;
    sox.start(QStringLiteral("sox"), args);
    EXPECT_TRUE(sox.waitForFinished(60000) && sox.exitCode() == 0) << sox.readAllStandardError().toStdString();
    QFile result(out);
    EXPECT_TRUE(result.open(QIODevice::ReadOnly));
    const QByteArray bytes = result.readAll();
    const float *x = reinterpret_cast<const float *>(bytes.constData());
    const size_t n = size_t(bytes.size()) / sizeof(float);
    Channels c;
    // In mono the step is 1, so x[i + step - 1] is x[i] and both sides get the same sample; in
    // stereo it is the right one. The loop condition leaves out an incomplete frame: 5 floats in
    // stereo give 2 frames.
    const size_t step = OutStereo ? 2 : 1;
    for (size_t i = 0; i + step - 1 < n; i += step) {
        c.Left.push_back(x[i]);
        c.Right.push_back(x[i + step - 1]);
    }
    return c;
}

std::vector<TStereoFrame> Frames(TWavTmp &Store, int32_t Count)
{
    std::vector<TStereoFrame> frames(static_cast<size_t>(Count));
    Store.ReadFrames(0, Count, frames.data());
    return frames;
}

using signalstore::EmptyStore;

struct RateCase {
    int In, Out;
    bool InStereo, OutStereo;
};

class FormatConversion : public ::testing::TestWithParam<RateCase> {};

// Checks the result twice: against figures worked out from the tone, and against sox on the same
// frames, so a mistake shared with sox would still show in the level and the frequency.
TEST_P(FormatConversion, LengthLevelAndToneMatchSox)
{
    const RateCase c = GetParam();
    const int32_t count = c.In; // one second
    // Left a 1 kHz tone at -6 dBFS, right the same tone at -12 dBFS (mono:
    // right = left).
    auto tone = [&](int64_t i) {
        const float s = float(std::sin(2 * std::numbers::pi * 1000.0 * double(i) / c.In));
        return TStereoFrame{0.5f * s, c.InStereo ? 0.25f * s : 0.5f * s};
    };
    auto source = signalstore::MakeStore(count, tone, 0);
    auto dest = EmptyStore();
    const int32_t target = ConvertTarget(count, c.In, c.Out);
    EXPECT_EQ(target, c.Out);
    TConvertJob job{c.In, c.Out, c.InStereo, c.OutStereo, nullptr};
    ASSERT_TRUE(ConvertIntoNewStore(*source, count, *dest, target, job, nullptr));

    const Channels ours = ReadChannels(*dest, target);
    const Channels sox = Sox(Frames(*source, count), c.In, c.Out, c.OutStereo);
    // sox gives the same length.
    EXPECT_NEAR(double(sox.Left.size()), double(target), 1.0);
    // Away from the ends, where both filters settle.
    const size_t a = size_t(target) / 10, b = size_t(target) * 9 / 10;
    // Mono is the mean of both sides: (0.5 + 0.25) / 2 = 0.375 as the peak, or -11.53 dB RMS. In
    // the other cases the left side keeps its peak of 0.5, or -9.03 dB.
    const double expectedLeft = c.InStereo && !c.OutStereo ? 20 * std::log10(0.375 / std::sqrt(2.0))
                                                           : 20 * std::log10(0.5 / std::sqrt(2.0));
    EXPECT_NEAR(RmsDb(ours.Left, a, b), expectedLeft, 0.05);
    EXPECT_NEAR(RmsDb(ours.Left, a, b), RmsDb(sox.Left, a, b), 0.05);
    EXPECT_NEAR(RmsDb(ours.Right, a, b), RmsDb(sox.Right, a, b), 0.05);
    std::vector<float> mid(ours.Left.begin() + long(a), ours.Left.begin() + long(b));
    std::vector<float> soxMid(sox.Left.begin() + long(a), sox.Left.begin() + long(b));
    EXPECT_NEAR(ToneFrequency(mid, c.Out), 1000.0, 0.05);
    EXPECT_NEAR(ToneFrequency(mid, c.Out), ToneFrequency(soxMid, c.Out), 0.05);
    // In step with the source: the tone's phase at the middle agrees with sox.
    const size_t m = size_t(target) / 2;
    // The middle lies at 0.5 s, where the 1 kHz tone crosses zero and is steepest. A shift of a
    // single frame shows even at 96000 Hz: 0.5 * sin(2 * pi / 96) is about 0.033, beyond the 0.01
    // allowed.
    EXPECT_NEAR(ours.Left[m], sox.Left[m], 0.01);
}

// Rates going up and going down, and channel changes with and without a rate change, so that
// mixing is also tried apart from resampling.
INSTANTIATE_TEST_SUITE_P(RatesAndChannels, FormatConversion,
                         ::testing::Values(RateCase{44100, 48000, true, true}, RateCase{48000, 44100, true, true},
                                           RateCase{44100, 22050, true, true}, RateCase{22050, 96000, true, true},
                                           RateCase{96000, 44100, true, true}, RateCase{44100, 22050, true, false},
                                           RateCase{44100, 44100, true, false}, RateCase{22050, 48000, false, true},
                                           RateCase{48000, 48000, false, true}));

TEST(FormatConversionChannels, StereoToMonoAtAnotherRateMixesBothChannels)
{
    // The tone only on the right: a result made from the left alone would be silent.
    auto rightOnly = [](int64_t i) {
        return TStereoFrame{0.0f, 0.5f * float(std::sin(2 * std::numbers::pi * 1000.0 * double(i) / 44100.0))};
    };
    auto source = signalstore::MakeStore(44100, rightOnly, 0);
    auto dest = EmptyStore();
    ASSERT_TRUE(ConvertIntoNewStore(*source, 44100, *dest, 22050, {44100, 22050, true, false, nullptr}, nullptr));
    const Channels ours = ReadChannels(*dest, 22050);
    // Half of the right side's 0.5 reaches the mix: a peak of 0.25, or -15.05 dB. The range leaves
    // out both ends of the 22050 frames.
    EXPECT_NEAR(RmsDb(ours.Left, 2000, 20000), 20 * std::log10(0.25 / std::sqrt(2.0)), 0.05);
    EXPECT_EQ(ours.Left, ours.Right);
}

TEST(FormatConversionChannels, ACancelStopsTheRunAndSaysSo)
{
    auto source = signalstore::MakeStore(300000, [](int64_t) { return TStereoFrame{0.1f, 0.2f}; }, 0);
    auto dest = EmptyStore();
    std::vector<int> seen;
    const bool done = ConvertIntoNewStore(*source, 300000, *dest, 300000, {44100, 44100, true, false, nullptr},
                                          [&](int Percent, bool &Cancel) {
                                              seen.push_back(Percent);
                                              // True on the third call alone; a further call would
                                              // make seen longer than 3 and fail the check below.
                                              Cancel = seen.size() == 3;
                                          });
    EXPECT_FALSE(done);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_GT(seen.back(), 0);
}

// The tone goes by Original / Recorded and the length by the inverse, so Tone * Length is 1000 in
// each case.
struct VinylCase {
    int Original, Recorded; // item indexes
    double Tone, Length;    // the tone after, the length factor
};

class VinylConversion : public ::testing::TestWithParam<VinylCase> {};

TEST_P(VinylConversion, ToneAndLengthFollowTheRatioOfTheSpeeds)
{
    const VinylCase c = GetParam();
    const int32_t count = 88200;
    auto tone = [](int64_t i) {
        const float s = 0.5f * float(std::sin(2 * std::numbers::pi * 1000.0 * double(i) / 44100.0));
        return TStereoFrame{s, s};
    };
    auto source = signalstore::MakeStore(count, tone, 0);
    auto dest = EmptyStore();
    // Counted in thirds, 33⅓ becomes the whole number 100 and 45 becomes 135, so the speeds can
    // take the place of the integer rates.
    const int32_t src = VinylSpeedThirds(c.Original), dst = VinylSpeedThirds(c.Recorded);
    const int32_t target = ConvertTarget(count, src, dst);
    EXPECT_EQ(target, int32_t(std::nearbyint(count * c.Length)));
    ASSERT_TRUE(ConvertIntoNewStore(*source, count, *dest, target, {src, dst, true, true, nullptr}, nullptr));
    const Channels ours = ReadChannels(*dest, target);
    std::vector<float> mid(ours.Left.begin() + target / 10, ours.Left.begin() + target * 9 / 10);
    // The result is still played at 44100 Hz; the changed number of frames is what moves the tone.
    EXPECT_NEAR(ToneFrequency(mid, 44100), c.Tone, 0.5);
    EXPECT_NEAR(RmsDb(mid, 0, mid.size()), 20 * std::log10(0.5 / std::sqrt(2.0)), 0.05);
}

INSTANTIATE_TEST_SUITE_P(RecordSpeeds, VinylConversion,
                         ::testing::Values(
                             // 45 rpm played at 33⅓: shorter by 100/135, 1 kHz up to 1350 Hz.
                             VinylCase{2, 1, 1350.0, 100.0 / 135.0},
                             // 33⅓ played at 45: longer by 1.35, 1 kHz down to 740.7 Hz.
                             VinylCase{1, 2, 1000.0 / 1.35, 1.35},
                             // 78 played at 45.
                             VinylCase{3, 2, 1000.0 * 78.0 / 45.0, 45.0 / 78.0}));

TEST(SpeedFigures, TrackBarAndSpinEditAgree)
{
    // A source of 22050 on a 44100 Hz document plays at 200 %.
    EXPECT_DOUBLE_EQ(SpeedPercent(44100, 22050), 200.0);
    EXPECT_EQ(SpeedTrackBarPosition(200.0), 200);
    // Position 40 stands for 70 %, and the source 63000 Hz.
    EXPECT_DOUBLE_EQ(SpeedPercentOfTrackBar(40), 70.0);
    // 44100 / 0.7 = 63000: the slower the playing, the higher the source rate.
    EXPECT_EQ(SpeedSourceOfPercent(44100, 70.0), 63000);
    EXPECT_EQ(SpeedTrackBarPosition(70.0), 40);
    // Percentages outside the bar are held at its ends, 0 and 200.
    EXPECT_EQ(SpeedTrackBarPosition(10.0), 0);
    EXPECT_EQ(SpeedTrackBarPosition(400.0), 200);
    EXPECT_DOUBLE_EQ(PitchRatio(12, 0), 2.0);
    // One semitone and 50 cents are 150 of the 1200 cents in an octave.
    EXPECT_DOUBLE_EQ(PitchRatio(1, 50), std::exp2(150.0 / 1200.0));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(VinylIndexOfIniValue(VinylIniValue(i)), i);
    EXPECT_EQ(VinylIndexOfIniValue(34), -1);
}

TEST(PitchShift, ThreeSemitonesUpRaiseTheToneAndKeepTheLength)
{
    const int32_t count = 44100;
    auto tone = [](int64_t i) {
        const float s = 0.5f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / 44100.0));
        return TStereoFrame{s, s};
    };
    auto store = signalstore::MakeStore(count, tone, 0);
    // Three semitones are a ratio of 2^(3/12) = 1.1892, which takes 440 Hz to 523.25 Hz.
    auto transposer = CreateTransposer(0, 1, true, 44100, PitchRatio(3, 0));
    ASSERT_TRUE(ShiftPitchInPlace(*store, count, true, *transposer, nullptr));
    const Channels after = ReadChannels(*store, count);
    std::vector<float> mid(after.Left.begin() + 8000, after.Left.begin() + 36000);
    // The suite's own transposer holds a tone within 0.5 %.
    const double expected = 440.0 * std::exp2(3.0 / 12.0);
    EXPECT_NEAR(ToneFrequency(mid, 44100), expected, expected * 0.005);
    // A frame after the document was never written.
    TStereoFrame past;
    store->ReadFrame(count + 10, past);
    EXPECT_EQ(past.Left, 0.0f);
}

} // namespace
