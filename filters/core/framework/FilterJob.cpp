/*
 * Wraps the work of a job in its begin and end notices, and runs a block engine over a range by
 * joining the range runner's callbacks to the job's events. Run is the entry point, and Execute
 * does the work between the two notices.
 */
#include "filters/core/framework/FilterJob.h"

#include "filters/core/framework/FilterJobPrompt.h"

TFilterJobPrompt &TFilterJobEvents::Prompter() const
{
    // Static because a reference to it is returned; events without a prompt share this one object.
    static TAbsentUserPrompt absent;
    return Prompt ? *Prompt : absent;
}

TFilterJob::~TFilterJob() = default;

TFilterRunResult TFilterJob::Run(TWavTmp &Store, int32_t Start, int32_t End, const TFilterFormat &Format,
                                 const TFilterJobEvents &Events)
{
    TFilterJobPrompt &prompt = Events.Prompter();
    prompt.JobStarted(*this);
    const TFilterRunResult result = Execute(Store, Start, End, Format, Events);
    prompt.JobEnded(*this, result);
    return result;
}

TBlockFilterJob::TBlockFilterJob(std::unique_ptr<TFilterEngine> Engine, int BlockFrames)
    : FEngine(std::move(Engine))
    , FBlockFrames(BlockFrames)
{
}

TBlockFilterJob::~TBlockFilterJob() = default;

TFilterRunResult TBlockFilterJob::Execute(TWavTmp &Store, int32_t Start, int32_t End, const TFilterFormat &Format,
                                          const TFilterJobEvents &Events)
{
    TFilterRangeRun run(*FEngine, Format);
    run.BlockFrames = FBlockFrames;
    run.OnProgress = [&](int32_t Position) { Events.Progress(0, Position); };
    run.OnCancelQuery = [&] { return Events.Cancelled(); };
    const TFilterRunResult result = run.Run(Store, Start, End);
    // Copied before the local runner goes away, whatever the result, since a cancelled run may
    // already have written frames.
    FModified = run.Modified();
    return result;
}
