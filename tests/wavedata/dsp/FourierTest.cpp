/*
 * Checks the transform on separate real and imaginary arrays, at both vector widths, against a
 * direct sum. The sign of the angle picks the direction and the scale flag divides the result by
 * the length. Sizes too long for the direct sum are checked by energy and by a round trip instead.
 * Further tests cover untouched inputs, output written over the input, and lengths that are
 * rejected.
 */
#include "wavedata/core/dsp/Fourier.h"

#include "wavedata/core/dsp/FftCore.h"

#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using dsptest::DirectDft;
using dsptest::FftErrorBound;
using dsptest::RandomSignal;
using dsptest::RelativeError;

// Both vector widths of the passes, where the processor has the wide one.
class FourierWidths : public testing::TestWithParam<bool> {
protected:
    // The switch is set through a free function and outlasts the fixture, so TearDown has to
    // restore it or later tests would run with narrow vectors.
    void SetUp() override { FftForceNarrowVectors(GetParam()); }
    void TearDown() override { FftForceNarrowVectors(false); }
};

// The parameter becomes the end of the test name, so a failure tells which width broke.
INSTANTIATE_TEST_SUITE_P(Vectors, FourierWidths, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &Info) { return Info.param ? "Narrow" : "Native"; });

TEST_P(FourierWidths, MatchesDirectTransformOnRandomInput)
{
    for (int n = 2; n <= 4096; n *= 2) {
        for (float angle : {6.2831855f, -6.2831855f}) {
            for (bool scale : {false, true}) {
                SCOPED_TRACE(testing::Message() << "N " << n << " angle " << angle << " scale " << scale);
                const std::vector<float> re = RandomSignal(n, n), im = RandomSignal(n, n + 1);
                std::vector<float> outRe(n), outIm(n);
                FourierTransform(angle, n, re.data(), im.data(), outRe.data(), outIm.data(), scale);

                std::vector<double> wantRe, wantIm;
                // The reference takes only a sign, so the angle of plus or minus 2 pi is reduced
                // to its direction.
                DirectDft(re, im, angle > 0 ? 1 : -1, wantRe, wantIm);
                // DirectDft returns plain sums, so the expected values are divided here. The flag
                // works for either direction and is not tied to the inverse.
                if (scale) {
                    for (int k = 0; k < n; ++k) {
                        wantRe[k] /= n;
                        wantIm[k] /= n;
                    }
                }
                // Complex error over both parts together.
                std::vector<float> got(outRe);
                got.insert(got.end(), outIm.begin(), outIm.end());
                std::vector<double> want(wantRe);
                want.insert(want.end(), wantIm.begin(), wantIm.end());
                EXPECT_LT(RelativeError(got.data(), want.data(), got.size()), FftErrorBound(n));
            }
        }
    }
}

TEST(Fourier, LeavesInputsAloneAndWorksInPlace)
{
    const int n = 256;
    const std::vector<float> re = RandomSignal(n, 7), im = RandomSignal(n, 8);
    std::vector<float> inRe(re), inIm(im), outRe(n), outIm(n);
    // The result with separate buffers becomes the reference for the in-place call below, which
    // must agree bit for bit.
    FourierTransform(6.2831855f, n, inRe.data(), inIm.data(), outRe.data(), outIm.data(), false);
    EXPECT_EQ(inRe, re);
    EXPECT_EQ(inIm, im);

    FourierTransform(6.2831855f, n, inRe.data(), inIm.data(), inRe.data(), inIm.data(), false);
    EXPECT_EQ(inRe, outRe);
    EXPECT_EQ(inIm, outIm);

    // Forward then the scaled inverse gives the input back.
    InverseFourierTransform(n, outRe.data(), outIm.data(), outRe.data(), outIm.data(), true);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(outRe[i], re[i], 1e-6);
        EXPECT_NEAR(outIm[i], im[i], 1e-6);
    }
}

TEST(Fourier, LargeSizesRoundTrip)
{
    // A direct sum takes n * n terms, over four billion for 65536, so these lengths are checked
    // without it.
    for (int n : {16384, 65536}) {
        SCOPED_TRACE(n);
        const std::vector<float> re = RandomSignal(n, 3), im = RandomSignal(n, 4);
        std::vector<float> outRe(n), outIm(n);
        FourierTransform(-6.2831855f, n, re.data(), im.data(), outRe.data(), outIm.data(), false);
        // Parseval: the energy grows by N.
        double e0 = 0.0, e1 = 0.0;
        for (int i = 0; i < n; ++i) {
            // A single 1 in the input shows the factor: its energy is 1, while each of the n
            // outputs has magnitude 1, which adds up to n.
            e0 += re[i] * re[i] + im[i] * im[i];
            e1 += outRe[i] * outRe[i] + outIm[i] * outIm[i];
        }
        EXPECT_NEAR(e1 / (e0 * n), 1.0, 1e-5);
        // The opposite angle with scaling undoes the unscaled pass above, again writing over its
        // own input.
        FourierTransform(6.2831855f, n, outRe.data(), outIm.data(), outRe.data(), outIm.data(), true);
        std::vector<double> want(re.begin(), re.end());
        EXPECT_LT(RelativeError(outRe.data(), want.data(), n), FftErrorBound(n));
    }
}

TEST(Fourier, SizesThatAreNoPowerOfTwoLeaveTheOutputAlone)
{
    for (int n : {0, 1, 3, 1000}) {
        SCOPED_TRACE(n);
        // Outputs start at 5 so that a stray clear, copy or scaling would show, and 1024 elements
        // leave room for the longest length tried.
        std::vector<float> in(1024, 1.0f), outRe(1024, 5.0f), outIm(1024, 5.0f);
        FourierTransform(6.2831855f, n, in.data(), in.data(), outRe.data(), outIm.data(), true);
        EXPECT_EQ(outRe, std::vector<float>(1024, 5.0f));
        EXPECT_EQ(outIm, std::vector<float>(1024, 5.0f));
    }
}

} // namespace
