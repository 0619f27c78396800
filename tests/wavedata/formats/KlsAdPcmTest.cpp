/*
 * Checks the ADPCM coder from the bottom up: the step table, the size arithmetic, single samples,
 * then whole blocks. A state of step index and predicted value passes through every call, and
 * coder and decoder must change it alike, since only the 4-bit codes travel between them. The
 * block tests decode the nibbles by hand with the sample decoder, which pins the layout as well as
 * the sound. A block starts from the index its caller puts in the header, and the encoder returns
 * the index for the next one.
 */
#include "wavedata/core/formats/KlsAdPcm.h"

#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

TEST(KlsAdPcm, StepTableRisesFromOneTo8191)
{
    const int index[] = {0, 1, 2, 3, 6, 13, 120, 127};
    const int step[] = {1, 2, 3, 4, 8, 16, 5032, 8191};
    for (size_t i = 0; i < std::size(index); ++i)
        EXPECT_EQ(AdPcmStep(index[i]), step[i]) << index[i];
    for (int i = 1; i < 128; ++i)
        EXPECT_GT(AdPcmStep(i), AdPcmStep(i - 1)) << i;
}

TEST(KlsAdPcm, DataSizeCountsWholeBlocks)
{
    // A mono block has 3 header bytes and 1021 bytes of codes. The first sample sits in the header
    // and 2041 codes follow, which makes 2042 frames. Stereo has 6 header bytes and one byte a
    // frame: 1 + 1018 = 1019. One frame more starts another block.
    EXPECT_EQ(AdPcmDataSize(2042, false), 1024);
    EXPECT_EQ(AdPcmDataSize(2043, false), 2048);
    EXPECT_EQ(AdPcmDataSize(1019, true), 1024);
    EXPECT_EQ(AdPcmDataSize(1020, true), 2048);
    EXPECT_EQ(AdPcmDataSize(0, true), 0);
    // More frames than a signed 32-bit count can hold; adding 1018 before the division rounds up
    // to whole blocks.
    EXPECT_EQ(AdPcmDataSize(int64_t(1) << 31, true), ((int64_t(1) << 31) + 1018) / 1019 * 1024);
}

TEST(KlsAdPcm, CoderFollowsSteadyJumpsAndClamps)
{
    // An input equal to the prediction: magnitude 0, delta step·5 div 10, index 3 lower.
    TAdPcmState state;
    state.Index = 20;
    state.Predicted = 100;
    EXPECT_EQ(AdPcmEncodeSample(state, 100), 0);
    EXPECT_EQ(state.Index, 17);
    // The delta comes from the step at index 20, before the index drops to 17.
    EXPECT_EQ(state.Predicted, 100 + AdPcmStep(20) * 5 / 10);
    // A constant drives the index to 0, where the step of 1 gives a delta of 0.
    for (int i = 0; i < 20; ++i)
        AdPcmEncodeSample(state, state.Predicted);
    // From 17 the index falls by 3 a sample and stops at 0 on the sixth, so 20 rounds are ample.
    EXPECT_EQ(state.Index, 0);
    const int held = state.Predicted;
    EXPECT_EQ(AdPcmEncodeSample(state, held), 0);
    EXPECT_EQ(state.Predicted, held);

    // A jump far above 7 steps: magnitude 7 and 8 more steps of index each sample.
    TAdPcmState jump;
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(AdPcmEncodeSample(jump, 30000), 7);
        EXPECT_EQ(jump.Index, 8 * i);
    }
    // Bit 8 of a code is the sign and the low three bits are the magnitude.
    EXPECT_EQ(AdPcmEncodeSample(jump, -30000) & 8, 8);

    // The prediction clamps at both ends, in the coder and the decoder alike.
    TAdPcmState top, topDecoder;
    top.Index = topDecoder.Index = 127;
    top.Predicted = topDecoder.Predicted = 32000;
    // Even magnitude 0 adds 8191 * 5 div 10 = 4095, which would carry 32000 to 36095, so the clamp
    // has to act.
    const int code = AdPcmEncodeSample(top, 32767);
    EXPECT_EQ(top.Predicted, 32767);
    EXPECT_EQ(AdPcmDecodeSample(topDecoder, code), 32767);
    TAdPcmState bottom;
    bottom.Index = 127;
    bottom.Predicted = -32000;
    EXPECT_EQ(AdPcmDecodeSample(bottom, 15), -32768);
}

TEST(KlsAdPcm, DecoderTracksTheEncodersPrediction)
{
    const std::vector<float> x = dsptest::RandomSignal(5000, 21);
    TAdPcmState encoder, decoder;
    for (size_t i = 0; i < x.size(); ++i) {
        // The slow sine swells and fades the noise, through zero near sample 3142, so that the
        // step index has to fall as well as rise.
        const int sample = static_cast<int>(x[i] * 20000 * std::sin(i * 0.001));
        const int code = AdPcmEncodeSample(encoder, sample);
        // Stops at the first difference, because each later prediction builds on this one.
        ASSERT_EQ(AdPcmDecodeSample(decoder, code), encoder.Predicted) << i;
        ASSERT_EQ(decoder.Index, encoder.Index) << i;
    }
}

TEST(KlsAdPcm, MonoBlockLayout)
{
    std::vector<int16_t> in(AdPcmMonoBlockFrames);
    for (int i = 0; i < AdPcmMonoBlockFrames; ++i)
        in[i] = static_cast<int16_t>(8000 * std::sin(i * 0.05));
    in[0] = -12345;
    uint8_t block[AdPcmBlockBytes];
    // Filled with a pattern, so that the unused last nibble reads 0 only if the encoder writes it.
    std::memset(block, 0xEE, sizeof block);
    // The start index is input to the encoder, which leaves this byte as it is.
    block[0] = 9;
    const int next = AdPcmEncodeMonoBlock(in.data(), block);
    EXPECT_EQ(block[0], 9);
    EXPECT_EQ(int16_t(block[1] | block[2] << 8), -12345);
    EXPECT_EQ(block[1023] >> 4, 0) << "the last byte's high nibble is unused";

    // The nibbles, decoded by hand in their order, give the decoder's samples.
    std::vector<int16_t> out(AdPcmMonoBlockFrames);
    ASSERT_TRUE(AdPcmDecodeMonoBlock(block, out.data()));
    TAdPcmState state;
    state.Index = 9;
    state.Predicted = -12345;
    EXPECT_EQ(out[0], -12345);
    for (int s = 1; s < AdPcmMonoBlockFrames; ++s) {
        const int k = (s - 1) / 2;
        // Two samples share a byte, the earlier one in the low nibble: samples 1 and 2 are in byte
        // 3, and sample 2041 is alone in byte 1023.
        const int code = s == 2041 ? block[1023] & 15 : (s % 2 ? block[3 + k] & 15 : block[3 + k] >> 4);
        ASSERT_EQ(out[s], AdPcmDecodeSample(state, code)) << s;
    }
    EXPECT_EQ(next, state.Index);

    block[0] = 128; // no encoder writes this
    EXPECT_FALSE(AdPcmDecodeMonoBlock(block, out.data()));
}

TEST(KlsAdPcm, StereoBlockLayout)
{
    std::vector<int16_t> in(2 * AdPcmStereoBlockFrames);
    for (int i = 0; i < AdPcmStereoBlockFrames; ++i) {
        in[2 * i] = static_cast<int16_t>(9000 * std::sin(i * 0.03));
        in[2 * i + 1] = static_cast<int16_t>(-7000 * std::cos(i * 0.07));
    }
    uint8_t block[AdPcmBlockBytes] = {};
    block[0] = 4;
    block[1] = 60;
    const TAdPcmIndices next = AdPcmEncodeStereoBlock(in.data(), block);
    EXPECT_EQ(int16_t(block[2] | block[3] << 8), in[0]);
    EXPECT_EQ(int16_t(block[4] | block[5] << 8), in[1]);

    std::vector<int16_t> out(2 * AdPcmStereoBlockFrames);
    ASSERT_TRUE(AdPcmDecodeStereoBlock(block, out.data()));
    TAdPcmState left, right;
    left.Index = 4;
    right.Index = 60;
    left.Predicted = in[0];
    right.Predicted = in[1];
    for (int f = 1; f < AdPcmStereoBlockFrames; ++f) {
        // Each frame after the first has one byte, left in the low nibble and right in the high
        // one: frame 1 is byte 6, frame 1018 is byte 1023.
        ASSERT_EQ(out[2 * f], AdPcmDecodeSample(left, block[5 + f] & 15)) << f;
        ASSERT_EQ(out[2 * f + 1], AdPcmDecodeSample(right, block[5 + f] >> 4)) << f;
    }
    EXPECT_EQ(next.Left, left.Index);
    EXPECT_EQ(next.Right, right.Index);
    // Tracking a slow signal, the coder stays within a few percent.
    double err = 0.0, ref = 0.0;
    // Counts interleaved values, so the first 50 frames are left out while the step sizes settle.
    for (size_t i = 100; i < out.size(); ++i) {
        err += double(out[i] - in[i]) * (out[i] - in[i]);
        ref += double(in[i]) * in[i];
    }
    // 20 dB puts the error's power below a hundredth of the signal's.
    EXPECT_GT(10 * std::log10(ref / err), 20.0);

    // Only the right channel's index is out of range, so one good index does not save the block.
    block[1] = 200;
    EXPECT_FALSE(AdPcmDecodeStereoBlock(block, out.data()));
}

} // namespace
