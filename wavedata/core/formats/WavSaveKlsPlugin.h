#pragma once
// Writes a file through a codec plug-in's encoder library, which makes the
// file and its tags itself. The library is bound when InfoFile (the plug-in's
// descriptor) is set. Samples go to the plug-in 4,096 values at a time, as
// floats when it takes them, else as 32- or 16-bit integers.

#include "wavedata/core/formats/KlsCodecPluginApi.h"
#include "wavedata/core/formats/KlsPluginLibrary.h"
#include "wavedata/core/formats/WavFile.h"

#include <vector>

class TMP3ID3v1;
class TMP3ID3v2;

class TWavSaveKlsPlugin : public TWavSave {
public:
    static constexpr int BufferValues = 4096;

    explicit TWavSaveKlsPlugin(QObject *AOwner = nullptr);
    ~TWavSaveKlsPlugin() override;

    const QString &InfoFile() const { return FLibrary.Descriptor(); }
    // Binds the descriptor's encoder library (unbinding any other first).
    void SetInfoFile(const QString &Value);
    bool Bound() const { return FLibrary.Loaded(); }
    const QString &ErrorText() const { return FErrorText; }

    int BitRate() const { return FBitRate; }
    void SetBitRate(int Value) { FBitRate = Value; }
    int BitRateMin() const { return FBitRateMin; }
    void SetBitRateMin(int Value) { FBitRateMin = Value; }
    int BitRateMax() const { return FBitRateMax; }
    void SetBitRateMax(int Value) { FBitRateMax = Value; }
    bool VBR() const { return FVBR; }
    void SetVBR(bool Value) { FVBR = Value; }
    int VBRQuality() const { return FVBRQuality; }
    void SetVBRQuality(int Value) { FVBRQuality = Value; }
    const QString &EncoderTag() const { return FEncoderTag; }
    void SetEncoderTag(const QString &Value) { FEncoderTag = Value; }
    // The encoder takes a choice of bit depths.
    bool BitsPerSampleSupported() const { return FBitsEnum; }
    TMP3ID3v1 *ID3v1() const { return FID3v1; }
    TMP3ID3v2 *ID3v2() const { return FID3v2; }

    // The plug-in holds the file, not our stream: the format stays fixed
    // while it is open.
    void SetFrequency(int32_t Value) override;
    void SetStereo(bool Value) override;
    void SetBitsPerSample(int32_t Value) override;

    bool Open(const QString &FileName) override;
    void Close() override;
    bool Flush() override;
    bool WriteSamples(const TStereoFrame *Frames, int Count) override;
    bool WriteSample(const TStereoFrame &Frame) override;
    int64_t GetFileSize() override;

private:
    void PassTags();

    QString FErrorText;
    TKlsPluginLibrary FLibrary;
    TKpluginClose FClose = nullptr;
    TKpluginQuery FStart = nullptr, FFileSizeOf = nullptr, FNumSamplesOf = nullptr;
    TKpluginSet FFrequencyTo = nullptr, FChannelsTo = nullptr;
    TKpluginSet FBitrateTo = nullptr, FBitrateMinTo = nullptr, FBitrateMaxTo = nullptr, FVBRQualityTo = nullptr;
    TKpluginTrySet FBitsTo = nullptr;
    TKpluginWrite FWrite = nullptr, FWrite32 = nullptr, FWriteFloat = nullptr;
    TKpluginSetTag FTag = nullptr;
    bool FBitsEnum = false;

    int32_t FHandle = 0;
    QString FOutputFile;
    int FBitRate = 128, FBitRateMin = 128, FBitRateMax = 128;
    bool FVBR = false;
    int FVBRQuality = 50;
    QString FEncoderTag;
    TMP3ID3v1 *FID3v1;
    TMP3ID3v2 *FID3v2;
    std::vector<float> FBuffer;
    int FCount = 0;
    std::vector<uint8_t> FConverted;
};
