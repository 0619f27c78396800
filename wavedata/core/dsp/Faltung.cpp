/*
 * Turns a list of frequency gains into a symmetric kernel by an inverse Fourier transform and
 * convolves samples with it. The constructor fixes the tap count and kernel; after that just the
 * delay line and write position change. Process and ProcessBlock leave that state in the same
 * form, so calls to them can be mixed freely.
 */
#include "wavedata/core/dsp/Faltung.h"

#include "wavedata/core/dsp/Fourier.h"
#include "wavedata/core/dsp/SimdVec.h"

#include <algorithm>

TFaltung::TFaltung(const float *Response, int Count, bool Scale)
{
    // 500 and 512 gains both give 1024 taps. A Count of 0 gives one tap of weight 0, so the filter
    // then outputs silence.
    FTaps = 1;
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
        // Gain i goes to bins i and Taps - 1 - i; with 8 taps, gain 0 fills bins 0 and 7 and gain
        // 3 fills bins 3 and 4.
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
    // The kernel stays, so a reset filter can be used again at once.
    std::fill(FDelay.begin(), FDelay.end(), 0.0f);
    FWritePos = 0;
}

// Two accumulators take 16 products per round. Taps is a power of two, so from 16 taps up nothing
// is left for the scalar loop, and shorter kernels use that loop alone.
KLS_VECTOR_CLONES
float TFaltung::Dot(const float *A, const float *B, int N)
{
    int i = 0;
    float sum = 0.0f;
    if (N >= 16) {
        v8sf acc0 = SplatV(0.0f), acc1 = SplatV(0.0f);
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

void TFaltung::ProcessBlock(float *Samples, int Count)
{
    constexpr int chunk = 1024;
    const int history = FTaps - 1;
    // Grows on the first call; later calls find the size right and do not allocate.
    FBlock.resize(size_t(history + chunk));
    while (Count > 0) {
        const int n = std::min(Count, chunk);
        // The window of the next Process starts one past the write position.
        std::copy_n(FDelay.data() + FWritePos + 1, history, FBlock.data());
        std::copy_n(Samples, n, FBlock.data() + history);
        // The delay line as n calls of Process leave it: only its last Taps
        // samples remain.
        const int skip = std::max(n - FTaps, 0);
        // With 256 taps and 1024 samples, 768 are skipped and the position moves as if they had
        // been written.
        FWritePos = (FWritePos + skip) & FMask;
        for (int i = skip; i < n; ++i) {
            FDelay[FWritePos] = Samples[i];
            FDelay[FWritePos + FTaps] = Samples[i];
            FWritePos = (FWritePos + 1) & FMask;
        }
        // Output overwrites Samples, so the window and the delay line must have taken their copies
        // before this point.
        Convolve(FBlock.data(), FKernel.data(), FTaps, Samples, n);
        Samples += n;
        Count -= n;
    }
}

// In must hold N + Taps - 1 values, and Out must not overlap it, since later outputs read inputs
// that earlier ones have used.
KLS_VECTOR_CLONES
void TFaltung::Convolve(const float *In, const float *Kernel, int Taps, float *Out, int N)
{
    int n = 0;
    // 32 outputs at a time: four independent sums per tap, no lane sums.
    for (; n + 32 <= N; n += 32) {
        v8sf a0 = SplatV(0.0f), a1 = a0, a2 = a0, a3 = a0;
        const float *x = In + n;
        for (int j = 0; j < Taps; ++j) {
            const v8sf k = SplatV(Kernel[j]);
            a0 += k * LoadV(x + j);
            a1 += k * LoadV(x + j + 8);
            a2 += k * LoadV(x + j + 16);
            a3 += k * LoadV(x + j + 24);
        }
        StoreV(Out + n, a0);
        StoreV(Out + n + 8, a1);
        StoreV(Out + n + 16, a2);
        StoreV(Out + n + 24, a3);
    }
    for (; n < N; ++n) {
        float sum = 0.0f;
        for (int j = 0; j < Taps; ++j)
            sum += Kernel[j] * In[n + j];
        Out[n] = sum;
    }
}
