#include "filters/framework/FilterRangeRun.h"

#include "platform/core/Clock.h"
#include "wavedata/store/WavTmp.h"

#include <algorithm>

TFilterRangeRun::TFilterRangeRun(TFilterEngine &Engine, const TFilterFormat &Format)
    : FEngine(Engine)
    , FFormat(Format)
{
}

TFilterRangeRun::~TFilterRangeRun() = default;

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

    // What the run overwrites goes here first, in memory or a temporary file
    // as the settings say.
    TWavTmp backup;
    if (!OpenWaveTempBuffer(&backup, nullptr))
        return TFilterRunResult::Failed;

    const int block = std::max(BlockFrames, 1);
    FStored.resize(size_t(block));
    FWork.resize(size_t(block));
    FEngine.Start(FFormat);

    kls::Clock &clock = kls::clock();
    qint64 lastReport = clock.now();
    const int64_t total = int64_t(EndFrame) - StartFrame + 1;
    int64_t done = 0;
    while (done < total) {
        const int32_t position = int32_t(StartFrame + done);
        if (done > 0 && clock.now() - lastReport >= ProgressInterval) {
            if (OnProgress)
                OnProgress(position);
            lastReport = clock.now();
            if (Cancelled()) {
                Restore(Store, backup, StartFrame, int32_t(done));
                return TFilterRunResult::Cancelled;
            }
        }
        const int count = int(std::min<int64_t>(block, total - done));
        Store.ReadFrames(position, count, FStored.data());
        backup.WriteFrames(int32_t(done), count, FStored.data());
        std::copy_n(FStored.data(), count, FWork.data());
        FEngine.ProcessBlock(FWork.data(), count);
        KeepUnselected(FFormat, FStored.data(), FWork.data(), count);
        Store.WriteFrames(position, count, FWork.data());
        FModified = true;
        done += count;
        if (Store.Aborted() || backup.Aborted())
            return TFilterRunResult::Failed;
    }
    if (Cancelled()) {
        Restore(Store, backup, StartFrame, int32_t(done));
        return TFilterRunResult::Cancelled;
    }
    return TFilterRunResult::Done;
}

void TFilterRangeRun::Restore(TWavTmp &Store, TWavTmp &Backup, int32_t StartFrame, int32_t Count)
{
    const int block = int(FStored.size());
    for (int32_t done = 0; done < Count; done += block) {
        const int count = std::min(block, Count - done);
        Backup.ReadFrames(done, count, FStored.data());
        Store.WriteFrames(StartFrame + done, count, FStored.data());
    }
    FModified = Store.Aborted() || Backup.Aborted();
}
