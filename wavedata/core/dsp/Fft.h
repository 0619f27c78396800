#pragma once
// Windowed half spectrum of a block or of a running window of samples, with
// cached magnitudes and the way back from an edited spectrum. Used by the
// click detectors and repair, the de-esser, the wobble generator and the
// spectrum displays.

#include <vector>

class TFFT {
public:
    // Block length, a power of two (0 = unusable); HSize = Size / 2 bins.
    int Size() const { return FSize; }
    int HSize() const { return FHSize; }
    // N <= 0 frees everything; otherwise N is rounded down to a power of two.
    // A new size reallocates and clears everything and rebuilds a window in
    // force for the whole block.
    void SetSize(int N);

    // Running-window mode: AddSample feeds a ring of Size samples.
    bool Fifo() const { return FFifo; }
    void SetFifo(bool Value);

    // The windowing switch: on applies the window range (WindowLo, WindowHi).
    bool Filter() const { return FFilter; }
    void SetFilter(bool Value);
    bool Windowing() const { return FWindowing; }
    int WindowLo() const { return FWindowLo; }
    int WindowHi() const { return FWindowHi; }
    // A Hann window over samples Lo .. Hi that never falls below 0.0001;
    // Lo >= Hi switches windowing off.
    void SetWindowRange(int Lo, int Hi);
    // Size values while Windowing, else empty.
    const std::vector<float> &Window() const { return FWindow; }

    void Clear();
    void AddSample(float V);
    // Work = (2/Size)·x·window, real FFT, then Re/Im. x is the ring read from
    // its oldest value when FromFifo, else Time. Re[0] holds the DC term and
    // Im[0] the Nyquist term.
    void Forward(bool FromFifo);
    // Time from Re/Im, divided by the window: Forward then Inverse gives the
    // block back.
    void Inverse();

    float GetPower(int Bin) const;
    // Cached per bin until the next Forward or SetMagnitude.
    float GetMagnitude(int Bin);
    // Angle of the bin in -pi .. pi; an empty bin gives pi/2.
    float GetPhase(int Bin) const;
    // Value > 0 keeps the bin's phase; Value <= 0 clears the bin.
    void SetMagnitude(int Bin, float Value);

    // The time block (input of Forward when not in Fifo mode, output of
    // Inverse) and the spectrum; Size and HSize values.
    float *Time() { return FTime.data(); }
    float *Re() { return FRe.data(); }
    float *Im() { return FIm.data(); }

private:
    int FSize = 0;
    int FHSize = 0;
    bool FFilter = false;
    bool FWindowing = false;
    int FWindowLo = 0;
    int FWindowHi = 0;
    std::vector<float> FWork;
    std::vector<float> FWindow;
    std::vector<float> FInvWindow;
    std::vector<bool> FMagnitudeValid;
    std::vector<float> FMagnitude;
    bool FFifo = false;
    std::vector<float> FRing;
    int FRingPos = 0;
    std::vector<float> FTime;
    std::vector<float> FRe;
    std::vector<float> FIm;
};
