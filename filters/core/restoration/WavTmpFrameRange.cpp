#include "filters/core/restoration/WavTmpFrameRange.h"

#include "filters/core/framework/FilterRangeBackup.h"
#include "filters/core/framework/FilterRangeRun.h"
#include "wavedata/core/store/WavTmp.h"

TWavTmpFrameRange::TWavTmpFrameRange(TWavTmp *Tmp, int32_t Start, int32_t End, TFilterRangeBackup *Backup)
    : TFrameRange(Start, End), FTmp(Tmp), FBackup(Backup)
{
}

void TWavTmpFrameRange::ReadSource(int32_t Index, int Count, TStereoFrame *Frames)
{
    FTmp->ReadFrames(Index, Count, Frames);
}

void TWavTmpFrameRange::WriteSource(int32_t Index, int Count, const TStereoFrame *Frames)
{
    if (FBackup)
        FBackup->Keep(Index, Count);
    FTmp->WriteFrames(Index, Count, Frames);
}

TFilterRunResult RunOverWavTmp(TWavTmp &Tmp, int32_t Start, int32_t End,
                               const std::function<TRangeFilterResult(TFrameRange &Range)> &Process, bool &Modified)
{
    Modified = false;
    TFilterRangeBackup backup;
    if (!backup.Begin(Tmp, Start, End))
        return TFilterRunResult::Failed;
    TWavTmpFrameRange range(&Tmp, Start, End, &backup);
    const TRangeFilterResult result = Process(range);
    const bool written = result.FirstWritten >= 0;
    if (backup.Aborted()) {
        Modified = written;
        return TFilterRunResult::Failed;
    }
    if (!result.Completed) {
        Modified = written && !backup.Restore();
        return TFilterRunResult::Cancelled;
    }
    Modified = result.Modified;
    return TFilterRunResult::Done;
}
