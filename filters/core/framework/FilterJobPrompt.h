#pragma once
// What a running filter job asks whoever runs it, and what it lets a viewer
// see on the way. A filter window answers with its own questions and shows
// the job's state; a run with nobody there (the remote control, the track
// processor, a batch) takes the answers of an absent user. The job knows
// nothing of windows: it only calls this interface.

#include <cstdint>

class TFilterJob;
struct TClickEvent;
enum class TClickAnswer;
enum class TFilterRunResult;

class TFilterJobPrompt {
public:
    virtual ~TFilterJobPrompt();

    // The click filter asks before each repair while its "Query" setting is
    // on: Yes repairs, No leaves the event, All repairs it and every later
    // one without asking, Cancel ends the run.
    virtual TClickAnswer AskClick(const TClickEvent &Event) = 0;
    // The FFT noise filter asks once it has learned the noise of the range,
    // while its "Query" setting is on: true goes on to reduce First..Last,
    // which the answer may change (to the whole document); false cancels
    // the run.
    virtual bool AskNoiseProfile(int32_t &First, int32_t &Last) = 0;

    // A viewer's hooks, nothing asked: the job begins and has ended (a
    // window reads the job's counters and results from Job), and the click
    // filter's counters or its last repair changed.
    virtual void JobStarted(TFilterJob &Job) { (void)Job; }
    virtual void JobEnded(TFilterJob &Job, TFilterRunResult Result)
    {
        (void)Job;
        (void)Result;
    }
    virtual void ClickStatusChanged() {}
    virtual void ClickRepaired() {}
    virtual void NoiseProfileLearned(TFilterJob &Job) { (void)Job; }
};

// The answers of a user who is not there: every click repaired, the learned
// profile applied to the range as chosen, nothing shown.
class TAbsentUserPrompt final : public TFilterJobPrompt {
public:
    TClickAnswer AskClick(const TClickEvent &Event) override;
    bool AskNoiseProfile(int32_t &First, int32_t &Last) override;
};
