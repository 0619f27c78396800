#include "filters/core/tools/WavTransposeRubberBand.h"

#include "platform/rubberband/RubberBandWrap.h"

#include <algorithm>

TWavTransposerRubberBand::TWavTransposerRubberBand(int Channels)
    : FChannels(Channels == 2 ? 2 : 1), FRing(size_t(RingSize * FChannels), 0.0f),
      FOutput(size_t(OutputBlock * FChannels), 0.0f)
{
}

TWavTransposerRubberBand::~TWavTransposerRubberBand()
{
    if (FHandle)
        wrapRubberBandDestroy(FHandle);
}

void TWavTransposerRubberBand::Reset()
{
    if (FHandle)
        wrapRubberBandDestroy(FHandle);
    long lambda = 200, quality = 300;
    if (FQuality >= 1 && FQuality <= 3) {
        lambda = 202 + FQuality;
        quality = 300 + FQuality;
    }
    FHandle = wrapRubberBandCreate(lambda, quality, FChannels, float(FFrequency), ReadCallback);
    if (FHandle) {
        wrapRubberBandSetProperty(kRubberBandPropertyTimeFactor, 1.0, FHandle);
        wrapRubberBandSetProperty(kRubberBandPropertyPitchFactor, FRatio, FHandle);
        wrapRubberBandGetInputBufferSizeInFrames(FHandle);
    }
    FCount = 0;
    FWritePos = 0;
    FReadPos = 0;
    FOutputPos = 0;
    FOutputFill = 0;
}

long TWavTransposerRubberBand::ReadCallback(float *Buffer, long Frames, void *UserData)
{
    auto *t = static_cast<TWavTransposerRubberBand *>(UserData);
    const size_t channels = size_t(t->FChannels);
    for (long i = 0; i < Frames; ++i) {
        const float *frame = &t->FRing[size_t(t->FReadPos) * channels];
        std::copy(frame, frame + channels, Buffer + size_t(i) * channels);
        if (++t->FReadPos >= RingSize)
            t->FReadPos = 0;
    }
    return Frames;
}

float TWavTransposerRubberBand::ProcessSample(float X)
{
    float y[2] = {0.0f, 0.0f};
    const float x[2] = {X, X};
    ProcessFrame(x, y);
    return y[0];
}

float TWavTransposerRubberBand::BypassSample(float X)
{
    float y[2] = {0.0f, 0.0f};
    const float x[2] = {X, X};
    BypassFrame(x, y);
    return y[0];
}

void TWavTransposerRubberBand::ProcessFrame(const float *In, float *Out)
{
    const size_t channels = size_t(FChannels);
    std::copy(In, In + channels, &FRing[size_t(FWritePos) * channels]);
    ++FCount;
    if (++FWritePos >= RingSize)
        FWritePos = 0;
    std::fill(Out, Out + channels, 0.0f);
    // The first Delay outputs are silence, so that output Delay + k is the
    // shifted input k.
    if (FCount <= Delay || !FHandle)
        return;
    if (FOutputPos >= FOutputFill) {
        FOutputFill = int(wrapRubberBandProcess(FOutput.data(), OutputBlock, this, FHandle));
        FOutputPos = 0;
        if (FOutputFill <= 0)
            return;
    }
    const float *frame = &FOutput[size_t(FOutputPos++) * channels];
    std::copy(frame, frame + channels, Out);
}

void TWavTransposerRubberBand::BypassFrame(const float *In, float *Out)
{
    const size_t channels = size_t(FChannels);
    float *frame = &FRing[size_t(FWritePos) * channels];
    std::copy(frame, frame + channels, Out);
    std::copy(In, In + channels, frame);
    ++FCount;
    if (++FWritePos >= RingSize)
        FWritePos = 0;
}

void TWavTransposerRubberBandStereo::SetStereo(bool Value)
{
    if (Value == Stereo())
        return;
    FLeft = std::make_unique<TWavTransposerRubberBand>(Value ? 2 : 1);
    FLeft->SetFrequency(FFrequency);
    FLeft->SetRatio(FRatio);
    FLeft->SetQuality(FQuality);
    FStereo = Value;
}

void TWavTransposerRubberBandStereo::ProcessFrame(const TStereoFrame &In, TStereoFrame &Out)
{
    if (!FStereo) {
        TWavTransposerBaseStereo::ProcessFrame(In, Out);
        return;
    }
    const float in[2] = {In.Left, In.Right};
    float out[2];
    static_cast<TWavTransposerRubberBand &>(*FLeft).ProcessFrame(in, out);
    Out = TStereoFrame{out[0], out[1]};
}

void TWavTransposerRubberBandStereo::BypassFrame(const TStereoFrame &In, TStereoFrame &Out)
{
    if (!FStereo) {
        TWavTransposerBaseStereo::BypassFrame(In, Out);
        return;
    }
    const float in[2] = {In.Left, In.Right};
    float out[2];
    static_cast<TWavTransposerRubberBand &>(*FLeft).BypassFrame(in, out);
    Out = TStereoFrame{out[0], out[1]};
}
