#pragma once
// A real-time effect driven as a filter engine, so the range runner can run
// it offline over a selection: the run's format becomes the effect's rate,
// stereo flag and channel range, and every run starts from a reset state.
// Unlike the plain processor adapter it passes the channel selection on, and
// it can leave the latency uncompensated: the reverb's offline run writes
// each block back where it read it, its dry part being undelayed.

#include "filters/core/effects/RealTimeEffect.h"
#include "filters/core/framework/FilterEngine.h"

#include <memory>

class TEffectFilterEngine final : public TFilterEngine {
public:
    // Align: the runner compensates the effect's latency (feeds that many
    // frames past the range and writes each one that much back); otherwise
    // output frames are written where their block was read.
    TEffectFilterEngine(TRealTimeEffect &Effect, bool Align) : FEffect(Effect), FAlign(Align) {}
    // The engine owns the effect.
    TEffectFilterEngine(std::unique_ptr<TRealTimeEffect> Effect, bool Align)
        : FEffect(*Effect), FAlign(Align), FOwned(std::move(Effect))
    {
    }

    void Start(const TFilterFormat &Format) override
    {
        FEffect.SetFrequency(Format.Frequency);
        FEffect.SetStereo(Format.Stereo);
        FEffect.SetChannelRange(Format.Processes(0) ? 0 : 1, Format.Processes(1) ? 1 : 0);
        FEffect.ResetState();
    }
    void ProcessBlock(TStereoFrame *Frames, int Count) override { FEffect.ProcessStereo(Frames, Count); }
    int SampleDelay() const override { return FAlign ? FEffect.GetSampleDelay() : 0; }

private:
    TRealTimeEffect &FEffect;
    bool FAlign;
    std::unique_ptr<TRealTimeEffect> FOwned;
};
