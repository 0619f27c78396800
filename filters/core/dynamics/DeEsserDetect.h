#pragma once
// The de-esser's detector: a windowed transform of the last ~10 ms, run once
// per block of that length, measures the strongest parts of the spectrum
// between 100 and 510 Hz and reports them as a signal 0..1, relative to its
// own running level and floor (automatic gain and offset) or scaled by a
// fixed gain and offset.

#include "wavedata/core/dsp/Fft.h"

#include <functional>

class TDeEsserDetect {
public:
    TDeEsserDetect();

    // Sets the transform to the smallest power of two of at least 10 ms.
    void SetFrequency(int Rate);
    int Frequency() const { return FFrequency; }
    int FFTSize() const { return FFFT.Size(); }
    int SampleDelay() const { return FFFT.Size(); }

    void Put(float X)
    {
        FFFT.AddSample(X);
        if (++FCount >= FFFT.Size()) {
            FCount = 0;
            Analyse();
        }
    }
    void ResetState();

    bool AutoGain() const { return FAutoGain; }
    void SetAutoGain(bool Value);
    bool AutoOffset() const { return FAutoOffset; }
    void SetAutoOffset(bool Value);
    // The fixed gain in dB (used without automatic gain); reads the gain in
    // force.
    void SetGain(double Db);
    double GetGain() const;
    // The fixed offset 0..1 (used without automatic offset).
    void SetOffset(double Value);
    double Offset() const { return FOffset; }

    // After each analysis: the signal 0..1.
    std::function<void(float Signal)> OnSignal;
    // After each analysis, before OnSignal: the signal, the floor and the
    // level on the same scale.
    std::function<void(float Signal, float Floor, float Level)> OnDebugSignal;

private:
    void Analyse();

    int FFrequency = 0;
    TFFT FFFT;
    int FCount = 0;
    double FLevel = 0.0001;
    double FFloor = 0;
    bool FAutoGain = true;
    bool FAutoOffset = true;
    double FWorkGain = 1.0;
    double FGainDb = 1.0;
    double FWorkOffset = 0;
    double FOffset = 0;
};
