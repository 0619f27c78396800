#pragma once
// The track processor's processing run as an engine: for every track of the
// chosen range a private working copy of its audio (a cut of the recording,
// or a whole file in files mode) is loaded, volume-scaled, run through its
// filter chain and resampled as the track asks, and saved through the save
// driver with its tags; every step becomes a status line (and a line of the
// log file). The window only starts the run and shows its events; filter
// questions are answered as by an absent user.

#include "foundation/core/config/WavFileKind.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

struct TCfg;
struct TTrackProcessorSession;
struct TWav;

class TTrackProcessorRunEvents {
public:
    virtual ~TTrackProcessorRunEvents();
    // A status line with its date and time in front (already in the log).
    virtual void StatusLine(const QString &Line) { (void)Line; }
    // The step of the track in progress, for the middle label.
    virtual void TrackStep(const QString &Text) { (void)Text; }
    // The whole run's progress, 0..100.
    virtual void Progress(int Percent) { (void)Percent; }
    // A piece of a track was written: the window may handle its events.
    virtual void Idle() {}
    // Whether a step of a track (loading, scaling, resampling, saving) has a
    // progress window of its own, with a Cancel (the filter windows show).
    virtual bool StepWindows() const { return false; }
    // That window: shown with Caption, its percent, whether Cancel was
    // pressed since the last reset, and closed.
    virtual void StepStarted(const QString &Caption) { (void)Caption; }
    virtual void StepProgress(int Percent) { (void)Percent; }
    virtual bool StepCanceled() { return false; }
    virtual void StepResetCanceled() {}
    virtual void StepEnded() {}
    // Track Index (0-based in the session) begins.
    virtual void TrackStarted(int Index) { (void)Index; }
    // A question before the run starts (the overwrite question); a run with
    // nobody there (the session list) never asks. Default: No.
    virtual bool AskYesNo(const QString &Text)
    {
        (void)Text;
        return false;
    }
    // A filter of the chain begins on the track's Frames frames (its id and
    // the step's text), reaches frame Position, and ends: the window may show
    // the filter's own window meanwhile.
    virtual void FilterStarted(const QString &Id, const QString &Text, int32_t Frames)
    {
        (void)Id;
        (void)Text;
        (void)Frames;
    }
    virtual void FilterProgress(int32_t Position) { (void)Position; }
    virtual void FilterEnded() {}
    // A second of the shutdown count-down (60 .. 1 left).
    virtual void ShutdownTick(int SecondsLeft) { (void)SecondsLeft; }
    // Just before the power-off: whatever is unsaved must be kept now (it
    // is never discarded on anyone's behalf).
    virtual void BeforeShutdown() {}
    // Whether the RIAA plug-in of the inverse RIAA curve and the
    // equalisation can be used; without it a session that asks for either
    // is not started.
    virtual bool HasPreprocessWindows() const { return false; }
    // The equalisation curve as the pre-processing page names it (empty
    // when it has no name to show).
    virtual QString EqualizationName() const { return QString(); }
};

enum class TTrackProcessorRunResult {
    NotStarted, // refused before the first track (no tracks, no folder, No)
    Finished,   // every track of the range was tried
    Stopped     // stopped on request or by a failed step
};

class TTrackProcessorRun {
public:
    TTrackProcessorRun(TTrackProcessorSession &Session, const TCfg &Cfg, TTrackProcessorRunEvents &Events);
    ~TTrackProcessorRun();
    TTrackProcessorRun(const TTrackProcessorRun &) = delete;
    TTrackProcessorRun &operator=(const TTrackProcessorRun &) = delete;

    // The recording the tracks are cut from (not in files mode); it is only
    // read.
    TWav *Recording = nullptr;
    // The tracks to process, 0-based, inclusive; -1: all.
    int FromTrack = -1, ToTrack = -1;
    // Write every status line into LogFileName too (default: [Path] Save +
    // "Klarisonic.log").
    bool LogFile = false;
    QString LogFileName;
    // Count down and power off after a run that finished (never after one
    // that was stopped).
    bool Shutdown = false;
    // Nobody is there to answer (the session list): no questions.
    bool Unattended = false;
    // Burn the processed tracks with burner CDBurnTyp after a run that
    // finished: the named list CDListFile as it was written, or a new
    // temporary list of the tracks (the burner deletes it after loading).
    bool CDBurn = false;
    int CDBurnTyp = 0;
    QString CDListFile;
    QStringList CDBurnArgs;

    // Runs every track of the range; returns when done or stopped.
    TTrackProcessorRunResult Run();
    // Asks the run (or the count-down) to stop after the current step; safe
    // from another thread.
    void Stop() { FStopRequested = true; }
    bool StopRequested() const { return FStopRequested; }
    // The tracks that failed, and whether the last run finished without a
    // stop and without a failed track.
    int FailedTracks() const { return FFailedTracks; }
    bool Done() const { return FDone; }
    // What the last run's last status line said: done, aborted, or done
    // with the number of tracks that failed.
    const QString &EndText() const { return FEndText; }
    // Why the last run did not start (no tracks, pre-processing, folder or
    // recording missing); empty when it started or the user answered No.
    const QString &Refusal() const { return FRefusal; }
    // The shutdown count-down ran and the computer was asked to power off.
    bool ShutdownAsked() const { return FShutdownAsked; }
    // The list the last automatic burn was started with; empty when none
    // was started.
    QString CDBurnStarted() const { return FCDBurnStarted; }

    // A status line (date and time in front) to the events and the log.
    void AddStatusLine(const QString &Text);

private:
    struct TJob;
    enum class TStep { Ok, TrackFailed, RunFailed };

    bool CheckStart(TWavFileType &FileType, TWavFileFormat &FileFormat);
    void StartLog();
    void ReportTrackStep(int Index, const QString &Text);
    void StepDone();
    // The middle label while a track is copied into its working copy.
    void LoadingLabel(int64_t Copied, int64_t Total);
    // A step's own progress window, when the window shows them; its Cancel
    // stops the run (a save asks first).
    void StepWindowBegin(const QString &Caption);
    void StepWindowEnd();
    void SetProgress(int StepPercent);
    TStep ProcessRecordingTrack(int Index);
    TStep ProcessFileTrack(int Index);
    TStep ProcessJobSteps(int Index, TJob &Job);
    // The session's pre-processing changes the audio (inverse RIAA,
    // equalisation, a speed correction other than 1 : 1).
    bool PreprocessChangesAudio() const;
    // The speed correction is a step of the run.
    bool SpeedCorrection() const;
    bool PreprocessJob(int Index, TJob &Job);
    // The inverse RIAA curve (Riaa) or the equalisation through the RIAA
    // plug-in, as one step.
    bool PluginPreprocessStep(int Index, TJob &Job, bool Riaa);
    bool ScaleJob(int Index, TJob &Job, bool Start);
    bool FilterChainJob(int Index, TJob &Job);
    bool ResampleJob(int Index, TJob &Job);
    // The job's audio through the rate converter by Dest / Source in length.
    bool ResampleStore(TJob &Job, int32_t Source, int32_t Dest);
    TStep SaveJob(int Index, TJob &Job, bool SameName);
    bool Backup(int Index, const QString &Source);
    int CountSteps(int Index) const;
    void EndOfRun(bool Stopped);
    void StartCDBurn();

    TTrackProcessorSession &FSession;
    const TCfg &FCfg;
    TTrackProcessorRunEvents &FEvents;
    std::atomic<bool> FStopRequested{false};
    int FTotalSteps = 1, FStepsDone = 0, FFailedTracks = 0;
    bool FDone = false, FShutdownAsked = false;
    bool FStepWindow = false, FSaving = false;
    TWavFileType FFileType = TWavFileType::Riff;
    QString FCDBurnStarted;
    QString FEndText;
    QString FRefusal;
};

// Text with the date and time in front, as status lines and the log show it.
QString TrackProcessorStatusLine(const QString &Text);

// The shutdown count-down: Seconds on the program's clock, a tick each
// second, then the power-off through the platform's power control unless
// Cancelled answered true; BeforePowerOff runs just before it, and the
// program counts as shutting down from then on. True when the power-off was
// asked.
bool RunShutdownCountdown(int Seconds, const std::function<void(int SecondsLeft)> &OnTick,
                          const std::function<bool()> &Cancelled,
                          const std::function<void()> &BeforePowerOff = nullptr);
