/*
 * Checks how ID3 tags in MP3 files are read, changed and written back: the 128-byte record at a
 * file's end, the genre table, and the frame tag at its start. Small helpers build tags byte by
 * byte, from frames through tagOf, and load hands them to the reader and reports where it left the
 * stream, so expected values do not come from the code under test. Other tests compare with the
 * programs lame and eyeD3, which must be installed along with sox, since a tool that fails fails
 * the test. The file tests write into a temporary folder and compare audio, frames and directory
 * listing before and after, some of them under a lowered file size limit.
 */
#include "FormatFixtures.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

using klstest::TempFolder;

namespace {

// Reads the size field in bytes 6 to 9 of a tag header, seven bits from each byte. The bytes 00 00
// 03 76 give 3 * 128 + 118 = 502. The ten header bytes are not part of that number, so the tag
// ends at 10 + size. The array must hold at least ten bytes.
uint32_t tagSizeOf(const QByteArray &b)
{
    return uint32_t(b[6] & 0x7F) << 21 | uint32_t(b[7] & 0x7F) << 14 | uint32_t(b[8] & 0x7F) << 7 | uint32_t(b[9] & 0x7F);
}

// A byte string with its embedded NULs: bytes("A\0B") has three bytes.
template <size_t N>
QByteArray bytes(const char (&s)[N])
{
    // N also counts the NUL that the compiler adds to the literal, so N - 1 leaves just the bytes
    // written in the test. A plain conversion from a C string would stop at the first NUL.
    return QByteArray(s, int(N - 1));
}

// Most significant byte first: 300 becomes 00 00 01 2C.
QByteArray be32(uint32_t n)
{
    const char b[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return QByteArray(b, 4);
}

// Seven bits go into each byte, so no byte has its top bit set: 300 is 2 * 128 + 44 and becomes 00
// 00 02 2C. Four bytes hold 28 bits, and higher bits of n are lost.
QByteArray syncsafe(uint32_t n)
{
    const char b[4] = {char((n >> 21) & 0x7F), char((n >> 14) & 0x7F), char((n >> 7) & 0x7F), char(n & 0x7F)};
    return QByteArray(b, 4);
}

QByteArray flagBytes(uint16_t Flags)
{
    const char b[2] = {char(Flags >> 8), char(Flags)};
    return QByteArray(b, 2);
}

// A frame as version 3 stores it: plain 32-bit data size.
QByteArray frame(const QByteArray &Id, const QByteArray &Data, uint16_t Flags = 0)
{
    // The size counts the data alone, without the ten bytes of id, size and flags: 300 bytes of
    // data make a frame of 310. Tests that fill a tag to its last byte rely on this sum.
    return Id + be32(uint32_t(Data.size())) + flagBytes(Flags) + Data;
}

// A frame as version 4 stores it: synch-safe data size.
QByteArray frame4(const QByteArray &Id, const QByteArray &Data, uint16_t Flags = 0)
{
    // Up to 127 both size forms look the same, so only longer frames show a mix-up: 200 is stored
    // as 00 00 01 48, which a plain reading takes for 328.
    return Id + syncsafe(uint32_t(Data.size())) + flagBytes(Flags) + Data;
}

// A tag header of any version and flags over Body, padded with zeros to Size.
QByteArray tagOf(const QByteArray &Body, uint32_t Size, char Version = 3, char Flags = 0)
{
    // Size goes into the header and does not count the header itself, so the result has Size + 10
    // bytes as long as Body is no longer than Size. The byte after the version is the revision,
    // here 0.
    const QByteArray h = QByteArray("ID3") + Version + char(0) + Flags + syncsafe(Size);
    return h + Body + QByteArray(int(Size) - int(Body.size()), '\0');
}

QByteArray tag(const QByteArray &Frames, uint32_t Size)
{
    return tagOf(Frames, Size);
}

// Unsynchronisation as writers apply it: a 0 goes after every FF that is
// followed by 0 or by a byte of 0xE0 and above, and after a final FF.
QByteArray unsync(const QByteArray &b)
{
    // The bytes FF FE become FF 00 FE, and FF 00 becomes FF 00 00. The casts matter because char
    // may be signed and FF would then compare as -1. The test for the last byte comes first, so
    // the byte after the end is not looked at.
    QByteArray out;
    for (int i = 0; i < b.size(); ++i) {
        out += b[i];
        if (uint8_t(b[i]) == 0xFF && (i + 1 == b.size() || uint8_t(b[i + 1]) == 0 || uint8_t(b[i + 1]) >= 0xE0))
            out += '\0';
    }
    return out;
}

// The tag is held by pointer, so a Loaded can be moved out of load without copying the tag.
struct Loaded {
    bool ok = false;
    qint64 pos = 0;
    std::unique_ptr<TMP3ID3v2> tag = std::make_unique<TMP3ID3v2>();
};

// Reads a tag from the start of Bytes; pos is where the reader left the stream.
Loaded load(QByteArray Bytes)
{
    // The bytes are taken by value because QBuffer works on an array it can change and does not
    // own. The position is saved before the buffer goes away at the end of the function.
    Loaded l;
    QBuffer buf(&Bytes);
    buf.open(QIODevice::ReadOnly);
    l.ok = l.tag->LoadFromStream(&buf);
    l.pos = buf.pos();
    return l;
}

// Runs a reference tool; its standard output when it ended with exit code 0.
std::optional<QByteArray> runTool(const QString &Program, const QStringList &Args)
{
    QProcess p;
    // lame drops what follows the first non-ASCII character of an argument under the C locale.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // One variable is changed in a copy of the environment. The rest stays, so the tools are still
    // found through the search path.
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    p.start(Program, Args);
    // The wait ends after 60 seconds, and it also fails when the program could not be started.
    // Each of these ways records a test failure here, with the program's error output, so callers
    // only need to stop and not to report again.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << Program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

// A short MPEG file from lame with the given tag arguments (none: no tag).
QByteArray lameFile(const TempFolder &Tmp, const QStringList &TagArgs)
{
    // The tone is 0.3 seconds of mono sound made without an input file. When sox fails, lame is
    // not started, and either failure gives an empty array, which callers must check before they
    // use the bytes.
    const QString wav = Tmp.file("tone.wav");
    const QString mp3 = Tmp.file("lame.mp3");
    if (!runTool("sox", {"-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "0.3", "sine", "440"})
        || !runTool("lame", QStringList{"--quiet"} + TagArgs + QStringList{wav, mp3}))
        return {};
    return klstest::readAll(mp3);
}

// What eyeD3 reads from a file, as its JSON plug-in prints it.
QJsonObject eyeD3Json(const QString &Path)
{
    // A failed run gives an empty object. Its fields read as empty strings, so comparisons with
    // the expected texts fail instead of crashing.
    const auto out = runTool("eyeD3", {"--plugin", "json", Path});
    return out ? QJsonDocument::fromJson(*out).object() : QJsonObject();
}

// Lowers the file size limit so that writing past Bytes fails with EFBIG, as
// on a full disk; SIGXFSZ is ignored so the failure comes back as an error.
class ScopedFileSizeLimit {
public:
    // The old limit is read first so that it can be put back. The signal is ignored before the
    // limit drops, because its default action ends the process. Only the soft limit changes: the
    // hard one stays, which lets the destructor raise the value again without special rights. The
    // limit holds for the whole process, so an object should live just around the write under
    // test.
    explicit ScopedFileSizeLimit(rlim_t Bytes)
    {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = FOld;
        l.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    // The limit goes back before the signal handler, the reverse of the constructor, so there is
    // no moment with a low limit and a signal that ends the process.
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    // A copy would restore the saved values a second time, perhaps in the middle of another
    // object's scope.
    ScopedFileSizeLimit(const ScopedFileSizeLimit &) = delete;
    ScopedFileSizeLimit &operator=(const ScopedFileSizeLimit &) = delete;

private:
    rlimit FOld {};
    void (*FOldHandler)(int) = nullptr;
};

} // namespace

TEST(Mp3Id3v1, FindsTheRecordOnlyInTheLast128Bytes)
{
    // Position 72 is 200 - 128, the first place where a record is accepted. The 127-byte file
    // starts with "AG" and is too short to hold a record. In the last row the mark stands at 60 of
    // 190 bytes, two before the place that counts, which is 62.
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
        // The start position is neither 0 nor the end, so the check below shows that the reader
        // puts the stream back where it was, whether it found a record or not.
        buf.seek(5);
        TMP3ID3v1 v1;
        // The mark is set beforehand to show both outcomes: a record that was found clears it, and
        // a search without result leaves it as it was.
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
    // The title is the 30 bytes after the three of "TAG". Blanks and tabs around the text are
    // dropped and the rest is filled with blanks, not with NULs.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(v1.Record()) + 3, 30), "abc" + QByteArray(27, ' '));
    v1.SetModified(false);
    // The text is the same as the stored one after trimming, so setting it is no change.
    v1.SetTitle("abc");
    EXPECT_FALSE(v1.Modified());
    v1.SetArtist(QString(40, 'x'));
    EXPECT_EQ(v1.Artist(), QString(30, 'x'));
    EXPECT_EQ(v1.Album(), "");
    EXPECT_FALSE(v1.IsEmpty());

    // A record from another program: byte 125 not 0 makes the track field comment text.
    TMP3ID3v1 other;
    // Byte 126 already holds 7, but byte 125 is a letter, so the 7 belongs to the comment and is
    // not a track number. SetTrack(7) must therefore write a 0 to byte 125 and report a change,
    // although the number itself stays the same.
    QByteArray rec = QByteArray("TAG") + QByteArray(125, 'c');
    rec[126] = 7;
    QBuffer buf(&rec);
    buf.open(QIODevice::ReadOnly);
    ASSERT_TRUE(other.LoadFromStream(&buf));
    other.SetTrack(7);
    EXPECT_TRUE(other.Modified());
    EXPECT_EQ(other.Record()[125], 0);

    // Clear sets the mark by whether there was something to remove. The first call empties a full
    // record and sets it, the second finds nothing and turns it off again. A cleared genre is 255,
    // because 0 is a real genre.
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
        // The stream is opened for reading as well, since saving has to look for an old record at
        // the end before it writes.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(v1.SaveToStream(&f));
        EXPECT_FALSE(v1.Modified());
        v1.SetTitle("Second");
        v1.SetGenre(17);
    }
    // The size is 1000 + 128: the second round replaced the first record. Two records would make
    // 1256.
    EXPECT_EQ(QFileInfo(path).size(), 1128);
    TMP3ID3v1 back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.Title(), "Second");
    EXPECT_EQ(back.Genre(), 17);
    EXPECT_EQ(back.Track(), 3);

    TMP3ID3v1 copy;
    // The two objects get different Enabled values, so the check fails if Assign copies the texts
    // and leaves the flags alone.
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
    // The table ends at 147. A number on either side of it gives an empty name and no read outside
    // the table.
    EXPECT_EQ(TMP3ID3Genre::GetGenreName(148), "");
    EXPECT_EQ(TMP3ID3Genre::GetGenreName(-1), "");
    // The lookup drops blanks at the ends and ignores case, but compares whole names: "Rockabilly"
    // does not match "Rock".
    EXPECT_EQ(TMP3ID3Genre::IndexOfGenre("  rOCK "), 17);
    EXPECT_EQ(TMP3ID3Genre::IndexOfGenre("Rockabilly"), -1);
}

TEST(Mp3Id3v2, GenreTextsAndNumbers)
{
    struct Case {
        const char *stored;
        const char *read;
    };
    // A number in brackets at the start is looked up, so "(17)Rock" gives the name once, and a
    // number without a name gives an empty text. Without a number in the brackets the text stays
    // as it is, and "Acid Jazz Live" is not shortened to the genre it begins with.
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
    // A known name is stored with its number in front and keeps the spelling it was given. An
    // unknown one is stored as plain text.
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
    // The zero bytes in front are the encoding, then for a comment three language bytes and the
    // end of an empty description, which makes five. A link has no language and needs two, a plain
    // text frame has the encoding byte only.
    EXPECT_EQ(v2.FindFrame("COMM")->Data(), QByteArray(5, '\0') + "Nice");
    EXPECT_EQ(v2.FindFrame("WXXX")->Data(), QByteArray(2, '\0') + "http://x");
    EXPECT_EQ(v2.FindFrame("TIT2")->Data(), QByteArray(1, '\0') + "Song");
    EXPECT_EQ(v2.Title(), "Song");
    v2.SetModified(false);
    v2.SetTitle("Song");
    EXPECT_FALSE(v2.Modified());
    // An empty text removes the frame instead of storing an empty one. Two frames remain, which is
    // why the frame added below gets index 2.
    v2.SetTitle("");
    EXPECT_TRUE(v2.Modified());
    EXPECT_EQ(v2.FindFrame("TIT2"), nullptr);
    // With false as the last argument, a frame whose id is already there is refused with -1. A
    // shorter id is filled with blanks to four characters.
    EXPECT_EQ(v2.AddFrame("COMM", 0, "x", false), -1);
    EXPECT_EQ(v2.AddFrame("TX", 0, "x", false), 2);
    EXPECT_EQ(v2.GetFrame(2)->ID(), "TX  ");

    // Text in an encoding we do not produce reads as its text, without the byte-order mark.
    TMP3ID3v2 utf16;
    // The length is given because the text holds NULs. The literal is split before the A, which is
    // a hex digit and would otherwise be read as part of the escape.
    utf16.AddFrame("TPE1", 0, QByteArray("\x01\xff\xfe" "A\0b\0", 7), true);
    EXPECT_EQ(utf16.Artist(), "Ab");

    // New text in a compressed frame: the frame holds plain text from then on.
    TMP3ID3v2 packed;
    // The flags 0xE080 are the status bits 0xE000 and the compression bit 0x0080. New text has to
    // clear the compression bit, or readers would try to unpack plain text, while the status bits
    // stay.
    packed.AddFrame("TIT2", 0xE080, qCompress(QByteArray("\0Old", 4)), true);
    packed.SetTitle("New");
    EXPECT_EQ(packed.GetFrame(0)->Flags(), 0xE000);
    EXPECT_EQ(packed.Title(), "New");
}

TEST(Mp3Id3v2, SavingIntoAnEmptyStreamPadsToTheBlockSize)
{
    TMP3ID3v2 v2;
    v2.AddFrame("TIT2", 0, QByteArray(20, 'a'), true); // 30 bytes with its header
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadWrite);
    ASSERT_TRUE(v2.SaveToStream(&buf));
    // The header and the frame take 10 + 30 = 40 bytes, and the whole is filled up to 512. The
    // size field leaves out the header and says 502, and the zeros run from byte 40 to the end.
    EXPECT_EQ(tagSizeOf(bytes), 502u);
    EXPECT_EQ(bytes.size(), 512);
    EXPECT_EQ(bytes.mid(40), QByteArray(472, '\0'));
}

TEST(Mp3Id3v2, SavingKeepsWhatFollowsTheTag)
{
    const QByteArray audio = QByteArray("AUDIO") + QByteArray(3000, 'z');
    // The value frameBytes counts a frame with its ten-byte header. A frame of 50 fits the old
    // 400, which stays. A frame of 600 makes 610 with the tag header, goes up to 1024 and gives
    // 1014. Without an old tag, 60 goes up to 512 and gives 502.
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
            // The inner block closes the file before its bytes are read back through another
            // handle.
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
        // The data is frameBytes - 10 letters, and the first of them is taken as the encoding
        // byte. It names no known encoding, so the rest reads as Latin-1 and one letter fewer
        // comes back.
        EXPECT_EQ(back.Title(), QString(c.frameBytes - 11, 't'));
    }
}

TEST(Mp3Id3v2, ReadsFramesInOrderAndStopsAtDamage)
{
    const QByteArray t = frame("TIT2", bytes("\0T"));
    const QByteArray two = t + frame("TIT2", bytes("\0U"));
    QByteArray huge = frame("TPE1", "x");
    // Byte 4 is the top byte of the size, so the frame claims more than two billion bytes in a tag
    // of 40.
    huge[4] = char(0x7F); // a data size far past the tag
    struct Case {
        const char *name;
        QByteArray bytes;
        bool ok;
        int frames;
    };
    // Damage among the frames is no failure: the load succeeds and keeps the frames before it.
    // Only a bad header or a stream shorter than the tag fails. In the 4 GiB row the frame would
    // end at 12 + 10 + 0xFFFFFFF0, which wraps to 6 in 32 bits and would seem to fit. In the row
    // with the top bit set, a reader that masks the bit gets 128, finds as many bytes and wrongly
    // counts two frames.
    const Case cases[] = {
        {"repeated ids are kept", tag(two, 40), true, 2},
        {"a last short frame without padding", tag(frame("TIT2", "abcd"), 14), true, 1},
        {"frame size past the tag", tag(huge, 40), true, 0},
        {"a frame size of nearly 4 GiB", tag(t + "TPE1" + be32(0xFFFFFFF0) + bytes("\0\0\0A"), 40), true, 1},
        {"a zero size ends the frames", tag(t + frame("TPE1", "") + frame("TALB", bytes("\0A")), 60), true, 1},
        {"an MPEG frame header as id", tag(t + frame(bytes("\xff\xfb\x90\0"), bytes("\0A")), 40), true, 1},
        {"a lower-case id", tag(t + frame("tpe1", bytes("\0A")), 40), true, 1},
        {"version 4: a size byte with its top bit set",
         tagOf(frame4("TIT2", bytes("\0T")) + "TPE1" + bytes("\0\0\x01\x80\0\0") + QByteArray(128, 'a'), 300, 4), true, 1},
        {"version 4: a data length with no room for it",
         tagOf(frame4("TIT2", bytes("\0\0"), 0x0001) + frame4("TPE1", bytes("\0A")), 40, 4), true, 1},
        {"version 4: a compressed frame without its length",
         tagOf(frame4("TIT2", bytes("xyz"), 0x0008) + frame4("TPE1", bytes("\0A")), 40, 4), true, 1},
        {"version 4: an extended header past the tag", tagOf(syncsafe(100) + two, 40, 4, 0x40), true, 0},
        {"version 4: an extended header shorter than itself", tagOf(syncsafe(2) + two, 40, 4, 0x40), true, 0},
        {"version 3: an extended header past the tag", tagOf(be32(100) + two, 40, 3, 0x40), true, 0},
        {"version 3: an unsynchronised tag ending in FF", tagOf(t + "\xff", 13, 3, char(0x80)), true, 1},
        {"version 4: a footer flag without a footer", tagOf(two, 40, 4, 0x10), true, 2},
        {"version 2: frames of another layout are not read", tagOf(bytes("TT2\0\0\x03\0Hi"), 40, 2), true, 0},
        {"version 5: unknown", tagOf(two, 40, 5), true, 0},
        {"tag longer than the stream", tag(two, 40).left(30), false, 0},
        {"not a tag", QByteArray("ID4") + tag(two, 40).mid(3), false, 0},
        {"version 255", QByteArray("ID3\xff", 4) + tag(two, 40).mid(4), false, 0},
        {"empty", {}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The extra bytes show whether the reader stops at the end of the tag or runs on. They are
        // too few to complete the tag that was cut short.
        QByteArray bytes = c.bytes + "after";
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        TMP3ID3v2 v2;
        // A frame from before the load must be gone afterwards, also when the load fails: the
        // failing rows expect 0 frames, not 1.
        v2.AddFrame("OLD ", 0, "x", true);
        EXPECT_EQ(v2.LoadFromStream(&buf), c.ok);
        EXPECT_EQ(v2.FrameCount(), c.frames);
        // The position is checked only after a successful load, where it must be the tag's end
        // even if the frames stopped earlier.
        if (c.ok) {
            EXPECT_EQ(buf.pos(), c.bytes.size());
        }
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
    // The target has a frame and a set mark of its own. Assign must drop the frame, not add to it,
    // and take over the source's cleared mark.
    b.SetTitle("Old");
    b.Assign(&a);
    EXPECT_TRUE(b.Enabled());
    EXPECT_EQ(b.Padding(), 100u);
    EXPECT_FALSE(b.Modified());
    EXPECT_EQ(b.Artist(), "Band");
    EXPECT_EQ(b.Title(), "");
    // A change in the copy must not reach the source, neither its text nor its mark.
    b.SetArtist("Other");
    EXPECT_TRUE(b.Modified());
    EXPECT_FALSE(a.Modified());
    EXPECT_EQ(a.Artist(), "Band");
}

TEST(Mp3Id3v2, DecodesTextInEveryEncoding)
{
    struct Case {
        const char *name;
        QByteArray id;
        QByteArray data;
        QString text;
        // These are version 3 flags. Most rows leave them at 0, and the last three use them for a
        // frame that is grouped, compressed or encrypted.
        uint16_t flags = 0;
    };
    // The first data byte picks the encoding. Where encoding 1 comes without a byte-order mark,
    // the reader has to find the order from the bytes, and both orders must give "Ab". The
    // surrogate row holds D83C DFB5, which is the one character U+1F3B5. In the control byte row
    // the bytes 01 and 02 become blanks, the tab stays, and the blanks at both ends are trimmed.
    // Several strings in one frame are joined with a slash.
    const Case cases[] = {
        {"Latin-1", "TIT2", bytes("\0Caf\xe9"), QString::fromUtf8("Café")},
        {"UTF-16, little-endian mark", "TIT2", bytes("\x01\xff\xfe" "A\0\xe9\0"), QString::fromUtf8("Aé")},
        {"UTF-16, big-endian mark", "TIT2", bytes("\x01\xfe\xff" "\0A\0\xe9"), QString::fromUtf8("Aé")},
        {"UTF-16 without a mark, little-endian", "TIT2", bytes("\x01" "A\0b\0"), "Ab"},
        {"UTF-16 without a mark, big-endian", "TIT2", bytes("\x01" "\0A\0b"), "Ab"},
        {"UTF-16, a surrogate pair", "TIT2", bytes("\x01\xff\xfe" "\x3c\xd8\xb5\xdf"), QString::fromUtf8("\xf0\x9f\x8e\xb5")},
        {"UTF-16, odd length", "TIT2", bytes("\x01\xff\xfe" "A\0b"), "A"},
        {"UTF-16 big-endian", "TIT2", bytes("\x02" "\0\xe9\x03\xa9"), QString::fromUtf8("éΩ")},
        {"UTF-8", "TIT2", bytes("\x03" "\xc3\xa9\xe2\x82\xac"), QString::fromUtf8("é€")},
        {"UTF-8, a cut sequence", "TIT2", bytes("\x03" "a\xc3"), QStringLiteral(u"a\ufffd")},
        {"several strings, UTF-8", "TPE1", bytes("\x03" "A\0B\0"), "A/B"},
        {"several strings, each with a mark", "TPE1", bytes("\x01\xff\xfe" "A\0" "\0\0" "\xff\xfe" "B\0"), "A/B"},
        {"a second string without a mark keeps the first one's order", "TPE1",
         bytes("\x01\xfe\xff" "\0A" "\0\0" "\0B"), "A/B"},
        {"trailing NULs, Latin-1", "TIT2", bytes("\0Abc\0\0\0"), "Abc"},
        {"trailing NUL, UTF-16", "TIT2", bytes("\x01\xff\xfe" "A\0\0\0"), "A"},
        {"the encoding byte alone", "TIT2", bytes("\x01"), ""},
        {"a mark alone", "TIT2", bytes("\x01\xff\xfe"), ""},
        {"control bytes read as blanks", "TIT2", bytes("\0 a\x01" "b\tc\x02"), "a b\tc"},
        {"an unknown encoding: bytes as Latin-1", "TIT2", bytes("\x09" "abc"), "abc"},
        {"comment as lame writes it", "COMM", bytes("\x01" "eng" "\0\0" "\xff\xfe" "H\0i\0"), "Hi"},
        {"comment with a marked empty description", "COMM", bytes("\x01" "eng" "\xff\xfe\0\0" "\xff\xfe" "H\0i\0"), "Hi"},
        {"comment with a description", "COMM", bytes("\0" "eng" "Desc\0" "Text"), "Text"},
        {"comment with a UTF-16 big-endian description", "COMM", bytes("\x02" "eng" "\0D\0\0" "\0T"), "T"},
        {"comment whose description never ends", "COMM", bytes("\0" "eng" "Desc"), ""},
        {"comment shorter than its language", "COMM", bytes("\0" "en"), ""},
        {"link after a UTF-16 description", "WXXX", bytes("\x01" "\xff\xfe" "D\0" "\0\0" "http://x"), "http://x"},
        {"link after an empty description", "WXXX", bytes("\0" "\0" "http://x"), "http://x"},
        {"grouped frame: the group byte comes first", "TIT2", bytes("\x07" "\0abc"), "abc", 0x0020},
        {"compressed frame: no text", "TIT2", bytes("\0\0\0\x04" "\0abc"), "", 0x0080},
        {"encrypted frame: no text", "TIT2", bytes("\x01" "\0abc"), "", 0x0040},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMP3ID3v2 v2;
        v2.AddFrame(c.id, c.flags, c.data, true);
        EXPECT_EQ(v2.GetFrameText(c.id), c.text);
    }
}

TEST(Mp3Id3v2, ReadsTagsWrittenByLame)
{
    TempFolder tmp;
    // lame writes version 3 with UTF-16 and a byte-order mark in its text frames
    // and ends the tag with a short frame and no padding.
    const QByteArray file = lameFile(tmp, {"--id3v2-only", "--tt", "Tïtle", "--ta", "Artist Ω", "--tl", "Album",
                                           "--ty", "1999", "--tc", "A comment", "--tg", "Rock", "--tn", "7"});
    ASSERT_FALSE(file.isEmpty());
    const Loaded l = load(file);
    ASSERT_TRUE(l.ok);
    // Byte 3 of the header is the tag's version. The check makes sure that lame really produced
    // the kind of tag this test is about.
    EXPECT_EQ(l.tag->Header()[3], 3);
    EXPECT_EQ(l.tag->Title(), QString::fromUtf8("Tïtle"));
    EXPECT_EQ(l.tag->Artist(), QString::fromUtf8("Artist Ω"));
    EXPECT_EQ(l.tag->Album(), "Album");
    EXPECT_EQ(l.tag->Year(), "1999");
    EXPECT_EQ(l.tag->Comment(), "A comment");
    EXPECT_EQ(l.tag->Genre(), "Rock");
    EXPECT_EQ(l.tag->Track(), "7");
    // Without this stop, an empty tag would make the line below ask for frame -1.
    ASSERT_GT(l.tag->FrameCount(), 0);
    // The last frame ends right at the tag's end. A reader that expects room for another frame
    // header behind each frame would lose it.
    EXPECT_EQ(l.tag->GetFrame(l.tag->FrameCount() - 1)->ID(), "TLEN");
    EXPECT_EQ(l.pos, 10 + tagSizeOf(file));
    EXPECT_EQ(uint8_t(file[int(l.pos)]), 0xFF); // the first MPEG frame
}

TEST(Mp3Id3v2, ReadsVersion4TagsWrittenByEyeD3)
{
    // Frames past 127 bytes: a synch-safe size reads differently from a plain one.
    const QString title = QString::fromUtf8("Tïtle ") + QString(150, 'x');
    struct Case {
        const char *encoding;
        QString artist;
    };
    // The Latin-1 row has an artist without the Greek letter, because that encoding cannot hold
    // it.
    const Case cases[] = {
        {"latin1", QString::fromUtf8("Ärtist")},
        {"utf8", QString::fromUtf8("Ärtist Ω")},
        {"utf16", QString::fromUtf8("Ärtist Ω")},
        {"utf16-be", QString::fromUtf8("Ärtist Ω")},
    };
    TempFolder tmp;
    const QByteArray audio = lameFile(tmp, {});
    ASSERT_FALSE(audio.isEmpty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.encoding);
        const QString path = tmp.file(QString::fromLatin1(c.encoding) + ".mp3");
        // Each encoding starts again from the audio without a tag, so nothing from the row before
        // is left in the file.
        ASSERT_TRUE(klstest::writeAll(path, audio));
        ASSERT_TRUE(runTool("eyeD3", {"--quiet", "--v2", "--to-v2.4", "--encoding", c.encoding, "-t", title, "-a",
                                      c.artist, "-A", "Album", "-c", "Cömment", "-G", "Rock", "-n", "12",
                                      "--text-frame", "TCOM:Composer", "--text-frame", "TOPE:Orig", "--text-frame",
                                      "TCOP:Copy", "--text-frame", "TENC:Enc", "--user-url-frame",
                                      "Höme:http://example.org/a", path}));
        const QByteArray file = klstest::readAll(path);
        const Loaded l = load(file);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.tag->Header()[3], 4);
        EXPECT_EQ(l.tag->Title(), title);
        EXPECT_EQ(l.tag->Artist(), c.artist);
        EXPECT_EQ(l.tag->Album(), "Album");
        EXPECT_EQ(l.tag->Comment(), QString::fromUtf8("Cömment"));
        EXPECT_EQ(l.tag->Genre(), "Rock");
        EXPECT_EQ(l.tag->Track(), "12");
        EXPECT_EQ(l.tag->Composer(), "Composer");
        EXPECT_EQ(l.tag->OriginalArtist(), "Orig");
        EXPECT_EQ(l.tag->Copyright(), "Copy");
        EXPECT_EQ(l.tag->EncodedBy(), "Enc");
        // The frame also holds the description "Höme" in the row's encoding. The reader must skip
        // it and return the link alone.
        EXPECT_EQ(l.tag->URL(), "http://example.org/a");
        EXPECT_EQ(file.mid(int(l.pos)), audio);
    }
}

TEST(Mp3Id3v2, ReadsVersion4AndUnsynchronisedTags)
{
    // The length of 200 needs two synch-safe digits, so reading the size in the wrong form
    // misplaces the second frame.
    const QByteArray title = QByteArray(1, '\0') + QByteArray(199, 'a'); // 200 bytes: past one synch-safe digit
    // UTF-16 "Aÿ" holds FF FE and FF 00, which unsynchronisation changes.
    const QByteArray artist = bytes("\x01\xff\xfe" "A\0\xff\0");
    const QString artistText = QString::fromUtf8("Aÿ");
    const QByteArray frames4 = frame4("TIT2", title) + frame4("TPE1", artist);
    const QByteArray frames3 = frame("TIT2", title) + frame("TPE1", artist);
    struct Case {
        const char *name;
        QByteArray bytes;
        qint64 end;
    };
    // The end is 10 + 300, and 320 where a ten-byte footer follows. A version 4 extended header
    // counts its own four size bytes, so 6 means two more. A version 3 one does not, so its 6
    // means six more. A data length in front of an unsynchronised frame gives the size before the
    // zeros went in.
    const Case cases[] = {
        {"version 4: synch-safe frame sizes", tagOf(frames4, 300, 4), 310},
        {"version 4: extended header counting itself", tagOf(syncsafe(6) + bytes("\x01\0") + frames4, 300, 4, 0x40), 310},
        {"version 4: extended header with a CRC",
         tagOf(syncsafe(12) + bytes("\x01\x20\x05\x01\x02\x03\x04\x05") + frames4, 300, 4, 0x40), 310},
        {"version 4: unsynchronised frames with and without a data length",
         tagOf(frame4("TIT2", syncsafe(uint32_t(title.size())) + unsync(title), 0x0003)
                   + frame4("TPE1", unsync(artist), 0x0002),
               300, 4),
         310},
        {"version 4: unsynchronisation flagged in the tag header",
         tagOf(frame4("TIT2", title) + frame4("TPE1", unsync(artist)), 300, 4, char(0x80)), 310},
        {"version 4: a footer", tagOf(frames4, 300, 4, 0x10) + QByteArray("3DI\x04\0\x10", 6) + syncsafe(300), 320},
        {"version 3: the whole tag unsynchronised", tagOf(unsync(frames3), 300, 3, char(0x80)), 310},
        {"version 3: extended header not counting itself", tagOf(be32(6) + QByteArray(6, '\0') + frames3, 300, 3, 0x40),
         310},
        {"version 3: extended header with a CRC",
         tagOf(be32(10) + bytes("\x80\0\0\0\0\0\x12\x34\x56\x78") + frames3, 300, 3, 0x40), 310},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded l = load(c.bytes + "after");
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.pos, c.end);
        ASSERT_EQ(l.tag->FrameCount(), 2);
        EXPECT_EQ(l.tag->Title(), QString(199, 'a'));
        EXPECT_EQ(l.tag->Artist(), artistText);
        // The stored data must equal the original bytes, with the inserted zeros taken out again.
        // Comparing only the text could miss leftover bytes that the decoder happens to ignore.
        EXPECT_EQ(l.tag->FindFrame("TPE1")->Data(), artist);
    }
}

TEST(Mp3Id3v2, Version4FramesAreKeptInTheirVersion3Form)
{
    // Version 4 flags: 0x7000 status, 0x0040 group, 0x0008 compressed, 0x0004
    // encrypted, 0x0002 unsynchronised, 0x0001 data length. Version 3: 0xE000
    // status, 0x0080 compressed (a plain 32-bit length first), 0x0040
    // encrypted (method byte), 0x0020 group (group byte after the method).
    const QByteArray text = QByteArray(1, '\0') + QByteArray(300, 'z');
    // qCompress puts a four-byte length in front of the zlib stream. Cutting it off allows each
    // tag version to get its own form of the length.
    const QByteArray packed = qCompress(text).mid(4); // a bare zlib stream
    // The picture has three places that unsynchronisation changes: FF before E0, FF before 00 and
    // the FF at the end. The FF before D8 stays as it is.
    const QByteArray picture = bytes("\0image/png\0\x03\0\xff\xd8\xff\xe0\xff\0\xff");
    struct Case {
        const char *name;
        QByteArray frame;
        uint16_t flags;
        QByteArray data;
    };
    // The status bits move up by one, from 0x7000 to 0xE000. The length 301 changes from 00 00 02
    // 2D to 00 00 01 2D. The encrypted row swaps the group byte 05 and the method byte 81 and
    // drops the data length. The check after the loop uses the compressed row by its index 2, so a
    // row added before it shifts that index.
    const Case cases[] = {
        {"status flags", frame4("TXXX", bytes("\0d\0v"), 0x7000), 0xE000, bytes("\0d\0v")},
        {"group", frame4("TIT2", bytes("\x05\0T"), 0x0040), 0x0020, bytes("\x05\0T")},
        {"compressed, with its length", frame4("TIT2", syncsafe(uint32_t(text.size())) + packed, 0x0009), 0x0080,
         be32(uint32_t(text.size())) + packed},
        {"encrypted and grouped", frame4("PRIV", bytes("\x05\x81") + syncsafe(3) + "abc", 0x0045), 0x0060,
         bytes("\x81\x05" "abc")},
        {"unsynchronised, with a data length", frame4("APIC", syncsafe(uint32_t(picture.size())) + unsync(picture), 0x0003),
         0x0000, picture},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The tag is exactly as long as its frame, so the frame must be accepted without padding
        // behind it.
        const Loaded l = load(tagOf(c.frame, uint32_t(c.frame.size()), 4));
        ASSERT_TRUE(l.ok);
        ASSERT_EQ(l.tag->FrameCount(), 1);
        EXPECT_EQ(l.tag->GetFrame(0)->ID(), c.frame.left(4));
        EXPECT_EQ(l.tag->GetFrame(0)->Flags(), c.flags);
        EXPECT_EQ(l.tag->GetFrame(0)->Data(), c.data);
    }
    // The version 3 form of a compressed frame is what zlib's length-prefixed form reads.
    const Loaded l = load(tagOf(cases[2].frame, uint32_t(cases[2].frame.size()), 4));
    ASSERT_EQ(l.tag->FrameCount(), 1);
    EXPECT_EQ(qUncompress(l.tag->GetFrame(0)->Data()), text);
}

TEST(Mp3Id3v2, ReadsEveryFrameThatFitsTheTag)
{
    for (int dataBytes : {1, 4, 9}) {
        // Fewer than ten bytes of padding cannot hold another frame header. The last frame must
        // still be read, and the padding must not be taken for a frame.
        for (int padding : {0, 1, 9, 10}) {
            SCOPED_TRACE(testing::Message() << dataBytes << " data bytes, " << padding << " padding");
            // The data size includes the encoding byte, so one data byte means an empty track
            // text, which still counts as a frame.
            const QByteArray frames = frame("TIT2", bytes("\0Song")) + frame("TRCK", bytes("\0") + QByteArray(dataBytes - 1, '7'));
            const Loaded l = load(tag(frames, uint32_t(frames.size() + padding)) + "\xff\xfb");
            ASSERT_TRUE(l.ok);
            EXPECT_EQ(l.tag->FrameCount(), 2);
            EXPECT_EQ(l.tag->Track(), QString(dataBytes - 1, '7'));
        }
    }
    // Our own writer makes such tags: frames that fill a padding block, no
    // padding asked for, or a rewrite in place of a tag just as large.
    struct Case {
        const char *name;
        uint32_t padding;
        QByteArray before;
    };
    // The track frame adds 10 + 2 bytes, so the frames take 490 + 12 = 502, and 512 with the tag
    // header. In all three rows the tag ends right behind the last frame, with no zero to mark the
    // end.
    const QByteArray title = bytes("\0") + QByteArray(479, 't'); // 490 bytes with its header
    const Case cases[] = {
        {"header and frames fill 512 bytes", 512, {}},
        {"padding 10", 10, {}},
        {"in place over a tag as large", 512, tag(frame("TALB", QByteArray(492, 'o')), 502) + "\xff\xfb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMP3ID3v2 v2;
        v2.SetPadding(c.padding);
        v2.AddFrame("TIT2", 0, title, true);
        v2.SetTrack("7");
        QByteArray bytes = c.before;
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadWrite);
        ASSERT_TRUE(v2.SaveToStream(&buf));
        ASSERT_EQ(tagSizeOf(bytes), 502u);
        const Loaded l = load(bytes);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.tag->FrameCount(), 2);
        EXPECT_EQ(l.tag->Track(), "7");
    }
}

TEST(Mp3Id3v2File, RewriteKeepsUnknownFramesAndTheAudio)
{
    TempFolder tmp;
    const QByteArray audio = lameFile(tmp, {});
    ASSERT_FALSE(audio.isEmpty());
    const QByteArray picture = bytes("\0image/png\0\x03\0") + fmttest::noiseBytes(300, 7);
    // These frames have no text accessor in use here. They must come through a rewrite byte for
    // byte, with their headers, and for XYZW with its status flags as well.
    const QByteArray unknown[] = {
        frame("APIC", picture),
        frame("PRIV", bytes("owner\0") + fmttest::noiseBytes(40, 8)),
        frame("XYZW", fmttest::noiseBytes(33, 9), 0xE000),
    };
    const QByteArray frames = frame("TIT2", bytes("\x01\xff\xfe" "O\0l\0d\0")) + unknown[0] + unknown[1] + unknown[2]
                              + frame("TPE1", bytes("\x01\xff\xfe" "\xc4\0r\0t\0"));
    // The old tag has 100 spare bytes. The title of 600 letters needs far more than that and
    // forces the audio to move, the title "New" fits.
    const QByteArray before = tag(frames, uint32_t(frames.size() + 100)) + audio;
    struct Case {
        const char *name;
        QString title;
        uint32_t padding;
    };
    const Case cases[] = {
        {"a longer title moves the audio", QString(600, 'n'), 512},
        {"a shorter title keeps the tag's size", "New", 512},
        {"a longer title without padding", QString(600, 'n'), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tmp.file("song.mp3");
        ASSERT_TRUE(klstest::writeAll(path, before));
        // The rights are set to a chosen pattern, so a rewrite that puts a new file in place of
        // the old one has to carry them over.
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QFile::Permissions permissions = QFileInfo(path).permissions();
        // The listing includes hidden files, so a temporary file left behind by the rewrite would
        // show up below.
        const QStringList files = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden);
        TMP3ID3v2 v2;
        ASSERT_TRUE(v2.LoadFromFile(path));
        v2.SetPadding(c.padding);
        v2.SetTitle(c.title);
        ASSERT_TRUE(v2.WriteToFile(path));
        EXPECT_FALSE(v2.Modified());

        const QByteArray after = klstest::readAll(path);
        const int end = 10 + int(tagSizeOf(after));
        EXPECT_EQ(after.mid(end), audio);
        // Each frame is searched for as a whole, and only within the tag, so bytes in the audio
        // cannot satisfy the check.
        for (const QByteArray &f : unknown)
            EXPECT_TRUE(after.left(end).contains(f));
        EXPECT_EQ(QFileInfo(path).permissions(), permissions);
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), files);
        // An outside reader sees the new title and the frames left alone.
        const QJsonObject seen = eyeD3Json(path);
        EXPECT_EQ(seen["title"].toString(), c.title);
        EXPECT_EQ(seen["artist"].toString(), QString::fromUtf8("Ärt"));
    }
}

TEST(Mp3Id3v2File, RewriteFindsTheOldTagsEnd)
{
    const QByteArray audio = bytes("\xff\xfb\x90\0") + fmttest::noiseBytes(3000, 5);
    // The header announces 100000 bytes in a file of about 3000. Believing it would mean to drop
    // the whole audio as part of the old tag.
    const QByteArray damaged = QByteArray("ID3\x03\0\0", 6) + syncsafe(100000); // a tag past the file's end
    struct Case {
        const char *name;
        QByteArray before;
        uint32_t tagSize;
        QByteArray after; // what follows the new tag
    };
    // The version 4 tag takes 10 + 300 + 10 bytes with its footer. The new tag fills all 320, so
    // its size field says 310 and the audio does not move. The damaged header gives no room at
    // all, so a new tag of 512 bytes goes in front and nothing behind it is removed.
    const Case cases[] = {
        {"a version 4 footer is part of the old tag's room",
         tagOf(frame4("TIT2", bytes("\0Old")), 300, 4, 0x10) + QByteArray("3DI\x04\0\x10", 6) + syncsafe(300) + audio, 310,
         audio},
        {"a damaged header is kept behind the new tag", damaged + audio, 502, damaged + audio},
    };
    TempFolder tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tmp.file("song.mp3");
        ASSERT_TRUE(klstest::writeAll(path, c.before));
        TMP3ID3v2 v2;
        v2.SetTitle("New");
        ASSERT_TRUE(v2.WriteToFile(path));
        const QByteArray after = klstest::readAll(path);
        EXPECT_EQ(tagSizeOf(after), c.tagSize);
        EXPECT_EQ(after.mid(10 + int(c.tagSize)), c.after);
    }
}

TEST(Mp3Id3v2File, AFailedRewriteLeavesTheOldFileWhole)
{
    TempFolder tmp;
    const QByteArray audio = lameFile(tmp, {});
    ASSERT_FALSE(audio.isEmpty());
    const QByteArray before = tag(frame("TIT2", bytes("\0Old")), 400) + audio;
    // The limit is the largest size, in bytes, to which the process can write a file while the tag
    // is being saved.
    struct Case {
        const char *name;
        QString title;
        rlim_t limit;
    };
    // A tag that fits its old room is written over it and needs no new
    // space (see the in-place case below); these cases fail.
    const Case cases[] = {
        {"no byte can be written, the tag fits", "New", 0},
        {"the disk fills halfway, the tag grows", QString(600, 'n'), rlim_t(before.size() / 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tmp.file("song.mp3");
        ASSERT_TRUE(klstest::writeAll(path, before));
        // Snapshot and listing are taken after the file was set up and before the limit, so they
        // describe the state that a failed write has to leave.
        const klstest::FileSnapshot old = klstest::snapshotOf(path);
        const QStringList files = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden);
        TMP3ID3v2 v2;
        ASSERT_TRUE(v2.LoadFromFile(path));
        v2.SetTitle(c.title);
        {
            // The limit covers the one call and ends with the block, so the checks and the next
            // row's setup can write again.
            ScopedFileSizeLimit full(c.limit);
            EXPECT_FALSE(v2.WriteToFile(path));
        }
        // The change is not saved yet, so the mark has to stay for a later attempt.
        EXPECT_TRUE(v2.Modified());
        EXPECT_EQ(klstest::snapshotOf(path), old);
        // A rewrite that started on a second file must have removed it again after the failure.
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), files);
    }
}

TEST(Mp3Id3v2File, ATagThatFitsItsRoomIsWrittenInPlace)
{
    TempFolder tmp;
    const QByteArray audio = lameFile(tmp, {});
    ASSERT_FALSE(audio.isEmpty());
    // The old room is 400 bytes and the new frame needs 14, so the tag does not grow. Half the
    // file must be more than the 410 bytes of tag and header for the limit below to let the write
    // through.
    const QByteArray before = tag(frame("TIT2", bytes("\0Old")), 400) + audio;
    const QString path = tmp.file("song.mp3");
    ASSERT_TRUE(klstest::writeAll(path, before));
    const klstest::FileSnapshot old = klstest::snapshotOf(path);
    TMP3ID3v2 v2;
    ASSERT_TRUE(v2.LoadFromFile(path));
    v2.SetTitle("New");
    {
        // Only the tag's bytes are written: a disk with no room left beyond
        // half the file takes them.
        ScopedFileSizeLimit full(rlim_t(before.size() / 2));
        ASSERT_TRUE(v2.WriteToFile(path));
    }
    const klstest::FileSnapshot now = klstest::snapshotOf(path);
    // The same inode means that the file itself was changed. A rewrite through a second file that
    // is then renamed would give a new one.
    EXPECT_EQ(now.inode, old.inode);
    EXPECT_EQ(now.bytes.size(), before.size());
    EXPECT_EQ(now.bytes.mid(before.size() - audio.size()), audio);
    TMP3ID3v2 back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.Title(), QStringLiteral("New"));
}

TEST(Mp3Id3v1File, WriteToFileOverwritesOrAppendsAndLosesNothing)
{
    TempFolder tmp;
    const QString path = tmp.file("song.mp3");
    const QByteArray audio = fmttest::noiseBytes(1000, 3);
    ASSERT_TRUE(klstest::writeAll(path, audio));
    TMP3ID3v1 v1;
    v1.SetTitle("Title");
    {
        // The disk fills after a part of the record: the file keeps its old length.
        ScopedFileSizeLimit full(rlim_t(audio.size() + 50));
        // The limit of 1050 lets 50 of the record's 128 bytes through. The part that was written
        // has to be cut off again, otherwise the file would end in a broken record that no reader
        // finds.
        EXPECT_FALSE(v1.WriteToFile(path));
    }
    EXPECT_EQ(klstest::readAll(path), audio);
    EXPECT_TRUE(v1.Modified());

    // The first successful write appends the record and the second finds and replaces it, so the
    // file grows by 128 bytes once.
    ASSERT_TRUE(v1.WriteToFile(path));
    v1.SetTitle("Second");
    ASSERT_TRUE(v1.WriteToFile(path));
    const QByteArray after = klstest::readAll(path);
    ASSERT_EQ(after.size(), audio.size() + 128);
    EXPECT_EQ(after.left(audio.size()), audio);
    TMP3ID3v1 back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.Title(), "Second");

    // A tag belongs to a file that is already there. For a missing path the call fails and must
    // not leave a new file that holds nothing but a tag.
    EXPECT_FALSE(v1.WriteToFile(tmp.file("missing.mp3")));
    EXPECT_FALSE(QFileInfo::exists(tmp.file("missing.mp3")));
}
