// Fades, silence and scaling over a store: the gain curve measured on a
// constant signal against the curve worked out here, the channels left
// alone, the noise's bounds, and progress and cancel at block boundaries.
#include "editor/core/FadeGain.h"
#include "editor/core/KlsLoudness.h"
#include "editor/core/VolumeTools.h"

#include "DocTestSupport.h"
#include "wavedata/core/dsp/Faltung.h"
#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using doctest::Doc;
using doctest::Fill;

std::vector<TStereoFrame> Constant(int Frames, float Left, float Right)
{
    return std::vector<TStereoFrame>(size_t(Frames), TStereoFrame{Left, Right});
}

double Db(double Gain)
{
    return 20.0 * std::log10(Gain);
}

TEST(FadeGain, EndsAndCurves)
{
    // A three-frame linear fade-in: 0, 0.5, 1.
    EXPECT_DOUBLE_EQ(FadeGain(10, 10, 12, true, false), 0.0);
    EXPECT_DOUBLE_EQ(FadeGain(11, 10, 12, true, false), 0.5);
    EXPECT_DOUBLE_EQ(FadeGain(12, 10, 12, true, false), 1.0);
    EXPECT_DOUBLE_EQ(FadeGain(11, 10, 12, false, false), 0.5);
    EXPECT_DOUBLE_EQ(FadeGain(10, 10, 12, false, false), 1.0);
    // Outside the window.
    EXPECT_DOUBLE_EQ(FadeGain(9, 10, 12, true, true), 0.0);
    EXPECT_DOUBLE_EQ(FadeGain(13, 10, 12, false, true), 1.0);
    // The logarithmic curve half way: (sqrt(10) - 1) / 9.
    EXPECT_NEAR(FadeGain(50, 0, 100, true, true), 0.2403, 0.0001);
    // A window of one position stands at its end.
    EXPECT_DOUBLE_EQ(FadeGain(5, 5, 5, true, false), 1.0);
}

// Every fade of the page, measured on a constant signal at ten points of a
// 100,000-frame range (two store blocks), against the curve worked out here.
TEST(FadeRange, TheGainOnAConstantSignalFollowsTheChosenCurveWithinATenthOfADecibel)
{
    struct Case {
        bool FadeIn;
        bool Log;
        int Level;
    };
    const Case cases[] = {{true, false, 0}, {true, true, 0}, {false, false, 0}, {false, true, 0},
                          {true, false, 16384}, {false, true, 3277}};
    const int n = 100000;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "in " << c.FadeIn << " log " << c.Log << " level " << c.Level);
        Doc d(0);
        Fill(d, Constant(n, 0.5f, -0.25f));
        TLevelRange range{0, n - 1, true, true, true};
        ASSERT_TRUE(FadeRange(*d.Wav.Tmp, range, c.FadeIn, c.Level, c.Log, nullptr));
        const std::vector<TStereoFrame> out = d.Content();
        const double l = c.Level / 32767.0;
        for (int k = 0; k < 10; ++k) {
            const double x = (k + 0.5) / 10.0; // never exactly at a silent end
            const int i = int(std::lrint(x * (n - 1)));
            double share = double(i) / (n - 1);
            if (!c.FadeIn)
                share = 1.0 - share;
            const double curve = c.Log ? (std::pow(10.0, share) - 1.0) / 9.0 : share;
            const double expected = l + (1.0 - l) * curve;
            EXPECT_NEAR(Db(out[size_t(i)].Left / 0.5), Db(expected), 0.1) << "at " << i;
            EXPECT_NEAR(Db(out[size_t(i)].Right / -0.25), Db(expected), 0.1) << "at " << i;
        }
    }
}

TEST(FadeRange, AFadeOutToHalfKeepsTheFirstFrameAndHalvesTheLast)
{
    Doc d(0);
    Fill(d, Constant(1000, 0.8f, 0.8f));
    ASSERT_TRUE(FadeRange(*d.Wav.Tmp, {100, 899, true, true, true}, false, 16384, false, nullptr));
    const std::vector<TStereoFrame> out = d.Content();
    EXPECT_FLOAT_EQ(out[100].Left, 0.8f);
    EXPECT_NEAR(out[899].Left, 0.8 * 16384.0 / 32767.0, 1e-6);
    // Outside the range nothing changes.
    EXPECT_FLOAT_EQ(out[99].Left, 0.8f);
    EXPECT_FLOAT_EQ(out[900].Left, 0.8f);
}

TEST(FadeRange, OnlyTheChosenChannelChangesAndAMonoDocumentKeepsBothSidesEqual)
{
    Doc stereo(0);
    Fill(stereo, Constant(100, 0.5f, 0.5f));
    ASSERT_TRUE(FadeRange(*stereo.Wav.Tmp, {0, 99, false, true, true}, true, 0, false, nullptr));
    for (const TStereoFrame &f : stereo.Content())
        ASSERT_FLOAT_EQ(f.Left, 0.5f);
    EXPECT_FLOAT_EQ(stereo.Content()[0].Right, 0.0f);

    Doc mono(0, false);
    Fill(mono, Constant(100, 0.5f, 0.5f));
    ASSERT_TRUE(FadeRange(*mono.Wav.Tmp, {0, 99, true, true, false}, true, 0, false, nullptr));
    for (const TStereoFrame &f : mono.Content())
        ASSERT_EQ(f.Left, f.Right);
}

TEST(FadeRange, ProgressComesAtBlockBoundariesAndACancelStopsThere)
{
    Doc d(0);
    Fill(d, Constant(200000, 0.5f, 0.5f));
    std::vector<int32_t> steps;
    const bool done = FadeRange(*d.Wav.Tmp, {1000, 199999, true, true, true}, true, 0, false,
                                [&](int32_t Frame, int, bool &Cancel) {
                                    steps.push_back(Frame);
                                    Cancel = Frame == 131072;
                                });
    EXPECT_FALSE(done);
    EXPECT_EQ(steps, (std::vector<int32_t>{1000, 65536, 131072}));
    const std::vector<TStereoFrame> out = d.Content();
    // Written up to the boundary, untouched after it.
    EXPECT_LT(out[131071].Left, 0.5f);
    EXPECT_FLOAT_EQ(out[131072].Left, 0.5f);
}

TEST(Silence, ZerosOrFaintNoiseInTheChosenChannels)
{
    TNoiseSource noise;
    Doc d(0);
    Fill(d, Constant(70000, 0.5f, -0.5f));
    ASSERT_TRUE(FillSilenceRange(*d.Wav.Tmp, {10, 69999, true, false, true}, true, noise, nullptr));
    const std::vector<TStereoFrame> out = d.Content();
    EXPECT_FLOAT_EQ(out[9].Left, 0.5f);
    for (size_t i = 10; i < out.size(); ++i) {
        ASSERT_GE(out[i].Left, 0.0f);
        ASSERT_LT(out[i].Left, 0.0001f);
        ASSERT_FLOAT_EQ(out[i].Right, -0.5f); // the right channel was not chosen
    }

    Fill(d, Constant(100, 0.5f, -0.5f));
    ASSERT_TRUE(FillSilenceRange(*d.Wav.Tmp, {0, 99, true, true, true}, false, noise, nullptr));
    for (const TStereoFrame &f : d.Content()) {
        ASSERT_EQ(f.Left, 0.0f);
        ASSERT_EQ(f.Right, 0.0f);
    }
}

TEST(Silence, NoiseFramesOfAMonoDocumentCopyTheLeftSide)
{
    TNoiseSource noise;
    std::vector<TStereoFrame> frames(5000);
    MakeSilenceFrames(frames.data(), int(frames.size()), false, true, noise);
    double sum = 0;
    for (const TStereoFrame &f : frames) {
        ASSERT_EQ(f.Left, f.Right);
        ASSERT_GE(f.Left, 0.0f);
        ASSERT_LT(f.Left, 0.0001f);
        sum += f.Left;
    }
    // Uniform: the mean lies near half the bound.
    EXPECT_NEAR(sum / double(frames.size()), 0.00005, 0.000005);
}

// ---- scaling through the loudness engine

float PeakOf(const std::vector<TStereoFrame> &Frames, bool Left)
{
    float p = 0;
    for (const TStereoFrame &f : Frames)
        p = std::max(p, std::fabs(Left ? f.Left : f.Right));
    return p;
}

std::vector<TStereoFrame> Sines(int Frames, double Left, double Right, double Hz = 441.0, int Rate = 44100)
{
    std::vector<TStereoFrame> v;
    for (int i = 0; i < Frames; ++i) {
        const double s = std::sin(2.0 * M_PI * Hz * i / Rate);
        v.push_back({float(Left * s), float(Right * s)});
    }
    return v;
}

// Scales the whole document by its peaks, as the editor does in plain peak mode.
void ScaleByPeaks(Doc &D, TKlsLoudness &L)
{
    const std::vector<TStereoFrame> frames = D.Content();
    L.SetStereo(D.Wav.Stereo);
    L.Restart();
    L.SetPeakLevels(PeakOf(frames, true), PeakOf(frames, false));
    L.FinishMeasure();
    L.CalcGains();
    ASSERT_TRUE(ScaleRange(*D.Wav.Tmp, {0, D.Wav.NumSamples - 1, true, true, D.Wav.Stereo}, L, nullptr));
}

TEST(Scaling, ThePeakReachesTheTargetInPercentAndDecibels)
{
    struct Case {
        double Target;
        bool Maintain;
    };
    for (const Case c : {Case{0.95, false}, Case{0.5, false}, Case{std::pow(10.0, -6.0 / 20.0), true}}) {
        SCOPED_TRACE(c.Target);
        Doc d(0);
        Fill(d, Sines(44100, 0.5, 0.25));
        TKlsLoudness l;
        l.Volume = float(c.Target);
        l.MaintainStereoRatio = c.Maintain;
        ScaleByPeaks(d, l);
        const std::vector<TStereoFrame> out = d.Content();
        EXPECT_NEAR(Db(PeakOf(out, true)), Db(c.Target), 0.01);
        if (c.Maintain)
            EXPECT_NEAR(Db(PeakOf(out, false)), Db(c.Target / 2), 0.01); // the ratio stays
        else
            EXPECT_NEAR(Db(PeakOf(out, false)), Db(c.Target), 0.01);
    }
}

TEST(Scaling, GainsOfThePeakModeWithAndWithoutTheStereoRatio)
{
    TKlsLoudness l;
    l.SetStereo(true);
    l.Restart();
    l.SetPeakLevels(0.5f, 0.25f);
    l.FinishMeasure();
    ASSERT_TRUE(l.CalcGains());
    EXPECT_NEAR(l.Levels(0, 0).Gain, 1.9, 1e-6);
    EXPECT_NEAR(l.Levels(0, 1).Gain, 3.8, 1e-6);
    l.MaintainStereoRatio = true;
    l.Restart();
    l.SetPeakLevels(0.5f, 0.25f);
    l.FinishMeasure();
    ASSERT_TRUE(l.CalcGains());
    EXPECT_NEAR(l.Levels(0, 0).Gain, 1.9, 1e-6);
    EXPECT_NEAR(l.Levels(0, 1).Gain, 1.9, 1e-6);
}

TEST(Scaling, SilenceIsLeftAsItIs)
{
    for (const TKlsLoudnessPeakMode mode : {pmMax, pmAvg}) {
        Doc d(0);
        Fill(d, Constant(50000, 0.0f, 0.0f));
        TKlsLoudness l;
        l.SetStereo(true);
        l.PeakMode = mode;
        l.Restart();
        ASSERT_TRUE(MeasureRange(*d.Wav.Tmp, {0, 49999, true, true, true}, l, nullptr));
        l.FinishMeasure();
        EXPECT_FALSE(l.CalcGains());
        ASSERT_TRUE(ScaleRange(*d.Wav.Tmp, {0, 49999, true, true, true}, l, nullptr));
        for (const TStereoFrame &f : d.Content()) {
            ASSERT_EQ(f.Left, 0.0f);
            ASSERT_EQ(f.Right, 0.0f);
        }
    }
}

TEST(Scaling, ADisabledChannelIsCopiedThrough)
{
    Doc d(0);
    Fill(d, Sines(1000, 0.5, 0.25));
    TKlsLoudness l;
    l.SetChannelEnabled(1, false);
    ScaleByPeaks(d, l);
    const std::vector<TStereoFrame> out = d.Content();
    EXPECT_NEAR(PeakOf(out, true), 0.95, 1e-5);
    EXPECT_NEAR(PeakOf(out, false), 0.25, 1e-6);
}

TEST(Loudness, TheMeanOfTheLoudestSecondsAndTheTrackIndex)
{
    // Second s holds a peak of (s + 1) / 1000 in the left channel.
    auto feed = [](TKlsLoudness &L, double Seconds) {
        const int frames = int(Seconds * L.Frequency());
        for (int i = 0; i < frames; ++i) {
            const float v = (i % 100 == 0) ? float((i / L.Frequency() + 1) / 1000.0) : 0.0f;
            L.Measure({v, v});
        }
    };
    TKlsLoudness l;
    l.SetFrequency(1000);
    l.PeakMode = pmAvg;
    l.Restart();
    feed(l, 100);
    l.FinishMeasure();
    // The 30 loudest: seconds 71..100.
    EXPECT_NEAR(l.Levels(0, 0).Level, (71 + 100) / 2.0 / 1000.0, 1e-6);
    l.Restart();
    feed(l, 10.5);
    l.FinishMeasure();
    EXPECT_EQ(l.SecondsInUse(), 11);
    EXPECT_NEAR(l.Levels(0, 0).Level, 66.0 / 11.0 / 1000.0, 1e-6);
    l.Restart();
    feed(l, 0.5);
    l.FinishMeasure();
    EXPECT_NEAR(l.Levels(0, 0).Level, 0.001, 1e-7);

    l.SetTrackCount(2);
    l.SetCurrentTrack(5);
    EXPECT_EQ(l.CurrentTrack(), 1);
    l.SetTrackCount(0);
    EXPECT_EQ(l.TrackCount(), 1);
}

// The weighting of human scaling at a frequency, worked out from its
// definition: 9 dB less per octave below 2 kHz (flat below 100 Hz) and above 4 kHz.
double Weight(double F)
{
    double db = 0;
    if (F < 2000)
        db -= 9.0 * std::log2(2000.0 / std::max(F, 100.0));
    if (F > 4000)
        db -= 9.0 * std::log2(F / 4000.0);
    return std::pow(10.0, db / 20.0);
}

// Perceived loudness of a channel: the signal through the 64-tap FIR made
// from the weighting at 32 points, then the mean of the per-second peaks of
// the (at most 30) loudest seconds, in dB.
double HumanLoudness(const std::vector<TStereoFrame> &Frames, int Rate)
{
    float response[32];
    for (int i = 0; i < 32; ++i)
        response[i] = float(Weight(i / 32.0 * Rate / 2.0));
    TFaltung fir(response, 32, false);
    std::vector<double> seconds;
    for (size_t i = 0; i < Frames.size(); ++i) {
        if (i % size_t(Rate) == 0)
            seconds.push_back(0);
        seconds.back() = std::max(seconds.back(), double(std::fabs(fir.Process(Frames[i].Left))));
    }
    std::sort(seconds.rbegin(), seconds.rend());
    seconds.resize(std::min<size_t>(30, seconds.size()));
    double sum = 0;
    for (double v : seconds)
        sum += v;
    return Db(sum / double(seconds.size()));
}

// Two documents of different level and tone scaled by perceived loudness as
// two tracks of one engine: their weighted loudness, worked out here from the
// output's weighted peaks of its loudest seconds, comes out the same, and the
// louder result peaks at the target.
TEST(Loudness, TwoDocumentsScaledByHumanLoudnessSoundEquallyLoud)
{
    const int rate = 44100;
    // Tones on the weighting's design points (i / 32 of half the rate).
    const double hz[2] = {4.0 / 32 * rate / 2, 1.0 / 32 * rate / 2};
    const double amp[2] = {0.2, 0.7};
    Doc a(0), b(0);
    Doc *docs[2] = {&a, &b};
    TKlsLoudness l;
    l.SetStereo(true);
    l.HumanMode = true;
    l.Volume = 0.9f;
    l.SetTrackCount(2);
    for (int t = 0; t < 2; ++t) {
        Fill(*docs[t], Sines(5 * rate, amp[t], amp[t] * 0.5, hz[t], rate));
        l.RestartTrack(t);
        ASSERT_TRUE(MeasureRange(*docs[t]->Wav.Tmp, {0, docs[t]->Wav.NumSamples - 1, true, true, true}, l, nullptr));
        l.FinishMeasure();
    }
    ASSERT_TRUE(l.CalcGains());
    double loudness[2], peak = 0;
    for (int t = 0; t < 2; ++t) {
        l.SetCurrentTrack(t);
        ASSERT_TRUE(ScaleRange(*docs[t]->Wav.Tmp, {0, docs[t]->Wav.NumSamples - 1, true, true, true}, l, nullptr));
        const std::vector<TStereoFrame> out = docs[t]->Content();
        loudness[t] = HumanLoudness(out, rate);
        peak = std::max<double>(peak, PeakOf(out, true));
        // Without keeping the ratio both channels reach the same loudness.
        EXPECT_NEAR(Db(PeakOf(out, false)), Db(PeakOf(out, true)), 0.1);
    }
    EXPECT_NEAR(loudness[0], loudness[1], 0.1);
    EXPECT_NEAR(Db(peak), Db(0.9), 0.01);
}

// Keeping the stereo ratio: both channels get one gain.
TEST(Loudness, TheStereoRatioIsKept)
{
    Doc d(0);
    Fill(d, Sines(3 * 44100, 0.3, 0.1, 2756.25));
    TKlsLoudness l;
    l.SetStereo(true);
    l.HumanMode = true;
    l.MaintainStereoRatio = true;
    l.Restart();
    ASSERT_TRUE(MeasureRange(*d.Wav.Tmp, {0, d.Wav.NumSamples - 1, true, true, true}, l, nullptr));
    l.FinishMeasure();
    ASSERT_TRUE(l.CalcGains());
    ASSERT_TRUE(ScaleRange(*d.Wav.Tmp, {0, d.Wav.NumSamples - 1, true, true, true}, l, nullptr));
    const std::vector<TStereoFrame> out = d.Content();
    EXPECT_NEAR(Db(PeakOf(out, true)), Db(0.95), 0.01);
    EXPECT_NEAR(Db(PeakOf(out, true) / PeakOf(out, false)), Db(3.0), 0.01);
}

} // namespace
