#pragma once
// Runs a filter engine over a frame range of a wave store, block by block:
// reads a block, lets the engine change it, keeps the samples of the
// channels that are not selected, writes it back. Between blocks it reports
// the position (at most every ProgressInterval ms) and asks whether to stop.
// A stop is cooperative: the blocks processed so far stay written (the
// editor's undo entry, taken before the run, holds the range as it was).

#include "filters/core/framework/FilterEngine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TWavTmp;

enum class TFilterRunResult {
    Done,      // every frame of the range was processed
    Cancelled, // stopped on request; the frames processed so far stay written
    Failed     // the store or the copy of the range could not be used
};

class TFilterRangeRun {
public:
    TFilterRangeRun(TFilterEngine &Engine, const TFilterFormat &Format);
    ~TFilterRangeRun();
    TFilterRangeRun(const TFilterRangeRun &) = delete;
    TFilterRangeRun &operator=(const TFilterRangeRun &) = delete;

    // Frames per engine call and per progress poll, unless the engine needs
    // its own count.
    int BlockFrames = 4096;
    // True: blocks stop at EndFrame, and past it (an engine with a sample
    // delay) each block is the single frame P, as the plug-in hosts feed
    // their plug-ins.
    bool SingleFramesPastEnd = false;
    // Least time between two progress reports, in milliseconds of the clock.
    int ProgressInterval = 20;
    // Before a block: the first frame of the block.
    std::function<void(int32_t Position)> OnProgress;
    // Asked after each progress report and once after the last block; true
    // stops the run where it is.
    std::function<bool()> OnCancelQuery;

    // Processes frames StartFrame..EndFrame (inclusive) of Store; an empty
    // range (EndFrame < StartFrame) is done at once. An engine with a sample
    // delay is fed frames past EndFrame (from the store, silence past the
    // document's end, or the document continued where the engine asks for
    // it) and its output is written back in line with its input;
    // its lead-in frames before StartFrame are read, never written.
    TFilterRunResult Run(TWavTmp &Store, int32_t StartFrame, int32_t EndFrame);
    // The store holds frames of this run (also after a stop past the first
    // block).
    bool Modified() const { return FModified; }

    // Writes a processed block as a filter form's WriteFrame does: in mono the
    // right sample becomes the left one; unless both channels are selected,
    // the samples of the channels not selected come from Stored.
    static void KeepUnselected(const TFilterFormat &Format, const TStereoFrame *Stored, TStereoFrame *Frames,
                               int Count);

private:
    bool Cancelled() const { return OnCancelQuery && OnCancelQuery(); }
    // The frames of the block at First that lie past the document's end,
    // predicted from the document's last frames.
    void ContinuePastEnd(TWavTmp &Store, int64_t First, int Count);

    TFilterEngine &FEngine;
    TFilterFormat FFormat;
    bool FModified = false;
    std::vector<TStereoFrame> FStored, FWork;
    std::vector<TStereoFrame> FPastEnd; // the continuation, from the end on
};
