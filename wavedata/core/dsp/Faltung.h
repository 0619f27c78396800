#pragma once
// FIR filter whose taps come from a sampled frequency response; shared by the
// band filters, equalizers and dynamics.

#include <vector>

class TFaltung {
public:
    // Builds the filter from Response[0 .. Count-1], the gains of the bins from
    // 0 up to the Nyquist frequency (bin width = rate / (2·Count) when Count is a
    // power of two). Taps = the smallest power of two >= 2·Count; missing
    // values (Count not a power of two) count as 0. Scale multiplies each gain
    // by the tap count first. The filter starts reset.
    TFaltung(const float *Response, int Count, bool Scale);

    // Silent delay line, write position 0.
    void Reset();
    // Puts one sample in and returns one filtered sample.
    float Process(float Sample)
    {
        FDelay[FWritePos] = Sample;
        FDelay[FWritePos + FTaps] = Sample;
        FWritePos = (FWritePos + 1) & FMask;
        return Dot(FDelay.data() + FWritePos, FKernel.data(), FTaps);
    }

    // Process for each of Count samples in place; the same filter and state
    // (the two may be mixed), only the sums may round differently. Several
    // outputs are summed at once, so long runs cost a fraction of Process.
    void ProcessBlock(float *Samples, int Count);

    int Taps() const { return FTaps; }
    // The FIR coefficients: Kernel()[0] weighs the oldest sample, the last one
    // the newest; the impulse response is centred on tap Taps() / 2.
    const float *Kernel() const { return FKernel.data(); }

private:
    static float Dot(const float *A, const float *B, int N);
    // Out[n] = sum over j < Taps of Kernel[j]·In[n + j], for n < N.
    static void Convolve(const float *In, const float *Kernel, int Taps, float *Out, int N);

    int FTaps;
    int FMask;
    int FWritePos = 0;
    // The delay line twice over, so the last Taps samples are always one
    // contiguous run starting at FWritePos.
    std::vector<float> FDelay;
    std::vector<float> FKernel;
    // ProcessBlock's input: the last Taps - 1 samples, then a chunk.
    std::vector<float> FBlock;
};
