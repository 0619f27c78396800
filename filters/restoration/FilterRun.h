#pragma once
// What an offline run of a restoration engine gets from its form and gives
// back: the channels to treat, progress and cancel, and the outcome.

#include <cstdint>
#include <functional>

// Channels First..Last (0 left, 1 right; a mono document is channel 0 only)
// that are selected.
struct TFilterChannels {
    int First = 0;
    int Last = 1;
    bool Selected[2] = {true, true};

    bool Treats(int Channel) const { return Channel >= First && Channel <= Last && Selected[Channel & 1]; }
};

struct TFilterRunEvents {
    // Stage says which status text the form shows (each engine numbers its
    // own); Position is the frame reached. Called every few thousand frames;
    // the form decides how often it really redraws.
    std::function<void(int Stage, int32_t Position)> OnProgress;
    // Polled right after each progress report and between expensive steps.
    std::function<bool()> Cancelled;

    void Progress(int Stage, int32_t Position) const
    {
        if (OnProgress)
            OnProgress(Stage, Position);
    }
    bool IsCancelled() const { return Cancelled && Cancelled(); }
};

struct TFilterRunResult {
    // False when the run stopped on a cancel: the range is then partly
    // processed, between FirstWritten and LastWritten.
    bool Completed = true;
    // The audio was changed (as the form reports it to the document).
    bool Modified = false;
    // Lowest and highest frame written, -1 when nothing was.
    int32_t FirstWritten = -1;
    int32_t LastWritten = -1;
};
