// Session files: everything a session holds comes back from its file; old
// files in the reader's other forms are read; damaged files are refused with
// a message and leave the session in use as it was.
#include "RunFixture.h"
#include "platform/core/PendingFiles.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorSession.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using klstest::TempFolder;

namespace {

// Replaces whatever File held. A failed open ends only this helper, not the calling test, which
// then goes on with the old file or none. The QFile closes at the end of the function, so the text
// is on its way to the file before the caller loads it.
void writeText(const QString &File, const QByteArray &Text)
{
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Text);
}

// Every field of two sessions, named where they differ.
void expectSameSession(const TTrackProcessorSession &A, const TTrackProcessorSession &B)
{
// The macro turns the field into text as well as code, so a failure names the field. EXPECT rather
// than ASSERT lets one run list all the fields that differ.
#define SAME(f) EXPECT_EQ(A.f, B.f) << #f
    SAME(SampleFiles);
    SAME(TargetDir);
    SAME(KCDFile);
    SAME(KCDDriveIndex);
    SAME(KCDBurn);
    SAME(KCDDiskAtOnce);
    SAME(KCDNoPause);
    SAME(KCDSimulation);
    SAME(KCDAutoStart);
    SAME(KCDSpeed);
    SAME(FilesMode);
    SAME(Resample);
    SAME(ResampleFrequency);
    SAME(ResampleBits);
    SAME(ResampleStereo);
    SAME(TrackFormat);
    SAME(TrackStartNr);
    SAME(TrackPrefix);
    SAME(SongInfoSyncID3v1v2);
    SAME(SongInfoTrackEnum);
    SAME(UseSameSettingsForAllTracks);
    SAME(UseOutputFormat);
    SAME(TrackFileMode);
    // The other pre-processing keys, such as iRIAAvolume or EqualizationType, are not compared
    // here; the byte comparison in StoredFilesComeBackByteForByte covers them.
    SAME(Preprocess.iRIAA);
    SAME(Preprocess.Resample);
    SAME(Preprocess.Equalization);
    SAME(Preprocess.EqualizationRumbleFilter);
#undef SAME
    // The loop below indexes both lists with the same i, so different lengths must end the
    // comparison here. This leaves only the helper: the calling test continues with its failure
    // recorded.
    ASSERT_EQ(A.Tracks.size(), B.Tracks.size());
    for (size_t i = 0; i < A.Tracks.size(); ++i) {
        const auto &a = A.Tracks[i];
        const auto &b = B.Tracks[i];
// Tracks count from 1 in the message, so that "track 2" is the section [Track0002] of the file.
#define SAMET(f) EXPECT_EQ(a.f, b.f) << "track " << i + 1 << " " #f
        SAMET(FileName);
        SAMET(FileNameOut);
        SAMET(Start);
        SAMET(Stop);
        SAMET(StartVolume);
        SAMET(FinalVolume);
        SAMET(UseFilters);
        SAMET(StartScale);
        SAMET(FinalScale);
        SAMET(MeanScale);
        SAMET(MaintainStereoRatio);
        SAMET(HumanScale);
        SAMET(ID3v1->Enabled());
        SAMET(ID3v1->Title());
        SAMET(ID3v1->Artist());
        SAMET(ID3v1->Album());
        SAMET(ID3v1->Year());
        SAMET(ID3v1->Comment());
        SAMET(ID3v1->Genre());
        SAMET(ID3v1->Track());
        SAMET(ID3v2->Enabled());
        SAMET(ID3v2->Title());
        SAMET(ID3v2->Artist());
        SAMET(ID3v2->Album());
        SAMET(ID3v2->Year());
        SAMET(ID3v2->Comment());
        SAMET(ID3v2->Genre());
        SAMET(ID3v2->Track());
        SAMET(ID3v2->Composer());
        SAMET(ID3v2->OriginalArtist());
        SAMET(ID3v2->Copyright());
        SAMET(ID3v2->URL());
        SAMET(ID3v2->EncodedBy());
#undef SAMET
        // The chain is compared as one value. A failure therefore names the track but not the
        // filter that differs.
        EXPECT_TRUE(a.Filters == b.Filters) << "track " << i + 1 << " filters";
    }
}

// A session unlike the defaults in every field, with titles that an ini
// file would otherwise change or split.
TTrackProcessorSession richSession(const TempFolder &Dir)
{
    TTrackProcessorSession s;
    // Resample and FilesMode are not assigned below and keep what the initialisation gives them. A
    // test that depends on them sets them on its own copy.
    InitTrackProcessorSession(s, TTrackProcessorOptions());
    // Two recordings, so that the numbered key is used too: the first goes to SampleFile, the
    // second to SampleFile0002. Neither file is created here, which is why tests that load this
    // session pass false as the last argument or make rec.wav themselves.
    s.SampleFiles = {Dir.file(QStringLiteral("rec.wav")), Dir.file(QStringLiteral("rec2.wav"))};
    s.TargetDir = Dir.file(QStringLiteral("out/"));
    s.KCDFile = Dir.file(QStringLiteral("cd.kcd"));
    s.KCDDriveIndex = 2;
    s.KCDBurn = true;
    s.KCDDiskAtOnce = true;
    s.KCDNoPause = true;
    s.KCDSimulation = true;
    s.KCDAutoStart = false;
    s.KCDSpeed = 8;
    s.ResampleFrequency = 48000;
    s.ResampleBits = 24;
    s.ResampleStereo = false;
    s.TrackFormat = TTrackFormat::Mp3Library;
    s.TrackStartNr = 7;
    // Plain texts lose blanks at their ends, as every ini value does.
    s.TrackPrefix = QStringLiteral("Seite A_");
    s.SongInfoSyncID3v1v2 = true;
    s.SongInfoTrackEnum = false;
    s.UseSameSettingsForAllTracks = false;
    s.UseOutputFormat = true;
    s.TrackFileMode = TTrackFileMode::CopyNames;
    s.Preprocess.iRIAA = true;
    s.Preprocess.Equalization = true;
    s.Preprocess.EqualizationRumbleFilter = true;
    // Each title holds something the text form could lose. A raw line break would start a new key
    // or section; a literal 26 in angle brackets looks like the code for an ampersand and must not
    // be decoded on the way back; blanks at the ends would be trimmed; semicolon, quotes and hash
    // have a meaning in many ini files.
    const char *titles[] = {"A=B\r\n[Session]\r\nID=XYZ", "<26> stays <XYZ> & >", " blanks at both ends ",
                            "Ähnlich; \"quoted\" #hash"};
    for (int i = 0; i < 4; ++i) {
        TTrackProcessorTrack t;
        // Tracks 2 and 4 get a name template, tracks 1 and 3 an empty one, so both an empty and a
        // filled FileNameOut have to come back.
        t.FileNameOut = i % 2 ? QStringLiteral("%N - %A - %T") : QString();
        // The tracks join without a gap: 0 to 999, 1000 to 1999 and so on. Stop is the last frame
        // that belongs to the track, not the one behind it.
        t.Start = 1000 * i;
        t.Stop = 1000 * i + 999;
        t.StartVolume = 70 + i;
        t.FinalVolume = 90 + i;
        // Each of these switches differs from the others' value in exactly one of the four tracks,
        // UseFilters being off only in the third and StartScale on only in the second. Two tracks
        // that changed places, or a switch stored with the wrong track, would therefore show up.
        t.UseFilters = i != 2;
        t.StartScale = i == 1;
        t.FinalScale = i == 3;
        t.MeanScale = i == 0;
        t.MaintainStereoRatio = i != 1;
        t.HumanScale = i == 2;
        // The slot in the middle has no name. It must survive as an empty slot, because dropping
        // it would move fiFFTNoise from the third place to the second.
        t.Filters = {{QStringLiteral("fiClickPop"), QStringLiteral("strong"), 2},
                     {QString(), QString(), 1},
                     {QStringLiteral("fiFFTNoise"), QString(), 1}};
        const QString title = QString::fromUtf8(titles[i]);
        t.ID3v1->SetEnabled(true);
        // An ID3v1 title has room for 30 bytes, hence the cut. The longest title here has 23
        // characters, so none is shortened and both tags carry the same text.
        t.ID3v1->SetTitle(title.left(30));
        t.ID3v1->SetArtist(QStringLiteral("AC/DC"));
        t.ID3v1->SetYear(QStringLiteral("1980"));
        t.ID3v1->SetGenre(uint8_t(17 + i));
        t.ID3v1->SetTrack(uint8_t(i + 1));
        // The last track has its ID3v2 tag switched off but still filled. The fields must be
        // stored regardless of the switch, or switching the tag on again after a load would show
        // it empty.
        t.ID3v2->SetEnabled(i != 3);
        t.ID3v2->SetTitle(title);
        t.ID3v2->SetArtist(QStringLiteral("Ärzte"));
        t.ID3v2->SetAlbum(QStringLiteral("Line\nbreak"));
        t.ID3v2->SetComment(QStringLiteral("100% <good>"));
        t.ID3v2->SetGenre(QStringLiteral("Rock"));
        t.ID3v2->SetTrack(QString::number(i + 1));
        t.ID3v2->SetComposer(QStringLiteral("x=y"));
        t.ID3v2->SetURL(QStringLiteral("http://example.org/?a=1&b=2"));
        s.Tracks.push_back(t);
    }
    return s;
}

TEST(SessionFile, EveryFieldAndTrackComesBack)
{
    TempFolder dir;
    const TTrackProcessorSession saved = richSession(dir);
    QString error;
    const QString file = dir.file(QStringLiteral("s.ktp"));
    ASSERT_TRUE(SaveTrackProcessorSession(file, saved, error)) << error.toStdString();
    // The title with line breaks did not become keys of its own.
    const QByteArray text = klstest::readAll(file);
    // A key counts only at the start of a line, and startsWith adds the first line, which has no
    // line break before it. Had the first title been written raw, its "ID=XYZ" would stand on a
    // line of its own and make the count 2.
    EXPECT_EQ(text.count("\nID=") + int(text.startsWith("ID=")), 1);
    // The closing bracket belongs to the pattern, so the section [Session.Preprocess] is not
    // counted as a second [Session].
    EXPECT_EQ(text.count("\n[Session]") + int(text.startsWith("[Session]")), 1);
    EXPECT_EQ(text.count("[Track"), 4);

    TTrackProcessorSession loaded;
    QStringList warnings;
    // With false as the last argument the recordings are not looked for. The load succeeds
    // although neither rec.wav nor rec2.wav exists.
    ASSERT_TRUE(LoadTrackProcessorSession(file, TTrackProcessorOptions(), QString(), loaded, error, &warnings, false))
        << error.toStdString();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    // Resampling is a files-mode option; this session cuts a recording.
    TTrackProcessorSession expected = richSession(dir);
    expected.Resample = false;
    expectSameSession(expected, loaded);
    EXPECT_EQ(loaded.Tracks[0].ID3v2->Title(), QStringLiteral("A=B\r\n[Session]\r\nID=XYZ"));

    // A files-mode session keeps its resampling.
    TTrackProcessorSession files = richSession(dir);
    files.Resample = true;
    for (size_t i = 0; i < files.Tracks.size(); ++i)
        files.Tracks[i].FileName = dir.file(QStringLiteral("f%1.wav").arg(i));
    // The file has no key for this mode, as the stored texts further down show. The comparison
    // below therefore also checks that the load works the mode out from the other keys.
    files.FilesMode = true;
    ASSERT_TRUE(SaveTrackProcessorSession(file, files, error));
    // Loads into the session the first load has already filled. Four tracks, not eight, must come
    // out: a load replaces the contents and does not add to them.
    ASSERT_TRUE(LoadTrackProcessorSession(file, TTrackProcessorOptions(), QString(), loaded, error, nullptr, false));
    expectSameSession(files, loaded);
}

TEST(SessionFile, PathsWithLineBreaksAreRefusedNotWrittenRaw)
{
    TempFolder dir;
    TTrackProcessorSession s = richSession(dir);
    // Written raw, this one value would end at "out" and the rest would be read as a track section
    // naming a file of its own. Unlike a title, a path is not put into codes, so the save has to
    // refuse it.
    s.TargetDir = dir.file(QStringLiteral("out\n[Track0001]\nFileName=/etc/passwd"));
    const QString file = dir.file(QStringLiteral("s.ktp"));
    QString error;
    // The error has to name the key with the bad value, and the refusal has to come without
    // leaving a file, not even a partial one, under the session's name.
    EXPECT_FALSE(SaveTrackProcessorSession(file, s, error));
    EXPECT_TRUE(error.contains(QStringLiteral("TargetDir")));
    EXPECT_FALSE(QFile::exists(file));
}

// The reader's other forms: sections with fewer digits, gaps in the chain,
// codes in texts, an ID in lower case, the default recording name.
TEST(SessionFile, ReadsTheOlderForms)
{
    TempFolder dir;
    const QString file = dir.file(QStringLiteral("rec.ktp"));
    // UseOutputFileNames is left out on purpose, so the template of the second track must be
    // ignored. The two section names have two and three digits where a save writes four.
    writeText(file, "[Session]\nID=ktp\nSampleFile=*.wav\nNumTracks=2\nKCDNoPause=1\nKCDDiskAtOnce=0\n"
                    "[Track01]\nStart=5\nStop=50\nFilter02=fiGap\nID3v1Title=A<26>B <XYZ>\n"
                    "[Track002]\nFileNameOut=%T\nStop=9\n");
    TTrackProcessorSession s;
    QString error;
    ASSERT_TRUE(LoadTrackProcessorSession(file, TTrackProcessorOptions(), QString(), s, error, nullptr, false));
    // The star stands for the session file's own base name: rec.ktp leads to rec.wav, looked up in
    // the folder of the session file.
    EXPECT_EQ(s.SampleFiles, QStringList{dir.file(QStringLiteral("rec.wav"))});
    // The file says KCDDiskAtOnce=0, but KCDNoPause=1 overrules it: a session without pauses
    // always comes back with disk at once switched on.
    EXPECT_TRUE(s.KCDDiskAtOnce);
    ASSERT_EQ(s.Tracks.size(), 2u);
    EXPECT_EQ(s.Tracks[0].Start, 5);
    EXPECT_EQ(s.Tracks[0].Stop, 50);
    // Only Filter02 is given. The chain still gets two slots, the first one empty, so that fiGap
    // keeps its place as the second filter.
    ASSERT_EQ(s.Tracks[0].Filters.size(), 2u);
    EXPECT_TRUE(s.Tracks[0].Filters[0].Name.isEmpty());
    EXPECT_EQ(s.Tracks[0].Filters[1].Name, QStringLiteral("fiGap"));
    // Two hex digits in angle brackets are a code, here 26 for the ampersand. XYZ is not a hex
    // number, so its brackets stay as ordinary text.
    EXPECT_EQ(s.Tracks[0].ID3v1->Title(), QStringLiteral("A&B <XYZ>"));
    EXPECT_EQ(s.Tracks[1].Stop, 9);
    // Templates are read only when the session says it uses them.
    EXPECT_TRUE(s.Tracks[1].FileNameOut.isEmpty());
}

TEST(SessionFile, DamagedFilesAreRefusedAndTheSessionInUseStays)
{
    TempFolder dir;
    // One second at 8000 frames per second, one channel. The recording is real and readable, so a
    // case that names it can be refused only for the damage the case describes.
    ASSERT_TRUE(tprun::sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"),
                            QStringLiteral("1"), dir.file(QStringLiteral("rec.wav")), QStringLiteral("synth"),
                            QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440")}));
    struct Case {
        const char *name;
        QByteArray text;
        const char *message; // text key in the error
    };
    // Each text is meant to be sound apart from its one defect, so the message shows which check
    // refused it. The huge track count also lacks its sections, yet must give
    // ErrInvalidControlFile and not ErrSessionIncomplete: the count is judged before sections are
    // looked for. The last case names the session file itself as the recording, which exists but
    // holds no audio.
    const Case cases[] = {
        {"no ID", "[Session]\nSampleFile=rec.wav\nNumTracks=1\n", "ErrInvalidControlFile"},
        {"another ID", "[Session]\nID=KTB\nSampleFile=rec.wav\nNumTracks=1\n", "ErrInvalidControlFile"},
        {"no sections at all", "just text\n", "ErrInvalidControlFile"},
        {"a track count that is no number", "[Session]\nID=KTP\nSampleFile=rec.wav\nNumTracks=two\n",
         "ErrInvalidControlFile"},
        {"a negative track count", "[Session]\nID=KTP\nSampleFile=rec.wav\nNumTracks=-3\n", "ErrInvalidControlFile"},
        {"a huge track count", "[Session]\nID=KTP\nSampleFile=rec.wav\nNumTracks=2000000000\n",
         "ErrInvalidControlFile"},
        {"a missing recording", "[Session]\nID=KTP\nSampleFile=gone.wav\nNumTracks=1\n[Track0001]\nStop=10\n",
         "ErrWaveFileNotFound"},
        {"no track count (cut before it)", "[Session]\nID=KTP\nSampleFile=rec.wav\n", "ErrSessionIncomplete"},
        {"a track section cut after Start=",
         "[Session]\nID=KTP\nSampleFile=rec.wav\nNumTracks=2\n[Track0001]\nFileName=\nStart=0\nStop=99\n"
         "[Track0002]\nFileName=\nFileNameOut=\nStart=", "ErrSessionIncomplete"},
        {"a recording that is no audio", "[Session]\nID=KTP\nSampleFile=s.ktp\nNumTracks=1\n[Track0001]\nStop=10\n",
         "ErrReadFile"},
    };
    // One session goes through all the refused loads without being refilled, so a change made by
    // any of them is caught by the comparison with the untouched copy.
    TTrackProcessorSession current = richSession(dir);
    const TTrackProcessorSession before = richSession(dir);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(QStringLiteral("s.ktp"));
        writeText(file, c.text);
        QString error;
        // The last argument keeps its default here, so the recording is looked for and opened. The
        // cases about a missing or unreadable recording depend on that.
        EXPECT_FALSE(LoadTrackProcessorSession(file, TTrackProcessorOptions(), QString(), current, error));
        // Keys stand in for texts only when the text file lacks them.
        EXPECT_FALSE(error.contains(QLatin1String(c.message))) << error.toStdString();
        // The expected text is looked up by its key, so the wording can be changed without
        // touching the test. It needs the program folder that the test environment in
        // RunFixture.cpp sets up.
        EXPECT_TRUE(error.contains(TrackProcessorText(QLatin1String(c.message)))) << error.toStdString();
        EXPECT_TRUE(error.startsWith(file)) << error.toStdString();
        // The path alone is not a message: more than ten characters must follow it.
        EXPECT_GT(error.size(), file.size() + 10);
        expectSameSession(before, current);
    }
    // The section a cut took its keys from is named.
    {
        const QString file = dir.file(QStringLiteral("s.ktp"));
        writeText(file, cases[8].text);
        // The case is picked by its position in the table. This check fails if a case is added or
        // moved so that index 8 no longer means the section cut after Start.
        ASSERT_TRUE(QByteArray(cases[8].name).contains("Start="));
        QString error;
        // The audio check is off this time: the missing keys must be found from the text alone.
        EXPECT_FALSE(LoadTrackProcessorSession(file, TTrackProcessorOptions(), QString(), current, error, nullptr,
                                               false));
        EXPECT_TRUE(error.contains(QStringLiteral("[Track0002]"))) << error.toStdString();
    }
    QString error;
    // Here the session file itself does not exist, and the session in use must survive that as
    // well.
    EXPECT_FALSE(LoadTrackProcessorSession(dir.file(QStringLiteral("none.ktp")), TTrackProcessorOptions(), QString(),
                                           current, error));
    expectSameSession(before, current);
}

// A files-mode session whose files are gone still loads: each missing file
// is reported when the run comes to it.
TEST(SessionFile, AFilesModeSessionWithMissingFilesLoads)
{
    TempFolder dir;
    const QString file = dir.file(QStringLiteral("s.ktp"));
    // No SampleFile key is present and both tracks name their own file. That is enough for the
    // load to choose files mode.
    writeText(file, "[Session]\nID=KTP\nNumTracks=2\n[Track0001]\nFileName=/nowhere/x.wav\n"
                    "[Track0002]\nFileName=/nowhere/y.wav\nID3v2Enabled=1\nID3v2Title=Why\n");
    TTrackProcessorSession s;
    QString error;
    QStringList warnings;
    // The audio check is on, which would refuse a session whose one recording is gone. In files
    // mode the same lack must not stop the load.
    ASSERT_TRUE(LoadTrackProcessorSession(file, TTrackProcessorOptions(), QString(), s, error, &warnings, true))
        << error.toStdString();
    EXPECT_TRUE(s.FilesMode);
    ASSERT_EQ(s.Tracks.size(), 2u);
    EXPECT_EQ(s.Tracks[1].FileName, QStringLiteral("/nowhere/y.wav"));
    EXPECT_EQ(s.Tracks[1].ID3v2->Title(), QStringLiteral("Why"));
}

// A session file cut short (a full disk, a copy broken off) is refused
// whole: the tracks whose sections are gone were never there.
TEST(SessionFile, ASessionCutShortIsRefused)
{
    TempFolder dir;
    TTrackProcessorSession big;
    InitTrackProcessorSession(big, TTrackProcessorOptions());
    big.SampleFiles = {dir.file(QStringLiteral("rec.wav"))};
    // 9999 is the highest number that the four digits of a section name can hold, so this is also
    // a test of the largest session with names of that width.
    for (int n = 0; n < 9999; ++n) {
        TTrackProcessorTrack t = NewTrackProcessorTrack(TTrackProcessorOptions());
        t.Start = n * 1000;
        t.Stop = n * 1000 + 999;
        big.Tracks.push_back(std::move(t));
    }
    const QString whole = dir.file(QStringLiteral("whole.ktp"));
    QString error;
    ASSERT_TRUE(SaveTrackProcessorSession(whole, big, error)) << error.toStdString();
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    // Cut inside a track section, and cut right behind one.
    const qsizetype behind = bytes.indexOf("[Track0006]");
    // Both cuts must be different and lie in this order: the cut at 3000 bytes then falls
    // somewhere before the sixth track, while the other keeps exactly the first five sections
    // whole.
    ASSERT_GT(behind, 3000);
    const TTrackProcessorSession before = richSession(dir);
    for (const qsizetype length : {qsizetype(3000), behind}) {
        SCOPED_TRACE(length);
        const QString cut = dir.file(QStringLiteral("cut.ktp"));
        writeText(cut, bytes.left(length));
        // The first track whose section the cut took away.
        int missing = 1;
        // Counts up until a section name is not found in the part that is left. For the cut right
        // behind the fifth section, Track0001 to Track0005 are found and missing ends at 6.
        while (bytes.left(length).contains(QStringLiteral("[Track%1]").arg(missing, 4, 10, QLatin1Char('0')).toUtf8()))
            ++missing;
        // At least two section names must be left. This also guarantees that the search for the
        // section before the missing one, just below, finds something.
        ASSERT_GT(missing, 2);
        // Or the last one there, when the cut took its end with it.
        const QByteArray last = bytes.left(length).mid(
            bytes.left(length).lastIndexOf(QStringLiteral("[Track%1]").arg(missing - 1, 4, 10, QLatin1Char('0')).toUtf8()));
        // A section whose name survived but whose Stop key did not is incomplete itself, so the
        // error must name that one. If the cut comes after Stop, the following section is the
        // first one to be reported.
        if (!last.contains("\nStop="))
            --missing;
        const QString section = QStringLiteral("[Track%1]").arg(missing, 4, 10, QLatin1Char('0'));
        TTrackProcessorSession current = richSession(dir);
        for (const bool audioOff : {false, true}) {
            // The same string serves all loads, and a message left from the round before could
            // satisfy the checks below.
            error.clear();
            // Runs once with the audio check and once without. This test makes no rec.wav, so with
            // the check on there are two reasons to refuse; the error must still name the section,
            // which means that completeness is tested before the recording.
            EXPECT_FALSE(LoadTrackProcessorSession(cut, TTrackProcessorOptions(), QString(), current, error, nullptr,
                                                   !audioOff));
            EXPECT_TRUE(error.startsWith(cut)) << error.toStdString();
            EXPECT_TRUE(error.contains(section)) << error.toStdString();
            // The bare key would appear only if the message text could not be found, so its
            // absence shows that a readable message was given.
            EXPECT_FALSE(error.contains(QStringLiteral("ErrSessionIncomplete"))) << error.toStdString();
            expectSameSession(before, current);
        }
    }
    // The whole file still loads, every track as it was.
    TTrackProcessorSession loaded;
    // Without the audio check, because the recording named in the session was never made. This
    // load also shows that the refusals above came from the cut and not from the number of tracks.
    ASSERT_TRUE(LoadTrackProcessorSession(whole, TTrackProcessorOptions(), QString(), loaded, error, nullptr, false))
        << error.toStdString();
    ASSERT_EQ(loaded.Tracks.size(), 9999u);
    EXPECT_EQ(loaded.Tracks.back().Start, 9998 * 1000);
    EXPECT_EQ(loaded.Tracks.back().Stop, 9998 * 1000 + 999);
}

// Files the earlier build wrote, key by key as it wrote them: read and
// written again, each comes back byte for byte (%D stands for the folder).
TEST(SessionFile, StoredFilesComeBackByteForByte)
{
    TempFolder dir;
    // Holds the details a rewrite could change: the order of the keys, codes for equals sign, line
    // breaks, tab and opening bracket, an unnamed filter between two named ones, and the letter Ä
    // as two UTF-8 bytes. The second track has no filters and so no Filter keys at all. Resample
    // is 0 in [Session] but 1 in [Session.Preprocess], so the two must be kept apart.
    const QByteArray recording =
        "[Session]\nID=KTP\nKCDFile=%D/cd.kcd\nKCDDriveIndex=2\nKCDBurn=1\nKCDDiskAtOnce=1\nKCDNoPause=1\n"
        "KCDSimulation=0\nKCDAutoStart=0\nKCDSpeed=8\nTargetDir=%D/out/\nSampleFile=%D/rec.wav\n"
        "SampleFile0002=%D/rec2.wav\nUseOutputFileNames=1\nNumTracks=2\nResample=0\nResampleFrequency=48000\n"
        "ResampleBits=24\nResampleStereo=0\nTrackFormat=1\nTrackStartNr=7\nTrackPrefix=Seite A_\n"
        "SongInfoSyncID3v1v2=1\nSongInfoTrackEnum=0\nUseSameSettingsForAllTracks=0\nUseOutputFormat=1\n"
        "TrackFileMode=3\n\n"
        "[Track0001]\nFileName=\nFileNameOut=%N - %A - %T\nStart=0\nStop=999\nUseFilters=1\nStartScale=0\n"
        "StartVolume=70\nFinalScale=0\nMeanScale=1\nMaintainStereoRatio=1\nHumanScale=0\nFinalVolume=90\n"
        "Filter01=fiClickPop\nFilterUserProfile01=strong\nFilterNumTimes01=2\nFilter02=\nFilterUserProfile02=\n"
        "FilterNumTimes02=1\nFilter03=fiFFTNoise\nFilterUserProfile03=\nFilterNumTimes03=1\nID3v1Enabled=1\n"
        "ID3v1Title=A<3D>B<0D><0A>x\nID3v1Artist=AC/DC\nID3v1Album=\nID3v1Year=1980\nID3v1Comment=\n"
        "ID3v1Genre=17\nID3v1Track=1\nID3v2Enabled=1\nID3v2Title=Tab<09>here\n"
        "ID3v2Artist=\xc3\x84rzte\nID3v2Album=Line<0A>break\nID3v2Year=\nID3v2Comment=100% <3C>good>\n"
        "ID3v2Genre=Rock\nID3v2Composer=x<3D>y\nID3v2OriginalArtist=\nID3v2Copyright=\n"
        "ID3v2URL=http://example.org/?a<3D>1&b<3D>2\nID3v2EncodedBy=\nID3v2Track=1\n\n"
        "[Track0002]\nFileName=\nFileNameOut=\nStart=1000\nStop=1999\nUseFilters=0\nStartScale=1\n"
        "StartVolume=80\nFinalScale=1\nMeanScale=0\nMaintainStereoRatio=0\nHumanScale=1\nFinalVolume=95\n"
        "ID3v1Enabled=0\nID3v1Title=\nID3v1Artist=\nID3v1Album=\nID3v1Year=\nID3v1Comment=\nID3v1Genre=255\n"
        "ID3v1Track=0\nID3v2Enabled=0\nID3v2Title=\nID3v2Artist=\nID3v2Album=\nID3v2Year=\nID3v2Comment=\n"
        "ID3v2Genre=\nID3v2Composer=\nID3v2OriginalArtist=\nID3v2Copyright=\nID3v2URL=\nID3v2EncodedBy=\n"
        "ID3v2Track=\n\n"
        "[Session.Preprocess]\niRIAA=1\niRIAAvolume=-12\nResample=1\nResampleIndex=4\nResamplePercentX100=10150\n"
        "Equalization=1\nEqualizationType=2\nEqualizationVolume=-9\nEqualizationRumbleFilter=1\n\n";
    // Files mode: each track names its file, the output is resampled, and no
    // template is in use.
    const QByteArray files =
        "[Session]\nID=KTP\nKCDFile=\nKCDDriveIndex=0\nKCDBurn=0\nKCDDiskAtOnce=0\nKCDNoPause=0\n"
        "KCDSimulation=0\nKCDAutoStart=1\nKCDSpeed=-1\nTargetDir=%D/\nSampleFile=%D/files.wav\n"
        "UseOutputFileNames=0\nNumTracks=1\nResample=1\nResampleFrequency=22050\nResampleBits=8\n"
        "ResampleStereo=1\nTrackFormat=0\nTrackStartNr=1\nTrackPrefix=track\nSongInfoSyncID3v1v2=0\n"
        "SongInfoTrackEnum=1\nUseSameSettingsForAllTracks=1\nUseOutputFormat=0\nTrackFileMode=1\n\n"
        "[Track0001]\nFileName=%D/in/one.wav\nFileNameOut=\nStart=0\nStop=0\nUseFilters=1\nStartScale=0\n"
        "StartVolume=80\nFinalScale=0\nMeanScale=0\nMaintainStereoRatio=1\nHumanScale=0\nFinalVolume=95\n"
        "Filter01=fiHiss\nFilterUserProfile01=\nFilterNumTimes01=3\n"
        "ID3v1Enabled=0\nID3v1Title=\nID3v1Artist=\nID3v1Album=\nID3v1Year=\nID3v1Comment=\nID3v1Genre=255\n"
        "ID3v1Track=0\nID3v2Enabled=1\nID3v2Title=Eins\nID3v2Artist=\nID3v2Album=\nID3v2Year=\nID3v2Comment=\n"
        "ID3v2Genre=\nID3v2Composer=\nID3v2OriginalArtist=\nID3v2Copyright=\nID3v2URL=\nID3v2EncodedBy=\n"
        "ID3v2Track=04\n\n"
        "[Session.Preprocess]\niRIAA=0\niRIAAvolume=-15\nResample=0\nResampleIndex=0\nResamplePercentX100=10000\n"
        "Equalization=0\nEqualizationType=0\nEqualizationVolume=-15\nEqualizationRumbleFilter=0\n\n";
    // Paths must stand in the text exactly as a save writes them, absolute and without a slash at
    // the end; the texts add their own slash after %D.
    const QByteArray folder = QDir(dir.path()).absolutePath().toUtf8();
    for (const QByteArray &stored : {recording, files}) {
        QByteArray text = stored;
        text.replace("%D", folder);
        const QString file = dir.file(QStringLiteral("stored.ktp"));
        writeText(file, text);
        TTrackProcessorSession s;
        QString error;
        QStringList warnings;
        ASSERT_TRUE(LoadTrackProcessorSession(file, TTrackProcessorOptions(), QString(), s, error, &warnings, false))
            << error.toStdString();
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
        // Saved under a second name, so the result cannot be the input file left as it was.
        const QString again = dir.file(QStringLiteral("again.ktp"));
        ASSERT_TRUE(SaveTrackProcessorSession(again, s, error)) << error.toStdString();
        // Nothing may differ, including key order, empty values and the blank line at the end. A
        // key that is added, dropped or moved in the writer makes this comparison fail.
        EXPECT_EQ(klstest::readAll(again).toStdString(), text.toStdString());
    }
}

// Malformed values of every kind of key: each falls back to its default and
// is named; every other key of the file is kept.
TEST(SessionFile, MalformedValuesFallBackAndNothingElseIsLost)
{
    TempFolder dir;
    const QString file = dir.file(QStringLiteral("s.ktp"));
    // Two kinds of bad value are mixed here. Words such as "fast" or "twice" cannot be read as
    // numbers; -4, 0 and 999 can, but lie outside what their keys allow.
    writeText(file, "[Session]\nID=KTP\nSampleFile=rec.wav\nNumTracks=1\nKCDSpeed=fast\nKCDBurn=yes\n"
                    "ResampleFrequency=48000\nTrackFileMode=-4\nTrackFormat=mp3\nTrackPrefix=Side B\n"
                    "[Track0001]\nStart=100\nStop=end\nFinalVolume=90\nFilter01=fiHiss\nFilterNumTimes01=twice\n"
                    "Filter02=fiGap\nFilterNumTimes02=0\nID3v1Enabled=1\nID3v1Title=Song\nID3v1Genre=999\n"
                    "ID3v1Track=x7\nID3v2Enabled=on\n");
    TTrackProcessorSession s;
    QString error;
    QStringList warnings;
    ASSERT_TRUE(LoadTrackProcessorSession(file, TTrackProcessorOptions(), QString(), s, error, &warnings, false))
        << error.toStdString();
    // The expected values come from the options and not from fixed numbers, so a changed default
    // does not break the test.
    const TTrackProcessorOptions defaults;
    EXPECT_EQ(s.KCDSpeed, defaults.KCDSpeed);
    EXPECT_EQ(s.KCDBurn, defaults.KCDBurn);
    EXPECT_EQ(s.ResampleFrequency, 48000);
    // The number -4 is below the range and ends as NewTracks. The next test has the opposite case,
    // where 9 ends as CopyNames.
    EXPECT_EQ(s.TrackFileMode, TTrackFileMode::NewTracks);
    EXPECT_EQ(s.TrackFormat, TTrackFormat::WavPcm);
    EXPECT_EQ(s.TrackPrefix, QStringLiteral("Side B"));
    ASSERT_EQ(s.Tracks.size(), 1u);
    const TTrackProcessorTrack &t = s.Tracks[0];
    EXPECT_EQ(t.Start, 100);
    // Only the unreadable Stop falls back to 0. Start in the same section keeps its 100, so one
    // bad key does not reset its track.
    EXPECT_EQ(t.Stop, 0);
    EXPECT_EQ(t.FinalVolume, 90);
    ASSERT_EQ(t.Filters.size(), 2u);
    EXPECT_EQ(t.Filters[0].Name, QStringLiteral("fiHiss"));
    // Both counts end at 1 by different ways: "twice" is no number, and the 0 of the second filter
    // is below the least number of passes. The filters themselves stay in the chain.
    EXPECT_EQ(t.Filters[0].NumTimes, 1);
    EXPECT_EQ(t.Filters[1].Name, QStringLiteral("fiGap"));
    EXPECT_EQ(t.Filters[1].NumTimes, 1);
    EXPECT_TRUE(t.ID3v1->Enabled());
    EXPECT_EQ(t.ID3v1->Title(), QStringLiteral("Song"));
    // 999 does not fit the one byte of an ID3v1 genre. Simply cut to a byte it would become 231, a
    // different genre; instead it takes 255, the value the stored files show for a tag without a
    // genre.
    EXPECT_EQ(t.ID3v1->Genre(), 255);
    EXPECT_EQ(t.ID3v1->Track(), 0);
    EXPECT_FALSE(t.ID3v2->Enabled());
    const QString all = warnings.join(QLatin1Char('\n'));
    // A warning quotes section, key and the text as it stood in the file, so the user can find the
    // line. The warnings are joined because their order does not matter here.
    for (const char *named : {"[Session] KCDSpeed=fast", "[Session] KCDBurn=yes", "[Session] TrackFormat=mp3",
                              "[Track0001] Stop=end", "[Track0001] FilterNumTimes01=twice", "[Track0001] ID3v1Track=x7",
                              "[Track0001] ID3v2Enabled=on"})
        EXPECT_TRUE(all.contains(QLatin1String(named))) << named << "\n" << all.toStdString();
    // The genre was readable and only out of range, so it is replaced without a warning, unlike
    // the track number "x7".
    EXPECT_FALSE(all.contains(QStringLiteral("ID3v1Genre"))) << all.toStdString();
}

// Numbers that cannot be read take their defaults and are named; a track
// past the recording's end is shortened to it and named.
TEST(SessionFile, UnreadableNumbersAndLongTracksAreNamedNotFatal)
{
    TempFolder dir;
    ASSERT_TRUE(tprun::sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"),
                            QStringLiteral("1"), dir.file(QStringLiteral("rec.wav")), QStringLiteral("synth"),
                            QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440")}));
    const QString file = dir.file(QStringLiteral("s.ktp"));
    // The second track begins inside the recording and ends far behind it. The first has a Start
    // that is no number but a Stop within the 8000 frames.
    writeText(file, "[Session]\nID=KTP\nSampleFile=rec.wav\nNumTracks=2\nTrackFormat=42\nTrackFileMode=9\n"
                    "TrackStartNr=0\n[Track0001]\nStart=x\nStop=4000\nStartVolume=loud\n"
                    "[Track0002]\nStart=6000\nStop=99999\n");
    TTrackProcessorSession s;
    QString error;
    QStringList warnings;
    // The audio check has to be on, since the length of the recording is known only once it has
    // been opened.
    ASSERT_TRUE(LoadTrackProcessorSession(file, TTrackProcessorOptions(), QString(), s, error, &warnings))
        << error.toStdString();
    EXPECT_EQ(s.TrackFormat, TTrackFormat::WavPcm);
    // Out-of-range numbers are not all treated alike: format 42 goes to WavPcm, mode 9 to
    // CopyNames, and start number 0 is raised to 1.
    EXPECT_EQ(s.TrackFileMode, TTrackFileMode::CopyNames);
    EXPECT_EQ(s.TrackStartNr, 1);
    EXPECT_EQ(s.Tracks[0].Start, 0);
    EXPECT_EQ(s.Tracks[0].StartVolume, TTrackProcessorOptions().StartVolume);
    EXPECT_EQ(s.Tracks[1].Start, 6000);
    // Frames count from 0, so the last of 8000 is 7999. Start was already valid and is not moved.
    EXPECT_EQ(s.Tracks[1].Stop, 7999); // sox made 8000 frames
    const QString all = warnings.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("Start=x"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("StartVolume=loud"))) << all.toStdString();
    // The shortened track is reported last, after the values that could not be read, and the
    // message ends with the number of the track.
    EXPECT_TRUE(warnings.last().endsWith(QStringLiteral(" 2"))) << all.toStdString();
}

// The names in Folder, hidden ones too.
QStringList namesIn(const QString &Folder)
{
    // Temporary and lock files may be hidden, and without these filters they would go unnoticed.
    // Sorting by name lets callers compare with a fixed list.
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The session the save peer writes, from a save it completed.
bool peerSession(const TempFolder &Dir, TTrackProcessorSession &Session)
{
    // The test does not know what the peer saves, so it lets one save finish and loads the result
    // as the session to expect later.
    const QString file = Dir.file(QStringLiteral("peer.ktp"));
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QString::fromUtf8(klstest::paths::KtpSavePeer), {file});
    QString error;
    // The order matters: the file is loaded only when the peer ended in time and reported success.
    // The recordings need not exist.
    const bool ok = peer.waitForFinished(60000) && peer.exitCode() == 0 &&
                    LoadTrackProcessorSession(file, TTrackProcessorOptions(), QString(), Session, error, nullptr, false);
    // Removed whether or not the load worked, because the callers compare the complete list of
    // names in the folder.
    QFile::remove(file);
    return ok;
}

// Whether Loaded is Expected, field by field (failures name the field).
bool isSession(const TTrackProcessorSession &Expected, const TTrackProcessorSession &Loaded)
{
    // This first comparison records no failure, so a caller can try the old session and then the
    // new one. It can tell them apart only if they differ in the number of tracks or in their
    // recordings. Once these match, the result is true, and a difference in another field is
    // recorded as a test failure by expectSameSession.
    if (Loaded.Tracks.size() != Expected.Tracks.size() || Loaded.SampleFiles != Expected.SampleFiles)
        return false;
    expectSameSession(Expected, Loaded);
    return true;
}

// A save killed at any of its system calls leaves the old session or the
// new one whole, never a file that loads with part of its keys (the
// pre-processing ones came last), and nothing beside it for good: no lock,
// and no temporary file that the next start of the program does not
// remove. The peer is killed at the Nth call of each kind.
TEST(SessionFile, ASaveKilledAnywhereLeavesOneWholeSessionAndNothingElse)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed (tools/install-deps.sh installs it)";
    TempFolder dir;
    const QString file = dir.file(QStringLiteral("s.ktp"));
    const TTrackProcessorSession old = richSession(dir);
    TTrackProcessorSession fresh;
    ASSERT_TRUE(peerSession(dir, fresh));
    // These switches must be on in the peer's session. The pre-processing section ends the file,
    // so a file that lost its end would load with them off and be noticed.
    ASSERT_TRUE(fresh.Preprocess.iRIAA && fresh.Preprocess.Resample);
    QString error;
    int killed = 0, finished = 0;
    // Each entry is one set of system calls for strace. The three forms of rename are counted
    // together, since the one used depends on the system's library.
    for (const char *calls : {"write", "fsync", "linkat", "rename,renameat,renameat2"}) {
        for (int n = 1; n <= 4; ++n) {
            SCOPED_TRACE(std::string(calls) + " #" + std::to_string(n));
            // The round before may have left the new session in the file, so the old one is put
            // back each time.
            ASSERT_TRUE(SaveTrackProcessorSession(file, old, error)) << error.toStdString();
            QProcess peer;
            peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The signal is sent at call number n of the set, and -f follows threads and child
            // processes too. If the peer makes fewer calls than n, nothing is injected and its
            // save runs to the end.
            peer.start(strace, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                QStringLiteral("-e"), QStringLiteral("trace=") + QLatin1String(calls), QStringLiteral("-e"),
                                QStringLiteral("inject=%1:signal=KILL:when=%2").arg(QLatin1String(calls)).arg(n),
                                QString::fromUtf8(klstest::paths::KtpSavePeer), file});
            ASSERT_TRUE(peer.waitForFinished(60000));
            (peer.exitCode() == 0 ? finished : killed)++;
            // Locks are looked for before any clearing up, so a lock left by the killed process
            // cannot be hidden by the removal further down.
            for (const QString &name : namesIn(dir.path()))
                EXPECT_FALSE(name.endsWith(QStringLiteral(".lock"))) << name.toStdString();
            TTrackProcessorSession loaded;
            ASSERT_TRUE(LoadTrackProcessorSession(file, TTrackProcessorOptions(), QString(), loaded, error, nullptr, false))
                << error.toStdString();
            EXPECT_TRUE(isSession(old, loaded) || isSession(fresh, loaded))
                << loaded.Tracks.size() << " tracks, " << loaded.SampleFiles.join(QLatin1Char(' ')).toStdString();
            // A killed process cannot remove its own temporary file. This call does what the next
            // start of the program would do, and only then must the session file be alone in the
            // folder.
            kls::removeStalePendingFiles();
            EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("s.ktp")});
        }
    }
    // Both outcomes were seen: the calls were reached, and a save not
    // killed completes.
    EXPECT_GT(killed, 0);
    EXPECT_GT(finished, 0);
}

// A disk that fills up while the session is written: the save says it
// failed and the old file stays as it was, or the save succeeded and the
// whole session comes back; never a success that lost keys. The file size
// limit stops the writes at each size up to the whole file's.
TEST(SessionFile, AFullDiskFailsTheSaveAndKeepsTheOldFile)
{
    TempFolder dir;
    const QString file = dir.file(QStringLiteral("s.ktp"));
    const QString whole = dir.file(QStringLiteral("whole.ktp"));
    const TTrackProcessorSession old = richSession(dir);
    TTrackProcessorSession fresh;
    ASSERT_TRUE(peerSession(dir, fresh));
    QString error;
    // The new session is saved once without a limit to learn its size in bytes, from which the
    // limits are worked out.
    ASSERT_TRUE(SaveTrackProcessorSession(whole, fresh, error)) << error.toStdString();
    const qint64 size = QFileInfo(whole).size();
    // Also keeps the loop below finite: for a size under 12 the step size / 12 would be 0 and the
    // limit would never grow.
    ASSERT_GT(size, 200);
    QList<qint64> limits;
    // With a size of 1200 the limits are 0, 100, 200 and so on up to 1100, then 1199 and 1200: the
    // last byte missing, and room for the whole file.
    for (qint64 limit = 0; limit < size; limit += size / 12)
        limits << limit;
    limits << size - 1 << size;
    int failed = 0;
    for (qint64 limit : limits) {
        SCOPED_TRACE(limit);
        ASSERT_TRUE(SaveTrackProcessorSession(file, old, error)) << error.toStdString();
        const QByteArray before = klstest::readAll(file);
        bool saved = false;
        {
            // The limit lasts for this inner block only. It must be lifted before the checks, and
            // before the next round saves the old session again.
            klstest::FileSizeLimit full(limit);
            saved = SaveTrackProcessorSession(file, fresh, error);
        }
        if (saved) {
            TTrackProcessorSession loaded;
            ASSERT_TRUE(LoadTrackProcessorSession(file, TTrackProcessorOptions(), QString(), loaded, error, nullptr, false))
                << error.toStdString();
            EXPECT_TRUE(isSession(fresh, loaded)) << loaded.Tracks.size() << " tracks";
        } else {
            ++failed;
            EXPECT_FALSE(error.isEmpty());
            // Compared as bytes rather than as a loaded session, so that even a rewrite with the
            // same meaning would count as a change.
            EXPECT_EQ(klstest::readAll(file), before);
        }
        // Nothing is cleared up beforehand, unlike in the test with the killed peer. The process
        // is still running after a failed save and has to remove its temporary file itself.
        EXPECT_EQ(namesIn(dir.path()), (QStringList{QStringLiteral("s.ktp"), QStringLiteral("whole.ktp")}));
    }
    // At most two limits may let the save through. Without this count the test would pass even if
    // the limit had no effect and all the saves succeeded.
    EXPECT_GE(failed, limits.size() - 2);
}

} // namespace
