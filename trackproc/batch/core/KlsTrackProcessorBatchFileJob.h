#pragma once
// The processing of one batch file without any window: the file's audio
// into a working store (speed-corrected when the file asks for it, the
// tracks' ranges scaled with it), a track-processor session built from the
// file's settings, its tracks and its filter template, and the track
// processor's run over it. The settings come from the file's entry and
// state; the batch's windows only edit entries and show the events.

#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct TBatchElementEntry;
struct TCfg;
class QObject;
class TCustomIniFile;
struct TTrackProcessorBatchFileState;
class TTrackProcessorBatchWaveFormData;
struct TTrackProcessorBatchCfgProcessParams;
class TWavLoad;
class TTrackProcessorRun;
class TTrackProcessorTrackData;
struct TTrackProcessorSession;
class TWavTmp;

// What one file's run needs to know of the file's settings.
struct TTrackProcessorBatchFileSettings {
    QString FileName;
    // Speed correction: the file plays at SpeedTargetRate instead of its own rate.
    bool SpeedCorrection = false;
    int SpeedTargetRate = 0;
    // Output resampling; without it the file's rate, bits and channels stay.
    bool Resample = false;
    int ResampleFrequency = 44100;
    int ResampleBits = 16;
    bool ResampleStereo = true;
    // Index in the track processor's output format list (0 WAV).
    int AudioFormat = 0;
    // Target folder with its trailing "/".
    QString TargetPath;
    // The resolved filter chain; "(default)" alone keeps the track
    // processor's own chain for new tracks.
    TTrackProcessorBatchTemplate Template;
    // The tracks in order: output name, range in the file (end inclusive)
    // and tags. Not owned.
    std::vector<const TTrackProcessorTrackData *> Tracks;
    // The working store: in memory or in a temporary file, as the program's
    // temporary-file settings say.
    QString TempPath;
    int TempMode = 0;
    int TempLimit = 0;
};

// Where a file's run finds what its entry names: the stored filter
// templates (the program ini), the entry's own chain for its "(user)"
// choice, and the program's working-store settings. The inis are not owned.
struct TTrackProcessorBatchFileSources {
    TCustomIniFile *Templates = nullptr;
    TCustomIniFile *UserTemplate = nullptr;
    QString TempPath;
    int TempMode = 0;
    int TempLimit = 0;
};

// The settings one file's run takes from its entry and its state: the
// speed choice's target rate at the file's rate, the output's resampling
// and format, the target folder, the template the entry names (resolved
// from Sources) and the state's tracks (which must outlive the settings).
TTrackProcessorBatchFileSettings BatchFileSettings(const TBatchElementEntry &Entry,
                                                   const TTrackProcessorBatchFileState &File,
                                                   const TTrackProcessorBatchFileSources &Sources);

// The session the track processor runs for a prepared file: its defaults,
// the file's output settings and a track per batch track with its range,
// name and tags, and unless the template is "(default)" alone, the
// template's chain on every track. Nothing of the pre-processing acts: the
// batch hands the audio over prepared.
void MakeBatchFileSession(const TTrackProcessorBatchCfgProcessParams &Params, TTrackProcessorSession &Session);

// Runs the track processor over a prepared file (Params.Wave, Length
// frames) with Cfg; Started hears of the run before it begins and with
// nullptr after it, so it can be stopped meanwhile. Sets Params.Failed when
// the run did not finish well, unless Cancelled says it was stopped on request.
void RunBatchFile(TTrackProcessorBatchCfgProcessParams &Params, const TCfg &Cfg, QObject *Sender,
                  const std::function<void(TTrackProcessorRun *Run)> &Started = nullptr,
                  const std::function<bool()> &Cancelled = nullptr);

class TTrackProcessorBatchFileJob {
public:
    enum class TResult {
        Done,        // every track was made (or there was none)
        Failed,      // a track could not be made (the run's lines say why)
        Cancelled,   // stopped on request
        LoadFailed,  // the file could not be opened
        StoreFailed  // no working store could be made
    };

    // Cfg is the program's configuration the run saves with; nullptr when
    // OnProcessFile takes the prepared file instead.
    TTrackProcessorBatchFileJob(TTrackProcessorBatchFileSettings Settings, const TCfg *Cfg);
    ~TTrackProcessorBatchFileJob();
    TTrackProcessorBatchFileJob(const TTrackProcessorBatchFileJob &) = delete;
    TTrackProcessorBatchFileJob &operator=(const TTrackProcessorBatchFileJob &) = delete;

    // The file's shared loader, when a page holds it open (read under its
    // lock); without it the job opens the file itself.
    TTrackProcessorBatchWaveFormData *Data = nullptr;
    // The events' sender.
    QObject *Sender = nullptr;

    // Progress of the current step, 0..100.
    std::function<void(int Percent)> OnProgress;
    // Kind 0: the speed correction begins; kind 1: track Track (0-based) begins.
    std::function<void(int Kind, int Track)> OnAction;
    // The run's status lines.
    std::function<void(const QString &Line)> OnLog;
    // Called between blocks of the speed correction, so a caller on the
    // window's thread can keep it answering (and cancel).
    std::function<void()> OnIdle;
    // When set, it takes the prepared file in place of the track
    // processor's run.
    std::function<void(QObject *Sender, TTrackProcessorBatchCfgProcessParams &Params)> OnProcessFile;

    TResult Run();
    // Ends the run after its current step; safe from another thread and
    // from inside the events.
    void Cancel();
    bool Cancelled() const { return FCancel.load(); }

private:
    bool OpenStore(TWavTmp &Store, TWavLoad *Loader) const;

    const TTrackProcessorBatchFileSettings FSettings;
    const TCfg *FCfg;
    std::atomic<bool> FCancel{false};
    std::mutex FRunLock;
    TTrackProcessorRun *FRun = nullptr;
};
