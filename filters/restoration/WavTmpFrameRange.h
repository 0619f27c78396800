#pragma once
// A range of a document's temporary wave store, as the offline filters
// process it.

#include "filters/restoration/FrameRange.h"

class TWavTmp;

class TWavTmpFrameRange : public TFrameRange {
public:
    TWavTmpFrameRange(TWavTmp *Tmp, int32_t Start, int32_t End);

private:
    void ReadSource(int32_t Index, int Count, TStereoFrame *Frames) override;
    void WriteSource(int32_t Index, int Count, const TStereoFrame *Frames) override;

    TWavTmp *FTmp;
};
