// A batch track's song information: file names built from hand-made
// patterns (dangling dashes, unsafe characters, titles that try to leave the
// folder or hold placeholders), the tags kept in step and read back by
// eyeD3 from a written file, the copy between tracks and the session keys.
#include "trackproc/batch/core/KlsTrackProcessorBatchSongInfo.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"

#include "platform/core/IniFile.h"
#include "platform/core/MemIniFile.h"
#include "support/Mp3Tools.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Replace is put in place of a character that may not stand in a file name; the value 1 means that
// such characters are dropped instead.
struct TFileNameCase {
    const char *Pattern;
    const char *Title;
    const char *Artist;
    int Track;
    char16_t Replace;
    const char *Expected;
};

// Checks the cleaning of names without a recording's name, an argument left out here and covered
// by the next test.
TEST(BatchSongInfo, FileNamesFromPatterns)
{
    // An empty field takes its dangling dash with it: "%N %A - %T" without a title gives "03 Foo".
    // Placeholders work in either case, and numbers have at least two digits, so 7 becomes 07 and
    // 123 stays. A percent sign that starts no known placeholder is itself unsafe: "%C%%Y" gives
    // "Alb_1999" and "%Q" gives "_Q". Runs of blanks shrink to one, while a tab is replaced. A
    // name made of dots alone would be a folder reference, so ".." becomes "__", or nothing when
    // characters are dropped.
    const TFileNameCase cases[] = {
        {"%N %A - %T", "", "Foo", 3, u'_', "03 Foo"},
        {"%N %A - %T", "Title", "", 3, u'_', "03 - Title"},
        {"%A - %T", "Title", "", 3, u'_', "Title"},
        {"%T", "A/B: C?", "", 1, u'_', "A_B_ C_"},
        {"%T", "A/B: C?", "", 1, u'\1', "AB C"},
        {"%t [%n]", "x", "", 123, u'_', "x [123]"},
        // Inserted text is never searched again: no loop, no second replacement.
        {"%T %A", "%T and %A", "Me", 1, u'_', "_T and _A Me"},
        {"%T", "..", "", 1, u'_', "__"},
        {"%T", "..", "", 1, u'\1', ""},
        {"%T", "../../etc/passwd", "", 1, u'\1', "....etcpasswd"},
        {"%T", "..\\up", "", 1, u'_', ".._up"},
        {"  %C%%Y (%G) %B  ", "", "", 1, u'_', "Alb_1999 (Rock) Lab"},
        {"%N", "", "", 7, u'_', "07"},
        {"%Q %T", "a  \t b", "", 1, u'_', "_Q a _ b"},
    };
    for (const TFileNameCase &c : cases) {
        TBatchSongFields f;
        f.Title = QString::fromUtf8(c.Title);
        f.Artist = QString::fromUtf8(c.Artist);
        // The blanks around the album must not reach the name: the pattern with %C expects "Alb"
        // directly followed by the replaced percent sign.
        f.Album = QStringLiteral(" Alb ");
        f.Year = QStringLiteral("1999");
        f.Genre = QStringLiteral("Rock");
        f.Label = QStringLiteral("Lab");
        const QString name = MakeBatchTrackFileName(QString::fromUtf8(c.Pattern), f, c.Track, QChar(c.Replace));
        EXPECT_EQ(name, QString::fromUtf8(c.Expected)) << c.Pattern << " / " << c.Title;
        // Whatever the title, the name joined to a folder stays in that folder.
        if (!name.isEmpty()) {
            // cleanPath resolves any ".." part, so a name that climbed out would change the parent
            // folder seen below. Empty names are left out because they would leave just the folder
            // itself.
            const QString joined = QDir::cleanPath(QStringLiteral("/target/") + name);
            EXPECT_EQ(QFileInfo(joined).path(), QStringLiteral("/target")) << c.Title;
        }
    }
}

// A name that holds nothing of the song (the fields its pattern names are
// all empty) begins with the recording's name, so the tracks of two
// recordings never share a name; a pattern that names no field is left as
// typed.
TEST(BatchSongInfo, NamesWithoutSongInformationTakeTheRecordingsName)
{
    struct TCase {
        const char *Pattern, *Title, *Artist, *Source;
        int Track;
        const char *Expected;
    };
    // The track number is no song information: "%N %T" without a title takes the recording's name,
    // but "%N" alone names no song field and stays "07". One filled field is enough to keep the
    // recording's name out, as with "Foo". The recording's name is cleaned like other text, so
    // "a:b?" becomes "a_b_", and an empty one adds nothing.
    const TCase cases[] = {
        {"%N %A - %T", "", "", "side20", 1, "side20 01"},
        {"%N %A - %T", "", "", "side9", 1, "side9 01"},
        {"%N %A - %T", "", "Foo", "side20", 3, "03 Foo"},
        {"%N %A - %T", "Title", "", "side20", 3, "03 - Title"},
        {"%A", "", "", "side20", 1, "side20"},
        {"%N", "", "", "side20", 7, "07"},
        {"Track %N", "", "", "side20", 2, "Track 02"},
        {"%N %T", "", "", "a:b?", 1, "a_b_ 01"},
        {"%N %A - %T", "", "", "", 1, "01"},
    };
    for (const TCase &c : cases) {
        TBatchSongFields f;
        f.Title = QString::fromUtf8(c.Title);
        f.Artist = QString::fromUtf8(c.Artist);
        EXPECT_EQ(MakeBatchTrackFileName(QString::fromUtf8(c.Pattern), f, c.Track, QLatin1Char('_'),
                                         QString::fromUtf8(c.Source)),
                  QString::fromUtf8(c.Expected))
            << c.Pattern << " / " << c.Source;
    }
    // A track's own name follows its recording.
    TTrackProcessorBatchSongInfo info;
    // No pattern is set, so the default "%N %A - %T" applies. The title set below fills a field
    // the pattern names, and the recording's name disappears from the file name again.
    info.SetTrackNumber(2);
    info.SetSourceName(QStringLiteral("side20"));
    EXPECT_EQ(info.FileName(), QStringLiteral("side20 02"));
    info.SetTitle(QStringLiteral("Song"));
    EXPECT_EQ(info.FileName(), QStringLiteral("02 - Song"));
}

// One setter call has to update the ID3v1 tag, the ID3v2 tag and the file name together. Unsafe
// characters are replaced in the name alone; the tags keep the text as typed.
TEST(BatchSongInfo, FieldsGoIntoBothTagsAndTheName)
{
    TTrackProcessorBatchSongInfo info;
    EXPECT_EQ(info.FileNamePattern(), QStringLiteral("%N %A - %T"));
    info.SetTrackNumber(4);
    info.SetTitle(QStringLiteral("  Song  "));
    info.SetArtist(QStringLiteral("Band"));
    info.SetAlbum(QStringLiteral("Record"));
    info.SetComment(QStringLiteral("side A"));
    info.SetYear(QStringLiteral("1977"));
    info.SetGenre(QStringLiteral("Jazz"));
    // This is a reference, so the checks further down see what later setters change. Its const
    // covers the struct's own members, not the tag objects it points to, which are still enabled
    // and written through it below.
    const TTrackProcessorTrackData &d = info.TrackData();
    EXPECT_EQ(d.FileName, QStringLiteral("04 Band - Song"));
    EXPECT_EQ(d.ID3v1->Title(), QStringLiteral("Song"));
    EXPECT_EQ(d.ID3v2->Title(), QStringLiteral("Song"));
    EXPECT_EQ(d.ID3v1->Track(), 4);
    // The track number is a number in the ID3v1 tag but text in the ID3v2 tag, without the leading
    // zero used in the file name.
    EXPECT_EQ(d.ID3v2->Track(), QStringLiteral("4"));
    EXPECT_EQ(d.ID3v1->Genre(), 8); // Jazz in the ID3v1 table
    // ID3v1 stores a genre as an index into a fixed table, so a name outside it becomes 255, while
    // ID3v2 keeps the text.
    info.SetGenre(QStringLiteral("Krautpolka"));
    EXPECT_EQ(d.ID3v1->Genre(), 255);
    EXPECT_EQ(d.ID3v2->Genre(), QStringLiteral("Krautpolka"));
    // The new character shows in the name built after the next title: "a/b" gives "a-b".
    info.SetTrackFileNameReplaceChar(QLatin1Char('-'));
    info.SetTitle(QStringLiteral("a/b"));
    EXPECT_EQ(info.FileName(), QStringLiteral("04 Band - a-b"));

    // What the tags say, read by eyeD3 from a file they are written to.
    klstest::TempFolder folder;
    const QString file = folder.file(info.FileName() + QStringLiteral(".mp3"));
    // The tags need a real MP3 file to go into, so a short tone is made and encoded first.
    ASSERT_TRUE(mp3tools::soxTone(folder.file("t.wav"), 44100, 2, 0.5));
    ASSERT_TRUE(mp3tools::lame({QStringLiteral("--quiet")}, folder.file("t.wav"), file));
    // Back to a genre from the ID3v1 table, since the 255 left by the previous one has no name
    // that eyeD3 could print.
    info.SetGenre(QStringLiteral("Jazz"));
    d.ID3v1->SetEnabled(true);
    d.ID3v2->SetEnabled(true);
    ASSERT_TRUE(d.ID3v2->WriteToFile(file));
    ASSERT_TRUE(d.ID3v1->WriteToFile(file));
    // The option limits eyeD3 to the ID3v2 tag, so a text found here cannot come from the other
    // tag; "-1" below does the same for ID3v1.
    const QString v2 = mp3tools::eyeD3(file, {QStringLiteral("-2")});
    EXPECT_TRUE(v2.contains(QStringLiteral("title: a/b"))) << v2.toStdString();
    EXPECT_TRUE(v2.contains(QStringLiteral("artist: Band"))) << v2.toStdString();
    EXPECT_TRUE(v2.contains(QStringLiteral("track: 4"))) << v2.toStdString();
    const QString v1 = mp3tools::eyeD3(file, {QStringLiteral("-1")});
    EXPECT_TRUE(v1.contains(QStringLiteral("album: Record"))) << v1.toStdString();
    EXPECT_TRUE(v1.contains(QStringLiteral("Jazz"))) << v1.toStdString();
}

// The flags are bits that can be combined, and the file name is built again after a copy from the
// target's own number and its mix of old and copied fields.
TEST(BatchSongInfo, CopyTakesOnlyTheFlaggedFields)
{
    TTrackProcessorBatchSongInfo from, to;
    from.SetFileNamePattern(QStringLiteral("%T"));
    from.SetTitle(QStringLiteral("T1"));
    from.SetArtist(QStringLiteral("A1"));
    from.SetYear(QStringLiteral("2001"));
    to.SetTrackNumber(2);
    to.SetTitle(QStringLiteral("T2"));
    // Copying from no track changes nothing, even with all the flag bits up to 64 set.
    to.CopyFrom(nullptr, 127);
    EXPECT_EQ(to.FileName(), QStringLiteral("02 - T2"));
    // The title is not flagged, so "T2" stays, and the name becomes "02 A1 - T2" with the target's
    // own track number.
    to.CopyFrom(&from, TTrackProcessorBatchSongInfo::CopyArtist | TTrackProcessorBatchSongInfo::CopyYear);
    EXPECT_EQ(to.Fields().Title, QStringLiteral("T2"));
    EXPECT_EQ(to.Fields().Artist, QStringLiteral("A1"));
    EXPECT_EQ(to.TrackData().ID3v1->Year(), QStringLiteral("2001"));
    EXPECT_EQ(to.FileName(), QStringLiteral("02 A1 - T2"));
    // CopyFileName takes over the pattern "%T", not the finished name: the result is the target's
    // title "T2", not "T1".
    to.CopyFrom(&from, TTrackProcessorBatchSongInfo::CopyFileName);
    EXPECT_EQ(to.FileName(), QStringLiteral("T2"));
}

// A track is stored in a section named after its element and track number, here "2.5". The track
// number is not saved as a key and has to come back from the LoadFromIni arguments.
TEST(BatchSongInfo, SessionKeysSavedAndLoaded)
{
    klstest::TempFolder folder;
    const QString file = folder.file("session.ktb");
    {
        TIniFile ini(file);
        TTrackProcessorBatchSongInfo info;
        info.SetElementNumber(2);
        info.SetTrackNumber(5);
        info.TrackData().Start = 100;
        info.TrackData().Stop = 900;
        info.SetTitle(QStringLiteral("Title "));
        info.SetGenre(QStringLiteral("Blues"));
        // An artist left from an earlier save. The track has none now, so saving must delete the
        // key, or the old artist would return on the next load.
        ini.WriteString(QStringLiteral("2.5"), QStringLiteral("Artist"), QStringLiteral("stale"));
        info.SaveToIni(ini);
        // Empty texts leave no keys, the default pattern is written as it stands.
        QStringList keys;
        ini.ReadSection(QStringLiteral("2.5"), keys);
        // FileName holds the pattern and not the built name, so a loaded track can go on building
        // its name when a field changes.
        EXPECT_EQ(keys, (QStringList{"Start", "Stop", "FileName", "Title", "Genre"}));
        // Two ranges that make no sense: track 1.1 starts behind its stop, and 1.2 starts below
        // zero.
        ini.WriteString(QStringLiteral("1.1"), QStringLiteral("Start"), QStringLiteral("1000"));
        ini.WriteString(QStringLiteral("1.1"), QStringLiteral("Stop"), QStringLiteral("500"));
        ini.WriteString(QStringLiteral("1.2"), QStringLiteral("Start"), QStringLiteral("-5"));
        ini.WriteString(QStringLiteral("1.2"), QStringLiteral("Stop"), QStringLiteral("500"));
    }
    // The block above has ended the first TIniFile, so this one reads what was left in the file.
    TIniFile ini(file);
    TTrackProcessorBatchSongInfo back;
    back.LoadFromIni(ini, 2, 5);
    EXPECT_EQ(back.SectionName(), QStringLiteral("2.5"));
    EXPECT_EQ(back.TrackData().Start, 100);
    EXPECT_EQ(back.TrackData().Stop, 900);
    EXPECT_EQ(back.FileName(), QStringLiteral("05 - Title"));
    EXPECT_EQ(back.TrackData().ID3v1->Genre(), 0); // Blues
    EXPECT_EQ(back.TrackData().ID3v2->Track(), QStringLiteral("5"));
    // A bad range is dropped as a whole: the Stop of 500 would be possible by itself but becomes
    // -1 together with its Start. These sections have no FileName key, so the default pattern
    // stays.
    for (int track : {1, 2}) {
        TTrackProcessorBatchSongInfo bad;
        bad.LoadFromIni(ini, 1, track);
        EXPECT_EQ(bad.TrackData().Start, -1) << track;
        EXPECT_EQ(bad.TrackData().Stop, -1) << track;
        EXPECT_EQ(bad.FileNamePattern(), QStringLiteral("%N %A - %T"));
    }
}

} // namespace
