#pragma once
// The two passes of the FFT noise filter over a range of a wave store: the
// profile pass learns the noise of a range, the reduce pass subtracts it
// from a range (the same one, or the whole document when the user says so
// between the passes). Progress and cancel reach both through callbacks.

#include "filters/core/framework/FilterRangeRun.h"
#include "filters/core/restoration/FFTNoiseFilter.h"
#include "filters/core/restoration/FFTNoiseReducer.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class TWavTmp;

class TFFTNoiseFilterRun {
public:
    TFFTNoiseFilterSettings Settings;
    TFilterFormat Format;
    TFFTNoiseProfiler Profiler;
    TFFTNoiseReducer Reducer;

    // Seed of the profile pass's random block choice; empty: from the clock.
    std::optional<uint32_t> Seed;
    TFFTNoiseProfiler::TProgressEvent OnProfileProgress;
    // Frame reached by the reduce pass.
    std::function<void(int32_t Position)> OnReduceProgress;
    // Polled during both passes; true stops the pass.
    std::function<bool()> OnCancelQuery;

    // The profiler set up from Settings and Format for StartFrame..EndFrame,
    // as the profile pass runs it.
    void SetupProfiler(int32_t StartFrame, int32_t EndFrame);
    // Learns the profile of StartFrame..EndFrame of Store. False when the
    // range is too short or the pass was cancelled (ErrorText says which).
    bool LearnProfile(TWavTmp &Store, int32_t StartFrame, int32_t EndFrame);
    // Subtracts the learned profile from StartFrame..EndFrame of Store.
    // Failed when no profile of this size and rate has been learned.
    TFilterRunResult Reduce(TWavTmp &Store, int32_t StartFrame, int32_t EndFrame);

    // Why the last pass did not complete; empty when it did.
    QString ErrorText() const { return FErrorText; }

private:
    QString FErrorText;
    bool FLearned = false;
};
