#pragma once
// A restoration engine that works over its range as a whole (reading around
// its position, writing anywhere in it) as a filter job; a stop leaves what
// was written.
// The engine is the job's own, so a window that shows the run can read its
// state.

#include "filters/core/framework/FilterJob.h"
#include "filters/core/framework/FilterJobPrompt.h"
#include "filters/core/restoration/RangeFilterRun.h"
#include "filters/core/restoration/WavTmpFrameRange.h"

template <class TEngine>
class TRangeFilterJob final : public TFilterJob {
public:
    template <class TSettings>
    explicit TRangeFilterJob(const TSettings &Settings)
    {
        Engine.SetSettings(Settings);
    }

    TEngine Engine;

protected:
    TFilterRunResult Execute(TWavTmp &Store, int32_t Start, int32_t End, const TFilterFormat &Format,
                             const TFilterJobEvents &Events) override
    {
        // An engine that asks questions puts them to the run's prompt.
        if constexpr (requires(TEngine &E, TFilterJobPrompt &P) { E.BindPrompt(P); })
            Engine.BindPrompt(Events.Prompter());
        TRangeFilterEvents events;
        events.OnProgress = [&Events](int Stage, int32_t Position) { Events.Progress(Stage, Position); };
        events.OnCancelQuery = [&Events] { return Events.Cancelled(); };
        return RunOverWavTmp(
            Store, Start, End, [&](TFrameRange &Range) { return Engine.Process(Range, Format, events); },
            FModified);
    }
};
