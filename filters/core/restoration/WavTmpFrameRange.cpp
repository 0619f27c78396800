/*
 * Gives range engines direct access to a document's temporary wave store and turns an engine's
 * outcome into the result of the filter run.
 */
#include "filters/core/restoration/WavTmpFrameRange.h"

#include "filters/core/framework/FilterRangeRun.h"
#include "wavedata/core/store/WavTmp.h"

TWavTmpFrameRange::TWavTmpFrameRange(TWavTmp *Tmp, int32_t Start, int32_t End)
    : TFrameRange(Start, End), FTmp(Tmp)
{
}

void TWavTmpFrameRange::ReadSource(int32_t Index, int Count, TStereoFrame *Frames)
{
    FTmp->ReadFrames(Index, Count, Frames);
}

void TWavTmpFrameRange::WriteSource(int32_t Index, int Count, const TStereoFrame *Frames)
{
    FTmp->WriteFrames(Index, Count, Frames);
}

TFilterRunResult RunOverWavTmp(TWavTmp &Tmp, int32_t Start, int32_t End,
                               const std::function<TRangeFilterResult(TFrameRange &Range)> &Process, bool &Modified)
{
    Modified = false;
    if (!Tmp.Opened() || Start < 0)
        return TFilterRunResult::Failed;
    TWavTmpFrameRange range(&Tmp, Start, End);
    const TRangeFilterResult result = Process(range);
    // Nothing written is -1, so a first write at frame 0 counts.
    const bool written = result.FirstWritten >= 0;
    // Checked before Completed, so a run that hit a store abort counts as Failed even if the
    // engine also stopped early. On both early exits Modified follows the frames written, not the
    // engine's own flag.
    if (Tmp.Aborted()) {
        Modified = written;
        return TFilterRunResult::Failed;
    }
    if (!result.Completed) {
        Modified = written;
        return TFilterRunResult::Cancelled;
    }
    Modified = result.Modified;
    return TFilterRunResult::Done;
}
