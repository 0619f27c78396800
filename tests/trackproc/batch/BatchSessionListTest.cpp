// The list part of a batch session file and the run's checks that need no
// window: hand-written ini files read, what is written compared with
// hand-written lines, damaged files refused with a reason, the passes, the
// total progress and the output path checks.
#include "trackproc/batch/core/KlsTrackProcessorBatchRunSteps.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSession.h"

#include "platform/core/IniFile.h"
#include "platform/core/MemIniFile.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using klstest::TempFolder;

namespace {

// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper but not the
// test that called it. The QFile closes when it goes out of scope, so the text is on disk before
// the caller opens the file again.
void WriteText(const QString &File, const QByteArray &Text)
{
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Text);
}

// A function that returns a value cannot use ASSERT_TRUE, so a failed open is recorded by
// EXPECT_TRUE and the helper goes on to return what readAll gives.
QByteArray ReadText(const QString &File)
{
    QFile f(File);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

// A tick is stored under the entry's position in the file, so dropping bad entries must not shift
// the ticks of those behind them.
TEST(BatchSessionList, IdsBelowOneAreSkippedAndTicksStayWithTheirPosition)
{
    TempFolder dir;
    const QString file = dir.file(QStringLiteral("s.ktb"));
    // Positions 2 (zero), 4 (negative) and 5 (no number) drop out, which leaves the IDs 5 and 7.
    // The tick key 3 belongs to 7, which ends up at index 1 of the result; matching ticks by
    // result index would lose it. A tick written as 0 counts as not ticked.
    WriteText(file, "[Batch]\nCount=5\n1=5\n2=0\n3=7\n4=-3\n5=abc\n[Select]\n3=1\n1=0\n");
    TIniFile ini(file);
    const std::vector<BatchSession::TEntry> list = BatchSession::ReadList(ini);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].SessionID, 5);
    EXPECT_FALSE(list[0].Ticked);
    EXPECT_EQ(list[1].SessionID, 7);
    EXPECT_TRUE(list[1].Ticked);
}

TEST(BatchSessionList, WrittenListReadsAsTheHandWrittenFile)
{
    TempFolder dir;
    TMemIniFile memory(QStringLiteral("memory"));
    // Positions are counted from 1 here, while the list read back is indexed from 0: the entry
    // written at 3 is list[2].
    BatchSession::WriteCount(memory, 3);
    BatchSession::WriteEntry(memory, 1, 12345);
    BatchSession::WriteEntry(memory, 2, 99999);
    BatchSession::WriteEntry(memory, 3, 10000);
    BatchSession::WriteTick(memory, 1);
    BatchSession::WriteTick(memory, 3);
    const QString file = dir.file(QStringLiteral("out.ktb"));
    // An old file's content does not survive the save.
    WriteText(file, "[Old]\nKey=1\n");
    QString error;
    ASSERT_TRUE(BatchSession::SaveIniAs(memory, file, &error)) << error.toStdString();
    // Line ends are brought to one form first, so the comparison below does not depend on which
    // kind the save writes.
    const QByteArray text = ReadText(file).replace("\r\n", "\n");
    // The whole text is compared, so key order and the blank line behind each section count too.
    // Entry 2 was given no tick and has no key under Select; reading must take the absent key as
    // unticked.
    EXPECT_EQ(text, QByteArray("[Batch]\nCount=3\n1=12345\n2=99999\n3=10000\n\n[Select]\n1=1\n3=1\n\n"));
    TIniFile ini(file);
    const std::vector<BatchSession::TEntry> list = BatchSession::ReadList(ini);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0].Ticked);
    EXPECT_FALSE(list[1].Ticked);
    EXPECT_TRUE(list[2].Ticked);
}

// CheckFile has to tell a complete session from a damaged one by its structure: a usable Count in
// the Batch section, and a section for each track a listed file claims to have.
TEST(BatchSessionList, DamagedFilesAreRefusedWithAReason)
{
    TempFolder dir;
    struct Case {
        const char *Name;
        QByteArray Text;
        bool Ok;
    };
    // With NumTracks=2 and FirstTrack=5 the sections 11111.5 and 11111.6 must exist; with
    // NumTracks=3 the missing 11111.7 gives the cut away. Entries without a section of their own,
    // as in the second case, still pass. The binary case passes its length of 16 because the text
    // holds zero bytes, at which a plain C string would end.
    const Case cases[] = {
        {"valid", "[Batch]\nCount=0\n", true},
        {"valid with entries", "[Batch]\nCount=2\n1=11111\n2=22222\n", true},
        {"empty", "", false},
        {"no list", "[11111]\nFileName=/tmp/a.wav\n", false},
        {"count not a number", "[Batch]\nCount=many\n", false},
        {"negative count", "[Batch]\nCount=-1\n", false},
        {"huge count", "[Batch]\nCount=2000000000\n", false},
        {"binary", QByteArray("RIFF\0\0\0\0WAVEfmt ", 16) + "[Batch]\nCount=1\n", false},
        // A file's tracks are numbered from its FirstTrack; every one it
        // counts has a section unless the file was cut short.
        {"all tracks there", "[Batch]\nCount=1\n1=11111\n[11111]\nNumTracks=2\nFirstTrack=5\n[11111.5]\nStart=0\n"
                             "[11111.6]\nStart=9\n", true},
        {"no track count: the default", "[Batch]\nCount=1\n1=11111\n[11111]\nFileName=/tmp/a.wav\n", true},
        {"cut inside the tracks", "[Batch]\nCount=1\n1=11111\n[11111]\nNumTracks=3\nFirstTrack=5\n[11111.5]\n"
                                  "Start=0\n[11111.6]\nSta", false},
        {"cut behind a file's tracks", "[Batch]\nCount=2\n1=11111\n2=22222\n[11111]\nNumTracks=1\n[11111.1]\n"
                                       "Start=0\n[22222]\nNumTracks=2\n", false},
    };
    for (const Case &c : cases) {
        const QString file = dir.file(QLatin1String(c.Name) + QStringLiteral(".ktb"));
        WriteText(file, c.Text);
        QString error;
        EXPECT_EQ(BatchSession::CheckFile(file, &error), c.Ok) << c.Name;
        // The reason is checked both ways: it must be filled on refusal and stay empty on success,
        // so a caller may show it whenever it is not empty.
        EXPECT_EQ(error.isEmpty(), c.Ok) << c.Name;
    }
    QString error;
    // A file that does not exist is refused with a reason as well, and is not taken for an empty
    // session.
    EXPECT_FALSE(BatchSession::CheckFile(dir.file(QStringLiteral("missing.ktb")), &error));
    EXPECT_FALSE(error.isEmpty());
}

// Pass 1 is the scan and pass 2 the processing, so First and Last bound a loop over the passes. A
// run that only processes starts at 2, and one that only scans ends at 1.
TEST(BatchRunSteps, PassesAndTotalProgress)
{
    struct Case {
        bool Scan, Process, ScanOnly;
        int First, Last;
    };
    for (const Case &c : {Case{true, false, true, 1, 1}, Case{true, true, false, 1, 2}, Case{false, true, false, 2, 2}}) {
        const BatchRun::TPasses p = BatchRun::PassesFor(c.Scan, c.Process);
        EXPECT_EQ(p.ScanOnly, c.ScanOnly);
        EXPECT_EQ(p.First, c.First);
        EXPECT_EQ(p.Last, c.Last);
    }
    // Two files processed only: the second at its end is the whole run.
    EXPECT_EQ(BatchRun::TotalPercent(100, 1, 2), 100);
    // The arguments are the percent of the current unit, the units already finished and the units
    // in all. Here (0 * 100 + 50) / 2 gives 25; below, (3 * 100 + 0) / 6 gives 50.
    EXPECT_EQ(BatchRun::TotalPercent(50, 0, 2), 25);
    // Scan and process of three files count six units.
    EXPECT_EQ(BatchRun::TotalPercent(0, 3, 6), 50);
    // One finished unit and a half of three: (100 + 50) / 3 = 50.
    EXPECT_EQ(BatchRun::TotalPercent(50, 1, 3), 50);
    // A run with no units reports 0 and must not divide by zero.
    EXPECT_EQ(BatchRun::TotalPercent(50, 0, 0), 0);
}

// The extension comes from the format's display name: leading blanks are skipped, and what follows
// the first word, such as "(LAME)", is dropped. WithSeparator adds a slash only where the folder
// does not end in one yet.
TEST(BatchRunSteps, OutputExtensionIsTheFormatsFirstWordInLowerCase)
{
    EXPECT_EQ(BatchRun::OutputExtension(QStringLiteral("WAV")), QStringLiteral(".wav"));
    EXPECT_EQ(BatchRun::OutputExtension(QStringLiteral("MP3 (LAME)")), QStringLiteral(".mp3"));
    EXPECT_EQ(BatchRun::OutputExtension(QStringLiteral(" KLS compressed")), QStringLiteral(".kls"));
    EXPECT_EQ(BatchRun::WithSeparator(QStringLiteral("/a/b")), QStringLiteral("/a/b/"));
    EXPECT_EQ(BatchRun::WithSeparator(QStringLiteral("/a/b/")), QStringLiteral("/a/b/"));
}

// A clash counts when at least one of the two tracks belongs to a ticked file. Paths are compared
// after cleaning and without regard to case.
TEST(BatchRunSteps, TheFirstTwoTracksWritingOneFileAreFound)
{
    using BatchRun::TFileTracks;
    // Within one file, names differing only in case.
    {
        // Tracks 0 and 2 differ only in the case of "Song", which would be one file on a file
        // system that ignores case.
        const std::vector<TFileTracks> files{
            {QStringLiteral("/in/a.wav"), true,
             {QStringLiteral("/out/01 Song.wav"), QStringLiteral("/out/02 B.wav"), QStringLiteral("/out/01 SONG.wav")}}};
        const BatchRun::TDuplicate d = BatchRun::FindDuplicateTarget(files);
        ASSERT_TRUE(d.Found);
        EXPECT_TRUE(d.SameFile);
        EXPECT_EQ(d.TrackA, 0);
        EXPECT_EQ(d.TrackB, 2);
    }
    // A ticked file's track against an unticked file's; "." parts expanded.
    {
        // "/out/x/../01.wav" cleans to "/out/01.wav", the second target of the ticked file. The
        // ticked file is reported as A although it stands second in the list, so A and B do not
        // follow list order.
        const std::vector<TFileTracks> files{
            {QStringLiteral("/in/a.wav"), false, {QStringLiteral("/out/x/../01.wav")}},
            {QStringLiteral("/in/b.wav"), true, {QStringLiteral("/out/02.wav"), QStringLiteral("/out/01.wav")}}};
        const BatchRun::TDuplicate d = BatchRun::FindDuplicateTarget(files);
        ASSERT_TRUE(d.Found);
        EXPECT_FALSE(d.SameFile);
        EXPECT_EQ(d.FileA, 1);
        EXPECT_EQ(d.TrackA, 1);
        EXPECT_EQ(d.FileB, 0);
        EXPECT_EQ(d.TrackB, 0);
    }
    // Two unticked files may share names: neither is written.
    {
        // The ticked third file has a target of its own, so the pair shared by the two unticked
        // files is the only possible match and must be ignored.
        const std::vector<TFileTracks> files{{QStringLiteral("/in/a.wav"), false, {QStringLiteral("/out/01.wav")}},
                                             {QStringLiteral("/in/b.wav"), false, {QStringLiteral("/out/01.wav")}},
                                             {QStringLiteral("/in/c.wav"), true, {QStringLiteral("/out/03.wav")}}};
        EXPECT_FALSE(BatchRun::FindDuplicateTarget(files).Found);
    }
}

// The list is meant for showing to the user, so it is capped: 25 existing targets give 20 paths
// and a closing "...", 21 entries in all.
TEST(BatchRunSteps, TwentyFiveExistingFilesShowTwentyAndOneEllipsis)
{
    TempFolder dir;
    BatchRun::TFileTracks ticked{QStringLiteral("/in/a.wav"), true, {}};
    BatchRun::TFileTracks unticked{QStringLiteral("/in/b.wav"), false, {}};
    for (int i = 0; i < 25; ++i) {
        // The number is padded to two digits, giving t00.wav to t24.wav.
        const QString path = dir.file(QStringLiteral("t%1.wav").arg(i, 2, 10, QLatin1Char('0')));
        WriteText(path, "x");
        ticked.Paths << path;
        unticked.Paths << path;
    }
    // This target is not on disk, so it is no existing file and does not belong in the list.
    ticked.Paths << dir.file(QStringLiteral("new.wav"));
    const QStringList list = BatchRun::ExistingTargets({unticked, ticked});
    ASSERT_EQ(list.size(), 21);
    EXPECT_EQ(list.first(), dir.file(QStringLiteral("t00.wav")));
    EXPECT_EQ(list[19], dir.file(QStringLiteral("t19.wav")));
    EXPECT_EQ(list.last(), QStringLiteral("..."));
}
