#pragma once
// What an engine that works over a frame range (reading around its position
// and writing behind it, so no block-by-block engine) gets from its form and
// gives back: progress and cancel, and the outcome of the run.

#include <cstdint>
#include <functional>

class TFrameRange;

struct TRangeFilterEvents {
    // Stage says which status text the form shows (each engine numbers its
    // own); Position is the frame reached. Called every few thousand frames;
    // the form decides how often it really redraws.
    std::function<void(int Stage, int32_t Position)> OnProgress;
    // Asked right after each progress report and between expensive steps;
    // true stops the run.
    std::function<bool()> OnCancelQuery;

    void Progress(int Stage, int32_t Position) const
    {
        if (OnProgress)
            OnProgress(Stage, Position);
    }
    bool Cancelled() const { return OnCancelQuery && OnCancelQuery(); }
};

// Counts the steps of a loop and tells when the next look at progress and
// cancel is due: every 4096 steps.
class TProgressSteps {
public:
    bool Due()
    {
        if (++FSteps < 4096)
            return false;
        FSteps = 0;
        return true;
    }

private:
    int FSteps = 0;
};

struct TRangeFilterResult {
    // False when the run stopped on a cancel: the range is then processed
    // in part, never beyond FirstWritten..LastWritten, and the caller puts
    // that span back.
    bool Completed = true;
    // The audio was changed (as the form reports it to the document).
    bool Modified = false;
    // Lowest and highest frame written, -1 when nothing was.
    int32_t FirstWritten = -1;
    int32_t LastWritten = -1;
};

// The outcome of a run that wrote into Range.
TRangeFilterResult RangeFilterResult(const TFrameRange &Range, bool Completed, bool Modified);
