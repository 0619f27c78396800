#pragma once
// Reader of the own ".kls" container: an optional ID3v2 tag, a 128-byte
// header, the payload, an optional ID3v1 tag. TWavLoadKls reads the tags and
// the header; the payload classes decode. TWavLoadKlsPcm reads PCM payloads
// and opens any format number, so a caller can look at FormatType and reopen
// the file with the ADPCM or UAC reader.
//
// A payload reader derives from TWavLoadKls, calls its Open, then finds the
// header fields in the properties, the raw header in Header() and the first
// payload byte at DataStart().

#include "wavedata/core/formats/WavBlockCache.h"

class TMP3ID3v1;
class TMP3ID3v2;

// Header layout, shared by the reader and the writer.
namespace KlsHeader {
constexpr int Size = 128;
constexpr char Magic[] = "KLARISONIC";
constexpr int Format = 16;      // u16: 1 PCM, 2 ADPCM, 3 UAC
constexpr int Channels = 18;    // u16
constexpr int Rate = 20;        // u16: the rate field holds 16 bits
constexpr int Bits = 22;        // u16
constexpr int BlockAlign = 24;  // u16
constexpr int BlockFrames = 26; // u16
constexpr int Frames = 28;      // i32, 0 until the writer closes the file
constexpr int UacFrames = 32;   // u32, UAC payloads only
constexpr int Version = 124;    // u32, 0 until the writer closes the file
constexpr uint32_t CurrentVersion = 0x01000000;
} // namespace KlsHeader

class TWavLoadKls : public TWavLoad {
public:
    explicit TWavLoadKls(QObject *AOwner = nullptr);
    ~TWavLoadKls() override { TWavLoadKls::Close(); }

    // Reads the tags and the header; true when the header holds frames.
    bool Open(const QString &FileName) override;
    void Close() override;

    // Filled by Open; Enabled says whether the file carries the tag.
    TMP3ID3v1 *ID3v1() const { return FID3v1; }
    TMP3ID3v2 *ID3v2() const { return FID3v2; }
    // The header as read (zeros while closed).
    const uint8_t *Header() const { return FHeader; }
    int64_t DataStart() const { return FDataOffset; }

protected:
    // The bytes from the first payload byte to the ID3v1 tag or the end; a
    // file cut short holds only the whole frames or blocks among them.
    int64_t PayloadBytes();
    // Drops an ID3v1 record found among the first AudioBytes payload bytes:
    // a tag lies behind the audio, so those are audio that begin with "TAG".
    void KeepTagBehind(int64_t AudioBytes);

    TMP3ID3v1 *FID3v1;
    TMP3ID3v2 *FID3v2;
    uint8_t FHeader[KlsHeader::Size] = {};
};

class TWavLoadKlsPcm : public TWavLoadCached<TWavLoadKls> {
public:
    using TWavLoadCached::TWavLoadCached;
    bool Open(const QString &FileName) override;
    TWavLoad *Clone(QObject *AOwner) override { return CloneLoader(*this, AOwner); }
};
