#pragma once
// Stores holding generated signals of known shape, for the tests that draw
// waveforms and measure what was drawn: a full-scale square, a sine of known
// amplitude, silence, or any generator; peaks built completely, as the idle
// pass leaves them.

#include "wavedata/core/store/WavTmp.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace signalstore {

using TGenerator = std::function<TStereoFrame(int64_t Index)>;

// A memory store of Frames frames of Generator, peaks in PeaksMode (0 none,
// 1 mono, 2 stereo) complete over them.
std::unique_ptr<TWavTmp> MakeStore(int64_t Frames, const TGenerator &Generator, int PeaksMode = 2);

// An empty memory store.
std::unique_ptr<TWavTmp> EmptyStore();

// Runs the idle peak pass over First..Last until it reports completion.
void CompletePeaks(TWavTmp &Store, int32_t First, int32_t Last);

// Full scale, +1 for the first half of each Period frames and -1 for the
// second half.
float Square(int64_t Index, int Period);
// Amplitude x sin(2 pi Index / Period).
float Sine(int64_t Index, int Period, double Amplitude);

} // namespace signalstore
