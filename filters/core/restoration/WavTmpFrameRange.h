#pragma once
// A range of a document's temporary wave store, as the offline filters
// process it, and the run of an engine over such a range.

#include "filters/core/restoration/FrameRange.h"
#include "filters/core/restoration/RangeFilterRun.h"

#include <functional>

class TWavTmp;
enum class TFilterRunResult;

class TWavTmpFrameRange : public TFrameRange {
public:
    TWavTmpFrameRange(TWavTmp *Tmp, int32_t Start, int32_t End);

private:
    void ReadSource(int32_t Index, int Count, TStereoFrame *Frames) override;
    void WriteSource(int32_t Index, int Count, const TStereoFrame *Frames) override;

    TWavTmp *FTmp;
};

// Runs Process over Start..End of Tmp. Done when Process completed;
// Cancelled when it did not (what it wrote stays written); Failed when the
// store could not be used. Modified tells whether the store holds frames of
// the run: after Done what Process reports, after a stop whether it wrote.
TFilterRunResult RunOverWavTmp(TWavTmp &Tmp, int32_t Start, int32_t End,
                               const std::function<TRangeFilterResult(TFrameRange &Range)> &Process, bool &Modified);
