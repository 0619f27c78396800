#pragma once
// Base-2 logarithm and power for the compressors' gain, which they compute
// for every sample of every band: far cheaper than the library's, the
// logarithm within a few millionths, the power within 1e-7 of its value,
// both far below a thousandth of a dB.

#include "wavedata/core/dsp/SimdVec.h"

#include <bit>
#include <cmath>
#include <cstdint>

// X must be a positive normal float.
inline float FastLog2(float X)
{
    const uint32_t bits = std::bit_cast<uint32_t>(X);
    int e = int(bits >> 23) - 127;
    float m = std::bit_cast<float>((bits & 0x7fffffu) | 0x3f800000u); // 1 <= m < 2
    if (m > 1.41421356f) {
        m *= 0.5f;
        ++e;
    }
    // ln m = 2 atanh(t) with t = (m - 1) / (m + 1), |t| <= 0.172.
    const float t = (m - 1.0f) / (m + 1.0f), t2 = t * t;
    const float ln = 2.0f * t * (1.0f + t2 * (1.0f / 3 + t2 * (1.0f / 5 + t2 * (1.0f / 7 + t2 * (1.0f / 9)))));
    return float(e) + ln * 1.44269504f;
}

// 2^Y, Y held to -126..126.
inline float FastExp2(float Y)
{
    Y = Y < -126.0f ? -126.0f : (Y > 126.0f ? 126.0f : Y);
    // Y rounded by truncating a positive number: no library call.
    const int n = int(Y + 126.5f) - 126;
    const float f = (Y - float(n)) * 0.693147181f; // |f| <= ln 2 / 2
    const float p =
        1.0f + f * (1.0f + f * (0.5f + f * (1.0f / 6 + f * (1.0f / 24 + f * (1.0f / 120 + f * (1.0f / 720))))));
    return p * std::bit_cast<float>(uint32_t(n + 127) << 23);
}

// Eight 32-bit integers, the lanes of the float vectors' bits.
typedef int TLogLanes __attribute__((vector_size(32)));

// Lane by lane: A where Mask is set (all ones), else B.
__attribute__((always_inline)) inline v8sf SelectLanes(TLogLanes Mask, v8sf A, v8sf B)
{
    return reinterpret_cast<v8sf>((reinterpret_cast<TLogLanes>(A) & Mask) | (reinterpret_cast<TLogLanes>(B) & ~Mask));
}

// The two above on eight values at once, the same operations lane by lane.
__attribute__((always_inline)) inline v8sf FastLog2V(v8sf X)
{
    const TLogLanes bits = reinterpret_cast<TLogLanes>(X);
    TLogLanes e = ((bits >> 23) & 0xff) - 127;
    v8sf m = reinterpret_cast<v8sf>((bits & 0x7fffff) | 0x3f800000);
    const TLogLanes big = reinterpret_cast<TLogLanes>(m > 1.41421356f);
    m = SelectLanes(big, m * 0.5f, m);
    e -= big; // a true comparison is -1
    const v8sf t = (m - 1.0f) / (m + 1.0f), t2 = t * t;
    const v8sf ln = 2.0f * t * (1.0f + t2 * (1.0f / 3 + t2 * (1.0f / 5 + t2 * (1.0f / 7 + t2 * (1.0f / 9)))));
    return __builtin_convertvector(e, v8sf) + ln * 1.44269504f;
}

__attribute__((always_inline)) inline v8sf FastExp2V(v8sf Y)
{
    const v8sf lo = SplatV(-126.0f), hi = SplatV(126.0f);
    Y = SelectLanes(reinterpret_cast<TLogLanes>(Y < lo), lo, Y);
    Y = SelectLanes(reinterpret_cast<TLogLanes>(Y > hi), hi, Y);
    const TLogLanes n = __builtin_convertvector(Y + 126.5f, TLogLanes) - 126;
    const v8sf f = (Y - __builtin_convertvector(n, v8sf)) * 0.693147181f;
    const v8sf p =
        1.0f + f * (1.0f + f * (0.5f + f * (1.0f / 6 + f * (1.0f / 24 + f * (1.0f / 120 + f * (1.0f / 720))))));
    return p * reinterpret_cast<v8sf>((n + 127) << 23);
}
