// The pitch transposers, the own one and the one over the time-stretch
// library: the pitch of a tone measured from the output, their delays, the
// ratio limits and the stereo wrappers.
#include "filters/tools/WavTranspose.h"
#include "filters/tools/WavTransposeDiracLE.h"

#include "ToneFrequency.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double Rate = 44100.0;
const double ThreeSemitones = std::pow(2.0, 3.0 / 12.0);

// Runs Count samples of a tone through T and returns the output.
std::vector<float> RunTone(TWavTransposerBase &T, size_t Count, double Frequency)
{
    const std::vector<float> in = dsptest::Sine(Count, Frequency, Rate, 0.5);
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
    TWavTransposerDiracLE library;
    library.SetRatio(ThreeSemitones);
    library.Reset();
    for (TWavTransposerBase *t : {static_cast<TWavTransposerBase *>(&own), static_cast<TWavTransposerBase *>(&library)}) {
        SCOPED_TRACE(t == &own ? "own" : "library");
        const size_t delay = size_t(t->GetSampleDelay());
        const std::vector<float> out = RunTone(*t, delay + 3 * 44100, 440.0);
        const float *steady = out.data() + delay + 44100;
        EXPECT_NEAR(ToneFrequency(steady, 2 * 44100, Rate), 523.25, t == &own ? 523.25 * 0.005 : 1.0);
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
    TWavTransposerDiracLE t;
    t.Reset();
    ASSERT_TRUE(t.Ready());
    const int delay = t.GetSampleDelay();
    EXPECT_EQ(delay, 65536);
    // A tone that starts after a second of silence starts a delay later.
    const size_t onset = 44100;
    std::vector<float> in(onset + size_t(delay) + 44100, 0.0f);
    const std::vector<float> tone = dsptest::Sine(in.size() - onset, 1000.0, Rate, 0.5);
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
    EXPECT_NEAR(dsptest::ToneAmplitude(out.data() + at + 4410, 44100 / 2, 1, 1000.0, Rate), 0.5, 0.03);
}

TEST(Transposer, LibraryRatioTakesEffectAtTheNextReset)
{
    TWavTransposerDiracLE t;
    t.Reset();
    t.SetRatio(ThreeSemitones);
    std::vector<float> out = RunTone(t, 65536 + 2 * 44100, 440.0);
    EXPECT_NEAR(ToneFrequency(out.data() + 65536 + 44100, 44100, Rate), 440.0, 1.0);
    t.Reset();
    out = RunTone(t, 65536 + 2 * 44100, 440.0);
    EXPECT_NEAR(ToneFrequency(out.data() + 65536 + 44100, 44100, Rate), 523.25, 1.0);
}

TEST(Transposer, BypassGivesTheInputOfTheirLinesLengthAgo)
{
    TWavTransposerDiracLE library;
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

TEST(Transposer, StereoWrappersRunOneInstancePerChannel)
{
    TWavTransposerStereo own;
    TWavTransposerDiracLEStereo library;
    for (TWavTransposerBaseStereo *s : {static_cast<TWavTransposerBaseStereo *>(&own),
                                        static_cast<TWavTransposerBaseStereo *>(&library)}) {
        SCOPED_TRACE(s == &own ? "own" : "library");
        s->SetRatio(ThreeSemitones);
        s->SetStereo(false);
        s->Reset();
        const int delay = s->GetSampleDelay();
        const std::vector<float> left = dsptest::Sine(size_t(delay) + 44100, 440.0, Rate, 0.5);
        const std::vector<float> right = dsptest::Sine(left.size(), 660.0, Rate, 0.5);
        TStereoFrame out {};
        std::vector<float> outLeft, outRight;
        for (size_t i = 0; i < left.size(); ++i) {
            s->ProcessFrame({left[i], right[i]}, out);
            ASSERT_EQ(out.Right, out.Left); // mono: the left channel on both
        }
        // Stereo: the right instance gets the stored ratio.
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
        EXPECT_NEAR(ToneFrequency(outLeft.data(), outLeft.size(), Rate), 523.25, 523.25 * tolerance);
        EXPECT_NEAR(ToneFrequency(outRight.data(), outRight.size(), Rate), 660.0 * ThreeSemitones,
                    660.0 * ThreeSemitones * tolerance);
    }
}

} // namespace
