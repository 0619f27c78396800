/*
 * Works through a list of saved sessions one after another, with questions asked only beforehand.
 * Check examines the whole list and puts its questions to the user; RunAll then takes files off
 * the front, loads each afresh, opens its recording unless it is in files mode, and hands both to
 * a TTrackProcessorRun. Both go through CheckEntry, so a session that went bad between check and
 * run is skipped, its reason kept in FSkipped. Stop raises FStop, which the joining of recordings,
 * the loop and the shutdown countdown consult, and also passes the stop on to the run in FCurrent.
 */
#include "trackproc/core/KlsTrackProcessorSessionList.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "trackproc/core/KlsTrackProcessorCDSource.h"
#include "trackproc/core/KlsTrackProcessorJoin.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "trackproc/core/KlsTrackProcessorRun.h"
#include "trackproc/core/KlsTrackProcessorSession.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/WavTmp.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

namespace {

QString Tx(const char *Key)
{
    return TrackProcessorText(QLatin1String(Key));
}

} // namespace

TTrackProcessorSessionList::TTrackProcessorSessionList(const TTrackProcessorOptions &Options, const TCfg &Cfg,
                                                       TTrackProcessorRunEvents &Events)
    : FOptions(Options), FCfg(Cfg), FEvents(Events)
{
}

// Compares without regard to case, so one path in two spellings is queued once; false means it was
// already there and the list is unchanged.
bool TTrackProcessorSessionList::Add(const QString &File)
{
    for (const QString &f : Files)
        if (f.compare(File, Qt::CaseInsensitive) == 0)
            return false;
    Files.append(File);
    return true;
}

// The source list decides the way in: a lone CD source is read from its drive, two or more files
// are joined into one store, and a single file goes through its loader. An empty list falls
// through to the last branch and fails there.
bool TTrackProcessorSessionList::OpenRecording(const TTrackProcessorSession &Session, QObject &Owner, TWav &Recording,
                                               QString &Error) const
{
    // Starting values only: the CD and join branches overwrite rate, width, channels and length
    // with those of the real source.
    InitWav(Recording, QString(), 44100, 16, true, TWavFileType::None, TWavFileFormat::PCM, true);
    const QStringList &files = Session.SampleFiles;
    // An audio CD: the session's disc in its drive.
    if (TTrackProcessorCDSource cd; files.size() == 1 && ParseCDAudioSource(files.front(), cd)) {
        bool wrongDisc = false;
        std::unique_ptr<TWavLoadScsiCD> disc = OpenCDAudioDisc(cd, wrongDisc);
        if (!disc) {
            Error = Tx(wrongDisc ? "ErrWrongAspiCD" : "ErrLoadAspiCD") + QStringLiteral("\n\n") + cd.Title;
            return false;
        }
        // The format has to be taken from the disc here, because the store below takes over the
        // pointer and leaves it null.
        Recording.Stereo = disc->Stereo();
        Recording.BitsPerSample = disc->BitsPerSample();
        Recording.Frequency = disc->Frequency();
        // The disc counts in 64 bits but a recording in 32, so a larger count is capped instead of
        // wrapping to a negative length.
        Recording.NumSamples = int32_t(std::min<int64_t>(disc->NumSamples(), INT32_MAX));
        if (!OpenStoreOverCDAudio(*Recording.Tmp, std::move(disc))) {
            Error = Tx("ErrLoadAspiCD") + QStringLiteral("\n\n") + cd.Title;
            return false;
        }
        return true;
    }
    // Several recordings: joined one behind the other. Nobody is there to
    // choose, so a file that cannot be read or has another rate fails the
    // session rather than leaving a gap in it.
    if (files.size() >= 2) {
        TTrackProcessorJoinEvents events;
        QString failed;
        events.OnOpenError = [&failed](const QString &File, int) {
            failed = File;
            return TTrackProcessorJoinEvents::TOpenChoice::Abort;
        };
        events.OnOtherRate = [&failed](const QString &File) {
            failed = File;
            return false;
        };
        // Lets Stop reach a join already under way: the callback answers false once FStop is set.
        events.OnProgress = [this](int, const QString &) { return !FStop; };
        if (!OpenWaveTempBuffer(Recording.Tmp.get(), nullptr)) {
            Error = Tx("ErrReadFile");
            return false;
        }
        const TTrackProcessorJoinResult joined = JoinRecordingFiles(files, *Recording.Tmp, events);
        // A join that reports success with fewer files than asked for still counts as failed,
        // since every later track position would be shifted.
        if (!joined.Ok || joined.Joined.size() != files.size()) {
            Error = Tx("ErrReadFile") + QStringLiteral("\n\n")
                    + (joined.FailedFile.isEmpty() ? failed : joined.FailedFile);
            return false;
        }
        Recording.Stereo = joined.Stereo;
        Recording.BitsPerSample = joined.BitsPerSample;
        Recording.Frequency = joined.Frequency;
        Recording.NumSamples = joined.Frames;
        return true;
    }
    TWavLoad *loader = nullptr;
    if (files.size() == 1 && OpenAudioFileByExtension(&Owner, files.front(), Recording, loader) == oaOpened && loader
        && OpenWaveTempBuffer(Recording.Tmp.get(), loader))
        return true;
    Error = Tx("ErrWaveFileNotFound") + QStringLiteral("\n\n") + files.join(QLatin1Char('\n'));
    return false;
}

void TTrackProcessorSessionList::Report(const QString &Text)
{
    FEvents.StatusLine(TrackProcessorStatusLine(Text));
}

// On success an empty Target means the session writes in place and so has no folder to share or to
// exist. Existing, when given, gains the output files already on disk; it is added to, not
// cleared, so one list can serve several sessions.
bool TTrackProcessorSessionList::CheckEntry(const QString &File, QString &Target, QString &Error,
                                            QStringList *Existing) const
{
    TTrackProcessorSession session;
    if (!LoadTrackProcessorSession(File, FOptions, FCfg.SavePath, session, Error, nullptr, false))
        return false;
    const QString prefix = File + QStringLiteral("\n\n");
    if (session.Tracks.empty()) {
        Error = prefix + Tx("ErrNoTracks");
        return false;
    }
    // The load above ran with its source check off; this one also covers the track files of a
    // files-mode session, which loading leaves to the run.
    if (!CheckTrackProcessorSources(session, Error)) {
        Error = prefix + Error;
        return false;
    }
    Target = QDir::cleanPath(QFileInfo(session.TargetDir).absoluteFilePath());
    const bool inPlace = session.FilesMode && WritesInPlace(session.TrackFileMode);
    if (!inPlace && !QFileInfo(Target).isDir()) {
        Error = prefix + Tx("ErrTargetDirNotExist") + QStringLiteral("\n\n") + Target;
        return false;
    }
    if (inPlace)
        Target.clear();
    if (Existing) {
        TWavFileType type = TWavFileType::Riff;
        TWavFileFormat format = TWavFileFormat::PCM;
        if (!TrackProcessorOutputFormat(session.TrackFormat, type, format))
            TrackProcessorOutputFormat(TTrackFormat::WavPcm, type, format);
        for (int i = 0; i < int(session.Tracks.size()); ++i) {
            const QString name = TrackTargetFileName(session, i, type);
            if (QFileInfo::exists(name) && !Existing->contains(name, Qt::CaseInsensitive))
                Existing->append(name);
        }
    }
    return true;
}

// Names at most 20 files: 25 give 20 names and a line of dots, exactly 20 give no dots.
QString SessionListOverwriteQuestion(const QStringList &Files)
{
    constexpr int Shown = 20;
    QString list;
    for (int i = 0; i < Files.size() && i < Shown; ++i)
        list += Files[i] + QLatin1Char('\n');
    if (Files.size() > Shown)
        list += QStringLiteral("...\n");
    QString text = Tx("AskOverwriteTrackFiles");
    text.replace(QStringLiteral("xxx"), QStringLiteral("\n\n") + list + QStringLiteral("\n\n"));
    return text;
}

// A broken session does not end the check: its reason goes into its Result entry and the next file
// follows. So true does not mean every entry is good; false means an empty list or a question
// answered with no.
bool TTrackProcessorSessionList::Check(QList<TSessionListCheck> &Result)
{
    Result.clear();
    QStringList targets, existing;
    for (const QString &file : Files) {
        TSessionListCheck check{file, {}};
        QString target;
        if (CheckEntry(file, target, check.Error, &existing) && !target.isEmpty()) {
            // With three sessions writing to one folder, the first records it and the second and
            // third each ask. A yes leaves the entry without an error; a no ends Result at this
            // entry.
            if (targets.contains(target, Qt::CaseInsensitive)) {
                if (!FEvents.AskYesNo(file + QStringLiteral("\n\n") + Tx("ErrSessionListSameTarget") +
                                      QStringLiteral("\n\n") + Tx("TargetDirectory") + QStringLiteral(":\n") +
                                      target + QStringLiteral("\n\n\n") + Tx("AskContinueAnyway"))) {
                    check.Error = Tx("ErrSessionListSameTarget");
                    Result.append(check);
                    return false;
                }
            } else
                targets.append(target);
        }
        Result.append(check);
    }
    // Nobody is asked once the list runs: files it would overwrite are
    // named now.
    if (!existing.isEmpty() && !FEvents.AskYesNo(SessionListOverwriteQuestion(existing)))
        return false;
    return !Files.isEmpty();
}

void TTrackProcessorSessionList::Stop()
{
    // Set before the run is told, so the loop takes no further file even when no run is current.
    FStop = true;
    if (FCurrent)
        FCurrent->Stop();
}

// Returns how many sessions finished. Files is used up on the way: after a stop, the session that
// was interrupted is gone from it and not listed as skipped, while those behind it remain.
int TTrackProcessorSessionList::RunAll(bool Shutdown, bool LogFile)
{
    FSkipped.clear();
    FStop = false;
    FRunning = true;
    int finished = 0;
    while (!Files.isEmpty() && !FStop) {
        const QString file = Files.takeFirst();
        Report(Tx("SessionListStart") + QLatin1Char(' ') + file);
        QString target, error;
        TTrackProcessorSession session;
        // Declared ahead of the recording so that it is destroyed after it.
        QObject owner;
        TWav recording;
        bool ok = CheckEntry(file, target, error) &&
                  LoadTrackProcessorSession(file, FOptions, FCfg.SavePath, session, error, nullptr, false);
        if (ok && !session.FilesMode) {
            ok = OpenRecording(session, owner, recording, error);
            if (ok) {
                // The load skipped its own range check, so it happens here: in a recording of 1000
                // frames a Stop of 5000 becomes 999. The change is reported and the session still
                // runs.
                const QList<int> clamped = ClampTracksToRecording(session, recording.NumSamples);
                if (!clamped.isEmpty()) {
                    QStringList numbers;
                    for (int n : clamped)
                        numbers.append(QString::number(n));
                    Report(Tx("ErrTrackRangeClamped") + QLatin1Char(' ') + numbers.join(QStringLiteral(", ")));
                }
            }
        }
        if (!ok) {
            FSkipped.append({file, error});
            Report(Tx("SessionListSkipped") + QLatin1Char(' ') + QString(error).replace(QLatin1Char('\n'), QLatin1Char(' ')));
            recording = TWav{};
            continue;
        }
        TTrackProcessorRun run(session, FCfg, FEvents);
        run.Recording = session.FilesMode ? nullptr : &recording;
        run.Unattended = true;
        run.LogFile = LogFile;
        // Shutting down belongs to the list as a whole; a single run doing it would cut off the
        // sessions still waiting.
        run.Shutdown = false;
        FCurrent = &run;
        const TTrackProcessorRunResult result = run.Run();
        FCurrent = nullptr;
        // Emptied only after Run has returned, because the run holds a pointer to it.
        recording = TWav{};
        if (result == TTrackProcessorRunResult::Stopped) {
            FStop = true;
            break;
        }
        if (result == TTrackProcessorRunResult::Finished)
            ++finished;
        else {
            FSkipped.append({file, run.Refusal()});
            Report(Tx("SessionListSkipped") + QLatin1Char(' ') + file);
        }
    }
    const bool stopped = FStop;
    FRunning = false;
    // Needs at least one finished session, so a list that was skipped entirely leaves the machine
    // on. FStop is still watched, which lets Stop call off the countdown.
    if (Shutdown && !stopped && finished > 0)
        RunShutdownCountdown(
            60, [this](int Left) { FEvents.ShutdownTick(Left); }, [this] { return FStop; },
            [this] { FEvents.BeforeShutdown(); });
    return finished;
}
