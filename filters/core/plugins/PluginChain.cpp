/*
 * Runs a block through a row of processors, each working on the output of the one before. Every
 * method takes the same recursive lock, so a thread that already holds it through Hold or Lock can
 * still call them.
 */
#include "filters/core/plugins/PluginChain.h"

#include "filters/core/framework/RealTimeProcessor.h"

#include <algorithm>

void TPluginChain::Resize(int Count)
{
    const std::lock_guard hold(FLock);
    // The old pointers are dropped, not deleted, as the chain does not own them. A negative count
    // gives an empty chain.
    FItems.assign(size_t(std::max(Count, 0)), nullptr);
}

int TPluginChain::Count() const
{
    const std::lock_guard hold(FLock);
    return int(FItems.size());
}

bool TPluginChain::SetItem(int Index, TRealTimeProcessor *Processor)
{
    const std::lock_guard hold(FLock);
    if (Index < 0 || Index >= int(FItems.size()))
        return false;
    FItems[size_t(Index)] = Processor;
    return true;
}

TRealTimeProcessor *TPluginChain::Item(int Index) const
{
    const std::lock_guard hold(FLock);
    return Index >= 0 && Index < int(FItems.size()) ? FItems[size_t(Index)] : nullptr;
}

bool TPluginChain::HasActive() const
{
    const std::lock_guard hold(FLock);
    return std::any_of(FItems.begin(), FItems.end(), [](const TRealTimeProcessor *P) { return P != nullptr; });
}

void TPluginChain::ResetState()
{
    const std::lock_guard hold(FLock);
    for (TRealTimeProcessor *p : FItems)
        if (p)
            p->ResetState();
}

void TPluginChain::EndStream()
{
    const std::lock_guard hold(FLock);
    for (TRealTimeProcessor *p : FItems)
        if (p)
            p->EndStream();
}

int TPluginChain::GetSampleDelay() const
{
    const std::lock_guard hold(FLock);
    // The processors run in series, so delays add up: 64, an empty place and 128 give 192 frames.
    int delay = 0;
    for (const TRealTimeProcessor *p : FItems)
        if (p)
            delay += p->GetSampleDelay();
    return delay;
}

void TPluginChain::ProcessBlock(TStereoFrame *Frames, int Count, bool Stereo)
{
    const std::lock_guard hold(FLock);
    for (TRealTimeProcessor *p : FItems) {
        if (!p)
            continue;
        // For mono the same memory is taken as Count packed floats, not as frames.
        if (Stereo)
            p->ProcessStereo(Frames, Count);
        else
            p->ProcessMono(reinterpret_cast<float *>(Frames), Count);
    }
}
