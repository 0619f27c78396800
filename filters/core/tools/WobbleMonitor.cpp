/*
 * Follows the strongest spectrum bin from step to step and builds a response curve from it. Step
 * compares the new peak with LastPeak: an equal one smooths, a higher one extends the curve, a
 * slightly lower one is ignored, and a drop of more than 3 bins closes the period. Calibration
 * scales both the spectrum and the levels that enter Response, and is itself worked out from
 * Response when a period ends.
 */
#include "filters/core/tools/WobbleMonitor.h"

#include <cmath>

TWobbleMonitor::TWobbleMonitor()
{
    FFft.SetSize(FftSize);
    FFft.SetWindowRange(0, FftSize - 1);
    FFft.SetFilter(true);
    Reset();
}

void TWobbleMonitor::ResetCalibration()
{
    Calibration.fill(1.0);
}

void TWobbleMonitor::Reset()
{
    Spectrum.fill(0.0);
    Response.fill(0.0);
    ResetCalibration();
    LastPeak = -1;
    PreviousPeak = -1;
}

TWobbleMonitor::TStep TWobbleMonitor::Step(const float *Samples, bool Calibrating, int VolumeDb)
{
    std::copy(Samples, Samples + FftSize, FFft.Time());
    FFft.Forward(false);
    // The transform gives half a windowed sine's amplitude; five times that
    // puts a full-scale sweep at 2.5, a -20 dB one at 0.25.
    double largest = 0.0;
    int peak = 0;
    for (int i = 1; i < Bins; ++i) {
        const double m = FFft.GetMagnitude(i) * 5.0;
        // The peak is picked from the magnitude before calibration, so the factors cannot move it.
        if (m > largest) {
            largest = m;
            peak = i;
        }
        Spectrum[i] = m * Calibration[i];
    }
    if (peak == 0 || largest < MinPeak)
        return TStep::NoPeak;
    const double level = largest * Calibration[peak];

    TStep result = TStep::Moved;
    if (LastPeak - peak > 3) {
        // The sweep started again: the rest of the response keeps the last level.
        for (int i = LastPeak + 1; i < Bins; ++i)
            Response[i] = Response[LastPeak];
        LastPeak = -1;
        PreviousPeak = -1;
        if (Calibrating) {
            if (CalibrationArmed) {
                CalibrationArmed = false;
                ResetCalibration();
                // The level above was scaled with the old factors, so it is dropped; LastPeak
                // stays -1 and the next valid peak opens the period.
                return TStep::CalibrationStarted;
            }
            // At -20 dB the target is 0.1, so a bin that measured 0.25 gets the factor 0.4; an
            // empty bin gets 1, which avoids a division by zero.
            const double target = std::pow(10.0, VolumeDb / 20.0);
            for (int k = 0; k < Bins; ++k)
                Calibration[k] = Response[k] > 0.0 ? target / Response[k] : 1.0;
            // The new period is measured on from here.
            result = TStep::Calibrated;
        }
    }

    if (peak == LastPeak) {
        Response[peak] = (3.0 * Response[peak] + level) / 4.0;
        return TStep::SamePeak;
    }
    if (peak < LastPeak)
        return TStep::MovedBack;
    Response[peak] = level;
    if (LastPeak < 0) {
        for (int i = 0; i < peak; ++i)
            Response[i] = level;
    } else {
        const int d = peak - LastPeak;
        const double from = Response[LastPeak];
        for (int k = 1; k <= d; ++k)
            Response[LastPeak + k] = from + k * (level - from) / (d + 1);
    }
    PreviousPeak = LastPeak;
    LastPeak = peak;
    return result;
}

int TWobbleScale::X(double Bin, bool Logarithmic) const
{
    const double share = Bin / TWobbleMonitor::Bins;
    if (Logarithmic)
        return int(std::lrint(std::log10(share * 9.0 + 1.0) * Width));
    return int(std::lrint(Width * share));
}

int TWobbleScale::Y(double Value) const
{
    const double a = Value / 10.0;
    // The negated test sends NaN to the bottom together with zero and negative values, before the
    // logarithm is taken.
    if (!(a >= std::pow(10.0, -Decades)))
        return Height;
    return int(-std::lrint(std::log10(a) * Height / Decades));
}
