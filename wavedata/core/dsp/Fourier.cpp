/*
 * Runs a complex transform over separate arrays using the shared plan for N and the calling
 * thread's scratch buffer. The sign of Angle picks the plan's direction; input clear of the
 * outputs is read directly, anything else is first moved into the outputs and transformed there.
 */
#include "wavedata/core/dsp/Fourier.h"

#include "wavedata/core/dsp/FftCore.h"

#include <cstring>

void FourierTransform(float Angle, int N, const float *RealIn, const float *ImagIn, float *RealOut,
                      float *ImagOut, bool Scale)
{
    if (N < 2 || !IsPowerOfTwo(N))
        return;
    const TFftPlan &plan = TFftPlan::ForSize(N);
    float *work = FftScratch(2 * static_cast<size_t>(N));
    const auto overlaps = [N](const float *a, const float *b) { return a < b + N && b < a + N; };
    // The plan's out-of-place form requires inputs that do not overlap the outputs. With N = 8, an
    // output starting 4 floats after an input counts as overlapping, one starting 8 after does
    // not.
    if (!overlaps(RealIn, RealOut) && !overlaps(RealIn, ImagOut) && !overlaps(ImagIn, RealOut) &&
        !overlaps(ImagIn, ImagOut)) {
        // Separate input: the first pass reads it directly.
        if (Angle < 0)
            plan.Forward(RealIn, ImagIn, RealOut, ImagOut, work);
        else
            plan.Backward(RealIn, ImagIn, RealOut, ImagOut, work);
    } else {
        if (RealOut != RealIn)
            std::memmove(RealOut, RealIn, sizeof(float) * N);
        if (ImagOut != ImagIn)
            std::memmove(ImagOut, ImagIn, sizeof(float) * N);
        if (Angle < 0)
            plan.Forward(RealOut, ImagOut, work);
        else
            plan.Backward(RealOut, ImagOut, work);
    }
    // The plans leave results unscaled, so a transform and its inverse multiply the data by N
    // unless one of them scales.
    if (Scale) {
        const float s = 1.0f / static_cast<float>(N);
        for (int i = 0; i < N; ++i) {
            RealOut[i] *= s;
            ImagOut[i] *= s;
        }
    }
}

void InverseFourierTransform(int N, const float *RealIn, const float *ImagIn, float *RealOut, float *ImagOut,
                             bool Scale)
{
    FourierTransform(-6.2831855f, N, RealIn, ImagIn, RealOut, ImagOut, Scale);
}
