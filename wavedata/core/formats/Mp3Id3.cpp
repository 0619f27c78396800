#include "wavedata/core/formats/Mp3Id3.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>
#include <unistd.h>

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

uint32_t syncsafe(const uint8_t *p)
{
    return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 | uint32_t(p[3] & 0x7F);
}

void putBe32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

const uint8_t *bytesOf(const QByteArray &b) { return reinterpret_cast<const uint8_t *>(b.constData()); }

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

// The largest tag size a header can hold (28 bits).
constexpr uint32_t MaxTagSize = 0x0FFFFFFF;

// Tag header flags, and frame flags of both versions.
constexpr uint8_t TagUnsync = 0x80, TagExtended = 0x40, TagFooter = 0x10;
constexpr uint16_t V3Compressed = 0x0080, V3Encrypted = 0x0040, V3Grouped = 0x0020;
constexpr uint16_t V4Status = 0x7000, V4Grouped = 0x0040, V4Compressed = 0x0008, V4Encrypted = 0x0004,
                   V4Unsync = 0x0002, V4DataLength = 0x0001;

struct TagHeader {
    uint8_t Bytes[10] = {};
    uint32_t Size = 0;
    uint8_t Version() const { return Bytes[3]; }
    uint8_t Flags() const { return Bytes[5]; }
};

bool readHeader(QIODevice *Stream, TagHeader &H)
{
    if (Stream->read(reinterpret_cast<char *>(H.Bytes), 10) != 10)
        return false;
    if (std::memcmp(H.Bytes, "ID3", 3) != 0 || H.Bytes[3] == 255 || H.Bytes[4] == 255)
        return false;
    H.Size = syncsafe(H.Bytes + 6);
    return true;
}

// The first byte after the tag that starts at Start, a version 4 footer
// included; -1 when the stream does not hold the whole tag.
qint64 tagEnd(QIODevice *Stream, qint64 Start, const TagHeader &H)
{
    const qint64 end = Start + TMP3ID3v2::HeaderSize + H.Size;
    if (Stream->size() < end)
        return -1;
    if (H.Version() == 4 && (H.Flags() & TagFooter) && Stream->size() >= end + 10) {
        char id[3];
        if (Stream->seek(end) && Stream->read(id, 3) == 3 && std::memcmp(id, "3DI", 3) == 0)
            return end + 10;
    }
    return end;
}

// Where a new tag goes in a stream: over an old tag (its size and footer are
// room to reuse) or in front of whatever is there.
struct TagPlace {
    bool HadTag = false;
    uint32_t Room = 0;
    qint64 RestAt = 0; // the first byte after the old tag
};

TagPlace placeOf(QIODevice *Stream, qint64 Start)
{
    TagPlace place;
    place.RestAt = Start;
    TagHeader h;
    if (!Stream->seek(Start) || !readHeader(Stream, h))
        return place;
    // A header whose tag the stream does not hold is damage: the new tag goes
    // in front of it, so no byte behind it is dropped.
    const qint64 end = tagEnd(Stream, Start, h);
    if (end >= 0) {
        place.HadTag = true;
        place.Room = uint32_t(end - Start - TMP3ID3v2::HeaderSize);
        place.RestAt = end;
    }
    return place;
}

QByteArray makeHeader(uint32_t Size)
{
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
        const qint64 n = Source->read(buf, sizeof(buf));
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (Dest->write(buf, n) != n)
            return false;
    }
}

// Undoes unsynchronisation: the 0 a writer put after every FF is dropped.
QByteArray resync(const QByteArray &b)
{
    QByteArray out;
    out.reserve(b.size());
    for (qsizetype i = 0; i < b.size(); ++i) {
        out += b[i];
        if (uint8_t(b[i]) == 0xFF && i + 1 < b.size() && b[i + 1] == 0)
            ++i;
    }
    return out;
}

// A frame id: four capitals or digits; an id that AddFrame padded with blanks passes too.
bool isFrameId(const char *p)
{
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (i > 0 && c == ' ')))
            return false;
    }
    return true;
}

// A version 4 frame's flags and data turned into the form version 3 stores:
// no unsynchronisation, no data length unless compressed (then a plain
// length first), the encryption method before the group byte. False when the
// data is too short for what the flags announce.
bool toVersion3(uint16_t &Flags, QByteArray &Data, bool TagUnsynced)
{
    const uint16_t f = Flags;
    if ((f & V4Unsync) || TagUnsynced)
        Data = resync(Data);
    const int extra = ((f & V4Grouped) ? 1 : 0) + ((f & V4Encrypted) ? 1 : 0) + ((f & V4DataLength) ? 4 : 0);
    if (Data.size() < extra || ((f & V4Compressed) && !(f & V4DataLength)))
        return false;
    int at = 0;
    const char group = (f & V4Grouped) ? Data[at++] : 0;
    const char method = (f & V4Encrypted) ? Data[at++] : 0;
    QByteArray out;
    if (f & V4DataLength) {
        if (f & V4Compressed) {
            out.resize(4);
            putBe32(reinterpret_cast<uint8_t *>(out.data()), syncsafe(bytesOf(Data) + at));
        }
        at += 4;
    }
    if (f & V4Encrypted)
        out += method;
    if (f & V4Grouped)
        out += group;
    out += Data.mid(at);
    Data = out;
    Flags = uint16_t((f & V4Status) << 1) | ((f & V4Compressed) ? V3Compressed : 0)
            | ((f & V4Encrypted) ? V3Encrypted : 0) | ((f & V4Grouped) ? V3Grouped : 0);
    return true;
}

struct RawFrame {
    QByteArray Id;
    uint16_t Flags;
    QByteArray Data;
};

// The frames of a tag body (everything after the 10-byte header) in their
// version 3 form. The walk ends at padding or damage: an id that is not one,
// a size of 0 or past the body. Version 2 frames have another layout and
// later versions are unknown: their tags give no frames.
std::vector<RawFrame> readFrames(QByteArray Body, uint8_t Version, uint8_t TagFlags)
{
    std::vector<RawFrame> frames;
    if (Version != 3 && Version != 4)
        return frames;
    // Version 3 unsynchronises the whole tag, version 4 each frame.
    const bool unsynced = TagFlags & TagUnsync;
    if (Version == 3 && unsynced)
        Body = resync(Body);
    qsizetype at = 0;
    if (TagFlags & TagExtended) {
        if (Body.size() < 4)
            return frames;
        // Version 3 counts the extended header without its size field, version 4 with it.
        const qint64 n = Version == 3 ? 4 + qint64(be32(bytesOf(Body))) : qint64(syncsafe(bytesOf(Body)));
        if (n < 6 || n > Body.size())
            return frames;
        at = n;
    }
    while (Body.size() - at >= 10) {
        const char *h = Body.constData() + at;
        const uint8_t *sizeBytes = bytesOf(Body) + at + 4;
        if (!isFrameId(h) || (Version == 4 && (sizeBytes[0] | sizeBytes[1] | sizeBytes[2] | sizeBytes[3]) & 0x80))
            break;
        const uint32_t size = Version == 4 ? syncsafe(sizeBytes) : be32(sizeBytes);
        if (size == 0 || size > uint64_t(Body.size() - at - 10))
            break;
        RawFrame f {QByteArray(h, 4), uint16_t(uint8_t(h[8]) << 8 | uint8_t(h[9])), Body.mid(at + 10, size)};
        at += 10 + qsizetype(size);
        // A frame too short for its own flags is skipped; the next one is still in its place.
        if (Version == 4 && !toVersion3(f.Flags, f.Data, unsynced))
            continue;
        if (!f.Data.isEmpty())
            frames.push_back(std::move(f));
    }
    return frames;
}

// ---- Text in frames

enum class ByteOrder { Unknown, Little, Big };

// One string of a text frame from At to its terminator (or the frame's end),
// decoded; At moves behind the terminator. Ended tells whether there was one.
// A UTF-16 string without a byte-order mark takes the order of the frame's
// earlier strings (Order), else the order its zero bytes suggest.
QString takeString(const QByteArray &D, qsizetype &At, uint8_t Encoding, ByteOrder &Order, bool *Ended = nullptr)
{
    const char *p = D.constData();
    const qsizetype n = D.size();
    const qsizetype from = std::min(At, n);
    if (Encoding != 1 && Encoding != 2) {
        const qsizetype stop = D.indexOf('\0', from);
        const qsizetype end = stop < 0 ? n : stop;
        At = stop < 0 ? n : stop + 1;
        if (Ended)
            *Ended = stop >= 0;
        const QByteArrayView text(p + from, end - from);
        return Encoding == 3 ? QString::fromUtf8(text) : QString::fromLatin1(text);
    }
    qsizetype end = from;
    while (n - end >= 2 && !(p[end] == 0 && p[end + 1] == 0))
        end += 2;
    const bool ended = n - end >= 2;
    At = ended ? end + 2 : n;
    if (Ended)
        *Ended = ended;
    qsizetype s = from;
    if (end - s >= 2 && uint8_t(p[s]) == 0xFF && uint8_t(p[s + 1]) == 0xFE) {
        Order = ByteOrder::Little;
        s += 2;
    } else if (end - s >= 2 && uint8_t(p[s]) == 0xFE && uint8_t(p[s + 1]) == 0xFF) {
        Order = ByteOrder::Big;
        s += 2;
    } else if (Encoding == 2) {
        Order = ByteOrder::Big;
    } else if (Order == ByteOrder::Unknown) {
        // Text that is mostly Latin has its zero high bytes second in little-endian order.
        int zerosFirst = 0, zerosSecond = 0;
        for (qsizetype i = s; i + 1 < end; i += 2) {
            zerosFirst += p[i] == 0;
            zerosSecond += p[i + 1] == 0;
        }
        Order = zerosSecond > zerosFirst ? ByteOrder::Little : ByteOrder::Big;
    }
    QString text;
    text.reserve((end - s) / 2);
    for (qsizetype i = s; i + 1 < end; i += 2) {
        const uint8_t a = uint8_t(p[i]), b = uint8_t(p[i + 1]);
        text += QChar(Order == ByteOrder::Little ? char16_t(a | b << 8) : char16_t(a << 8 | b));
    }
    return text;
}

// Control characters other than tab and line breaks read as blanks.
QString blanked(QString Text)
{
    for (QChar &c : Text)
        if (c.unicode() < 32 && c != '\t' && c != '\n' && c != '\r')
            c = ' ';
    return Text;
}

} // namespace

// ---------------------------------------------------------------- TMP3ID3Genre

QString TMP3ID3Genre::GetGenreName(int Index)
{
    return Index >= 0 && Index < Count ? QString::fromLatin1(GenreNames[Index]) : QString();
}

int TMP3ID3Genre::IndexOfGenre(const QString &Name)
{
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
    FModified = false;
}

void TMP3ID3v1::Clear()
{
    FModified = !IsEmpty() || Track() != 0 || Genre() != 255;
    std::memset(FRecord, ' ', RecordSize);
    std::memcpy(FRecord, "TAG", 3);
    FRecord[125] = 0;
    FRecord[126] = 0;
    FRecord[127] = 255;
}

void TMP3ID3v1::Assign(const TMP3ID3v1 *Source)
{
    Clear();
    if (!Source)
        return;
    FEnabled = Source->FEnabled;
    std::memcpy(FRecord, Source->FRecord, RecordSize);
    FModified = Source->FModified;
}

bool TMP3ID3v1::IsEmpty() const
{
    // The text fields, title to comment, lie end to end from byte 3 to 124:
    // all are empty when every byte there is padding. Every new document
    // asks this of its cleared tag, so no field text is made for it.
    return std::all_of(FRecord + 3, FRecord + 125, [](uint8_t c) { return c <= ' '; });
}

QString TMP3ID3v1::Field(int At, int Width) const
{
    return QString::fromLatin1(trimmed(QByteArray(reinterpret_cast<const char *>(FRecord + At), Width)));
}

void TMP3ID3v1::SetField(int At, int Width, const QString &Value)
{
    const QString v = trimmedText(Value);
    if (v == Field(At, Width))
        return;
    FModified = true;
    const QByteArray bytes = v.toLatin1().left(Width);
    std::memset(FRecord + At, ' ', Width);
    std::memcpy(FRecord + At, bytes.constData(), bytes.size());
}

void TMP3ID3v1::SetTrack(uint8_t Value)
{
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

bool TMP3ID3v1::WriteToFile(const QString &FileName)
{
    // Unbuffered, so that a failed write shows at once.
    QFile f(FileName);
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        return false;
    const qint64 size = f.size();
    if (SaveToStream(&f))
        return true;
    // An append that failed halfway (a full disk) is taken back.
    if (f.size() > size)
        f.resize(size);
    return false;
}

// ---------------------------------------------------------------- TMP3ID3v2Frame

TMP3ID3v2Frame::TMP3ID3v2Frame(const QByteArray &Id, uint16_t Flags, const QByteArray &Data, bool *Modified)
    : FModified(Modified)
{
    FBytes = Id.left(4).leftJustified(4, ' ');
    FBytes.append(QByteArray(4, '\0'));
    FBytes += char(Flags >> 8);
    FBytes += char(Flags & 0xFF);
    FBytes += Data;
    putBe32(reinterpret_cast<uint8_t *>(FBytes.data() + 4), uint32_t(Data.size()));
}

uint16_t TMP3ID3v2Frame::Flags() const
{
    return uint16_t(uint8_t(FBytes[8]) << 8 | uint8_t(FBytes[9]));
}

void TMP3ID3v2Frame::SetData(const QByteArray &Data)
{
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
    for (const auto &f : Source->FFrames)
        FFrames.push_back(std::make_unique<TMP3ID3v2Frame>(f->ID(), f->Flags(), f->Data(), &FModified));
    FModified = Source->FModified;
}

int TMP3ID3v2::AddFrame(const QByteArray &Id, uint16_t Flags, const QByteArray &Data, bool Force)
{
    const QByteArray id = Id.left(4).leftJustified(4, ' ');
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

TMP3ID3v2Frame *TMP3ID3v2::GetFrame(int Index) const
{
    return Index >= 0 && Index < FrameCount() ? FFrames[Index].get() : nullptr;
}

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
    // Compressed or encrypted data holds no text we can read.
    if (!f || (f->Flags() & (V3Compressed | V3Encrypted)))
        return {};
    QByteArray data = f->Data();
    if (f->Flags() & V3Grouped)
        data.remove(0, 1);
    if (data.isEmpty())
        return {};
    const uint8_t encoding = uint8_t(data[0]);
    if (encoding > 3)
        return trimmedText(blanked(QString::fromLatin1(data.mid(textPrefix(Id)))));

    qsizetype at = 1;
    ByteOrder order = ByteOrder::Unknown;
    if (Id == "COMM" || Id == "WXXX") {
        if (Id == "COMM")
            at += 3; // language
        bool ended = false;
        takeString(data, at, encoding, order, &ended); // the description
        if (!ended)
            return {};
        // A link itself is always Latin-1.
        if (Id == "WXXX")
            return trimmedText(blanked(takeString(data, at, 0, order)));
    }
    // Several strings (version 4 lists) read as one text, separated by "/"
    // as version 3 separates several names.
    QStringList strings;
    while (at < data.size()) {
        const QString s = takeString(data, at, encoding, order);
        if (!s.isEmpty())
            strings += s;
    }
    return trimmedText(blanked(strings.join('/')));
}

void TMP3ID3v2::SetFrameText(const QByteArray &Id, const QString &Text)
{
    const QString t = trimmedText(Text);
    const QByteArray data = QByteArray(textPrefix(Id), '\0') + t.toLatin1();
    for (int i = 0; i < FrameCount(); ++i) {
        if (FFrames[i]->ID() != Id)
            continue;
        if (t.isEmpty())
            DeleteFrame(i);
        else if (t != GetFrameText(Id)) {
            // Plain text now: a group byte, compression or encryption no longer applies.
            if (FFrames[i]->Flags() & (V3Compressed | V3Encrypted | V3Grouped))
                FFrames[i] = std::make_unique<TMP3ID3v2Frame>(Id, FFrames[i]->Flags() & 0xFF00, data, &FModified);
            FFrames[i]->SetData(data);
        }
        return;
    }
    if (!t.isEmpty()) {
        AddFrame(Id, 0, data, true);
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
    SetFrameText("TCON", index >= 0 ? QStringLiteral("(%1)%2").arg(index).arg(t) : Value);
}

bool TMP3ID3v2::LoadFromFile(const QString &FileName)
{
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) && LoadFromStream(&f);
}

bool TMP3ID3v2::LoadFromStream(QIODevice *Stream)
{
    Clear();
    const qint64 start = Stream->pos();
    TagHeader header;
    if (!readHeader(Stream, header))
        return false;
    const qint64 end = tagEnd(Stream, start, header);
    if (end < 0 || !Stream->seek(start + HeaderSize))
        return false;
    const QByteArray body = Stream->read(header.Size);
    if (body.size() != qsizetype(header.Size))
        return false;
    FHeader = QByteArray(reinterpret_cast<const char *>(header.Bytes), HeaderSize);
    for (const RawFrame &f : readFrames(body, header.Version(), header.Flags()))
        AddFrame(f.Id, f.Flags, f.Data, true);
    Stream->seek(end);
    FModified = false;
    return true;
}

QByteArray TMP3ID3v2::RenderTag(bool HadTag, uint32_t Room, bool RestFollows, bool &InPlace) const
{
    QByteArray frames;
    for (const auto &f : FFrames)
        // Every reader ends its frame walk at a frame without data.
        if (f->DataSize() > 0)
            frames += f->Bytes();
    const uint64_t sum = uint64_t(frames.size());
    InPlace = HadTag && Room >= sum;
    uint64_t size = InPlace ? Room : sum;
    if (!InPlace && FPadding > 10 && (!HadTag || RestFollows)) {
        size = std::max<uint64_t>(size, 1);
        size += (FPadding - (size + HeaderSize) % FPadding) % FPadding;
    }
    if (size > MaxTagSize)
        return {};
    return makeHeader(uint32_t(size)) + frames + QByteArray(qsizetype(size - sum), '\0');
}

bool TMP3ID3v2::SaveToStream(QIODevice *Stream)
{
    const qint64 start = Stream->pos();
    const TagPlace old = placeOf(Stream, start);
    const bool restFollows = Stream->size() > old.RestAt;
    bool inPlace = false;
    const QByteArray tag = RenderTag(old.HadTag, old.Room, restFollows, inPlace);
    if (tag.isEmpty())
        return false;
    std::unique_ptr<QTemporaryFile> moved;
    if (!inPlace && restFollows) {
        moved = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/~XXXXXX"));
        if (!moved->open() || !Stream->seek(old.RestAt) || !copyRest(Stream, moved.get()))
            return false;
    }
    if (!Stream->seek(start) || Stream->write(tag) != tag.size())
        return false;
    if (moved && !(moved->seek(0) && copyRest(moved.get(), Stream)))
        return false;
    FModified = false;
    return true;
}

bool TMP3ID3v2::WriteToFile(const QString &FileName)
{
    QFile old(FileName);
    const bool exists = old.exists();
    if (exists && !old.open(QIODevice::ReadOnly))
        return false;
    const TagPlace place = exists ? placeOf(&old, 0) : TagPlace();
    bool inPlace = false;
    const QByteArray tag = RenderTag(place.HadTag, place.Room, exists && old.size() > place.RestAt, inPlace);
    if (tag.isEmpty())
        return false;
    if (inPlace) {
        // The new tag fills the old one's room exactly: only those bytes
        // change, however large the audio behind them.
        old.close();
        QFile f(FileName);
        if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)
            || f.write(tag) != tag.size() || ::fsync(f.handle()) != 0)
            return false;
        FModified = false;
        return true;
    }
    // The file is written anew beside the old one, which it replaces only
    // when whole: a full disk or a failed write leaves the old file as it was.
    QSaveFile out(FileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(tag) != tag.size())
        return false;
    if (exists && !(old.seek(place.RestAt) && copyRest(&old, &out)))
        return false;
    // commit() renames even when the last buffered bytes fail to reach the disk.
    if (!out.flush() || !out.commit())
        return false;
    FModified = false;
    return true;
}

namespace {

template <class TTag> QByteArray renderIntoEmptyStream(TTag &Tag)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadWrite);
    return Tag.SaveToStream(&buf) ? bytes : QByteArray();
}

} // namespace

QByteArray RenderTagBytes(TMP3ID3v1 &Tag)
{
    return renderIntoEmptyStream(Tag);
}

QByteArray RenderTagBytes(TMP3ID3v2 &Tag)
{
    return renderIntoEmptyStream(Tag);
}
