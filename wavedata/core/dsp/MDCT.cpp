#include "wavedata/core/dsp/MDCT.h"

#include "wavedata/core/dsp/FftCore.h"

#include <algorithm>
#include <cmath>

void TMDCT::SetSize(int S)
{
    S = std::max(S, 0);
    if (S == FSize)
        return;
    FSize = S;
    const size_t n = 2 * static_cast<size_t>(S);
    FWindow.assign(n, 0.0f);
    for (size_t j = 0; j < n; ++j)
        FWindow[j] = static_cast<float>(std::sin(M_PI * j / (n - 1.0)));
    if (n == 2)
        FWindow.assign(2, 0.0f);
    FFrame.assign(n, 0.0f);
    FHistory.assign(n, 0.0f);
    FSynth.assign(n, 0.0f);
    FOverlap.assign(S, 0.0f);
    FFold.assign(S, 0.0f);
    FFolded.assign(S, 0.0f);
    FWork.assign(2 * n, 0.0f);
    if (S == 0) {
        for (auto *v : {&FWindow, &FFrame, &FHistory, &FSynth, &FOverlap, &FFold, &FFolded, &FWork})
            std::vector<float>().swap(*v);
    }
    Clear();
}

void TMDCT::Clear()
{
    for (auto *v : {&FFrame, &FHistory, &FSynth, &FOverlap})
        std::fill(v->begin(), v->end(), 0.0f);
}

// For S a power of two of at least 2, the transform runs on an S/2-point
// complex FFT: pairs (v[2n], v[S-1-2n]) rotated by pi·n/S before and by
// pi·(4k+1)/(4S) after give the even outputs in the real parts and the odd
// ones, backwards, in the negated imaginary parts. Other sizes sum directly.
void TMDCT::CosineIV(const float *In, float *Out)
{
    const int s = FSize;
    if (s >= 2 && IsPowerOfTwo(s)) {
        const int m = s / 2;
        const float *w = QuarterWaveTable(2 * s); // angle pi·i/(4S) at index i
        float *re = FWork.data(), *im = re + m, *work = re + s;
        for (int n = 0; n < m; ++n) {
            const float a = In[2 * n], b = In[s - 1 - 2 * n];
            const float c = w[8 * n], sn = w[8 * n + 1]; // e^(-i·pi·n/S)
            re[n] = a * c + b * sn;
            im[n] = b * c - a * sn;
        }
        TFftPlan::ForSize(m).Forward(re, im, work);
        for (int k = 0; k < m; ++k) {
            const float c = w[2 * (4 * k + 1)], sn = w[2 * (4 * k + 1) + 1];
            Out[2 * k] = re[k] * c + im[k] * sn;
            Out[s - 1 - 2 * k] = -(im[k] * c - re[k] * sn);
        }
        return;
    }
    for (int k = 0; k < s; ++k) {
        double sum = 0.0;
        for (int n = 0; n < s; ++n)
            sum += In[n] * std::cos(M_PI / s * (n + 0.5) * (k + 0.5));
        Out[k] = static_cast<float>(sum);
    }
}

void TMDCT::Forward(const float *In, float *Out)
{
    const int s = FSize;
    if (s == 0)
        return;
    std::copy(FHistory.begin() + s, FHistory.end(), FHistory.begin());
    std::copy(In, In + s, FHistory.begin() + s);
    for (int j = 0; j < 2 * s; ++j)
        FFrame[j] = FHistory[j] * FWindow[j];

    // Fold the block (a, b, c, d) of quarters into (-c reversed - d, a - b reversed).
    const float *x = FFrame.data();
    const int h = s / 2;
    if (s % 2 == 0) {
        for (int n = 0; n < h; ++n) {
            FFold[n] = -x[3 * h - 1 - n] - x[3 * h + n];
            FFold[h + n] = x[n] - x[s - 1 - n];
        }
        CosineIV(FFold.data(), FFolded.data());
        const float scale = 4.0f / (2.0f * s);
        for (int k = 0; k < s; ++k)
            Out[k] = FFolded[k] * scale;
        return;
    }
    for (int k = 0; k < s; ++k) {
        double sum = 0.0;
        for (int n = 0; n < 2 * s; ++n)
            sum += x[n] * std::cos(M_PI / s * (n + 0.5 + s / 2.0) * (k + 0.5));
        Out[k] = static_cast<float>(sum * 4.0 / (2.0 * s));
    }
}

void TMDCT::Inverse(const float *In, float *Out)
{
    const int s = FSize;
    if (s == 0)
        return;
    const int h = s / 2;
    float *y = FSynth.data();
    if (s % 2 == 0) {
        // Unfold the type IV result u into the 2S outputs with the aliasing signs.
        CosineIV(In, FFolded.data());
        const float *u = FFolded.data();
        for (int n = 0; n < h; ++n)
            y[n] = u[n + h];
        for (int n = h; n < 3 * h; ++n)
            y[n] = -u[3 * h - 1 - n];
        for (int n = 3 * h; n < 2 * s; ++n)
            y[n] = -u[n - 3 * h];
    } else {
        for (int n = 0; n < 2 * s; ++n) {
            double sum = 0.0;
            for (int k = 0; k < s; ++k)
                sum += In[k] * std::cos(M_PI / s * (n + 0.5 + s / 2.0) * (k + 0.5));
            y[n] = static_cast<float>(sum);
        }
    }
    for (int j = 0; j < 2 * s; ++j)
        y[j] *= FWindow[j];
    for (int j = 0; j < s; ++j) {
        Out[j] = y[j] + FOverlap[j];
        FOverlap[j] = y[s + j];
    }
}
