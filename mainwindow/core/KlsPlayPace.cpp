#include "mainwindow/core/KlsPlayPace.h"

#include <algorithm>

void TPlayPace::Reset()
{
    FLast = -1;
    FCount = 0;
    FNext = 0;
}

void TPlayPace::Observe(int64_t PlayedMs)
{
    if (FLast >= 0 && PlayedMs < FLast)
        Reset();
    if (FLast >= 0 && PlayedMs > FLast) {
        FSteps[size_t(FNext)] = PlayedMs - FLast;
        FNext = (FNext + 1) % Remembered;
        FCount = std::min(FCount + 1, Remembered);
    }
    FLast = PlayedMs;
}

int TPlayPace::IntervalMs() const
{
    if (FCount == 0)
        return ShortestMs;
    const int64_t smallest = *std::min_element(FSteps.begin(), FSteps.begin() + FCount);
    return int(std::clamp<int64_t>(smallest * 3 / 4, ShortestMs, LongestMs));
}
