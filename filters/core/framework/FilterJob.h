#pragma once
// The offline work of a filter, made from its settings: runs over a frame
// range of a wave store and reports through callbacks, so the same job runs
// headless (the track processor, the batch run, the remote control) or
// under a filter window that shows its progress. A job knows nothing of
// windows or texts: it reports stages that its descriptor names.

#include "filters/core/framework/FilterEngine.h"
#include "filters/core/framework/FilterRangeRun.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TFilterJobPrompt;
class TWavTmp;

struct TFilterJobEvents {
    // Stage: which part of the run (the descriptor names each stage's
    // status text); Position: the frame reached.
    std::function<void(int Stage, int32_t Position)> OnProgress;
    // Asked after each progress report; true stops the run where it is (what
    // was processed stays written).
    std::function<bool()> OnCancelQuery;
    // A run in passes: the percent span of the whole run that the reports
    // until the next call fill.
    std::function<void(int Low, int High)> OnProgressSpan;
    // Who answers the job's questions and sees its state; none: the answers
    // of an absent user.
    TFilterJobPrompt *Prompt = nullptr;

    void Progress(int Stage, int32_t Position) const
    {
        if (OnProgress)
            OnProgress(Stage, Position);
    }
    bool Cancelled() const { return OnCancelQuery && OnCancelQuery(); }
    void ProgressSpan(int Low, int High) const
    {
        if (OnProgressSpan)
            OnProgressSpan(Low, High);
    }
    TFilterJobPrompt &Prompter() const;
};

class TFilterJob {
public:
    virtual ~TFilterJob();

    // Processes frames Start..End (inclusive) of Store in Format; the
    // prompt of Events sees the job begin and end.
    TFilterRunResult Run(TWavTmp &Store, int32_t Start, int32_t End, const TFilterFormat &Format,
                         const TFilterJobEvents &Events);
    // The store holds frames of the last run.
    bool Modified() const { return FModified; }
    // Why the last run failed, in words for the user; empty when it did not
    // or when the store itself failed.
    QString ErrorText() const { return FErrorText; }

protected:
    virtual TFilterRunResult Execute(TWavTmp &Store, int32_t Start, int32_t End, const TFilterFormat &Format,
                                     const TFilterJobEvents &Events) = 0;

    bool FModified = false;
    QString FErrorText;
};

// A block engine under the range runner, reporting stage 0.
class TBlockFilterJob final : public TFilterJob {
public:
    explicit TBlockFilterJob(std::unique_ptr<TFilterEngine> Engine, int BlockFrames = 4096);
    ~TBlockFilterJob() override;

    TFilterEngine &Engine() { return *FEngine; }

protected:
    TFilterRunResult Execute(TWavTmp &Store, int32_t Start, int32_t End, const TFilterFormat &Format,
                             const TFilterJobEvents &Events) override;

private:
    std::unique_ptr<TFilterEngine> FEngine;
    int FBlockFrames;
};
