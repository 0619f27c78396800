#pragma once
// The transposer over the outside time-stretch library: input goes into a
// ring, the library pulls it through a read callback and hands back blocks
// of pitch-shifted samples. Its output lags by a fixed 65536 samples (the
// library's own delay lies within that). Rate and ratio take effect at the
// next Reset, which every caller gives before the first sample. One channel
// per instance; the stereo wrapper runs one for each side. No Qt.

#include "filters/core/tools/WavTransposeBase.h"

#include <vector>

class TWavTransposerRubberBand final : public TWavTransposerBase {
public:
    static constexpr int RingSize = 0x40000;
    static constexpr int OutputBlock = 8192;
    static constexpr int Delay = 65536;

    TWavTransposerRubberBand();
    ~TWavTransposerRubberBand() override;
    TWavTransposerRubberBand(const TWavTransposerRubberBand &) = delete;
    TWavTransposerRubberBand &operator=(const TWavTransposerRubberBand &) = delete;

    void SetRatio(double X) override { FRatio = X; }
    void SetFrequency(int32_t F) override { FFrequency = F; }
    int32_t GetSampleDelay() const override { return Delay; }
    void Reset() override;
    float ProcessSample(float X) override;
    float BypassSample(float X) override;

    // False when the library refused the settings at the last Reset (the
    // output is then silence).
    bool Ready() const { return FHandle != nullptr; }

private:
    static long ReadCallback(float *Buffer, long Frames, void *UserData);

    void *FHandle = nullptr;
    std::vector<float> FRing;
    int64_t FCount = 0;
    int FWritePos = 0;
    int FReadPos = 0;
    std::vector<float> FOutput;
    int FOutputPos = 0;
    int FOutputFill = 0;
};

class TWavTransposerRubberBandStereo final : public TWavTransposerBaseStereo {
public:
    TWavTransposerRubberBandStereo() { Init(); }

protected:
    std::unique_ptr<TWavTransposerBase> CreateChannel() const override
    {
        return std::make_unique<TWavTransposerRubberBand>();
    }
    bool PassesQuality() const override { return true; }
};
