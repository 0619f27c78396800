/*
 * Shifts the pitch of one channel sample by sample on top of a library that works in blocks.
 * ProcessSample stores each input in a ring and serves its output from FOutput; when that block is
 * used up, the library fills it again and fetches its input from the ring through ReadCallback.
 * The callback does not look at the write position, so the lead of Delay samples must cover what
 * the library asks for ahead. Without a handle, which Reset creates, ProcessSample returns
 * silence.
 */
#include "filters/core/tools/WavTransposeRubberBand.h"

#include "platform/rubberband/RubberBandWrap.h"

TWavTransposerRubberBand::TWavTransposerRubberBand() : FRing(RingSize, 0.0f), FOutput(OutputBlock, 0.0f) {}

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
    FHandle = wrapRubberBandCreate(lambda, quality, 1, float(FFrequency), ReadCallback);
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
    for (long i = 0; i < Frames; ++i) {
        Buffer[i] = t->FRing[size_t(t->FReadPos)];
        if (++t->FReadPos >= RingSize)
            t->FReadPos = 0;
    }
    return Frames;
}

float TWavTransposerRubberBand::ProcessSample(float X)
{
    FRing[size_t(FWritePos)] = X;
    ++FCount;
    if (++FWritePos >= RingSize)
        FWritePos = 0;
    // The first Delay outputs are silence, so that output Delay + k is the
    // shifted input k.
    if (FCount <= Delay || !FHandle)
        return 0.0f;
    if (FOutputPos >= FOutputFill) {
        FOutputFill = int(wrapRubberBandProcess(FOutput.data(), OutputBlock, this, FHandle));
        FOutputPos = 0;
        // A refill that gives nothing yields one silent sample, and the next call asks again.
        if (FOutputFill <= 0)
            return 0.0f;
    }
    return FOutput[size_t(FOutputPos++)];
}

float TWavTransposerRubberBand::BypassSample(float X)
{
    const float old = FRing[size_t(FWritePos)];
    FRing[size_t(FWritePos)] = X;
    ++FCount;
    if (++FWritePos >= RingSize)
        FWritePos = 0;
    return old;
}
