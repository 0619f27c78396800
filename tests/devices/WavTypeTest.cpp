#include "devices/core/WavType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct FullScaleCase {
    float x;
    int byte, small, int24;
    long long int32;
};

TEST(WavType, FloatToPcmFullScaleAndClipping)
{
    const FullScaleCase cases[] = {
        {1.0f, 255, 32767, 8388607, 2147483647LL},
        {-1.0f, 0, -32768, -8388608, -2147483647LL},
        {2.0f, 255, 32767, 8388607, 2147483647LL},
        {-2.0f, 0, -32768, -8388608, -2147483648LL},
        {0.0f, 128, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(FloatToByte(c.x), c.byte);
        EXPECT_EQ(FloatToSmallInt(c.x), c.small);
        EXPECT_EQ(FloatToInt24(c.x), c.int24);
        EXPECT_EQ(FloatToInt(c.x), c.int32);
    }
}

TEST(WavType, RoundsHalvesToEven)
{
    // 0.5/32768 and 1.5/32768 sit exactly between two 16-bit steps.
    EXPECT_EQ(FloatToSmallInt(0.5f / 32768.0f), 0);
    EXPECT_EQ(FloatToSmallInt(1.5f / 32768.0f), 2);
    EXPECT_EQ(FloatToSmallInt(-2.5f / 32768.0f), -2);
    EXPECT_EQ(FloatToByte(0.5f / 128.0f), 128);
    EXPECT_EQ(FloatToByte(1.5f / 128.0f), 130);
}

TEST(WavType, PcmToFloatScales)
{
    EXPECT_FLOAT_EQ(ByteToFloat(0), -1.0f);
    EXPECT_FLOAT_EQ(ByteToFloat(128), 0.0f);
    EXPECT_FLOAT_EQ(SmallIntToFloat(-32768), -1.0f);
    EXPECT_FLOAT_EQ(SmallIntToFloat(32767), 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(Int24ToFloat(0x00C00000), -0.5f); // sign lives in bit 23
    EXPECT_FLOAT_EQ(IntToFloat(-2147483647 - 1), -1.0f);
    EXPECT_GT(IntToFloat(1), 0.0f);
    EXPECT_LT(IntToFloat(-1), 0.0f);
}

TEST(WavType, WideSamplesRoundTripHalf)
{
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        const TStereoFrame in[1] = {{0.5f, -0.5f}};
        uint8_t pcm[8] = {};
        ASSERT_EQ(StereoToPcm(in, 1, sizeof pcm, pcm, 2, bits), 2 * bits / 8);
        TStereoFrame out[1];
        ASSERT_EQ(PcmToStereo(pcm, 2 * bits / 8, bits, out, 2), 1);
        EXPECT_FLOAT_EQ(out[0].Left, 0.5f);
        EXPECT_FLOAT_EQ(out[0].Right, -0.5f);
    }
}

TEST(WavType, PcmToStereoChannelHandling)
{
    // Four channels of 16 bit: only the first two reach the frame.
    const int16_t quad[] = {1000, -2000, 3000, 4000, -5000, 6000, 7000, 8000};
    TStereoFrame f[2];
    ASSERT_EQ(PcmToStereo(quad, sizeof quad, 16, f, 4), 2);
    EXPECT_FLOAT_EQ(f[0].Left, 1000 / 32768.0f);
    EXPECT_FLOAT_EQ(f[0].Right, -2000 / 32768.0f);
    EXPECT_FLOAT_EQ(f[1].Left, -5000 / 32768.0f);
    EXPECT_FLOAT_EQ(f[1].Right, 6000 / 32768.0f);

    // Mono is copied to both sides.
    const int16_t mono[] = {16384, -16384};
    ASSERT_EQ(PcmToStereo(mono, sizeof mono, 16, f, 1), 2);
    EXPECT_EQ(f[1].Left, f[1].Right);
    EXPECT_FLOAT_EQ(f[1].Left, -0.5f);

    // 12 bits count as 8-bit samples; widths outside 8..32 give nothing.
    const uint8_t bytes[] = {0, 255};
    ASSERT_EQ(PcmToStereo(bytes, 2, 12, f, 2), 1);
    EXPECT_FLOAT_EQ(f[0].Left, -1.0f);
    EXPECT_EQ(PcmToStereo(bytes, 2, 4, f, 2), 0);
    EXPECT_EQ(PcmToStereo(bytes, 2, 40, f, 2), 0);
}

TEST(WavType, StereoToPcmStopsAtCapacity)
{
    const TStereoFrame in[3] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}};
    uint8_t out[16];
    std::memset(out, 0xAA, sizeof out);
    // 3 frames of 16-bit stereo need 12 bytes; 7 bytes hold three samples.
    EXPECT_EQ(StereoToPcm(in, 3, 7, out, 2, 16), 6);
    EXPECT_EQ(out[6], 0xAA);
    EXPECT_EQ(StereoToPcm(in, 3, sizeof out, out, 5, 16), 12); // more than two channels write two
    EXPECT_EQ(StereoToPcm(in, 3, sizeof out, out, 1, 16), 6);  // mono takes Left
    int16_t first;
    std::memcpy(&first, out + 2, 2);
    EXPECT_EQ(first, FloatToSmallInt(0.3f));
    EXPECT_EQ(StereoToPcm(in, 0, sizeof out, out, 2, 16), 0);
    EXPECT_EQ(StereoToPcm(in, 3, sizeof out, out, 0, 16), 0);
    EXPECT_EQ(StereoToPcm(in, 3, sizeof out, out, 2, 7), 0);
}

TEST(WavType, MonoStereoInPlace)
{
    std::vector<TStereoFrame> frames = {{1.0f, 0.0f}, {0.5f, 0.25f}, {-1.0f, -0.5f}};
    StereoToMono(frames.data(), 3);
    const float *mono = reinterpret_cast<const float *>(frames.data());
    EXPECT_FLOAT_EQ(mono[0], 0.5f);
    EXPECT_FLOAT_EQ(mono[1], 0.375f);
    EXPECT_FLOAT_EQ(mono[2], -0.75f);

    MonoToStereo(reinterpret_cast<float *>(frames.data()), 3);
    EXPECT_FLOAT_EQ(frames[0].Left, 0.5f);
    EXPECT_FLOAT_EQ(frames[0].Right, 0.5f);
    EXPECT_FLOAT_EQ(frames[2].Left, -0.75f);
    EXPECT_FLOAT_EQ(frames[2].Right, -0.75f);
}

} // namespace
