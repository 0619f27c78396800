/*
 * Runs audio blocks through a row of borrowed processors, each working on what the one before it
 * left in the buffer. A processor gets the stored rate and stereo flag when it is put in and again
 * when either is set. One lock covers blocks and changes; it is recursive because SetItem,
 * SetFrequency and SetStereo hold it while they call Refresh, which takes it again.
 */
#include "filters/core/effects/EffectsChain.h"

#include "filters/core/framework/RealTimeProcessor.h"

#include <mutex>

namespace {

struct TItemNames {
    const char *Key;
    const char *Section;
};

// Rows must stand in the order of TItem, since the index is the only link between them; a missing
// row would leave null pointers in the last one.
constexpr TItemNames Names[TEffectsChain::ItemCount] = {
    {"Equalizer10", "Equalizer10"},
    {"Equalizer", "Equalizer"},
    {"Reverb", "Reverb"},
    {"Echo", "EchoProcessor"},
    {"StereoExpander", "StereoExpanderFilter"},
    {"VibratoTremolo", "VibratoTremoloFilter"},
    {"Dynamic", "DynamicCompressor"},
    {"MultiBandDynamic", "MultiBandDynamicCompressor"},
    {"Limiter", "LimiterFilter"},
    {"DeEsser", "DeHissFilter"},
    {"FFTDNRFilter", "FFTDNRFilter"},
};

bool known(int Index)
{
    return Index >= 0 && Index < TEffectsChain::ItemCount;
}

} // namespace

const char *TEffectsChain::Key(int Index)
{
    return known(Index) ? Names[Index].Key : nullptr;
}

const char *TEffectsChain::Section(int Index)
{
    return known(Index) ? Names[Index].Section : nullptr;
}

bool TEffectsChain::SetItem(int Index, TRealTimeProcessor *Processor)
{
    const std::lock_guard hold(FLock);
    if (!known(Index))
        return false;
    // The processor that stood here is dropped, not deleted. Once this returns, no block of the
    // chain is using it.
    FItems[size_t(Index)] = Processor;
    Refresh(Index);
    return true;
}

void TEffectsChain::Restart()
{
    const std::lock_guard hold(FLock);
    FItems.fill(nullptr);
    FFrequency = 44100;
    FStereo = true;
    FBlockSize = 0;
    FClosing = false;
}

TRealTimeProcessor *TEffectsChain::Item(int Index) const
{
    return known(Index) ? FItems[size_t(Index)] : nullptr;
}

bool TEffectsChain::HasActiveEffects() const
{
    for (TRealTimeProcessor *p : FItems)
        if (p)
            return true;
    return false;
}

void TEffectsChain::Refresh(int Index)
{
    const std::lock_guard hold(FLock);
    // This works while closing too, so a processor put in then still gets its rate and flag.
    if (TRealTimeProcessor *p = Item(Index)) {
        p->SetFrequency(FFrequency);
        p->SetStereo(FStereo);
    }
}

void TEffectsChain::SetFrequency(int Rate)
{
    const std::lock_guard hold(FLock);
    if (FClosing)
        return;
    FFrequency = Rate;
    for (int i = 0; i < ItemCount; ++i)
        Refresh(i);
}

void TEffectsChain::SetStereo(bool Value)
{
    const std::lock_guard hold(FLock);
    if (FClosing)
        return;
    FStereo = Value;
    for (int i = 0; i < ItemCount; ++i)
        Refresh(i);
}

void TEffectsChain::ResetState()
{
    const std::lock_guard hold(FLock);
    if (FClosing)
        return;
    // Relies on Equalizer10 being place 0, so that starting at 1 leaves out just that one.
    for (int i = Equalizer10 + 1; i < ItemCount; ++i)
        if (TRealTimeProcessor *p = FItems[size_t(i)])
            p->ResetState();
}

int TEffectsChain::GetSampleDelay() const
{
    const std::lock_guard hold(FLock);
    if (FClosing)
        return 0;
    int delay = 0;
    // The places work in series, so their delays add up: 100 and 250 frames make 350.
    for (TRealTimeProcessor *p : FItems)
        if (p)
            delay += p->GetSampleDelay();
    return delay;
}

void TEffectsChain::ProcessStereo(TStereoFrame *Frames, int Count)
{
    const std::lock_guard hold(FLock);
    if (FClosing || Count <= 0)
        return;
    for (TRealTimeProcessor *p : FItems)
        if (p)
            p->ProcessStereo(Frames, Count);
}

void TEffectsChain::ProcessMono(float *Samples, int Count)
{
    const std::lock_guard hold(FLock);
    if (FClosing || Count <= 0)
        return;
    // The loop goes by index because the expander is recognised by its place alone.
    for (int i = 0; i < ItemCount; ++i)
        if (TRealTimeProcessor *p = FItems[size_t(i)]; p && i != StereoExpander)
            p->ProcessMono(Samples, Count);
}
