#pragma once
// A restoration engine that works over its range as a whole (reading around
// its position, writing anywhere in the range), run from its form: progress
// and cancel through the form, every overwritten frame kept aside first, and
// the range put back as it was when the run stops.

#include "filters/restoration/RangeFilterRun.h"

#include <QString>

#include <functional>

class TFilterForm;
class TFrameRange;
enum class TFilterRunResult;

// Runs Process over StartFrame..EndFrame of the form's store and sets the
// form's Modified; Status gives the status text of each stage the engine
// reports.
TFilterRunResult RunRangeEngine(
    TFilterForm &Form, const std::function<QString(int Stage)> &Status,
    const std::function<TRangeFilterResult(TFrameRange &Range, const TRangeFilterEvents &Events)> &Process);
