#pragma once
// RIFF WAVE writers. TWavSaveRiff writes the header at Open and patches its
// sizes at Close; TWavSaveRiffPcm writes integer PCM of 8 to 32 bits,
// TWavSaveRiffFloat 32-bit IEEE float, TWavSaveRiffCodec any format a driver of
// the compression layer encodes. Set the format, Open, write frames, Close.
//
// Integer samples sit in whole bytes: up to 8 bits in one, up to 16 in two,
// up to 24 in three, else four. A depth below its container (12 or 20 bits)
// is rounded to that depth and stored at the top of the container, and the
// header says so, so that every reader finds the samples it expects.

#include "platform/compression/Compression.h"
#include "wavedata/core/formats/WavFile.h"

#include <QByteArray>

#include <memory>
#include <random>
#include <vector>

class TWavResample;

class TWavSaveRiff : public TWavSave {
public:
    using TWavSave::TWavSave;
    ~TWavSaveRiff() override { TWavSaveRiff::Close(); }

    bool Open(const QString &FileName) override;
    void Close() override;

protected:
    // The header image up to and including the data chunk's header, sizes 0.
    virtual QByteArray BuildHeader();
    // Bytes of the data chunk when the file is closed.
    virtual int64_t DataBytes() const;
    // The plain or extensible PCM/float header of the format properties.
    QByteArray PcmHeader();
    // The header of a compressed format: fmt record as given, then a fact chunk.
    QByteArray CompressedHeader(const uint8_t *Format, int FormatLength);

    QByteArray FHeader;
    int FFactAt = -1; // offset of the fact chunk's frame count, -1 without one
};

class TWavSaveRiffPcm : public TWavSaveRiff {
public:
    static constexpr int BufferBytes = 49152;

    explicit TWavSaveRiffPcm(QObject *AOwner = nullptr);
    ~TWavSaveRiffPcm() override { TWavSaveRiffPcm::Close(); }

    bool Open(const QString &FileName) override;
    bool Flush() override;
    bool WriteSamples(const TStereoFrame *Frames, int Count) override;
    bool WriteSample(const TStereoFrame &Frame) override { return WriteSamples(&Frame, 1); }

private:
    std::vector<uint8_t> FBuffer;
    int FFill = 0;
};

class TWavSaveRiffFloat : public TWavSaveRiff {
public:
    static constexpr int BufferFloats = 16384;

    explicit TWavSaveRiffFloat(QObject *AOwner = nullptr);
    ~TWavSaveRiffFloat() override { TWavSaveRiffFloat::Close(); }

    // Always 32-bit float; mono or stereo only.
    void SetStereo(bool Value) override;
    void SetBitsPerSample(int32_t) override {}
    void SetFloat(bool) override {}

    bool Open(const QString &FileName) override;
    void Close() override;
    bool Flush() override;
    bool WriteSamples(const TStereoFrame *Frames, int Count) override;
    bool WriteSample(const TStereoFrame &Frame) override { return WriteSamples(&Frame, 1); }

private:
    std::vector<float> FBuffer;
    int FFill = 0;
};

// Encodes 16-bit PCM through the compression layer into the chosen format,
// resampling first when the frames come at another rate. The fact chunk
// counts the frames written (after resampling); the data holds whole coded
// blocks, the last one padded with silence.
class TWavSaveRiffCodec : public TWavSaveRiff {
public:
    explicit TWavSaveRiffCodec(QObject *AOwner = nullptr);
    ~TWavSaveRiffCodec() override;

    // The target format (nullptr: none yet, two channels) and the rate of
    // the frames the caller will write. Ignored while a file is open.
    void SetCodecFormat(int SourceRate, const WAVEFORMATEX *Format);
    const WAVEFORMATEX &AcmFormat() const { return FTarget.Ex; }

    bool Open(const QString &FileName) override;
    void Close() override;
    // Encodes what fills whole coded blocks; a partial block waits for more
    // frames or for Close, so no silence lands inside the audio.
    bool Flush() override;
    bool WriteSamples(const TStereoFrame *Frames, int Count) override;
    bool WriteSample(const TStereoFrame &Frame) override { return WriteSamples(&Frame, 1); }

protected:
    QByteArray BuildHeader() override;
    int64_t DataBytes() const override { return FEncodedBytes; }

private:
    bool SetUpStream();
    void ReleaseStream();
    bool Append(float Value);
    bool Encode(bool Pad);
    // Frames through the converter, appending at most up to Limit frames in all.
    bool ResamplePiece(const TStereoFrame *Frames, int Count, int64_t Limit);
    // Feeds silence until the frames written match the frames taken.
    bool FlushResampler();

    TWaveFormatRecord FTarget;
    WAVEFORMATEX FSourceFormat{};
    int FSourceRate = 44100;
    HCOMPRESSIONSTREAM FCodec = nullptr;
    COMPRESSIONSTREAMHEADER FHeaderCodec{};
    std::vector<int16_t> FSource;
    std::vector<uint8_t> FDest;
    int FFill = 0; // 16-bit values in FSource
    bool FStart = true;
    int64_t FEncodedBytes = 0;
    std::unique_ptr<TWavResample> FResample;
    int64_t FSourceFrames = 0; // frames taken at the source rate
    int FSkip = 0;             // lead-in frames of the converter still to drop
    std::vector<TStereoFrame> FResampled;
    std::vector<float> FMono;
    std::minstd_rand FDither{1};
};
