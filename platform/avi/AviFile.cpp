/*
 * Scans a RIFF file once on opening and builds an index of its audio chunks, then serves audio
 * bytes by looking positions up in that index. Opening leads through Attach to Parse, where Walk
 * steps over the chunks of one level and its callbacks descend into the lists. Headers must come
 * before the data, because a data chunk is matched to a stream already known. ReadStream joins the
 * indexed chunks into one run of bytes, and TAviStreamDevice presents that run as a Qt device.
 * Scanning and reading share the device and move its position.
 */
#include "platform/avi/AviFile.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t idRIFF = MakeFourCC('R', 'I', 'F', 'F');
constexpr uint32_t idLIST = MakeFourCC('L', 'I', 'S', 'T');
constexpr uint32_t typeAVI = MakeFourCC('A', 'V', 'I', ' ');
constexpr uint32_t typeAVIX = MakeFourCC('A', 'V', 'I', 'X');
constexpr uint32_t typeHdrl = MakeFourCC('h', 'd', 'r', 'l');
constexpr uint32_t typeStrl = MakeFourCC('s', 't', 'r', 'l');
constexpr uint32_t typeMovi = MakeFourCC('m', 'o', 'v', 'i');
constexpr uint32_t idAvih = MakeFourCC('a', 'v', 'i', 'h');
constexpr uint32_t idStrh = MakeFourCC('s', 't', 'r', 'h');
constexpr uint32_t idStrf = MakeFourCC('s', 't', 'r', 'f');

// Bytes of an "strh" up to dwSampleSize, and of an "avih" up to dwHeight.
constexpr int StreamHeaderBytes = 48;
constexpr int MainHeaderBytes = 40;
// Larger format chunks are cut; no audio format needs more.
constexpr int MaxFormatBytes = 65536;
// "rec " lists inside "movi" nest one level; a little more is tolerated.
constexpr int MaxMoviDepth = 4;

// Put together byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t Le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

} // namespace

TAviFile::TAviFile() = default;

TAviFile::~TAviFile()
{
    Close();
}

bool TAviFile::Open(const QString &FileName)
{
    Close();
    FOwnFile = std::make_unique<QFile>(FileName);
    if (!FOwnFile->open(QIODevice::ReadOnly) || !Attach(FOwnFile.get())) {
        // Parsing may have filled in headers and streams before it failed; Close drops them, so a
        // failed open leaves the object empty.
        Close();
        return false;
    }
    return true;
}

// FOwnFile stays empty here, so Close forgets the device without closing or deleting it.
bool TAviFile::Open(QIODevice *Device)
{
    Close();
    if (!Device || !Attach(Device)) {
        Close();
        return false;
    }
    return true;
}

bool TAviFile::Attach(QIODevice *Device)
{
    FDevice = Device;
    return Parse();
}

void TAviFile::Close()
{
    FDevice = nullptr;
    FOwnFile.reset();
    FFileSize = 0;
    FMain = TAviMainHeader{};
    FHaveMain = false;
    FStreams.clear();
    FChunkCount = 0;
}

// All or nothing: a range that leaves the file or a short read counts as failure. It seeks before
// reading, so callers need not care where the device stood.
bool TAviFile::ReadAt(int64_t Offset, void *Buffer, int64_t Len)
{
    if (Offset < 0 || Offset + Len > FFileSize || !FDevice->seek(Offset))
        return false;
    return FDevice->read(static_cast<char *>(Buffer), Len) == Len;
}

// For a list, Visit gets the contents after the four type bytes. A LIST at 100 with size 20 has
// its type at 108 and its contents at 112, 16 bytes long, and the next chunk is looked for at 128.
template <class F>
void TAviFile::Walk(int64_t Start, int64_t End, F &&Visit)
{
    End = std::min(End, FFileSize);
    int64_t pos = Start;
    while (pos + 8 <= End) {
        uint8_t head[12];
        if (!ReadAt(pos, head, 8))
            return;
        const uint32_t id = Le32(head);
        const int64_t size = Le32(head + 4);
        const int64_t data = pos + 8;
        if (id == idRIFF || id == idLIST) {
            if (size < 4 || data + 4 > End || !ReadAt(data, head + 8, 4))
                return;
            // A list that runs past its parent or the file is read as far as it goes.
            const int64_t end = std::min(data + size, End);
            Visit(id, data + 4, end - data - 4, Le32(head + 8));
            // The cut list reached the end of its parent, so no sibling can follow it.
            if (data + size > End)
                return;
        } else {
            if (data + size > End)
                return;
            Visit(id, data, size, 0u);
        }
        // Chunks are padded to an even length and the pad byte is not part of the size: a chunk at
        // 100 with size 5 has data from 108 to 112, and the next one starts at 114. The position
        // grows by at least 8 each round, so the walk ends even on chunks of size 0.
        pos = data + size + (size & 1);
    }
}

bool TAviFile::Parse()
{
    // Must come first, since ReadAt and Walk both check against FFileSize.
    FFileSize = FDevice->size();
    uint8_t head[12];
    if (!ReadAt(0, head, 12) || Le32(head) != idRIFF || Le32(head + 8) != typeAVI)
        return false;
    bool first = true;
    Walk(0, FFileSize, [&](uint32_t Id, int64_t Data, int64_t Size, uint32_t Type) {
        if (Id != idRIFF)
            return;
        // Headers are taken from the first RIFF chunk alone; later ones count just as AVIX
        // extensions carrying more data.
        const bool main = first && Type == typeAVI;
        first = false;
        if (!main && Type != typeAVIX)
            return;
        Walk(Data, Data + Size, [&](uint32_t InnerId, int64_t InnerData, int64_t InnerSize, uint32_t InnerType) {
            if (InnerId != idLIST)
                return;
            // Once the main header is there, further header lists are passed over, so the streams
            // are not added twice. A "movi" list met before it is ignored, as its chunks could not
            // be matched to streams.
            if (main && InnerType == typeHdrl && !FHaveMain)
                ParseHeaderList(InnerData, InnerData + InnerSize);
            else if (InnerType == typeMovi && FHaveMain)
                ParseMovi(InnerData, InnerData + InnerSize, 0);
        });
    });
    return FHaveMain;
}

void TAviFile::ParseHeaderList(int64_t Start, int64_t End)
{
    Walk(Start, End, [&](uint32_t Id, int64_t Data, int64_t Size, uint32_t Type) {
        // A stream list counts only after this chunk has been read. The fields at offsets 8 and 20
        // are not kept.
        if (Id == idAvih && Size >= MainHeaderBytes) {
            uint8_t b[MainHeaderBytes];
            if (!ReadAt(Data, b, MainHeaderBytes))
                return;
            FMain.dwMicroSecPerFrame = Le32(b);
            FMain.dwMaxBytesPerSec = Le32(b + 4);
            FMain.dwFlags = Le32(b + 12);
            FMain.dwTotalFrames = Le32(b + 16);
            FMain.dwStreams = Le32(b + 24);
            FMain.dwSuggestedBufferSize = Le32(b + 28);
            FMain.dwWidth = Le32(b + 32);
            FMain.dwHeight = Le32(b + 36);
            FHaveMain = true;
        } else if (Id == idLIST && Type == typeStrl && FHaveMain) {
            ParseStreamList(Data, Data + Size);
        }
    });
}

void TAviFile::ParseStreamList(int64_t Start, int64_t End)
{
    // Streams are numbered by their place, so a damaged one keeps its number.
    TStream &stream = FStreams.emplace_back();
    // The reference to the new stream holds during this walk because nothing in it adds to
    // FStreams.
    Walk(Start, End, [&](uint32_t Id, int64_t Data, int64_t Size, uint32_t) {
        // The first header that can be read wins. The four bytes at offset 12 are not kept.
        if (Id == idStrh && Size >= StreamHeaderBytes && !stream.HasHeader) {
            uint8_t b[StreamHeaderBytes];
            if (!ReadAt(Data, b, StreamHeaderBytes))
                return;
            TAviStreamHeader &h = stream.Header;
            h.fccType = Le32(b);
            h.fccHandler = Le32(b + 4);
            h.dwFlags = Le32(b + 8);
            h.dwInitialFrames = Le32(b + 16);
            h.dwScale = Le32(b + 20);
            h.dwRate = Le32(b + 24);
            h.dwStart = Le32(b + 28);
            h.dwLength = Le32(b + 32);
            h.dwSuggestedBufferSize = Le32(b + 36);
            h.dwQuality = Le32(b + 40);
            h.dwSampleSize = Le32(b + 44);
            stream.HasHeader = true;
        } else if (Id == idStrf && stream.Format.isEmpty()) {
            QByteArray format(int(std::min<int64_t>(Size, MaxFormatBytes)), 0);
            // After a failed read Format stays empty, so a later "strf" in the same list may still
            // fill it.
            if (ReadAt(Data, format.data(), format.size()))
                stream.Format = format;
        }
    });
}

void TAviFile::ParseMovi(int64_t Start, int64_t End, int Depth)
{
    Walk(Start, End, [&](uint32_t Id, int64_t Data, int64_t Size, uint32_t) {
        if (Id == idLIST || Id == idRIFF) {
            if (Depth < MaxMoviDepth)
                ParseMovi(Data, Data + Size, Depth + 1);
            return;
        }
        // The first character sits in the lowest byte, so "01wb" gives c0 '0' and c1 '1', which
        // makes stream number 1.
        const uint8_t c0 = uint8_t(Id), c1 = uint8_t(Id >> 8), c2 = uint8_t(Id >> 16), c3 = uint8_t(Id >> 24);
        if (!IsDigit(c0) || !IsDigit(c1) || c2 != 'w' || c3 != 'b' || Size == 0)
            return;
        const int number = (c0 - '0') * 10 + (c1 - '0');
        // FChunkCount runs over all streams together, so the limit is for the file and not for one
        // stream.
        if (number >= StreamCount() || FChunkCount >= MaxChunks)
            return;
        TStream &stream = FStreams[number];
        if (!stream.HasHeader || stream.Header.fccType != streamtypeAUDIO)
            return;
        // StreamOffset is the sum of the sizes before this chunk: chunks of 100 and 50 bytes get 0
        // and 100, and Bytes ends at 150. Empty chunks were turned away above, so the offsets rise
        // strictly, as the binary search in ReadStream needs.
        stream.Chunks.push_back(TChunk{Data, stream.Bytes, uint32_t(Size)});
        stream.Bytes += Size;
        ++FChunkCount;
    });
}

int TAviFile::FindStream(uint32_t Type, int Index) const
{
    for (int i = 0; i < StreamCount(); ++i) {
        // Index is counted down on matching streams only, because the decrement comes last in the
        // condition. With audio streams at 1 and 2, Index 1 drops to 0 at stream 1 and stream 2 is
        // returned.
        if (FStreams[i].HasHeader && FStreams[i].Header.fccType == Type && Index-- == 0)
            return i;
    }
    return -1;
}

// Also 0 for streams that are not audio, since ParseMovi indexes no chunks for them.
int64_t TAviFile::StreamBytes(int Stream) const
{
    return Stream >= 0 && Stream < StreamCount() ? FStreams[Stream].Bytes : 0;
}

int64_t TAviFile::StreamChunks(int Stream) const
{
    return Stream >= 0 && Stream < StreamCount() ? int64_t(FStreams[Stream].Chunks.size()) : 0;
}

int64_t TAviFile::ReadStream(int Stream, int64_t Offset, uint8_t *Buffer, int64_t Len)
{
    if (!FDevice || Stream < 0 || Stream >= StreamCount() || Offset < 0 || Len <= 0)
        return 0;
    const std::vector<TChunk> &chunks = FStreams[Stream].Chunks;
    // The last chunk that starts at or before Offset.
    auto it = std::upper_bound(chunks.begin(), chunks.end(), Offset,
                               [](int64_t Value, const TChunk &c) { return Value < c.StreamOffset; });
    // Happens only when the stream has no chunks, as the first one starts at 0 and Offset is not
    // negative.
    if (it == chunks.begin())
        return 0;
    --it;
    int64_t done = 0;
    for (; it != chunks.end() && done < Len; ++it) {
        // After the first chunk skip is 0. With chunks of 100 and 50 bytes, Offset 90 and Len 30,
        // the first round takes 10 bytes from position 90 and the second takes 20 from the start
        // of the next chunk.
        const int64_t skip = Offset + done - it->StreamOffset;
        const int64_t n = std::min<int64_t>(int64_t(it->Size) - skip, Len - done);
        // Reached when Offset lies at or past the end of the last chunk; the result is then 0.
        if (n <= 0)
            continue;
        if (!ReadAt(it->FileOffset + skip, Buffer + done, n))
            break;
        done += n;
    }
    return done;
}

// ---------------------------------------------------------------- TAviStreamDevice

TAviStreamDevice::TAviStreamDevice(TAviFile *File, int Stream) : FFile(File), FStream(Stream)
{
    // File is kept as a plain pointer and asked on every read and size call, so it must outlive
    // this device.
    open(QIODevice::ReadOnly);
}

qint64 TAviStreamDevice::size() const
{
    return FFile->StreamBytes(FStream);
}

qint64 TAviStreamDevice::readData(char *Data, qint64 MaxSize)
{
    const int64_t n = FFile->ReadStream(FStream, pos(), reinterpret_cast<uint8_t *>(Data), MaxSize);
    // Nothing read before the stream's end is reported as an error, -1, while at the end 0 is
    // passed on, so the two can be told apart.
    return n > 0 || pos() >= size() ? n : -1;
}
