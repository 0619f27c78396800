#pragma once
// Our reader of RIFF AVI files, in place of the system's AVI file library:
// the main header, each stream's header and format, and the data of the
// audio streams as one byte sequence per stream (the stream's chunks in file
// order, wherever they lie: in "movi", in "rec " lists, in the "AVIX"
// extensions of large files). Video data is skipped, not read.
//
// Damaged files are read as far as they are whole: a chunk that claims more
// than its list or the file holds ends the scan there, and a file without an
// intact main header list is refused.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QFile;

constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t streamtypeAUDIO = MakeFourCC('a', 'u', 'd', 's');
constexpr uint32_t streamtypeVIDEO = MakeFourCC('v', 'i', 'd', 's');

// The fields of an "avih" chunk.
struct TAviMainHeader {
    uint32_t dwMicroSecPerFrame = 0;
    uint32_t dwMaxBytesPerSec = 0;
    uint32_t dwFlags = 0;
    uint32_t dwTotalFrames = 0;
    uint32_t dwStreams = 0;
    uint32_t dwSuggestedBufferSize = 0;
    uint32_t dwWidth = 0;
    uint32_t dwHeight = 0;
};

// The fields of an "strh" chunk.
struct TAviStreamHeader {
    uint32_t fccType = 0;
    uint32_t fccHandler = 0;
    uint32_t dwFlags = 0;
    uint32_t dwInitialFrames = 0;
    uint32_t dwScale = 0;
    uint32_t dwRate = 0;
    uint32_t dwStart = 0;
    uint32_t dwLength = 0;
    uint32_t dwSuggestedBufferSize = 0;
    uint32_t dwQuality = 0;
    uint32_t dwSampleSize = 0;
};

class TAviFile {
public:
    // At most this many data chunks are kept per file; a file with more is
    // read up to there.
    static constexpr int64_t MaxChunks = int64_t(1) << 24;

    TAviFile();
    ~TAviFile();
    TAviFile(const TAviFile &) = delete;
    TAviFile &operator=(const TAviFile &) = delete;

    // Reads the headers and finds the audio data; false when the file is no
    // AVI file or its header list is damaged.
    bool Open(const QString &FileName);
    // The same over a device the caller keeps open while this file is used.
    bool Open(QIODevice *Device);
    void Close();
    bool IsOpen() const { return FDevice != nullptr; }

    const TAviMainHeader &MainHeader() const { return FMain; }
    int StreamCount() const { return int(FStreams.size()); }
    // The stream number of the Index-th stream of Type (0 first); -1 when none.
    int FindStream(uint32_t Type, int Index) const;
    const TAviStreamHeader &StreamHeader(int Stream) const { return FStreams[Stream].Header; }
    // The "strf" bytes as the file holds them.
    const QByteArray &StreamFormat(int Stream) const { return FStreams[Stream].Format; }
    // Data bytes of an audio stream, all chunks together, and its chunks.
    int64_t StreamBytes(int Stream) const;
    int64_t StreamChunks(int Stream) const;
    // Up to Len bytes of an audio stream's data from byte Offset on; the
    // bytes read, fewer at the end or where the file cannot be read.
    int64_t ReadStream(int Stream, int64_t Offset, uint8_t *Buffer, int64_t Len);

private:
    struct TChunk {
        int64_t FileOffset; // of the first data byte
        int64_t StreamOffset;
        uint32_t Size;
    };
    struct TStream {
        TAviStreamHeader Header;
        QByteArray Format;
        bool HasHeader = false;
        std::vector<TChunk> Chunks; // audio streams only
        int64_t Bytes = 0;
    };

    bool Attach(QIODevice *Device);
    bool Parse();
    // The chunks of [Start, End): calls Visit(id, data offset, size, list type)
    // for each whole chunk (list type 0 for plain chunks); stops at the first
    // one that does not fit.
    template <class F>
    void Walk(int64_t Start, int64_t End, F &&Visit);
    void ParseHeaderList(int64_t Start, int64_t End);
    void ParseStreamList(int64_t Start, int64_t End);
    void ParseMovi(int64_t Start, int64_t End, int Depth);
    bool ReadAt(int64_t Offset, void *Buffer, int64_t Len);

    std::unique_ptr<QFile> FOwnFile;
    QIODevice *FDevice = nullptr;
    int64_t FFileSize = 0;
    TAviMainHeader FMain;
    bool FHaveMain = false;
    std::vector<TStream> FStreams;
    int64_t FChunkCount = 0;
};

// One audio stream of an open TAviFile as a random-access device of its
// data bytes, for readers made for a file region.
class TAviStreamDevice : public QIODevice {
public:
    TAviStreamDevice(TAviFile *File, int Stream);

    bool isSequential() const override { return false; }
    qint64 size() const override;

protected:
    qint64 readData(char *Data, qint64 MaxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    TAviFile *FFile;
    int FStream;
};
