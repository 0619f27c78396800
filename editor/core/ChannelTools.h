#pragma once
// The editor's small tools over a range of a store: swapping the channels,
// and the window of a manual click repair with the repair itself. No windows.

#include "editor/core/WavFormatConvert.h"

#include <cstdint>
#include <functional>

class TWavTmp;

// Swaps left and right of frames First..Last. Progress comes at every frame
// whose index is a multiple of 65,536 (with that frame and the percentage);
// a cancel leaves the frames done swapped and returns false.
using TFlipProgress = std::function<void(int32_t Frame, int Percent, bool &Cancel)>;
bool FlipChannels(TWavTmp &Store, int32_t First, int32_t Last, const TFlipProgress &Progress);

// The most frames a manual repair takes.
constexpr int32_t ManualClickAllowed = 4096;

// The repair window around the range Start..Stop of a document of Length
// frames: the smallest power of two of at least 128 that holds the range,
// grown alternately at both ends (the start stops at 0), then moved left
// into the document, or in a document shorter than that, the largest power
// of two it holds. False when no such window holds the range.
bool ClickRepairWindow(int32_t Start, int32_t Stop, int32_t Length, int32_t &WindowStart, int32_t &WindowSize);

// Repairs the strongest click of Channel (0 left, 1 right) in the window of
// Size frames from Start. Repaired tells whether the samples changed.
void RepairClickWindow(TWavTmp &Store, int32_t Start, int32_t Size, int Channel, int32_t Frequency, bool &Repaired);
