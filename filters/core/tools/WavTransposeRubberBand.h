#pragma once
// The transposer over the outside time-stretch library: input goes into a
// ring, the library pulls it through a read callback and hands back blocks
// of pitch-shifted samples. Its output lags by a fixed 65536 samples (the
// library's own delay lies within that). Rate and ratio take effect at the
// next Reset, which every caller gives before the first sample. A stereo
// instance runs both channels through one stretcher, which keeps the image
// of near-mono material. No Qt.

#include "filters/core/tools/WavTransposeBase.h"

#include <vector>

class TWavTransposerRubberBand final : public TWavTransposerBase {
public:
    static constexpr int RingSize = 0x40000;
    static constexpr int OutputBlock = 8192;
    static constexpr int Delay = 65536;

    // Channels is 1 or 2.
    explicit TWavTransposerRubberBand(int Channels = 1);
    ~TWavTransposerRubberBand() override;
    TWavTransposerRubberBand(const TWavTransposerRubberBand &) = delete;
    TWavTransposerRubberBand &operator=(const TWavTransposerRubberBand &) = delete;

    void SetRatio(double X) override { FRatio = X; }
    void SetFrequency(int32_t F) override { FFrequency = F; }
    int32_t GetSampleDelay() const override { return Delay; }
    void Reset() override;
    float ProcessSample(float X) override;
    float BypassSample(float X) override;
    // One frame of Channels samples in and out.
    void ProcessFrame(const float *In, float *Out);
    void BypassFrame(const float *In, float *Out);
    int Channels() const { return FChannels; }

    // False when the library refused the settings at the last Reset (the
    // output is then silence).
    bool Ready() const { return FHandle != nullptr; }

private:
    static long ReadCallback(float *Buffer, long Frames, void *UserData);

    int FChannels;
    void *FHandle = nullptr;
    std::vector<float> FRing; // interleaved frames
    int64_t FCount = 0;
    int FWritePos = 0;
    int FReadPos = 0;
    std::vector<float> FOutput;
    int FOutputPos = 0;
    int FOutputFill = 0;
};

// In stereo one two-channel instance serves both sides.
class TWavTransposerRubberBandStereo final : public TWavTransposerBaseStereo {
public:
    TWavTransposerRubberBandStereo() { Init(); }

    void SetStereo(bool Value) override;
    void ProcessFrame(const TStereoFrame &In, TStereoFrame &Out) override;
    void BypassFrame(const TStereoFrame &In, TStereoFrame &Out) override;

protected:
    std::unique_ptr<TWavTransposerBase> CreateChannel() const override
    {
        return std::make_unique<TWavTransposerRubberBand>();
    }
    bool PassesQuality() const override { return true; }
};
