/*
 * Checks the conversions between PCM samples of 8, 16, 24 and 32 bits and float stereo frames. The
 * first tests pin the per-sample functions to literal values: scale, clipping, rounding and sign.
 * The WavTypeBulk tests then take those functions as the reference and compare whole-buffer
 * StereoToPcm and PcmToStereo with them on each forced conversion path, so a wrong per-sample
 * function shows only in the first group. StereoToPcm returns bytes written and PcmToStereo
 * returns frames, and the tests check both counts as well as the data. One test, for x86-64 alone,
 * looks at the state in which the conversions leave the vector registers.
 */
#include "devices/core/WavType.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

// One float with the sample it must give at each width. int32 is a long long so that -2147483648
// can be written as a plain literal.
struct FullScaleCase {
    float x;
    int byte, small, int24;
    long long int32;
};

TEST(WavType, FloatToPcmFullScaleAndClipping)
{
    // The three narrower widths scale by a power of two, so -1.0 reaches the lowest sample, while
    // 1.0 would be one step too far (32768 at 16 bits) and clips to 32767. The 32-bit width scales
    // by 2147483647, so 1.0 and -1.0 are symmetric and only an input below -1.0, here -2.0,
    // reaches -2147483648.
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
    // -2.5 goes up to -2 here, where rounding halves away from zero would give -3. Likewise 0.5
    // must give 0 and not 1.
    EXPECT_EQ(FloatToSmallInt(-2.5f / 32768.0f), -2);
    // Bytes are unsigned with silence at 128, so 0.5 lands on 128.5 and goes to the even 128, and
    // 1.5 lands on 129.5 and goes to 130.
    EXPECT_EQ(FloatToByte(0.5f / 128.0f), 128);
    EXPECT_EQ(FloatToByte(1.5f / 128.0f), 130);
}

TEST(WavType, PcmToFloatScales)
{
    EXPECT_FLOAT_EQ(ByteToFloat(0), -1.0f);
    EXPECT_FLOAT_EQ(ByteToFloat(128), 0.0f);
    EXPECT_FLOAT_EQ(SmallIntToFloat(-32768), -1.0f);
    // The divisor is 32768 for both signs, so the largest sample stays one step short of 1.0.
    EXPECT_FLOAT_EQ(SmallIntToFloat(32767), 32767.0f / 32768.0f);
    // 0x00C00000 is 12582912; with bit 23 as the sign it stands for 12582912 - 16777216 =
    // -4194304, and that over 8388608 is -0.5. The upper byte is zero, so the function has to
    // extend the sign itself.
    EXPECT_FLOAT_EQ(Int24ToFloat(0x00C00000), -0.5f); // sign lives in bit 23
    EXPECT_FLOAT_EQ(IntToFloat(-2147483647 - 1), -1.0f);
    // A single 32-bit step is about 4.7e-10 and must neither vanish to zero nor lose its sign.
    EXPECT_GT(IntToFloat(1), 0.0f);
    EXPECT_LT(IntToFloat(-1), 0.0f);
}

TEST(WavType, WideSamplesRoundTripHalf)
{
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        const TStereoFrame in[1] = {{0.5f, -0.5f}};
        uint8_t pcm[8] = {};
        // The third argument is the room in bytes and the result is the bytes used: one stereo
        // frame takes 6 at 24 bits and all 8 at 32 bits.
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
    // 16 bytes at 4 channels of 2 bytes make two frames. The second one starts at quad[4], so the
    // step through the source must count the channels that are left out.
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
    // 12 / 8 gives a width of one byte, so two bytes in two channels are one frame, and byte 0
    // becomes -1.0.
    ASSERT_EQ(PcmToStereo(bytes, 2, 12, f, 2), 1);
    EXPECT_FLOAT_EQ(f[0].Left, -1.0f);
    EXPECT_EQ(PcmToStereo(bytes, 2, 4, f, 2), 0);
    EXPECT_EQ(PcmToStereo(bytes, 2, 40, f, 2), 0);
}

TEST(WavType, StereoToPcmStopsAtCapacity)
{
    const TStereoFrame in[3] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}};
    uint8_t out[16];
    // The fill makes a stray write visible in the bytes that a conversion has to leave alone.
    std::memset(out, 0xAA, sizeof out);
    // 3 frames of 16-bit stereo need 12 bytes; 7 bytes hold three samples.
    EXPECT_EQ(StereoToPcm(in, 3, 7, out, 2, 16), 6);
    // The seventh byte could hold only half a sample, so it stays untouched. The output ends after
    // the Left of the second frame, which means that the capacity cuts between samples and not
    // between frames.
    EXPECT_EQ(out[6], 0xAA);
    EXPECT_EQ(StereoToPcm(in, 3, sizeof out, out, 5, 16), 12); // more than two channels write two
    EXPECT_EQ(StereoToPcm(in, 3, sizeof out, out, 1, 16), 6);  // mono takes Left
    int16_t first;
    // The mono call wrote last, so bytes 2 and 3 hold its second sample, the Left of the second
    // frame (0.3). The zero results further down need no data behind them: no frames, no channels,
    // or a width under 8 bits.
    std::memcpy(&first, out + 2, 2);
    EXPECT_EQ(first, FloatToSmallInt(0.3f));
    EXPECT_EQ(StereoToPcm(in, 0, sizeof out, out, 2, 16), 0);
    EXPECT_EQ(StereoToPcm(in, 3, sizeof out, out, 0, 16), 0);
    EXPECT_EQ(StereoToPcm(in, 3, sizeof out, out, 2, 7), 0);
}

TEST(WavType, MonoStereoInPlace)
{
    // Mono is the mean of the two sides, (0.5 + 0.25) / 2 = 0.375 for the second frame, packed
    // into the first three floats of the same memory.
    std::vector<TStereoFrame> frames = {{1.0f, 0.0f}, {0.5f, 0.25f}, {-1.0f, -0.5f}};
    StereoToMono(frames.data(), 3);
    const float *mono = reinterpret_cast<const float *>(frames.data());
    EXPECT_FLOAT_EQ(mono[0], 0.5f);
    EXPECT_FLOAT_EQ(mono[1], 0.375f);
    EXPECT_FLOAT_EQ(mono[2], -0.75f);

    // Widening in place needs care with the order: the first frame covers floats 0 and 1, and
    // float 1 is the second mono value. A plain loop from the front would overwrite values it has
    // yet to read, and the checks on the last frame would show it.
    MonoToStereo(reinterpret_cast<float *>(frames.data()), 3);
    EXPECT_FLOAT_EQ(frames[0].Left, 0.5f);
    EXPECT_FLOAT_EQ(frames[0].Right, 0.5f);
    EXPECT_FLOAT_EQ(frames[2].Left, -0.75f);
    EXPECT_FLOAT_EQ(frames[2].Right, -0.75f);
}

#if defined(__x86_64__)
// Whether the upper halves of the 256-bit vector registers are in use, from
// the processor's own record (XGETBV 1, bit 2); nothing where it keeps none.
std::optional<bool> UpperHalvesInUse()
{
    // The order of the tests matters. OSXSAVE in CPUID leaf 1 says that XGETBV may be executed at
    // all, and c must be read before the second query overwrites it. Leaf 0xD, subleaf 1, bit 2 of
    // EAX then says that XGETBV accepts index 1. Without both, the instruction would fault.
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !__get_cpuid_count(0xD, 1, &a, &b, &c, &d)
        || !(a & 4))
        return std::nullopt;
    uint32_t lo = 0, hi = 0;
    // XGETBV takes its index in ECX and writes EDX as well as EAX, so hi has to be named as an
    // output although its value is not used.
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (lo & 4) != 0;
}

// The target attribute lets this one function use an AVX instruction in a build for plain x86-64.
// Call it only after the processor is known to have AVX.
__attribute__((target("avx"))) void ClearUpperHalves() { _mm256_zeroupper(); }

// Upper halves left in use make every SSE instruction the thread runs after
// a conversion pay for the mixing (3-5 times slower here), so each wide
// conversion must leave them clean, whatever its length.
TEST(WavType, WideConversionsLeaveTheUpperVectorHalvesClean)
{
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2 path on this processor";
    // A trial of the probe itself: right after clearing, it must read "not in use". A processor
    // that still reports use would fail each check below, and one that reports nothing would pass
    // each of them through value_or(false), so both are skipped.
    ClearUpperHalves();
    const std::optional<bool> clean = UpperHalvesInUse();
    if (!clean || *clean)
        GTEST_SKIP() << "the processor does not report the registers' use";
    std::vector<TStereoFrame> frames(1024, TStereoFrame{0.25f, -0.5f});
    std::vector<uint8_t> pcm(1024 * 2 * 4);
    // 1024 frames fill whole vectors, while 1001 leave a remainder, so the exit through the tail
    // code is covered too.
    for (int bits : {8, 16, 24, 32})
        for (int channels : {1, 2})
            for (int count : {1024, 1001}) {
                const int bytes = count * channels * bits / 8;
                ClearUpperHalves();
                StereoToPcm(frames.data(), count, bytes, pcm.data(), channels, bits);
                // The state is read directly after the conversion and kept in a variable, because
                // the code behind the assertions may itself change the registers.
                const bool afterWrite = UpperHalvesInUse().value_or(false);
                // Cleared again, so that what the write left behind is not blamed on the read.
                ClearUpperHalves();
                PcmToStereo(pcm.data(), bytes, bits, frames.data(), channels);
                const bool afterRead = UpperHalvesInUse().value_or(false);
                EXPECT_FALSE(afterWrite) << "to PCM, " << bits << " bit, " << channels << " channels, " << count;
                EXPECT_FALSE(afterRead) << "from PCM, " << bits << " bit, " << channels << " channels, " << count;
            }
}
#endif

// The bulk conversions on every path (the wide vectors where the processor
// has them) against the per-sample functions, bit for bit.
class WavTypeBulk : public testing::TestWithParam<TConversionPath> {
protected:
    // The forced path is set through a free function and outlasts the fixture object, so TearDown
    // must put Widest back or the last path would carry over into tests that run later.
    void SetUp() override { ConversionsForcePath(GetParam()); }
    void TearDown() override { ConversionsForcePath(TConversionPath::Widest); }
};

INSTANTIATE_TEST_SUITE_P(Vectors, WavTypeBulk,
                         testing::Values(TConversionPath::Widest, TConversionPath::Sse2, TConversionPath::Plain),
                         [](const testing::TestParamInfo<TConversionPath> &Info) {
                             // GoogleTest requires these suffixes to be unique and alphanumeric.
                             // Widest takes the default branch and appears as Native.
                             switch (Info.param) {
                             case TConversionPath::Sse2: return "Narrow";
                             case TConversionPath::Plain: return "Plain";
                             default: return "Native";
                             }
                         });

// The little-endian bytes of x as a sample of Bits.
std::vector<uint8_t> ReferenceSample(float x, int Bits)
{
    // The casts turn negative samples into their two's complement pattern, and the loop below
    // takes Bits / 8 bytes from the low end. For example, -1.0 at 16 bits is -32768, or 0x8000,
    // and gives the bytes 00 80.
    uint32_t v = 0;
    switch (Bits) {
    case 8: v = FloatToByte(x); break;
    case 16: v = uint16_t(FloatToSmallInt(x)); break;
    case 24: v = uint32_t(FloatToInt24(x)); break;
    default: v = uint32_t(FloatToInt(x)); break;
    }
    std::vector<uint8_t> bytes(size_t(Bits / 8));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(v >> (8 * i));
    return bytes;
}

float ReferenceFloat(const uint8_t *p, int Bits)
{
    switch (Bits) {
    case 8: return ByteToFloat(p[0]);
    case 16: return SmallIntToFloat(int16_t(p[0] | p[1] << 8));
    // The three bytes go into the top of the word, so that the arithmetic shift by 8 copies the
    // sign down: 00 00 C0 becomes 0xC0000000, then 0xFFC00000, which is -4194304.
    case 24: return Int24ToFloat(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8);
    default: return IntToFloat(int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24));
    }
}

// Floats that probe every rule: a sweep over all bit patterns (every sign,
// exponent and many mantissas), each width's half steps and clipping
// bounds, zeros, infinities and NaN.
std::vector<float> ProbeFloats()
{
    std::vector<float> x;
    // The counter has 64 bits because a 32-bit one would wrap round and never exceed the limit.
    // The step of 4093 is odd, so the low mantissa bits vary too, and it yields about a million
    // floats.
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4093)
        x.push_back(std::bit_cast<float>(uint32_t(bits)));
    for (double scale : {128.0, 32768.0, 8388608.0, 2147483647.0}) {
        for (int k = -300; k <= 300; ++k) {
            x.push_back(float((k + 0.5) / scale));
            // The neighbour nearer to zero lies just off the half step and must not round like it:
            // at 16 bits 1.5 goes to 2, but the float just under it goes to 1.
            x.push_back(std::nextafter(float((k + 0.5) / scale), 0.0f));
            x.push_back(float(k / scale));
        }
        // These lie around the ends of the range, where rounding and clipping meet: 32767.5 is
        // already above the largest 16-bit sample and -32768.5 below the smallest.
        for (double edge : {-scale - 1.0, -scale - 0.5, -scale, scale - 1.5, scale - 1.0, scale - 0.5, scale})
            x.push_back(float(edge / scale));
    }
    const float inf = std::numeric_limits<float>::infinity();
    for (float special : {0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()})
        x.push_back(special);
    // An odd count, so runs end in the middle of a vector.
    if (x.size() % 2 == 0)
        x.push_back(0.25f);
    return x;
}

TEST_P(WavTypeBulk, StereoToPcmMatchesThePerSampleFunctions)
{
    const std::vector<float> probe = ProbeFloats();
    // The probe count is odd, so the division leaves one float over. That float is the Left of a
    // frame whose Right does not exist.
    const int frames = int(probe.size() / 2);
    const auto *in = reinterpret_cast<const TStereoFrame *>(probe.data());
    for (int bits : {8, 16, 24, 32}) {
        const int width = bits / 8;
        for (int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << bits << " bit, " << channels << " channels");
            // One byte of room for a stereo run to end after a left sample;
            // the output starts off alignment.
            const int capacity = frames * channels * width + (channels == 2 ? width : 0);
            std::vector<uint8_t> out(size_t(capacity) + 1 + 8, 0xA5);
            // One frame more is asked for than there is, and the capacity has to stop the run.
            // With 7 floats, frames is 3: stereo has room for 7 samples and ends on the lone Left,
            // and mono has room for 3. Reading on would leave the probe vector.
            ASSERT_EQ(StereoToPcm(in, frames + 1, capacity, out.data() + 1, channels, bits), capacity);
            // The bytes just before and just after the output must keep their fill.
            EXPECT_EQ(out[0], 0xA5);
            EXPECT_EQ(out[size_t(capacity) + 1], 0xA5);
            const int samples = capacity / width;
            int wrong = 0;
            // Stops after five mismatches, since one broken rule could otherwise print a message
            // for a huge number of samples.
            for (int i = 0; i < samples && wrong < 5; ++i) {
                // Stereo output follows the floats one by one, whereas mono uses the Left sides
                // alone, every second float.
                const float x = channels == 2 ? probe[size_t(i)] : probe[size_t(2 * i)];
                const std::vector<uint8_t> want = ReferenceSample(x, bits);
                if (std::memcmp(out.data() + 1 + size_t(i) * width, want.data(), want.size()) != 0) {
                    ADD_FAILURE() << "sample " << i << " from " << x << " (bits " << std::hex
                                  << std::bit_cast<uint32_t>(x) << ")";
                    ++wrong;
                }
            }
        }
    }
}

TEST_P(WavTypeBulk, PcmToStereoMatchesThePerSampleFunctions)
{
    // Random bytes with every 16-bit value's pairs of bytes somewhere in them,
    // read from an odd address.
    std::mt19937 rng(11);
    std::vector<uint8_t> pcm(1 + 2 * 65536 + 12345);
    for (auto &b : pcm)
        b = uint8_t(rng());
    for (int v = 0; v < 65536; ++v) {
        // Offset 1 matches src below, so 16-bit mono reads the values 0 to 65535 in order.
        pcm[1 + 2 * size_t(v)] = uint8_t(v);
        pcm[2 + 2 * size_t(v)] = uint8_t(v >> 8);
    }
    const uint8_t *src = pcm.data() + 1;
    for (int bits : {8, 16, 24, 32}) {
        const int width = bits / 8;
        for (int channels : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << bits << " bit, " << channels << " channels");
            const int bytes = int(pcm.size()) - 1;
            // There are 143417 bytes, an odd number, so most layouts end in an incomplete frame,
            // which has to be dropped. 16-bit stereo gives 35854 frames and leaves one byte.
            const int frames = bytes / (channels * width);
            // One spare frame is kept at -7, a value outside the range of converted samples, so a
            // write past the end cannot go unnoticed.
            std::vector<TStereoFrame> out(size_t(frames) + 1, TStereoFrame{-7.0f, -7.0f});
            ASSERT_EQ(PcmToStereo(src, bytes, bits, out.data(), channels), frames);
            EXPECT_EQ(out[size_t(frames)].Left, -7.0f);
            int wrong = 0;
            for (int i = 0; i < frames && wrong < 5; ++i) {
                const uint8_t *frame = src + size_t(i) * channels * width;
                const float left = ReferenceFloat(frame, bits);
                const float right = channels == 1 ? left : ReferenceFloat(frame + width, bits);
                // Comparing the bits also tells -0.0 from 0.0, which == would treat as equal.
                if (std::bit_cast<uint32_t>(out[size_t(i)].Left) != std::bit_cast<uint32_t>(left)
                    || std::bit_cast<uint32_t>(out[size_t(i)].Right) != std::bit_cast<uint32_t>(right)) {
                    ADD_FAILURE() << "frame " << i << ": " << out[size_t(i)].Left << ", " << out[size_t(i)].Right
                                  << " instead of " << left << ", " << right;
                    ++wrong;
                }
            }
        }
    }
}

TEST_P(WavTypeBulk, EverySampleValueRoundTrips)
{
    // Every 16-bit value, every 8-bit value, and a sweep of the 24-bit ones,
    // out and back in runs of every length up to two vectors.
    struct TCase {
        // Count is the number of values at that width and Step the distance between those tried.
        // There is no 32-bit row: a float has 24 significant bits and cannot bring back each
        // 32-bit value.
        int Bits;
        uint32_t Count, Step;
    };
    const TCase cases[] = {{8, 256, 1}, {16, 65536, 1}, {24, 1u << 24, 97}};
    for (const TCase &c : cases) {
        const int width = c.Bits / 8;
        std::vector<uint8_t> pcm;
        for (uint32_t v = 0; v < c.Count; v += c.Step)
            for (int b = 0; b < width; ++b)
                pcm.push_back(uint8_t(v >> (8 * b)));
        for (int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.Bits << " bit, " << channels << " channels");
            // An odd number of samples leaves one over in stereo. The 24-bit sweep has 172961, so
            // it makes 86480 frames, and bytes is worked out again from the frames.
            const int frames = int(pcm.size()) / (width * channels);
            const int bytes = frames * width * channels;
            std::vector<TStereoFrame> f(static_cast<size_t>(frames));
            ASSERT_EQ(PcmToStereo(pcm.data(), bytes, c.Bits, f.data(), channels), frames);
            std::vector<uint8_t> back(static_cast<size_t>(bytes));
            ASSERT_EQ(StereoToPcm(f.data(), frames, bytes, back.data(), channels, c.Bits), bytes);
            EXPECT_TRUE(std::equal(back.begin(), back.end(), pcm.begin()));
            // Short runs start at the same first frame each time, so they end at each position
            // within a vector and reach the tail code with every remainder.
            for (int n = 1; n <= 40 && n <= frames; ++n) {
                std::vector<uint8_t> part(size_t(n * width * channels));
                ASSERT_EQ(StereoToPcm(f.data(), n, int(part.size()), part.data(), channels, c.Bits), int(part.size()));
                EXPECT_TRUE(std::equal(part.begin(), part.end(), pcm.begin())) << n << " frames";
            }
        }
    }
}

TEST_P(WavTypeBulk, PcmToStereoConvertsInPlace)
{
    // Every layout whose frame of bytes fits a frame, with the bytes flush
    // with the end of the frames and further back, as the file readers place
    // them: the result is that of a separate buffer.
    std::mt19937 rng(5);
    for (int bits : {8, 16, 24, 32}) {
        const int width = bits / 8;
        // The bound is 8 bytes for a frame: up to eight channels at 8 bits, four at 16, and two at
        // 24 or 32.
        for (int channels = 1; channels * width <= int(sizeof(TStereoFrame)); ++channels) {
            for (int frames : {1, 7, 33, 1001}) {
                for (int slack : {0, 5}) {
                    SCOPED_TRACE(testing::Message() << bits << " bit, " << channels << " channels, " << frames
                                                    << " frames, " << slack << " more");
                    const int bytes = frames * channels * width;
                    std::vector<uint8_t> pcm(static_cast<size_t>(bytes));
                    for (auto &b : pcm)
                        b = uint8_t(rng());
                    std::vector<TStereoFrame> want(static_cast<size_t>(frames));
                    ASSERT_EQ(PcmToStereo(pcm.data(), bytes, bits, want.data(), channels), frames);

                    std::vector<TStereoFrame> buffer(static_cast<size_t>(frames + slack));
                    // Placing the source at the end is what makes one buffer enough. For 7 frames
                    // of 16-bit mono without slack, the 14 bytes start at offset 42; output frame
                    // 5 fills bytes 40 to 47 while its source is at 52, and only the last frame
                    // reaches its own source. Going forward, the output does not overtake unread
                    // input as long as a source frame is no larger than 8 bytes.
                    auto *end = reinterpret_cast<uint8_t *>(buffer.data() + frames + slack);
                    std::memcpy(end - bytes, pcm.data(), pcm.size());
                    ASSERT_EQ(PcmToStereo(end - bytes, bytes, bits, buffer.data(), channels), frames);
                    for (int i = 0; i < frames; ++i) {
                        ASSERT_EQ(std::bit_cast<uint64_t>(buffer[size_t(i)]), std::bit_cast<uint64_t>(want[size_t(i)]))
                            << "frame " << i;
                    }
                }
            }
        }
    }
}

} // namespace
