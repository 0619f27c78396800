/*
 * Carries one batch file from its settings to finished tracks. BatchFileSettings gathers what the
 * run needs from the entry, the file's state and the template inis. The job's Run then opens the
 * audio, puts it into a working store, corrects the speed if asked and packs everything into
 * process parameters. RunBatchFile turns those into a session through MakeBatchFileSession and
 * lets the track processor work on it, with the events relayed back through the parameters. A
 * cancel flag and a locked pointer to the current run let Cancel reach the job at both stages.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchFileJob.h"

#include "trackproc/batch/core/KlsTrackProcessorBatchElementEntry.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchFileState.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchProcessParams.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSpeed.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorPreprocess.h"
#include "trackproc/core/KlsTrackProcessorRun.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"

#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/WavTmp.h"
#include "wavedata/core/store/WavTmpStream.h"

#include <QObject>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The run's reports go to the file's relays; nobody answers questions
// during a batch.
class TBatchRunEvents : public TTrackProcessorRunEvents {
public:
    TBatchRunEvents(QObject *Sender, TTrackProcessorBatchCfgProcessParams &Params) : FSender(Sender), FParams(Params)
    {
    }
    void StatusLine(const QString &Line) override
    {
        if (FParams.OnLog)
            FParams.OnLog(FSender, Line);
    }
    void Progress(int Percent) override
    {
        if (FParams.OnProgress)
            FParams.OnProgress(FSender, Percent);
    }
    void TrackStarted(int Index) override
    {
        if (FParams.OnAction)
            FParams.OnAction(FSender, 1, Index);
    }

private:
    QObject *FSender;
    // Held by reference, so the parameters must outlive the run; a relay that is not set is simply
    // skipped.
    TTrackProcessorBatchCfgProcessParams &FParams;
};

// Holds the loader's lock when the loader is shared.
std::unique_lock<std::mutex> LoaderLock(TTrackProcessorBatchWaveFormData *Data)
{
    // A default unique_lock owns no mutex, so the caller can write the same scope for a shared
    // loader and for one of its own.
    return Data ? std::unique_lock<std::mutex>(Data->LoaderMutex()) : std::unique_lock<std::mutex>();
}

} // namespace

TTrackProcessorBatchFileSettings BatchFileSettings(const TBatchElementEntry &Entry,
                                                   const TTrackProcessorBatchFileState &File,
                                                   const TTrackProcessorBatchFileSources &Sources)
{
    TTrackProcessorBatchFileSettings s;
    s.FileName = File.FileName;
    s.SpeedCorrection = Entry.SpeedCorrection > 0;
    // Filled in without a correction too; Run reads it only when SpeedCorrection is set.
    s.SpeedTargetRate = BatchElement::SpeedTargetRate(Entry, File.SampleRate);
    s.Resample = Entry.Resample;
    s.ResampleFrequency = Entry.ResampleFrequency;
    s.ResampleBits = Entry.ResampleBits;
    s.ResampleStereo = Entry.ResampleStereo;
    s.AudioFormat = Entry.AudioFormat;
    s.TargetPath = BatchElement::TargetFolder(Entry.Path);
    if (Sources.Templates)
        BatchTemplates::Resolve(Entry.FilterTemplate, *Sources.Templates, Sources.UserTemplate, s.Template);
    // These are pointers into the state's tracks. Deleting a track or shrinking the list before
    // the run has copied them leaves them dangling.
    s.Tracks = File.TrackData();
    s.TempPath = Sources.TempPath;
    s.TempMode = Sources.TempMode;
    s.TempLimit = Sources.TempLimit;
    return s;
}

void MakeBatchFileSession(const TTrackProcessorBatchCfgProcessParams &Params, TTrackProcessorSession &Session)
{
    const TTrackProcessorOptions &options = TrackProcessorOptions();
    // The defaults go in first, so that the assignments below win over them.
    InitTrackProcessorSession(Session, options);
    ClearPreprocessSteps(Session.Preprocess);
    Session.TargetDir = Params.TargetPath;
    Session.SampleFiles = QStringList{Params.FileName};
    Session.TrackStartNr = 1;
    Session.FilesMode = false;
    // Output: the bits are the job's own; the converter runs (and says so)
    // only for another rate or another channel mode.
    Session.Resample = Params.TargetRate != Params.SourceRate || Params.TargetStereo != Params.SourceStereo;
    Session.ResampleFrequency = Params.TargetRate;
    Session.ResampleBits = Params.TargetBits;
    Session.ResampleStereo = Params.TargetStereo;
    Session.UseOutputFormat = true;
    Session.TrackFormat = TTrackFormat(Params.AudioFormat);

    const TTrackProcessorBatchTemplate &chain = Params.Template;
    // Only a chain of exactly this one entry counts, in any letter case. A chain that holds it
    // next to other filters is taken filter by filter.
    const bool defaultChain =
        chain.Count() == 1 && chain.Filters[0].compare(BatchTemplates::Default, Qt::CaseInsensitive) == 0;
    Session.Tracks.clear();
    for (const TTrackProcessorTrackData *data : Params.Tracks) {
        TTrackProcessorTrack t = NewTrackProcessorTrack(options);
        t.FileNameOut = data->FileName;
        t.ID3v1->Assign(data->ID3v1);
        // An empty tag is switched off rather than left enabled with nothing in it.
        t.ID3v1->SetEnabled(!t.ID3v1->IsEmpty());
        t.ID3v2->Assign(data->ID3v2);
        t.ID3v2->SetEnabled(!t.ID3v2->IsEmpty());
        t.Start = data->Start;
        t.Stop = data->Stop;
        // With the default chain the track keeps the filters NewTrackProcessorTrack gave it.
        // Otherwise they are cleared first, so an empty template ends with no filters and
        // UseFilters off.
        if (!defaultChain) {
            t.Filters.clear();
            for (int f = 0; f < chain.Count(); ++f)
                t.Filters.push_back({chain.Filters[f], chain.Profiles.value(f), 1});
            t.UseFilters = !t.Filters.empty();
        }
        Session.Tracks.push_back(std::move(t));
    }
}

void RunBatchFile(TTrackProcessorBatchCfgProcessParams &Params, const TCfg &Cfg, QObject *Sender,
                  const std::function<void(TTrackProcessorRun *Run)> &Started, const std::function<bool()> &Cancelled)
{
    // Cleared before the early return, so a file without tracks does not count as failed.
    Params.Failed = false;
    TTrackProcessorSession session;
    MakeBatchFileSession(Params, session);
    if (session.Tracks.empty() || !Params.Wave)
        return;
    // The prepared store stands in for the document; it stays the caller's.
    TWav source;
    InitWav(source, Params.FileName, Params.SourceRate, Params.TargetBits, Params.SourceStereo, TWavFileType::Riff,
            TWavFileFormat::PCM, true);
    // The reset makes source the owner of a store that belongs to the caller. The release at the
    // end must therefore stay on the way out, or the store would be destroyed here and again by
    // its owner.
    source.Tmp.reset(Params.Wave);
    source.NumSamples = Params.Length;

    TBatchRunEvents events(Sender, Params);
    TTrackProcessorRun run(session, Cfg, events);
    run.Recording = &source;
    run.Unattended = true;
    run.FromTrack = 0;
    // ToTrack is inclusive and counts from 0: three tracks give 0 to 2.
    run.ToTrack = int(session.Tracks.size()) - 1;
    if (Started)
        Started(&run);
    // The run is a local object, so the caller may hold its address only between the two Started
    // calls; the one with nullptr has to come before this function returns.
    run.Run();
    if (Started)
        Started(nullptr);
    // A run that stopped early counts as failed unless Cancelled confirms the request. Without a
    // Cancelled function each unfinished run is a failure.
    Params.Failed = !run.Done() && !(Cancelled && Cancelled());
    (void)source.Tmp.release();
}

TTrackProcessorBatchFileJob::TTrackProcessorBatchFileJob(TTrackProcessorBatchFileSettings Settings, const TCfg *Cfg)
    : FSettings(std::move(Settings)), FCfg(Cfg)
{
}

TTrackProcessorBatchFileJob::~TTrackProcessorBatchFileJob() = default;

void TTrackProcessorBatchFileJob::Cancel()
{
    // The flag is set before the lock is taken. If the run is not registered yet, the Started
    // callback in Run finds the flag and stops it; if it is, FRun is stopped here. The lock also
    // keeps the run alive during Stop, since it cannot be unregistered meanwhile.
    FCancel = true;
    std::lock_guard<std::mutex> lock(FRunLock);
    if (FRun)
        FRun->Stop();
}

bool TTrackProcessorBatchFileJob::OpenStore(TWavTmp &Store, TWavLoad *Loader) const
{
    Store.Close();
    // The temporary-file settings decide whether the store gets a file name. Loader is nullptr for
    // a store that Run fills itself.
    const bool files = UseTempFileStore(FSettings.TempMode, FSettings.TempLimit);
    const QString name = files ? MakeTempFileName(FSettings.TempPath, QStringLiteral(".tmp")) : QString();
    return Store.Open(name, Loader, false);
}

TTrackProcessorBatchFileJob::TResult TTrackProcessorBatchFileJob::Run()
{
    // Cleared at each start, so a job that was cancelled can be run again.
    FCancel = false;
    // Without a page's loader the job reads the file on its own; the owner
    // frees that loader after the store that reads it.
    QObject owner;
    TWavLoad *loader = Data ? Data->Loader : nullptr;
    if (!loader) {
        TTrackProcessorBatchFileState file;
        file.FileName = FSettings.FileName;
        if (file.Open(&owner, loader) != oaOpened)
            return TResult::LoadFailed;
    }
    int32_t frames, rate;
    int bits;
    bool stereo;
    auto wave = std::make_unique<TWavTmp>();
    {
        // One lock covers both the format and the opening of the store, so no other holder of the
        // loader's lock comes in between.
        const auto lock = LoaderLock(Data);
        // Frame positions are 32-bit here, so a longer recording is cut to INT32_MAX frames.
        frames = int32_t(std::min<int64_t>(loader->NumSamples(), INT32_MAX));
        rate = loader->Frequency();
        bits = loader->BitsPerSample();
        stereo = loader->Stereo();
        if (!OpenStore(*wave, loader))
            return TResult::StoreFailed;
    }

    // The ranges are scaled below, so the job works on copies and the file's own tracks keep their
    // positions.
    std::vector<std::unique_ptr<TTrackProcessorTrackData>> tracks;
    for (const TTrackProcessorTrackData *t : FSettings.Tracks) {
        tracks.push_back(std::make_unique<TTrackProcessorTrackData>());
        tracks.back()->Assign(t);
    }
    // The frames the tracks are cut from (after the speed correction).
    int32_t processFrames = frames;
    if (FSettings.SpeedCorrection) {
        // The correction needs a second store, because it reads from the first while writing.
        auto corrected = std::make_unique<TWavTmp>();
        if (!OpenStore(*corrected, nullptr))
            return TResult::StoreFailed;
        if (OnAction)
            OnAction(0, 0);
        const int target = FSettings.SpeedTargetRate;
        processFrames = BatchSpeed::ResampleInto(
            *wave, *corrected, frames, rate, target,
            [this](int Percent) {
                if (OnProgress)
                    OnProgress(Percent);
                if (OnIdle)
                    OnIdle();
            },
            [this] { return FCancel.load(); });
        // Only now may the uncorrected store go: ResampleInto has finished reading it.
        wave = std::move(corrected);
        const double ratio = double(target) / rate;
        // With 44100 to 48000 the ratio is about 1.0884: a track ending at 999 now ends at 1088 -
        // 1 = 1087, and the next one, from 1000, starts at 1088. Negative positions stay as they
        // are.
        for (auto &t : tracks) {
            t->Start = t->Start < 0 ? t->Start : int32_t(std::lround(t->Start * ratio));
            // The end scales as the next track's start does, so tracks that
            // touched still touch (no frame lost or doubled at a cut); one
            // that reached the recording's end reaches the corrected audio's end.
            if (t->Stop >= frames - 1)
                t->Stop = processFrames - 1;
            else if (t->Stop >= 0)
                t->Stop = std::min(int32_t(std::lround((t->Stop + 1) * ratio)) - 1, processFrames - 1);
        }
        // A cancelled correction may have left a partial store, so nothing is cut from it.
        if (FCancel)
            return TResult::Cancelled;
    }

    TTrackProcessorBatchCfgProcessParams params;
    for (const auto &t : tracks)
        params.Tracks.push_back(t.get());
    params.FileName = FSettings.FileName;
    // The file's rate, also after a speed correction. Without output resampling source and target
    // are then equal, and MakeBatchFileSession leaves the converter off.
    params.SourceRate = rate;
    params.SourceStereo = stereo;
    params.TargetRate = FSettings.Resample ? FSettings.ResampleFrequency : rate;
    params.TargetBits = FSettings.Resample ? FSettings.ResampleBits : bits;
    params.TargetStereo = FSettings.Resample ? FSettings.ResampleStereo : stereo;
    params.Template = FSettings.Template;
    params.AudioFormat = FSettings.AudioFormat;
    params.TargetPath = FSettings.TargetPath;
    // A borrowed pointer: wave keeps the store and must outlive the processing.
    params.Wave = wave.get();
    params.Length = processFrames;
    params.OnProgress = [this](QObject *, int Percent) {
        if (OnProgress)
            OnProgress(Percent);
    };
    params.OnAction = [this](QObject *, int Kind, int Track) {
        if (OnAction)
            OnAction(Kind, Track);
    };
    params.OnLog = [this](QObject *, const QString &Line) {
        if (OnLog)
            OnLog(Line);
    };
    if (OnProcessFile)
        OnProcessFile(Sender, params);
    else if (FCfg)
        RunBatchFile(params, *FCfg, Sender, [this](TTrackProcessorRun *Run) {
            // The run is registered and unregistered under the lock that Cancel takes. The flag is
            // checked again for a cancel that came before there was a run to stop.
            std::lock_guard<std::mutex> lock(FRunLock);
            FRun = Run;
            if (Run && FCancel)
                Run->Stop();
        }, [this] { return FCancel.load(); });
    // Checked before Failed, so a request to stop decides the result even if the run also reported
    // a failure.
    if (FCancel)
        return TResult::Cancelled;
    return params.Failed ? TResult::Failed : TResult::Done;
}
