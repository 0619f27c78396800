/*
 * Opens a KLS file by reading the ID3v1 and ID3v2 tags, then the header, and leaves FDataOffset at
 * the first payload byte. The PCM reader builds on that base Open, checks the header's frame count
 * against the bytes present and sets up the block cache that serves the samples. Both size helpers
 * depend on FDataOffset and the ID3v1 Enabled flag, so they give right results only after the base
 * Open has succeeded.
 */
#include "wavedata/core/formats/WavLoadKls.h"

#include "wavedata/core/formats/Mp3Id3.h"

#include <QFile>

#include <cstring>

namespace {

// Low byte first: the bytes 0x44 0xAC give 0xAC44, a rate of 44100.
uint16_t u16(const uint8_t *h, int at) { return uint16_t(h[at] | h[at + 1] << 8); }

uint32_t u32(const uint8_t *h, int at)
{
    return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24;
}

} // namespace

TWavLoadKls::TWavLoadKls(QObject *AOwner)
    : TWavLoad(AOwner), FID3v1(new TMP3ID3v1(this)), FID3v2(new TMP3ID3v2(this))
{
}

int64_t TWavLoadKls::PayloadBytes()
{
    const int64_t payload = GetFileSize() - FDataOffset - (FID3v1->Enabled() ? TMP3ID3v1::RecordSize : 0);
    return std::max<int64_t>(0, payload);
}

void TWavLoadKls::KeepTagBehind(int64_t AudioBytes)
{
    // With data at 128 and 4000 audio bytes, audio ends at 4128; in a file of just 4128 bytes, the
    // supposed tag would overlap it and is dropped.
    if (FID3v1->Enabled() && FDataOffset + AudioBytes > GetFileSize() - TMP3ID3v1::RecordSize) {
        FID3v1->Clear();
        FID3v1->SetEnabled(false);
        FID3v1->SetModified(false);
    }
}

void TWavLoadKls::Close()
{
    std::memset(FHeader, 0, sizeof(FHeader));
    FDataOffset = 0;
    TWavLoad::Close();
}

bool TWavLoadKls::Open(const QString &FileName)
{
    Close();
    if (!OpenInputFile(FileName)) {
        Close();
        return false;
    }
    QIODevice &in = *FStream;
    FID3v1->SetEnabled(FID3v1->LoadFromStream(&in));
    in.seek(0);
    const bool v2 = FID3v2->LoadFromStream(&in);
    FID3v2->SetEnabled(v2);
    // The failed tag read may have moved the position, and without a tag the header starts at byte
    // 0.
    if (!v2)
        in.seek(0);

    uint8_t h[KlsHeader::Size];
    const bool magic = in.read(reinterpret_cast<char *>(h), sizeof(h)) == KlsHeader::Size
                       && std::strncmp(reinterpret_cast<const char *>(h), KlsHeader::Magic, sizeof(h)) == 0;
    if (!magic)
        return RejectFormat();
    std::memcpy(FHeader, h, sizeof(h));
    FDataOffset = in.pos();
    FFormatType = FileFormatFromNumber(u16(h, KlsHeader::Format));
    FStereo = u16(h, KlsHeader::Channels) > 1;
    FFrequency = u16(h, KlsHeader::Rate);
    FBitsPerSample = u16(h, KlsHeader::Bits);
    FBlockAlign = u16(h, KlsHeader::BlockAlign);
    FSamplesPerBlock = u16(h, KlsHeader::BlockFrames);
    FNumSamples = int32_t(u32(h, KlsHeader::Frames));
    // Also a file whose writer never finished: its count is still 0.
    if (FNumSamples <= 0)
        return RejectFormat();
    return true;
}

bool TWavLoadKlsPcm::Open(const QString &FileName)
{
    if (!TWavLoadKls::Open(FileName))
        return false;
    if (FFormatType != TWavFileFormat::PCM) {
        // Another payload: the caller reopens it with its reader.
        FCache.Setup(FStream.get(), FDataOffset, TWavBlockCache::PcmCoding(FBitsPerSample), FStereo ? 2 : 1);
        return true;
    }
    const int stride = PcmSampleBytes(FBitsPerSample) * (FStereo ? 2 : 1);
    // Must precede PayloadBytes, which subtracts the record size while the tag is still enabled.
    KeepTagBehind(FNumSamples * stride);
    // A file cut short counts only the frames it holds.
    FNumSamples = std::min<int64_t>(FNumSamples, PayloadBytes() / stride);
    if (FNumSamples <= 0)
        return RejectFormat();
    FCache.Setup(FStream.get(), FDataOffset, TWavBlockCache::PcmCoding(FBitsPerSample), FStereo ? 2 : 1);
    return true;
}
