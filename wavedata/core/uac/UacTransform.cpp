/*
 * Converts one channel between overlapping 2048-sample blocks and cosine coefficients, both held
 * in FWork. Encoding gathers input in a ring, unrolls it oldest first and fades both edges before
 * the transform. Decoding cross-fades the start of each block with the end of FPrevious, so blocks
 * must come in stream order, with Reset before an unrelated one.
 */
#include "wavedata/core/uac/UacTransform.h"

#include "wavedata/core/dsp/FftLib.h"

#include <algorithm>
#include <cmath>

TUacTransform::TUacTransform()
    : FRing(UacBlockSize, 0.0f), FPrevious(UacBlockSize, 0.0f), FWork(UacBlockSize, 0.0f)
{
    for (int i = 0; i < 32; ++i)
        FWindow[i] = static_cast<float>((1.0 - std::cos(M_PI * i / 32.0)) / 2.0);
}

void TUacTransform::Reset()
{
    std::fill(FRing.begin(), FRing.end(), 0.0f);
    std::fill(FPrevious.begin(), FPrevious.end(), 0.0f);
    std::fill(FWork.begin(), FWork.end(), 0.0f);
    FWriteIndex = 0;
}

void TUacTransform::Analyse(const float *Input)
{
    const int stride = Stereo ? 2 : 1;
    const float *in = Input + (Stereo ? Channel : 0);
    for (int i = 0; i < UacStepSamples; ++i) {
        // The 5/1024 here, the factor 1024 of the inverse transform and the 0.2 on output multiply
        // to 1, so levels survive the round trip.
        FRing[FWriteIndex] = in[i * stride] * (5.0f / 1024.0f);
        FWriteIndex = (FWriteIndex + 1) & (UacBlockSize - 1);
    }
    // The ring from its oldest value: 96 samples of the previous step, then
    // the new ones.
    std::copy(FRing.begin() + FWriteIndex, FRing.end(), FWork.begin());
    std::copy(FRing.begin(), FRing.begin() + FWriteIndex, FWork.begin() + (UacBlockSize - FWriteIndex));
    for (int i = 0; i < 32; ++i) {
        FWork[i] *= FWindow[i];
        FWork[UacBlockSize - 1 - i] *= FWindow[i];
    }
    CosineTransform(FWork.data(), UacBlockSize, 1);
}

void TUacTransform::Synthesise(float *Output)
{
    CosineTransform(FWork.data(), UacBlockSize, -1); // the samples times 1024
    const int stride = Stereo ? 2 : 1;
    float *out = Output + (Stereo ? Channel : 0);
    const float *block = FWork.data();
    // Blocks start 1952 samples apart, so index 1984 + i of the previous block and 32 + i of this
    // one are the same moment.
    for (int i = 0; i < 32; ++i)
        out[i * stride] = ((1.0f - FWindow[i]) * FPrevious[1984 + i] + FWindow[i] * block[32 + i]) * 0.2f;
    for (int j = 32; j < UacStepSamples; ++j)
        out[j * stride] = block[32 + j] * 0.2f;
    std::copy(FWork.begin(), FWork.end(), FPrevious.begin());
}
