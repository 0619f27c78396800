/*
 * Serves the decoded frames of an ADPCM payload one at a time. Open lets the base class read the
 * file header, then limits the frame count to what the blocks can supply and resets the cache.
 * ReadSample passes FPosition to Fetch, which turns a frame number into a block number, and picks
 * the sample out of the returned entry. FFramesPerBlock must be set before Fetch runs, since it
 * divides by it.
 */
#include "wavedata/formats/WavLoadKlsAdPcm.h"

#include "wavedata/formats/KlsAdPcm.h"
#include "wavedata/formats/mp3id3.h"

#include <QFile>

#include <algorithm>

TWavLoadKlsAdPcm::TWavLoadKlsAdPcm(QObject *AOwner) : TWavLoadKls(AOwner)
{
    FFormatType = 2;
}

void TWavLoadKlsAdPcm::Close()
{
    // An empty entry spans -1 to -1, and ReadSample turns negative positions away before they
    // reach Fetch.
    for (TEntry &entry : FEntries)
        entry.First = entry.Last = -1;
    FPosition = 0;
    TWavLoadKls::Close();
}

bool TWavLoadKlsAdPcm::Open(const QString &FileName)
{
    if (!TWavLoadKls::Open(FileName))
        return false;
    if (FFormatType != 2) {
        Close();
        // Stored after Close, so nothing Close does can overwrite the error.
        FLastError = TWavError::Format;
        return false;
    }
    // The block layout follows from the channels alone.
    FFramesPerBlock = FStereo ? AdPcmStereoBlockFrames : AdPcmMonoBlockFrames;
    const int64_t payload =
        GetFileSize() - FDataOffset - (FID3v1->Enabled() ? TMP3ID3v1::RecordSize : 0);
    // The division drops a partial last block: a payload of 2.5 blocks counts as 2.
    const int64_t blocks = std::max<int64_t>(0, payload) / AdPcmBlockBytes;
    FNumSamples = std::min(FNumSamples, blocks * FFramesPerBlock);
    if (FNumSamples <= 0) {
        Close();
        FLastError = TWavError::Format;
        return false;
    }
    for (TEntry &entry : FEntries) {
        entry.First = entry.Last = -1;
        entry.Stamp = 0;
    }
    FCurrent = 0;
    FCounter = 0;
    FPosition = 0;
    return true;
}

const TWavLoadKlsAdPcm::TEntry *TWavLoadKlsAdPcm::Fetch(int64_t Frame)
{
    // A hit here needs no new stamp, because the current entry received the highest one when it
    // became current.
    TEntry *current = &FEntries[FCurrent];
    if (Frame >= current->First && Frame <= current->Last)
        return current;
    for (int i = 0; i < EntryCount; ++i) {
        if (Frame >= FEntries[i].First && Frame <= FEntries[i].Last) {
            FCurrent = i;
            FEntries[i].Stamp = ++FCounter;
            return &FEntries[i];
        }
    }
    // Stamps 5, 2, 7, 3 choose index 1. After Open the stamps are all 0, so the entries fill from
    // index 0 upwards.
    int victim = 0;
    for (int i = 1; i < EntryCount; ++i) {
        if (FEntries[i].Stamp < FEntries[victim].Stamp)
            victim = i;
    }
    TEntry &entry = FEntries[victim];
    FCurrent = victim;
    entry.Stamp = ++FCounter;
    const int64_t block = Frame / FFramesPerBlock;
    uint8_t bytes[AdPcmBlockBytes];
    const bool decoded = FStream && FStream->seek(FDataOffset + block * AdPcmBlockBytes) &&
                         FStream->read(reinterpret_cast<char *>(bytes), AdPcmBlockBytes) == AdPcmBlockBytes &&
                         (FStereo ? AdPcmDecodeStereoBlock(bytes, entry.Samples)
                                  : AdPcmDecodeMonoBlock(bytes, entry.Samples));
    if (!decoded) {
        // The buffer may be partly overwritten by now, so its old range must not match again.
        entry.First = entry.Last = -1;
        return nullptr;
    }
    entry.First = block * FFramesPerBlock;
    entry.Last = entry.First + FFramesPerBlock - 1;
    return &entry;
}

void TWavLoadKlsAdPcm::ReadSample(TStereoFrame &Frame)
{
    if (FPosition < 0 || FPosition >= FNumSamples) {
        Frame = MakeStereo(0.0f, 0.0f);
        return;
    }
    const TEntry *entry = Fetch(FPosition);
    if (!entry) {
        Frame = MakeStereo(0.0f, 0.0f);
    } else if (FStereo) {
        // Stereo samples lie interleaved: frame 3 of a block is at indices 6 and 7.
        const int16_t *s = entry->Samples + 2 * (FPosition - entry->First);
        Frame = MakeStereo(SmallIntToFloat(s[0]), SmallIntToFloat(s[1]));
    } else {
        const float v = SmallIntToFloat(entry->Samples[FPosition - entry->First]);
        Frame = MakeStereo(v, v);
    }
    // A silent frame advances too, which keeps later blocks at their proper time.
    ++FPosition;
}

int TWavLoadKlsAdPcm::ReadSamples(TStereoFrame *Frames, int Count)
{
    if (FPosition < 0 || FPosition >= FNumSamples || Count <= 0)
        return 0;
    // The minimum is taken in 64 bits, so a long remainder is cut to Count before it is narrowed.
    const int n = static_cast<int>(std::min<int64_t>(Count, FNumSamples - FPosition));
    for (int i = 0; i < n; ++i)
        ReadSample(Frames[i]);
    return n;
}
