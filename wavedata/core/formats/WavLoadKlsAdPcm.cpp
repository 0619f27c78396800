/*
 * Decodes ADPCM payloads block by block: Open settles the block layout and usable length, and
 * FrameAt takes single frames from blocks that Fetch decodes and caches. Random access is cheap
 * within a cached block, while a miss costs one seek, one read and one decode.
 */
#include "wavedata/core/formats/WavLoadKlsAdPcm.h"

#include "wavedata/core/formats/KlsAdPcm.h"

#include <QFile>

#include <algorithm>

TWavLoadKlsAdPcm::TWavLoadKlsAdPcm(QObject *AOwner) : TWavLoadDecoded(AOwner)
{
    FFormatType = TWavFileFormat::ADPCM;
}

// The base Open calls this virtual Close first, so blocks cached from the previous file are gone
// before another is read.
void TWavLoadKlsAdPcm::Close()
{
    FCache.Clear();
    FPosition = 0;
    TWavLoadDecoded::Close();
}

bool TWavLoadKlsAdPcm::Open(const QString &FileName)
{
    if (!TWavLoadKls::Open(FileName))
        return false;
    if (FFormatType != TWavFileFormat::ADPCM)
        return RejectFormat();
    // The block layout follows from the channels alone.
    FFramesPerBlock = FStereo ? AdPcmStereoBlockFrames : AdPcmMonoBlockFrames;
    // Rounds up to whole blocks, since a partly used last block is still stored in full: one frame
    // more than a block holds takes two blocks.
    KeepTagBehind((FNumSamples + FFramesPerBlock - 1) / FFramesPerBlock * AdPcmBlockBytes);
    const int64_t blocks = PayloadBytes() / AdPcmBlockBytes;
    FNumSamples = std::min(FNumSamples, blocks * FFramesPerBlock);
    if (FNumSamples <= 0)
        return RejectFormat();
    FCache.Clear();
    FPosition = 0;
    return true;
}

const TWavLoadKlsAdPcm::TCache::TEntry *TWavLoadKlsAdPcm::Fetch(int64_t Frame)
{
    if (const TCache::TEntry *hit = FCache.Find(Frame))
        return hit;
    TCache::TEntry &entry = FCache.Replace();
    const int64_t block = Frame / FFramesPerBlock;
    uint8_t bytes[AdPcmBlockBytes];
    const bool decoded = FStream && FStream->seek(FDataOffset + block * AdPcmBlockBytes) &&
                         FStream->read(reinterpret_cast<char *>(bytes), AdPcmBlockBytes) == AdPcmBlockBytes &&
                         (FStereo ? AdPcmDecodeStereoBlock(bytes, entry.Data.Samples)
                                  : AdPcmDecodeMonoBlock(bytes, entry.Data.Samples));
    if (!decoded)
        return nullptr;
    // Last is inclusive. If a block held 100 frames, frame 250 would lie in block 2, spanning 200
    // to 299.
    entry.First = block * FFramesPerBlock;
    entry.Last = entry.First + FFramesPerBlock - 1;
    return &entry;
}

TStereoFrame TWavLoadKlsAdPcm::FrameAt(int64_t Frame)
{
    const TCache::TEntry *entry = Fetch(Frame);
    if (!entry)
        return MakeStereo(0.0f, 0.0f);
    if (FStereo) {
        // Stereo samples are interleaved, so the sixth frame of a block (offset 5) reads samples
        // 10 and 11.
        const int16_t *s = entry->Data.Samples + 2 * (Frame - entry->First);
        return MakeStereo(SmallIntToFloat(s[0]), SmallIntToFloat(s[1]));
    }
    const float v = SmallIntToFloat(entry->Data.Samples[Frame - entry->First]);
    return MakeStereo(v, v);
}
