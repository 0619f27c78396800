#pragma once
// Removes one click or pop from a short buffer of one channel by spectral
// subtraction: the audio inside the damaged span, stripped of its lowest
// frequencies and faded in and out, stands for the disturbance; its
// magnitude spectrum is taken from the whole buffer's (phases kept) and the
// result is cross-faded into the span. A repair that makes the span louder
// than before is undone.

#include "wavedata/core/dsp/Fft.h"

#include <vector>

class TClickRepair {
public:
    TClickRepair();

    // The longest buffer, at every rate.
    static constexpr int MaxBufferSize = 4096;

    int Frequency() const { return FFrequency; }
    // A new rate empties the buffer when it no longer fits.
    void SetFrequency(int Hz);
    // The event is a pop (weights the estimate's low end differently).
    bool Pop() const { return FPop; }
    void SetPop(bool Value) { FPop = Value; }
    // The smallest power of two of at least the request, at most
    // MaxBufferSize; 0 for a request of 0 or less.
    int BufferSize() const { return FBufferSize; }
    void SetBufferSize(int Request);

    // Buffer samples; outside the buffer reads give 0 and writes are ignored.
    float GetSample(int Index) const;
    void SetSample(int Index, float Value);
    float *Samples() { return FBuffer.data(); }

    // Finds the strongest disturbance in the middle half of the buffer and
    // repairs it; false when nothing was repaired.
    bool Repair();
    // Repairs buffer indexes First..Last (clipped to the middle half); true
    // when the repair was kept, false when the buffer is left as it was.
    bool RepairRange(int First, int Last);

    // The largest minus the smallest of Samples[First..Last]; -2e37 when empty.
    static float PeakToPeak(const float *Samples, int First, int Last);

private:
    int FFrequency = 44100;
    bool FPop = false;
    int FBufferSize = 0;
    std::vector<float> FBuffer;
    TFFT FFFT;
    // Work arrays, kept at their largest so that a repair allocates nothing.
    std::vector<float> FCopy;
    std::vector<float> FRe;
    std::vector<float> FIm;
    std::vector<float> FMagAll;
    std::vector<float> FMagClick;
};
