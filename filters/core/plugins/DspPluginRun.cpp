/*
 * Feeds a frame range to a plug-in in blocks, either in place as a filter engine or read-only from
 * the store for analysis. Start must come before the first block, since it clears the stop flag
 * and fetches the delay.
 */
#include "filters/core/plugins/DspPluginRun.h"

#include "filters/core/plugins/DspPlugin.h"
#include "wavedata/core/store/WavTmp.h"

#include <algorithm>
#include <array>

void TDspPluginEngine::Start(const TFilterFormat &Format)
{
    FStereo = Format.Stereo;
    FStopped = false;
    FDelay = FPlugin.SampleDelay();
}

void TDspPluginEngine::ProcessBlock(TStereoFrame *Frames, int Count)
{
    // After one refusal, later blocks pass through untouched until the next Start.
    if (FStopped)
        return;
    for (int done = 0; done < Count; done += DspPluginBlockFrames) {
        if (!FPlugin.ProcessBlock(Frames + done, std::min(DspPluginBlockFrames, Count - done), FStereo)) {
            FStopped = true;
            return;
        }
    }
}

bool ScanPluginRange(TDspPlugin &Plugin, TWavTmp &Store, int32_t StartFrame, int32_t EndFrame, bool Stereo,
                     const std::function<bool(int32_t Position)> &Continue)
{
    std::array<TStereoFrame, DspPluginBlockFrames> block;
    // EndFrame is included: 0..2499 gives blocks of 1024, 1024 and 452 frames. The 64-bit position
    // cannot overflow when the range ends near the 32-bit limit.
    for (int64_t p = StartFrame; p <= EndFrame; p += DspPluginBlockFrames) {
        if (Continue && !Continue(int32_t(p)))
            return false;
        const int count = int(std::min<int64_t>(DspPluginBlockFrames, int64_t(EndFrame) - p + 1));
        Store.ReadFrames(int32_t(p), count, block.data());
        if (!Plugin.ScanBlock(block.data(), count, Stereo))
            return false;
    }
    return true;
}
