/*
 * Runs the dynamics processor on a block, then publishes its input level for the window if the
 * rounded value has changed and enough time has passed.
 */
#include "filters/core/dynamics/DynamicLevelMeter.h"

#include "platform/core/Clock.h"

#include <cmath>

namespace {

// The bar is repainted at most this often (ms).
constexpr int64_t LevelPaintInterval = 20;

} // namespace

void TMeteredDynamicProcessor::ProcessStereo(TStereoFrame *Frames, int Count)
{
    FDynamics.ProcessStereo(Frames, Count);
    Processed();
}

void TMeteredDynamicProcessor::ProcessMono(float *Samples, int Count)
{
    FDynamics.ProcessMono(Samples, Count);
    Processed();
}

void TMeteredDynamicProcessor::Processed()
{
    const int level = int(std::lrint(FDynamics.InputLevel()));
    if (level == DisplayedLevel())
        return;
    const int64_t now = kls::clock().now();
    // A change that comes too early is not lost: the stored level stays old, so the next block
    // compares again.
    if (now - FLastLevelPaint < LevelPaintInterval)
        return;
    FDisplayedLevel.store(level, std::memory_order_relaxed);
    FLastLevelPaint = now;
    LevelDue.Post();
}
