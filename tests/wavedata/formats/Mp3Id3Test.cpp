#include "support/TestSupport.h"
#include "wavedata/formats/mp3id3.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using klstest::TempFolder;

namespace {

uint32_t tagSizeOf(const QByteArray &b)
{
    return uint32_t(b[6] & 0x7F) << 21 | uint32_t(b[7] & 0x7F) << 14 | uint32_t(b[8] & 0x7F) << 7 | uint32_t(b[9] & 0x7F);
}

QByteArray frame(const QByteArray &Id, const QByteArray &Data)
{
    QByteArray f = Id;
    const uint32_t n = uint32_t(Data.size());
    f += char(n >> 24);
    f += char(n >> 16);
    f += char(n >> 8);
    f += char(n);
    f += QByteArray(2, '\0');
    return f + Data;
}

QByteArray tag(const QByteArray &Frames, uint32_t Size)
{
    QByteArray h("ID3\x03\x00\x00", 6);
    h += char((Size >> 21) & 0x7F);
    h += char((Size >> 14) & 0x7F);
    h += char((Size >> 7) & 0x7F);
    h += char(Size & 0x7F);
    return h + Frames + QByteArray(int(Size) - Frames.size(), '\0');
}

} // namespace

TEST(Mp3Id3v1, FindsTheRecordOnlyInTheLast128Bytes)
{
    QByteArray withTag(200, 'a');
    withTag.replace(72, 3, "TAG");
    QByteArray shortFile = withTag.right(127);
    struct Case {
        const char *name;
        QByteArray bytes;
        bool found;
    };
    const Case cases[] = {
        {"127 bytes", shortFile, false},
        {"TAG in the last 128", withTag, true},
        {"TAG elsewhere", QByteArray(60, 'x') + withTag.mid(72) + "zz", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        buf.seek(5);
        TMP3ID3v1 v1;
        v1.SetModified(true);
        EXPECT_EQ(v1.LoadFromStream(&buf), c.found);
        EXPECT_EQ(buf.pos(), 5);
        EXPECT_EQ(v1.Modified(), !c.found);
    }
}

TEST(Mp3Id3v1, TextFieldsAreTrimmedCutAndPadded)
{
    TMP3ID3v1 v1;
    EXPECT_FALSE(v1.Modified());
    v1.SetTitle("  abc \t");
    EXPECT_TRUE(v1.Modified());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(v1.Record()) + 3, 30), "abc" + QByteArray(27, ' '));
    v1.SetModified(false);
    v1.SetTitle("abc");
    EXPECT_FALSE(v1.Modified());
    v1.SetArtist(QString(40, 'x'));
    EXPECT_EQ(v1.Artist(), QString(30, 'x'));
    EXPECT_EQ(v1.Album(), "");
    EXPECT_FALSE(v1.IsEmpty());

    // A record from another program: byte 125 not 0 makes the track field comment text.
    TMP3ID3v1 other;
    QByteArray rec = QByteArray("TAG") + QByteArray(125, 'c');
    rec[126] = 7;
    QBuffer buf(&rec);
    buf.open(QIODevice::ReadOnly);
    ASSERT_TRUE(other.LoadFromStream(&buf));
    other.SetTrack(7);
    EXPECT_TRUE(other.Modified());
    EXPECT_EQ(other.Record()[125], 0);

    other.Clear();
    EXPECT_TRUE(other.Modified());
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_EQ(other.Genre(), 255);
    other.Clear();
    EXPECT_FALSE(other.Modified());
}

TEST(Mp3Id3v1, SaveOverwritesAnOldRecordOrAppends)
{
    TempFolder tmp;
    const QString path = tmp.file("song.bin");
    ASSERT_TRUE(klstest::writeAll(path, QByteArray(1000, 'a')));
    TMP3ID3v1 v1;
    v1.SetTitle("First");
    v1.SetGenre(17);
    v1.SetTrack(3);
    // The first save appends, the second overwrites.
    for (int round = 0; round < 2; ++round) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(v1.SaveToStream(&f));
        EXPECT_FALSE(v1.Modified());
        v1.SetTitle("Second");
        v1.SetGenre(17);
    }
    EXPECT_EQ(QFileInfo(path).size(), 1128);
    TMP3ID3v1 back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.Title(), "Second");
    EXPECT_EQ(back.Genre(), 17);
    EXPECT_EQ(back.Track(), 3);

    TMP3ID3v1 copy;
    copy.SetEnabled(false);
    back.SetEnabled(true);
    back.SetModified(true);
    copy.Assign(&back);
    EXPECT_TRUE(copy.Enabled());
    EXPECT_TRUE(copy.Modified());
    EXPECT_EQ(copy.Title(), "Second");
}

TEST(Mp3Id3Genre, NamesAndLookup)
{
    EXPECT_EQ(TMP3ID3Genre::GetGenreName(0), "Blues");
    EXPECT_EQ(TMP3ID3Genre::GetGenreName(17), "Rock");
    EXPECT_EQ(TMP3ID3Genre::GetGenreName(85), "Bebob");
    EXPECT_EQ(TMP3ID3Genre::GetGenreName(123), "A Cappella");
    EXPECT_EQ(TMP3ID3Genre::GetGenreName(132), "BritPop");
    EXPECT_EQ(TMP3ID3Genre::GetGenreName(146), "JPop");
    EXPECT_EQ(TMP3ID3Genre::GetGenreName(147), "Synthpop");
    EXPECT_EQ(TMP3ID3Genre::GetGenreName(148), "");
    EXPECT_EQ(TMP3ID3Genre::GetGenreName(-1), "");
    EXPECT_EQ(TMP3ID3Genre::IndexOfGenre("  rOCK "), 17);
    EXPECT_EQ(TMP3ID3Genre::IndexOfGenre("Rockabilly"), -1);
}

TEST(Mp3Id3v2, GenreTextsAndNumbers)
{
    struct Case {
        const char *stored;
        const char *read;
    };
    const Case cases[] = {
        {"(17)", "Rock"}, {"(17)Rock", "Rock"}, {"(200)", ""}, {"Acid Jazz Live", "Acid Jazz Live"}, {"()x", "()x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        TMP3ID3v2 v2;
        v2.SetFrameText("TCON", c.stored);
        EXPECT_EQ(v2.Genre(), c.read);
    }
    TMP3ID3v2 v2;
    v2.SetGenre("rock");
    EXPECT_EQ(v2.GetFrameText("TCON"), "(17)rock");
    v2.SetGenre("Krautrock");
    EXPECT_EQ(v2.GetFrameText("TCON"), "Krautrock");
}

TEST(Mp3Id3v2, TextFramesSetReplaceAndDelete)
{
    TMP3ID3v2 v2;
    v2.SetTitle(" Song ");
    v2.SetComment("Nice");
    v2.SetURL("http://x");
    ASSERT_EQ(v2.FrameCount(), 3);
    EXPECT_EQ(v2.FindFrame("COMM")->Data(), QByteArray(5, '\0') + "Nice");
    EXPECT_EQ(v2.FindFrame("WXXX")->Data(), QByteArray(2, '\0') + "http://x");
    EXPECT_EQ(v2.FindFrame("TIT2")->Data(), QByteArray(1, '\0') + "Song");
    EXPECT_EQ(v2.Title(), "Song");
    v2.SetModified(false);
    v2.SetTitle("Song");
    EXPECT_FALSE(v2.Modified());
    v2.SetTitle("");
    EXPECT_TRUE(v2.Modified());
    EXPECT_EQ(v2.FindFrame("TIT2"), nullptr);
    EXPECT_EQ(v2.AddFrame("COMM", 0, "x", false), -1);
    EXPECT_EQ(v2.AddFrame("TX", 0, "x", false), 2);
    EXPECT_EQ(v2.GetFrame(2)->ID(), "TX  ");

    // Text in an encoding we do not produce: read as bytes, NULs as blanks.
    TMP3ID3v2 utf16;
    utf16.AddFrame("TPE1", 0, QByteArray("\x01\xff\xfe" "A\0b\0", 7), true);
    EXPECT_EQ(utf16.Artist(), QString::fromLatin1("\xff\xfe" "A b"));
}

TEST(Mp3Id3v2, SavingIntoAnEmptyStreamPadsToTheBlockSize)
{
    TMP3ID3v2 v2;
    v2.AddFrame("TIT2", 0, QByteArray(20, 'a'), true); // 30 bytes with its header
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadWrite);
    ASSERT_TRUE(v2.SaveToStream(&buf));
    EXPECT_EQ(tagSizeOf(bytes), 502u);
    EXPECT_EQ(bytes.size(), 512);
    EXPECT_EQ(bytes.mid(40), QByteArray(472, '\0'));
}

TEST(Mp3Id3v2, SavingKeepsWhatFollowsTheTag)
{
    const QByteArray audio = QByteArray("AUDIO") + QByteArray(3000, 'z');
    struct Case {
        const char *name;
        QByteArray before;
        int frameBytes;
        uint32_t expectedSize;
    };
    const Case cases[] = {
        {"smaller over larger keeps the old size", tag(frame("TALB", QByteArray(300, 'o')), 400), 50, 400},
        {"larger than the old tag moves the audio", tag(frame("TALB", "o"), 20), 600, 1014},
        {"no tag yet", {}, 50, 502},
    };
    TempFolder tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tmp.file("x.mp3");
        ASSERT_TRUE(klstest::writeAll(path, c.before + audio));
        TMP3ID3v2 v2;
        v2.AddFrame("TIT2", 0, QByteArray(c.frameBytes - 10, 't'), true);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(v2.SaveToStream(&f));
        }
        const QByteArray after = klstest::readAll(path);
        EXPECT_EQ(tagSizeOf(after), c.expectedSize);
        EXPECT_EQ(after.mid(10 + int(c.expectedSize)), audio);
        TMP3ID3v2 back;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(back.LoadFromStream(&f));
        EXPECT_EQ(f.pos(), 10 + c.expectedSize);
        ASSERT_EQ(back.FrameCount(), 1);
        EXPECT_EQ(back.Title(), QString(c.frameBytes - 11, 't'));
    }
}

TEST(Mp3Id3v2, ReadsFramesInOrderAndStopsAtDamage)
{
    const QByteArray two = frame("TIT2", QByteArray("\0T", 2)) + frame("TIT2", QByteArray("\0U", 2));
    QByteArray huge = frame("TPE1", "x");
    huge[4] = char(0x7F); // a data size far past the tag
    struct Case {
        const char *name;
        QByteArray bytes;
        bool ok;
        int frames;
    };
    const Case cases[] = {
        {"repeated ids are kept", tag(two, 40), true, 2},
        {"fewer than 20 bytes left: no frame", tag(frame("TIT2", "abcd"), 14), true, 0},
        {"frame size past the tag", tag(huge, 40), true, 0},
        {"tag longer than the stream", tag(two, 40).left(30), false, 0},
        {"not a tag", QByteArray("ID4") + tag(two, 40).mid(3), false, 0},
        {"version 255", QByteArray("ID3\xff", 4) + tag(two, 40).mid(4), false, 0},
        {"empty", {}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        TMP3ID3v2 v2;
        v2.AddFrame("OLD ", 0, "x", true);
        EXPECT_EQ(v2.LoadFromStream(&buf), c.ok);
        EXPECT_EQ(v2.FrameCount(), c.frames);
    }
}

TEST(Mp3Id3v2, AssignCopiesFramesAndFlags)
{
    TMP3ID3v2 a;
    a.SetEnabled(true);
    a.SetPadding(100);
    a.SetArtist("Band");
    a.SetModified(false);
    TMP3ID3v2 b;
    b.SetTitle("Old");
    b.Assign(&a);
    EXPECT_TRUE(b.Enabled());
    EXPECT_EQ(b.Padding(), 100u);
    EXPECT_FALSE(b.Modified());
    EXPECT_EQ(b.Artist(), "Band");
    EXPECT_EQ(b.Title(), "");
    b.SetArtist("Other");
    EXPECT_TRUE(b.Modified());
    EXPECT_FALSE(a.Modified());
    EXPECT_EQ(a.Artist(), "Band");
}
