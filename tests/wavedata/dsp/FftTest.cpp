/*
 * Takes a transform object through sizing, windowing, analysis, spectrum edits and the way back.
 * Samples enter through Time() or, in ring mode, AddSample; Forward then fills Re and Im, from
 * which magnitude, power and phase are read, and Inverse brings the block back to Time(). A size
 * has to be set first, since without one the queries answer 0. Magnitudes are cached between calls
 * of Forward, so direct writes to the spectrum can go unnoticed by them.
 */
#include "wavedata/core/dsp/Fft.h"

#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(TFFT, SizeRoundsDownAndAllocatesOnChangeOnly)
{
    TFFT fft;
    EXPECT_EQ(fft.Size(), 0);
    fft.SetSize(1000);
    EXPECT_EQ(fft.Size(), 512);
    EXPECT_EQ(fft.HSize(), 256);

    // The marker in bin 5 shows whether the storage was renewed: 600 also rounds down to 512 and
    // keeps it, while 1024 is a real change and clears it.
    fft.Re()[5] = 0.25f;
    fft.SetSize(600); // still 512: the spectrum stays
    EXPECT_EQ(fft.Re()[5], 0.25f);
    fft.SetSize(1024);
    EXPECT_EQ(fft.Re()[5], 0.0f);
    fft.SetSize(0);
    EXPECT_EQ(fft.Size(), 0);
    EXPECT_EQ(fft.HSize(), 0);
    // An unusable transform answers 0 and ignores edits.
    fft.Forward(false);
    EXPECT_EQ(fft.GetMagnitude(0), 0.0f);
    fft.SetMagnitude(0, 1.0f);
}

TEST(TFFT, WindowSpansTheBlockAndFollowsSizeChanges)
{
    TFFT fft;
    fft.SetSize(256);
    fft.SetFilter(true);
    ASSERT_TRUE(fft.Windowing());
    // The window ends at 0.0001 and not at 0, so dividing by it in the inverse stays possible.
    EXPECT_NEAR(fft.Window()[0], 0.0001f, 1e-7);
    EXPECT_NEAR(fft.Window()[255], 0.0001f, 1e-7);
    EXPECT_NEAR(fft.Window()[127], 1.0f, 1e-4); // the peak lies between 127 and 128

    // The low end is clamped to 0. The peak then sits at 50, the middle of 0 to 100, and samples
    // outside the range stay at the floor value.
    fft.SetWindowRange(-5, 100);
    EXPECT_EQ(fft.WindowLo(), 0);
    EXPECT_EQ(fft.WindowHi(), 100);
    EXPECT_NEAR(fft.Window()[50], 1.0f, 1e-6);
    EXPECT_NEAR(fft.Window()[200], 0.0001f, 1e-7);

    fft.SetSize(512); // a window in force is rebuilt for the whole block
    EXPECT_EQ(fft.WindowHi(), 511);
    EXPECT_NEAR(fft.Window()[255], 1.0f, 1e-5);

    // A range whose ends coincide switches windowing off and empties the window.
    fft.SetWindowRange(10, 10);
    EXPECT_FALSE(fft.Windowing());
    EXPECT_TRUE(fft.Window().empty());
}

TEST(TFFT, FullScaleSineGivesMagnitudeOneAtItsBin)
{
    TFFT fft;
    fft.SetSize(1024);
    // Exactly 37 periods fit into the block, so nothing leaks into neighbouring bins and they can
    // be expected to read 0.
    const int bin = 37;
    for (int i = 0; i < 1024; ++i)
        fft.Time()[i] = static_cast<float>(std::sin(2.0 * M_PI * bin * i / 1024.0));
    fft.Forward(false);
    for (int k = 0; k < fft.HSize(); ++k)
        EXPECT_NEAR(fft.GetMagnitude(k), k == bin ? 1.0f : 0.0f, 1e-5) << k;
    EXPECT_NEAR(fft.GetPower(bin), 1.0f, 2e-5);
    // Valid bins run from 0 to HSize() - 1; an index of 512 or -1 answers 0.
    EXPECT_EQ(fft.GetPower(fft.HSize()), 0.0f);
    EXPECT_EQ(fft.GetMagnitude(-1), 0.0f);
}

TEST(TFFT, ForwardThenInverseGivesTheBlockBack)
{
    for (bool window : {false, true}) {
        SCOPED_TRACE(window);
        TFFT fft;
        fft.SetSize(512);
        fft.SetFilter(window);
        const std::vector<float> x = dsptest::RandomSignal(512, 9);
        std::copy(x.begin(), x.end(), fft.Time());
        fft.Forward(false);
        fft.Inverse();
        // With the window on, the tolerance is 2e-6 / 0.0001 = 0.02 at the edges and about 2e-6 in
        // the middle.
        for (int i = 0; i < 512; ++i)
            // Dividing by the window magnifies rounding near the block edges.
            ASSERT_NEAR(fft.Time()[i], x[i], window ? 2e-6 / fft.Window()[i] : 2e-6) << i;
    }
}

TEST(TFFT, RunningWindowReadsTheRingFromItsOldestValue)
{
    TFFT fifo, block;
    fifo.SetSize(64);
    fifo.SetFifo(true);
    block.SetSize(64);
    const std::vector<float> x = dsptest::RandomSignal(100, 4);
    // The ring keeps the last 64 of 100 values. Reading them from a wrong start would rotate the
    // block, which changes phases but not magnitudes, so Re and Im are compared directly.
    for (float v : x)
        fifo.AddSample(v);
    std::copy(x.end() - 64, x.end(), block.Time());
    fifo.Forward(true);
    block.Forward(false);
    for (int k = 0; k < 32; ++k) {
        EXPECT_FLOAT_EQ(fifo.Re()[k], block.Re()[k]) << k;
        EXPECT_FLOAT_EQ(fifo.Im()[k], block.Im()[k]) << k;
    }
}

TEST(TFFT, PhaseAndMagnitudeEdits)
{
    TFFT fft;
    fft.SetSize(16);
    struct PhaseCase {
        float Re, Im, Phase;
    };
    // The cases cover the axes, a quadrant, real parts close to zero on either side, and the empty
    // bin, whose phase reads pi/2. All reuse bin 3, so GetPhase has to follow direct writes.
    const PhaseCase cases[] = {
        {1.0f, 0.0f, 0.0f},
        {0.0f, 1.0f, float(M_PI / 2)},
        {0.0f, -1.0f, float(-M_PI / 2)},
        {-1.0f, 0.0f, float(M_PI)},
        {-1.0f, -1.0f, float(-3 * M_PI / 4)},
        {1e-12f, 2.0f, float(M_PI / 2)},
        {-1e-12f, -2.0f, float(-M_PI / 2)},
        {0.0f, 0.0f, float(M_PI / 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Re << " " << c.Im);
        fft.Re()[3] = c.Re;
        fft.Im()[3] = c.Im;
        EXPECT_NEAR(fft.GetPhase(3), c.Phase, 1e-6);
        // A new magnitude keeps the phase (pi and -pi are one direction).
        fft.SetMagnitude(3, 2.0f);
        EXPECT_NEAR(fft.GetMagnitude(3), 2.0f, 1e-6);
        EXPECT_NEAR(std::remainder(fft.GetPhase(3) - c.Phase, 2 * M_PI), 0.0, 1e-6);
    }
    // Magnitude 0 clears both parts, so the former direction is gone.
    fft.SetMagnitude(3, 0.0f);
    EXPECT_EQ(fft.Re()[3], 0.0f);
    EXPECT_EQ(fft.Im()[3], 0.0f);
    EXPECT_EQ(fft.GetMagnitude(3), 0.0f);

    // The magnitude cache holds until the next Forward.
    fft.Re()[4] = 3.0f;
    EXPECT_FLOAT_EQ(fft.GetMagnitude(4), 3.0f);
    fft.Re()[4] = 4.0f;
    EXPECT_FLOAT_EQ(fft.GetMagnitude(4), 3.0f);
}

} // namespace
