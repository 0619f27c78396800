#pragma once
// The suite's own transposer: a delay line read by three overlapping
// raised-cosine windows, each sliding through the line at the ratio's speed
// and interpolated with a six-point spline. No Qt.

#include "filters/core/tools/WavTransposeBase.h"
#include "wavedata/core/dsp/Fifo.h"
#include "wavedata/core/dsp/WavSpline.h"

#include <vector>

class TWavTransposer final : public TWavTransposerBase {
public:
    TWavTransposer();

    // Limited to 0.5 .. 2; a new ratio rebuilds the window and the line.
    void SetRatio(double X) override;
    void SetFrequency(int32_t F) override;
    int32_t GetSampleDelay() const override;
    void Reset() override;
    float ProcessSample(float X) override;
    float BypassSample(float X) override;

    int32_t WindowLength() const { return FLength; }
    int32_t Phase() const { return FPhase; }

private:
    void Build();

    TWavSpline FSpline;
    TSingleFifo FLine;
    int32_t FLength = 0;
    int32_t FPhase = 0;
    std::vector<float> FWindow[3];
};

class TWavTransposerStereo final : public TWavTransposerBaseStereo {
public:
    TWavTransposerStereo() { Init(); }

protected:
    std::unique_ptr<TWavTransposerBase> CreateChannel() const override { return std::make_unique<TWavTransposer>(); }
};
