// One batch file from its recording to its track files with no window
// anywhere: recordings made by sox (tones between pauses of -70 dB noise)
// are scanned by the batch's scan thread and cut by the file's job through
// the track processor's run. soxi counts the frames, rate and channels of
// what it wrote; sox's stat finds each tone's level and frequency in its
// file, so the tracks are the recording's tones in their order. A file
// that cannot be done says why; a cancelled job ends as cancelled. The
// song information the file's state holds per track names the track files
// and goes into their tags, as ffprobe reads them back. A file's entry of
// a batch session file, written by hand, says how its file is run; its
// filter template, which chain each track runs.
#include "trackproc/batch/core/KlsTrackProcessorBatchElementEntry.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchFileJob.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchFileState.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchProcessParams.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchScanThread.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSession.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorScan.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "platform/core/IniFile.h"
#include "platform/core/MemIniFile.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/WavTmp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace batchjob {
const char *ProgramFolder();
}

namespace {

class TProgramFolder : public ::testing::Environment {
public:
    void SetUp() override { InitKlsCfg(QString::fromUtf8(batchjob::ProgramFolder()) + QStringLiteral("/klarisonic")); }
};
const auto *const programFolder = ::testing::AddGlobalTestEnvironment(new TProgramFolder);

// A program's standard output and error together; empty when it failed.
QString Run(const QString &Program, const QStringList &Arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Program, Arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAll());
}

qint64 Soxi(const QString &File, const char *Option)
{
    bool ok = false;
    const qint64 v = Run(QStringLiteral("soxi"), {QString::fromLatin1(Option), File}).trimmed().toLongLong(&ok);
    return ok ? v : -1;
}

// A figure of sox's stat for File's first channel ("Maximum amplitude",
// "Rough   frequency").
double SoxStat(const QString &File, const QString &Name)
{
    const QString out = Run(QStringLiteral("sox"), {File, QStringLiteral("-n"), QStringLiteral("remix"),
                                                    QStringLiteral("1"), QStringLiteral("stat")});
    const QRegularExpressionMatch m =
        QRegularExpression(Name + QStringLiteral(":\\s+(-?[0-9.]+)")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
}

// The tags ffprobe finds in File, by their names in lower case.
std::map<QString, QString> ProbeTags(const QString &File)
{
    const QString out = Run(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                        QStringLiteral("-show_entries"), QStringLiteral("format_tags"),
                                                        QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"),
                                                        File});
    std::map<QString, QString> tags;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1String("TAG:")) && at > 4)
            tags[line.mid(4, at - 4).toLower()] = line.mid(at + 1).trimmed();
    }
    return tags;
}

struct TTone {
    double Seconds;
    int Frequency;
};

struct TRecording {
    QString File;
    int Rate = 0;
    int Channels = 0;
    std::vector<TTone> Tones;
};

// 1 s of -70 dB noise, then each tone (level 0.3) followed by 2 s of noise
// (1 s after the last), 16 bits.
TRecording MakeRecording(const QString &Folder, const QString &Name, int Rate, int Channels, std::vector<TTone> Tones)
{
    TRecording r{Folder + QLatin1Char('/') + Name, Rate, Channels, Tones};
    QStringList parts;
    const auto part = [&](const QStringList &Synth) {
        const QString file = Folder + QStringLiteral("/part%1.wav").arg(parts.size());
        const QString made = Run(QStringLiteral("sox"), QStringList{QStringLiteral("-q"), QStringLiteral("-n"),
                                                                    QStringLiteral("-r"), QString::number(Rate),
                                                                    QStringLiteral("-c"), QString::number(Channels),
                                                                    QStringLiteral("-b"), QStringLiteral("16"), file,
                                                                    QStringLiteral("synth")}
                                                             + Synth);
        EXPECT_TRUE(QFileInfo::exists(file)) << made.toStdString();
        parts << file;
    };
    const auto noise = [&](const char *Seconds) {
        part({QString::fromLatin1(Seconds), QStringLiteral("whitenoise"), QStringLiteral("vol"), QStringLiteral("-70dB")});
    };
    noise("1");
    for (size_t i = 0; i < Tones.size(); ++i) {
        part({QString::number(Tones[i].Seconds), QStringLiteral("sine"), QString::number(Tones[i].Frequency),
              QStringLiteral("vol"), QStringLiteral("0.3")});
        noise(i + 1 < Tones.size() ? "2" : "1");
    }
    Run(QStringLiteral("sox"), parts + QStringList{r.File});
    for (const QString &p : parts)
        QFile::remove(p);
    return r;
}

// The file's tracks as the batch's scan thread finds them over the shared loader.
std::vector<TTrackProcessorRange> ScanTracks(TTrackProcessorBatchWaveFormData &Data)
{
    TTrackProcessorScan scan;
    TTrackProcessorScanParams params;
    params.PauseMs = 1000;
    params.MinTrackLenS = 1;
    params.TriggerDB = -50;
    params.TriggerAuto = false;
    TTrackProcessorBatchScanThread thread(&Data, &scan, params);
    thread.Begin();
    EXPECT_TRUE(thread.wait(QDeadlineTimer(300000)));
    EXPECT_TRUE(thread.Completed());
    return scan.Tracks();
}

struct TFileRun {
    TRecording Recording;
    // The job opens the file on its own, or reads the scan's shared loader.
    bool SharedLoader;
    bool Resample;
    int ResampleFrequency;
    bool ResampleStereo;
    // The rate a speed correction plays the recording at; 0 for none.
    int SpeedTargetRate;
};

class BatchFileJob : public ::testing::Test {
protected:
    QTemporaryDir folder;
    TCfg cfg;

    QString Target(const QString &Name)
    {
        const QString path = folder.path() + QLatin1Char('/') + Name + QLatin1Char('/');
        QDir().mkpath(path);
        return path;
    }
};

} // namespace

// Recordings, each scanned and processed by its job: one track file per
// tone, holding that tone and at most the pauses on either side, and the
// tracks together as long as the recording (nothing lost, nothing twice);
// the second resampled to 44100 Hz stereo on the way; the third played at
// 33075 Hz by a speed correction, so three quarters as long and each tone
// a third higher.
TEST_F(BatchFileJob, RecordingsBecomeOneFilePerToneWithNoWindow)
{
    ASSERT_TRUE(folder.isValid());
    const std::vector<TFileRun> runs{
        {MakeRecording(folder.path(), QStringLiteral("a.wav"), 44100, 2, {{3, 440}, {4, 660}, {2.5, 880}}), true,
         false, 0, false, 0},
        {MakeRecording(folder.path(), QStringLiteral("b.wav"), 22050, 1, {{5, 550}, {3, 770}}), false, true, 44100,
         true, 0},
        {MakeRecording(folder.path(), QStringLiteral("c.wav"), 44100, 2, {{4, 330}, {3, 495}}), true, false, 0, false,
         33075},
    };
    for (const TFileRun &r : runs) {
        SCOPED_TRACE(r.Recording.File.toStdString());
        ASSERT_EQ(Soxi(r.Recording.File, "-r"), r.Recording.Rate);

        QObject owner;
        TWav probe;
        TWavLoad *loader = nullptr;
        ASSERT_EQ(OpenAudioFileByExtension(&owner, r.Recording.File, probe, loader), oaOpened);
        TTrackProcessorBatchWaveFormData data;
        data.Loader = loader;
        const std::vector<TTrackProcessorRange> found = ScanTracks(data);
        ASSERT_EQ(found.size(), r.Recording.Tones.size());

        std::vector<std::unique_ptr<TTrackProcessorTrackData>> tracks;
        TTrackProcessorBatchFileSettings settings;
        settings.FileName = r.Recording.File;
        settings.TargetPath = Target(QFileInfo(r.Recording.File).baseName());
        settings.Resample = r.Resample;
        settings.ResampleFrequency = r.ResampleFrequency;
        settings.ResampleBits = 16;
        settings.ResampleStereo = r.ResampleStereo;
        settings.SpeedCorrection = r.SpeedTargetRate > 0;
        settings.SpeedTargetRate = r.SpeedTargetRate;
        for (size_t i = 0; i < found.size(); ++i) {
            tracks.push_back(std::make_unique<TTrackProcessorTrackData>());
            tracks.back()->FileName = QStringLiteral("track%1").arg(i + 1);
            tracks.back()->Start = found[i].Start;
            tracks.back()->Stop = found[i].Stop;
            settings.Tracks.push_back(tracks.back().get());
        }
        TTrackProcessorBatchFileJob job(settings, &cfg);
        job.Data = r.SharedLoader ? &data : nullptr;
        QStringList lines;
        job.OnLog = [&](const QString &Line) { lines << Line; };
        int started = 0;
        job.OnAction = [&](int Kind, int) { started += Kind == 1; };
        EXPECT_EQ(job.Run(), TTrackProcessorBatchFileJob::TResult::Done) << lines.join('\n').toStdString();
        EXPECT_EQ(started, int(found.size()));
        // How much shorter (and higher) the speed correction makes the recording.
        const double speed = r.SpeedTargetRate > 0 ? double(r.SpeedTargetRate) / r.Recording.Rate : 1.0;

        const QStringList written = QDir(settings.TargetPath).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
        ASSERT_EQ(written.size(), qsizetype(r.Recording.Tones.size())) << written.join(' ').toStdString();
        const int rate = r.Resample ? r.ResampleFrequency : r.Recording.Rate;
        const int channels = r.Resample ? (r.ResampleStereo ? 2 : 1) : r.Recording.Channels;
        qint64 total = 0;
        for (size_t i = 0; i < r.Recording.Tones.size(); ++i) {
            const QString file = settings.TargetPath + written[qsizetype(i)];
            SCOPED_TRACE(file.toStdString());
            EXPECT_EQ(Soxi(file, "-r"), rate);
            EXPECT_EQ(Soxi(file, "-c"), channels);
            const qint64 frames = Soxi(file, "-s");
            total += frames;
            const double seconds = double(frames) / rate;
            const TTone &tone = r.Recording.Tones[i];
            // The whole tone, and of the pauses before and after it at most all.
            EXPECT_GE(seconds, tone.Seconds * speed);
            EXPECT_LE(seconds, (tone.Seconds + 2.0) * speed);
            EXPECT_NEAR(SoxStat(file, QStringLiteral("Maximum amplitude")), 0.3, 0.02);
            const double frequency = tone.Frequency / speed;
            EXPECT_NEAR(SoxStat(file, QStringLiteral("Rough\\s+frequency")), frequency, frequency * 0.03);
        }
        // A resampled track may gain or lose a frame at its edges.
        const double expected = double(Soxi(r.Recording.File, "-s")) * rate / r.Recording.Rate * speed;
        const bool converted = r.Resample || r.SpeedTargetRate > 0;
        EXPECT_NEAR(double(total), expected, converted ? double(r.Recording.Tones.size()) + 64 : 0.0);
    }
}

// What keeps a file from being done is its result, and nothing is written:
// a recording that has gone, a target folder that does not exist.
TEST_F(BatchFileJob, AFileThatCannotBeDoneSaysWhy)
{
    ASSERT_TRUE(folder.isValid());
    const TRecording rec = MakeRecording(folder.path(), QStringLiteral("c.wav"), 44100, 2, {{2, 440}});
    TTrackProcessorTrackData track;
    track.FileName = QStringLiteral("track1");
    track.Start = 0;
    track.Stop = int32_t(Soxi(rec.File, "-s")) - 1;
    struct TCase {
        const char *Name;
        QString File;
        QString Target;
        TTrackProcessorBatchFileJob::TResult Result;
    };
    const QString missingFolder = folder.path() + QStringLiteral("/nowhere/");
    const TCase cases[] = {
        {"gone", folder.path() + QStringLiteral("/gone.wav"), Target(QStringLiteral("gone")),
         TTrackProcessorBatchFileJob::TResult::LoadFailed},
        {"no folder", rec.File, missingFolder, TTrackProcessorBatchFileJob::TResult::Failed},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TTrackProcessorBatchFileSettings settings;
        settings.FileName = c.File;
        settings.TargetPath = c.Target;
        settings.Tracks.push_back(&track);
        TTrackProcessorBatchFileJob job(settings, &cfg);
        EXPECT_EQ(job.Run(), c.Result);
        EXPECT_TRUE(QDir(c.Target).entryList(QDir::Files).isEmpty());
    }
}

// A job cancelled as its second track begins ends as cancelled, not failed:
// the first track is whole, the last is never begun.
TEST_F(BatchFileJob, ACancelledJobEndsAsCancelled)
{
    ASSERT_TRUE(folder.isValid());
    const TRecording rec = MakeRecording(folder.path(), QStringLiteral("d.wav"), 44100, 2, {{2, 440}, {2, 660}, {2, 880}});
    QObject owner;
    TWav probe;
    TWavLoad *loader = nullptr;
    ASSERT_EQ(OpenAudioFileByExtension(&owner, rec.File, probe, loader), oaOpened);
    TTrackProcessorBatchWaveFormData data;
    data.Loader = loader;
    const std::vector<TTrackProcessorRange> found = ScanTracks(data);
    ASSERT_EQ(found.size(), 3u);
    std::vector<std::unique_ptr<TTrackProcessorTrackData>> tracks;
    TTrackProcessorBatchFileSettings settings;
    settings.FileName = rec.File;
    settings.TargetPath = Target(QStringLiteral("d"));
    for (size_t i = 0; i < found.size(); ++i) {
        tracks.push_back(std::make_unique<TTrackProcessorTrackData>());
        tracks.back()->FileName = QStringLiteral("track%1").arg(i + 1);
        tracks.back()->Start = found[i].Start;
        tracks.back()->Stop = found[i].Stop;
        settings.Tracks.push_back(tracks.back().get());
    }
    TTrackProcessorBatchFileJob job(settings, &cfg);
    job.Data = &data;
    job.OnAction = [&](int Kind, int Track) {
        if (Kind == 1 && Track == 1)
            job.Cancel();
    };
    EXPECT_EQ(job.Run(), TTrackProcessorBatchFileJob::TResult::Cancelled);
    EXPECT_EQ(Soxi(settings.TargetPath + QStringLiteral("track1.wav"), "-s"), found[0].Stop - found[0].Start + 1);
    EXPECT_FALSE(QFileInfo::exists(settings.TargetPath + QStringLiteral("track3.wav")));
}

// Song information set per track in the file's state, with no window
// anywhere, names the MP3 files and reaches their tags: ffprobe reads back
// each track's title, artist, album, year, genre, comment and number (the
// numbering starts at the entry's first track).
TEST_F(BatchFileJob, SongInformationInTheStateReachesTheTags)
{
    ASSERT_TRUE(folder.isValid());
    const TRecording rec = MakeRecording(folder.path(), QStringLiteral("e.wav"), 44100, 2, {{2, 440}, {2, 660}});
    TTrackProcessorBatchFileState state;
    state.FileName = rec.File;
    QObject owner;
    TWavLoad *loader = nullptr;
    ASSERT_EQ(state.Open(&owner, loader), oaOpened);
    TTrackProcessorBatchWaveFormData data;
    data.Loader = loader;
    const std::vector<TTrackProcessorRange> found = ScanTracks(data);
    ASSERT_EQ(found.size(), 2u);

    struct TSong {
        const char *Title, *Artist, *Album, *Year, *Genre, *Comment;
        const char *FileName;
        const char *Track;
    };
    const TSong songs[] = {
        {"Erste Straße", "The Band", "Live", "1977", "Jazz", "side A", "05 The Band - Erste Straße.mp3", "5"},
        {"Second: Song", "Other Band", "Live", "1978", "Rock", "side B", "06 Other Band - Second- Song.mp3", "6"},
    };
    state.SetNumTracks(2, 1, 5);
    ASSERT_EQ(state.NumTracks(), 2);
    for (int i = 0; i < 2; ++i) {
        TTrackProcessorBatchSongInfo &info = *state.Track(i);
        info.TrackData().Start = found[size_t(i)].Start;
        info.TrackData().Stop = found[size_t(i)].Stop;
        info.SetTitle(QString::fromUtf8(songs[i].Title));
        info.SetArtist(QString::fromUtf8(songs[i].Artist));
        info.SetAlbum(QString::fromUtf8(songs[i].Album));
        info.SetYear(QString::fromUtf8(songs[i].Year));
        info.SetGenre(QString::fromUtf8(songs[i].Genre));
        info.SetComment(QString::fromUtf8(songs[i].Comment));
    }

    TTrackProcessorBatchFileSettings settings;
    settings.FileName = state.FileName;
    settings.TargetPath = Target(QStringLiteral("e"));
    settings.AudioFormat = int(TTrackFormat::Mp3Library);
    settings.Tracks = state.TrackData();
    TTrackProcessorBatchFileJob job(settings, &cfg);
    job.Data = &data;
    QStringList lines;
    job.OnLog = [&](const QString &Line) { lines << Line; };
    ASSERT_EQ(job.Run(), TTrackProcessorBatchFileJob::TResult::Done) << lines.join('\n').toStdString();

    const QStringList written = QDir(settings.TargetPath).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(written.size(), 2) << written.join(' ').toStdString();
    for (int i = 0; i < 2; ++i) {
        const TSong &song = songs[i];
        EXPECT_EQ(written[i], QString::fromUtf8(song.FileName));
        std::map<QString, QString> tags = ProbeTags(settings.TargetPath + QString::fromUtf8(song.FileName));
        SCOPED_TRACE(song.FileName);
        EXPECT_EQ(tags[QStringLiteral("title")], QString::fromUtf8(song.Title));
        EXPECT_EQ(tags[QStringLiteral("artist")], QString::fromUtf8(song.Artist));
        EXPECT_EQ(tags[QStringLiteral("album")], QString::fromUtf8(song.Album));
        EXPECT_EQ(tags[QStringLiteral("date")], QString::fromUtf8(song.Year));
        EXPECT_EQ(tags[QStringLiteral("genre")], QString::fromUtf8(song.Genre));
        EXPECT_EQ(tags[QStringLiteral("comment")], QString::fromUtf8(song.Comment));
        EXPECT_EQ(tags[QStringLiteral("track")], QString::fromUtf8(song.Track));
    }
}

// A batch session file written by hand: its list names one entry, whose
// keys choose a speed correction or a resampling and an output format, and
// whose track sections give the tracks' ranges (each tone exactly) and
// names. Read as the wizard reads it, the entry alone decides the run, with
// no window anywhere: soxi (ffprobe for MP3) reads each written file's
// type, rate, bits and channels, its length follows the entry's speed or
// rate, and sox's stat finds each tone at the pitch the speed choice plays
// it at ("33,33 --> 45,00": 45 / 33 1/3 = 1.35 times as fast).
TEST_F(BatchFileJob, AnEntryOfASessionFileDecidesTheRun)
{
    ASSERT_TRUE(folder.isValid());
    const std::vector<TTone> tones{{3, 440}, {2, 660}};
    const TRecording rec = MakeRecording(folder.path(), QStringLiteral("f.wav"), 44100, 2, tones);
    // Where each tone lies: 1 s of noise first, 2 s between them.
    const int32_t starts[] = {44100, 6 * 44100};

    struct TCase {
        const char *Name;
        // The entry's keys for speed, resampling and format.
        const char *Keys;
        const char *Type;
        int Rate, Bits, Channels;
        double Speed;
    };
    const TCase cases[] = {
        {"speed", "SpeedCorrection=2\nAudioFormat=0\n", "wav", 44100, 16, 2, 1.35},
        {"resample", "ResampleFrequency=48000\nResampleBits=24\nResampleStereo=0\nAudioFormat=0\n", "wav", 48000, 24,
         1, 1.0},
        {"mp3", "ResampleFrequency=22050\nResampleBits=16\nResampleStereo=0\nAudioFormat=1\n", "mp3", 22050, 0, 1,
         1.0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The target folder as a user types it, without its "/".
        const QString target = folder.path() + QStringLiteral("/out-") + QLatin1String(c.Name);
        ASSERT_TRUE(QDir().mkpath(target));
        QString text = QStringLiteral("[Batch]\nCount=1\n1=7\n[Select]\n1=1\n[7]\nFileName=%1\nNumTracks=2\n"
                                      "FirstTrack=1\nTrackScanMode=1\n")
                           .arg(rec.File);
        text += QLatin1String(c.Keys);
        text += QStringLiteral("Path=%1\nFilterTemplate=(none)\n").arg(target);
        for (int i = 0; i < 2; ++i)
            text += QStringLiteral("[7.%1]\nStart=%2\nStop=%3\nFileName=%N %T\nTitle=Tone %4\n")
                        .arg(i + 1)
                        .arg(starts[i])
                        .arg(starts[i] + int32_t(tones[size_t(i)].Seconds * 44100) - 1)
                        .arg(tones[size_t(i)].Frequency);
        const QString sessionFile =
            folder.path() + QLatin1Char('/') + QLatin1String(c.Name) + QStringLiteral(".ktb");
        {
            QFile f(sessionFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text.toUtf8());
        }

        TIniFile ini(sessionFile);
        const std::vector<BatchSession::TEntry> list = BatchSession::ReadList(ini);
        ASSERT_EQ(list.size(), 1u);
        const TBatchElementEntry entry = BatchElement::ReadEntry(ini, list[0].SessionID, QString());
        TTrackProcessorBatchFileState state;
        state.FileName = entry.FileName;
        QObject owner;
        TWavLoad *loader = nullptr;
        ASSERT_EQ(state.Open(&owner, loader), oaOpened);
        TTrackProcessorBatchWaveFormData data;
        data.Loader = loader;
        state.SetNumTracks(entry.NumTracks, list[0].SessionID, entry.FirstTrack);
        for (int i = 0; i < state.NumTracks(); ++i)
            state.Track(i)->LoadFromIni(ini, list[0].SessionID, entry.FirstTrack + i);

        TMemIniFile programIni(QStringLiteral("klarisonic.ini"));
        TTrackProcessorBatchFileSources sources;
        sources.Templates = &programIni;
        TTrackProcessorBatchFileJob job(BatchFileSettings(entry, state, sources), &cfg);
        job.Data = &data;
        QStringList lines;
        job.OnLog = [&](const QString &Line) { lines << Line; };
        ASSERT_EQ(job.Run(), TTrackProcessorBatchFileJob::TResult::Done) << lines.join('\n').toStdString();

        const QStringList written = QDir(target).entryList(QDir::Files, QDir::Name);
        ASSERT_EQ(written.size(), 2) << written.join(' ').toStdString();
        for (int i = 0; i < 2; ++i) {
            const TTone &tone = tones[size_t(i)];
            const QString name = QStringLiteral("%1 Tone %2.%3")
                                     .arg(i + 1, 2, 10, QLatin1Char('0'))
                                     .arg(tone.Frequency)
                                     .arg(QLatin1String(c.Type));
            EXPECT_EQ(written[i].toStdString(), name.toStdString());
            const QString file = target + QLatin1Char('/') + name;
            SCOPED_TRACE(file.toStdString());
            const double seconds = tone.Seconds / c.Speed;
            if (QLatin1String(c.Type) == QLatin1String("wav")) {
                EXPECT_EQ(::Run(QStringLiteral("soxi"), {QStringLiteral("-t"), file}).trimmed().toStdString(), "wav");
                EXPECT_EQ(Soxi(file, "-r"), c.Rate);
                EXPECT_EQ(Soxi(file, "-b"), c.Bits);
                EXPECT_EQ(Soxi(file, "-c"), c.Channels);
                // A converted track may gain or lose a few frames at its edges.
                EXPECT_NEAR(double(Soxi(file, "-s")), seconds * c.Rate, 64.0);
                const double frequency = tone.Frequency * c.Speed;
                EXPECT_NEAR(SoxStat(file, QStringLiteral("Rough\\s+frequency")), frequency, frequency * 0.03);
            } else {
                const QString out =
                    ::Run(QStringLiteral("ffprobe"),
                          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                           QStringLiteral("format=format_name,duration:stream=sample_rate,channels"),
                           QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), file});
                const auto field = [&](const char *Name) {
                    const QRegularExpressionMatch m =
                        QRegularExpression(QLatin1String(Name) + QStringLiteral("=(\\S+)")).match(out);
                    return m.hasMatch() ? m.captured(1) : QString();
                };
                EXPECT_EQ(field("format_name").toStdString(), c.Type) << out.toStdString();
                EXPECT_EQ(field("sample_rate").toInt(), c.Rate);
                EXPECT_EQ(field("channels").toInt(), c.Channels);
                // The encoder's frames round the length up.
                EXPECT_NEAR(field("duration").toDouble(), seconds, 0.15);
            }
        }
    }
}

// The chain a file's session puts on every track: "(default)" in any letter
// case keeps the track processor's own chain for new tracks, a resolved
// template runs its steps once each with their profiles, and an empty one
// ("(none)") runs nothing.
TEST(BatchFileSession, TheTemplateDecidesEveryTracksFilters)
{
    TTrackProcessorOptions &options = TrackProcessorOptions();
    const TTrackProcessorOptions kept = options;
    options.UseFilters = true;
    options.NumFilter = 2;
    options.Filters[0] = QStringLiteral("fiClickPop");
    options.FilterUserProfiles[0] = QStringLiteral("vinyl");
    options.FilterNumTimes[0] = 2;
    options.Filters[1] = QStringLiteral("fiHum");
    options.FilterUserProfiles[1] = QString();
    options.FilterNumTimes[1] = 1;

    struct TCase {
        QStringList Filters, Profiles;
        std::vector<TTrackProcessorFilterEntry> Expected;
        bool UseFilters;
    };
    const TCase cases[] = {
        {{QStringLiteral("(Default)")}, {QStringLiteral("(default)")},
         {{QStringLiteral("fiClickPop"), QStringLiteral("vinyl"), 2}, {QStringLiteral("fiHum"), QString(), 1}}, true},
        {{QStringLiteral("fiNoise"), QStringLiteral("fiHum")}, {QStringLiteral("tape"), QString()},
         {{QStringLiteral("fiNoise"), QStringLiteral("tape"), 1}, {QStringLiteral("fiHum"), QString(), 1}}, true},
        {{}, {}, {}, false},
    };
    TTrackProcessorTrackData first, second;
    first.Start = 0;
    first.Stop = 999;
    second.Start = 1000;
    second.Stop = 1999;
    for (const TCase &c : cases) {
        TTrackProcessorBatchCfgProcessParams params;
        params.Template.Filters = c.Filters;
        params.Template.Profiles = c.Profiles;
        params.Tracks = {&first, &second};
        params.SourceRate = params.TargetRate = 44100;
        TTrackProcessorSession session;
        MakeBatchFileSession(params, session);
        ASSERT_EQ(session.Tracks.size(), 2u);
        for (const TTrackProcessorTrack &t : session.Tracks) {
            EXPECT_TRUE(t.Filters == c.Expected) << c.Filters.join(',').toStdString();
            EXPECT_EQ(t.UseFilters, c.UseFilters) << c.Filters.join(',').toStdString();
        }
    }
    options = kept;
}
