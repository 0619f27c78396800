#pragma once
// The frames of a range of a wave store that a filter run overwrites, kept
// aside so that a run that stops can put the range back as it was. The copy
// holds references to the blocks the range reads from (see the store's block
// map), so it costs nothing per frame: the run writes its output into other
// blocks while the copy holds the old ones, and putting the range back hands
// the references back.

#include "devices/core/WavType.h"

#include <cstdint>
#include <memory>

class TWavTmp;

class TFilterRangeBackup {
public:
    TFilterRangeBackup();
    ~TFilterRangeBackup();
    TFilterRangeBackup(const TFilterRangeBackup &) = delete;
    TFilterRangeBackup &operator=(const TFilterRangeBackup &) = delete;

    // Ready for a run over StartFrame..EndFrame (inclusive) of Store; false
    // when the store is not open, the range starts before frame 0, or the
    // copy cannot be opened.
    bool Begin(TWavTmp &Store, int32_t StartFrame, int32_t EndFrame);
    // Frames Position .. Position + Count - 1 are about to be overwritten.
    // The copy holds the whole range from Begin on, so nothing is needed.
    void Keep(int32_t Position, int Count, const TStereoFrame *Frames = nullptr);
    // Puts the range back as it was at Begin; true when it holds its frames
    // of before again (false when the store or the copy failed).
    bool Restore();
    // The store or the copy failed while frames were kept.
    bool Aborted() const;

private:
    TWavTmp *FStore = nullptr;
    std::unique_ptr<TWavTmp> FCopy;
    int32_t FStart = 0;
    int32_t FEnd = -1;
};
