/*
 * Checks the fixed tables and the path of one 64-bin band: analysis finds levels, split and
 * segment offsets, a resolution is set, the quantised band goes into a bit stream, and a fresh
 * band reads it back. Analysis has to come before quantised values are used or written, while a
 * reading band takes its settings from the stream. The last test also works on usage counters
 * shared by the decoders, which it clears and switches on and off itself.
 */
#include "wavedata/core/uac/UacSubBand.h"

#include "wavedata/core/uac/UacBitStream.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(UacTables, FixedTables)
{
    // Each row holds the lengths of the first two segments, and the third takes the rest of the 64
    // bins: {5, 54} leaves 5, {9, 9} leaves 46.
    const int splits[16][2] = {{9, 9},   {18, 9},  {27, 9},  {36, 9},  {45, 9},  {9, 18},
                               {18, 18}, {27, 18}, {36, 18}, {9, 27},  {18, 27}, {27, 27},
                               {9, 36},  {18, 36}, {9, 45},  {5, 54}};
    for (int s = 0; s < 16; ++s) {
        const TUacSegment *seg = UacSplit(s);
        EXPECT_EQ(seg[0].Offset, 0);
        EXPECT_EQ(seg[0].Length, splits[s][0]) << s;
        EXPECT_EQ(seg[1].Offset, splits[s][0]) << s;
        EXPECT_EQ(seg[1].Length, splits[s][1]) << s;
        EXPECT_EQ(seg[2].Offset + seg[2].Length, 64) << s;
    }
    EXPECT_EQ(UacOffsetDb(5), 18);
    EXPECT_EQ(UacOffsetDb(7), 30);
    // The scale has one index per decibel with 127 as full level: 107 is 20 dB down, so
    // 10^(-20/20) = 0.1, and 0 is 127 dB down.
    EXPECT_FLOAT_EQ(UacScale(127), 1.0f);
    EXPECT_FLOAT_EQ(UacScale(107), 0.1f);
    EXPECT_FLOAT_EQ(UacScale(0), 4.4668359e-7f);
    EXPECT_EQ(UacFactor(0), 0.0f);
    EXPECT_EQ(UacFactor(1), 0.75f);
    EXPECT_EQ(UacFactor(6), 0.9921875f);
}

// Sub works directly on the buffer of Values. Tests fill it after the constructor has passed the
// pointer on, so they must write in place: growing or replacing the vector would leave Sub with
// the old buffer.
struct Band {
    std::vector<float> Values = std::vector<float>(64, 0.0f);
    TUacSubBand Sub;
    Band() { Sub.SetValues(Values.data()); }
};

TEST(UacSubBand, AnalysisOfEdgeBands)
{
    Band quiet;
    for (int i = 0; i < 64; ++i)
        quiet.Values[i] = (i % 2 ? -1.0f : 1.0f) * 5e-9f * i;
    quiet.Sub.Analyse();
    // The loudest bin is 63 * 5e-9 = 3.15e-7, about 130 dB down, which would be index -3. Levels
    // stop at 1 instead, also for bin 0, which is exactly zero.
    EXPECT_EQ(quiet.Sub.maxAM(), 1);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(quiet.Sub.Level(i), 1);

    Band silent;
    silent.Sub.Analyse();
    EXPECT_EQ(silent.Sub.Split(), 0); // all deviations equal: the first entry

    Band peak;
    peak.Values[3] = -1.0f;
    peak.Sub.Analyse();
    EXPECT_EQ(peak.Sub.maxAM(), 127);
    EXPECT_EQ(peak.Sub.Level(3), 127);
    EXPECT_EQ(peak.Sub.Resolution(), 6);
    EXPECT_EQ(peak.Sub.SegmentOffsetIndex(0), 0);
    EXPECT_EQ(peak.Sub.Quantised(3), -32);
}

TEST(UacSubBand, HalfAStepAtResolutionOneQuantisesToOne)
{
    // One bin at full level fixes the segment level at 127, so a step is 1.0.
    Band band;
    // The shortest first segment in the split table has 5 bins, so bins 0 to 2 share a segment
    // whichever split the analysis picks.
    band.Values[0] = 1.0f;
    band.Values[1] = 0.5f;
    band.Values[2] = 0.49f;
    band.Sub.Analyse();
    ASSERT_EQ(band.Sub.SegmentOffsetIndex(0), 0);
    band.Sub.SetResolution(1);
    EXPECT_EQ(band.Sub.Quantised(1), 1);
    EXPECT_EQ(band.Sub.Quantised(2), 0);

}

// At every resolution the bits written are the bits counted, and reading
// gives each value back within half a quantiser step.
TEST(UacSubBand, WrittenBandsReadBackAndCostWhatTheyCount)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        Band band;
        std::vector<float> x = dsptest::RandomSignal(64, seed);
        // Shape the band: loud start, quiet end, some silent bins.
        for (int i = 0; i < 64; ++i)
            band.Values[i] = x[i] * std::pow(10.0f, -(i * static_cast<float>(seed)) / 64.0f) * (i % 7 ? 1 : 0);
        band.Sub.Analyse();
        for (int r = 6; r >= 0; --r) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " resolution " << r);
            band.Sub.SetResolution(r);
            std::vector<uint32_t> words(200, 0);
            TUacBitStream out;
            out.SetBuffer(words.data(), words.size());
            band.Sub.Write(out);
            EXPECT_EQ(static_cast<int>(out.Position()), band.Sub.CodedBits());

            Band decoded;
            TUacBitStream in;
            in.SetBuffer(words.data(), words.size());
            decoded.Sub.Read(in);
            EXPECT_EQ(in.Position(), out.Position());
            EXPECT_EQ(decoded.Sub.Resolution(), band.Sub.Resolution());
            const int rr = band.Sub.Resolution();
            // Has to come before the step is computed: with rr at 0, 1 << (rr - 1) would shift by
            // a negative count.
            if (rr == 0) {
                for (float v : decoded.Values)
                    ASSERT_EQ(v, 0.0f);
                continue;
            }
            for (int j = 0; j < 3; ++j) {
                const TUacSegment &seg = UacSplit(band.Sub.Split())[j];
                const float g = UacScale(band.Sub.maxAM() - UacOffsetDb(band.Sub.SegmentOffsetIndex(j)));
                const float qmax = static_cast<float>(1 << (rr - 1));
                for (int i = seg.Offset; i < seg.Offset + seg.Length; ++i) {
                    // With a quantised value of -32, rr = 6 and g = 1 this gives -32 * 0.9921875 /
                    // 32 = -0.9921875, so an input of -1 comes back 1/128 smaller in magnitude.
                    const float want = band.Sub.Quantised(i) * UacFactor(rr) * g / qmax;
                    ASSERT_FLOAT_EQ(decoded.Values[i], want) << i;
                    // Quantisation error: half a step, plus the reconstruction
                    // factor's pull toward zero, plus the top clamp.
                    ASSERT_LE(std::fabs(decoded.Values[i] - band.Values[i]), g / qmax * 0.5f + g * 0.08f + 1e-6f)
                        << i;
                }
            }
        }
    }
}

TEST(UacSubBand, ResolutionZeroTakesFiveBits)
{
    std::vector<uint32_t> words(4, 0);
    TUacBitStream s;
    s.SetBuffer(words.data(), words.size());
    s.WriteBits(0x1F, 5);
    // The five ones before are the whole code of resolution 0. These two set bits must stay
    // unread, which the position of 5 confirms.
    s.WriteBits(0x3, 2);
    Band band;
    band.Values.assign(64, 0.0f);
    TUacBitStream in;
    in.SetBuffer(words.data(), words.size());
    band.Sub.Read(in);
    EXPECT_EQ(in.Position(), 5u);
    EXPECT_EQ(band.Sub.Resolution(), 0);
    for (float v : band.Values)
        EXPECT_EQ(v, 0.0f);
}

TEST(UacSubBand, DecoderCountsCodebookUseWhileAsked)
{
    Band band;
    const std::vector<float> values = dsptest::RandomSignal(64, 3);
    std::copy(values.begin(), values.end(), band.Values.begin());
    band.Sub.Analyse();
    band.Sub.SetResolution(4);
    std::vector<uint32_t> words(200, 0);
    TUacBitStream out;
    out.SetBuffer(words.data(), words.size());
    band.Sub.Write(out);

    TUacCodecStatistics &statistics = UacCodecStatistics();
    for (auto &row : statistics.Usage)
        for (auto &counter : row)
            counter = 0;
    auto read = [&] {
        Band decoded;
        TUacBitStream in;
        in.SetBuffer(words.data(), words.size());
        decoded.Sub.Read(in);
    };
    read();
    EXPECT_EQ(statistics.Usage[4][band.Sub.SegmentFamily(0)].load(), 0u);
    statistics.Enabled = true;
    read();
    statistics.Enabled = false;
    // The sum runs over the families because segments may use different ones; the row is the
    // resolution set above.
    uint32_t total = 0;
    for (int f = 0; f < 4; ++f)
        total += statistics.Usage[4][f].load();
    EXPECT_EQ(total, 3u); // one count per segment
}

} // namespace
