#pragma once
// RIFF WAVE readers. TWavLoadRiff walks the chunks and fills the format;
// TWavLoadRiffPCM reads integer PCM (8 to 32 bits, plain or extensible),
// TWavLoadRiffFloat 32-bit IEEE float, TWavLoadRiffCodec any format the
// compression layer decodes (through TMyCodecLoad). Only the first two channels
// of a file with more are delivered.

#include "platform/compression/Compression.h"
#include "wavedata/core/formats/WavBlockCache.h"
#include "wavedata/core/formats/WavDecodedCache.h"

#include <vector>

class TWavLoadRiff : public TWavLoad {
public:
    using TWavLoad::TWavLoad;
    ~TWavLoadRiff() override { TWavLoadRiff::Close(); }

    // Reads the chunk list and the format; true when a data chunk was found
    // and the file holds at least one frame.
    bool Open(const QString &FileName) override;
    void Close() override;

    // The "fmt " record as read (zeros behind its extra data).
    const WAVEFORMATEX &GetWaveFormat() const { return FFormat.Ex; }
    const WAVEFORMATEXTENSIBLE &GetWaveFormatExtensible() const { return FFormat.Extensible; }
    // Channels in the file; Stereo is true for two or more.
    int Channels() const { return FFormat.Ex.nChannels; }
    // Byte size of the data chunk as far as the file holds it.
    int64_t DataSize() const { return FDataSize; }

protected:
    // Accepts an extensible record whose sub-format is Guid, or the plain Tag.
    bool IsFormat(uint16_t Tag, const TGuid &Guid) const;

    TWaveFormatRecord FFormat;
    uint32_t FValidBitsMask = 0;
    int64_t FDataSize = 0;
};

class TWavLoadRiffPCM : public TWavLoadCached<TWavLoadRiff> {
public:
    using TWavLoadCached::TWavLoadCached;
    bool Open(const QString &FileName) override;
    TWavLoad *Clone(QObject *AOwner) override { return CloneLoader(*this, AOwner); }
};

class TWavLoadRiffFloat : public TWavLoadCached<TWavLoadRiff> {
public:
    using TWavLoadCached::TWavLoadCached;
    bool Open(const QString &FileName) override;
    TWavLoad *Clone(QObject *AOwner) override { return CloneLoader(*this, AOwner); }
};

// Decodes a compressed source into stereo frames through the compression
// layer, in chunks of about 64 KiB of output. Keeps an index of where each
// chunk began, so that a seek decodes forward once and later jumps cost at
// most four chunk decodes (three to settle the codec, one to deliver).
// ReadSource is the hook for sources other than a file region.
class TMyCodecLoad : public QObject {
public:
    explicit TMyCodecLoad(QObject *AOwner = nullptr);
    ~TMyCodecLoad() override;

    // Opens a decoder from Format into 16-bit PCM of its rate and channels;
    // Stream (not owned) holds the source from DataStart on.
    bool Init(QIODevice *Stream, int64_t DataStart, const WAVEFORMATEX *Format);
    void Close();

    const WAVEFORMATEX &TargetFormat() const { return FTarget; }
    // Frames that Bytes bytes of the source decode to: whole blocks only.
    int64_t FramesIn(int64_t Bytes) const;
    const COMPRESSIONDRIVERDETAILS &DriverDetails() const { return FDriverDetails; }
    const COMPRESSIONFORMATDETAILS &FormatDetails() const { return FFormatDetails; }

    // The next frame; silence where nothing can be decoded.
    void ReadFrame(TStereoFrame &Frame);
    void ReadFrames(TStereoFrame *Frames, int Count);
    // Makes Frame the next one read.
    void Seek(int64_t Frame);

protected:
    // Up to Len source bytes at Pos (from the data start); bytes read.
    virtual int64_t ReadSource(int64_t Pos, uint8_t *Buffer, int64_t Len);

private:
    struct TChunk {
        int64_t SourcePos;
        int64_t FirstFrame;
    };

    bool DecodeChunk(bool WithOutput, bool Record);
    void DecodeIndexed(int Index, bool WithOutput);
    void DoPendingSeek();
    bool BufferReady() const { return FBufferCount > 0 && !FSilent; }

    QIODevice *FStream = nullptr;
    int64_t FDataStart = 0;
    TWaveFormatRecord FSource;
    WAVEFORMATEX FTarget{};
    HCOMPRESSIONSTREAM FCodec = nullptr;
    COMPRESSIONSTREAMHEADER FHeader{};
    std::vector<uint8_t> FSourceBuffer, FDestBuffer;
    COMPRESSIONDRIVERDETAILS FDriverDetails{};
    COMPRESSIONFORMATDETAILS FFormatDetails{};
    bool FStart = true;
    int64_t FSourcePos = 0;
    int64_t FNextFrame = 0;
    int64_t FChunkFirst = 0;
    std::vector<TStereoFrame> FBuffer;
    int FBufferCount = 0;
    int FReadPtr = 0;
    bool FSilent = false;
    std::vector<TChunk> FIndex;
    int FIndexValid = 0;
    int FIndexNext = 0;
    int64_t FPendingSeek = -1;
};

class TWavLoadRiffCodec : public TWavLoadSequential<TWavLoadRiff, TMyCodecLoad> {
public:
    using TWavLoadSequential::TWavLoadSequential;
    ~TWavLoadRiffCodec() override { TWavLoadRiffCodec::Close(); }

    bool Open(const QString &FileName) override;
    void Close() override;
    TWavLoad *Clone(QObject *AOwner) override { return CloneLoader(*this, AOwner); }

    // The decoder's driver and the source format's details; false when closed.
    bool GetDriverDetails(COMPRESSIONDRIVERDETAILS &Details) const;
    bool GetFormatDetails(COMPRESSIONFORMATDETAILS &Details) const;
};
