/*
 * Runs noise learning and noise removal as one job with a single progress gauge. Execute learns
 * from Start to End and hands itself to the prompt. With Query on, the user may then stop the run
 * or change the range, and the reduce pass follows. If a pass does not complete, its reason is
 * copied to FErrorText.
 */
#include "filters/core/restoration/FFTNoiseFilterJob.h"

#include "filters/core/framework/FilterJobPrompt.h"

#include <algorithm>
#include <cmath>

TFFTNoiseFilterJob::TFFTNoiseFilterJob(const TFFTNoiseFilterSettings &Settings)
{
    Passes.Settings = Settings;
}

TFilterRunResult TFFTNoiseFilterJob::Execute(TWavTmp &Store, int32_t Start, int32_t End,
                                             const TFilterFormat &Format, const TFilterJobEvents &Events)
{
    FModified = false;
    FErrorText.clear();
    Passes.Format = Format;
    Passes.OnCancelQuery = [&Events] { return Events.Cancelled(); };
    // Each step of each phase gets its share of the first half of the gauge;
    // the position moves through the range within it.
    Passes.OnProfileProgress = [&](int Phase, int Percent, int ThresholdPercent, int Phases, int Step, int Channel) {
        const int span = 2 * std::max(Phases, 1);
        // With Phases 4 and Step 1, span is 8, lo is 12.5 rounded to 12, and hi is 25 less one,
        // 24. The next step starts at 25, so neighbouring steps do not overlap.
        const int lo = int(std::lrint(100.0 * Step / span));
        int hi = int(std::lrint((100.0 * Step + 100.0) / span));
        if (hi < 100)
            --hi;
        Events.ProgressSpan(std::clamp(lo, 0, 100), std::clamp(hi, 0, 100));
        FChannel = Channel;
        FThresholdPercent = ThresholdPercent;
        // Phase is held to 4 so that it cannot run into StageReduce, which is 5.
        Events.Progress(std::clamp(Phase, 0, 4), Start + int32_t(std::lrint(Percent / 100.0 * double(End - Start))));
    };
    if (!Passes.LearnProfile(Store, Start, End)) {
        FErrorText = Passes.ErrorText();
        return Events.Cancelled() ? TFilterRunResult::Cancelled : TFilterRunResult::Failed;
    }
    // Copies, because the prompt may change the range to reduce.
    int32_t first = Start, last = End;
    TFilterJobPrompt &prompt = Events.Prompter();
    prompt.NoiseProfileLearned(*this);
    if (Passes.Settings.Query && !prompt.AskNoiseProfile(first, last))
        return TFilterRunResult::Cancelled;
    Events.ProgressSpan(50, 100);
    const int stage = Passes.Settings.ExtractNoise ? StageExtract : StageReduce;
    Passes.OnReduceProgress = [&](int32_t Position) { Events.Progress(stage, Position); };
    const TFilterRunResult result = Passes.Reduce(Store, first, last);
    FModified = result == TFilterRunResult::Done;
    if (result == TFilterRunResult::Done)
        Events.Progress(stage, last); // the full gauge
    else
        FErrorText = Passes.ErrorText();
    return result;
}
