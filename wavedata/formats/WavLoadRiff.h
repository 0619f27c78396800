#pragma once
// RIFF WAVE readers. TWavLoadRiff walks the chunks and fills the format;
// TWavLoadRiffPCM reads integer PCM (8 to 32 bits, plain or extensible),
// TWavLoadRiffFloat 32-bit IEEE float. Only the first two channels of a file
// with more are delivered. The compressed reader joins in WavLoadRiffAcm.

#include "platform/acm/WaveFormat.h"
#include "wavedata/formats/WavBlockCache.h"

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
