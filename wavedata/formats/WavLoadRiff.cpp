/*
 * Finds the format record and the sample data in a RIFF file and derives from them the frame count
 * and the mask of valid bits. The base Open does this for the readers here; the PCM and float
 * readers call it first, refuse what they cannot decode, and then set up FCache with the stream,
 * the data offset and the sample coding. A refused file is closed before the error is stored.
 */
#include "wavedata/formats/WavLoadRiff.h"

#include <QFile>

#include <cstring>

namespace {

uint32_t le32(const uint8_t *p)
{
    // Each byte is widened before the shift, so a top byte of 0x80 or more does not overflow a
    // signed int. The result does not depend on the host's byte order.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool readExact(QIODevice &Stream, void *Dest, int64_t Len)
{
    // A short read counts as a failure, so callers never work on a half-filled buffer.
    return Stream.read(static_cast<char *>(Dest), Len) == Len;
}

} // namespace

bool TWavLoadRiff::IsFormat(uint16_t Tag, const TGuid &Guid) const
{
    if (FFormatType == Tag)
        return true;
    // The sub-format has a meaning in extensible records alone, hence the tag test first.
    return FFormatType == WAVE_FORMAT_EXTENSIBLE && FFormat.Extensible.SubFormat == Guid;
}

void TWavLoadRiff::Close()
{
    FValidBitsMask = 0;
    FDataSize = 0;
    TWavLoad::Close();
}

bool TWavLoadRiff::Open(const QString &FileName)
{
    Close();
    FFormat.Clear();
    // All bits count as valid until an extensible record says otherwise. This has to follow Close,
    // which zeroes the mask.
    FValidBitsMask = 0xFFFFFFFFu;
    if (!OpenInputFile(FileName)) {
        Close();
        return false;
    }
    auto fail = [this] {
        Close();
        FLastError = TWavError::Format;
        return false;
    };
    QIODevice &in = *FStream;

    uint8_t head[12];
    if (!readExact(in, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return fail();

    const int64_t fileSize = GetFileSize();
    int64_t pos = 12;
    bool haveFmt = false, haveData = false;
    uint32_t factCount = 0;
    int64_t dataStart = 0;
    uint32_t dataSize = 0;
    // Stops once both chunks are known, in either order, so a fact chunk behind them is not seen.
    // A 16-byte format chunk at 12 puts the next chunk at 12 + 8 + 16 = 36.
    while (!(haveFmt && haveData)) {
        uint8_t chunk[8];
        if (pos >= fileSize || !in.seek(pos) || !readExact(in, chunk, 8))
            return fail();
        const uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // A plain 16-byte record has no cbSize; anything shorter describes no samples.
            if (size < 16)
                return fail();
            // A repeated format chunk starts from a cleared record and leaves nothing of the
            // earlier one.
            FFormat.Clear();
            if (!readExact(in, FFormat.Bytes, size >= 18 ? 18 : 16))
                return fail();
            const uint16_t tag = FFormat.Ex.wFormatTag;
            if (tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT)
                FFormat.Ex.cbSize = 0;
            else if (FFormat.Ex.cbSize > 0) {
                // The limit keeps the read inside the record's buffer.
                if (FFormat.Ex.cbSize > WAVEFORMAT_MAX_EXTRA || !readExact(in, FFormat.Bytes + 18, FFormat.Ex.cbSize))
                    return fail();
            }
            haveFmt = true;
        } else if (std::memcmp(chunk, "fact", 4) == 0) {
            uint8_t count[4];
            if (!readExact(in, count, 4))
                return fail();
            factCount = le32(count);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            dataStart = pos + 8;
            dataSize = size;
            haveData = true;
        }
        // Chunks of odd size are followed by a pad byte.
        pos += 8 + int64_t(size) + (size & 1);
    }

    const WAVEFORMATEX &fmt = FFormat.Ex;
    if (fmt.nChannels == 0)
        return fail();
    FDataOffset = dataStart;
    // A data chunk that claims more than the file holds (a recording cut off)
    // counts only what is there.
    FDataSize = std::max<int64_t>(0, std::min<int64_t>(dataSize, fileSize - dataStart));
    FFormatType = fmt.wFormatTag;
    FExtensible = fmt.wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    FFrequency = static_cast<int32_t>(fmt.nSamplesPerSec);
    FStereo = fmt.nChannels > 1;
    FBitsPerSample = fmt.wBitsPerSample;
    FBlockAlign = fmt.nBlockAlign;

    if (FFormatType == WAVE_FORMAT_PCM || FFormatType == WAVE_FORMAT_IEEE_FLOAT
        || FFormatType == WAVE_FORMAT_EXTENSIBLE) {
        FSamplesPerBlock = 1;
        const int64_t frames = FDataSize / (int64_t(fmt.nChannels) * PcmSampleBytes(FBitsPerSample));
        // A fact count can shorten the data but not extend it; 0 stands for no fact chunk.
        FNumSamples = factCount != 0 ? std::min<int64_t>(factCount, frames) : frames;
    } else {
        FSamplesPerBlock = FFormat.ExtraWord();
        // The data size alone does not give the frames of a compressed payload, so without a fact
        // count the file is refused below.
        FNumSamples = factCount;
    }

    const int valid = FFormat.Extensible.wValidBitsPerSample;
    // These bounds also keep the shift below 32, where it would be undefined.
    if (FExtensible && valid > 0 && valid < FBitsPerSample && FBitsPerSample <= 32) {
        // The spare low bits of each sample, as they lie in a top-aligned 32-bit word.
        const uint32_t spare = (1u << (FBitsPerSample - valid)) - 1;
        // 20 valid bits in a 3-byte sample give spare 0xF, shifted by 8 to 0xF00, so the mask is
        // 0xFFFFF0FF. 24 valid bits in 4 bytes give 0xFFFFFF00.
        FValidBitsMask = ~(spare << (32 - 8 * PcmSampleBytes(FBitsPerSample)));
    }

    if (FNumSamples <= 0)
        return fail();
    return true;
}

bool TWavLoadRiffPCM::Open(const QString &FileName)
{
    if (!TWavLoadRiff::Open(FileName))
        return false;
    // Wider integer samples than 32 bits would be read as garbage.
    if (!IsFormat(WAVE_FORMAT_PCM, KSDATAFORMAT_SUBTYPE_PCM) || FBitsPerSample < 1 || FBitsPerSample > 32) {
        Close();
        FLastError = TWavError::Format;
        return false;
    }
    // The cache gets a bare pointer to the stream, which this loader goes on owning.
    FCache.Setup(FStream.get(), FDataOffset, TWavBlockCache::PcmCoding(FBitsPerSample), Channels(), FValidBitsMask);
    return true;
}

bool TWavLoadRiffFloat::Open(const QString &FileName)
{
    if (!TWavLoadRiff::Open(FileName))
        return false;
    FFloat = true;
    // 64-bit float data is not read.
    if (!IsFormat(WAVE_FORMAT_IEEE_FLOAT, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) || FBitsPerSample != 32) {
        Close();
        FLastError = TWavError::Format;
        return false;
    }
    FCache.Setup(FStream.get(), FDataOffset, TSampleCoding::Float32, Channels());
    return true;
}
