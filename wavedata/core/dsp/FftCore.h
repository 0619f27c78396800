#pragma once
// Complex FFT engine behind the transforms of this folder (Fourier, fftlib,
// the MDCT family): split real and imaginary arrays, power-of-two sizes,
// radix-4 self-sorting passes over precomputed twiddles.

#include <cstddef>
#include <vector>

class TFftPlan {
public:
    // The shared plan for N (a power of two, 1 .. 2^24). Built on first use,
    // read-only afterwards, so threads may share it.
    static const TFftPlan &ForSize(int N);

    int Size() const { return FSize; }

    // In place: X[k] = sum over n of x[n]·e^(-2·pi·i·k·n/N), not scaled.
    // Work must hold 2·N floats; it is overwritten.
    void Forward(float *Re, float *Im, float *Work) const;
    // In place: the same with e^(+2·pi·i·k·n/N).
    void Backward(float *Re, float *Im, float *Work) const { Forward(Im, Re, Work); }

    // Out of place: the same transforms from InRe/InIm (left unchanged) into
    // Re/Im, with no copy of the input first. The inputs must not overlap the
    // outputs or Work.
    void Forward(const float *InRe, const float *InIm, float *Re, float *Im, float *Work) const;
    void Backward(const float *InRe, const float *InIm, float *Re, float *Im, float *Work) const
    {
        Forward(InIm, InRe, Im, Re, Work);
    }

private:
    explicit TFftPlan(int N);

    enum TKind { R4First, R4Quad, R4Wide, R2Last, Scalar4, Scalar2 };
    struct TStage {
        TKind Kind;
        int N; // length of the sub-transforms this pass splits
        int S; // stride (N·S = size)
        size_t Twiddle; // offset into FTwiddles
    };

    // Runs the passes from In into Re/Im, ping-ponging with Work; First is the
    // buffer the first pass writes (Re/Im or Work).
    void Run(const float *InRe, const float *InIm, float *Re, float *Im, float *Work, bool FirstIntoWork) const;

    int FSize;
    int FPingPongPasses = 0; // passes that write the other buffer
    std::vector<TStage> FStages;
    std::vector<float> FTwiddles;
};

// The passes run on eight-float vectors where the processor has AVX2, else on
// four-float ones. Narrow = true keeps them on four-float vectors anywhere,
// so that tests and benchmarks reach that code too.
void FftForceNarrowVectors(bool Narrow);

// Pairs (cos, sin) of pi·k / (2·N) for k = 0 .. 2·N - 1, interleaved; shared
// and read-only like the plans. N is a power of two, 1 .. 2^24.
const float *QuarterWaveTable(int N);

// cos(2·pi·k / N) for k = 0 .. N/2 - 1, then sin of the same angles: the
// twiddles of a real transform of N samples, each in a run of its own so a
// loop over k reads them as whole vectors. Shared and read-only like the
// plans; N is a power of two, 2 .. 2^24.
const float *HalfWaveTable(int N);

// Scratch floats of the calling thread, at least Count of them, starting on a
// 64-byte boundary. The memory is reused by the next call on the same thread,
// so one caller holds it at a time.
float *FftScratch(size_t Count);

// True when N is a power of two of at least 1.
inline bool IsPowerOfTwo(long long N)
{
    return N > 0 && (N & (N - 1)) == 0;
}
