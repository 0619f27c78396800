// The result file the lookup tool hands the main program: its layout key
// by key against hand-written files, what a second disc leaves of the
// first, what stays of other sections, a disc without tracks, a file that
// cannot be written, and that a polling reader never sees it half written.
// Also the tool's language switch and the lines of its disc tree.

#include "freedblookup/core/KlsProspFreedbHttp.h"
#include "freedblookup/core/KlsProspFreedbResult.h"

#include "platform/core/IniFile.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Disc ID and total time are filled although the result file carries neither, so the exact
// comparison of the file would show them if they leaked in. The ID3 genre keeps its default. The
// track list is copied without a bounds check and must fit the record's array.
TFreeDBDiscRecord Disc(const QString &Album, const QString &Genre, const QString &Year,
                       const QList<std::pair<QString, QString>> &Tracks)
{
    TFreeDBDiscRecord r;
    r.Album = Album;
    r.Genre = Genre;
    r.Year = Year;
    r.DiscIdText = QStringLiteral("10018e02");
    r.TotalTime = QStringLiteral("9:99");
    r.TrackCount = int(Tracks.size());
    for (qsizetype i = 0; i < Tracks.size(); ++i)
        r.Tracks[i] = {Tracks[i].first, Tracks[i].second};
    return r;
}

QByteArray Read(const QString &Path)
{
    return klstest::readAll(Path);
}

} // namespace

TEST(FreeDBResultFile, HoldsTheDiscInTheDescribedOrder)
{
    klstest::TempFolder dir;
    const QString file = dir.file("out/KlarisonicProSpurix.out");
    const TFreeDBDiscRecord r = Disc("Someone / Near", "jazz", "2004",
                                     {{"Alpha", "4:02"}, {"Beta", "5:00"}, {"Gamma", "13:05"}});
    ASSERT_TRUE(WriteFreeDBResult(file, r));
    // Compared as raw bytes to fix what an INI reader would hide: the order of sections and keys,
    // two-digit track numbers, plain line feeds, and a blank line after each section, the last
    // included.
    EXPECT_EQ(Read(file), QByteArray("[info]\nalbum=Someone / Near\ngenre=jazz\nyear=2004\n\n"
                                     "[track]\n01=Alpha\n02=Beta\n03=Gamma\n\n"
                                     "[track.length]\n01=4:02\n02=5:00\n03=13:05\n\n"));

    // An ID3 genre number is written between genre and year; 255 is none.
    TFreeDBDiscRecord tagged = r;
    tagged.ID3Genre = 8;
    ASSERT_TRUE(WriteFreeDBResult(file, tagged));
    EXPECT_TRUE(Read(file).startsWith("[info]\nalbum=Someone / Near\ngenre=jazz\nid3g=8\nyear=2004\n\n"));
}

TEST(FreeDBResultFile, ANewDiscLeavesNothingOfTheOldOneButKeepsOtherSections)
{
    klstest::TempFolder dir;
    const QString file = dir.file("KlarisonicProSpurix.out");
    // The old file spells sections and keys in other cases and has more tracks than the new disc,
    // so a writer that matched case or only overwrote equal keys would leave old entries behind.
    ASSERT_TRUE(klstest::writeAll(file, "; kept\n[Info]\nALBUM=Old\nlabel=Some Label\nid3g=17\n"
                                        "[other]\nx=1\n[TRACK]\n01=o1\n02=o2\n03=o3\n"
                                        "[track.length]\n01=1:00\n02=1:00\n03=1:00\n"));
    ASSERT_TRUE(WriteFreeDBResult(file, Disc("Quiet / Undated", "", "", {{"Lone Song", "2:00"}})));
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("other", "x", ""), "1");
    EXPECT_EQ(ini.ReadString("info", "album", ""), "Quiet / Undated");
    // An empty year or genre is still written as a key with no value; only a missing ID3 genre
    // leaves its key out.
    EXPECT_TRUE(ini.ValueExists("info", "year"));
    EXPECT_TRUE(ini.ValueExists("info", "genre"));
    EXPECT_FALSE(ini.ValueExists("info", "id3g"));
    // The "label" key is not one the writer produces, yet it goes too: the section is replaced as
    // a whole, not merged key by key.
    EXPECT_FALSE(ini.ValueExists("info", "label"));
    QStringList keys;
    ini.ReadSection("track", keys);
    EXPECT_EQ(keys, QStringList{"01"});
    ini.ReadSection("track.length", keys);
    EXPECT_EQ(keys, QStringList{"01"});
    EXPECT_EQ(ini.ReadString("track", "01", ""), "Lone Song");
    EXPECT_EQ(ini.ReadString("track.length", "01", ""), "2:00");
}

TEST(FreeDBResultFile, TitlesCannotAddKeysAndNinetyNineTracksFit)
{
    klstest::TempFolder dir;
    const QString file = dir.file("KlarisonicProSpurix.out");
    // Album and year carry line breaks that would open a section or add a key if written as they
    // are. Both LF and CR LF are tried.
    TFreeDBDiscRecord r = Disc("A\n[track]\n01=injected", "rock", "1999\r\nlabel=x", {});
    // Set by hand because the helper got an empty track list. 99 is also the highest number that
    // fits a two-digit key.
    r.TrackCount = 99;
    for (int i = 0; i < 99; ++i)
        r.Tracks[i] = {QStringLiteral("T%1\n02=bad").arg(i + 1), QStringLiteral("1:%1").arg(i % 60, 2, 10, QLatin1Char('0'))};
    ASSERT_TRUE(WriteFreeDBResult(file, r));
    TIniFile ini(file);
    QStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections, (QStringList{"info", "track", "track.length"}));
    QStringList keys;
    ini.ReadSection("info", keys);
    EXPECT_EQ(keys, (QStringList{"album", "genre", "year"}));
    ini.ReadSection("track", keys);
    ASSERT_EQ(keys.size(), 99);
    EXPECT_EQ(keys.first(), "01");
    EXPECT_EQ(keys.last(), "99");
    // The line break in the title became a single space, so the text behind it stays part of the
    // value.
    EXPECT_EQ(ini.ReadString("track", "02", ""), "T2 02=bad");
    // Track 61 has index 60, and 60 % 60 padded to two digits gives "1:00".
    EXPECT_EQ(ini.ReadString("track.length", "61", ""), "1:00");
}

TEST(FreeDBResultFile, ADiscWithoutTracksOrAnUnwritableFileChangesNothing)
{
    klstest::TempFolder dir;
    const QString file = dir.file("KlarisonicProSpurix.out");
    ASSERT_TRUE(klstest::writeAll(file, "[info]\nalbum=Kept\n"));
    const klstest::FileSnapshot before = klstest::snapshotOf(file);
    // Album, genre and year are present; the missing tracks alone make the call return false
    // before the existing file is touched.
    EXPECT_FALSE(WriteFreeDBResult(file, Disc("Empty", "rock", "1", {})));
    EXPECT_EQ(klstest::snapshotOf(file), before);

    // A folder in place of the file: the write fails and leaves no temporary file.
    const QString blocked = dir.file("blocked.out");
    ASSERT_TRUE(QDir().mkpath(blocked));
    EXPECT_FALSE(WriteFreeDBResult(blocked, Disc("X", "", "", {{"t", "1:00"}})));
    // Hidden is included so that a temporary file with a leading dot would show up too. The folder
    // "blocked.out" is not listed, because the filter asks for files only.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"KlarisonicProSpurix.out"}));
}

// A reader polling the file while discs are written one after another sees
// every time a whole disc: all of one record's tracks and lengths, never a
// mix of two nor a file cut short.
TEST(FreeDBResultFile, APollingReaderNeverSeesHalfADisc)
{
    klstest::TempFolder dir;
    const QString file = dir.file("KlarisonicProSpurix.out");
    // The two discs differ widely in size, 3 tracks against 40, so a file rewritten in place would
    // be caught with a mix of both or with a cut end.
    const TFreeDBDiscRecord a = Disc("A / A", "rock", "1", {{"a1", "1:00"}, {"a2", "1:00"}, {"a3", "1:00"}});
    TFreeDBDiscRecord b = Disc("B / B", "jazz", "2", {});
    b.TrackCount = 40;
    for (int i = 0; i < 40; ++i)
        b.Tracks[i] = {QStringLiteral("b%1").arg(i + 1), QStringLiteral("2:00")};
    ASSERT_TRUE(WriteFreeDBResult(file, a));

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done) {
            QFile f(file);
            // A failed open counts neither as a read nor as a torn one; the reader just tries
            // again.
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = f.readAll();
            ++reads;
            const bool isA = text.contains("album=A / A") && text.contains("03=a3") && !text.contains("04=");
            // The last length line and its blank line must close the text, so a file cut anywhere
            // before its end does not pass as the large disc.
            const bool isB = text.contains("album=B / B") && text.contains("40=b40") &&
                             text.endsWith("40=2:00\n\n");
            if (!isA && !isB)
                ++torn;
        }
    });
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(WriteFreeDBResult(file, i % 2 ? a : b));
    // The hundred writes may finish before the reader has run much, so the test waits for 50
    // reads; without them a count of zero torn files would prove little.
    while (reads < 50)
        std::this_thread::yield();
    // The flag must be set before the join, since the reader loops until it sees it. The torn
    // count is final only after the join.
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

TEST(FreeDBLanguageSwitch, ReadsMinusOrSlashInAnyCase)
{
    // The result is held to 0 or 1: 7 and 2 give 1, -3 gives 0, and so does text that is no
    // number. For the value limit, "00000000001" has its 1 in eleventh place and reads as ten
    // zeros, while "0000000001" just fits.
    const struct {
        QStringList Args;
        int Language;
    } cases[] = {
        {{}, 0},
        {{"-lang=1"}, 1},
        {{"/LANG=1"}, 1},
        {{"  -Lang=0  "}, 0},
        {{"-lang=7"}, 1},
        {{"-lang=2"}, 1},
        {{"-lang=-3"}, 0},
        {{"-lang=en"}, 0},
        {{"-lang="}, 0},
        {{"lang=1"}, 0},
        {{"--lang=1"}, 0},
        {{"some.file", "/lang=1"}, 1},
        // Only ten characters of the value count.
        {{"-lang=00000000001"}, 0},
        {{"-lang=0000000001"}, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FreeDBLanguageSwitch(c.Args), c.Language) << c.Args.join(' ').toStdString();
}

TEST(FreeDBTreeText, NumberLengthAndTitle)
{
    // The length is padded with zeros to five characters, "3:45" to "03:45", so the titles line
    // up.
    EXPECT_EQ(FreeDBTrackText(1, {"Intro", "3:45"}), "01  03:45  Intro");
    EXPECT_EQ(FreeDBTrackText(12, {"Long", "12:07"}), "12  12:07  Long");
    // An empty length shows as a bare "0" without padding, and the separating spaces stay even
    // without a title.
    EXPECT_EQ(FreeDBTrackText(99, {"", ""}), "99  0  ");
}

TEST(FreeDBDataFolder, LiesInThePerUserFolder)
{
    klstest::TempFolder dir;
    // Points the per-user data folder at the temporary one, so the expected path does not depend
    // on the account running the test. Declared after dir, it is destroyed first.
    klstest::ScopedEnv data("XDG_DATA_HOME", dir.path().toUtf8().constData());
    // The result ends with a slash, so a file name can be appended directly.
    EXPECT_EQ(FreeDBDataFolder(), dir.path() + "Klarisonic/CDDB/Spurix/");
}
