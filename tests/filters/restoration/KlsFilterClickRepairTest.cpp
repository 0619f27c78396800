/*
 * Runs TClickRepair on computed sine tones with added clicks, so the clean reference is known
 * exactly. The repair tests size the buffer first, fill it through Load, call RepairRange or
 * Repair and read the result back through Buffer. Improvement is measured as error energy with
 * ErrorDb, while samples that must stay as they were are compared for exact equality.
 */
#include "filters/core/restoration/KlsFilterClickRepair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> ToneSignal(int N, double Frequency, double Amplitude, int Rate = 44100)
{
    std::vector<float> x(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i)
        x[size_t(i)] = float(Amplitude * std::sin(2 * M_PI * Frequency * i / Rate));
    return x;
}

// The loop length comes from the buffer, so SetBufferSize must come first and X must hold at least
// BufferSize() samples; X's length is not checked.
void Load(TClickRepair &Repair, const std::vector<float> &X)
{
    for (int i = 0; i < Repair.BufferSize(); ++i)
        Repair.SetSample(i, X[size_t(i)]);
}

std::vector<float> Buffer(const TClickRepair &Repair)
{
    std::vector<float> x(static_cast<size_t>(Repair.BufferSize()));
    for (int i = 0; i < Repair.BufferSize(); ++i)
        x[size_t(i)] = Repair.GetSample(i);
    return x;
}

// Positive when Got is closer to Want than Damaged was: halving every error quarters the energy,
// 10·log10(4) = 6.02 dB. A perfect repair divides by zero and gives infinity, which still passes
// the EXPECT_GT checks. All three vectors need Want's length.
double ErrorDb(const std::vector<float> &Got, const std::vector<float> &Want, const std::vector<float> &Damaged)
{
    double before = 0.0, after = 0.0;
    for (size_t i = 0; i < Want.size(); ++i) {
        before += (Damaged[i] - Want[i]) * (Damaged[i] - Want[i]);
        after += (Got[i] - Want[i]) * (Got[i] - Want[i]);
    }
    return 10 * std::log10(before / after);
}

TEST(ClickRepair, BufferSizeIsAPowerOfTwoUpToTheLongest)
{
    struct Case {
        int Rate, Asked, Size;
    };
    // 1000 goes up to 1024, but 5000 and 20000 stop at 4096 at the rates tried; zero and negative
    // requests give an empty buffer.
    for (const Case c : {Case{44100, 1000, 1024}, {44100, 5000, 4096}, {44100, 0, 0}, {44100, -7, 0}, {44100, 1, 1},
                         {48000, 5000, 4096}, {96000, 5000, 4096}, {96000, 20000, 4096}}) {
        TClickRepair repair;
        repair.SetFrequency(c.Rate);
        repair.SetBufferSize(c.Asked);
        EXPECT_EQ(repair.BufferSize(), c.Size) << c.Rate << " " << c.Asked;
    }
    TClickRepair repair;
    repair.SetBufferSize(8);
    EXPECT_EQ(repair.GetSample(-1), 0.0f);
    EXPECT_EQ(repair.GetSample(8), 0.0f);
    repair.SetSample(8, 1.0f); // ignored
    EXPECT_EQ(repair.GetSample(8), 0.0f);
}

TEST(ClickRepair, PeakToPeak)
{
    const float x[] = {0.5f, -0.25f, 1.0f, 0.0f};
    // Both ends count: the highest of the four samples is 1.0 and the lowest -0.25, so the range
    // is 1.25.
    EXPECT_FLOAT_EQ(TClickRepair::PeakToPeak(x, 0, 3), 1.25f);
    EXPECT_FLOAT_EQ(TClickRepair::PeakToPeak(x, 3, 3), 0.0f);
    // With the last index before the first no sample is looked at, and the result is hugely
    // negative, distinct from the 0 of the one-sample span 3..3.
    EXPECT_FLOAT_EQ(TClickRepair::PeakToPeak(x, 2, 1), -2e37f);
}

// A click on a tone: the span is brought closer to the tone, and nothing
// outside the span with its margins changes.
TEST(ClickRepair, RepairRangeRemovesAClickInsideTheSpanOnly)
{
    for (const bool pop : {false, true}) {
        SCOPED_TRACE(pop);
        TClickRepair repair;
        repair.SetBufferSize(pop ? 4096 : 1024);
        repair.SetPop(pop);
        const int n = repair.BufferSize();
        const std::vector<float> clean = ToneSignal(n, 440, 0.3);
        std::vector<float> damaged = clean;
        // A decaying click of four samples, about 0.5, 0.18, 0.07 and 0.02 above the tone.
        for (int i = 0; i < 4; ++i)
            damaged[size_t(n / 2 + i)] += 0.5f * float(std::exp(-i));
        Load(repair, damaged);
        // With 1024 samples the span is 492..552 around the click at 512..515, well inside the
        // middle half to which repairs are confined.
        const int first = n / 2 - 20, last = n / 2 + 40;
        ASSERT_TRUE(repair.RepairRange(first, last));
        const std::vector<float> got = Buffer(repair);
        // 6 dB means that about a quarter of the error energy may remain.
        EXPECT_GT(ErrorDb(got, clean, damaged), 6.0);
        for (int i = 0; i < n; ++i) {
            // The margin is a 64th of the buffer, 16 samples of 1024 or 64 of 4096. For the
            // shorter buffer, samples up to 476 and from 568 on must be identical.
            if (i <= first - n / 64 || i >= last + n / 64) {
                ASSERT_EQ(got[size_t(i)], damaged[size_t(i)]) << i;
            }
        }
    }
}

// Asked for the whole buffer, the repair keeps to its middle half.
TEST(ClickRepair, SpanIsClippedToTheMiddleHalf)
{
    TClickRepair repair;
    repair.SetBufferSize(1024);
    std::vector<float> x = ToneSignal(1024, 3000, 0.2);
    // Clicks at 0, 97, 194 and on to 970 put damage on both sides of the middle half, so an
    // unclipped repair would have something to change there.
    for (int i = 0; i < 1024; i += 97)
        x[size_t(i)] += 0.6f;
    Load(repair, x);
    // The result is ignored, because the outer samples must stay the same whether the repair is
    // kept or not.
    repair.RepairRange(0, 1023);
    const std::vector<float> got = Buffer(repair);
    for (int i = 0; i < 1024; ++i) {
        // The middle half is 256..767; with 1024 / 64 = 16 samples of margin, changes are allowed
        // only in 241..783.
        if (i <= 256 - 16 || i >= 768 + 16) {
            ASSERT_EQ(got[size_t(i)], x[size_t(i)]) << i;
        }
    }
}

// On a clean tone the span's peak-to-peak range stays within 5 %, or the
// buffer is given back untouched.
TEST(ClickRepair, CleanToneKeepsItsLevel)
{
    for (double f : {200.0, 1000.0, 5000.0}) {
        TClickRepair repair;
        repair.SetBufferSize(1024);
        const std::vector<float> x = ToneSignal(1024, f, 0.5);
        Load(repair, x);
        // Measured 16 samples beyond the span 496..544 on either side, so that changes in the
        // margins count too.
        const float before = TClickRepair::PeakToPeak(x.data(), 480, 560);
        const bool kept = repair.RepairRange(496, 544);
        const std::vector<float> got = Buffer(repair);
        if (kept)
            EXPECT_LE(TClickRepair::PeakToPeak(got.data(), 480, 560), before * 1.05f) << f;
        else
            EXPECT_EQ(got, x) << f;
    }
}

// The estimate of a click leaves everything below 400 Hz alone (fully used
// from 600 Hz), that of a pop below 75 Hz (from 125 Hz): a 250 Hz tone passes
// a click repair but not a pop repair.
TEST(ClickRepair, LowFrequenciesAreLeftToTheMusic)
{
    for (const bool pop : {false, true}) {
        TClickRepair repair;
        repair.SetBufferSize(4096);
        repair.SetPop(pop);
        const std::vector<float> x = ToneSignal(4096, 250, 0.5);
        Load(repair, x);
        repair.RepairRange(1800, 2300);
        const std::vector<float> got = Buffer(repair);
        double change = 0.0, level = 0.0;
        for (int i = 1800; i <= 2300; ++i) {
            change += (got[size_t(i)] - x[size_t(i)]) * (got[size_t(i)] - x[size_t(i)]);
            level += x[size_t(i)] * x[size_t(i)];
        }
        // The floor of 1e-30 keeps the logarithm finite when the repair changed nothing. The
        // limits below mean that a pop repair must change over 1 % of the tone's energy and a
        // click repair less than 0.1 %.
        const double db = 10 * std::log10(std::max(change, 1e-30) / level);
        if (pop)
            EXPECT_GT(db, -20.0);
        else
            EXPECT_LT(db, -30.0);
    }
}

// Spans that hold nothing and buffers too short for margins: nothing is
// written, nothing becomes NaN.
TEST(ClickRepair, EmptyAndTinyBuffersAreLeftAlone)
{
    TClickRepair none;
    EXPECT_FALSE(none.RepairRange(0, 10));
    EXPECT_FALSE(none.Repair());

    // size / 64 is 0 for 2, 16 and 32 in whole numbers; 1024 is the ordinary case beside them.
    for (int size : {2, 16, 32, 1024}) {
        SCOPED_TRACE(size);
        TClickRepair repair;
        repair.SetBufferSize(size);
        std::vector<float> x = ToneSignal(size, 5000, 0.3);
        x[size_t(size / 2)] += 0.7f;
        Load(repair, x);
        EXPECT_FALSE(repair.RepairRange(size / 2 + 5, size / 2 - 5)); // empty span
        EXPECT_EQ(Buffer(repair), x);
        // Either result is acceptable here; only the samples are checked. Repair works on whatever
        // RepairRange left in the buffer.
        repair.RepairRange(size / 2, size / 2);
        repair.Repair();
        for (float v : Buffer(repair))
            ASSERT_TRUE(std::isfinite(v));
    }
}

// Repair finds a click in the middle half of the buffer by itself.
TEST(ClickRepair, RepairFindsTheClick)
{
    TClickRepair repair;
    repair.SetBufferSize(1024);
    const std::vector<float> clean = ToneSignal(1024, 440, 0.3);
    std::vector<float> damaged = clean;
    // Six samples raised by 0.6 at 600..605, within the middle half 256..767.
    for (int i = 0; i < 6; ++i)
        damaged[size_t(600 + i)] += 0.6f;
    Load(repair, damaged);
    EXPECT_TRUE(repair.Repair());
    EXPECT_FALSE(repair.Pop());
    // Here it is enough that the error energy is halved, which is 3 dB.
    EXPECT_GT(ErrorDb(Buffer(repair), clean, damaged), 3.0);

    repair.SetBufferSize(1024);
    Load(repair, std::vector<float>(1024, 0.0f));
    EXPECT_FALSE(repair.Repair()) << "silence holds nothing to repair";
}

} // namespace
