#pragma once
// Wave format records exactly as RIFF files and the compression layer store
// them: little-endian, packed, 18 bytes plus cbSize extra bytes.

#include <bit>
#include <cstdint>
#include <cstring>

// Records and samples are used in place, as the files hold them.
static_assert(std::endian::native == std::endian::little);

constexpr uint16_t WAVE_FORMAT_PCM = 0x0001;
constexpr uint16_t WAVE_FORMAT_ADPCM = 0x0002; // MS ADPCM
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 0x0003;
constexpr uint16_t WAVE_FORMAT_ALAW = 0x0006;
constexpr uint16_t WAVE_FORMAT_MULAW = 0x0007;
constexpr uint16_t WAVE_FORMAT_IMA_ADPCM = 0x0011;
constexpr uint16_t WAVE_FORMAT_GSM610 = 0x0031;
constexpr uint16_t WAVE_FORMAT_MPEGLAYER3 = 0x0055;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

#pragma pack(push, 1)

struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};

struct TGuid {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    bool operator==(const TGuid &Other) const { return std::memcmp(this, &Other, sizeof(TGuid)) == 0; }
};

struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    uint16_t wValidBitsPerSample; // also wSamplesPerBlock for block-coded formats
    uint32_t dwChannelMask;
    TGuid SubFormat;
};

#pragma pack(pop)

static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);

// Sub-format ids of the extensible record: the plain format tag in the first
// field, then the fixed base of every audio sub-format.
constexpr TGuid KSDATAFORMAT_SUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr TGuid KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The largest extra data a format record carries, and the whole record.
constexpr int WAVEFORMAT_MAX_EXTRA = 512;
constexpr int WAVEFORMAT_RECORD_SIZE = 18 + WAVEFORMAT_MAX_EXTRA;

// A format record with room for the largest extra data; zero-filled.
union TWaveFormatRecord {
    uint8_t Bytes[WAVEFORMAT_RECORD_SIZE];
    WAVEFORMATEX Ex;
    WAVEFORMATEXTENSIBLE Extensible;

    TWaveFormatRecord() { Clear(); }
    void Clear() { std::memset(Bytes, 0, sizeof(Bytes)); }
    // 18 + cbSize, at most the record's size.
    int Length() const
    {
        const int n = 18 + Ex.cbSize;
        return n > WAVEFORMAT_RECORD_SIZE ? WAVEFORMAT_RECORD_SIZE : n;
    }
    // Copies a record of 18 + cbSize bytes; extra data beyond the room is cut.
    void Assign(const WAVEFORMATEX *Format)
    {
        Clear();
        if (Format) {
            const int n = 18 + Format->cbSize;
            std::memcpy(Bytes, Format, n > WAVEFORMAT_RECORD_SIZE ? WAVEFORMAT_RECORD_SIZE : n);
        }
    }
    // The first word of the extra data: samples per block for block-coded formats.
    uint16_t ExtraWord() const { return static_cast<uint16_t>(Bytes[18] | Bytes[19] << 8); }
};

static_assert(sizeof(TWaveFormatRecord) == WAVEFORMAT_RECORD_SIZE);
