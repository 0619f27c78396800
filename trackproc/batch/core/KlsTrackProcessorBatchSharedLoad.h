#pragma once
// A loader over a batch file's shared loader for a wave store (the zoom
// view's): it keeps a position of its own and makes every read one seek
// and read under the file's loader lock, so the store may read at any time
// while the overview and scan threads move the same loader.

#include "wavedata/core/formats/WavFile.h"

class TTrackProcessorBatchWaveFormData;

class TTrackProcessorBatchSharedLoad : public TWavLoad {
public:
    TTrackProcessorBatchSharedLoad(QObject *Owner, TTrackProcessorBatchWaveFormData *Data);
    ~TTrackProcessorBatchSharedLoad() override;

    int64_t GetFileSize() override;
    int64_t GetPosition() override { return FPos; }
    void SetPosition(int64_t Value) override { FPos = Value; }
    // The file is the page's: nothing to open.
    bool Open(const QString &) override { return false; }
    // Not supported: nullptr.
    TWavLoad *Clone(QObject *AOwner) override;
    int ReadSamples(TStereoFrame *Frames, int Count) override;
    void ReadSample(TStereoFrame &Frame) override;

    TTrackProcessorBatchWaveFormData *const Data;

private:
    int64_t FPos = 0;
};
