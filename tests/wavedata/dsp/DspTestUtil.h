#pragma once
// Signal helpers shared by the DSP and codec tests: random input, direct
// transforms in double precision, tone measurement.

#include "devices/core/WavType.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace dsptest {

inline std::vector<float> RandomSignal(size_t Count, unsigned Seed)
{
    std::mt19937 rng(Seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(Count);
    for (float &x : v)
        x = dist(rng);
    return v;
}

// X[k] = sum over n of x[n]·e^(Sign·2·pi·i·k·n/N), in double precision.
inline void DirectDft(const std::vector<float> &Re, const std::vector<float> &Im, int Sign,
                      std::vector<double> &OutRe, std::vector<double> &OutIm)
{
    const size_t n = Re.size();
    std::vector<double> c(n), s(n);
    for (size_t m = 0; m < n; ++m) {
        c[m] = std::cos(Sign * 2.0 * M_PI * static_cast<double>(m) / n);
        s[m] = std::sin(Sign * 2.0 * M_PI * static_cast<double>(m) / n);
    }
    OutRe.assign(n, 0.0);
    OutIm.assign(n, 0.0);
    for (size_t k = 0; k < n; ++k) {
        double sr = 0.0, si = 0.0;
        for (size_t j = 0, m = 0; j < n; ++j, m = (m + k) % n) {
            sr += Re[j] * c[m] - Im[j] * s[m];
            si += Re[j] * s[m] + Im[j] * c[m];
        }
        OutRe[k] = sr;
        OutIm[k] = si;
    }
}

// sqrt(sum |got - want|² / sum |want|²)
inline double RelativeError(const float *Got, const double *Want, size_t Count)
{
    double err = 0.0, ref = 0.0;
    for (size_t i = 0; i < Count; ++i) {
        err += (Got[i] - Want[i]) * (Got[i] - Want[i]);
        ref += Want[i] * Want[i];
    }
    return ref > 0.0 ? std::sqrt(err / ref) : std::sqrt(err);
}

// The bound a correct single-precision FFT of N points stays within.
inline double FftErrorBound(size_t N)
{
    return 1.2e-7 * (1.0 + std::log2(static_cast<double>(N)));
}

// Amplitude of the tone at Frequency in x[0], x[Stride], ... (Count values),
// measured with a Hann window.
inline double ToneAmplitude(const float *X, size_t Count, size_t Stride, double Frequency, double Rate)
{
    double sr = 0.0, si = 0.0, wsum = 0.0;
    for (size_t i = 0; i < Count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / Count);
        const double a = 2.0 * M_PI * Frequency * i / Rate;
        sr += X[i * Stride] * w * std::cos(a);
        si += X[i * Stride] * w * std::sin(a);
        wsum += w;
    }
    return 2.0 * std::sqrt(sr * sr + si * si) / wsum;
}

// Peak level of what remains of x after the best-fitting sine at Frequency is
// taken out (least squares): noise, images, aliases and distortion together.
inline double ToneResidual(const float *X, size_t Count, double Frequency, double Rate)
{
    double cc = 0.0, ss = 0.0, cs = 0.0, xc = 0.0, xs = 0.0;
    for (size_t i = 0; i < Count; ++i) {
        const double a = 2.0 * M_PI * Frequency * i / Rate;
        const double c = std::cos(a), s = std::sin(a);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += X[i] * c;
        xs += X[i] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
    double sum = 0.0;
    for (size_t i = 0; i < Count; ++i) {
        const double t = 2.0 * M_PI * Frequency * i / Rate;
        const double r = X[i] - a * std::cos(t) - b * std::sin(t);
        sum += r * r;
    }
    return Count ? std::sqrt(2.0 * sum / Count) : 0.0;
}

// The mean frequency of a tone from its rising zero crossings (each after
// a dip below -0.01, so noise at zero does not count).
inline double ZeroCrossingFrequency(const float *X, size_t Count, size_t Stride, double Rate)
{
    double first = -1, last = -1;
    long crossings = 0;
    bool armed = false;
    for (size_t i = 1; i < Count; ++i) {
        const float a = X[(i - 1) * Stride], b = X[i * Stride];
        if (a < -0.01f)
            armed = true;
        if (armed && a < 0 && b >= 0) {
            const double t = double(i - 1) + double(a) / double(a - b);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
            armed = false;
        }
    }
    return crossings > 1 ? double(crossings - 1) * Rate / (last - first) : 0.0;
}

inline double Rms(const float *X, size_t Count, size_t Stride = 1)
{
    double sum = 0.0;
    for (size_t i = 0; i < Count; ++i)
        sum += static_cast<double>(X[i * Stride]) * X[i * Stride];
    return Count ? std::sqrt(sum / Count) : 0.0;
}

inline double Db(double Ratio)
{
    return 20.0 * std::log10(Ratio);
}

inline std::vector<float> Sine(size_t Count, double Frequency, double Rate, double Amplitude = 1.0)
{
    std::vector<float> v(Count);
    for (size_t i = 0; i < Count; ++i)
        v[i] = static_cast<float>(Amplitude * std::sin(2.0 * M_PI * Frequency * i / Rate));
    return v;
}

// SNR in dB of Decoded against Input (interleaved, Channels per frame),
// Decoded lagging by Lag frames.
inline double SnrDb(const std::vector<float> &Input, const std::vector<float> &Decoded, int Channels, int Lag)
{
    double signal = 0.0, noise = 0.0;
    const size_t frames = std::min(Input.size() / Channels, Decoded.size() / Channels - Lag);
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < Channels; ++c) {
            const double x = Input[i * Channels + c], y = Decoded[(i + Lag) * Channels + c];
            signal += x * x;
            noise += (x - y) * (x - y);
        }
    }
    return 10.0 * std::log10(signal / std::max(noise, 1e-30));
}

// Interleaved samples of 1 or 2 channels as frames (mono doubled), and back.
inline std::vector<TStereoFrame> ToFrames(const std::vector<float> &Interleaved, int Channels)
{
    std::vector<TStereoFrame> frames(Interleaved.size() / Channels);
    for (size_t i = 0; i < frames.size(); ++i) {
        const float l = Interleaved[i * Channels];
        frames[i] = MakeStereo(l, Channels == 2 ? Interleaved[i * Channels + 1] : l);
    }
    return frames;
}

inline std::vector<float> Interleave(const std::vector<TStereoFrame> &Frames, int Channels)
{
    std::vector<float> out;
    out.reserve(Frames.size() * Channels);
    for (const TStereoFrame &f : Frames) {
        out.push_back(f.Left);
        if (Channels == 2)
            out.push_back(f.Right);
    }
    return out;
}

} // namespace dsptest
