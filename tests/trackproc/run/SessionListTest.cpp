// The session list: three saved sessions run one after the other with
// nobody there; the one whose recording is gone is reported and skipped,
// and the list is not left marked as running.
#include "RunFixture.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsShutdownComputer.h"
#include "platform/core/Clock.h"
#include "tests/trackproc/SimulatedCdDisc.h"
#include "support/TestSupport.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorSession.h"
#include "trackproc/core/KlsTrackProcessorSessionList.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using klstest::TempFolder;
using namespace tprun;

namespace {

// Seconds of a 440 Hz tone at 8 kHz into File, by sox.
bool tone(const QString &File, int Seconds)
{
    // With -n sox reads no input and synth makes the audio, so the file holds Seconds * 8000
    // samples: 3 seconds give 24000.
    return sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"), File, QStringLiteral("synth"),
                QString::number(Seconds), QStringLiteral("sine"), QStringLiteral("440")});
}

// Only the middle session is broken, so the test shows both that the session before it still
// counts and that the one after it still gets its turn. Each session has its own folder and
// prefix, which keeps the list from asking about shared targets.
TEST(TrackProcessorSessionList, RunsEverySessionAndSkipsTheOneWithoutItsRecording)
{
    TempFolder dir;
    // The texts the list logs follow the program's language: a data folder
    // of its own keeps tests that change the language elsewhere away.
    klstest::ScopedEnv data("XDG_DATA_HOME", dir.file(QStringLiteral("data")).toUtf8().constData());
    QStringList files;
    for (int n = 0; n < 3; ++n) {
        const QString out = dir.file(QStringLiteral("out%1/").arg(n));
        QDir().mkpath(out);
        const QString rec = dir.file(QStringLiteral("rec%1.wav").arg(n));
        ASSERT_TRUE(tone(rec, 3));
        TTrackProcessorSession s;
        InitTrackProcessorSession(s, TTrackProcessorOptions());
        // The session refers to its recording by path, which is why the file can vanish later
        // while the saved session stays readable.
        s.SampleFiles = {rec};
        s.TargetDir = out;
        s.TrackPrefix = QStringLiteral("s%1_").arg(n);
        for (int t = 0; t < 2; ++t) {
            TTrackProcessorTrack track;
            // Whatever filters a new track starts with are dropped, so the length checked at the
            // end depends on Start and Stop alone.
            track.Filters.clear();
            // Start and Stop are sample positions and Stop is included: track 0 is 0 to 7999 and
            // track 1 is 12000 to 19999. Both hold 8000 samples and lie inside the 24000 of the
            // recording, with a gap between them that belongs to no track.
            track.Start = t * 12000;
            track.Stop = t * 12000 + 7999;
            s.Tracks.push_back(track);
        }
        const QString file = dir.file(QStringLiteral("s%1.ktp").arg(n));
        QString error;
        ASSERT_TRUE(SaveTrackProcessorSession(file, s, error));
        files.append(file);
    }
    // The recording goes only after all three sessions are saved, so s1.ktp itself can still be
    // opened and the failure comes from what it refers to.
    QFile::remove(dir.file(QStringLiteral("rec1.wav")));

    TTrackProcessorOptions options;
    TCfg cfg;
    TRunLog log;
    log.Answer = false; // nobody there: any question would stop the list
    TTrackProcessorSessionList list(options, cfg, log);
    for (const QString &f : files)
        EXPECT_TRUE(list.Add(f));
    // The same path in capitals is refused, and the list stays at three entries, as the size check
    // below confirms.
    EXPECT_FALSE(list.Add(files[0].toUpper()));
    QList<TSessionListCheck> checks;
    // A session with an error does not make the check fail as a whole. The error is kept in that
    // session's entry and the result stays true, so the remaining sessions may run.
    EXPECT_TRUE(list.Check(checks));
    // Stops the test here on a wrong count, since the next lines index the entries. They stand in
    // the order the files were added.
    ASSERT_EQ(checks.size(), 3);
    EXPECT_TRUE(checks[0].Error.isEmpty());
    EXPECT_TRUE(checks[1].Error.contains(dir.file(QStringLiteral("rec1.wav")))) << checks[1].Error.toStdString();
    EXPECT_TRUE(checks[2].Error.isEmpty());

    // The result counts the sessions that ran, not those in the list: 2 of 3.
    EXPECT_EQ(list.RunAll(), 2);
    EXPECT_FALSE(list.Running());
    // The list is empty afterwards, the skipped session included; what became of that one is found
    // only through Skipped().
    EXPECT_TRUE(list.Files.isEmpty());
    ASSERT_EQ(list.Skipped().size(), 1);
    EXPECT_EQ(list.Skipped()[0].File, files[1]);
    // The expected text comes from the same lookup the program uses, so the comparison does not
    // depend on wording typed into the test.
    EXPECT_TRUE(log.Has(TrackProcessorText(QStringLiteral("SessionListSkipped"))));
    EXPECT_TRUE(log.Questions.isEmpty());
    // Track files are numbered from 1 with four digits after the prefix, so session 0 leaves
    // out0/s0_0001.wav and out0/s0_0002.wav. Each must hold 7999 - 0 + 1 = 8000 samples.
    for (int n : {0, 2})
        for (int t = 1; t <= 2; ++t)
            EXPECT_EQ(soxiNumber(dir.file(QStringLiteral("out%1/s%1_%2.wav").arg(n).arg(t, 4, 10, QLatin1Char('0'))),
                                 QStringLiteral("-s")),
                      8000);
    // The folder was made by the test itself, so an empty one shows that the skipped session wrote
    // nothing, not even a partial track.
    EXPECT_TRUE(QDir(dir.file(QStringLiteral("out1"))).isEmpty());
}

// With shutdown ticked the list counts down once after its last session and
// powers off; from then on the program counts as shutting down, so windows
// closing with the system ask nobody.
TEST(TrackProcessorSessionList, AListWithShutdownPowersOffAndMarksTheProgramShuttingDown)
{
    TempFolder dir;
    klstest::ScopedEnv data("XDG_DATA_HOME", dir.file(QStringLiteral("data")).toUtf8().constData());
    const QString rec = dir.file(QStringLiteral("rec.wav"));
    ASSERT_TRUE(tone(rec, 1));
    TTrackProcessorSession s;
    InitTrackProcessorSession(s, TTrackProcessorOptions());
    s.SampleFiles = {rec};
    s.TargetDir = dir.path();
    TTrackProcessorTrack track;
    track.Filters.clear();
    // Start keeps its initial value; 7999 is the last sample of one second at 8 kHz.
    track.Stop = 7999;
    s.Tracks.push_back(track);
    const QString file = dir.file(QStringLiteral("s.ktp"));
    QString error;
    ASSERT_TRUE(SaveTrackProcessorSession(file, s, error));

    // The flag belongs to the whole program, not to the list. Clearing it first makes sure that
    // the true expected below was set by this run.
    SetComputerShuttingDown(false);
    kls::VirtualClock clock;
    // setClock hands back the clock it replaces, which has to be kept so that it can be put back
    // after the run.
    kls::Clock *previous = kls::setClock(&clock);
    PowerRecorder power;
    TTrackProcessorOptions options;
    TCfg cfg;
    TRunLog log;
    log.Answer = false;
    TTrackProcessorSessionList list(options, cfg, log);
    EXPECT_TRUE(list.Add(file));
    // The argument asks for the shutdown after the last session; the result is still the number of
    // sessions that ran.
    EXPECT_EQ(list.RunAll(true), 1);
    // The installed clock is a local of this test, so it must be taken out before the test
    // returns. Only EXPECT checks stand between the two setClock calls: an ASSERT there could
    // return early and leave the program with a dangling pointer.
    kls::setClock(previous);
    EXPECT_EQ(power.Asked, 1);
    // One full count-down makes 60 ticks; a second one would show here as 120.
    EXPECT_EQ(log.Ticks, 60);
    EXPECT_TRUE(ComputerShuttingDown());
    // Cleared again so that tests running later in the same process do not start out as shutting
    // down.
    SetComputerShuttingDown(false);
}

// A session over recordings joined one behind the other, and one over an
// audio CD (the simulated drive), run as any other: their tracks come out of
// the joined audio and of the disc, sample for sample.
TEST(TrackProcessorSessionList, JoinedRecordingsAndAnAudioCdAreSourcesLikeAnyOther)
{
    TempFolder dir;
    klstest::ScopedEnv data("XDG_DATA_HOME", dir.file(QStringLiteral("data")).toUtf8().constData());
    klstest::SimulatedCdDisc cd({150}, 5);
    cd.Insert();
    // A reference into the disc object, so cd has to live until the last comparison.
    const std::vector<uint8_t> &bytes = cd.Bytes;
    const int32_t discFrames = cd.Frames();

    const QString a = dir.file(QStringLiteral("a.wav")), b = dir.file(QStringLiteral("b.wav"));
    // Each file is one second of 16-bit stereo: 44100 frames of 4 bytes. The two pitches differ so
    // that swapped or repeated files would not match the reference.
    for (const QString &f : {a, b})
        ASSERT_TRUE(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                         QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), f, QStringLiteral("synth"),
                         QStringLiteral("1"), QStringLiteral("sine"), f == a ? QStringLiteral("440") : QStringLiteral("660")}));
    QStringList files;
    // A disc is named by a text starting with "cdrom:" in the place where a recording has its
    // path, with the frame count filled in. Both kinds go through the same SampleFiles field.
    const QStringList sources[] = {{a, b}, {QStringLiteral("cdrom:SIM-CD 52X|%1|100|Disc").arg(discFrames)}};
    for (int n = 0; n < 2; ++n) {
        TTrackProcessorSession s;
        InitTrackProcessorSession(s, TTrackProcessorOptions());
        s.SampleFiles = sources[n];
        s.TargetDir = dir.file(QStringLiteral("out%1/").arg(n));
        QDir().mkpath(s.TargetDir);
        TTrackProcessorTrack track;
        track.Filters.clear();
        // Across the join; the whole disc.
        track.Start = n == 0 ? 30000 : 0;
        // Stop is included, so 30000 to 60000 makes 30001 frames. The join lies at 44100: the
        // track takes 14100 frames from a.wav and 15901 from b.wav. For the disc the last frame is
        // the count less one.
        track.Stop = n == 0 ? 60000 : discFrames - 1;
        s.Tracks.push_back(track);
        const QString file = dir.file(QStringLiteral("s%1.ktp").arg(n));
        QString error;
        ASSERT_TRUE(SaveTrackProcessorSession(file, s, error)) << error.toStdString();
        files << file;
    }
    TTrackProcessorOptions options;
    TCfg cfg;
    TRunLog log;
    log.Answer = false;
    TTrackProcessorSessionList list(options, cfg, log);
    for (const QString &f : files)
        list.Add(f);
    QList<TSessionListCheck> checks;
    EXPECT_TRUE(list.Check(checks));
    ASSERT_EQ(checks.size(), 2);
    EXPECT_TRUE(checks[0].Error.isEmpty()) << checks[0].Error.toStdString();
    EXPECT_TRUE(checks[1].Error.isEmpty()) << checks[1].Error.toStdString();
    EXPECT_EQ(list.RunAll(), 2) << log.Lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(list.Skipped().isEmpty());

    // The joined track: the end of a.wav and the start of b.wav, as sox joins them.
    const QString joined = dir.file(QStringLiteral("out0/track0001.wav"));
    const QString reference = dir.file(QStringLiteral("ab.wav"));
    // Given two inputs sox puts them one behind the other. trim takes a start and a length, and
    // the "s" counts in samples, so the cut is exact and needs no rounding from seconds.
    ASSERT_TRUE(sox({a, b, reference, QStringLiteral("trim"), QStringLiteral("30000s"), QStringLiteral("30001s")}));
    EXPECT_EQ(soxiNumber(joined, QStringLiteral("-s")), 30001);
    QFile got(joined), want(reference);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly) && want.open(QIODevice::ReadOnly));
    // Only the last 30001 * 4 = 120004 bytes are compared, which is the audio; the headers in
    // front of it may differ between the two writers.
    EXPECT_EQ(got.readAll().right(30001 * 4), want.readAll().right(30001 * 4));

    // The disc's track: its bytes as they lie on the disc.
    QFile cdTrack(dir.file(QStringLiteral("out1/track0001.wav")));
    ASSERT_TRUE(cdTrack.open(QIODevice::ReadOnly));
    // The comparison again takes the end of the file, here as many bytes as the disc holds, and so
    // leaves the WAV header out.
    EXPECT_EQ(cdTrack.readAll().right(qsizetype(bytes.size())),
              QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
}

// Both sessions write to the same folder under the same default names, so the second would replace
// the tracks of the first.
TEST(TrackProcessorSessionList, SessionsSharingATargetAreAskedAbout)
{
    TempFolder dir;
    const QString rec = dir.file(QStringLiteral("rec.wav"));
    ASSERT_TRUE(tone(rec, 1));
    TTrackProcessorOptions options;
    TCfg cfg;
    TRunLog log;
    log.Answer = false;
    TTrackProcessorSessionList list(options, cfg, log);
    for (int n = 0; n < 2; ++n) {
        TTrackProcessorSession s;
        InitTrackProcessorSession(s, options);
        s.SampleFiles = {rec};
        s.TargetDir = dir.path();
        s.Tracks.resize(1);
        s.Tracks[0].Stop = 100;
        QString error;
        const QString file = dir.file(QStringLiteral("s%1.ktp").arg(n));
        ASSERT_TRUE(SaveTrackProcessorSession(file, s, error));
        list.Add(file);
    }
    QList<TSessionListCheck> checks;
    // The answer is No, and that makes the whole check false, unlike an error in a single session.
    EXPECT_FALSE(list.Check(checks));
    EXPECT_EQ(log.Questions.size(), 1);
    EXPECT_FALSE(list.Running());
}

// Track files that are there already are named once before anything
// runs: the first 20 of them and "..." for the rest; No keeps them all.
TEST(TrackProcessorSessionList, ExistingTrackFilesAreAskedAboutBeforeTheListRuns)
{
    TempFolder dir;
    klstest::ScopedEnv data("XDG_DATA_HOME", dir.file(QStringLiteral("data")).toUtf8().constData());
    const QString rec = dir.file(QStringLiteral("rec.wav"));
    ASSERT_TRUE(tone(rec, 1));
    TTrackProcessorOptions options;
    TCfg cfg;
    struct Case {
        int Tracks, Existing;
        bool Answer, MayRun;
    };
    // Without existing files nothing is asked, so the No of the first case does not hold the list
    // back. One existing file among 25 tracks is enough for the question, and the last two cases
    // differ only in the answer.
    const Case cases[] = {{3, 0, false, true}, {25, 1, false, false}, {25, 25, false, false}, {25, 25, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Tracks << " tracks, " << c.Existing << " there, answer " << c.Answer);
        // The answer is part of the folder name because the last two cases share both numbers and
        // would otherwise find each other's files.
        const QString out = dir.file(QStringLiteral("out%1_%2_%3/").arg(c.Tracks).arg(c.Existing).arg(c.Answer));
        QDir().mkpath(out);
        TTrackProcessorSession s;
        InitTrackProcessorSession(s, options);
        s.SampleFiles = {rec};
        s.TargetDir = out;
        s.TrackPrefix = QStringLiteral("t");
        s.Tracks.resize(size_t(c.Tracks));
        // Each track takes 200 samples, so even 25 of them need only 5000 of the recording's 8000.
        for (int t = 0; t < c.Tracks; ++t) {
            s.Tracks[size_t(t)].Start = t * 200;
            s.Tracks[size_t(t)].Stop = t * 200 + 199;
        }
        QStringList there;
        // The names must be exactly those the session would write, t0001.wav onwards. Four bytes
        // of content will do, as the files only have to exist.
        for (int t = 1; t <= c.Existing; ++t) {
            there << out + QStringLiteral("t%1.wav").arg(t, 4, 10, QLatin1Char('0'));
            ASSERT_TRUE(klstest::writeAll(there.last(), "RIFF"));
        }
        QString error;
        const QString file = out + QStringLiteral("s.ktp");
        ASSERT_TRUE(SaveTrackProcessorSession(file, s, error));
        // Log and list are new for each case, so the count of questions starts at zero.
        TRunLog log;
        log.Answer = c.Answer;
        TTrackProcessorSessionList list(options, cfg, log);
        list.Add(file);
        QList<TSessionListCheck> checks;
        EXPECT_EQ(list.Check(checks), c.MayRun);
        // With no question there is no text to look at, and Questions[0] below would be out of
        // range.
        if (c.Existing == 0) {
            EXPECT_TRUE(log.Questions.isEmpty());
            continue;
        }
        ASSERT_EQ(log.Questions.size(), 1);
        const QString &q = log.Questions[0];
        for (int t = 0; t < std::min(c.Existing, 20); ++t)
            EXPECT_TRUE(q.contains(there[t] + QLatin1Char('\n'))) << q.toStdString();
        // With 25 files the entries 20 to 24, which are t0021.wav to t0025.wav, must be left out
        // of the text.
        for (int t = 20; t < c.Existing; ++t)
            EXPECT_FALSE(q.contains(there[t])) << q.toStdString();
        EXPECT_EQ(q.contains(QStringLiteral("...\n")), c.Existing > 20) << q.toStdString();
        EXPECT_FALSE(q.contains(QStringLiteral("xxx")));
    }
}

// A session the run refuses is skipped with the run's own reason: here the
// pre-processing it asks for, which cannot run without its windows.
TEST(TrackProcessorSessionList, ASkippedSessionNamesWhyItDidNotRun)
{
    TempFolder dir;
    klstest::ScopedEnv data("XDG_DATA_HOME", dir.file(QStringLiteral("data")).toUtf8().constData());
    const QString rec = dir.file(QStringLiteral("rec.wav"));
    ASSERT_TRUE(tone(rec, 1));
    TTrackProcessorOptions options;
    TCfg cfg;
    TRunLog log;
    log.Answer = false;
    TTrackProcessorSessionList list(options, cfg, log);
    struct Case {
        const char *Name;
        bool Riaa, Equalization;
    };
    // Each case turns on one kind of pre-processing alone, so each has to be enough for a refusal
    // by itself.
    const Case cases[] = {{"riaa", true, false}, {"equalisation", false, true}};
    for (const Case &c : cases) {
        TTrackProcessorSession s;
        InitTrackProcessorSession(s, options);
        s.SampleFiles = {rec};
        const QString out = dir.file(QLatin1String(c.Name));
        QDir().mkpath(out);
        s.TargetDir = out;
        s.Preprocess.iRIAA = c.Riaa;
        s.Preprocess.Equalization = c.Equalization;
        s.Tracks.resize(2);
        // The two tracks, 0 to 3999 and 4000 to 7999, cover the one second of audio without a gap,
        // so the tracks give no reason for a refusal.
        s.Tracks[0].Stop = 3999;
        s.Tracks[1].Start = 4000;
        s.Tracks[1].Stop = 7999;
        QString error;
        const QString file = dir.file(QLatin1String(c.Name) + QStringLiteral(".ktp"));
        ASSERT_TRUE(SaveTrackProcessorSession(file, s, error));
        list.Add(file);
    }
    // RunAll is called without Check before it, so the reasons read below come from the run.
    EXPECT_EQ(list.RunAll(), 0);
    ASSERT_EQ(list.Skipped().size(), 2);
    for (const TSessionListCheck &skipped : list.Skipped()) {
        SCOPED_TRACE(skipped.File.toStdString());
        EXPECT_EQ(skipped.Error, TrackProcessorText(QStringLiteral("ErrPreprocessNotAvailable")));
        // The general message about missing tracks must not stand in for the real reason or be
        // added to it.
        EXPECT_FALSE(skipped.Error.contains(TrackProcessorText(QStringLiteral("ErrNoTracks"))));
    }
    // The refusal has to come before the first track file is created, so both folders stay empty.
    for (const Case &c : cases)
        EXPECT_TRUE(QDir(dir.file(QLatin1String(c.Name))).isEmpty()) << c.Name;
}

} // namespace
