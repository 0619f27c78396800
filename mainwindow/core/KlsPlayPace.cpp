#include "mainwindow/core/KlsPlayPace.h"

#include <algorithm>

void TPlayPace::Reset()
{
    FLast = -1;
    FCount = 0;
    FNext = 0;
    FDueUs = -1;
    FLookUs = -1;
    FQuiet = false;
    FLocked = false;
    FMisses = 0;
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

int64_t TPlayPace::SmallestStep() const
{
    return FCount == 0 ? 0 : *std::min_element(FSteps.begin(), FSteps.begin() + FCount);
}

int TPlayPace::IntervalMs() const
{
    if (FCount == 0)
        return ShortestMs;
    return int(std::clamp<int64_t>(SmallestStep() * 3 / 4, ShortestMs, LongestMs));
}

void TPlayPace::Looked(int64_t AtUs, int64_t PlayedMs)
{
    const int64_t before = FLast;
    if (before >= 0 && PlayedMs < before)
        Reset();
    const bool stepped = FLast >= 0 && PlayedMs > FLast;
    Observe(PlayedMs);
    const int64_t stepMs = SmallestStep();
    const int64_t lookUs = FLookUs;
    const bool quiet = FQuiet;
    FLookUs = AtUs;
    FQuiet = !stepped;
    // Short steps, or a time that runs smoothly: looks at the pace alone.
    if (IntervalMs() <= ShortestMs) {
        FLocked = false;
        FMisses = 0;
        FDueUs = AtUs + int64_t(IntervalMs()) * 1000;
        return;
    }
    const int64_t stepUs = stepMs * 1000;
    if (!stepped) {
        // Not yet: shortly again, but after a whole step without one the
        // device stands (a pause, the range's end), and the pace holds.
        ++FMisses;
        FLocked = false;
        FDueUs = AtUs + (FMisses * RetryUs <= stepUs + RetryUs ? RetryUs : int64_t(IntervalMs()) * 1000);
        return;
    }
    FMisses = 0;
    const bool oneStep = PlayedMs - before < stepMs * 3 / 2;
    if (FLocked && oneStep && AtUs < FDueUs + stepUs / 2) {
        // Found at the first look, on time: the next one step on, a little
        // earlier.
        FDueUs += stepUs - CreepUs;
    } else if (quiet && lookUs >= 0 && AtUs - lookUs <= RetryUs + 1000) {
        // It came between a look that found none and this one.
        FLocked = true;
        FDueUs = AtUs + stepUs - CreepUs;
    } else {
        // Its moment is known only within the time since the last look: the
        // next is looked for from the earliest it may come.
        FLocked = false;
        FDueUs = std::max(lookUs >= 0 ? lookUs + stepUs : AtUs, AtUs + RetryUs);
    }
}
