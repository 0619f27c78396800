#pragma once
// Reader of ".kls" files with the own 4-bit ADPCM payload (format 2). Every
// block decodes on its own, so a seek costs one block; four decoded blocks
// are kept, the least recently used one refilled.

#include "wavedata/formats/WavLoadKls.h"

#include <cstdint>

class TWavLoadKlsAdPcm : public TWavLoadKls {
public:
    explicit TWavLoadKlsAdPcm(QObject *AOwner = nullptr);
    ~TWavLoadKlsAdPcm() override { TWavLoadKlsAdPcm::Close(); }

    // Refuses other payload formats. A file cut short counts the frames of
    // the whole blocks it holds.
    bool Open(const QString &FileName) override;
    void Close() override;
    TWavLoad *Clone(QObject *AOwner) override { return CloneLoader(*this, AOwner); }

    int64_t GetPosition() override { return FPosition; }
    void SetPosition(int64_t Value) override { FPosition = Value; }
    // A block that cannot be read or decoded reads as silence.
    int ReadSamples(TStereoFrame *Frames, int Count) override;
    void ReadSample(TStereoFrame &Frame) override;

private:
    struct TEntry {
        uint32_t Stamp = 0;
        int64_t First = -1;
        int64_t Last = -1;
        int16_t Samples[2048];
    };
    static constexpr int EntryCount = 4;

    // The entry holding frame Frame, decoding its block when needed; nullptr
    // when the block cannot be read.
    const TEntry *Fetch(int64_t Frame);

    int64_t FPosition = 0;
    int FFramesPerBlock = 0;
    TEntry FEntries[EntryCount];
    int FCurrent = 0;
    uint32_t FCounter = 0;
};
