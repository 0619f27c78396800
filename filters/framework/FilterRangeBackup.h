#pragma once
// The frames of a range of a wave store that a filter run overwrites, kept
// aside so that a run that stops can put the range back as it was. A store
// block that still reads from its source when the run first writes into it
// needs no copy: its frames are read from the source again. Of any other
// block the frames are copied before their first write, in memory or in a
// temporary file as the settings say.
//
// The writes may come in any order and overlap: per store block the copy
// reaches from the block's first frame in the range up to the furthest frame
// written so far, so a run that writes forward block by block copies each
// frame once and reads nothing twice, and one that goes back and forth
// copies each frame at most once.

#include "devices/core/WavType.h"

#include <cstdint>
#include <memory>
#include <vector>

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
    // Frames Position .. Position + Count - 1, all inside the range, are
    // about to be overwritten. Frames, when given, holds what the store holds
    // there now, so they need not be read again.
    void Keep(int32_t Position, int Count, const TStereoFrame *Frames = nullptr);
    // Writes back every frame written since Begin; true when the range holds
    // its frames of before again (false when the source could not be read or
    // the store or the copy failed).
    bool Restore();
    // The store or the copy failed while frames were kept.
    bool Aborted() const;

private:
    struct TBlock {
        // The first frame not yet kept; -1 while the run has not written
        // into the block.
        int32_t Kept = -1;
        bool FromSource = false;
    };
    // Copies frames From .. To - 1 of the store into the copy; the part from
    // Position on comes from Frames when given.
    void Copy(int32_t From, int32_t To, int32_t Position, const TStereoFrame *Frames);
    // Count frames of the store's source from First on; silence past its end.
    bool ReadSource(int32_t First, int Count, TStereoFrame *Frames);

    TWavTmp *FStore = nullptr;
    std::unique_ptr<TWavTmp> FCopy;
    int32_t FStart = 0;
    int32_t FEnd = -1;
    int FFirstBlock = 0;
    std::vector<TBlock> FBlocks;
    std::vector<TStereoFrame> FBuffer;
};
