#pragma once
// Minimal concrete loader and saver over the base classes, so the shared
// buffer and data-region logic can be tested without any file format.

#include "wavedata/core/formats/WavFile.h"

// Reads a raw file: the data region starts at DataOffset, one block is
// BlockAlign bytes, every byte is one frame.
class TRawTestLoad : public TWavLoad {
public:
    explicit TRawTestLoad(int64_t DataOffset = 0, int32_t BlockAlign = 1, QObject *AOwner = nullptr)
        : TWavLoad(AOwner), FOffset(DataOffset), FAlign(BlockAlign) {}
    ~TRawTestLoad() override { TRawTestLoad::Close(); }

    bool Open(const QString &FileName) override
    {
        Close();
        if (!OpenInputFile(FileName))
            return false;
        FDataOffset = FOffset;
        FBlockAlign = FAlign;
        FNumSamples = GetFileSize() - FOffset;
        return true;
    }
    int64_t GetPosition() override { return FPos; }
    void SetPosition(int64_t Value) override { FPos = Value; }
    TWavLoad *Clone(QObject *AOwner) override
    {
        auto *twin = new TRawTestLoad(FOffset, FAlign, AOwner);
        if (!FileName().isEmpty() && !twin->Open(FileName())) {
            delete twin;
            return nullptr;
        }
        return twin;
    }
    int ReadSamples(TStereoFrame *, int) override { return 0; }
    void ReadSample(TStereoFrame &Frame) override { Frame = MakeStereo(0, 0); }

private:
    int64_t FOffset;
    int32_t FAlign;
    int64_t FPos = 0;
};

// Writes every frame as one byte (the left value x 100) through the buffer.
class TRawTestSave : public TWavSave {
public:
    using TWavSave::TWavSave;
    ~TRawTestSave() override { TRawTestSave::Close(); }

    bool Open(const QString &FileName) override { return CreateOutputFile(FileName); }
    void Close() override
    {
        CloseOutputFile();
        TWavSave::Close();
    }
    bool WriteSample(const TStereoFrame &Frame) override
    {
        const uint8_t b = static_cast<uint8_t>(Frame.Left * 100);
        return WriteBuffer(&b, 1) == 1;
    }
    bool WriteSamples(const TStereoFrame *Frames, int Count) override
    {
        for (int i = 0; i < Count; ++i)
            if (!WriteSample(Frames[i]))
                return false;
        return true;
    }
};
