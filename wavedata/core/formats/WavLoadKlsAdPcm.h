#pragma once
// Reader of ".kls" files with the own 4-bit ADPCM payload (format 2). Every
// block decodes on its own, so a seek costs one block; four decoded blocks
// are kept, the least recently used one refilled.

#include "wavedata/core/formats/KlsAdPcm.h"
#include "wavedata/core/formats/WavDecodedCache.h"
#include "wavedata/core/formats/WavLoadKls.h"

#include <cstdint>

class TWavLoadKlsAdPcm : public TWavLoadDecoded<TWavLoadKls> {
public:
    explicit TWavLoadKlsAdPcm(QObject *AOwner = nullptr);
    ~TWavLoadKlsAdPcm() override { TWavLoadKlsAdPcm::Close(); }

    // Refuses other payload formats. A file cut short counts the frames of
    // the whole blocks it holds.
    bool Open(const QString &FileName) override;
    void Close() override;
    TWavLoad *Clone(QObject *AOwner) override { return CloneLoader(*this, AOwner); }

protected:
    // A block that cannot be read or decoded reads as silence.
    TStereoFrame FrameAt(int64_t Frame) override;

private:
    struct TBlock {
        int16_t Samples[2048]; // 2042 mono samples or 1019 stereo frames
    };
    using TCache = TWavDecodedCache<TBlock>;

    // The entry holding frame Frame, decoding its block when needed; nullptr
    // when the block cannot be read.
    const TCache::TEntry *Fetch(int64_t Frame);

    int FFramesPerBlock = 0;
    TCache FCache;
};
