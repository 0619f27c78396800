#pragma once
// The outline of a waveform: per pixel column of a channel the lowest and the
// highest sample of the frames that column covers, as the points of one
// polygon (the upper edge left to right, then the lower edge back, closed).
// Wide views read the store's peak records, so their cost does not grow with
// the length of the wave; narrow views read the samples.

#include "wavedata/core/store/WavTmpPeaks.h"

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <vector>

class TWavTmp;

// Views of fewer frames than this (two blocks) are outlined from the samples.
constexpr int32_t OutlineSampleLimit = 131072;

struct TOutlineChannel {
    QRect Rect;                             // inclusive pixel rectangle
    std::vector<QPoint> *Points = nullptr;  // null: the channel is not outlined
};

// How a view of D frames is outlined within a point budget: from the samples,
// or from the peak records of one pyramid level (entries of EntryFrames
// frames), 2^Merge entries making one column; Columns columns in all.
struct TOutlinePlan {
    bool FromSamples = false;
    int Level = 8;
    int EntryFrames = PeakGroupFrames;
    int Merge = 0;
    int Columns = 0;
};
TOutlinePlan PlanOutline(int64_t Frames, int Budget);

// With both point arrays null: the number of points an outline needs (0 when
// nothing can be drawn). Otherwise fills the arrays of the channels that have
// one with that many points each (2 x columns + 1, the last repeating the
// first) and returns the count. Frames at negative indexes count as silence,
// blocks without a record as (0, 0).
int ComputeOutlinePoints(TWavTmp &Store, const TWavTmpPeakList *PeakList, int Budget, int32_t ViewStart,
                         int32_t ViewEnd, const TOutlineChannel (&Channels)[2]);
