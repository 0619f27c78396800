/*
 * Moves blocks of samples into a half spectrum and back, with an optional window. Forward takes
 * its input from the time block or from the ring filled by AddSample, builds the scaled and
 * windowed copy in FWork and splits the result into FRe and FIm. The bin methods read or edit
 * those arrays, and Inverse turns them back into FTime. SetSize has to come first, as it allocates
 * the buffers the rest works on.
 */
#include "wavedata/core/dsp/Fft.h"

#include "wavedata/core/dsp/FftLib.h"

#include <algorithm>
#include <cmath>

void TFFT::SetSize(int N)
{
    if (N <= 0) {
        FSize = FHSize = 0;
        FWindowing = false;
        FWindowLo = FWindowHi = 0;
        // Swapping with an empty vector releases the memory, which clear() would not promise.
        for (auto *v : {&FWork, &FWindow, &FInvWindow, &FMagnitude, &FRing, &FTime, &FRe, &FIm})
            std::vector<float>().swap(*v);
        std::vector<bool>().swap(FMagnitudeValid);
        FRingPos = 0;
        return;
    }
    int size = 1;
    // 1000 becomes 512, while 1024 stays 1024.
    while (size <= N / 2)
        size *= 2;
    if (size == FSize)
        return;
    FSize = size;
    FHSize = size / 2;
    FWork.assign(FSize, 0.0f);
    FTime.assign(FSize, 0.0f);
    FRe.assign(FHSize, 0.0f);
    FIm.assign(FHSize, 0.0f);
    FMagnitude.assign(FHSize, 0.0f);
    FMagnitudeValid.assign(FHSize, false);
    if (FFifo)
        FRing.assign(FSize, 0.0f);
    FRingPos = 0;
    FWindowLo = 0;
    FWindowHi = FSize - 1;
    // A range chosen for the old size is replaced by the whole new block. The (0, 0) call is the
    // way to switch windowing off.
    if (FFilter)
        SetWindowRange(FWindowLo, FWindowHi);
    else
        SetWindowRange(0, 0);
}

void TFFT::SetFifo(bool Value)
{
    if (Value == FFifo)
        return;
    FFifo = Value;
    if (FFifo)
        FRing.assign(FSize, 0.0f);
    else
        std::vector<float>().swap(FRing);
    FRingPos = 0;
}

void TFFT::SetFilter(bool Value)
{
    if (Value == FFilter)
        return;
    FFilter = Value;
    // Switching off resets the range to the whole block, so switching on again does not bring back
    // an earlier narrower range.
    if (FFilter)
        SetWindowRange(FWindowLo, FWindowHi);
    else
        SetWindowRange(0, 0);
}

void TFFT::SetWindowRange(int Lo, int Hi)
{
    Lo = std::max(Lo, 0);
    Hi = std::min(Hi, FSize - 1);
    if (Lo >= Hi) {
        FWindowing = false;
        FWindowLo = 0;
        FWindowHi = FSize - 1;
        std::vector<float>().swap(FWindow);
        std::vector<float>().swap(FInvWindow);
        return;
    }
    FWindowing = true;
    FWindowLo = Lo;
    FWindowHi = Hi;
    // Samples outside the range get the same floor as its ends. The floor keeps every reciprocal
    // finite, at most about 10000, so Inverse can undo the window.
    FWindow.assign(FSize, 0.0001f);
    FInvWindow.assign(FSize, 10000.0f);
    for (int k = Lo; k <= Hi; ++k) {
        // At Lo and Hi the cosine is 1 and w is 0.0001; halfway between it is -1 and w is 0.9999 +
        // 0.0001 = 1.
        const double w = 0.49995 * (1.0 - std::cos(2.0 * M_PI * (k - Lo) / (Hi - Lo))) + 0.0001;
        FWindow[k] = static_cast<float>(w);
        FInvWindow[k] = static_cast<float>(1.0 / w);
    }
}

void TFFT::Clear()
{
    FRingPos = 0;
    // The window and its range stay in force; FWork needs no clearing because Forward overwrites
    // it.
    for (auto *v : {&FTime, &FRe, &FIm, &FMagnitude, &FRing})
        std::fill(v->begin(), v->end(), 0.0f);
    std::fill(FMagnitudeValid.begin(), FMagnitudeValid.end(), false);
}

void TFFT::AddSample(float V)
{
    if (!FFifo || FSize == 0)
        return;
    FRing[FRingPos] = V;
    // After the increment FRingPos names the oldest value, which is where Forward starts
    // unrolling.
    if (++FRingPos == FSize)
        FRingPos = 0;
}

void TFFT::Forward(bool FromFifo)
{
    if (FSize == 0)
        return;
    // The whole scaling of the pair sits here; Inverse applies no factor of its own. If FromFifo
    // is asked for without Fifo mode, the time block is used instead.
    const float scale = 2.0f / static_cast<float>(FSize);
    float *work = FWork.data();
    const float *x = FTime.data();
    if (FromFifo && FFifo) {
        // The ring from its oldest value, unrolled into the work block.
        std::copy(FRing.begin() + FRingPos, FRing.end(), work);
        std::copy(FRing.begin(), FRing.begin() + FRingPos, work + (FSize - FRingPos));
        x = work;
    }
    // Branch-free loops, so that they vectorise: the small transforms of the
    // detectors run every few samples.
    if (FWindowing) {
        const float *window = FWindow.data();
        for (int i = 0; i < FSize; ++i)
            work[i] = scale * x[i] * window[i];
    } else {
        for (int i = 0; i < FSize; ++i)
            work[i] = scale * x[i];
    }
    RealFFT(work, FSize, 1);
    for (int i = 0; i < FHSize; ++i) {
        FRe[i] = FWork[2 * i];
        FIm[i] = FWork[2 * i + 1];
    }
    // Cached magnitudes belong to the previous spectrum. Writing through Re() or Im() does not
    // reset these flags.
    std::fill(FMagnitudeValid.begin(), FMagnitudeValid.end(), false);
}

void TFFT::Inverse()
{
    if (FSize == 0)
        return;
    // FTime serves as the interleaved work area, so its old contents are lost while FRe and FIm
    // stay intact.
    for (int i = 0; i < FHSize; ++i) {
        FTime[2 * i] = FRe[i];
        FTime[2 * i + 1] = FIm[i];
    }
    RealFFT(FTime.data(), FSize, -1);
    if (FWindowing) {
        for (int k = 0; k < FSize; ++k)
            FTime[k] *= FInvWindow[k];
    }
}

float TFFT::GetPower(int Bin) const
{
    if (Bin < 0 || Bin >= FHSize)
        return 0.0f;
    // In bin 0 this adds the squares of the DC and Nyquist terms, which share that slot.
    return FRe[Bin] * FRe[Bin] + FIm[Bin] * FIm[Bin];
}

float TFFT::GetMagnitude(int Bin)
{
    if (Bin < 0 || Bin >= FHSize)
        return 0.0f;
    if (!FMagnitudeValid[Bin]) {
        FMagnitude[Bin] = std::sqrt(FRe[Bin] * FRe[Bin] + FIm[Bin] * FIm[Bin]);
        FMagnitudeValid[Bin] = true;
    }
    return FMagnitude[Bin];
}

float TFFT::GetPhase(int Bin) const
{
    if (Bin < 0 || Bin >= FHSize)
        return 0.0f;
    const double re = FRe[Bin], im = FIm[Bin];
    // An empty bin points up, so that a magnitude set on it lands in Im.
    const double angle = (re == 0.0 && im == 0.0) ? M_PI / 2 : std::atan2(im, re);
    return static_cast<float>(angle);
}

void TFFT::SetMagnitude(int Bin, float Value)
{
    if (Bin < 0 || Bin >= FHSize)
        return;
    if (Value > 0) {
        // The phase must be read before Re and Im change. A bin of 3 and 4 set to magnitude 10
        // becomes 6 and 8.
        const float p = GetPhase(Bin);
        FRe[Bin] = Value * std::cos(p);
        FIm[Bin] = Value * std::sin(p);
        FMagnitudeValid[Bin] = false;
    } else {
        // Zero is a known magnitude, so the cache entry is valid straight away. NaN also ends up
        // here.
        FRe[Bin] = FIm[Bin] = FMagnitude[Bin] = 0.0f;
        FMagnitudeValid[Bin] = true;
    }
}
