#include "wavedata/core/dsp/Faltung.h"

#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

// Gain of the kernel at bin k of N (frequency k / N of the rate).
double Gain(const TFaltung &filter, double k)
{
    std::complex<double> sum = 0.0;
    for (int j = 0; j < filter.Taps(); ++j)
        sum += static_cast<double>(filter.Kernel()[j]) * std::polar(1.0, -2.0 * M_PI * k * j / filter.Taps());
    return std::abs(sum);
}

struct ResponseCase {
    const char *Name;
    int Count;
    int PassFrom, PassTo; // bins [PassFrom, PassTo) have gain 1, the others 0
};

// The taps reproduce the response at every bin away from its edges; an edge
// bin lands half-way, because the mirror image of the response is shifted by
// one bin against the positive half.
TEST(Faltung, KernelFollowsTheFrequencyResponse)
{
    const ResponseCase cases[] = {
        {"low-pass", 32, 0, 29},
        {"high-pass", 32, 8, 32},
        {"band-pass", 64, 10, 30},
        {"all-pass", 16, 0, 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<float> response(c.Count, 0.0f);
        for (int i = c.PassFrom; i < c.PassTo; ++i)
            response[i] = 1.0f;
        TFaltung filter(response.data(), c.Count, false);
        ASSERT_EQ(filter.Taps(), 2 * c.Count);
        for (int k = 0; k < c.Count; ++k) {
            double want;
            if (k > c.PassFrom && k < c.PassTo)
                want = 1.0;
            else if ((k == c.PassFrom && k > 0) || k == c.PassTo)
                want = 0.5;
            else if (k == 0 && c.PassFrom == 0)
                want = 1.0;
            else
                want = 0.0;
            EXPECT_NEAR(Gain(filter, k), want, 1e-5) << "bin " << k;
        }
    }
}

TEST(Faltung, ImpulseResponseIsTheKernelNewestFirstAndScaleMultipliesByTaps)
{
    std::vector<float> response(32, 0.0f);
    for (int i = 0; i < 20; ++i)
        response[i] = 1.0f;
    TFaltung filter(response.data(), 32, false);
    // The kernel is symmetric about tap N/2.
    for (int j = 1; j < 32; ++j)
        EXPECT_NEAR(filter.Kernel()[32 + j], filter.Kernel()[32 - j], 1e-7) << j;

    // The first non-zero output is the sample reaching the last tap.
    EXPECT_EQ(filter.Process(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(filter.Process(1.0f), filter.Kernel()[63]);
    for (int t = 1; t < 64; ++t)
        EXPECT_FLOAT_EQ(filter.Process(0.0f), filter.Kernel()[63 - t]) << t;
    EXPECT_EQ(filter.Process(0.0f), 0.0f);

    // A constant converges to itself times the DC gain (the taps sum to 1).
    float y = 0.0f;
    for (int t = 0; t < 200; ++t)
        y = filter.Process(0.5f);
    EXPECT_NEAR(y, 0.5f, 1e-6);

    filter.Reset();
    EXPECT_EQ(filter.Process(0.0f), 0.0f);

    TFaltung scaled(response.data(), 32, true);
    for (int j = 0; j < 64; ++j)
        EXPECT_NEAR(scaled.Kernel()[j], 64.0f * filter.Kernel()[j], 1e-5) << j;
}

TEST(Faltung, BlocksGiveWhatSampleBySampleGives)
{
    // Blocks of any length, mixed with single samples, carry the same
    // history: the outputs match Process within rounding.
    std::vector<float> response(64, 0.0f);
    for (int i = 3; i < 40; ++i)
        response[i] = 1.0f;
    const std::vector<float> x = dsptest::RandomSignal(20000, 4);
    TFaltung single(response.data(), 64, false), block(response.data(), 64, false);
    std::vector<float> want(x.size()), got = x;
    for (size_t i = 0; i < x.size(); ++i)
        want[i] = single.Process(x[i]);
    const int lengths[] = {1, 5, 31, 32, 33, 127, 128, 129, 1000, 1024, 1025, 4000};
    size_t at = 0;
    for (int k = 0; at < x.size(); ++k) {
        const int n = int(std::min<size_t>(lengths[k % 12], x.size() - at));
        if (k % 5 == 4) {
            for (int i = 0; i < n; ++i)
                got[at + i] = block.Process(got[at + i]);
        } else {
            block.ProcessBlock(got.data() + at, n);
        }
        at += size_t(n);
    }
    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        worst = std::max(worst, double(std::fabs(got[i] - want[i])));
    EXPECT_LT(worst, 2e-6);
}

TEST(Faltung, ShortResponsesReadOnlyWhatIsGiven)
{
    // Count 3 makes 8 taps; the fourth response value is taken as 0.
    const float response[3] = {1.0f, 1.0f, 1.0f};
    TFaltung filter(response, 3, false);
    EXPECT_EQ(filter.Taps(), 8);
    EXPECT_NEAR(Gain(filter, 1), 1.0, 1e-6);
    EXPECT_NEAR(Gain(filter, 3), 0.5, 1e-6);
}

} // namespace
