#pragma once
// The de-esser as a chain runs it, with the detector's level of each
// channel for its window's two meters: taken every 10 ms between the pieces
// it runs and held back by one device block, so that the meters show what
// is heard. The levels are atomics the window reads on its own thread when
// MetersDue says there are new ones.

#include "filters/core/dynamics/DeEsser.h"
#include "filters/core/framework/GuardedProcessor.h"
#include "wavedata/core/dsp/Fifo.h"

#include <atomic>

class TMeteredDeEsser final : public TRealTimeProcessor {
public:
    TDeEsserStereo &DeEsser() { return FDeEsser; }
    const TDeEsserStereo &DeEsser() const { return FDeEsser; }

    // The frames of one device block (0: the meters do not lag).
    void SetBlockFrames(int Frames);
    void SetFrequency(int Rate) override;
    void ResetState() override;
    void ProcessStereo(TStereoFrame *Frames, int Count) override;
    int GetSampleDelay() const override { return FDeEsser.GetSampleDelay(); }

    // The level a meter shows (linear, 40 dB range), any thread.
    float MeterLevel(int Channel) const { return FMeterLevel[Channel & 1].load(std::memory_order_relaxed); }
    TShowDue MetersDue;

private:
    void SizeDisplayLines();
    void UpdateMeters();

    TDeEsserStereo FDeEsser;
    // The detector's signal of each channel, held back by one device block.
    TSingleFifo FDisplay[2];
    int FBlockFrames = 0;
    int FTick = 441;
    int FTickCount = 0;
    std::atomic<float> FMeterLevel[2] = {0.0f, 0.0f};
};
