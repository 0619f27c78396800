/*
 * Reads, edits and writes the two tags of an MP3 file: a fixed-size ID3v1 record at the end of the
 * stream and an ID3v2 list of frames at the stream's current position. Setters compare with the
 * value as read back and raise FModified on a change; a successful load or save lowers it. ID3v2
 * frames keep their bytes in file form and point to the flag of the tag that owns them, so an edit
 * made through a frame marks the whole tag. Saving ID3v2 rewrites the audio behind the tag when
 * the frames no longer fit in the old space.
 */
#include "wavedata/formats/mp3id3.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryFile>

#include <cstring>

namespace {

// The ID3v1 genre list with its later extensions, in number order.
const char *const GenreNames[TMP3ID3Genre::Count] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip",
    "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk",
    "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk",
    "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi",
    "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk",
    "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass",
    "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock",
    "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera",
    "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club",
    "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock",
    "Drum Solo", "A Cappella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore",
    "Terror", "Indie", "BritPop", "Afro-Punk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Thrash Metal",
    "Anime", "JPop", "Synthpop",
};

// Trims blanks and control characters at both ends, as the tag fields are padded.
QByteArray trimmed(const QByteArray &b)
{
    // The cast to unsigned matters: as signed chars, Latin-1 letters from 0x80 up would compare
    // below a blank and be stripped. A field of nothing but padding gives an empty array.
    int s = 0, e = b.size();
    while (s < e && uint8_t(b[s]) <= ' ')
        ++s;
    while (e > s && uint8_t(b[e - 1]) <= ' ')
        --e;
    return b.mid(s, e - s);
}

QString trimmedText(const QString &s)
{
    int a = 0, e = int(s.size());
    while (a < e && s[a].unicode() <= ' ')
        ++a;
    while (e > a && s[e - 1].unicode() <= ' ')
        --e;
    return s.mid(a, e - a);
}

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void putBe32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Bytes before the text of a text frame: encoding, and for comments the
// language and an empty description, for links an empty description.
int textPrefix(const QByteArray &Id)
{
    if (Id == "WXXX")
        return 2;
    if (Id == "COMM")
        return 5;
    return 1;
}

// Reads 10 bytes from the current position and does not seek back, so a caller that needs the
// start must remember it.
bool readHeader(QIODevice *Stream, uint8_t Header[10], uint32_t &Size)
{
    if (Stream->read(reinterpret_cast<char *>(Header), 10) != 10)
        return false;
    if (std::memcmp(Header, "ID3", 3) != 0 || Header[3] == 255 || Header[4] == 255)
        return false;
    // The size holds 7 bits per byte and excludes the header itself: the bytes 0, 0, 2, 1 give 2 *
    // 128 + 1 = 257.
    Size = uint32_t(Header[6] & 0x7F) << 21 | uint32_t(Header[7] & 0x7F) << 14 | uint32_t(Header[8] & 0x7F) << 7
           | uint32_t(Header[9] & 0x7F);
    return true;
}

QByteArray makeHeader(uint32_t Size)
{
    // The explicit length is needed because the literal contains zero bytes. They are version 3,
    // revision 0 and no flags.
    QByteArray h("ID3\x03\x00\x00", 6);
    h += char((Size >> 21) & 0x7F);
    h += char((Size >> 14) & 0x7F);
    h += char((Size >> 7) & 0x7F);
    h += char(Size & 0x7F);
    return h;
}

// Copies everything from Source's position to its end into Dest, 1 KiB at a time.
bool copyRest(QIODevice *Source, QIODevice *Dest)
{
    char buf[1024];
    for (;;) {
        // A short read is no error; the loop goes on until a read returns 0.
        const qint64 n = Source->read(buf, sizeof(buf));
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (Dest->write(buf, n) != n)
            return false;
    }
}

} // namespace

// ---------------------------------------------------------------- TMP3ID3Genre

QString TMP3ID3Genre::GetGenreName(int Index)
{
    return Index >= 0 && Index < Count ? QString::fromLatin1(GenreNames[Index]) : QString();
}

int TMP3ID3Genre::IndexOfGenre(const QString &Name)
{
    // The comparison ignores case and outer blanks, so " rock " finds 17. An unknown name gives
    // -1.
    const QString n = trimmedText(Name);
    for (int i = 0; i < Count; ++i)
        if (n.compare(QLatin1String(GenreNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---------------------------------------------------------------- TMP3ID3v1

TMP3ID3v1::TMP3ID3v1(QObject *AOwner) : QObject(AOwner)
{
    Clear();
    // Clear sets the flag from what the record held before, which means nothing for a new object.
    FModified = false;
}

void TMP3ID3v1::Clear()
{
    // Worked out before the record is wiped. IsEmpty looks at the texts alone, so track and genre
    // are asked separately; 255 is no genre.
    FModified = !IsEmpty() || Track() != 0 || Genre() != 255;
    std::memset(FRecord, ' ', RecordSize);
    std::memcpy(FRecord, "TAG", 3);
    FRecord[125] = 0;
    FRecord[126] = 0;
    FRecord[127] = 255;
}

// A null Source leaves this record cleared.
void TMP3ID3v1::Assign(const TMP3ID3v1 *Source)
{
    Clear();
    if (!Source)
        return;
    FEnabled = Source->FEnabled;
    std::memcpy(FRecord, Source->FRecord, RecordSize);
    // Copied last, because Clear has just set the flag for the old content.
    FModified = Source->FModified;
}

bool TMP3ID3v1::IsEmpty() const
{
    return Title().isEmpty() && Artist().isEmpty() && Album().isEmpty() && Year().isEmpty() && Comment().isEmpty();
}

QString TMP3ID3v1::Field(int At, int Width) const
{
    // A field that fills its width has no terminator, so the width bounds the text.
    return QString::fromLatin1(trimmed(QByteArray(reinterpret_cast<const char *>(FRecord + At), Width)));
}

void TMP3ID3v1::SetField(int At, int Width, const QString &Value)
{
    const QString v = trimmedText(Value);
    // Compared with the trimmed field, so a difference in padding alone is no change.
    if (v == Field(At, Width))
        return;
    FModified = true;
    // Latin-1 has one byte per character, so the cut cannot split one. "Abc" in a field of 30 is
    // followed by 27 blanks.
    const QByteArray bytes = v.toLatin1().left(Width);
    std::memset(FRecord + At, ' ', Width);
    std::memcpy(FRecord + At, bytes.constData(), bytes.size());
}

void TMP3ID3v1::SetTrack(uint8_t Value)
{
    // A zero at 125 marks byte 126 as a track number; otherwise both bytes belong to the comment
    // text. Setting a track therefore claims both.
    if (FRecord[125] != 0 || FRecord[126] != Value)
        FModified = true;
    FRecord[125] = 0;
    FRecord[126] = Value;
}

void TMP3ID3v1::SetGenre(uint8_t Value)
{
    if (FRecord[127] != Value)
        FModified = true;
    FRecord[127] = Value;
}

bool TMP3ID3v1::LoadFromFile(const QString &FileName)
{
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) && LoadFromStream(&f);
}

// Looks at the last RecordSize bytes and puts the stream back where it was, found or not. On
// failure the present record is kept, as the bytes go to a local buffer first.
bool TMP3ID3v1::LoadFromStream(QIODevice *Stream)
{
    const qint64 size = Stream->size();
    if (size < RecordSize)
        return false;
    const qint64 pos = Stream->pos();
    uint8_t rec[RecordSize];
    const bool found = Stream->seek(size - RecordSize) && Stream->read(reinterpret_cast<char *>(rec), RecordSize) == RecordSize
                       && std::memcmp(rec, "TAG", 3) == 0;
    Stream->seek(pos);
    if (!found)
        return false;
    std::memcpy(FRecord, rec, RecordSize);
    FModified = false;
    return true;
}

bool TMP3ID3v1::SaveToStream(QIODevice *Stream)
{
    const qint64 size = Stream->size();
    // A new record is appended at the end, unless one is already there to be overwritten;
    // otherwise each save would add another.
    qint64 at = size;
    if (size >= RecordSize) {
        char head[3];
        if (Stream->seek(size - RecordSize) && Stream->read(head, 3) == 3 && std::memcmp(head, "TAG", 3) == 0)
            at = size - RecordSize;
    }
    std::memcpy(FRecord, "TAG", 3);
    if (!Stream->seek(at) || Stream->write(reinterpret_cast<const char *>(FRecord), RecordSize) != RecordSize)
        return false;
    FModified = false;
    return true;
}

// ---------------------------------------------------------------- TMP3ID3v2Frame

TMP3ID3v2Frame::TMP3ID3v2Frame(const QByteArray &Id, uint16_t Flags, const QByteArray &Data, bool *Modified)
    : FModified(Modified)
{
    // The bytes are laid out as in the file: 4 of ID, 4 of size, 2 of flags, then the data.
    // Cutting or padding the ID to 4 keeps these offsets fixed.
    FBytes = Id.left(4).leftJustified(4, ' ');
    FBytes.append(QByteArray(4, '\0'));
    FBytes += char(Flags >> 8);
    FBytes += char(Flags & 0xFF);
    FBytes += Data;
    // The size leaves out the 10 header bytes and is a plain big-endian number, unlike the 7-bit
    // groups of the tag header.
    putBe32(reinterpret_cast<uint8_t *>(FBytes.data() + 4), uint32_t(Data.size()));
}

uint16_t TMP3ID3v2Frame::Flags() const
{
    return uint16_t(uint8_t(FBytes[8]) << 8 | uint8_t(FBytes[9]));
}

void TMP3ID3v2Frame::SetData(const QByteArray &Data)
{
    // Keeps the ID and the flags; the size behind the ID has to be renewed with the data.
    FBytes.truncate(10);
    FBytes += Data;
    putBe32(reinterpret_cast<uint8_t *>(FBytes.data() + 4), uint32_t(Data.size()));
    if (FModified)
        *FModified = true;
}

// ---------------------------------------------------------------- TMP3ID3v2

TMP3ID3v2::TMP3ID3v2(QObject *AOwner) : QObject(AOwner) {}

TMP3ID3v2::~TMP3ID3v2() = default;

void TMP3ID3v2::Clear()
{
    FHeader.clear();
    if (!FFrames.empty())
        FModified = true;
    FFrames.clear();
}

void TMP3ID3v2::Assign(const TMP3ID3v2 *Source)
{
    Clear();
    if (!Source)
        return;
    FEnabled = Source->FEnabled;
    FPadding = Source->FPadding;
    FHeader = Source->FHeader;
    // The frames are built anew because each must point to this tag's FModified, not to Source's.
    for (const auto &f : Source->FFrames)
        FFrames.push_back(std::make_unique<TMP3ID3v2Frame>(f->ID(), f->Flags(), f->Data(), &FModified));
    FModified = Source->FModified;
}

int TMP3ID3v2::AddFrame(const QByteArray &Id, uint16_t Flags, const QByteArray &Data, bool Force)
{
    // Brought to the stored 4-character form first, or a short ID would miss its existing frame.
    const QByteArray id = Id.left(4).leftJustified(4, ' ');
    // Without Force a second frame of the same ID is refused with -1.
    if (!Force && FindFrame(id))
        return -1;
    FFrames.push_back(std::make_unique<TMP3ID3v2Frame>(id, Flags, Data, &FModified));
    return int(FFrames.size()) - 1;
}

void TMP3ID3v2::DeleteFrame(int Index)
{
    if (Index < 0 || Index >= FrameCount())
        return;
    FFrames.erase(FFrames.begin() + Index);
    FModified = true;
}

void TMP3ID3v2::ExchangeFrames(int Index1, int Index2)
{
    if (Index1 == Index2 || Index1 < 0 || Index2 < 0 || Index1 >= FrameCount() || Index2 >= FrameCount())
        return;
    std::swap(FFrames[Index1], FFrames[Index2]);
    FModified = true;
}

// The tag keeps ownership. The pointer survives added and exchanged frames, but not deletion of
// its frame, Clear, Assign or a load.
TMP3ID3v2Frame *TMP3ID3v2::GetFrame(int Index) const
{
    return Index >= 0 && Index < FrameCount() ? FFrames[Index].get() : nullptr;
}

// With several frames of one ID the first in order is returned.
TMP3ID3v2Frame *TMP3ID3v2::FindFrame(const QByteArray &Id) const
{
    for (const auto &f : FFrames)
        if (f->ID() == Id)
            return f.get();
    return nullptr;
}

QString TMP3ID3v2::GetFrameText(const QByteArray &Id) const
{
    const TMP3ID3v2Frame *f = FindFrame(Id);
    if (!f)
        return {};
    QByteArray text = f->Data().mid(textPrefix(Id));
    // Control bytes other than tab, line feed and carriage return become blanks, so a zero inside
    // the text does not end it: "A", 0, "B", 0 reads as "A B".
    for (char &c : text) {
        const uint8_t b = uint8_t(c);
        if (!(b == 9 || b == 10 || b == 13 || b >= 32))
            c = ' ';
    }
    return QString::fromLatin1(trimmed(text));
}

void TMP3ID3v2::SetFrameText(const QByteArray &Id, const QString &Text)
{
    const QString t = trimmedText(Text);
    // Zeros in the prefix mean Latin-1 encoding and an empty description. "Abc" as a title becomes
    // 0, 'A', 'b', 'c'; as a comment it follows five zeros.
    const QByteArray data = QByteArray(textPrefix(Id), '\0') + t.toLatin1();
    // Changes the first frame of this ID: empty text deletes it, and equal text leaves its bytes
    // and the flag alone. The return right after makes the shifted indices harmless.
    for (int i = 0; i < FrameCount(); ++i) {
        if (FFrames[i]->ID() != Id)
            continue;
        if (t.isEmpty())
            DeleteFrame(i);
        else if (t != GetFrameText(Id))
            FFrames[i]->SetData(data);
        return;
    }
    if (!t.isEmpty()) {
        AddFrame(Id, 0, data, true);
        // AddFrame does not raise the flag itself.
        FModified = true;
    }
}

void TMP3ID3v2::SetProperty(const QByteArray &Id, const QString &Current, const QString &Value)
{
    if (trimmedText(Value) != Current)
        SetFrameText(Id, Value);
}

QString TMP3ID3v2::Genre() const
{
    const QString text = GetFrameText("TCON");
    const int open = int(text.indexOf('('));
    const int close = open >= 0 ? int(text.indexOf(')', open + 1)) : -1;
    // "(17)Rock" has its brackets at 0 and 3, and the 17 between them gives "Rock". Without a
    // number from 0 to 255 in the first brackets the text is returned as it stands; a number past
    // the list gives an empty name.
    if (close > open + 1 && close - open - 1 <= 10) {
        bool ok = false;
        const int n = text.mid(open + 1, close - open - 1).toInt(&ok);
        if (ok && n >= 0 && n <= 255)
            return TMP3ID3Genre::GetGenreName(n);
    }
    return text;
}

void TMP3ID3v2::SetGenre(const QString &Value)
{
    if (Value == Genre())
        return;
    const QString t = trimmedText(Value);
    const int index = TMP3ID3Genre::IndexOfGenre(t);
    // A listed genre is stored with its number, "Rock" as "(17)Rock"; others are stored as plain
    // text.
    SetFrameText("TCON", index >= 0 ? QStringLiteral("(%1)%2").arg(index).arg(t) : Value);
}

bool TMP3ID3v2::LoadFromFile(const QString &FileName)
{
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) && LoadFromStream(&f);
}

// Expects the stream at the start of the tag and leaves it at the first byte behind it on success.
// The old frames are dropped first, so they are gone even when no tag is found.
bool TMP3ID3v2::LoadFromStream(QIODevice *Stream)
{
    Clear();
    const qint64 start = Stream->pos();
    uint8_t header[10];
    uint32_t size = 0;
    if (!readHeader(Stream, header, size))
        return false;
    const qint64 end = start + HeaderSize + size;
    // A tag that claims more bytes than the stream holds is refused as a whole.
    if (Stream->size() < end)
        return false;
    FHeader = QByteArray(reinterpret_cast<const char *>(header), HeaderSize);
    // Frames need 10 header bytes; the last 10 of a tag are taken as padding.
    while (end - Stream->pos() >= 20) {
        uint8_t fh[10];
        if (Stream->read(reinterpret_cast<char *>(fh), 10) != 10)
            break;
        const uint32_t dataSize = be32(fh + 4);
        // A zero ID is where the padding begins.
        if (be32(fh) == 0 || dataSize == 0)
            break;
        // A size past the tag's end is damage: the frames end there.
        if (dataSize > uint64_t(end - Stream->pos()))
            break;
        const QByteArray data = Stream->read(dataSize);
        if (data.size() != qsizetype(dataSize))
            break;
        // Forced, since a tag may hold several frames of one ID, such as comments.
        AddFrame(QByteArray(reinterpret_cast<const char *>(fh), 4), uint16_t(fh[8] << 8 | fh[9]), data, true);
    }
    // Skips the padding and whatever the loop left unread.
    Stream->seek(end);
    FModified = false;
    return true;
}

// Writes the tag at the current position. If the frames fit in the old tag, its size is kept;
// otherwise the bytes behind it are set aside in a temporary file and copied back after the larger
// tag.
bool TMP3ID3v2::SaveToStream(QIODevice *Stream)
{
    const qint64 start = Stream->pos();
    uint32_t sum = 0;
    for (const auto &f : FFrames)
        sum += uint32_t(f->Bytes().size());

    uint8_t oldHeader[10];
    uint32_t old = 0;
    const bool hadTag = readHeader(Stream, oldHeader, old);
    // The first byte to preserve: behind the old tag, or the start itself when there is none.
    const qint64 rest = hadTag ? start + HeaderSize + old : start;
    const bool nothingFollows = Stream->size() <= start;

    uint32_t tagSize = sum;
    std::unique_ptr<QTemporaryFile> moved;
    if (hadTag && old >= sum) {
        tagSize = old; // the audio stays where it is
    } else if (!nothingFollows && Stream->size() > rest) {
        // Set aside before anything is written, so a failure here leaves the stream's content
        // unchanged.
        moved = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/~XXXXXX"));
        if (!moved->open() || !Stream->seek(rest) || !copyRest(Stream, moved.get()))
            return false;
    }
    // Rounding up is possible only where the size is still free; a reused tag must keep its old
    // size or the audio would be overwritten.
    if (FPadding > 10 && (!hadTag || moved)) {
        uint32_t t = std::max<uint32_t>(tagSize, 1);
        // Makes header and tag together a multiple of FPadding: with 1024 and 300 bytes of frames,
        // 310 lacks 714, so the tag becomes 1014. The outer remainder turns a full step into 0
        // when the sum already fits.
        t += (FPadding - (t + HeaderSize) % FPadding) % FPadding;
        tagSize = t;
    }

    QByteArray tag = makeHeader(tagSize);
    for (const auto &f : FFrames)
        tag += f->Bytes();
    // With 300 bytes of frames in an old tag of 4096, 3796 zeros follow; a later load stops at
    // them.
    tag += QByteArray(int(tagSize - sum), '\0');
    if (!Stream->seek(start) || Stream->write(tag) != tag.size())
        return false;
    // The stream stands right behind the new tag here. That tag is larger than the one it
    // replaces, so the copied bytes cover the old end of the file.
    if (moved && !(moved->seek(0) && copyRest(moved.get(), Stream)))
        return false;
    FModified = false;
    return true;
}
