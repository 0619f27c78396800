/*
 * Derives an interval from how finely the play position advances: three quarters of the smallest
 * step seen, so steps of 60 and 40 ms give 30 ms before clamping. A position that goes back starts
 * afresh.
 */
#include "mainwindow/forms/KlsPlayPace.h"

#include <algorithm>

void TPlayPace::Reset()
{
    FLast = -1;
    FSmallestStep = 0;
}

void TPlayPace::Observe(int64_t PlayedMs)
{
    if (FLast >= 0 && PlayedMs < FLast)
        Reset();
    if (FLast >= 0 && PlayedMs > FLast) {
        const int64_t step = PlayedMs - FLast;
        FSmallestStep = FSmallestStep > 0 ? std::min(FSmallestStep, step) : step;
    }
    FLast = PlayedMs;
}

int TPlayPace::IntervalMs() const
{
    if (FSmallestStep <= 0)
        return ShortestMs;
    return int(std::clamp<int64_t>(FSmallestStep * 3 / 4, ShortestMs, LongestMs));
}
