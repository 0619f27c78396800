/*
 * Builds a FIR kernel from a frequency response by inverse transform and supplies the dot product
 * for such kernels. The constructor sizes kernel and delay line to a power of two, which lets
 * FMask wrap indices, and ends in Reset, which clears the history but keeps the kernel.
 */
#include "wavedata/dsp/Faltung.h"

#include "wavedata/dsp/Fourier.h"
#include "wavedata/dsp/SimdVec.h"

#include <algorithm>

TFaltung::TFaltung(const float *Response, int Count, bool Scale)
{
    FTaps = 1;
    // Five response points give 16 taps; an empty response leaves a single tap of zero.
    while (FTaps < 2 * Count)
        FTaps *= 2;
    FMask = FTaps - 1;
    FDelay.assign(2 * static_cast<size_t>(FTaps), 0.0f);
    FKernel.assign(FTaps, 0.0f);

    std::vector<float> re(FTaps, 0.0f), im(FTaps, 0.0f);
    for (int i = 0; i < FTaps / 2; ++i) {
        float v = i < Count ? Response[i] : 0.0f;
        if (Scale)
            v *= static_cast<float>(FTaps);
        re[i] = v;
        re[FTaps - 1 - i] = v;
    }
    if (FTaps >= 2) {
        InverseFourierTransform(FTaps, re.data(), im.data(), re.data(), im.data(), true);
        // Move the impulse response's centre to the middle tap.
        for (int j = 0; j < FTaps; ++j)
            FKernel[j] = re[(FTaps / 2 + j) & FMask];
    } else {
        FKernel[0] = re[0];
    }
    Reset();
}

void TFaltung::Reset()
{
    std::fill(FDelay.begin(), FDelay.end(), 0.0f);
    FWritePos = 0;
}

KLS_VECTOR_CLONES
float TFaltung::Dot(const float *A, const float *B, int N)
{
    int i = 0;
    float sum = 0.0f;
    if (N >= 16) {
        v8sf acc0 = SplatV(0.0f), acc1 = SplatV(0.0f);
        // N = 20 takes one round of 16 and leaves four products to the scalar loop; below 16 all
        // are scalar.
        for (; i + 16 <= N; i += 16) {
            acc0 += LoadV(A + i) * LoadV(B + i);
            acc1 += LoadV(A + i + 8) * LoadV(B + i + 8);
        }
        sum = SumV(acc0 + acc1);
    }
    for (; i < N; ++i)
        sum += A[i] * B[i];
    return sum;
}
