/*
 * Runs one mono transposer per channel and keeps rate, ratio and quality, so that a right channel
 * created later starts with the same values. Processing relies on the left channel, which exists
 * once Init has run.
 */
#include "filters/core/tools/WavTransposeBase.h"

TWavTransposerBaseStereo::~TWavTransposerBaseStereo() = default;

// Left to derived constructors because CreateChannel is still pure virtual while the base is being
// constructed.
void TWavTransposerBaseStereo::Init() { FLeft = CreateChannel(); }

void TWavTransposerBaseStereo::SetQuality(uint8_t Value)
{
    FQuality = Value;
    if (!PassesQuality())
        return;
    for (auto *c : {FLeft.get(), FRight.get()})
        if (c)
            c->SetQuality(Value);
}

void TWavTransposerBaseStereo::SetRatio(double X)
{
    FRatio = X;
    for (auto *c : {FLeft.get(), FRight.get()})
        if (c)
            c->SetRatio(X);
}

void TWavTransposerBaseStereo::SetFrequency(int32_t F)
{
    FFrequency = F;
    for (auto *c : {FLeft.get(), FRight.get()})
        if (c)
            c->SetFrequency(F);
}

int32_t TWavTransposerBaseStereo::GetSampleDelay() const { return FLeft ? FLeft->GetSampleDelay() : 0; }

void TWavTransposerBaseStereo::SetStereo(bool Value)
{
    FStereo = Value;
    if (!Value) {
        FRight.reset();
        return;
    }
    // An existing right channel is kept, along with the audio in its line.
    if (FRight)
        return;
    FRight = CreateChannel();
    FRight->SetFrequency(FFrequency);
    FRight->SetRatio(FRatio);
    if (PassesQuality())
        FRight->SetQuality(FQuality);
}

void TWavTransposerBaseStereo::Reset()
{
    for (auto *c : {FLeft.get(), FRight.get()})
        if (c)
            c->Reset();
}

void TWavTransposerBaseStereo::ProcessFrame(const TStereoFrame &In, TStereoFrame &Out)
{
    // Each input is read before its output is written, so In and Out may be the same frame.
    Out.Left = FLeft->ProcessSample(In.Left);
    Out.Right = FRight ? FRight->ProcessSample(In.Right) : Out.Left;
}

void TWavTransposerBaseStereo::BypassFrame(const TStereoFrame &In, TStereoFrame &Out)
{
    Out.Left = FLeft->BypassSample(In.Left);
    Out.Right = FRight ? FRight->BypassSample(In.Right) : Out.Left;
}
