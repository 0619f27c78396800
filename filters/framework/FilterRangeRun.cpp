#include "filters/framework/FilterRangeRun.h"

#include "platform/core/Clock.h"
#include "wavedata/formats/WavFile.h"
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

    FEngine.Start(FFormat);
    const int delay = std::max(FEngine.SampleDelay(), 0);
    const int fixed = FEngine.BlockFrames();
    const int block = fixed > 0 ? fixed : std::max(BlockFrames, 1);
    FStored.resize(size_t(block));
    FWork.resize(size_t(block));

    FFirstBlock = StartFrame / WavTmpBlockFrames;
    FFromSource.assign(size_t(EndFrame / WavTmpBlockFrames - FFirstBlock + 1), false);

    kls::Clock &clock = kls::clock();
    qint64 lastReport = clock.now();
    // The engine reads from its lead-in on and up to the frame whose output
    // is the range's last one; the output of input frame p belongs at
    // p - delay.
    const int64_t first = std::max<int64_t>(0, int64_t(StartFrame) - std::max(FEngine.LeadInFrames(), 0));
    const int64_t last = int64_t(EndFrame) + delay;
    int64_t written = 0;
    for (int64_t p = first; p <= last;) {
        if (p > first && clock.now() - lastReport >= ProgressInterval) {
            if (OnProgress)
                OnProgress(int32_t(std::min<int64_t>(StartFrame + written, EndFrame)));
            lastReport = clock.now();
            if (Cancelled()) {
                Restore(Store, backup, StartFrame, int32_t(written));
                return TFilterRunResult::Cancelled;
            }
        }
        const int count = fixed > 0 ? block : int(std::min<int64_t>(block, last - p + 1));
        Store.ReadFrames(int32_t(p), count, FWork.data());
        if (delay == 0)
            std::copy_n(FWork.data(), count, FStored.data());
        FEngine.ProcessBlock(FWork.data(), count);
        // The part of the output that belongs inside the range.
        const int64_t outFirst = std::max<int64_t>(p - delay, StartFrame);
        const int64_t outLast = std::min<int64_t>(p - delay + count - 1, EndFrame);
        if (outFirst <= outLast) {
            const int skip = int(outFirst - (p - delay));
            const int n = int(outLast - outFirst + 1);
            TStereoFrame *out = FWork.data() + skip;
            // What the output overwrites: read ahead of every write, so still
            // the frames of before.
            if (delay > 0)
                Store.ReadFrames(int32_t(outFirst), n, FStored.data());
            const TStereoFrame *stored = FStored.data() + (delay > 0 ? 0 : skip);
            KeepBeforeWriting(Store, backup, int32_t(outFirst), int32_t(outFirst - StartFrame), n, stored);
            KeepUnselected(FFormat, stored, out, n);
            Store.WriteFrames(int32_t(outFirst), n, out);
            FModified = true;
            written += n;
        }
        p += count;
        if (Store.Aborted() || backup.Aborted())
            return TFilterRunResult::Failed;
    }
    if (Cancelled()) {
        Restore(Store, backup, StartFrame, int32_t(written));
        return TFilterRunResult::Cancelled;
    }
    return TFilterRunResult::Done;
}

void TFilterRangeRun::KeepBeforeWriting(TWavTmp &Store, TWavTmp &Backup, int32_t Position, int32_t Offset,
                                        int Count, const TStereoFrame *Frames)
{
    const int32_t rangeStart = Position - Offset;
    while (Count > 0) {
        const int block = Position / WavTmpBlockFrames;
        const int part = std::min(Count, WavTmpBlockFrames - Position % WavTmpBlockFrames);
        const size_t index = size_t(block - FFirstBlock);
        // When the run reaches a block, a block that is neither stored nor
        // changed in the cache still reads from the source, which can give
        // its frames back later: nothing needs keeping.
        if (Position == std::max(block * WavTmpBlockFrames, rangeStart)) {
            const TWavTmpCacheBuffer *cached = Store.Cache()->FindCacheBlock(block);
            FFromSource[index] = Store.Cache()->Map()->PhysicalBlock(block) < 0 && !(cached && cached->Dirty);
        }
        if (!FFromSource[index])
            Backup.WriteFrames(Offset, part, Frames);
        Position += part;
        Offset += part;
        Frames += part;
        Count -= part;
    }
}

bool TFilterRangeRun::ReadSource(TWavTmp &Store, int32_t First, int Count, TStereoFrame *Frames)
{
    std::fill(Frames, Frames + Count, TStereoFrame{0, 0});
    TWavLoad *source = Store.WavLoad();
    if (!source || First >= source->NumSamples())
        return true;
    const int wanted = int(std::min<int64_t>(Count, source->NumSamples() - First));
    int got = 0;
    try {
        source->SetPosition(First);
        got = source->ReadSamples(Frames, wanted);
    } catch (...) {
        got = 0;
    }
    return got == wanted;
}

void TFilterRangeRun::Restore(TWavTmp &Store, TWavTmp &Backup, int32_t StartFrame, int32_t Count)
{
    const int block = int(FStored.size());
    bool whole = true;
    for (int32_t done = 0; done < Count;) {
        const int32_t position = StartFrame + done;
        const int inBlock = WavTmpBlockFrames - position % WavTmpBlockFrames;
        const int count = std::min({block, Count - done, inBlock});
        if (FFromSource[size_t(position / WavTmpBlockFrames - FFirstBlock)])
            whole = ReadSource(Store, position, count, FStored.data()) && whole;
        else
            Backup.ReadFrames(done, count, FStored.data());
        Store.WriteFrames(position, count, FStored.data());
        done += count;
    }
    FModified = !whole || Store.Aborted() || Backup.Aborted();
}
