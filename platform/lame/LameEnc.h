#pragma once
// The MP3 encoder library with the chunk interface its callers expect (the
// "be" calls): libmp3lame, loaded by name through the name map
// ("LAME_ENC.DLL", "BLADEENC.DLL"), so that a missing library disables MP3
// encoding and nothing else. A stream is set up from a configuration record,
// takes 16-bit interleaved samples a chunk at a time and gives the encoded
// bytes back; finishing it gives the bytes still held. No tags, no info
// frame unless asked for (WriteVBRHeader): then the stream's first frame is
// a place for it, which beInfoTag fills once the stream is finished.

#include <QString>

#include <cstdint>
#include <memory>

using HBE_STREAM = uintptr_t;
using BE_ERR = uint32_t;

constexpr BE_ERR BE_ERR_SUCCESSFUL = 0;
constexpr BE_ERR BE_ERR_INVALID_FORMAT = 1;            // an unknown configuration type
constexpr BE_ERR BE_ERR_INVALID_FORMAT_PARAMETERS = 2; // the encoder refuses the settings
constexpr BE_ERR BE_ERR_NO_MORE_HANDLES = 3;
constexpr BE_ERR BE_ERR_INVALID_HANDLE = 4;
constexpr BE_ERR BE_ERR_BUFFER_TOO_SMALL = 5;

// Configuration types: the classic record, and the one with the encoder's
// own settings.
constexpr uint32_t BE_CONFIG_MP3 = 0;
constexpr uint32_t BE_CONFIG_LAME = 256;

// Channel modes.
constexpr int32_t BE_MP3_MODE_STEREO = 0;
constexpr int32_t BE_MP3_MODE_JSTEREO = 1;
constexpr int32_t BE_MP3_MODE_MONO = 3;

// Quality presets.
constexpr int32_t LQP_NORMAL_QUALITY = 0;
constexpr int32_t LQP_LOW_QUALITY = 1;
constexpr int32_t LQP_HIGH_QUALITY = 2;
constexpr int32_t LQP_VERYHIGH_QUALITY = 5;

struct BE_CONFIG {
    uint32_t ConfigType = BE_CONFIG_MP3;
    // BE_CONFIG_MP3.
    struct {
        uint32_t SampleRate = 0;
        int32_t Mode = 0;
        uint32_t Bitrate = 0; // kbit/s
        // Bit 0: error protection; bits 12..15: a VBR quality, VBR when not 0.
        uint32_t CrcWord = 0;
    } Mp3;
    // BE_CONFIG_LAME.
    struct {
        uint32_t StructVersion = 0;
        uint32_t StructSize = 0;
        uint32_t SampleRate = 0;
        uint32_t ReSampleRate = 0; // 0: the encoder chooses the output rate
        int32_t Mode = 0;
        uint32_t Bitrate = 0;      // kbit/s; with VBR the least
        uint32_t MaxBitrate = 0;   // with VBR the most, 0 for the encoder's choice
        int32_t PresetQuality = LQP_NORMAL_QUALITY;
        // A wish only: the output rate decides the MPEG version, since each
        // version carries only its own three rates.
        uint32_t MpegVersion = 1;
        bool Private = false;
        bool CRC = false;
        bool Copyright = false;
        bool Original = false;
        bool WriteVBRHeader = false;
        bool EnableVBR = false;
        int32_t VBRQuality = 4; // 0 (best) to 9
    } Lame;
};

class TLameEncLibrary {
public:
    // The library known by WindowsName, loaded from the program folder or the
    // system search path; nullptr when it or one of its functions is missing.
    static std::shared_ptr<TLameEncLibrary> Load(const QString &WindowsName);
    ~TLameEncLibrary();
    TLameEncLibrary(const TLameEncLibrary &) = delete;
    TLameEncLibrary &operator=(const TLameEncLibrary &) = delete;

    // A stream for Config. Samples: 16-bit values (both channels counted) a
    // chunk takes; BufferSize: the output room each call needs, the
    // encoder's worst case for a chunk. Streams stay usable while they are
    // open, even after this object is gone.
    BE_ERR beInitStream(const BE_CONFIG *Config, uint32_t *Samples, uint32_t *BufferSize, HBE_STREAM *Stream);
    // Encodes Samples 16-bit values (at most a chunk) into Output, which has
    // room for BufferSize bytes; OutBytes gets the bytes written.
    BE_ERR beEncodeChunk(HBE_STREAM Stream, uint32_t Samples, const int16_t *Input, uint8_t *Output,
                         uint32_t *OutBytes);
    // The bytes the encoder still holds (room: BufferSize).
    BE_ERR beDeinitStream(HBE_STREAM Stream, uint8_t *Output, uint32_t *OutBytes);
    // After beDeinitStream: the info frame to write over the stream's first
    // frame, which counts the frames and bytes and tells the encoder's delay
    // and padding. OutBytes 0 when the stream has none (not asked for, or
    // its frames too small to hold one); BE_ERR_BUFFER_TOO_SMALL when Room
    // does not hold it.
    BE_ERR beInfoTag(HBE_STREAM Stream, uint8_t *Output, uint32_t Room, uint32_t *OutBytes);
    BE_ERR beCloseStream(HBE_STREAM Stream);
    // The encoder's version text.
    QString beVersion() const;

    struct TApi;

private:
    explicit TLameEncLibrary(std::shared_ptr<const TApi> Api);

    std::shared_ptr<const TApi> FApi;
};
