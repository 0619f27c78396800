/*
 * Locates a disturbance in a short buffer and subtracts its spectrum. Repair measures the power
 * around each position with a TClickDetector in analysis mode, grows a span around the peak and
 * hands it to RepairRange, which can also be called directly. Both work on FBuffer, so
 * SetBufferSize and the samples come first. FFFT is used for four transforms in a row, which is
 * why its spectrum is saved in between.
 */
#include "filters/core/restoration/KlsFilterClickRepair.h"

#include "filters/core/restoration/KlsFilterClickDetect.h"

#include <algorithm>
#include <cmath>

namespace {

// Rises from 0 at C = 0 to 1 at C = Length along half a cosine; an empty
// ramp is already up.
double Ramp(int C, int Length)
{
    return Length > 0 ? (1.0 - std::cos(M_PI * C / Length)) / 2.0 : 1.0;
}

} // namespace

TClickRepair::TClickRepair()
{
    FFFT.SetFilter(true);
    SetFrequency(FFrequency);
}

void TClickRepair::SetFrequency(int Hz)
{
    FFrequency = Hz;
    const size_t most = size_t(MaxBufferSize);
    if (FCopy.size() != most) {
        for (auto *v : {&FCopy, &FRe, &FIm, &FMagAll, &FMagClick})
            v->assign(most, 0.0f);
    }
    if (FBufferSize > MaxBufferSize)
        SetBufferSize(0);
}

void TClickRepair::SetBufferSize(int Request)
{
    int size = 0;
    if (Request > 0) {
        size = 1;
        while (size < Request && size < MaxBufferSize)
            size *= 2;
    }
    // An unchanged size keeps the samples; a new one zeroes them all.
    if (size == FBufferSize)
        return;
    FBufferSize = size;
    FBuffer.assign(size_t(size), 0.0f);
    FFFT.SetSize(size);
}

float TClickRepair::GetSample(int Index) const
{
    return Index >= 0 && Index < FBufferSize ? FBuffer[size_t(Index)] : 0.0f;
}

void TClickRepair::SetSample(int Index, float Value)
{
    if (Index >= 0 && Index < FBufferSize)
        FBuffer[size_t(Index)] = Value;
}

float TClickRepair::PeakToPeak(const float *Samples, int First, int Last)
{
    float hi = -1e37f, lo = 1e37f;
    for (int i = First; i <= Last; ++i) {
        hi = std::max(hi, Samples[i]);
        lo = std::min(lo, Samples[i]);
    }
    return hi - lo;
}

bool TClickRepair::Repair()
{
    const int n = FBufferSize;
    if (n < 4)
        return false;
    TClickDetector detector;
    detector.SetFrequency(FFrequency);
    detector.SetAnalysisOnly(true);
    detector.SetWarmUp(false);
    detector.Reset(0);

    // Mean spectral power of the samples around each buffer position.
    const int lag = detector.InputLag();
    std::vector<float> e(size_t(n), 0.0f);
    // A spectrum belongs to the middle of its input, 16 frames back. Feeding that many zeros after
    // the end yields the power of the last positions too.
    for (int i = 0; i < n + lag; ++i) {
        detector.Detect(i < n ? FBuffer[size_t(i)] : 0.0f);
        if (i >= lag)
            e[size_t(i - lag)] = detector.Level();
    }

    double mean = 0.0;
    for (int i = n / 8; i <= n * 3 / 4; ++i)
        mean += e[size_t(i)];
    mean /= n * 3 / 4 - n / 8 + 1;
    // Every power is floored at 1e-12 by the detector: a buffer that holds
    // no more than about that in its middle half has nothing to repair.
    int peak = -1;
    float best = 1.5e-12f;
    for (int j = n / 4; j <= n * 3 / 4; ++j) {
        if (e[size_t(j)] > best) {
            best = e[size_t(j)];
            peak = j;
        }
    }
    if (peak < 0)
        return false;

    // The span grows while the power stays above the mean, then gains n / 32 on each side. In a
    // buffer of 1024, 500..520 becomes 468..552, never leaving 256..768.
    int first = peak;
    while (first > n / 4 && e[size_t(first)] > mean)
        --first;
    first = std::max(first - n / 32, n / 4);
    int last = peak;
    while (last < n * 3 / 4 && e[size_t(last)] > mean)
        ++last;
    last = std::min(last + n / 32, n * 3 / 4);
    // Overrides SetPop: at 44.1 kHz a span of more than 441 frames is a pop. A direct call of
    // RepairRange uses the value set before.
    FPop = double(last - first) / FFrequency > 0.01;
    return RepairRange(first, last);
}

bool TClickRepair::RepairRange(int First, int Last)
{
    const int n = FBufferSize;
    const int h = n / 2;
    const int a = std::max(First, n / 4);
    const int b = std::min(Last, n * 3 / 4);
    // The span with a margin on each side.
    const int d = std::max(0, a - n / 64);
    const int e = std::min(n - 1, b + n / 64);
    // A rate below 2 would make nyquist 0, a divisor further down; e > d keeps the final
    // cross-fade from dividing by zero.
    if (n < 4 || b < a || e <= d || FFrequency < 2)
        return false;
    float *buffer = FBuffer.data();
    std::copy(buffer, buffer + n, FCopy.begin());
    const float before = PeakToPeak(buffer, d, e);

    float *time = FFFT.Time();
    float *re = FFFT.Re();
    float *im = FFFT.Im();
    std::copy(buffer, buffer + n, time);
    FFFT.Forward(false);
    // Saved because the transforms of the isolated disturbance overwrite them.
    std::copy(re, re + h, FRe.begin());
    std::copy(im, im + h, FIm.begin());
    for (int k = 0; k < h; ++k)
        FMagAll[size_t(k)] = FFFT.GetMagnitude(k);

    // The disturbance: the span's audio without its lowest frequencies.
    FFFT.SetMagnitude(0, 0.0f);
    const float lowScale[] = {0.2f, 0.5f, 0.8f};
    for (int k = 1; k <= 3 && k < h; ++k)
        FFFT.SetMagnitude(k, FMagAll[size_t(k)] * lowScale[k - 1]);
    FFFT.Inverse();
    // Only the span and its margins survive, faded at both ends, since a hard cut would spread
    // energy over the whole spectrum.
    std::fill(time, time + d + 1, 0.0f);
    std::fill(time + e, time + n, 0.0f);
    for (int c = 0; c <= a - d; ++c)
        time[d + c] *= float(Ramp(c, a - d));
    for (int c = 0; c <= e - b; ++c)
        time[b + c] *= float(1.0 - Ramp(c, e - b));
    FFFT.Forward(false);

    // Low frequencies of a thump or a click are left to the music.
    const int nyquist = FFrequency / 2;
    const double f1 = FPop ? 75.0 : 400.0, f2 = FPop ? 125.0 : 600.0;
    // For a click at 44.1 kHz with n = 1024, lo is 9 and hi 14: bins up to 9 are left alone, 10 to
    // 13 subtracted in part, the rest in full.
    const int lo = int(std::lrint(h * f1 / nyquist));
    const int hi = int(std::lrint(h * f2 / nyquist));
    for (int k = 0; k < h; ++k) {
        double weight = 1.0;
        if (k < lo)
            weight = 0.0;
        else if (k < hi)
            weight = Ramp(k - lo, hi - lo);
        FMagClick[size_t(k)] = float(FFFT.GetMagnitude(k) * weight);
    }

    // The original spectrum returns with its phases; only its magnitudes are then reduced, and not
    // below 0 where the estimate exceeds them.
    std::copy(FRe.begin(), FRe.begin() + h, re);
    std::copy(FIm.begin(), FIm.begin() + h, im);
    for (int k = 0; k < h; ++k)
        FFFT.SetMagnitude(k, std::max(0.0f, FMagAll[size_t(k)] - FMagClick[size_t(k)]));
    FFFT.Inverse();

    // Fully repaired in the middle of the span, untouched at its ends.
    for (int c = 0; c <= e - d; ++c) {
        // With e - d = 116 the weight is 0 at c = 0, 0.5 at 29 and 1 at 58, so the span joins its
        // surroundings without a step.
        const float w = float((1.0 - std::cos(2.0 * M_PI * c / (e - d))) / 2.0);
        buffer[d + c] = (1.0f - w) * buffer[d + c] + w * time[d + c];
    }
    // Growth of up to 5 % is tolerated; beyond that the copy taken at the start is put back.
    if (PeakToPeak(buffer, d, e) <= before * 1.05f)
        return true;
    std::copy(FCopy.begin(), FCopy.begin() + n, buffer);
    return false;
}
