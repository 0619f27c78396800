/*
 * Takes a session's tracks one after another through loading, pre-processing, volume scaling,
 * filters, resampling and saving, and reports each step to the events object and the log. Run
 * checks the start, counts the steps for the progress bar and hands each track to the recording or
 * the file path. Both copy the audio into a TJob, send it through ProcessJobSteps and end in
 * SaveJob, except that a file whose audio stays unchanged is re-tagged or copied without decoding.
 * FStopRequested is shared by all of them: a Cancel or a failure sets it, and the loops and steps
 * poll it.
 */
#include "trackproc/core/KlsTrackProcessorRun.h"

#include "editor/core/PreProcessPlugin.h"

#include "editor/core/KlsLoudness.h"
#include "editor/core/PreProcessSteps.h"
#include "editor/core/VolumeTools.h"
#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterJob.h"
#include "filters/core/framework/FilterRegistry.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsShutdownComputer.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "platform/core/UnattendedDialogService.h"
#include "saving/core/FileTagCopy.h"
#include "saving/core/SaveDriver.h"
#include "saving/core/SaveProgress.h"
#include "trackproc/core/KlsCDBurnerLink.h"
#include "trackproc/core/KlsTrackProcessorCDBurn.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/WavTmp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QObject>

#include <cmath>
#include <vector>

TTrackProcessorRunEvents::~TTrackProcessorRunEvents() = default;

namespace {

QString Tx(const char *Key)
{
    return TrackProcessorText(QLatin1String(Key));
}

// Counted in frames, not bytes. It also sets how often a copy looks for a stop: 65536 frames are
// about 1.5 s at 44100 Hz.
constexpr int CopyChunk = 65536;

} // namespace

// A track's private working copy: its own store, freed with the job.
struct TTrackProcessorRun::TJob {
    TWav Wav;
    bool Processed = false;

    bool Open(int32_t Frequency, int32_t Bits, bool Stereo)
    {
        // The working copy has at least 16 bits, so an 8-bit source is processed as 16 while 24
        // stays 24.
        InitWav(Wav, QString(), Frequency, std::max<int32_t>(16, Bits), Stereo, TWavFileType::None,
                TWavFileFormat::PCM, true);
        return Wav.Tmp && OpenWaveTempBuffer(Wav.Tmp.get(), nullptr);
    }
};

TTrackProcessorRun::TTrackProcessorRun(TTrackProcessorSession &Session, const TCfg &Cfg,
                                       TTrackProcessorRunEvents &Events)
    : FSession(Session), FCfg(Cfg), FEvents(Events)
{
}

TTrackProcessorRun::~TTrackProcessorRun() = default;

QString TrackProcessorStatusLine(const QString &Text)
{
    return QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat) + QLatin1Char(' ') + Text;
}

// The event gets the line whether or not a log is kept. The log is opened and closed for each
// line, so what was written before is already in the file if the run breaks off.
void TTrackProcessorRun::AddStatusLine(const QString &Text)
{
    const QString line = TrackProcessorStatusLine(Text);
    FEvents.StatusLine(line);
    if (!LogFile)
        return;
    QFile log(LogFileName);
    if (log.open(QIODevice::Append | QIODevice::Text) || log.open(QIODevice::WriteOnly | QIODevice::Text))
        log.write((line + QLatin1Char('\n')).toUtf8());
}

// Settles the log's name even when no log is wanted. With an empty SavePath the name is relative
// to the current folder. Truncating means the file holds one run and not a history.
void TTrackProcessorRun::StartLog()
{
    if (LogFileName.isEmpty()) {
        QString folder = FCfg.SavePath;
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        LogFileName = folder + QStringLiteral("Klarisonic.log");
    }
    if (!LogFile)
        return;
    QFile log(LogFileName);
    if (log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        log.write("Klarisonic Track Processor LOGFILE\n\n");
}

// Names the track by its file or, without one, by prefix and number: "track", index 2 and a start
// number of 1 give "track0003 : ".
void TTrackProcessorRun::ReportTrackStep(int Index, const QString &Text)
{
    const TTrackProcessorTrack &track = FSession.Tracks[size_t(Index)];
    QString prefix;
    if (!track.FileName.isEmpty())
        prefix = track.FileName + QStringLiteral(" : ");
    else
        prefix = FSession.TrackPrefix.trimmed() +
                 QStringLiteral("%1").arg(Index + FSession.TrackStartNr, 4, 10, QLatin1Char('0')) +
                 QStringLiteral(" : ");
    FEvents.TrackStep(prefix + Text);
    AddStatusLine(prefix + Text);
}

void TTrackProcessorRun::LoadingLabel(int64_t Copied, int64_t Total)
{
    // 65536 of 200000 frames show as 33%. The lower limit of 1 for the total avoids a division by
    // zero.
    FEvents.TrackStep(Tx("Loading") + QStringLiteral("   ") +
                      QString::number(std::lround(100.0 * double(Copied) / double(std::max<int64_t>(1, Total)))) +
                      QLatin1Char('%'));
}

// Also called where a step fails or is skipped, so that the count keeps up with what CountSteps
// promised.
void TTrackProcessorRun::StepDone()
{
    ++FStepsDone;
    SetProgress(0);
}

void TTrackProcessorRun::SetProgress(int StepPercent)
{
    // Finished steps plus the share of the current one: 2 of 8 done and 50 percent into the third
    // gives 31. The clamp covers a track that takes more steps than were counted.
    const double value = 100.0 * (FStepsDone + StepPercent / 100.0) / std::max(1, FTotalSteps);
    FEvents.Progress(std::clamp(int(std::lround(value)), 0, 100));
    if (!FStepWindow)
        return;
    // Cancel in a step window is polled here, so such a step reacts to it only as often as it
    // reports progress.
    FEvents.StepProgress(StepPercent);
    // A save asks about its own Cancel.
    if (!FSaving && FEvents.StepCanceled())
        FStopRequested = true;
}

// FStepWindow remembers whether a window was opened, so callers can pair Begin and End without
// asking about StepWindows themselves.
void TTrackProcessorRun::StepWindowBegin(const QString &Caption)
{
    if (!FEvents.StepWindows())
        return;
    FStepWindow = true;
    FEvents.StepStarted(Caption);
}

void TTrackProcessorRun::StepWindowEnd()
{
    if (!FStepWindow)
        return;
    FStepWindow = false;
    FEvents.StepEnded();
}

// Must match the StepDone calls of the steps below. Three filters run once each, both scalings and
// resampling make 2 + 3 + 2 + 1 = 8. An entry with NumTimes 0 counts as one pass, as in
// FilterChainJob, and a filter that is not found counts too.
int TTrackProcessorRun::CountSteps(int Index) const
{
    const TTrackProcessorTrack &t = FSession.Tracks[size_t(Index)];
    int steps = 2; // loading, saving
    if (t.UseFilters)
        for (const auto &entry : t.Filters)
            if (!entry.Name.isEmpty())
                steps += std::max(1, entry.NumTimes);
    steps += int(t.StartScale) + int(t.FinalScale) + int(FSession.Resample);
    steps += int(FSession.Preprocess.iRIAA) + int(FSession.Preprocess.Equalization) + int(SpeedCorrection());
    return steps;
}

// Besides refusing, this puts FromTrack and ToTrack into the valid range. Run's loops index Tracks
// with them and rely on it.
bool TTrackProcessorRun::CheckStart(TWavFileType &FileType, TWavFileFormat &FileFormat)
{
    // Each refusal says why: a session list names it beside the session.
    const auto refuse = [this](const QString &Reason, bool Show) {
        // The reason is kept in FRefusal in either case; Show decides only about the status line.
        FRefusal = Reason;
        if (Show)
            AddStatusLine(Reason);
        return false;
    };
    if (FSession.Tracks.empty())
        return refuse(Tx("ErrNoTracks"), false);
    if ((FSession.Preprocess.iRIAA || FSession.Preprocess.Equalization) && !FEvents.HasPreprocessWindows())
        return refuse(Tx("ErrPreprocessNotAvailable"), true);
    // The in-place modes write where the sources are, so they need no target folder. A recording
    // needs one in any mode.
    if (!FSession.FilesMode || !WritesInPlace(FSession.TrackFileMode)) {
        if (!QFileInfo(FSession.TargetDir).isDir())
            return refuse(FSession.TargetDir + QStringLiteral(" : ") + Tx("ErrTargetDirNotExist"), true);
    }
    if (!FSession.FilesMode && !Recording)
        return refuse(Tx("ErrReadFile"), false);
    // A format that cannot be resolved falls back to WAV PCM. SaveJob has the same fallback, and
    // the two should stay alike.
    if (!TrackProcessorOutputFormat(FSession.TrackFormat, FileType, FileFormat))
        TrackProcessorOutputFormat(TTrackFormat::WavPcm, FileType, FileFormat);
    // A negative bound means an open end: -1 and -1 with five tracks give 0 to 4.
    if (FromTrack < 0)
        FromTrack = 0;
    if (ToTrack < 0 || ToTrack >= int(FSession.Tracks.size()))
        ToTrack = int(FSession.Tracks.size()) - 1;
    // A start past the last track ends up here: 7 with five tracks is compared with 4.
    if (FromTrack > ToTrack)
        return refuse(Tx("ErrNoTracks"), false);
    // With nobody to answer, the question is skipped and existing target files count as agreed to.
    if (Unattended)
        return true;
    // The tracks whose files exist, as ranges of display numbers: "1-3, 5".
    QStringList ranges;
    int first = -1, last = -1;
    // Closes the open range, where first = -1 means that none is open. If 1, 2, 3 and 5 exist, 1
    // opens a range, 2 and 3 extend it, and 5 writes "1-3" and opens the next.
    auto flush = [&] {
        if (first >= 0)
            ranges.append(first == last ? QString::number(first)
                                        : QString::number(first) + QLatin1Char('-') + QString::number(last));
        first = -1;
    };
    for (int i = FromTrack; i <= ToTrack; ++i) {
        const int number = i + FSession.TrackStartNr;
        if (QFileInfo::exists(TrackTargetFileName(FSession, i, FileType))) {
            if (first >= 0 && last == number - 1)
                last = number;
            else {
                flush();
                first = last = number;
            }
        }
    }
    // The loop closes a range only when a later one begins, so the last one is still open here.
    flush();
    if (ranges.isEmpty())
        return true;
    QString text = Tx("AskOverwriteTrackFiles");
    // The text has "xxx" where the list belongs. A text without that mark gets the list appended,
    // so the numbers are shown either way.
    const qsizetype at = text.indexOf(QStringLiteral("xxx"));
    if (at >= 0)
        text.replace(at, 3, ranges.join(QStringLiteral(", ")));
    else
        text += QLatin1Char(' ') + ranges.join(QStringLiteral(", "));
    if (FSession.FilesMode && WritesInPlace(FSession.TrackFileMode))
        text = Tx("AskOverwriteFiles") + QStringLiteral("\n\n") + text;
    // A No makes Run return NotStarted with FRefusal still empty, unlike the refusals above.
    return FEvents.AskYesNo(text);
}

TTrackProcessorRunResult TTrackProcessorRun::Run()
{
    // Clears what an earlier run left, so the same object can run again and its results describe
    // the latest run.
    FDone = false;
    FShutdownAsked = false;
    FFailedTracks = 0;
    FEndText.clear();
    FRefusal.clear();
    FStopRequested = false;
    TWavFileType fileType = TWavFileType::Riff;
    TWavFileFormat fileFormat = TWavFileFormat::PCM;
    if (!CheckStart(fileType, fileFormat))
        return TTrackProcessorRunResult::NotStarted;
    // Kept for StartCDBurn, which needs the file type again after the tracks are done.
    FFileType = fileType;
    FCDBurnStarted.clear();
    // With nobody there, the save driver's error boxes are answered unseen
    // (the status lines and the log keep what they said).
    std::unique_ptr<kls::UnattendedDialogService> unattended;
    // Declared after the service it refers to, so it is destroyed first. Both live until Run
    // returns and so cover the end of the run as well.
    std::unique_ptr<kls::ScopedDialogService> scope;
    if (Unattended) {
        unattended = std::make_unique<kls::UnattendedDialogService>(kls::dialogs());
        scope = std::make_unique<kls::ScopedDialogService>(*unattended);
    }
    // Empties an existing log, so it has to come before the first status line that belongs to this
    // run.
    StartLog();
    AddStatusLine(Tx("Start_"));
    FTotalSteps = 0;
    // Counted over all tracks before the first one starts, so the bar fills once for the whole run
    // and not once per track.
    for (int i = FromTrack; i <= ToTrack; ++i)
        FTotalSteps += CountSteps(i);
    FStepsDone = 0;
    for (int i = FromTrack; i <= ToTrack && !FStopRequested; ++i) {
        FEvents.TrackStarted(i);
        const TStep step = FSession.FilesMode ? ProcessFileTrack(i) : ProcessRecordingTrack(i);
        // A track that fails ends the run: what follows would be done on a
        // session that already went wrong, and its end is no "done".
        if (step == TStep::TrackFailed)
            ++FFailedTracks;
        // Uses the same flag as a Cancel, so Run returns Stopped for both.
        if (step != TStep::Ok)
            FStopRequested = true;
    }
    // Copied before EndOfRun, which uses the same flag to cancel the shutdown countdown. A
    // cancelled countdown must not turn a finished run into a stopped one.
    const bool stopped = FStopRequested;
    EndOfRun(stopped);
    return stopped ? TTrackProcessorRunResult::Stopped : TTrackProcessorRunResult::Finished;
}

void TTrackProcessorRun::EndOfRun(bool Stopped)
{
    FEvents.Progress(100);
    // A track that failed makes the run no "done": it went on past it, but
    // its output is missing or incomplete.
    FDone = !Stopped && FFailedTracks == 0;
    if (Stopped)
        FEndText = Tx("aborted");
    else if (!FDone)
        FEndText = Tx("doneWithErrors").replace(QStringLiteral("xxx"), QString::number(FFailedTracks));
    else
        FEndText = Tx("done");
    AddStatusLine(FEndText);
    FEvents.TrackStep(FEndText);
    FEvents.Progress(0);
    // Neither a stopped run nor one with failed tracks burns or shuts the
    // computer down: whoever stopped it is there, or something went wrong
    // that someone should see.
    if (!FDone)
        return;
    // Comes before the countdown, because after a shutdown there would be no chance to start the
    // burner.
    if (CDBurn)
        StartCDBurn();
    if (Shutdown) {
        // From here on the flag means that the countdown is cancelled. FShutdownAsked becomes true
        // only if the countdown runs out.
        FStopRequested = false;
        FShutdownAsked = RunShutdownCountdown(
            60, [this](int Left) { FEvents.ShutdownTick(Left); },
            [this] { return FStopRequested.load(); },
            [this] { FEvents.BeforeShutdown(); });
    }
}

// A list file given from outside is used as it is; otherwise one is written to a temporary file.
// FCDBurnStarted is filled only when the burner was started, so empty means no burn. A failure
// here gives a status line and leaves the run's result alone.
void TTrackProcessorRun::StartCDBurn()
{
    QString list = CDListFile;
    if (list.isEmpty()) {
        list = CreateTempCDListFile(FCfg.TempPath);
        if (list.isEmpty() || !WriteTrackProcessorCDList(FSession, FFileType, list, false)) {
            AddStatusLine(Tx("ErrActivateCDBurn"));
            return;
        }
    }
    if (RunCDBurner(CDBurnTyp, CDBurnArgs, list, true))
        FCDBurnStarted = list;
    else
        AddStatusLine(Tx("ErrActivateCDBurn"));
}

// Cuts the track out of the recording into a job of its own, so the later steps change the copy
// and not the recording. Recording must be set; CheckStart refuses the run otherwise.
TTrackProcessorRun::TStep TTrackProcessorRun::ProcessRecordingTrack(int Index)
{
    const TTrackProcessorTrack &track = FSession.Tracks[size_t(Index)];
    TWav &source = *Recording;
    TJob job;
    if (!job.Open(source.Frequency, source.BitsPerSample, source.Stereo))
        return TStep::RunFailed;
    ReportTrackStep(Index, Tx("Loading"));
    // Start and Stop are both inclusive and are cut to the recording: -5 to 999999 in 1000 frames
    // gives 0 to 999, a total of 1000.
    const int32_t first = std::max<int32_t>(0, track.Start);
    const int32_t last = std::min<int32_t>(track.Stop, source.NumSamples - 1);
    // Happens when the track lies wholly past the end: a start of 1200 in 1000 frames is compared
    // with 999.
    if (last < first) {
        ReportTrackStep(Index, Tx("ErrReadFile"));
        StepDone();
        return TStep::TrackFailed;
    }
    const int32_t total = last - first + 1;
    std::vector<TStereoFrame> buffer(CopyChunk);
    StepWindowBegin(Tx("Loading"));
    // 200000 frames are copied as three chunks of 65536 and a last one of 3392. A stop is noticed
    // between chunks.
    for (int32_t done = 0; done < total && !FStopRequested; done += CopyChunk) {
        const int count = int(std::min<int32_t>(CopyChunk, total - done));
        source.Tmp->ReadFrames(first + done, count, buffer.data());
        job.Wav.Tmp->WriteFrames(done, count, buffer.data());
        SetProgress(int(100LL * done / total));
        LoadingLabel(done + count, total);
    }
    StepWindowEnd();
    // The steps and the save take the length from here, so it must be set before ProcessJobSteps.
    job.Wav.NumSamples = total;
    StepDone();
    // A stop by the user takes the same result as a failure, so a half-copied track is not
    // processed or saved.
    if (FStopRequested)
        return TStep::RunFailed;
    const TStep steps = ProcessJobSteps(Index, job);
    if (steps != TStep::Ok)
        return steps;
    return SaveJob(Index, job, false);
}

// The order matters: the final volume is measured on audio the filters have already changed, and
// resampling comes last, so scaling and filters work at the job's own rate.
TTrackProcessorRun::TStep TTrackProcessorRun::ProcessJobSteps(int Index, TJob &Job)
{
    const TTrackProcessorTrack &track = FSession.Tracks[size_t(Index)];
    if (!PreprocessJob(Index, Job))
        return TStep::RunFailed;
    if (!FStopRequested && track.StartScale && !ScaleJob(Index, Job, true))
        return TStep::RunFailed;
    if (!FStopRequested && !FilterChainJob(Index, Job))
        return TStep::RunFailed;
    if (!FStopRequested && track.FinalScale && !ScaleJob(Index, Job, false))
        return TStep::RunFailed;
    if (!FStopRequested && FSession.Resample && !ResampleJob(Index, Job))
        return TStep::RunFailed;
    // Catches a stop inside a step that returned true all the same, as ScaleJob does.
    return FStopRequested ? TStep::RunFailed : TStep::Ok;
}

bool TTrackProcessorRun::SpeedCorrection() const
{
    // A preset pair, or a value of one's own other than 100 %.
    const TWavEditorPreProcessSettings &p = FSession.Preprocess;
    // Index 0 selects the value in ResamplePercentX100: 10000 is 100 % and counts as off, 10250 is
    // 102.5 % and counts as on.
    return p.Resample && (p.ResampleIndex > 0 || p.ResamplePercentX100 != 10000);
}

// ProcessFileTrack asks this to decide whether a file can be re-tagged or copied instead of being
// decoded and saved anew.
bool TTrackProcessorRun::PreprocessChangesAudio() const
{
    const TWavEditorPreProcessSettings &p = FSession.Preprocess;
    if (p.iRIAA || p.Equalization)
        return true;
    // A speed correction by 1 : 1 is no change; one that cannot be made
    // must be tried, so that its failure shows.
    int32_t source = 1, dest = 1;
    return p.Resample && !(PreProcessSpeedRatio(p.ResampleIndex, p.ResamplePercentX100, source, dest) && source == dest);
}

bool TTrackProcessorRun::PreprocessJob(int Index, TJob &Job)
{
    const TWavEditorPreProcessSettings &p = FSession.Preprocess;
    // Inverse RIAA, then the speed, then the equalisation, as the editor
    // runs them: the equalisation curve belongs to the corrected speed.
    if (p.iRIAA && !FStopRequested && !PluginPreprocessStep(Index, Job, true))
        return false;
    if (SpeedCorrection() && !FStopRequested) {
        int32_t source = 1, dest = 1;
        ReportTrackStep(Index, Tx("PreprocessingResample") + QLatin1Char(' ') +
                                   (p.ResampleIndex > 0 ? PreProcessResampleItemText(p.ResampleIndex)
                                                        : QString::number(p.ResamplePercentX100 / 100.0, 'f', 2) +
                                                              QLatin1Char('%')));
        if (!PreProcessSpeedRatio(p.ResampleIndex, p.ResamplePercentX100, source, dest)) {
            StepDone();
            return false;
        }
        // A ratio of 1 : 1 counts as done without touching the store. StepDone follows before the
        // result is judged, so a failed step is counted too.
        const bool ok = source == dest || ResampleStore(Job, source, dest);
        StepDone();
        if (!ok)
            return false;
    }
    if (p.Equalization && !FStopRequested && !PluginPreprocessStep(Index, Job, false))
        return false;
    return true;
}

bool TTrackProcessorRun::PluginPreprocessStep(int Index, TJob &Job, bool Riaa)
{
    QString text = Tx(Riaa ? "PreprocessingInverseRiaa" : "PreprocessingEqualization");
    // Only the equalisation names its curve; the inverse RIAA step leaves this empty.
    if (const QString curve = Riaa ? QString() : FEvents.EqualizationName(); !curve.isEmpty())
        text += QLatin1Char(' ') + curve;
    ReportTrackStep(Index, text);
    TPreProcessPluginEvents events;
    // At least 1, so that a job of a single frame does not divide by zero in the progress
    // callback.
    const int32_t last = std::max(Job.Wav.NumSamples - 1, 1);
    events.OnProgress = [this, last](int32_t Position, int32_t) { SetProgress(int(100LL * Position / last)); };
    events.OnCancelQuery = [this] { return FStopRequested.load(); };
    // A cancelled step is not Done either, so it returns false and ends the track like a failure.
    const bool ok = RunPreProcessPluginStep(Job.Wav, FSession.Preprocess, Riaa, events) == TPreProcessPluginResult::Done;
    StepDone();
    if (ok)
        Job.Processed = true;
    return ok;
}

// Writes into a second store and swaps it in only on success, so after a failure or a stop the job
// still has its old audio and length. The job's Frequency is left alone: with the rate unchanged,
// more or fewer frames mean another speed. ResampleJob, which wants the speed kept, sets the rate
// itself.
bool TTrackProcessorRun::ResampleStore(TJob &Job, int32_t Source, int32_t Dest)
{
    auto target = std::make_unique<TWavTmp>();
    int32_t written = 0;
    const bool ok = OpenWaveTempBuffer(target.get(), nullptr) &&
                    ResampleForSpeed(*Job.Wav.Tmp, Job.Wav.NumSamples, Job.Wav.Stereo, Source, Dest, *target, written,
                                     [this](int Percent, bool &Cancel) {
                                         SetProgress(Percent);
                                         // Read after SetProgress, which may just have seen the
                                         // window's Cancel and set the flag.
                                         Cancel = FStopRequested;
                                     });
    if (!ok)
        return false;
    Job.Wav.Tmp = std::move(target);
    Job.Wav.NumSamples = written;
    return true;
}

// Works in two passes, first measuring the whole job and then applying the gain found. It returns
// true even when stopped or when nothing was scaled; the caller learns of a stop through
// FStopRequested.
bool TTrackProcessorRun::ScaleJob(int Index, TJob &Job, bool Start)
{
    const TTrackProcessorTrack &track = FSession.Tracks[size_t(Index)];
    Job.Processed = true;
    const QString caption = Tx(Start ? "startupvolumescale" : "finalvolumescale");
    ReportTrackStep(Index, caption);
    StepWindowBegin(caption);
    TKlsLoudness loudness;
    loudness.SetFrequency(Job.Wav.Frequency);
    loudness.SetStereo(Job.Wav.Stereo);
    // The track stores percent: 95 becomes 0.95.
    loudness.Volume = float(Start ? track.StartVolume : track.FinalVolume) / 100.0f;
    loudness.PeakMode = track.MeanScale ? pmAvg : pmMax;
    loudness.MaintainStereoRatio = track.MaintainStereoRatio;
    loudness.HumanMode = track.HumanScale;
    loudness.Restart();
    TLevelRange range;
    range.Start = 0;
    range.Stop = Job.Wav.NumSamples - 1;
    range.Stereo = Job.Wav.Stereo;
    // The middle label counts each pass's half of the step.
    auto step = [this, &caption](int32_t, int Percent, bool &Cancel) {
        // Measuring fills 0 to 50 percent and scaling 50 to 100: 60 percent of the first pass
        // shows as 30, 60 percent of the second as 80.
        SetProgress(Percent / 2);
        FEvents.TrackStep(caption + QLatin1Char(' ') + QString::number(std::lround(Percent / 2.0)) + QLatin1Char('%'));
        Cancel = FStopRequested;
    };
    // Stop is the last frame, inclusive, so a job with one frame or none is left as it is.
    if (range.Stop > range.Start && MeasureRange(*Job.Wav.Tmp, range, loudness, step)) {
        loudness.FinishMeasure();
        // If no gains can be calculated the audio stays unchanged and the step still counts as
        // done.
        if (!FStopRequested && loudness.CalcGains())
            ScaleRange(*Job.Wav.Tmp, range, loudness, [this, &caption](int32_t, int Percent, bool &Cancel) {
                SetProgress(50 + Percent / 2);
                FEvents.TrackStep(caption + QLatin1Char(' ') + QString::number(50 + std::lround(Percent / 2.0))
                                  + QLatin1Char('%'));
                Cancel = FStopRequested;
            });
        loudness.EndScale();
    }
    StepWindowEnd();
    StepDone();
    return true;
}

// Each pass filters the job's store in place, so a later entry or repeat works on the result of
// the one before. Empty entries are skipped here and in CountSteps alike.
bool TTrackProcessorRun::FilterChainJob(int Index, TJob &Job)
{
    const TTrackProcessorTrack &track = FSession.Tracks[size_t(Index)];
    if (!track.UseFilters)
        return true;
    for (const auto &entry : track.Filters) {
        if (entry.Name.isEmpty())
            continue;
        const TFilterDescriptor *descriptor = FindFilterDescriptor(entry.Name);
        for (int n = 0; n < std::max(1, entry.NumTimes) && !FStopRequested; ++n) {
            Job.Processed = true;
            if (!descriptor) {
                // A filter this build does not have (a plug-in not installed):
                // skipped, as the chain's own rule says, but not in silence.
                ReportTrackStep(Index, entry.Name + QStringLiteral(" : ") + Tx("ErrFilterNotFound"));
                StepDone();
                continue;
            }
            QString text = TrackProcessorFilterName(descriptor->Id());
            if (!entry.UserProfile.isEmpty())
                text += QStringLiteral(" [") + entry.UserProfile + QLatin1Char(']');
            ReportTrackStep(Index, text);
            // Each pass gets a new setup with its profile loaded again, so a repeat does not
            // depend on the setup of the pass before.
            std::unique_ptr<TFilterSetup> setup = descriptor->NewSetup();
            setup->LoadProfile(entry.UserProfile);
            TFilterFormat format;
            format.Frequency = Job.Wav.Frequency;
            format.Stereo = Job.Wav.Stereo;
            format.DocumentFrames = Job.Wav.NumSamples;
            // Prompt left empty: the answers of an absent user.
            TFilterJobEvents events;
            // The last frame, inclusive. It is 0 for a job of one frame, hence the check before
            // the division below.
            const int32_t last = Job.Wav.NumSamples - 1;
            events.OnProgress = [this, last](int, int32_t Position) {
                FEvents.FilterProgress(Position);
                SetProgress(last > 0 ? int(100LL * Position / last) : 0);
            };
            events.OnCancelQuery = [this] { return FStopRequested.load(); };
            bool modified = false;
            FEvents.FilterStarted(descriptor->Id(), text, Job.Wav.NumSamples);
            const TFilterRunResult result = setup->Run(*Job.Wav.Tmp, 0, last, format, events, modified);
            // Called before the result is judged, so each FilterStarted gets its FilterEnded even
            // when the filter fails or is cancelled.
            FEvents.FilterEnded();
            StepDone();
            // A result other than Done ends the whole run, because the store may hold
            // half-filtered audio that must not be saved.
            if (result != TFilterRunResult::Done) {
                FStopRequested = true;
                return false;
            }
        }
    }
    return !FStopRequested;
}

bool TTrackProcessorRun::ResampleJob(int Index, TJob &Job)
{
    const int32_t rate = FSession.ResampleFrequency;
    const bool stereo = FSession.ResampleStereo;
    ReportTrackStep(Index, Tx("Resampling") + QStringLiteral(" %1 Hz, %2 Bit, ").arg(rate).arg(FSession.ResampleBits) +
                               Tx(stereo ? "Stereo" : "Mono"));
    // A rate of 0 or below, or one equal to the job's, leaves the frames alone; channels and bits
    // are still handled below.
    if (rate > 0 && rate != Job.Wav.Frequency) {
        // The audio taken as running at the old rate, made as long as the
        // new rate needs.
        StepWindowBegin(Tx("Resampling"));
        // From 44100 to 48000 Hz, one second of 44100 frames becomes 48000. Setting the new rate
        // afterwards makes it one second again, so length and pitch stay.
        const bool resampled = ResampleStore(Job, Job.Wav.Frequency, rate);
        StepWindowEnd();
        if (!resampled) {
            StepDone();
            return false;
        }
        Job.Wav.Frequency = rate;
    }
    // The mean goes into both channels, so either one can be kept: 0.6 and 0.2 give 0.4 in each.
    // Frames are rewritten at their own position, so no second store is needed.
    if (Job.Wav.Stereo && !stereo) {
        // Both channels into the one that is kept.
        std::vector<TStereoFrame> buffer(CopyChunk);
        for (int32_t at = 0; at < Job.Wav.NumSamples; at += CopyChunk) {
            const int count = int(std::min<int32_t>(CopyChunk, Job.Wav.NumSamples - at));
            Job.Wav.Tmp->ReadFrames(at, count, buffer.data());
            for (int i = 0; i < count; ++i)
                buffer[size_t(i)].Left = buffer[size_t(i)].Right =
                    0.5f * (buffer[size_t(i)].Left + buffer[size_t(i)].Right);
            Job.Wav.Tmp->WriteFrames(at, count, buffer.data());
        }
    }
    // Going from mono to stereo changes just this flag; the stored frames already have a left and
    // a right value.
    Job.Wav.Stereo = stereo;
    // The bit depth is only noted here; no sample is converted in this step.
    Job.Wav.BitsPerSample = FSession.ResampleBits;
    StepDone();
    return true;
}

// Returns true when there is nothing to do, that is in another mode or without an existing source.
// False means that the source must not be replaced. For song.mp3 the copy goes to
// song.mp3.bak.part and then becomes song.mp3.bak.
bool TTrackProcessorRun::Backup(int Index, const QString &Source)
{
    if (!FSession.FilesMode || FSession.TrackFileMode != TTrackFileMode::Backup)
        return true;
    const QString backup = Source + QStringLiteral(".bak");
    ReportTrackStep(Index, Tx("backup") + QLatin1Char(' ') + Source);
    ReportTrackStep(Index, Tx("backup") + QLatin1Char(' ') + backup);
    if (!QFileInfo::exists(Source))
        return true;
    // Copied beside the backup and renamed when complete, so a full disk
    // leaves the older backup (and the source) as they were.
    const QString part = backup + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a part file left by an interrupted run would block this
    // one.
    QFile::remove(part);
    // Comparing the sizes catches a copy that came out short.
    if (!QFile::copy(Source, part) || QFileInfo(part).size() != QFileInfo(Source).size()) {
        QFile::remove(part);
        ReportTrackStep(Index, Tx("ErrFileWrite") + QLatin1Char(' ') + backup);
        return false;
    }
    // QFile::rename does not replace an existing file, so the older backup has to go first, but
    // not before the new copy is complete.
    QFile::remove(backup);
    if (!QFile::rename(part, backup)) {
        QFile::remove(part);
        ReportTrackStep(Index, Tx("ErrFileWrite") + QLatin1Char(' ') + backup);
        return false;
    }
    return true;
}

TTrackProcessorRun::TStep TTrackProcessorRun::SaveJob(int Index, TJob &Job, bool SameName)
{
    const TTrackProcessorTrack &track = FSession.Tracks[size_t(Index)];
    TWavFileType fileType = TWavFileType::Riff;
    TWavFileFormat fileFormat = TWavFileFormat::PCM;
    // Keeps the source's own type, which ProcessFileTrack has put into the job. The same choice is
    // made there to compare names, so both must be changed together.
    if (FSession.FilesMode && FSession.TrackFileMode != TTrackFileMode::NewTracks && !FSession.UseOutputFormat) {
        fileType = Job.Wav.FileType;
        fileFormat = Job.Wav.FileFormat;
    } else if (!TrackProcessorOutputFormat(FSession.TrackFormat, fileType, fileFormat))
        TrackProcessorOutputFormat(TTrackFormat::WavPcm, fileType, fileFormat);
    const QString target = TrackTargetFileName(FSession, Index, fileType);
    // Must come before the save, which may replace this very file. If the backup fails, the source
    // stays as it was and the run ends.
    if (FSession.FilesMode && !Backup(Index, track.FileName))
        return TStep::RunFailed;
    ReportTrackStep(Index, Tx(SameName ? "save" : "saveas") + QLatin1Char(' ') + target);
    // The job starts without the track's tags, so they are copied in here; what is written are the
    // session's tags and not those read from the source.
    Job.Wav.ID3v1->Assign(track.ID3v1.get());
    Job.Wav.ID3v2->Assign(track.ID3v2.get());
    Job.Wav.TagsSupported = true;
    // The save driver writes beside the target and renames only a complete
    // file, so a failure leaves the target (in files mode: the source) as
    // it was.
    TSaveWaveFileOptions save;
    save.FileType = fileType;
    save.FileFormat = fileFormat;
    // With Resample on, the bit depth is the session's choice, and a chosen 8 must not be raised
    // to 16.
    save.ForceMin16 = !FSession.Resample;
    save.OnProgress = [this](QObject *, int Percent) { SetProgress(Percent); };
    save.OnIdle = [this] { FEvents.Idle(); };
    // The save's own progress window, when the window shows them: the save
    // driver captions it and asks about its Cancel.
    struct TStepSaveWindow : TSaveProgressWindow {
        TTrackProcessorRunEvents &Events;
        explicit TStepSaveWindow(TTrackProcessorRunEvents &E) : Events(E) {}
        void SetCaption(const QString &Text) override { Events.StepStarted(Text); }
        void SetProgress(int Percent) override { Events.StepProgress(Percent); }
        bool Canceled() const override { return Events.StepCanceled(); }
        void ResetCanceled() override { Events.StepResetCanceled(); }
    } window(FEvents);
    if (FEvents.StepWindows()) {
        save.ProgressWindow = &window;
        // Set by hand and not through StepWindowBegin, because the save driver opens the window
        // itself through SetCaption. StepWindowEnd below closes it.
        FStepWindow = true;
    }
    FSaving = true;
    // The range is inclusive, hence the last index and not the length.
    const bool saved = SaveWaveFile(target, Job.Wav, 0, Job.Wav.NumSamples - 1, FCfg, save);
    FSaving = false;
    StepWindowEnd();
    StepDone();
    if (!saved) {
        ReportTrackStep(Index, Tx("ErrFileWrite") + QLatin1Char(' ') + target);
        return TStep::RunFailed;
    }
    return TStep::Ok;
}

// A file takes one of two paths. If nothing would change its audio, it gets new tags in place or
// is copied with them. Otherwise it is decoded into a job, processed and saved like a track of a
// recording.
TTrackProcessorRun::TStep TTrackProcessorRun::ProcessFileTrack(int Index)
{
    const TTrackProcessorTrack &track = FSession.Tracks[size_t(Index)];
    const QString file = track.FileName;
    if (file.isEmpty())
        return TStep::RunFailed;
    QObject owner;
    TWav source;
    InitWav(source, QString(), 44100, 16, true, TWavFileType::None, TWavFileFormat::PCM, true);
    TWavLoad *loader = nullptr;
    const int opened = OpenAudioFileByExtension(&owner, file, source, loader);
    // Runs on each return below. Being declared after owner, source and loader, it is destroyed
    // before them, and it deletes the loader before it empties the wave the loader was opened on.
    // Loader is a reference to the pointer, so the value set by the open call is the one deleted.
    struct TCleanup {
        TWav &Wav;
        TWavLoad *&Loader;
        ~TCleanup()
        {
            delete Loader;
            Wav = TWav{};
        }
    } cleanup{source, loader};
    // A file that opens but has no frames is reported as a read error.
    if (opened != oaOpened || !loader || source.NumSamples <= 0) {
        const QString quoted = QStringLiteral(" \"") + file + QLatin1Char('"');
        if (opened == oaNotFound)
            ReportTrackStep(Index, Tx("File") + quoted + QLatin1Char(' ') + Tx("notfound"));
        else if (opened == oaUnsupportedWav)
            ReportTrackStep(Index, Tx("ErrInvalidFileFormat") + quoted);
        else
            ReportTrackStep(Index, Tx("ErrReadFile") + quoted);
        return TStep::RunFailed;
    }
    TWavFileType fileType = TWavFileType::Riff;
    TWavFileFormat fileFormat = TWavFileFormat::PCM;
    const bool keepSources = FSession.TrackFileMode != TTrackFileMode::NewTracks;
    if (keepSources && !FSession.UseOutputFormat) {
        fileType = source.FileType;
        fileFormat = source.FileFormat;
    } else
        TrackProcessorOutputFormat(FSession.TrackFormat, fileType, fileFormat);
    const QString target = TrackTargetFileName(FSession, Index, fileType);
    // Compares absolute paths without regard to case, so "Music/A.mp3" and "music/a.mp3" count as
    // the same file.
    const bool sameName = QFileInfo(file).absoluteFilePath().compare(QFileInfo(target).absoluteFilePath(),
                                                                     Qt::CaseInsensitive) == 0;
    bool filters = false;
    if (track.UseFilters)
        for (const auto &entry : track.Filters)
            filters = filters || !entry.Name.isEmpty();
    // Skipping the decoding spares a compressed file a second lossy encoding. A new step that
    // changes audio must be added to this condition, or it would be left out for such files.
    const bool audioUnchanged = keepSources && !PreprocessChangesAudio() && !filters && !track.StartScale &&
                                !track.FinalScale && !FSession.Resample && !FSession.UseOutputFormat;
    if (audioUnchanged) {
        // Closed first, because the backup, tag update or copy below works on the same file.
        loader->Close();
        TWavTagGroup tags;
        tags.TagsSupported = true;
        tags.TagsModified = true;
        if (!Backup(Index, file))
            return TStep::RunFailed;
        // Stands for the loading step; the second StepDone on either path stands for saving, which
        // makes the two that CountSteps starts from.
        StepDone();
        if (sameName) {
            tags.ID3v1 = track.ID3v1.get();
            tags.ID3v2 = track.ID3v2.get();
            ReportTrackStep(Index, Tx("save") + QLatin1Char(' ') + target);
            StepDone();
            if (!UpdateFileTags(nullptr, target, fileType, tags)) {
                // A WAV (or another type without tags) keeps its audio; the
                // other tracks are still worth doing.
                ReportTrackStep(Index, Tx("ErrTagsNotUpdated") + QStringLiteral(" \"") + target + QLatin1Char('"'));
                return TStep::TrackFailed;
            }
            return TStep::Ok;
        }
        // For a copy, a tag is handed over only if it was modified, is enabled and has content.
        if (track.ID3v1->Modified() && track.ID3v1->Enabled() && !track.ID3v1->IsEmpty())
            tags.ID3v1 = track.ID3v1.get();
        if (track.ID3v2->Modified() && track.ID3v2->Enabled() && track.ID3v2->FrameCount() > 0)
            tags.ID3v2 = track.ID3v2.get();
        ReportTrackStep(Index, Tx("saveas") + QLatin1Char(' ') + target);
        QString reason;
        const bool copied = CopyFileWithTags(nullptr, file, target, tags, QString(), nullptr,
                                             [this](QObject *, int Percent) { SetProgress(Percent); },
                                             &reason);
        StepDone();
        if (!copied) {
            ReportTrackStep(Index, Tx("ErrFileWrite") + QLatin1Char(' ') + target + QLatin1Char(' ') + reason);
            return TStep::RunFailed;
        }
        return TStep::Ok;
    }

    TJob job;
    if (!job.Open(source.Frequency, source.BitsPerSample, source.Stereo))
        return TStep::RunFailed;
    ReportTrackStep(Index, Tx("Loading"));
    const int32_t total = source.NumSamples;
    std::vector<TStereoFrame> buffer(CopyChunk);
    loader->SetPosition(0);
    int32_t done = 0;
    StepWindowBegin(Tx("Loading"));
    while (done < total && !FStopRequested) {
        // The loader may deliver fewer frames than asked for, so the position advances by what
        // really came. Zero or less ends the loop and leaves done short of total.
        const int read = loader->ReadSamples(buffer.data(), int(std::min<int32_t>(CopyChunk, total - done)));
        if (read <= 0)
            break;
        job.Wav.Tmp->WriteFrames(done, read, buffer.data());
        done += read;
        SetProgress(int(100LL * done / total));
        LoadingLabel(done, total);
    }
    StepWindowEnd();
    // Closed before the save, which may replace this same file.
    loader->Close();
    StepDone();
    // Tested before the length, because a stop also leaves done short and would otherwise be
    // reported as a file that ends early.
    if (FStopRequested)
        return TStep::RunFailed;
    if (done < total) {
        // The file ends before its header says: what came is no whole track.
        ReportTrackStep(Index, Tx("ErrReadFile") + QStringLiteral(" \"") + file + QStringLiteral("\" (") +
                                   QString::number(done) + QLatin1Char('/') + QString::number(total) +
                                   QLatin1Char(')'));
        return TStep::TrackFailed;
    }
    job.Wav.NumSamples = total;
    // SaveJob reads these when the source's format is to be kept.
    job.Wav.FileType = source.FileType;
    job.Wav.FileFormat = source.FileFormat;
    const TStep steps = ProcessJobSteps(Index, job);
    if (steps != TStep::Ok)
        return steps;
    return SaveJob(Index, job, sameName);
}

// Returns false if cancelled, true once the shutdown has been asked for. Time is taken from the
// clock and not from the number of sleeps, so slow callbacks do not lengthen the countdown. With
// Seconds at 0 it goes straight to the shutdown without a tick.
bool RunShutdownCountdown(int Seconds, const std::function<void(int SecondsLeft)> &OnTick,
                          const std::function<bool()> &Cancelled, const std::function<void()> &BeforePowerOff)
{
    kls::Clock &clock = kls::clock();
    const qint64 start = clock.now();
    // Matches no real value, since left is at least 1 in the loop, so the first pass reports the
    // full time.
    int shown = -1;
    while (!(Cancelled && Cancelled())) {
        const qint64 elapsed = clock.now() - start;
        if (elapsed >= qint64(Seconds) * 1000) {
            if (BeforePowerOff)
                BeforePowerOff();
            // From here on nobody answers a question: windows closing with
            // the session keep what is unsaved and stop what runs unasked.
            SetComputerShuttingDown(true);
            QString error;
            ShutdownComputer(&error);
            // Says that the countdown ran out and the shutdown was requested; how the request went
            // is not part of the result.
            return true;
        }
        // Whole seconds are subtracted: after 1500 ms of 60 s, 59 are left. OnTick is called only
        // when this number changes, not on each pass.
        const int left = Seconds - int(elapsed / 1000);
        if (left != shown && OnTick)
            OnTick(left);
        shown = left;
        // Also the longest pause before a cancel is noticed, apart from the time the callbacks
        // take.
        clock.sleep(100);
    }
    return false;
}
