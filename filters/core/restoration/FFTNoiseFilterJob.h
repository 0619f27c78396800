#pragma once
// The FFT noise filter as a filter job: the profile pass learns the noise
// of the range, then the reduce pass subtracts it. Between the passes a
// window may show the profile, ask the user and widen the range to the
// whole document. Stages: the profile pass's five phases (0..4), then
// reducing (5) or extracting (6); the profile pass fills the first half of
// the progress, the reduce pass the second.

#include "filters/core/framework/FilterJob.h"
#include "filters/core/restoration/FFTNoiseFilterRun.h"

class TFFTNoiseFilterJob final : public TFilterJob {
public:
    enum { StageReduce = 5, StageExtract = 6 };

    explicit TFFTNoiseFilterJob(const TFFTNoiseFilterSettings &Settings);

    // The two passes; a window reads the learned profile from it. After the
    // profile pass the prompt may cancel the run or change the range the
    // reduce pass covers.
    TFFTNoiseFilterRun Passes;
    // The profile pass's channel (255 in mono) and threshold percent at its
    // last report.
    int ProfileChannel() const { return FChannel; }
    int ThresholdPercent() const { return FThresholdPercent; }

protected:
    TFilterRunResult Execute(TWavTmp &Store, int32_t Start, int32_t End, const TFilterFormat &Format,
                             const TFilterJobEvents &Events) override;

private:
    int FChannel = 255;
    int FThresholdPercent = 0;
};
