#pragma once
// The walk of the editor's level tools over a range of the store: frames in
// runs that end at store-block boundaries, so that progress and cancel are
// looked at only there and the per-frame work stays free of them.

#include "devices/core/WavType.h"

#include <cstdint>
#include <functional>

class TWavTmp;

// Called at the range's first frame and at every frame whose index is a
// multiple of 65,536 inside it: the frame, the share done 0..100; setting
// Cancel stops the walk before that frame.
using TRangeStepEvent = std::function<void(int32_t Frame, int Percent, bool &Cancel)>;

// Frames Start..Stop of Store are read in runs, handed to Change (the run's
// first frame index, its frames, their count) and written back. False when a
// step cancelled (the runs before it stay written).
bool WalkRange(TWavTmp &Store, int32_t Start, int32_t Stop, const TRangeStepEvent &OnStep,
               const std::function<void(int32_t First, TStereoFrame *Frames, int Count)> &Change);

// The same without writing: Look sees each run.
bool ReadRange(TWavTmp &Store, int32_t Start, int32_t Stop, const TRangeStepEvent &OnStep,
               const std::function<void(int32_t First, const TStereoFrame *Frames, int Count)> &Look);
