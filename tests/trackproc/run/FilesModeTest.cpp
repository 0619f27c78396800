// Files mode: each output mode over real files, with processing that makes
// the run write the audio anew, and a disk that fills up midway; a file
// that ends before its header says; tags that a WAV cannot take.
#include "RunFixture.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "support/Mp3Tools.h"
#include "support/TestSupport.h"
#include "support/WavDataChunk.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorRun.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using klstest::TempFolder;
using namespace tprun;

namespace {

// Two source files (8-bit, so the run's 16-bit output is twice their size)
// and a session over them in files mode.
struct TFilesRig {
    TempFolder Dir;
    QStringList Sources;
    QList<QByteArray> Bytes;
    TTrackProcessorSession Session;

    explicit TFilesRig(int Mode, bool Process = true)
    {
        QDir().mkpath(Dir.file(QStringLiteral("in")));
        QDir().mkpath(Dir.file(QStringLiteral("out")));
        InitTrackProcessorSession(Session, TTrackProcessorOptions());
        Session.FilesMode = true;
        Session.TrackFileMode = TTrackFileMode(Mode);
        Session.TargetDir = Dir.file(QStringLiteral("out/"));
        for (int i = 0; i < 2; ++i) {
            const QString file = Dir.file(QStringLiteral("in/song%1.wav").arg(i + 1));
            EXPECT_TRUE(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                             QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("8"), file,
                             QStringLiteral("synth"), QStringLiteral("2"), QStringLiteral("sine"),
                             QString::number(300 + 200 * i), QStringLiteral("vol"), QStringLiteral("0.3")}));
            Sources.append(file);
            Bytes.append(klstest::readAll(file));
            TTrackProcessorTrack t;
            t.FileName = file;
            t.Filters.clear();
            t.FinalScale = Process; // the audio is written anew
            t.FinalVolume = 50;
            Session.Tracks.push_back(t);
        }
    }

    // Names in both folders that are neither sources, backups nor outputs
    // of a finished track: what a failed save must not leave behind.
    QStringList strayFiles() const
    {
        QStringList stray;
        for (const QString &sub : {QStringLiteral("in"), QStringLiteral("out")})
            for (const QString &name :
                 QDir(Dir.file(sub)).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                if (!name.endsWith(QStringLiteral(".wav")) && !name.endsWith(QStringLiteral(".wav.bak")))
                    stray.append(sub + QLatin1Char('/') + name);
        return stray;
    }
};

TEST(TrackProcessorFilesMode, EveryOutputModeAndAFullDisk)
{
    struct Case {
        const char *name;
        int mode;
        bool full;
    };
    const Case cases[] = {
        {"new files", 0, false}, {"backup", 1, false}, {"overwrite", 2, false}, {"copy under the source names", 3, false},
        {"new files, disk full", 0, true}, {"backup, disk full", 1, true}, {"overwrite, disk full", 2, true},
        {"copy, disk full", 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFilesRig rig(c.mode);
        TCfg cfg;
        TRunLog log;
        TTrackProcessorRun run(rig.Session, cfg, log);
        run.Unattended = true;
        TTrackProcessorRunResult result;
        {
            // Backups (176 kB) still fit; the 16-bit outputs (352 kB) do not.
            std::unique_ptr<klstest::FileSizeLimit> limit;
            if (c.full)
                limit = std::make_unique<klstest::FileSizeLimit>(250000);
            result = run.Run();
        }
        EXPECT_EQ(result, c.full ? TTrackProcessorRunResult::Stopped : TTrackProcessorRunResult::Finished);
        EXPECT_EQ(rig.strayFiles(), QStringList());
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const QString source = rig.Sources[i];
            const QString name = QFileInfo(source).fileName();
            const bool replaced = c.mode == 1 || c.mode == 2;
            // A source is only ever replaced whole, by a finished track.
            if (!replaced || c.full) {
                EXPECT_EQ(klstest::readAll(source), rig.Bytes[i]);
            }
            const QString output = c.mode == 0 ? rig.Dir.file(QStringLiteral("out/track%1.wav").arg(i + 1, 4, 10, QLatin1Char('0')))
                                   : c.mode == 3 ? rig.Dir.file(QStringLiteral("out/") + name)
                                                 : source;
            if (c.full) {
                if (!replaced) {
                    EXPECT_FALSE(QFile::exists(output));
                }
                continue;
            }
            // The output: the whole file at 16 bits, at half the volume.
            EXPECT_EQ(soxiNumber(output, QStringLiteral("-s")), 88200);
            EXPECT_EQ(soxiNumber(output, QStringLiteral("-b")), 16);
            if (c.mode == 1) {
                EXPECT_EQ(klstest::readAll(source + QStringLiteral(".bak")), rig.Bytes[i]);
            }
        }
        EXPECT_EQ(QFile::exists(rig.Sources[0] + QStringLiteral(".bak")), c.mode == 1);
        if (c.mode == 1) {
            // The source is named, then its backup.
            const QString backup = TrackProcessorText(QStringLiteral("backup")) + QLatin1Char(' ');
            qsizetype named = -1;
            for (qsizetype i = 0; i < log.Lines.size() && named < 0; ++i)
                if (log.Lines[i].endsWith(QStringLiteral(" : ") + backup + rig.Sources[0]))
                    named = i;
            ASSERT_GE(named, 0) << log.Lines.join(QLatin1Char('\n')).toStdString();
            ASSERT_LT(named + 1, log.Lines.size());
            EXPECT_TRUE(log.Lines[named + 1].endsWith(QStringLiteral(" : ") + backup + rig.Sources[0] + QStringLiteral(".bak")))
                << log.Lines.join(QLatin1Char('\n')).toStdString();
        }
        if (c.full) {
            EXPECT_TRUE(log.Has(TrackProcessorText(QStringLiteral("aborted"))));
        }
    }
}

// A file that ends before its header says (cut off while the run read it)
// is no finished track: reported as failed, nothing written under its
// name, and the run ends there (the next track is not done).
TEST(TrackProcessorFilesMode, AFileThatEndsEarlyEndsTheRun)
{
    TFilesRig rig(0);
    const QString first = rig.Sources[0];
    ASSERT_TRUE(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                     QStringLiteral("2"), first, QStringLiteral("synth"), QStringLiteral("20"),
                     QStringLiteral("sine"), QStringLiteral("440")}));
    TCfg cfg;
    struct TCutter : TRunLog {
        QString File;
        bool Cut = false;
        void StatusLine(const QString &Line) override
        {
            TRunLog::StatusLine(Line);
            if (!Cut && Line.contains(File) && Line.contains(TrackProcessorText(QStringLiteral("Loading")))) {
                QFile f(File);
                Cut = f.resize(f.size() / 3);
            }
        }
    } log;
    log.File = first;
    TTrackProcessorRun run(rig.Session, cfg, log);
    run.Unattended = true;
    EXPECT_EQ(run.Run(), TTrackProcessorRunResult::Stopped);
    ASSERT_TRUE(log.Cut);
    EXPECT_EQ(run.FailedTracks(), 1);
    EXPECT_FALSE(run.Done());
    EXPECT_EQ(run.EndText(), TrackProcessorText(QStringLiteral("aborted")));
    EXPECT_FALSE(QFile::exists(rig.Dir.file(QStringLiteral("out/track0001.wav"))));
    EXPECT_FALSE(QFile::exists(rig.Dir.file(QStringLiteral("out/track0002.wav"))));
    EXPECT_TRUE(log.Has(first + QStringLiteral(" : ") + TrackProcessorText(QStringLiteral("ErrReadFile"))))
        << log.Lines.join(QLatin1Char('\n')).toStdString();
}

// Overwrite mode with nothing to process writes only tags: an MP3 gets
// them in place, a WAV cannot take them; the run reports that and ends.
TEST(TrackProcessorFilesMode, TagsOnlyEndsAtAWav)
{
    TFilesRig rig(2, false);
    const QString mp3 = rig.Dir.file(QStringLiteral("in/song3.mp3"));
    ASSERT_TRUE(mp3tools::lame({QStringLiteral("-b"), QStringLiteral("128")}, rig.Sources[1], mp3));
    rig.Session.Tracks[0].FileName = mp3;
    rig.Session.Tracks[1].FileName = rig.Sources[1];
    for (auto &t : rig.Session.Tracks) {
        t.ID3v1->SetEnabled(true);
        t.ID3v1->SetTitle(QStringLiteral("New title"));
        t.ID3v2->SetEnabled(true);
        t.ID3v2->SetTitle(QStringLiteral("New title"));
        t.ID3v2->SetArtist(QStringLiteral("Someone"));
    }
    TCfg cfg;
    TRunLog log;
    TTrackProcessorRun run(rig.Session, cfg, log);
    run.Unattended = true;
    EXPECT_EQ(run.Run(), TTrackProcessorRunResult::Stopped);
    EXPECT_EQ(run.FailedTracks(), 1);
    EXPECT_EQ(klstest::readAll(rig.Sources[1]), rig.Bytes[1]);
    EXPECT_TRUE(log.Has(TrackProcessorText(QStringLiteral("ErrTagsNotUpdated")))) << log.Lines.join(QLatin1Char('\n')).toStdString();
    const QString tags = mp3tools::eyeD3(mp3);
    EXPECT_TRUE(tags.contains(QStringLiteral("New title"))) << tags.toStdString();
    EXPECT_TRUE(tags.contains(QStringLiteral("Someone"))) << tags.toStdString();
}

} // namespace

namespace {

// The middle label follows the copy into the working copy and the scaling
// every 65,536 frames: "Loading" + three blanks + the percent, the step's
// caption + " " + the percent.
TEST(TrackProcessorFilesMode, TheMiddleLabelCountsLoadingAndScaling)
{
    TFilesRig rig(0);
    TCfg cfg;
    struct TLabels : TRunLog {
        QStringList Steps;
        int Pieces = 0;
        void TrackStep(const QString &Text) override { Steps << Text; }
        void Idle() override { ++Pieces; }
    } log;
    TTrackProcessorRun run(rig.Session, cfg, log);
    run.Unattended = true;
    ASSERT_EQ(run.Run(), TTrackProcessorRunResult::Finished) << log.Lines.join(QLatin1Char('\n')).toStdString();
    const QString loading = TrackProcessorText(QStringLiteral("Loading")) + QStringLiteral("   ");
    // 88,200 frames a file: 65,536 of them are 74 %.
    EXPECT_EQ(log.Steps.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(loading))),
              (QStringList{loading + QStringLiteral("74%"), loading + QStringLiteral("100%"),
                           loading + QStringLiteral("74%"), loading + QStringLiteral("100%")}))
        << log.Steps.join(QLatin1Char('\n')).toStdString();
    const QString scale = TrackProcessorText(QStringLiteral("finalvolumescale")) + QLatin1Char(' ');
    const QStringList scaling =
        log.Steps.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(scale) + QStringLiteral("\\d+%$")));
    // Two points in each pass of each track, the second pass from 50 %.
    ASSERT_EQ(scaling.size(), 8) << log.Steps.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(scaling[0], scale + QStringLiteral("0%"));
    EXPECT_EQ(scaling[2], scale + QStringLiteral("50%"));
    // Each save lets the window work after every 8,192 frames: 11 pieces a
    // file of 88,200 frames.
    EXPECT_EQ(log.Pieces, 2 * 11);
}

// Pre-processing is a change of the audio: with an output mode that keeps
// the sources (backup, overwrite) and a speed correction of 50 % as the
// only step, each file is written anew at twice its length (sox counts
// it), the backup keeps the old bytes, and the run is done. A speed of
// 100 % changes nothing and writes no audio.
TEST(TrackProcessorFilesMode, PreprocessingRewritesAKeptSource)
{
    struct Case {
        const char *name;
        int mode;
        int percentX100;
    };
    const Case cases[] = {{"backup, 50 %", 1, 5000}, {"overwrite, 50 %", 2, 5000}, {"overwrite, 100 %", 2, 10000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFilesRig rig(c.mode, false);
        rig.Session.Preprocess.Resample = true;
        rig.Session.Preprocess.ResampleIndex = 0;
        rig.Session.Preprocess.ResamplePercentX100 = c.percentX100;
        TCfg cfg;
        TRunLog log;
        TTrackProcessorRun run(rig.Session, cfg, log);
        run.Unattended = true;
        const TTrackProcessorRunResult result = run.Run();
        const QString lines = log.Lines.join(QLatin1Char('\n'));
        if (c.percentX100 == 10000) {
            // Nothing to write but tags, which a WAV cannot take: the run
            // ends there. A speed of 100 % is no step: no line, no count.
            EXPECT_EQ(result, TTrackProcessorRunResult::Stopped);
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(klstest::readAll(rig.Sources[i]), rig.Bytes[i]);
            EXPECT_FALSE(run.Done());
            EXPECT_FALSE(lines.contains(TrackProcessorText(QStringLiteral("PreprocessingResample")))) << lines.toStdString();
            continue;
        }
        EXPECT_EQ(result, TTrackProcessorRunResult::Finished);
        EXPECT_TRUE(lines.contains(TrackProcessorText(QStringLiteral("PreprocessingResample")) + QStringLiteral(" 50.00%")))
            << lines.toStdString();
        EXPECT_TRUE(run.Done()) << lines.toStdString();
        EXPECT_EQ(run.FailedTracks(), 0);
        EXPECT_TRUE(log.Lines.last().endsWith(QLatin1Char(' ') + TrackProcessorText(QStringLiteral("done"))))
            << lines.toStdString();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(double(soxiNumber(rig.Sources[i], QStringLiteral("-s"))), 176400.0, 4.0);
            EXPECT_EQ(QFile::exists(rig.Sources[i] + QStringLiteral(".bak")), c.mode == 1);
            if (c.mode == 1) {
                EXPECT_EQ(klstest::readAll(rig.Sources[i] + QStringLiteral(".bak")), rig.Bytes[i]);
            }
        }
    }
}

// Pre-processing: the speed correction runs in the engine (200 % halves
// the length, as sox counts it); the inverse RIAA curve needs the editor's
// windows, and without them the run does not start rather than write
// tracks without it.
TEST(TrackProcessorFilesMode, PreprocessingSpeedAndWhatNeedsTheEditor)
{
    TFilesRig rig(0, false);
    rig.Session.Preprocess.Resample = true;
    rig.Session.Preprocess.ResampleIndex = 0;
    rig.Session.Preprocess.ResamplePercentX100 = 20000;
    TCfg cfg;
    TRunLog log;
    TTrackProcessorRun run(rig.Session, cfg, log);
    run.Unattended = true;
    EXPECT_EQ(run.Run(), TTrackProcessorRunResult::Finished);
    EXPECT_NEAR(double(soxiNumber(rig.Dir.file(QStringLiteral("out/track0001.wav")), QStringLiteral("-s"))), 44100.0,
                4.0);

    rig.Session.Preprocess.iRIAA = true;
    TRunLog log2;
    TTrackProcessorRun refused(rig.Session, cfg, log2);
    refused.Unattended = true;
    EXPECT_EQ(refused.Run(), TTrackProcessorRunResult::NotStarted);
    EXPECT_TRUE(log2.Has(TrackProcessorText(QStringLiteral("ErrPreprocessNotAvailable")))) << log2.Lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

namespace {

// The RMS level of File in dB, as sox measures it.
double rmsLevelDb(const QString &File)
{
    QProcess p;
    p.start(QStringLiteral("sox"), {File, QStringLiteral("-n"), QStringLiteral("stats")});
    EXPECT_TRUE(p.waitForFinished(60000));
    for (const QString &line : QString::fromLatin1(p.readAllStandardError()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("RMS lev dB")))
            return line.split(QLatin1Char(' '), Qt::SkipEmptyParts).at(3).toDouble();
    ADD_FAILURE() << "no RMS level from sox for " << File.toStdString();
    return 0;
}

// The RIAA playback curve in dB at Hz, 0 dB at 1 kHz (time constants
// 3180, 318 and 75 µs).
double riaaDb(double Hz)
{
    auto gain = [](double F) {
        const double w = 2 * M_PI * F;
        const double t1 = 3180e-6, t2 = 318e-6, t3 = 75e-6;
        return 20 * std::log10(std::hypot(1, w * t2) / (std::hypot(1, w * t1) * std::hypot(1, w * t3)));
    };
    return gain(Hz) - gain(1000);
}

// The run's events with the RIAA plug-in there.
struct TPluginThere : TRunLog {
    bool HasPreprocessWindows() const override { return true; }
};

// Session run unattended; it must finish.
void runToItsEnd(TTrackProcessorSession &Session, TRunLog &Log)
{
    TCfg cfg;
    TTrackProcessorRun run(Session, cfg, Log);
    run.Unattended = true;
    ASSERT_EQ(run.Run(), TTrackProcessorRunResult::Finished) << Log.Lines.join(QLatin1Char('\n')).toStdString();
}

// The inverse RIAA curve runs in the engine with the plug-in alone: a run
// with no window processes the files. A 100 Hz and a 10 kHz tone of one
// level come out apart by what the RIAA curve puts between them.
TEST(TrackProcessorFilesMode, TheInverseRiaaCurveRunsWithoutAWindow)
{
    TFilesRig rig(0, false);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                         QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), rig.Sources[i],
                         QStringLiteral("synth"), QStringLiteral("2"), QStringLiteral("sine"),
                         QString::number(i == 0 ? 100 : 10000), QStringLiteral("vol"), QStringLiteral("0.05")}));
    rig.Session.Preprocess.iRIAA = true;
    rig.Session.Preprocess.iRIAAvolume = 0;
    TPluginThere log;
    ASSERT_NO_FATAL_FAILURE(runToItsEnd(rig.Session, log));
    const double low = rmsLevelDb(rig.Dir.file(QStringLiteral("out/track0001.wav")));
    const double high = rmsLevelDb(rig.Dir.file(QStringLiteral("out/track0002.wav")));
    EXPECT_NEAR(std::abs(low - high), riaaDb(100) - riaaDb(10000), 1.5) << low << " " << high;
}

// The three pre-processing steps run as the editor runs them: the inverse
// RIAA curve, then the speed, then the equalisation (its curve belongs to
// the corrected speed). Each step is a status line of its own, in order.
TEST(TrackProcessorFilesMode, PreprocessingRunsRiaaThenSpeedThenEqualisation)
{
    TFilesRig rig(0, false);
    rig.Session.Tracks.resize(1);
    rig.Session.Preprocess.iRIAA = true;
    rig.Session.Preprocess.Resample = true;
    rig.Session.Preprocess.ResampleIndex = 0;
    rig.Session.Preprocess.ResamplePercentX100 = 20000;
    rig.Session.Preprocess.Equalization = true;
    TPluginThere log;
    ASSERT_NO_FATAL_FAILURE(runToItsEnd(rig.Session, log));
    QStringList order;
    for (const QString &line : log.Lines)
        for (const char *key : {"PreprocessingInverseRiaa", "PreprocessingResample", "PreprocessingEqualization"})
            if (line.contains(QStringLiteral(" : ") + TrackProcessorText(QLatin1String(key))))
                order.append(QLatin1String(key));
    EXPECT_EQ(order, QStringList({QStringLiteral("PreprocessingInverseRiaa"), QStringLiteral("PreprocessingResample"),
                                  QStringLiteral("PreprocessingEqualization")}))
        << log.Lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_NEAR(double(soxiNumber(rig.Dir.file(QStringLiteral("out/track0001.wav")), QStringLiteral("-s"))), 44100.0,
                4.0);
}

} // namespace

namespace {

// The 16-bit samples of a WAV file's left channel, as -1..1.
std::vector<double> leftSamples(const QString &File)
{
    const QByteArray data = klstest::wavDataChunk(File);
    std::vector<double> out(size_t(data.size() / 4));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<qint16>(data.constData() + 4 * i) / 32768.0;
    return out;
}

// The end of a file goes through the FFT noise filter like the rest: a
// steady tone in noise, 30 s long and no multiple of the filter's block,
// cut off where the tone stands at its peak. What the filter takes off
// the last frames stays within what it takes off in the steady middle.
TEST(TrackProcessorFilesMode, TheEndOfAFileIsFilteredLikeTheRest)
{
    TFilesRig rig(0, false);
    const QString source = rig.Dir.file(QStringLiteral("in/tone.wav"));
    // 441 Hz has a period of 100 frames: the last frame of 1323026 lies at
    // the sine's peak.
    ASSERT_TRUE(sox({QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
                     QStringLiteral("-n"), QStringLiteral("-b"), QStringLiteral("16"), source, QStringLiteral("synth"),
                     QStringLiteral("1323026s"), QStringLiteral("whitenoise"), QStringLiteral("vol"),
                     QStringLiteral("0.03"), QStringLiteral("synth"), QStringLiteral("1323026s"),
                     QStringLiteral("sine"), QStringLiteral("mix"), QStringLiteral("441"), QStringLiteral("vol"),
                     QStringLiteral("0.8")}));
    rig.Session.Tracks.resize(1);
    TTrackProcessorTrack &track = rig.Session.Tracks[0];
    track.FileName = source;
    track.Filters = {{QStringLiteral("fiFFTNoise"), QString(), 1}};
    track.UseFilters = true;
    TCfg cfg;
    TRunLog log;
    TTrackProcessorRun run(rig.Session, cfg, log);
    run.Unattended = true;
    ASSERT_EQ(run.Run(), TTrackProcessorRunResult::Finished) << log.Lines.join(QLatin1Char('\n')).toStdString();
    const std::vector<double> in = leftSamples(source);
    const std::vector<double> out = leftSamples(rig.Dir.file(QStringLiteral("out/track0001.wav")));
    ASSERT_EQ(in.size(), size_t(1323026));
    ASSERT_EQ(out.size(), in.size());
    const int frames = int(in.size());
    double steady = 0.0, tail = 0.0;
    for (int i = 44100; i < frames - 44100; ++i)
        steady = std::max(steady, std::fabs(out[size_t(i)] - in[size_t(i)]));
    for (int i = frames - 64; i < frames; ++i)
        tail = std::max(tail, std::fabs(out[size_t(i)] - in[size_t(i)]));
    ASSERT_GT(steady, 0.005); // the filter took noise off
    EXPECT_LE(tail, steady);
}

} // namespace
