#include "filters/core/dynamics/DeEsserMeters.h"

#include <algorithm>
#include <cmath>

void TMeteredDeEsser::SetBlockFrames(int Frames)
{
    FBlockFrames = Frames;
    SizeDisplayLines();
}

void TMeteredDeEsser::SetFrequency(int Rate)
{
    TRealTimeProcessor::SetFrequency(Rate);
    FDeEsser.SetFrequency(FFrequency);
    FTick = std::max(1, int(std::lrint(FFrequency * 0.01)));
    // A shorter tick than the count reached would never be met.
    FTickCount = std::min(FTickCount, FTick - 1);
    SizeDisplayLines();
}

void TMeteredDeEsser::SizeDisplayLines()
{
    // The 10 ms ticks of one device block.
    const int ticks = int(std::lrint(double(FBlockFrames) / FFrequency * 1000.0 / 10.0));
    for (TSingleFifo &line : FDisplay)
        line.SetSize(ticks);
}

void TMeteredDeEsser::ResetState()
{
    FDeEsser.ResetState();
    FTickCount = 0;
    for (TSingleFifo &line : FDisplay)
        line.Clear();
}

void TMeteredDeEsser::UpdateMeters()
{
    for (int c = 0; c < 2; ++c) {
        float s = FDeEsser.GetDetectSignal(c);
        if (FDisplay[c].Size() > 0) {
            const float late = FDisplay[c].Items()[FDisplay[c].Pos()];
            FDisplay[c].Put(s);
            s = late;
        }
        s = std::clamp(s, 0.0f, 1.0f);
        FMeterLevel[c].store(float(std::pow(10.0, (40.0 * s - 40.0) / 20.0)), std::memory_order_relaxed);
    }
    MetersDue.Post();
}

void TMeteredDeEsser::ProcessStereo(TStereoFrame *Frames, int Count)
{
    FDeEsser.SetStereo(FStereo); // false for the duration of a mono block
    // The engine runs in pieces between the meters' 10 ms ticks.
    while (Count > 0) {
        const int n = std::min(Count, FTick - FTickCount);
        FDeEsser.ProcessStereo(Frames, n);
        FTickCount += n;
        if (FTickCount >= FTick) {
            FTickCount = 0;
            UpdateMeters();
        }
        Frames += n;
        Count -= n;
    }
}
