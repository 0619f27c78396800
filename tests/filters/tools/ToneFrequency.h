#pragma once
// The mean frequency of a tone from its rising zero crossings (placed
// between samples by linear interpolation); a crossing counts only after the
// signal went below -Hysteresis, so noise near zero adds none.

#include <cstddef>

inline double ToneFrequency(const float *X, size_t Count, double Rate, float Hysteresis = 0.01f)
{
    double first = -1.0, last = -1.0;
    long crossings = 0;
    bool armed = false;
    for (size_t i = 1; i < Count; ++i) {
        if (X[i - 1] < -Hysteresis)
            armed = true;
        if (armed && X[i - 1] < 0.0f && X[i] >= 0.0f) {
            const double t = double(i - 1) + double(X[i - 1]) / double(X[i - 1] - X[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
            armed = false;
        }
    }
    return crossings > 1 ? (crossings - 1) * Rate / (last - first) : 0.0;
}
