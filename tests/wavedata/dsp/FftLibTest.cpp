/*
 * Checks the in-place complex, real and cosine transforms against slow reference sums in double
 * precision, at power-of-two lengths from 2 upward. A sign of 1 or -1 picks the direction, and the
 * results are not normalised, so a forward and inverse pair returns a multiple of the input that
 * the expectations carry. Accuracy is judged by relative error under a limit that depends on the
 * length. Lengths the transforms cannot use must leave the buffer as it was.
 */
#include "wavedata/core/dsp/FftLib.h"

#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using dsptest::DirectDft;
using dsptest::FftErrorBound;
using dsptest::RandomSignal;
using dsptest::RelativeError;

TEST(fftlib, ComplexFFTMatchesDirectTransformBothWays)
{
    for (int n = 2; n <= 2048; n *= 2) {
        for (int sign : {1, -1}) {
            SCOPED_TRACE(testing::Message() << "NN " << n << " sign " << sign);
            const std::vector<float> re = RandomSignal(n, 11 * n), im = RandomSignal(n, 11 * n + 1);
            std::vector<float> data(2 * n);
            // Real parts go to even slots and imaginary parts to odd ones, so n counts complex
            // values while the buffer holds 2n floats.
            for (int i = 0; i < n; ++i) {
                data[2 * i] = re[i];
                data[2 * i + 1] = im[i];
            }
            ComplexFFT(data.data(), n, sign);
            std::vector<double> wantRe, wantIm, want(2 * n);
            DirectDft(re, im, sign, wantRe, wantIm);
            for (int k = 0; k < n; ++k) {
                want[2 * k] = wantRe[k];
                want[2 * k + 1] = wantIm[k];
            }
            EXPECT_LT(RelativeError(data.data(), want.data(), 2 * n), FftErrorBound(n));
        }
    }
}

TEST(fftlib, RealFFTPacksThePositiveHalfAndInvertsToHalfN)
{
    for (int n = 2; n <= 4096; n *= 2) {
        SCOPED_TRACE(n);
        const std::vector<float> x = RandomSignal(n, 5 * n);
        std::vector<float> data(x);
        RealFFT(data.data(), n, 1);

        std::vector<double> wantRe, wantIm;
        DirectDft(x, std::vector<float>(n, 0.0f), 1, wantRe, wantIm);
        std::vector<double> want(n);
        // Real input has a conjugate symmetric spectrum, and bins 0 and n/2 are purely real, so n
        // floats hold it all. For n = 8, slots 0 and 1 hold bins 0 and 4, and slots 2 to 7 hold
        // bins 1 to 3.
        want[0] = wantRe[0];
        want[1] = wantRe[n / 2];
        for (int k = 1; k < n / 2; ++k) {
            want[2 * k] = wantRe[k];
            want[2 * k + 1] = wantIm[k];
        }
        EXPECT_LT(RelativeError(data.data(), want.data(), n), FftErrorBound(n));

        // The inverse takes the packed spectrum just left in data and returns n/2 times the
        // samples, 4 times for n = 8.
        RealFFT(data.data(), n, -1);
        std::vector<double> back(n);
        for (int i = 0; i < n; ++i)
            back[i] = x[i] * (n / 2.0);
        EXPECT_LT(RelativeError(data.data(), back.data(), n), FftErrorBound(n));
    }
}

TEST(fftlib, CosineTransformMatchesDirectSumsBothWays)
{
    for (int n = 2; n <= 2048; n *= 2) {
        SCOPED_TRACE(n);
        const std::vector<float> x = RandomSignal(n, 3 * n);
        std::vector<double> forward(n), inverse(n);
        for (int k = 0; k < n; ++k) {
            // The inverse counts x[0] at half weight, which is what makes 2/n undo the pair. For n
            // = 2 and x = {1, 0}, forward gives {1, 0.7071}, and inverse gives 0.5 + 0.5 = 1 and
            // 0.5 - 0.5 = 0.
            double f = 0.0, b = 0.5 * x[0];
            for (int j = 0; j < n; ++j) {
                f += x[j] * std::cos(M_PI * k * (j + 0.5) / n);
                if (j > 0)
                    b += x[j] * std::cos(M_PI * j * (k + 0.5) / n);
            }
            forward[k] = f;
            inverse[k] = b;
        }
        std::vector<float> data(x);
        CosineTransform(data.data(), n, 1);
        EXPECT_LT(RelativeError(data.data(), forward.data(), n), FftErrorBound(n));

        data = x;
        CosineTransform(data.data(), n, -1);
        EXPECT_LT(RelativeError(data.data(), inverse.data(), n), FftErrorBound(n));

        // Forward, inverse and the caller's 2/N give the samples back.
        data = x;
        CosineTransform(data.data(), n, 1);
        CosineTransform(data.data(), n, -1);
        for (int j = 0; j < n; ++j)
            ASSERT_NEAR(data[j] * 2.0f / n, x[j], 2e-6) << j;
    }
}

TEST(fftlib, UnusableSizesLeaveTheDataAlone)
{
    // 1 is a power of two but below the smallest usable length, and 6 is no power of two. The 16
    // floats cover the 12 that six complex values would take.
    for (int n : {0, 1, 6}) {
        std::vector<float> data(16, 3.0f);
        ComplexFFT(data.data(), n, 1);
        RealFFT(data.data(), n, 1);
        CosineTransform(data.data(), n, -1);
        EXPECT_EQ(data, std::vector<float>(16, 3.0f)) << n;
    }
}

} // namespace
