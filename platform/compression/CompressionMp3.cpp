// MPEG layer 3 inside RIFF files: frames decoded by libmpg123 and encoded by
// libmp3lame, through the suite's MP3 decoder and encoder layers. The bytes
// of the data chunk are a plain frame stream (block align 1); which bytes
// form a frame is found by our own header parsing, so that a stream converts
// whole frames, each into all its samples, and chunks of it start on frame
// boundaries. Each library is loaded on first use by its own name; without
// it this driver decodes or encodes nothing and the others go on.
#include "platform/compression/CompressionDriver.h"
#include "platform/lame/LameEnc.h"
#include "platform/mpg123/Mp3Dec.h"
#include "platform/mpg123/Mp3Header.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// The extra data of the format: id, padding flags, nominal frame bytes,
// frames per block, codec delay.
constexpr int ExtraBytes = 12;
constexpr uint16_t MpegLayer3Id = 1;

std::shared_ptr<TMp3DecLibrary> decoderLibrary()
{
    static std::once_flag once;
    static std::shared_ptr<TMp3DecLibrary> library;
    std::call_once(once, [] {
        library = TMp3DecLibrary::Load("libmpg123.so.0");
        if (library && library->mp3decInit() != 0)
            library.reset();
    });
    return library;
}

std::shared_ptr<TLameEncLibrary> encoderLibrary()
{
    static std::once_flag once;
    static std::shared_ptr<TLameEncLibrary> library;
    std::call_once(once, [] { library = TLameEncLibrary::Load("libmp3lame.so.0"); });
    return library;
}

// MPEG version of a rate (0 when no version carries it) and the samples of
// its layer 3 frames.
int versionOf(uint32_t Rate)
{
    switch (Rate) {
    case 32000: case 44100: case 48000:
        return 1;
    case 16000: case 22050: case 24000:
        return 2;
    case 8000: case 11025: case 12000:
        return 25;
    default:
        return 0;
    }
}

int samplesPerFrame(uint32_t Rate)
{
    return versionOf(Rate) == 1 ? 1152 : 576;
}

bool isMp3(const WAVEFORMATEX &f)
{
    return f.wFormatTag == WAVE_FORMAT_MPEGLAYER3 && (f.nChannels == 1 || f.nChannels == 2)
           && versionOf(f.nSamplesPerSec) != 0 && f.nAvgBytesPerSec > 0;
}

// The bit rates a version offers in its standard formats (kbit/s).
std::vector<int> standardBitrates(int Version)
{
    if (Version == 1)
        return {64, 96, 128, 160, 192, 256, 320};
    if (Version == 2)
        return {32, 48, 64, 96, 128, 160};
    return {8, 16, 24, 32};
}

// Whether layer 3 of the rate's version has this bit rate.
bool validBitrate(uint32_t Rate, int Kbps)
{
    static const int mpeg1[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int mpeg2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    if (versionOf(Rate) == 1)
        return std::find(std::begin(mpeg1), std::end(mpeg1), Kbps) != std::end(mpeg1);
    return std::find(std::begin(mpeg2), std::end(mpeg2), Kbps) != std::end(mpeg2);
}

int kbpsOf(const WAVEFORMATEX &f)
{
    return int(f.nAvgBytesPerSec / 125);
}

// Bytes of a frame without padding at this rate and bit rate.
int nominalFrameBytes(uint32_t Rate, int Kbps)
{
    return int((versionOf(Rate) == 1 ? 144000 : 72000) * int64_t(Kbps) / Rate);
}

TWaveFormatRecord makeFormat(int Channels, uint32_t Rate, int Kbps)
{
    const int block = nominalFrameBytes(Rate, Kbps);
    // The padding flag 0 says frames are padded as the standard has it.
    std::vector<uint8_t> extra = {uint8_t(MpegLayer3Id), 0, 0, 0, 0, 0, uint8_t(block), uint8_t(block >> 8), 1, 0, 0, 0};
    return acmformat::Make(WAVE_FORMAT_MPEGLAYER3, Channels, int(Rate), 0, 1, Kbps * 125, extra);
}

// ---------------------------------------------------------------- decoding

class TMp3Decoder : public TCompressionCodec {
public:
    TMp3Decoder(std::shared_ptr<TMp3DecLibrary> Library, const WAVEFORMATEX &Format)
        : TCompressionCodec(1, samplesPerFrame(Format.nSamplesPerSec) * Format.nChannels * 2), FLibrary(std::move(Library)),
          FChannels(Format.nChannels), FSamples(samplesPerFrame(Format.nSamplesPerSec))
    {
        if (Format.cbSize >= ExtraBytes)
            FNominal = acmformat::ExtraWord(Format, 3);
        if (FNominal <= 0)
            FNominal = int(int64_t(Format.nAvgBytesPerSec) * FSamples / Format.nSamplesPerSec);
        FNominal = std::max(FNominal, 24); // the shortest frame of all
        FFrame.resize(size_t(FSamples) * 2);
        Reset();
    }
    ~TMp3Decoder() override { FLibrary->mp3decClose(FHandle); }

    void Reset() override
    {
        FLibrary->mp3decClose(FHandle);
        FHandle = FLibrary->mp3decOpen();
        FChained = true;
    }

    void Convert(const uint8_t *, uint8_t *, int) override {}

    uint64_t StreamSize(uint64_t Input, bool Destination) const override
    {
        const uint64_t frameBytes = uint64_t(DestUnit());
        if (Destination)
            return Input / frameBytes * uint64_t(FNominal);
        return (Input / uint64_t(FNominal) + 1) * frameBytes;
    }

    void ConvertBytes(const uint8_t *Source, uint32_t SourceLength, uint8_t *Dest, uint32_t DestLength, bool,
                      uint32_t &SourceUsed, uint32_t &DestUsed) override
    {
        const int64_t size = SourceLength;
        int64_t p = 0;
        DestUsed = 0;
        for (;;) {
            TMp3FrameInfo info;
            const int64_t at = FindMp3Frame(Source, size, p, FChained ? p : -1, info);
            if (at < 0) {
                // Junk to the end; the last bytes may begin a header.
                p = std::max(p, size - 3);
                FChained = false;
                break;
            }
            if (at != p)
                FChained = false;
            if (at + info.FrameLength > size || DestLength - DestUsed < uint32_t(DestUnit())) {
                p = at; // the rest of the frame, or room for it, comes with the next call
                break;
            }
            DecodeFrame(Source + at, info, Dest + DestUsed);
            DestUsed += uint32_t(DestUnit());
            p = at + info.FrameLength;
            FChained = true;
        }
        SourceUsed = uint32_t(p);
    }

private:
    // One frame into exactly the samples of one frame of the stream's
    // channels; silence where it cannot be decoded, and a fresh decoder.
    void DecodeFrame(const uint8_t *Frame, const TMp3FrameInfo &Info, uint8_t *Out)
    {
        const int bytes = FLibrary->mp3decProcess(FHandle, Frame, Info.FrameLength, FFrame.data(),
                                                  int(FFrame.size() * 2));
        const int frames = std::min(FSamples, bytes < 0 ? 0 : bytes / (2 * Info.Channels));
        auto *o = reinterpret_cast<int16_t *>(Out);
        for (int i = 0; i < frames; ++i) {
            const int16_t l = FFrame[size_t(i) * Info.Channels];
            const int16_t r = Info.Channels == 2 ? FFrame[size_t(i) * 2 + 1] : l;
            if (FChannels == 2) {
                o[2 * i] = l;
                o[2 * i + 1] = r;
            } else {
                o[i] = int16_t((l + r) >> 1);
            }
        }
        std::fill(o + frames * FChannels, o + FSamples * FChannels, int16_t(0));
        if (bytes < 0) {
            FLibrary->mp3decClose(FHandle);
            FHandle = FLibrary->mp3decOpen();
        }
    }

    std::shared_ptr<TMp3DecLibrary> FLibrary;
    TMp3DecHandle FHandle = 0;
    int FChannels;
    int FSamples;
    int FNominal = 0;
    bool FChained = true;
    std::vector<int16_t> FFrame;
};

// ---------------------------------------------------------------- encoding

class TMp3Encoder : public TCompressionCodec {
public:
    // Chunks of one frame of samples; room for the encoder's worst case of a
    // chunk (the encoder layer reports the same). The encoder itself starts
    // with the first conversion, so that asking which formats convert is cheap.
    TMp3Encoder(std::shared_ptr<TLameEncLibrary> Library, const WAVEFORMATEX &Format)
        : TCompressionCodec(samplesPerFrame(Format.nSamplesPerSec) * Format.nChannels * 2,
                    (samplesPerFrame(Format.nSamplesPerSec) * Format.nChannels * 5 + 3) / 4 + 7200),
          FLibrary(std::move(Library)), FFrameBytes(uint32_t(Format.nChannels * 2))
    {
        FConfig.ConfigType = BE_CONFIG_LAME;
        FConfig.Lame.SampleRate = Format.nSamplesPerSec;
        FConfig.Lame.ReSampleRate = Format.nSamplesPerSec;
        FConfig.Lame.Mode = Format.nChannels == 2 ? BE_MP3_MODE_JSTEREO : BE_MP3_MODE_MONO;
        FConfig.Lame.Bitrate = uint32_t(kbpsOf(Format));
        FConfig.Lame.Original = true;
    }
    ~TMp3Encoder() override { Reset(); }

    void Reset() override
    {
        if (FStream)
            FLibrary->beCloseStream(FStream);
        FStream = 0;
    }

    void Convert(const uint8_t *, uint8_t *, int) override {}

    // A chunk of samples needs the encoder's worst case of room, and the end
    // of a run that much again for what the encoder still holds.
    uint64_t StreamSize(uint64_t Input, bool Destination) const override
    {
        const uint64_t chunk = uint64_t(SourceUnit()), room = uint64_t(DestUnit());
        if (Destination)
            return Input / room > 1 ? (Input / room - 1) * chunk : 0;
        return ((Input + chunk - 1) / chunk + 1) * room;
    }

    void ConvertBytes(const uint8_t *Source, uint32_t SourceLength, uint8_t *Dest, uint32_t DestLength, bool End,
                      uint32_t &SourceUsed, uint32_t &DestUsed) override
    {
        SourceUsed = DestUsed = 0;
        if (!FStream && !StartStream())
            return;
        const uint32_t chunk = uint32_t(SourceUnit()), room = uint32_t(DestUnit());
        const uint32_t keep = End ? room : 0;
        while (SourceUsed < SourceLength && DestLength - DestUsed >= room + keep) {
            uint32_t n = std::min(chunk, SourceLength - SourceUsed);
            n -= n % FFrameBytes;
            if (n == 0 || (n < chunk && !End))
                break; // a partial chunk waits for the rest or for the end
            uint32_t out = 0;
            if (FLibrary->beEncodeChunk(FStream, n / 2, reinterpret_cast<const int16_t *>(Source + SourceUsed),
                                        Dest + DestUsed, &out) != BE_ERR_SUCCESSFUL)
                break;
            SourceUsed += n;
            DestUsed += out;
        }
        if (End && SourceLength - SourceUsed < FFrameBytes && DestLength - DestUsed >= room) {
            uint32_t out = 0;
            if (FLibrary->beDeinitStream(FStream, Dest + DestUsed, &out) == BE_ERR_SUCCESSFUL)
                DestUsed += out;
            SourceUsed = SourceLength;
            Reset();
        }
    }

private:
    bool StartStream()
    {
        uint32_t samples = 0, room = 0;
        if (FLibrary->beInitStream(&FConfig, &samples, &room, &FStream) != BE_ERR_SUCCESSFUL)
            return false;
        if (samples * 2 != uint32_t(SourceUnit()) || room > uint32_t(DestUnit())) {
            Reset();
            return false;
        }
        return true;
    }

    std::shared_ptr<TLameEncLibrary> FLibrary;
    BE_CONFIG FConfig;
    uint32_t FFrameBytes;
    HBE_STREAM FStream = 0;
};

// ---------------------------------------------------------------- driver

class TMp3Driver : public TCompressionDriver {
public:
    void Describe(COMPRESSIONDRIVERDETAILS &Details) const override
    {
        acmformat::Describe(Details, COMPRESSION_MID_OWN, 5, COMPRESSIONDRIVERDETAILS_SUPPORTF_CODEC, "MPEG Layer-3",
                            "MPEG Layer-3 Audio CODEC",
                            "Decodes MPEG audio layer 3 and encodes 16-bit PCM into it.");
    }

    std::vector<TCompressionFormatTag> Tags() const override { return {{WAVE_FORMAT_MPEGLAYER3, "MPEG Layer-3"}}; }

    // Formats to choose are offered only where they can be written.
    std::vector<TWaveFormatRecord> Formats(uint16_t Tag) const override
    {
        std::vector<TWaveFormatRecord> out;
        if (Tag != WAVE_FORMAT_MPEGLAYER3 || !encoderLibrary())
            return out;
        for (uint32_t rate : {8000u, 11025u, 16000u, 22050u, 24000u, 32000u, 44100u, 48000u})
            for (int channels : {1, 2})
                for (int kbps : standardBitrates(versionOf(rate)))
                    out.push_back(makeFormat(channels, rate, kbps));
        return out;
    }

    bool Knows(const WAVEFORMATEX &Format) const override { return isMp3(Format); }

    std::unique_ptr<TCompressionCodec> Open(const WAVEFORMATEX &Source, const WAVEFORMATEX &Dest) const override
    {
        switch (acmformat::Direction(Source, Dest, isMp3)) {
        case acmformat::TCompressionDirection::Decode:
            if (auto library = decoderLibrary())
                return std::make_unique<TMp3Decoder>(std::move(library), Source);
            return nullptr;
        case acmformat::TCompressionDirection::Encode:
            if (!validBitrate(Dest.nSamplesPerSec, kbpsOf(Dest)) || Dest.nAvgBytesPerSec % 125 != 0)
                return nullptr;
            if (auto library = encoderLibrary())
                return std::make_unique<TMp3Encoder>(std::move(library), Dest);
            return nullptr;
        default:
            return nullptr;
        }
    }

    std::string FormatName(const WAVEFORMATEX &Format) const override
    {
        return std::to_string(kbpsOf(Format)) + " kBit/s, " + std::to_string(Format.nSamplesPerSec) + " Hz, "
               + (Format.nChannels == 1 ? "Mono" : "Stereo");
    }
};

} // namespace

std::unique_ptr<TCompressionDriver> MakeMp3Driver()
{
    return std::make_unique<TMp3Driver>();
}
