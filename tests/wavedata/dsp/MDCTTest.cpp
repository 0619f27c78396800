/*
 * Checks a windowed lapped transform and the classes built on it, from plain coefficients to
 * magnitude and sign, amplitude pairs and stereo frames. Each Forward or Analyze takes one hop and
 * joins it with the hop before; each Inverse or Synthesize overlaps its block with the tail of the
 * previous one. The objects therefore carry state between calls, hops must come in order, and
 * output lags input by one hop. Expected values come from the defining cosine sum or from the
 * window's gain.
 */
#include "wavedata/core/dsp/MDCT.h"
#include "wavedata/core/dsp/MdctPro.h"
#include "wavedata/core/dsp/MdctPro2.h"

#include "devices/core/WavType.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using dsptest::RandomSignal;
using dsptest::RelativeError;

// One cosine term of the definition, for S coefficients over a block of N = 2S samples. For S = 2,
// n = 0 and k = 0 it is cos(pi/2 * 1.5 * 0.5), about 0.383. Dividing by 4.0 keeps the fraction for
// odd S: S = 5 gives a shift of 2.5.
double Basis(int S, int n, int k)
{
    const int N = 2 * S;
    return std::cos(2.0 * M_PI / N * (n + 0.5 + N / 4.0) * (k + 0.5));
}

// Fast paths (powers of two) and the direct fallback (other sizes) alike.
const int Sizes[] = {1, 2, 4, 8, 64, 128, 1024, 6, 12, 5};

TEST(MDCT, ForwardMatchesTheDefinitionOverTheLastTwoHops)
{
    for (int s : Sizes) {
        SCOPED_TRACE(s);
        TMDCT mdct;
        mdct.SetSize(s);
        const std::vector<float> x = RandomSignal(2 * s, s);
        std::vector<float> out(s);
        // The first call only supplies the history. The second overwrites out with the transform
        // of both hops, which is the block that want describes.
        mdct.Forward(x.data(), out.data());
        mdct.Forward(x.data() + s, out.data());
        std::vector<double> want(s);
        for (int k = 0; k < s; ++k) {
            double sum = 0.0;
            for (int n = 0; n < 2 * s; ++n)
                sum += x[n] * mdct.Window()[n] * Basis(s, n, k);
            // Forward carries the whole scale, 4 / (2s), which is 1/64 for s = 128; the inverse
            // adds none.
            want[k] = sum * 4.0 / (2 * s);
        }
        EXPECT_LT(RelativeError(out.data(), want.data(), s), dsptest::FftErrorBound(2 * s) * 2);
    }
}

TEST(MDCT, InverseMatchesTheDefinitionWindowed)
{
    for (int s : Sizes) {
        SCOPED_TRACE(s);
        TMDCT mdct;
        mdct.SetSize(s);
        const std::vector<float> X = RandomSignal(s, 100 + s);
        std::vector<float> first(s), second(s);
        mdct.Inverse(X.data(), first.data());
        // One Inverse returns only the first half of its block and holds back the second. A
        // spectrum of zeros adds nothing of its own, so this call brings out that tail unchanged.
        mdct.Inverse(std::vector<float>(s, 0.0f).data(), second.data());
        std::vector<float> got(first);
        got.insert(got.end(), second.begin(), second.end());
        std::vector<double> want(2 * s);
        for (int n = 0; n < 2 * s; ++n) {
            double sum = 0.0;
            for (int k = 0; k < s; ++k)
                sum += X[k] * Basis(s, n, k);
            want[n] = sum * mdct.Window()[n];
        }
        EXPECT_LT(RelativeError(got.data(), want.data(), 2 * s), dsptest::FftErrorBound(2 * s) * 2);
    }
}

// Forward, inverse and overlap-add give the input one hop later, times
// Window[j]² + Window[j+S]².
TEST(MDCT, OverlapAddReconstructsTheInputOneHopLater)
{
    for (int s : {4, 128, 1024, 12}) {
        SCOPED_TRACE(s);
        TMDCT mdct;
        mdct.SetSize(s);
        const int hops = 6;
        const std::vector<float> x = RandomSignal(hops * s, 7 * s);
        std::vector<float> coeffs(s), y(hops * s);
        for (int h = 0; h < hops; ++h) {
            mdct.Forward(x.data() + h * s, coeffs.data());
            mdct.Inverse(coeffs.data(), y.data() + h * s);
        }
        const auto &w = mdct.Window();
        // Hop 0 returns the silence that preceded the input, so comparison starts at hop 1 with
        // input hop 0.
        for (int h = 1; h < hops; ++h) {
            for (int j = 0; j < s; ++j) {
                // The window is applied once in each direction, so every sample is weighted by
                // squares, from the two blocks that overlap on it. The aliasing parts of those
                // blocks cancel.
                const float gain = w[j] * w[j] + w[j + s] * w[j + s];
                ASSERT_NEAR(y[h * s + j], x[(h - 1) * s + j] * gain, 2e-6) << h << " " << j;
            }
        }
    }
}

TEST(MDCT, SizeZeroDoesNothing)
{
    TMDCT mdct;
    float in[4] = {1, 2, 3, 4}, out[4] = {9, 9, 9, 9};
    mdct.Forward(in, out);
    mdct.Inverse(in, out);
    EXPECT_EQ(out[0], 9.0f);
    mdct.SetSize(4);
    // Going back to size 0 must restore the idle state, not leave the transform working with four
    // coefficients.
    mdct.SetSize(0);
    mdct.Forward(in, out);
    EXPECT_EQ(out[3], 9.0f);
}

TEST(MDCTpro2, SilenceAndConstantsThroughAnalyzeAndSynthesize)
{
    TMDCTpro2 pro;
    pro.SetSize(128);
    pro.Analyze();
    for (int k = 0; k < 128; ++k) {
        EXPECT_EQ(pro.Magnitude[k], 0.0f);
        // A zero coefficient gets sign 1 and not 0, so Sign stays usable as a factor.
        EXPECT_EQ(pro.Sign[k], 1.0f);
    }
    // A constant returns one hop later within 0.7 % of itself.
    std::fill(pro.Input.begin(), pro.Input.end(), 0.5f);
    for (int hop = 0; hop < 4; ++hop) {
        pro.Analyze();
        pro.Synthesize();
        // The first hop still returns the silence analysed before it. The tolerance of 0.0035
        // leaves room for squared window halves that do not add up to exactly 1.
        if (hop >= 1) {
            for (int j = 0; j < 128; ++j)
                ASSERT_NEAR(pro.Output[j], 0.5f, 0.5f * 0.007f) << hop << " " << j;
        }
    }
    pro.Clear();
    EXPECT_EQ(pro.Output[0], 0.0f);
}

TEST(MDCTpro2Stereo, MonoGivesIdenticalSidesAndStereoKeepsThemApart)
{
    TMDCTpro2Stereo mono, stereo;
    mono.SetSize(64);
    stereo.SetSize(64);
    stereo.SetStereo(true);
    // The right channel's transform exists only in stereo mode, so callers have to expect a null
    // pointer otherwise.
    ASSERT_NE(stereo.Right(), nullptr);
    EXPECT_EQ(mono.Right(), nullptr);
    const std::vector<float> left = RandomSignal(64 * 3, 1), right = RandomSignal(64 * 3, 2);
    for (int hop = 0; hop < 3; ++hop) {
        for (int k = 0; k < 64; ++k) {
            mono.Input[k] = stereo.Input[k] = TStereoFrame{left[hop * 64 + k], right[hop * 64 + k]};
        }
        mono.Analyze();
        mono.Synthesize();
        stereo.Analyze();
        stereo.Synthesize();
        for (int k = 0; k < 64; ++k) {
            ASSERT_EQ(mono.Output[k].Left, mono.Output[k].Right);
            // Exact equality shows that mono mode works on the left input alone and copies the
            // result to both sides.
            ASSERT_EQ(stereo.Output[k].Left, mono.Output[k].Left);
            if (hop > 0) {
                // The left window serves for the right side's gain too, since both sides have the
                // same size.
                const float gain = stereo.Left().Window()[k] * stereo.Left().Window()[k] +
                                   stereo.Left().Window()[k + 64] * stereo.Left().Window()[k + 64];
                ASSERT_NEAR(stereo.Output[k].Right, right[(hop - 1) * 64 + k] * gain, 2e-6);
            }
        }
    }
    stereo.SetStereo(false);
    EXPECT_EQ(stereo.Right(), nullptr);
}

TEST(MDCTpro, PairsCacheAmplitudeAndDirection)
{
    TMDCTpro pro;
    pro.SetSize(16);
    ASSERT_EQ(pro.HSize(), 8);
    ASSERT_EQ(pro.Pairs.size(), 8u);
    // Pair 3 stands for coefficients 6 and 7. From 3 and -4 its amplitude is 5; setting 10 doubles
    // both values and so keeps their ratio and signs.
    pro.Coefficients[6] = 3.0f;
    pro.Coefficients[7] = -4.0f;
    TMDCTproComplex &pair = pro.Pairs[3];
    EXPECT_FLOAT_EQ(pair.GetAmplitude(), 5.0f);
    pair.SetAmplitude(10.0f);
    EXPECT_FLOAT_EQ(pro.Coefficients[6], 6.0f);
    EXPECT_FLOAT_EQ(pro.Coefficients[7], -8.0f);
    EXPECT_TRUE(pair.Valid());

    pair.SetRe(0.0f); // a direct write drops the cache
    EXPECT_FALSE(pair.Valid());
    // With the first value at 0 the amplitude is worked out anew from the remaining -8.
    EXPECT_FLOAT_EQ(pair.GetAmplitude(), 8.0f);

    // A negative amplitude acts as 0, which also wipes out the direction.
    pair.SetAmplitude(-1.0f);
    EXPECT_EQ(pro.Coefficients[6], 0.0f);
    EXPECT_EQ(pro.Coefficients[7], 0.0f);
    EXPECT_EQ(pair.GetAmplitude(), 0.0f);

    // An empty pair has no direction: any amplitude keeps it at 0.
    pro.Pairs[0].SetAmplitude(2.0f);
    EXPECT_EQ(pro.Coefficients[0], 0.0f);

    // Forward invalidates every pair.
    pro.Forward();
    EXPECT_FALSE(pair.Valid());
}

TEST(MDCTproStereo, MonoGivesIdenticalSides)
{
    TMDCTproStereo mono;
    mono.SetSize(32);
    const std::vector<float> x = RandomSignal(32, 3);
    // Two hops are needed, as the first one returns only the silence before the input.
    for (int hop = 0; hop < 2; ++hop) {
        for (int k = 0; k < 32; ++k)
            mono.Input[k] = TStereoFrame{x[k], -x[k]};
        // The right input is the negated left, so a right side processed on its own would come out
        // with opposite sign.
        mono.Forward();
        mono.Inverse();
    }
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(mono.Output[k].Left, mono.Output[k].Right);
    // Two silent sides would also be equal, so one sample must differ from 0.
    EXPECT_NE(mono.Output[5].Left, 0.0f);
}

} // namespace
