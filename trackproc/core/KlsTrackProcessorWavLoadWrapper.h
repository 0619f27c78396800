#pragma once
// A loader over another, already open loader: every operation is passed on,
// while the format type it reports can be set apart (a wave store opened
// over a CD track must see a type of its choosing). The wrapped loader is
// not owned.

#include "wavedata/core/formats/WavFile.h"

class TTrackProcessorWavLoadWrapper : public TWavLoad {
public:
    TTrackProcessorWavLoadWrapper(QObject *Owner, TWavLoad *Loader);
    ~TTrackProcessorWavLoadWrapper() override;

    int64_t GetFileSize() override;
    int64_t GetPosition() override;
    void SetPosition(int64_t Value) override;
    bool Open(const QString &FileName) override;
    void Close() override;
    // Not supported: nullptr.
    TWavLoad *Clone(QObject *AOwner) override;
    int ReadSamples(TStereoFrame *Frames, int Count) override;
    void ReadSample(TStereoFrame &Frame) override;

    // Only the type this wrapper reports changes.
    void OverrideFormatType(TWavFileFormat Value) { FFormatType = Value; }
    void CopyFormat();
    // The loader passed on to.
    TWavLoad *Loader() const { return FLoader; }

private:
    TWavLoad *FLoader;
};
