/*
 * Runs a filter engine in place over a frame range of a wave store. Each block is read, handed to
 * the backup, processed, given back its unselected channels and written to where it came from. A
 * cancelled run is undone through the backup, and FModified then tells whether the undo fell
 * short.
 */
#include "filters/framework/FilterRangeRun.h"

#include "filters/framework/FilterRangeBackup.h"
#include "platform/core/Clock.h"
#include "wavedata/store/WavTmp.h"

#include <algorithm>

TFilterRangeRun::TFilterRangeRun(TFilterEngine &Engine, const TFilterFormat &Format)
    : FEngine(Engine)
    , FFormat(Format)
{
}

TFilterRangeRun::~TFilterRangeRun() = default;

// The mono copy to the right channel comes first, so that an unselected right channel still ends
// up with its stored samples. Stored is read only when a channel is unselected, which is why Run
// fills it only then.
void TFilterRangeRun::KeepUnselected(const TFilterFormat &Format, const TStereoFrame *Stored, TStereoFrame *Frames,
                                     int Count)
{
    if (!Format.Stereo)
        for (int i = 0; i < Count; ++i)
            Frames[i].Right = Frames[i].Left;
    if (Format.Channel[0] && Format.Channel[1])
        return;
    for (int i = 0; i < Count; ++i) {
        if (!Format.Channel[0])
            Frames[i].Left = Stored[i].Left;
        if (!Format.Channel[1])
            Frames[i].Right = Stored[i].Right;
    }
}

TFilterRunResult TFilterRangeRun::Run(TWavTmp &Store, int32_t StartFrame, int32_t EndFrame)
{
    FModified = false;
    if (!Store.Opened() || StartFrame < 0)
        return TFilterRunResult::Failed;
    if (EndFrame < StartFrame)
        return Cancelled() ? TFilterRunResult::Cancelled : TFilterRunResult::Done;

    TFilterRangeBackup backup;
    if (!backup.Begin(Store, StartFrame, EndFrame))
        return TFilterRunResult::Failed;

    const int block = std::max(BlockFrames, 1);
    // The stored samples are needed again only when a channel is kept.
    const bool keepStored = !(FFormat.Channel[0] && FFormat.Channel[1]);
    FStored.resize(size_t(block));
    FWork.resize(size_t(block));
    FEngine.Start(FFormat);

    kls::Clock &clock = kls::clock();
    qint64 lastReport = clock.now();
    // Counted in 64 bits: the range 0..2147483647 has 2147483648 frames, one more than int32_t
    // holds.
    const int64_t total = int64_t(EndFrame) - StartFrame + 1;
    int64_t done = 0;
    while (done < total) {
        const int32_t position = int32_t(StartFrame + done);
        // Progress and cancelling are looked at together, once ProgressInterval has passed since
        // the last report and not before the first block is done.
        if (done > 0 && clock.now() - lastReport >= ProgressInterval) {
            if (OnProgress)
                OnProgress(position);
            lastReport = clock.now();
            if (Cancelled()) {
                FModified = !backup.Restore();
                return TFilterRunResult::Cancelled;
            }
        }
        const int count = int(std::min<int64_t>(block, total - done));
        Store.ReadFrames(position, count, FWork.data());
        // Has to come before ProcessBlock, while FWork still holds the stored samples; passing
        // them saves the backup a second read.
        backup.Keep(position, count, FWork.data());
        if (keepStored)
            std::copy_n(FWork.data(), count, FStored.data());
        FEngine.ProcessBlock(FWork.data(), count);
        KeepUnselected(FFormat, FStored.data(), FWork.data(), count);
        Store.WriteFrames(position, count, FWork.data());
        FModified = true;
        done += count;
        if (backup.Aborted())
            return TFilterRunResult::Failed;
    }
    // Catches a cancel that came after the last timed check, even when all blocks are already
    // written.
    if (Cancelled()) {
        FModified = !backup.Restore();
        return TFilterRunResult::Cancelled;
    }
    return TFilterRunResult::Done;
}
