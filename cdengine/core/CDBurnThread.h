#pragma once
// The burn thread: writes an audio CD disc-at-once (cue sheet, then one
// stream from the first pregap to the lead-out) or track-at-once (each
// track written and closed, then the session), with simulation, power
// calibration, buffer throttling and cancel. It reports every step through
// its event poster, so the drive's events fire on the main thread, and its
// last report is always the job's result.
//
// Every wait is bounded: a WRITE the drive answers with "long write in
// progress" is repeated for at most a minute, the wait for room in the
// drive's buffer ends after a minute, and both end at once on cancel. A
// drive that stops answering ends the job with Err_CommandTimeout; the
// closing commands, which could only time out too, are then left out.
// Every failed command adds a status line that names it and the drive's
// sense data, so the log says what happened.

#include "cdengine/core/CDBurnTypes.h"
#include "cdengine/core/SCSITypes.h"
#include "cdengine/core/CdBurnEventPoster.h"

#include <QThread>

#include <atomic>
#include <functional>

class TCDBurnAudioTracks;
class TTxtRscAbstract;

// A thread of the burner: an exception that escapes its work is shown on
// the main thread through the handler the program installs.
class TCDBurnThreadBase : public QThread {
public:
    explicit TCDBurnThreadBase(QObject *Owner = nullptr);
    ~TCDBurnThreadBase() override;

    // The program's exception display, called on the main thread.
    static void SetExceptionHandler(std::function<void(const QString &What)> Handler);
    virtual void HandleException(const QString &What);

protected:
    TCDBurnEventPoster *Poster() const { return FPoster; }

private:
    TCDBurnEventPoster *FPoster;
};

// Where the thread's reports go (bound by the device).
struct TCDBurnOutputs {
    TCDStatusEvent Status;
    TCDBufferStatusEvent BufferStatus;
    TCDProgressEvent TotalProgress;
    TCDProgressEvent TrackProgress;
    TCDBurnResultEvent Result;
};

class TCDBurnThread : public TCDBurnThreadBase {
public:
    // Texts may be null: status lines are then the keys themselves. The
    // tracks must not change while the job runs.
    TCDBurnThread(const TCDBurnerInfo &Drive, const TTxtRscAbstract *Texts, TCDBurnAudioTracks *Tracks,
                  const TBurnSettings &Settings, QObject *Owner = nullptr);
    ~TCDBurnThread() override;

    TCDBurnOutputs Outputs;

    // From the main thread: the first call posts "btCanceling".
    void Cancel();
    bool Cancelled() const { return FCancelled; }
    QString Translate(const QString &Key) const;

    // Bounds of the waits, in milliseconds of the process clock.
    static constexpr int LongWriteLimitMs = 60000;
    static constexpr int BufferWaitLimitMs = 60000;

protected:
    void run() override;

private:
    bool BurnDiscAtOnce();
    bool BurnTrackAtOnce();

    void PostStatus(const QString &Text);
    void PostBufferStatus(int Size, int Free);
    void PostTotalProgress(int Percent);
    void PostTrackProgress(int Percent);
    void PostResult(TScsiError Error);
    // Everything written: track and total at 100, and the buffer shown full
    // (its last length, nothing free) like the other gauges.
    void PostAllWritten();
    QString TrackLine(int Session, int Track, int Lba, const QString &Name) const;

    // Command wrappers: each stores its error as the last one and is true
    // on success.
    bool Store(TScsiError Error);
    bool UnitReady();
    void WaitUntilReady();
    bool SetWriteMode();
    // The write parameters set (and, when asked, the drive ready again), then
    // the laser calibrated unless simulating; false on a failure or cancel.
    bool PrepareToWrite(bool ThenUnitReady);
    bool PowerCalibration();
    bool SendCueSheet(const uint8_t *Sheet, int Size);
    bool GetNextWritable(int &Session, int &Track, int &Address, int &FreeBlocks);
    bool GetBufferCapacity(int &Length, int &Free);
    bool WriteSectors(int Lba, int Sectors, const uint8_t *Buffer, int Bytes);
    bool SyncCache();
    bool CloseTrack(int Track);
    bool CloseSession();
    // After each WRITE: reports the buffer and waits while it is full.
    void BufferThrottle();

    TCDBurnerInfo FDrive;
    TBurnSettings FSettings;
    TCDBurnAudioTracks *FTracks;
    const TTxtRscAbstract *FTexts;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FCancelPosted{false};
    TScsiError FLastError = TScsiError::Err_None;
    // The drive stopped answering: further commands would only time out.
    bool FSilent = false;
    TScsiRequestContext FContext;
    int FLastBufferLength = 0;
};
