#pragma once
// A range of a document's temporary wave store, as the offline filters
// process it, and the run of an engine over such a range that a cancel
// undoes.

#include "filters/core/restoration/FrameRange.h"
#include "filters/core/restoration/RangeFilterRun.h"

#include <functional>

class TFilterRangeBackup;
class TWavTmp;
enum class TFilterRunResult;

class TWavTmpFrameRange : public TFrameRange {
public:
    // With a Backup, every frame is kept there before its first write.
    TWavTmpFrameRange(TWavTmp *Tmp, int32_t Start, int32_t End, TFilterRangeBackup *Backup = nullptr);

private:
    void ReadSource(int32_t Index, int Count, TStereoFrame *Frames) override;
    void WriteSource(int32_t Index, int Count, const TStereoFrame *Frames) override;

    TWavTmp *FTmp;
    TFilterRangeBackup *FBackup;
};

// Runs Process over Start..End of Tmp, every overwritten frame kept aside
// first. Done when Process completed; Cancelled when it did not, and the
// range then holds its frames of before again; Failed when the store or the
// copy could not be used. Modified tells whether the store holds frames of
// the run: after Done what Process reports, after a cancel only when the
// range could not be put back.
TFilterRunResult RunOverWavTmp(TWavTmp &Tmp, int32_t Start, int32_t End,
                               const std::function<TRangeFilterResult(TFrameRange &Range)> &Process, bool &Modified);
