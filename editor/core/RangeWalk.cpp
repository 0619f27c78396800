/*
 * Both public walks share one loop that reads a run into a buffer, hands it to the callback and,
 * for the changing walk only, writes it back. An empty or negative range counts as success without
 * calling anything.
 */
#include "editor/core/RangeWalk.h"

#include "wavedata/core/store/WavTmp.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t BlockFrames = 65536;

template <class TRun>
bool Walk(TWavTmp &Store, int32_t Start, int32_t Stop, const TRangeStepEvent &OnStep, bool Write, TRun Run)
{
    if (Start < 0 || Stop < Start)
        return true;
    std::vector<TStereoFrame> frames(size_t(std::min<int64_t>(BlockFrames, int64_t(Stop) - Start + 1)));
    const double total = double(Stop) - Start + 1;
    for (int64_t first = Start; first <= Stop;) {
        // Each run ends at the next multiple of 65,536: 70,000..200,000 splits at 131,072 and
        // 196,608. The 64-bit type keeps the end from overflowing near the largest frame index.
        const int64_t next = std::min<int64_t>((first / BlockFrames + 1) * BlockFrames, int64_t(Stop) + 1);
        if (OnStep && (first == Start || first % BlockFrames == 0)) {
            bool cancel = false;
            // The share counts frames before this run, so those three runs report 0, 46 and 97.
            OnStep(int32_t(first), int((first - Start) / total * 100.0), cancel);
            if (cancel)
                return false;
        }
        const int count = int(next - first);
        Store.ReadFrames(int32_t(first), count, frames.data());
        Run(int32_t(first), frames.data(), count);
        if (Write)
            Store.WriteFrames(int32_t(first), count, frames.data());
        first = next;
    }
    return true;
}

} // namespace

bool WalkRange(TWavTmp &Store, int32_t Start, int32_t Stop, const TRangeStepEvent &OnStep,
               const std::function<void(int32_t First, TStereoFrame *Frames, int Count)> &Change)
{
    return Walk(Store, Start, Stop, OnStep, true, Change);
}

bool ReadRange(TWavTmp &Store, int32_t Start, int32_t Stop, const TRangeStepEvent &OnStep,
               const std::function<void(int32_t First, const TStereoFrame *Frames, int Count)> &Look)
{
    return Walk(Store, Start, Stop, OnStep, false, Look);
}
