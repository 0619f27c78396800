#pragma once
// Test double: a source whose disk fails. It reads a real WAV through the
// RIFF reader, but the next ReadSamples calls that the test arms deliver
// nothing, as a read error of the medium would.

#include "wavedata/core/formats/WavLoadRiff.h"

class TFailingLoad : public TWavLoad {
public:
    explicit TFailingLoad(QObject *AOwner = nullptr) : TWavLoad(AOwner) {}

    bool Open(const QString &FileName) override
    {
        if (!FReal.Open(FileName))
            return false;
        FFileName = FileName;
        FNumSamples = FReal.NumSamples();
        FFormatType = FReal.FormatType();
        FFrequency = FReal.Frequency();
        FStereo = FReal.Stereo();
        return true;
    }
    int64_t GetPosition() override { return FReal.GetPosition(); }
    void SetPosition(int64_t Value) override { FReal.SetPosition(Value); }
    TWavLoad *Clone(QObject *) override { return nullptr; }
    int ReadSamples(TStereoFrame *Frames, int Count) override
    {
        ++Reads;
        if (FailNext > 0) {
            --FailNext;
            return 0;
        }
        return FReal.ReadSamples(Frames, Count);
    }
    void ReadSample(TStereoFrame &Frame) override { FReal.ReadSample(Frame); }

    int FailNext = 0; // reads still to fail
    int Reads = 0;

private:
    TWavLoadRiffPCM FReal;
};
