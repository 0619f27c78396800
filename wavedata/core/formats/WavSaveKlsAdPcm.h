#pragma once
// Writer of ".kls" files with the own 4-bit ADPCM payload (format 2): frames
// are collected to whole blocks of 1019 (stereo) or 2042 (mono) frames, the
// last block filled with silence; the step index runs on from block to block.

#include "wavedata/core/formats/WavSaveKls.h"

#include <vector>

class TWavSaveKlsAdPcm : public TWavSaveKls {
public:
    explicit TWavSaveKlsAdPcm(QObject *AOwner = nullptr);
    ~TWavSaveKlsAdPcm() override { TWavSaveKlsAdPcm::Close(); }

    bool Open(const QString &FileName) override;
    // Writes the frames held as one block.
    bool Flush() override;
    bool WriteSamples(const TStereoFrame *Frames, int Count) override;
    bool WriteSample(const TStereoFrame &Frame) override;

private:
    std::vector<TStereoFrame> FFrames;
    int FFramesPerBlock = 0;
    // Step indices carried into the next block.
    int FMonoIndex = 0;
    int FLeftIndex = 0;
    int FRightIndex = 0;
};
