/*
 * Changes pitch by reading a delay line at three moving positions and adding the readings under
 * three windows, a third of a cycle apart. A new ratio or frequency goes through Build, which
 * clears the line and restarts the phase.
 */
#include "filters/core/tools/WavTranspose.h"

#include <algorithm>
#include <cmath>

TWavTransposer::TWavTransposer() { Build(); }

void TWavTransposer::Build()
{
    // A ratio and its inverse get the same length: at 44100 Hz, 0.5 and 2 both give 8820 samples.
    const double p = FRatio <= 1.0 ? std::pow(FRatio, 4) : 1.0 / std::pow(FRatio, 4);
    FLength = int32_t(std::nearbyint((p + 0.1375) * FFrequency));
    FLength = std::max(FLength, 1);
    FPhase = 0;
    FLine.SetSize(3 * FLength + 6);
    FLine.Clear();
    for (int i = 0; i < 3; ++i) {
        FWindow[i].resize(size_t(FLength));
        // Each window is 0 where its own read position wraps around, which hides the jump.
        for (int j = 0; j < FLength; ++j)
            FWindow[i][size_t(j)] =
                float((1.0 - std::cos(2.0 * M_PI * (double(j) / FLength + i / 3.0))) * 0.5);
    }
}

void TWavTransposer::SetRatio(double X)
{
    X = std::clamp(X, 0.5, 2.0);
    if (X == FRatio)
        return;
    FRatio = X;
    Build();
}

void TWavTransposer::SetFrequency(int32_t F)
{
    if (F <= 0)
        return;
    FFrequency = F;
    Build();
}

// The sample at index L + 2 from the oldest of a line of 3L + 6 samples
// comes out 2L + 3 puts after it went in.
int32_t TWavTransposer::GetSampleDelay() const { return FLine.Size() - FLength - 3; }

void TWavTransposer::Reset()
{
    FLine.Clear();
    FPhase = 0;
}

float TWavTransposer::ProcessSample(float X)
{
    FLine.Put(X);
    float result;
    if (FRatio == 1.0) {
        result = FLine.Get(FLength + 2);
    } else {
        result = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const double t = double(FPhase) / FLength + i / 3.0;
            const float ti = float(t - std::floor(t));
            // The offset runs from about -FLength / 2 at ratio 0.5 to FLength at ratio 2, so the
            // six points stay inside the line.
            const float c = ti * float(FLength) * float(FRatio - 1.0);
            const int whole = int(c); // towards zero
            const int first = FLength + whole;
            for (int k = 0; k < 6; ++k)
                FSpline.Y[k] = FLine.Get(first + k);
            FSpline.Prepare();
            result += FWindow[i][size_t(FPhase)] * float(FSpline.Interpolate(3.0 + (c - float(whole))));
        }
    }
    if (++FPhase >= FLength)
        FPhase = 0;
    return result;
}

float TWavTransposer::BypassSample(float X)
{
    FLine.Put(X);
    return FLine.Get(2);
}
