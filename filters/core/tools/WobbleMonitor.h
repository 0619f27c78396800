#pragma once
// The frequency response measured with the wobble sweep: each step
// transforms the last 4096 samples, follows the spectrum's peak bin as the
// sweep moves up and fills the response between the peaks it saw; a sweep
// that starts again ends a measured period, which also drives the
// self-calibration that makes the response of the bare chain flat.

#include "wavedata/core/dsp/Fft.h"

#include <array>

class TWobbleMonitor {
public:
    static constexpr int FftSize = 4096;
    static constexpr int Bins = FftSize / 2;
    // Below this the spectrum holds no sweep.
    static constexpr double MinPeak = 0.0001;

    enum class TStep {
        NoPeak,             // nothing changed
        SamePeak,           // the response at the peak was smoothed
        Moved,              // the response grew up to a new peak: repaint
        CalibrationStarted, // a period ended with calibration armed
        Calibrated,         // a period was measured under calibration (and the peak moved)
        MovedBack,          // a peak 1 to 3 bins lower: ignored
    };

    TWobbleMonitor();

    std::array<double, Bins> Spectrum{};
    std::array<double, Bins> Response{};
    std::array<double, Bins> Calibration{};
    int LastPeak = -1;
    int PreviousPeak = -1;
    bool CalibrationArmed = false;

    // Everything measured forgotten, calibration factors 1.
    void Reset();
    void ResetCalibration();
    // One step over FftSize samples (full scale 1.0, oldest first).
    // Calibrating: the calibration button is down; VolumeDb the sweep's level.
    TStep Step(const float *Samples, bool Calibrating, int VolumeDb);

private:
    TFFT FFft;
};

// Where the response display puts a bin and a value.
struct TWobbleScale {
    int Width = 0;  // W: the box is W + 1 wide
    int Height = 0; // H
    double Decades = 8.0;

    // Decades shown for a monitor range in dB (-140 gives 8).
    static double DecadesOf(int RangeDb) { return 1.0 - RangeDb / 20.0; }
    int X(double Bin, bool Logarithmic) const;
    // +20 dB (value 10) at the top, 0 dB one decade below.
    int Y(double Value) const;
};
