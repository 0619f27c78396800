#pragma once
// Inside the compression layer: a driver describes its formats and opens
// codecs; a codec converts whole units (a block of a block-coded format, or
// one sample frame) from one format into the other. New formats join by a
// driver and one line in the driver table of Compression.cpp.

#include "platform/compression/Compression.h"

#include <memory>
#include <string>
#include <vector>

class TCompressionCodec {
public:
    TCompressionCodec(int SourceUnit, int DestUnit) : FSourceUnit(SourceUnit), FDestUnit(DestUnit) {}
    virtual ~TCompressionCodec() = default;

    int SourceUnit() const { return FSourceUnit; }
    int DestUnit() const { return FDestUnit; }
    // A new run begins: forget the state carried from earlier units.
    virtual void Reset() {}
    // Converts Units whole units.
    virtual void Convert(const uint8_t *Source, uint8_t *Dest, int Units) = 0;

    // What a stream conversion asks of the codec; by default whole units.
    // The output a source of Input bytes can give at most (Destination
    // false), or the source whose output fits into Input bytes (true); 0
    // when none.
    virtual uint64_t StreamSize(uint64_t Input, bool Destination) const;
    // Converts what fits of Source into Dest and reports the bytes taken and
    // given. End: the last call of a run, after which the codec gives what it
    // still holds.
    virtual void ConvertBytes(const uint8_t *Source, uint32_t SourceLength, uint8_t *Dest, uint32_t DestLength,
                              bool End, uint32_t &SourceUsed, uint32_t &DestUsed);

private:
    int FSourceUnit;
    int FDestUnit;
};

// A codec of a block-coded format: each block converts on its own.
class TCompressionBlockCodec : public TCompressionCodec {
public:
    using TCompressionCodec::TCompressionCodec;

    void Convert(const uint8_t *Source, uint8_t *Dest, int Units) override
    {
        for (int u = 0; u < Units; ++u, Source += SourceUnit(), Dest += DestUnit())
            ConvertBlock(Source, Dest);
    }

protected:
    // One block: SourceUnit bytes in, DestUnit bytes out.
    virtual void ConvertBlock(const uint8_t *In, uint8_t *Out) = 0;
};

struct TCompressionFormatTag {
    uint16_t Tag;
    const char *Name;
};

class TCompressionDriver {
public:
    virtual ~TCompressionDriver() = default;

    // Names, ids and support flags; the caller fills cbStruct and the counts.
    virtual void Describe(COMPRESSIONDRIVERDETAILS &Details) const = 0;
    virtual std::vector<TCompressionFormatTag> Tags() const = 0;
    // The standard formats of one of its tags, as offered for choosing.
    virtual std::vector<TWaveFormatRecord> Formats(uint16_t Tag) const = 0;
    // True for any well-formed format of its tags, standard or not.
    virtual bool Knows(const WAVEFORMATEX &Format) const = 0;
    // A codec from Source to Dest, or nullptr when this driver cannot convert them.
    virtual std::unique_ptr<TCompressionCodec> Open(const WAVEFORMATEX &Source, const WAVEFORMATEX &Dest) const = 0;
    // The text a list shows for a format this driver knows.
    virtual std::string FormatName(const WAVEFORMATEX &Format) const;
};

// Manufacturer id of our own codec drivers (the PCM converter keeps its own).
constexpr uint16_t COMPRESSION_MID_OWN = 0x4B4C;

// Shared by the drivers.
namespace acmformat {
// A plain record (cbSize 0 for PCM, else Extra.size()).
TWaveFormatRecord Make(uint16_t Tag, int Channels, int Rate, int Bits, int BlockAlign, int AvgBytes,
                       const std::vector<uint8_t> &Extra = {});
// A 16-bit sample or word, little-endian as the wave formats store it.
inline int16_t Get16(const uint8_t *p)
{
    return int16_t(p[0] | p[1] << 8);
}
inline void Put16(uint8_t *p, int v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// Word Index (0, 1, ...) of the extra data behind cbSize; the caller checks cbSize.
uint16_t ExtraWord(const WAVEFORMATEX &Format, int Index);
// 16-bit PCM of the given rate and channels.
bool IsPcm16(const WAVEFORMATEX &Format, int Channels, uint32_t Rate);
// The rates the codec drivers offer.
inline constexpr int CodecRates[] = {8000, 11025, 22050, 44100};
// Which way a codec converts: from its own format (IsOwn) into 16-bit PCM of
// the same rate and channels, or from such PCM into its own format.
enum class TCompressionDirection { None, Decode, Encode };
TCompressionDirection Direction(const WAVEFORMATEX &Source, const WAVEFORMATEX &Dest, bool (*IsOwn)(const WAVEFORMATEX &));
// The standard formats of a 4-bit ADPCM block codec: every codec rate, mono
// and stereo, 256-byte blocks per channel and 11025 Hz; the extra data is the
// samples per block followed by More.
std::vector<TWaveFormatRecord> AdpcmFormats(uint16_t Tag, int (*SamplesPerBlock)(int BlockAlign, int Channels),
                                            const std::vector<uint8_t> &More = {});
// The codec of a 4-bit ADPCM block format (IsOwn), made from its own format:
// blocks of any length decode, but written blocks are always full.
template <class TDecoder, class TEncoder>
std::unique_ptr<TCompressionCodec> OpenAdpcm(const WAVEFORMATEX &Source, const WAVEFORMATEX &Dest,
                                     bool (*IsOwn)(const WAVEFORMATEX &),
                                     int (*MaxSamplesPerBlock)(int BlockAlign, int Channels))
{
    switch (Direction(Source, Dest, IsOwn)) {
    case TCompressionDirection::Decode:
        return std::make_unique<TDecoder>(Source);
    case TCompressionDirection::Encode:
        if (ExtraWord(Dest, 0) != MaxSamplesPerBlock(Dest.nBlockAlign, Dest.nChannels))
            return nullptr;
        return std::make_unique<TEncoder>(Dest);
    default:
        return nullptr;
    }
}
// Fills the naming fields of driver details.
void Describe(COMPRESSIONDRIVERDETAILS &Details, uint16_t Mid, uint16_t Pid, uint32_t Support, const char *ShortName,
              const char *LongName, const char *Features);
// Copies a C string into a fixed field, cut to fit.
void SetText(char *Field, size_t Size, const std::string &Text);
} // namespace acmformat

std::unique_ptr<TCompressionDriver> MakePcmDriver();
std::unique_ptr<TCompressionDriver> MakeG711Driver();
std::unique_ptr<TCompressionDriver> MakeImaAdpcmDriver();
std::unique_ptr<TCompressionDriver> MakeMsAdpcmDriver();
std::unique_ptr<TCompressionDriver> MakeGsmDriver();
std::unique_ptr<TCompressionDriver> MakeMp3Driver();
