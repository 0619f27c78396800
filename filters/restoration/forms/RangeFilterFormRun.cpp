/*
 * Joins a filter form to a range engine: the form supplies the store, the frame bounds, the status
 * display and the cancel flag, and RunOverWavTmp drives the engine.
 */
#include "filters/restoration/forms/RangeFilterFormRun.h"

#include "filters/framework/FilterRangeRun.h"
#include "filters/framework/forms/KlsFilterForm.h"
#include "filters/restoration/WavTmpFrameRange.h"

TFilterRunResult RunRangeEngine(
    TFilterForm &Form, const std::function<QString(int Stage)> &Status,
    const std::function<TRangeFilterResult(TFrameRange &Range, const TRangeFilterEvents &Events)> &Process)
{
    TRangeFilterEvents events;
    // Both callbacks hold references to this call's arguments, so neither may be kept after it
    // returns.
    events.OnProgress = [&](int Stage, int32_t Position) { Form.FilterProgress(Status(Stage), Position); };
    events.OnCancelQuery = [&] { return Form.Cancelled; };
    return RunOverWavTmp(
        *Form.WavTmp, Form.StartFrame, Form.EndFrame, [&](TFrameRange &Range) { return Process(Range, events); },
        Form.Modified);
}
