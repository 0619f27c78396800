/*
 * Converts 8, 16, 24 and 32-bit PCM to and from float stereo frames, and turns frames into mono or
 * back in place. PcmToStereo and StereoToPcm check the arguments, work out the whole frames and
 * pick a template by sample width; Path() then selects AVX2, SSE2 or the plain loop where vectors
 * are built. A vector loop handles full groups and passes the index it reached to toFloatTail or
 * fromFloatTail, which finish the run. Forced is shared by the whole process. A change to rounding
 * or clipping has to be made in all the paths, or their results drift apart.
 */
#include "devices/core/WavType.h"

#include <atomic>
#include <cmath>
#include <cstring>

// The bulk conversions run on SSE2 vectors (always there on x86-64) or, where
// the processor has it, on AVX2 ones chosen at run time. The vector code does
// the very operations of the per-sample functions below, so its results are
// the same bit for bit: power-of-two scales are exact in float, clipping
// bounds are exact floats, and the conversion instructions round half to even
// in the default rounding mode as lrint does. The 32-bit output scale is not a
// power of two, so that one stays in double as in FloatToInt.
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KLS_PCM_VECTORS 1
#endif

namespace {

// Round half to even in the default rounding mode, after clipping.
inline long clipRound(double y, double lo, double hi)
{
    if (!(y >= lo)) // also catches NaN
        y = (y != y) ? 0.0 : lo;
    else if (y > hi)
        y = hi;
    // With y inside lo..hi the result fits the target integer, so the narrowing casts of the
    // callers lose nothing. Ties go to the even neighbour: 0.5 gives 0 and 1.5 gives 2.
    return std::lrint(y);
}

// The three bytes go into the top of a word so that the final shift right copies the sign down: FF
// FF FF becomes FFFFFF00, then -1.
inline int32_t readInt24(const uint8_t *p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 24) >> 8;
}

inline int16_t readInt16(const uint8_t *p)
{
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

inline int32_t readInt32(const uint8_t *p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

template <int Width> inline float readSample(const uint8_t *p)
{
    if constexpr (Width == 1)
        return ByteToFloat(p[0]);
    else if constexpr (Width == 2)
        return SmallIntToFloat(readInt16(p));
    else if constexpr (Width == 3)
        return Int24ToFloat(readInt24(p));
    else
        return IntToFloat(readInt32(p));
}

// Wider values pass through an unsigned type so that the shifts see plain bits, and are stored low
// byte first: -2 in 16 bits is FFFE, written as FE FF.
template <int Width> inline void writeSample(uint8_t *p, float x)
{
    if constexpr (Width == 1) {
        p[0] = FloatToByte(x);
    } else if constexpr (Width == 2) {
        const uint16_t v = static_cast<uint16_t>(FloatToSmallInt(x));
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    } else if constexpr (Width == 3) {
        const uint32_t v = static_cast<uint32_t>(FloatToInt24(x));
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else {
        const uint32_t v = static_cast<uint32_t>(FloatToInt(x));
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
}

// The runs below see the frames as floats: Left, Right, Left, ...

// Samples From.. of a run of Count contiguous samples into floats; Dup
// writes each one twice (mono into both sides).
template <int Width, bool Dup> void toFloatTail(const uint8_t *src, int from, int count, float *out)
{
    // The start index is where a vector loop stopped, or 0 when this loop does the whole run; an
    // index equal to count writes nothing.
    for (int i = from; i < count; ++i) {
        const float v = readSample<Width>(src + Width * i);
        if constexpr (Dup) {
            out[2 * i] = v;
            out[2 * i + 1] = v;
        } else {
            out[i] = v;
        }
    }
}

// Floats From.. of Count, every Step-th one (2: the left sides), into samples.
template <int Width, int Step> void fromFloatTail(const float *x, int from, int count, uint8_t *out)
{
    for (int i = from; i < count; ++i)
        writeSample<Width>(out + Width * i, x[Step * i]);
}

#ifdef KLS_PCM_VECTORS

// Clipping range and scale of the narrow widths, as the per-sample functions have them.
template <int Width> struct TRange;
// Scale lies one step above Hi because a signed range has no positive counterpart of its lowest
// value: 1.0f scales to 128 and is clipped to 127, while -1.0f reaches -128.
template <> struct TRange<1> {
    static constexpr float Scale = 128.0f, Lo = -128.0f, Hi = 127.0f;
};
template <> struct TRange<2> {
    static constexpr float Scale = 32768.0f, Lo = -32768.0f, Hi = 32767.0f;
};
template <> struct TRange<3> {
    static constexpr float Scale = 8388608.0f, Lo = -8388608.0f, Hi = 8388607.0f;
};

constexpr float InvByte = 1.0f / 128.0f;
constexpr float InvShort = 1.0f / 32768.0f;
// Also serves the 24-bit vector reads, which put a sample into the top three bytes of a word: a
// sample of 1 becomes 256, and 256 / 2^31 equals 1 / 2^23.
constexpr float InvInt = 1.0f / 2147483648.0f;
// Stays double because 2147483647 needs 31 bits; as a float it would become 2147483648.
constexpr double IntScale = 2147483647.0;

// Bytes 0-2, 3-5, 6-8, 9-11 of a 16-byte group into the top three bytes of
// four 32-bit words, and back.
#define KLS_INT24_TO_WORDS -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11
// An index of -1 has its top bit set, which makes the byte shuffle write a zero: into the low byte
// of each word one way, into the unused last four bytes the other way.
#define KLS_WORDS_TO_INT24 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1

namespace sse2 {

inline __m128 Load(const float *p) { return _mm_loadu_ps(p); }
// Left sides of four frames.
inline __m128 LoadLeft(const float *p) { return _mm_shuffle_ps(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), 0x88); }

template <int Step> inline __m128 Get(const float *x, int i)
{
    if constexpr (Step == 1)
        return Load(x + i);
    else
        return LoadLeft(x + 2 * i);
}

// Four floats scaled, clipped (NaN to 0) and rounded.
template <int Width> inline __m128i Round(__m128 x)
{
    __m128 y = _mm_mul_ps(x, _mm_set1_ps(TRange<Width>::Scale));
    // Comparing y with itself as ordered fails just for NaN, so the mask turns those lanes to 0.
    // This comes before min and max, whose result on NaN depends on operand order.
    y = _mm_and_ps(y, _mm_cmpord_ps(y, y));
    // Clipping has to precede the conversion, which turns anything outside 32 bits into the most
    // negative integer: a huge positive input would come out as the lowest sample.
    y = _mm_min_ps(_mm_max_ps(y, _mm_set1_ps(TRange<Width>::Lo)), _mm_set1_ps(TRange<Width>::Hi));
    return _mm_cvtps_epi32(y);
}

// Two doubles into the lower two words of the result. Double is needed because 2147483647, both
// the scale and the upper bound, has no exact float.
inline __m128i RoundHalfInt(__m128d y)
{
    y = _mm_mul_pd(y, _mm_set1_pd(IntScale));
    y = _mm_and_pd(y, _mm_cmpord_pd(y, y));
    y = _mm_min_pd(_mm_max_pd(y, _mm_set1_pd(-2147483648.0)), _mm_set1_pd(2147483647.0));
    return _mm_cvtpd_epi32(y);
}

inline __m128i RoundInt(__m128 x)
{
    return _mm_unpacklo_epi64(RoundHalfInt(_mm_cvtps_pd(x)), RoundHalfInt(_mm_cvtps_pd(_mm_movehl_ps(x, x))));
}

template <int Width, int Step> void FromFloat(const float *x, int count, uint8_t *out)
{
    int i = 0;
    if constexpr (Width == 1) {
        for (; i + 16 <= count; i += 16) {
            const __m128i a = _mm_packs_epi32(Round<1>(Get<Step>(x, i)), Round<1>(Get<Step>(x, i + 4)));
            const __m128i b = _mm_packs_epi32(Round<1>(Get<Step>(x, i + 8)), Round<1>(Get<Step>(x, i + 12)));
            // 8-bit PCM is unsigned with silence at 128. Adding the bias at 16 bits brings
            // -128..127 to 0..255, so the last pack has nothing to saturate: 0.5f gives 64, stored
            // as 192.
            const __m128i bias = _mm_set1_epi16(128);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                             _mm_packus_epi16(_mm_add_epi16(a, bias), _mm_add_epi16(b, bias)));
        }
    } else if constexpr (Width == 2) {
        for (; i + 8 <= count; i += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * i),
                             _mm_packs_epi32(Round<2>(Get<Step>(x, i)), Round<2>(Get<Step>(x, i + 4))));
    } else if constexpr (Width == 3) {
        // The low three bytes of each word, moved together into 12 bytes.
        const __m128i m0 = _mm_setr_epi32(0xFFFFFF, 0, 0, 0), m1 = _mm_setr_epi32(0, 0xFFFFFF, 0, 0);
        const __m128i m2 = _mm_setr_epi32(0, 0, 0xFFFFFF, 0), m3 = _mm_setr_epi32(0, 0, 0, 0xFFFFFF);
        for (; i + 4 <= count; i += 4) {
            const __m128i w = Round<3>(Get<Step>(x, i));
            // Each word's three bytes close the gap before them: bytes 4-6 move down by 1, 8-10 by
            // 2 and 12-14 by 3, which leaves 12 bytes without holes.
            const __m128i v = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(w, m0), _mm_srli_si128(_mm_and_si128(w, m1), 1)),
                _mm_or_si128(_mm_srli_si128(_mm_and_si128(w, m2), 2), _mm_srli_si128(_mm_and_si128(w, m3), 3)));
            // Exactly 12 bytes are written, as 8 and then 4; a 16-byte store would run past the
            // group, and past the buffer at its end.
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 3 * i), v);
            const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
            std::memcpy(out + 3 * i + 8, &last, 4);
        }
    } else {
        for (; i + 4 <= count; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * i), RoundInt(Get<Step>(x, i)));
    }
    fromFloatTail<Width, Step>(x, i, count, out);
}

// Here i is a sample index. With Dup, samples a b c d fill eight floats as a a b b, then c c d d.
template <bool Dup> inline void Put(float *out, int i, __m128 v)
{
    if constexpr (Dup) {
        _mm_storeu_ps(out + 2 * i, _mm_unpacklo_ps(v, v));
        _mm_storeu_ps(out + 2 * i + 4, _mm_unpackhi_ps(v, v));
    } else {
        _mm_storeu_ps(out + i, v);
    }
}

template <int Width, bool Dup> void ToFloat(const uint8_t *src, int count, float *out)
{
    int i = 0;
    if constexpr (Width == 1) {
        const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi32(128);
        const __m128 k = _mm_set1_ps(InvByte);
        for (; i + 16 <= count; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
            const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
            auto put = [&](int At, __m128i W) {
                Put<Dup>(out, At, _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(W, bias)), k));
            };
            put(i, _mm_unpacklo_epi16(lo, zero));
            put(i + 4, _mm_unpackhi_epi16(lo, zero));
            put(i + 8, _mm_unpacklo_epi16(hi, zero));
            put(i + 12, _mm_unpackhi_epi16(hi, zero));
        }
    } else if constexpr (Width == 2) {
        // 16-bit samples are left to the per-sample loop, which the compiler
        // vectorises as well as a hand-written SSE2 read (bench_wavtype).
    } else if constexpr (Width == 3) {
        // Sample k of the group moves from bytes 3k.. into the top three bytes
        // of word k. 16 bytes are read for 12.
        const __m128i m0 = _mm_setr_epi32(-256, 0, 0, 0), m1 = _mm_setr_epi32(0, -256, 0, 0);
        const __m128i m2 = _mm_setr_epi32(0, 0, -256, 0), m3 = _mm_setr_epi32(0, 0, 0, -256);
        const __m128 k = _mm_set1_ps(InvInt);
        // The bound is on bytes read, not on samples: with count 5 the 16 bytes would exceed the
        // 15 present, so all five go to the tail; with count 6 one group runs and two samples
        // remain.
        for (; 3 * i + 16 <= 3 * count; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 3 * i));
            // Shifting the whole vector by k + 1 bytes lines sample k up with word k, and the mask
            // drops its neighbours and clears the low byte. The word then holds 256 times the
            // sample, sign included.
            const __m128i w = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 1), m0), _mm_and_si128(_mm_slli_si128(v, 2), m1)),
                _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 3), m2), _mm_and_si128(_mm_slli_si128(v, 4), m3)));
            Put<Dup>(out, i, _mm_mul_ps(_mm_cvtepi32_ps(w), k));
        }
    } else {
        const __m128 k = _mm_set1_ps(InvInt);
        for (; i + 4 <= count; i += 4)
            Put<Dup>(out, i,
                     _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 4 * i))), k));
    }
    toFloatTail<Width, Dup>(src, i, count, out);
}

} // namespace sse2

namespace avx2 {

// The target attribute lets single functions use AVX2 without the whole file requiring it. Forced
// inlining puts the helpers inside FromFloat and ToFloat, which carry the same target.
#define KLS_AVX2 __attribute__((target("avx2"), always_inline)) inline

KLS_AVX2 __m256 Load(const float *p) { return _mm256_loadu_ps(p); }
// Left sides of eight frames.
KLS_AVX2 __m256 LoadLeft(const float *p)
{
    // This shuffle works within each 128-bit half, so mixed holds the left sides of frames 0 1 4 5
    // 2 3 6 7; the permute swaps the middle pairs back into order.
    const __m256 mixed = _mm256_shuffle_ps(_mm256_loadu_ps(p), _mm256_loadu_ps(p + 8), 0x88);
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(mixed), 0xD8));
}

template <int Step> KLS_AVX2 __m256 Get(const float *x, int i)
{
    if constexpr (Step == 1)
        return Load(x + i);
    else
        return LoadLeft(x + 2 * i);
}

template <int Width> KLS_AVX2 __m256i Round(__m256 x)
{
    __m256 y = _mm256_mul_ps(x, _mm256_set1_ps(TRange<Width>::Scale));
    y = _mm256_and_ps(y, _mm256_cmp_ps(y, y, _CMP_ORD_Q));
    y = _mm256_min_ps(_mm256_max_ps(y, _mm256_set1_ps(TRange<Width>::Lo)), _mm256_set1_ps(TRange<Width>::Hi));
    return _mm256_cvtps_epi32(y);
}

KLS_AVX2 __m128i RoundHalfInt(__m128 x)
{
    __m256d y = _mm256_mul_pd(_mm256_cvtps_pd(x), _mm256_set1_pd(IntScale));
    y = _mm256_and_pd(y, _mm256_cmp_pd(y, y, _CMP_ORD_Q));
    y = _mm256_min_pd(_mm256_max_pd(y, _mm256_set1_pd(-2147483648.0)), _mm256_set1_pd(2147483647.0));
    return _mm256_cvtpd_epi32(y);
}

template <int Width, int Step>
__attribute__((target("avx2"))) void FromFloat(const float *x, int count, uint8_t *out)
{
    int i = 0;
    if constexpr (Width == 1) {
        // Both packs work per 128-bit half, so the groups of four bytes come out starting at
        // samples 0, 8, 16, 24, 4, 12, 20, 28; order puts them back into rising sequence.
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7), bias = _mm256_set1_epi16(128);
        for (; i + 32 <= count; i += 32) {
            const __m256i a = _mm256_packs_epi32(Round<1>(Get<Step>(x, i)), Round<1>(Get<Step>(x, i + 8)));
            const __m256i b = _mm256_packs_epi32(Round<1>(Get<Step>(x, i + 16)), Round<1>(Get<Step>(x, i + 24)));
            const __m256i bytes = _mm256_packus_epi16(_mm256_add_epi16(a, bias), _mm256_add_epi16(b, bias));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_permutevar8x32_epi32(bytes, order));
        }
    } else if constexpr (Width == 2) {
        for (; i + 16 <= count; i += 16) {
            const __m256i v = _mm256_packs_epi32(Round<2>(Get<Step>(x, i)), Round<2>(Get<Step>(x, i + 8)));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 2 * i), _mm256_permute4x64_epi64(v, 0xD8));
        }
    } else if constexpr (Width == 3) {
        const __m256i pack = _mm256_setr_epi8(KLS_WORDS_TO_INT24, KLS_WORDS_TO_INT24);
        // After the byte shuffle each half has 12 packed bytes and 4 zero ones. This order brings
        // words 0-2 and 4-6 together, so the first 24 bytes are the eight samples.
        const __m256i order = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
        for (; i + 8 <= count; i += 8) {
            const __m256i v = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(Round<3>(Get<Step>(x, i)), pack), order);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * i), _mm256_castsi256_si128(v));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 3 * i + 16), _mm256_extracti128_si256(v, 1));
        }
    } else {
        for (; i + 8 <= count; i += 8) {
            const __m256 v = Get<Step>(x, i);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * i), RoundHalfInt(_mm256_castps256_ps128(v)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * i + 16), RoundHalfInt(_mm256_extractf128_ps(v, 1)));
        }
    }
    // The compiler may jump to the tail without clearing the upper halves
    // of the vector registers; left in use, they slow every SSE instruction
    // the thread runs after it.
    _mm256_zeroupper();
    fromFloatTail<Width, Step>(x, i, count, out);
}

template <bool Dup> KLS_AVX2 void Put(float *out, int i, __m256 v)
{
    if constexpr (Dup) {
        // Unpacking also stays within halves: lo holds samples 0 0 1 1 4 4 5 5 and hi 2 2 3 3 6 6
        // 7 7. Then 0x20 joins the lower halves and 0x31 the upper ones.
        const __m256 lo = _mm256_unpacklo_ps(v, v), hi = _mm256_unpackhi_ps(v, v);
        _mm256_storeu_ps(out + 2 * i, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(out + 2 * i + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    } else {
        _mm256_storeu_ps(out + i, v);
    }
}

template <int Width, bool Dup>
__attribute__((target("avx2"))) void ToFloat(const uint8_t *src, int count, float *out)
{
    int i = 0;
    if constexpr (Width == 1) {
        const __m256i bias = _mm256_set1_epi32(128);
        const __m256 k = _mm256_set1_ps(InvByte);
        for (; i + 8 <= count; i += 8) {
            const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + i)));
            Put<Dup>(out, i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(v, bias)), k));
        }
    } else if constexpr (Width == 2) {
        const __m256 k = _mm256_set1_ps(InvShort);
        for (; i + 8 <= count; i += 8) {
            const __m256i v = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 2 * i)));
            Put<Dup>(out, i, _mm256_mul_ps(_mm256_cvtepi32_ps(v), k));
        }
    } else if constexpr (Width == 3) {
        // Eight samples from bytes 0-15 and 12-27: 28 bytes are read for 24.
        const __m256i spread = _mm256_setr_epi8(KLS_INT24_TO_WORDS, KLS_INT24_TO_WORDS);
        const __m256 k = _mm256_set1_ps(InvInt);
        // The second load ends 4 bytes beyond the group, and the bound allows for them: count 9
        // has 27 bytes and goes wholly to the tail, while count 10 runs one turn and leaves two
        // samples.
        for (; 3 * i + 28 <= 3 * count; i += 8) {
            const uint8_t *p = src + 3 * i;
            const __m256i v = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 12)));
            Put<Dup>(out, i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, spread)), k));
        }
    } else {
        const __m256 k = _mm256_set1_ps(InvInt);
        for (; i + 8 <= count; i += 8)
            Put<Dup>(out, i,
                     _mm256_mul_ps(
                         _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + 4 * i))), k));
    }
    _mm256_zeroupper(); // as in FromFloat
    toFloatTail<Width, Dup>(src, i, count, out);
}

#undef KLS_AVX2

} // namespace avx2

#undef KLS_INT24_TO_WORDS
#undef KLS_WORDS_TO_INT24

std::atomic<TConversionPath> Forced{TConversionPath::Widest};

TConversionPath Path()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    // A relaxed load is enough, as no other data depends on this flag. The path is read once per
    // run, so a change made during a conversion takes effect from the next run.
    const TConversionPath forced = Forced.load(std::memory_order_relaxed);
    // Widest gives the best the processor has: without AVX2 it comes down to Sse2, because
    // entering the AVX2 functions there would stop the program with an illegal instruction.
    if (forced == TConversionPath::Widest)
        return avx2 ? TConversionPath::Widest : TConversionPath::Sse2;
    return forced;
}

template <int Width, int Step> void fromFloat(const float *x, int count, uint8_t *out)
{
    switch (Path()) {
    case TConversionPath::Widest: avx2::FromFloat<Width, Step>(x, count, out); break;
    case TConversionPath::Sse2: sse2::FromFloat<Width, Step>(x, count, out); break;
    case TConversionPath::Plain: fromFloatTail<Width, Step>(x, 0, count, out); break;
    }
}

template <int Width, bool Dup> void toFloat(const uint8_t *src, int count, float *out)
{
    switch (Path()) {
    case TConversionPath::Widest: avx2::ToFloat<Width, Dup>(src, count, out); break;
    case TConversionPath::Sse2: sse2::ToFloat<Width, Dup>(src, count, out); break;
    case TConversionPath::Plain: toFloatTail<Width, Dup>(src, 0, count, out); break;
    }
}

#else

template <int Width, int Step> void fromFloat(const float *x, int count, uint8_t *out)
{
    fromFloatTail<Width, Step>(x, 0, count, out);
}

template <int Width, bool Dup> void toFloat(const uint8_t *src, int count, float *out)
{
    toFloatTail<Width, Dup>(src, 0, count, out);
}

#endif

// Treats the frames as a flat float array, which relies on TStereoFrame being Left followed by
// Right without padding. Above two channels the first two are kept and the stride skips the rest:
// six 16-bit channels advance 12 bytes a frame.
template <int Width> void pcmToStereo(const uint8_t *src, int frames, int channels, TStereoFrame *out)
{
    if (channels == 1) {
        toFloat<Width, true>(src, frames, reinterpret_cast<float *>(out));
    } else if (channels == 2) {
        toFloat<Width, false>(src, 2 * frames, reinterpret_cast<float *>(out));
    } else {
        const int stride = Width * channels;
        for (int i = 0; i < frames; ++i, src += stride) {
            const float left = readSample<Width>(src);
            out[i] = MakeStereo(left, readSample<Width>(src + Width));
        }
    }
}

// Full whole frames, then the left sample of the next one when Half.
template <int Width> void stereoToPcm(const TStereoFrame *frames, int full, bool half, bool stereo, uint8_t *out)
{
    // In stereo a half frame is simply one more float, since Left comes first: full 2 with half
    // set gives 5 samples. In mono the left sides are taken alone, without mixing in the right.
    const float *x = reinterpret_cast<const float *>(frames);
    if (stereo)
        fromFloat<Width, 1>(x, 2 * full + (half ? 1 : 0), out);
    else
        fromFloat<Width, 2>(x, full, out);
}

} // namespace

float ByteToFloat(uint8_t v) { return (static_cast<int>(v) - 128) * (1.0f / 128.0f); }
float SmallIntToFloat(int16_t v) { return v * (1.0f / 32768.0f); }
// Moves the sample to the top of the word and so shares the 32-bit scale. The shift is done
// unsigned and drops the top byte of v.
float Int24ToFloat(int32_t v) { return IntToFloat(static_cast<int32_t>(static_cast<uint32_t>(v) << 8)); }
float IntToFloat(int32_t v) { return static_cast<float>(v * (1.0 / 2147483648.0)); }

uint8_t FloatToByte(float x) { return static_cast<uint8_t>(clipRound(x * 128.0, -128.0, 127.0) + 128); }
int16_t FloatToSmallInt(float x) { return static_cast<int16_t>(clipRound(x * 32768.0, -32768.0, 32767.0)); }
int32_t FloatToInt24(float x) { return static_cast<int32_t>(clipRound(x * 8388608.0, -8388608.0, 8388607.0)); }
int32_t FloatToInt(float x)
{
    // The scale is 2^31 - 1, so 1.0f reaches 2147483647 and -1.0f gives -2147483647; input has to
    // go below -1.0f to meet the lower bound.
    return static_cast<int32_t>(clipRound(x * 2147483647.0, -2147483648.0, 2147483647.0));
}

int PcmToStereo(const void *Data, int Bytes, int BitsPerSample, TStereoFrame *Frames, int Channels)
{
    const int width = (BitsPerSample / 8);
    if (width < 1 || width > 4 || Channels < 1 || Bytes <= 0)
        return 0;
    // The division drops a trailing partial frame: 10 bytes of 16-bit stereo give 10 / 4 = 2
    // frames, and the last 2 bytes are ignored.
    const int frames = Bytes / (Channels * width);
    const auto *src = static_cast<const uint8_t *>(Data);
    switch (width) {
    case 1: pcmToStereo<1>(src, frames, Channels, Frames); break;
    case 2: pcmToStereo<2>(src, frames, Channels, Frames); break;
    case 3: pcmToStereo<3>(src, frames, Channels, Frames); break;
    default: pcmToStereo<4>(src, frames, Channels, Frames); break;
    }
    return frames;
}

// Returns the bytes written, at most Capacity, or 0 for arguments it rejects. One channel takes
// the left side; more than two channels still give two-channel output.
int StereoToPcm(const TStereoFrame *Frames, int Count, int Capacity, void *Dest, int Channels,
                int BitsPerSample)
{
    const int width = BitsPerSample / 8;
    if (Count < 1 || Channels < 1 || width < 1 || width > 4 || Capacity <= 0)
        return 0;
    const bool stereo = Channels >= 2;
    const int frameBytes = width * (stereo ? 2 : 1);
    // With 16-bit stereo, Count 10 and Capacity 10 give full 2 and 2 spare bytes, so a left sample
    // follows and 10 is returned; with Capacity 9 the spare byte is too small and 8 is returned.
    const int full = Count < Capacity / frameBytes ? Count : Capacity / frameBytes;
    // Conversion stops when Capacity is filled, which may be after a left sample.
    const bool half = stereo && full < Count && Capacity - full * frameBytes >= width;
    auto *out = static_cast<uint8_t *>(Dest);
    switch (width) {
    case 1: stereoToPcm<1>(Frames, full, half, stereo, out); break;
    case 2: stereoToPcm<2>(Frames, full, half, stereo, out); break;
    case 3: stereoToPcm<3>(Frames, full, half, stereo, out); break;
    default: stereoToPcm<4>(Frames, full, half, stereo, out); break;
    }
    return full * frameBytes + (half ? width : 0);
}

void ConversionsForcePath(TConversionPath Path)
{
#ifdef KLS_PCM_VECTORS
    Forced = Path;
#else
    (void)Path;
#endif
}

// Works in place and leaves Count samples in the first half of the storage. Going forward is right
// because sample i is written at float i while frame i is read from float 2 * i, so no unread
// frame is overwritten.
void StereoToMono(TStereoFrame *Frames, int Count)
{
    auto *mono = reinterpret_cast<float *>(Frames);
    for (int i = 0; i < Count; ++i) {
        const TStereoFrame f = Frames[i];
        mono[i] = (f.Left + f.Right) * 0.5f;
    }
}

// Samples needs room for 2 * Count floats. The loop runs from the end because frame i covers
// floats 2 * i and 2 * i + 1: with Count 3, sample 2 goes to floats 4 and 5, then sample 1 to 2
// and 3. A forward loop would overwrite sample 1 before reading it.
void MonoToStereo(float *Samples, int Count)
{
    auto *frames = reinterpret_cast<TStereoFrame *>(Samples);
    for (int i = Count - 1; i >= 0; --i) {
        const float v = Samples[i];
        frames[i].Left = v;
        frames[i].Right = v;
    }
}
