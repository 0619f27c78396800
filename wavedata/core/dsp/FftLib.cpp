#include "wavedata/core/dsp/FftLib.h"

#include "wavedata/core/dsp/FftCore.h"

#include <cmath>

namespace {

// Forward real transform with e^(+i): the N real samples are taken as N/2
// complex values, transformed, and split into the spectrum of the even and
// odd samples. Scratch holds 3·N floats.
void RealForward(float *Data, int N, float *Scratch)
{
    const int m = N / 2;
    // Out of place: the passes end in re/im whatever their count, with no
    // copy back from the work buffer.
    float *re = Scratch, *im = Scratch + m, *work = Scratch + N, *inRe = Scratch + 2 * N, *inIm = inRe + m;
    for (int i = 0; i < m; ++i) {
        inRe[i] = Data[2 * i];
        inIm[i] = Data[2 * i + 1];
    }
    TFftPlan::ForSize(m).Backward(inRe, inIm, re, im, work);
    Data[0] = re[0] + im[0];
    Data[1] = re[0] - im[0];
    // e^(i·2·pi·k/N), its cosines and sines each in a run of their own.
    const float *cosines = HalfWaveTable(N), *sines = cosines + m;
    for (int k = 1; k < m; ++k) {
        const int j = m - k;
        // Even part E = (Z[k] + conj Z[j]) / 2, odd part O = (Z[k] - conj Z[j]) / 2i.
        const float er = 0.5f * (re[k] + re[j]), ei = 0.5f * (im[k] - im[j]);
        const float or_ = 0.5f * (im[k] + im[j]), oi = -0.5f * (re[k] - re[j]);
        const float wr = cosines[k], wi = sines[k];
        Data[2 * k] = er + wr * or_ - wi * oi;
        Data[2 * k + 1] = ei + wr * oi + wi * or_;
    }
}

// Inverse of RealForward, giving N/2 times the samples.
void RealInverse(float *Data, int N, float *Scratch)
{
    const int m = N / 2;
    float *re = Scratch, *im = Scratch + m, *work = Scratch + N;
    re[0] = 0.5f * (Data[0] + Data[1]);
    im[0] = 0.5f * (Data[0] - Data[1]);
    const float *cosines = HalfWaveTable(N), *sines = cosines + m;
    for (int k = 1; k < m; ++k) {
        const int j = m - k;
        const float xr = Data[2 * k], xi = Data[2 * k + 1];
        const float yr = Data[2 * j], yi = -Data[2 * j + 1];
        // E = (X[k] + conj X[j]) / 2, O = (X[k] - conj X[j])·e^(-i·2·pi·k/N) / 2, Z = E + i·O.
        const float er = 0.5f * (xr + yr), ei = 0.5f * (xi + yi);
        const float dr = 0.5f * (xr - yr), di = 0.5f * (xi - yi);
        const float wr = cosines[k], wi = -sines[k];
        const float or_ = dr * wr - di * wi, oi = dr * wi + di * wr;
        re[k] = er - oi;
        im[k] = ei + or_;
    }
    TFftPlan::ForSize(m).Forward(re, im, work);
    for (int i = 0; i < m; ++i) {
        Data[2 * i] = re[i];
        Data[2 * i + 1] = im[i];
    }
}

bool Usable(int N)
{
    return N >= 2 && IsPowerOfTwo(N);
}

} // namespace

void ComplexFFT(float *Data, int NN, int ISign)
{
    if (!Usable(NN))
        return;
    float *scratch = FftScratch(4 * static_cast<size_t>(NN));
    float *re = scratch, *im = scratch + NN, *work = scratch + 2 * NN;
    for (int i = 0; i < NN; ++i) {
        re[i] = Data[2 * i];
        im[i] = Data[2 * i + 1];
    }
    const TFftPlan &plan = TFftPlan::ForSize(NN);
    if (ISign >= 0)
        plan.Backward(re, im, work);
    else
        plan.Forward(re, im, work);
    for (int i = 0; i < NN; ++i) {
        Data[2 * i] = re[i];
        Data[2 * i + 1] = im[i];
    }
}

void RealFFT(float *Data, int N, int ISign)
{
    if (!Usable(N))
        return;
    float *scratch = FftScratch(3 * static_cast<size_t>(N));
    if (ISign >= 0)
        RealForward(Data, N, scratch);
    else
        RealInverse(Data, N, scratch);
}

// The cosine transform rides on a real FFT of the samples reordered as
// even ones forwards, odd ones backwards; a quarter-wave rotation per bin
// then gives the cosine sums.
void CosineTransform(float *Data, int N, int ISign)
{
    if (!Usable(N))
        return;
    float *scratch = FftScratch(4 * static_cast<size_t>(N));
    float *v = scratch + 3 * static_cast<size_t>(N);
    const int h = N / 2;
    const float *w = QuarterWaveTable(N);
    if (ISign >= 0) {
        for (int n = 0; n < h; ++n) {
            v[n] = Data[2 * n];
            v[N - 1 - n] = Data[2 * n + 1];
        }
        RealForward(v, N, scratch);
        Data[0] = v[0];
        Data[h] = static_cast<float>(std::cos(M_PI / 4.0) * v[1]);
        for (int k = 1; k < h; ++k) {
            const float c = w[2 * k], s = w[2 * k + 1];
            const float vr = v[2 * k], vi = v[2 * k + 1];
            Data[k] = c * vr - s * vi;
            Data[N - k] = s * vr + c * vi;
        }
    } else {
        v[0] = Data[0];
        v[1] = static_cast<float>(std::sqrt(2.0) * Data[h]);
        for (int k = 1; k < h; ++k) {
            // V[k] = e^(-i·pi·k/(2N))·(y[k] + i·y[N-k])
            const float c = w[2 * k], s = w[2 * k + 1];
            const float yr = Data[k], yi = Data[N - k];
            v[2 * k] = c * yr + s * yi;
            v[2 * k + 1] = c * yi - s * yr;
        }
        RealInverse(v, N, scratch);
        for (int n = 0; n < h; ++n) {
            Data[2 * n] = v[n];
            Data[2 * n + 1] = v[N - 1 - n];
        }
    }
}
