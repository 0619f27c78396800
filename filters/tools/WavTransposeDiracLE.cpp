/*
 * Shifts pitch one sample at a time on top of the block-based Dirac library. ProcessSample writes
 * input into a ring and hands out a block of output; when that block is used up, wrapDiracProcess
 * refills it and pulls its input from the ring through ReadCallback. Reset builds the handle, and
 * without one the output is silence.
 */
#include "filters/tools/WavTransposeDiracLE.h"

#include "platform/rubberband/DiracLEwrap.h"

TWavTransposerDiracLE::TWavTransposerDiracLE() : FRing(RingSize, 0.0f), FOutput(OutputBlock, 0.0f) {}

TWavTransposerDiracLE::~TWavTransposerDiracLE()
{
    if (FHandle)
        wrapDiracDestroy(FHandle);
}

void TWavTransposerDiracLE::Reset()
{
    if (FHandle)
        wrapDiracDestroy(FHandle);
    // A quality of 2 gives lambda 204 and quality 302; values outside 1 to 3 keep 200 and 300.
    long lambda = 200, quality = 300;
    if (FQuality >= 1 && FQuality <= 3) {
        lambda = 202 + FQuality;
        quality = 300 + FQuality;
    }
    FHandle = wrapDiracCreate(lambda, quality, 1, float(FFrequency), ReadCallback);
    if (FHandle) {
        wrapDiracSetProperty(kDiracPropertyTimeFactor, 1.0, FHandle);
        wrapDiracSetProperty(kDiracPropertyPitchFactor, FRatio, FHandle);
        wrapDiracGetInputBufferSizeInFrames(FHandle);
    }
    FCount = 0;
    FWritePos = 0;
    FReadPos = 0;
    FOutputPos = 0;
    FOutputFill = 0;
}

// Delivers the full count each time without comparing positions; the reader's lead is the Delay
// samples written before the first pull.
long TWavTransposerDiracLE::ReadCallback(float *Buffer, long Frames, void *UserData)
{
    auto *t = static_cast<TWavTransposerDiracLE *>(UserData);
    for (long i = 0; i < Frames; ++i) {
        Buffer[i] = t->FRing[size_t(t->FReadPos)];
        if (++t->FReadPos >= RingSize)
            t->FReadPos = 0;
    }
    return Frames;
}

float TWavTransposerDiracLE::ProcessSample(float X)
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
        FOutputFill = int(wrapDiracProcess(FOutput.data(), OutputBlock, this, FHandle));
        FOutputPos = 0;
        if (FOutputFill <= 0)
            return 0.0f;
    }
    return FOutput[size_t(FOutputPos++)];
}

float TWavTransposerDiracLE::BypassSample(float X)
{
    // Read before it is overwritten, the slot yields the sample stored RingSize calls earlier.
    const float old = FRing[size_t(FWritePos)];
    FRing[size_t(FWritePos)] = X;
    ++FCount;
    if (++FWritePos >= RingSize)
        FWritePos = 0;
    return old;
}
