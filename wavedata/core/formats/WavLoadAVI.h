#pragma once
// The soundtrack of an AVI file as a wave source: the first audio stream,
// PCM read as it stands, any other format decoded through the compression
// layer as in the compressed RIFF reader. TMyAVILoad does the work over our
// own AVI reader; TWavLoadAVI is the loader around it.

#include "platform/compression/Compression.h"
#include "wavedata/core/formats/WavBlockCache.h"
#include "wavedata/core/formats/WavDecodedCache.h"

#include <memory>

class TAviFile;
class TAviStreamDevice;
class TMyCodecLoad;

class TMyAVILoad : public QObject {
public:
    explicit TMyAVILoad(QObject *AOwner = nullptr);
    ~TMyAVILoad() override;

    // Opens the first audio stream of FileName; false when the file has none
    // that can be read.
    bool Open(const QString &FileName);
    void Close();

    // Bytes of the file as the folder lists it.
    int64_t FileSize() const { return FFileSize; }
    // The stream's format as the file holds it.
    const WAVEFORMATEX &StreamFormat() const { return FFormat.Ex; }
    // What the frames are read as: the stream's own PCM, or the 16-bit PCM
    // a compressed stream decodes into.
    int32_t Rate() const { return FRate; }
    int32_t Bits() const { return FBits; }
    bool Stereo() const { return FStereo; }
    int32_t BlockAlign() const { return FBlockAlign; }
    int64_t Length() const { return FLength; }

    // The decoder of a compressed stream; nullptr for PCM.
    const TMyCodecLoad *Decoder() const { return FCodec; }

    // Makes Frame the next one read.
    void Seek(int64_t Frame);
    // Count frames from there on; silence where nothing can be read.
    void ReadFrames(TStereoFrame *Frames, int Count);

private:
    bool OpenPcm(int64_t StreamBytes);
    bool OpenCompressed(double Seconds);

    int64_t FFileSize = 0;
    std::unique_ptr<TAviFile> FAvi;
    std::unique_ptr<TAviStreamDevice> FDevice;
    TWaveFormatRecord FFormat;
    TWavBlockCache FPcm;
    TMyCodecLoad *FCodec = nullptr;
    int32_t FRate = 0;
    int32_t FBits = 0;
    bool FStereo = false;
    int32_t FBlockAlign = 1;
    int64_t FLength = 0;
};

class TWavLoadAVI : public TWavLoadSequential<TWavLoad, TMyAVILoad> {
public:
    using TWavLoadSequential::TWavLoadSequential;
    ~TWavLoadAVI() override { TWavLoadAVI::Close(); }

    bool Open(const QString &FileName) override;
    void Close() override;
    TWavLoad *Clone(QObject *AOwner) override { return CloneLoader(*this, AOwner); }
    int64_t GetFileSize() override { return FReader ? FReader->FileSize() : 0; }

    // The decoder's driver and the stream format's details; false without a
    // file or for a PCM stream.
    bool GetDriverDetails(COMPRESSIONDRIVERDETAILS &Details) const;
    bool GetFormatDetails(COMPRESSIONFORMATDETAILS &Details) const;
};
