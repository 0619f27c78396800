#pragma once
// Reads a file through a codec plug-in's decoder library. The library is
// bound when InfoFile (the plug-in's descriptor) is set and stays loaded
// until the loader is freed or bound again. Decoded samples are kept in
// three blocks; a block that cannot be read plays as silence.
//
// What the plug-in reports is checked before it is used: a rate, channel
// count or length that cannot be right refuses the file, and a read never
// takes more bytes than it asked for. ErrorText says why the last bind or
// Open failed.

#include "wavedata/core/formats/KlsCodecPluginApi.h"
#include "wavedata/core/formats/KlsPluginLibrary.h"
#include "wavedata/core/formats/WavDecodedCache.h"
#include "wavedata/core/formats/WavFile.h"

class TMP3ID3v1;
class TMP3ID3v2;

class TWavLoadKlsPlugin : public TWavLoadDecoded<TWavLoad> {
public:
    static constexpr int ReadBufferBytes = 16384;
    static constexpr int BlockSamples = 4096;

    explicit TWavLoadKlsPlugin(QObject *AOwner = nullptr);
    ~TWavLoadKlsPlugin() override;

    const QString &InfoFile() const { return FLibrary.Descriptor(); }
    // Binds the descriptor's decoder library (unbinding any other first).
    void SetInfoFile(const QString &Value);
    bool Bound() const { return FLibrary.Loaded(); }
    const QString &ErrorText() const { return FErrorText; }

    int BitRate() const { return FBitRate; }
    int BitRateMin() const { return FBitRateMin; }
    int BitRateMax() const { return FBitRateMax; }
    bool VBR() const { return FBitRateMin < FBitRateMax; }
    TMP3ID3v1 *ID3v1() const { return FID3v1; }
    TMP3ID3v2 *ID3v2() const { return FID3v2; }

    bool Open(const QString &FileName) override;
    void Close() override;
    TWavLoad *Clone(QObject *AOwner) override;
    int64_t GetFileSize() override { return FPluginFileSize; }
    void SetPosition(int64_t Value) override;

protected:
    TStereoFrame FrameAt(int64_t Frame) override;

private:
    struct TBlock {
        TStereoFrame Frames[BlockSamples];
    };
    using TCache = TWavDecodedCache<TBlock, 3>;

    bool Refuse(const QString &Text);
    void ReadTags();
    // Fills Entry from Frame on with what the plug-in reads there.
    void Decode(TCache::TEntry &Entry, int64_t Frame);

    QString FErrorText;
    TKlsPluginLibrary FLibrary;
    TKpluginClose FClose = nullptr;
    TKpluginQuery FFileSizeOf = nullptr, FNumSamplesOf = nullptr, FFrequencyOf = nullptr, FChannelsOf = nullptr;
    TKpluginQuery FBitrateOf = nullptr, FBitrateMinOf = nullptr, FBitrateMaxOf = nullptr, FBitsOf = nullptr;
    TKpluginRead FRead = nullptr, FRead32 = nullptr, FReadFloat = nullptr;
    TKpluginSeek FSeek = nullptr;
    TKpluginGetTag FTag = nullptr;

    int32_t FHandle = 0;
    int FChannels = 2;
    int64_t FPluginFileSize = 0;
    int FBitRate = 0, FBitRateMin = 0, FBitRateMax = 0;
    TMP3ID3v1 *FID3v1;
    TMP3ID3v2 *FID3v2;
    std::unique_ptr<uint8_t[]> FReadBuffer;
    std::unique_ptr<TCache> FCache;
};
