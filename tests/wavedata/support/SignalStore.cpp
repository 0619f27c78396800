/*
 * Fills memory stores block by block from a generator and completes their peaks, so that drawing
 * tests start from a known signal. Square and Sine are ready-made shapes to call from such a
 * generator.
 */
#include "SignalStore.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace signalstore {

std::unique_ptr<TWavTmp> EmptyStore()
{
    auto store = std::make_unique<TWavTmp>();
    store->Open(QString(), nullptr, false);
    return store;
}

std::unique_ptr<TWavTmp> MakeStore(int64_t Frames, const TGenerator &Generator, int PeaksMode)
{
    auto store = std::make_unique<TWavTmp>();
    store->SetPeaks(PeaksMode);
    store->Open(QString(), nullptr, false);
    std::vector<TStereoFrame> block(WavTmpBlockFrames);
    for (int64_t at = 0; at < Frames; at += WavTmpBlockFrames) {
        // The last block may be shorter than the buffer.
        const int n = int(std::min<int64_t>(WavTmpBlockFrames, Frames - at));
        for (int i = 0; i < n; ++i)
            block[size_t(i)] = Generator(at + i);
        store->WriteFrames(int32_t(at), n, block.data());
    }
    store->Flush();
    // An empty store has no last frame; the range would end at -1.
    if (Frames > 0)
        CompletePeaks(*store, 0, int32_t(Frames - 1));
    return store;
}

void CompletePeaks(TWavTmp &Store, int32_t First, int32_t Last)
{
    // The limit ends the loop even if completion is never reported.
    for (int guard = 0; guard < 100000 && !Store.UpdatePeaks(First, Last); ++guard) {
    }
}

float Square(int64_t Index, int Period)
{
    return (Index % Period) < Period / 2 ? 1.0f : -1.0f;
}

float Sine(int64_t Index, int Period, double Amplitude)
{
    // Reducing Index first keeps the angle small and exact at high positions.
    return float(Amplitude * std::sin(2 * std::numbers::pi * double(Index % Period) / Period));
}

} // namespace signalstore
