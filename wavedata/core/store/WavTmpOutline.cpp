/*
 * Turns a range of frames into the closed polygon of a waveform, for up to two channels.
 * ComputeOutlinePoints first has PlanOutline choose the data and the number of columns for the
 * point budget, then collects a lowest and a highest value per column, from the frames themselves
 * or from the peak records. Both ways end in PlacePoints, which maps the pairs to pixels. The
 * returned count comes from the plan alone, so a caller can ask for it first and have the points
 * filled in by a second call with the same view and budget.
 */
#include "wavedata/core/store/WavTmpOutline.h"

#include "devices/core/WavType.h"
#include "wavedata/core/store/WavTmp.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int BlockFrames = 65536;

// Rounds down where the plain division rounds towards zero: frame -1 lies in block -1, not in
// block 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Upper edge left to right, lower edge right to left, closed on the first
// point: the polygon the painter fills.
void PlacePoints(const QRect &Rect, const std::vector<TPeakPair> &Columns, std::vector<QPoint> &Points)
{
    const int e = int(Columns.size());
    // At least 1, so that a flat rectangle still gives valid coordinates. A rectangle from 0 to 99
    // has half 50 and centre 50, and a Max of 32,767 lands on y = 0.
    const int half = std::max(1, (Rect.bottom() - Rect.top() + 1) / 2);
    const int width = std::max(1, Rect.right() - Rect.left() + 1);
    const int centre = Rect.top() + half;
    Points.resize(size_t(2 * e + 1));
    for (int j = 0; j < e; ++j) {
        const int x = Rect.left() + int(std::lrint(double(j) / e * width));
        Points[size_t(j)] = QPoint(x, centre - (half * Columns[size_t(j)].Max) / 32767);
        // The lower edge is filled from the back. With three columns the upper edge takes points 0
        // to 2, the lower edge points 5 down to 3, and point 6 closes the polygon.
        Points[size_t(2 * e - 1 - j)] = QPoint(x, centre - (half * Columns[size_t(j)].Min) / 32767);
    }
    Points[size_t(2 * e)] = Points[0];
}

// Column p covers the frames from where column p - 1 ended up to
// round((p + 1) x step) - 1, at least one frame; so on a view narrower than
// the columns neighbouring columns show the same frame.
void OutlineFromSamples(TWavTmp &Store, int Columns, int32_t ViewStart, int32_t ViewEnd,
                        const TOutlineChannel (&Channels)[2])
{
    const int64_t count = int64_t(ViewEnd) - ViewStart;
    // ViewEnd is inclusive, so there is one frame more than count.
    std::vector<TStereoFrame> frames(size_t(count) + 1, TStereoFrame{0, 0});
    // Frames before 0 read as silence.
    const int64_t skip = std::clamp<int64_t>(-int64_t(ViewStart), 0, count + 1);
    // A view that ends before frame 0 reads nothing and stays silent.
    if (skip < count + 1)
        Store.ReadFrames(int32_t(ViewStart + skip), int(count + 1 - skip), frames.data() + skip);

    const double step = double(count) / Columns;
    std::vector<TPeakPair> left(static_cast<size_t>(Columns)), right(static_cast<size_t>(Columns));
    int64_t first = 0;
    for (int p = 0; p < Columns; ++p) {
        // With count 100 and 3 columns the columns cover frames 0 to 32, 33 to 66 and 67 to 99.
        // With count 2 the rounded end falls before first in places, and the clamp leaves one
        // frame each: 0, 1 and 1.
        const int64_t last = std::clamp<int64_t>(int64_t(std::llrint((p + 1) * step)) - 1, first, count);
        // Starts from the column's first frame and not from zero, so a column wholly above or
        // below the centre keeps its true range.
        float lo[2] = {frames[size_t(first)].Left, frames[size_t(first)].Right};
        float hi[2] = {lo[0], lo[1]};
        for (int64_t i = first + 1; i <= last; ++i) {
            const TStereoFrame f = frames[size_t(i)];
            lo[0] = std::min(lo[0], f.Left);
            hi[0] = std::max(hi[0], f.Left);
            lo[1] = std::min(lo[1], f.Right);
            hi[1] = std::max(hi[1], f.Right);
        }
        left[size_t(p)] = {ScalePeakSample(lo[0]), ScalePeakSample(hi[0])};
        right[size_t(p)] = {ScalePeakSample(lo[1]), ScalePeakSample(hi[1])};
        // The limit keeps first within the buffer and the bounds of the clamp above in order.
        first = std::min<int64_t>(std::llrint((p + 1) * step), count);
    }
    if (Channels[0].Points)
        PlacePoints(Channels[0].Rect, left, *Channels[0].Points);
    if (Channels[1].Points)
        PlacePoints(Channels[1].Rect, right, *Channels[1].Points);
}

void OutlineFromPeaks(const TWavTmpPeakList &List, const TOutlinePlan &Plan, int32_t ViewStart,
                      const TOutlineChannel (&Channels)[2])
{
    const int64_t entriesPerBlock = BlockFrames / Plan.EntryFrames;
    // The levels lie one after another, the coarsest first, with 1, 2, 4 and so on entries; level
    // 3 therefore begins at index 7.
    const int levelFirst = (1 << Plan.Level) - 1;
    const int64_t perColumn = int64_t(1) << Plan.Merge;
    const int64_t startBlock = FloorDiv(ViewStart, BlockFrames);
    // Rounded down to a whole entry, so the first column may begin a little before ViewStart. The
    // floored block keeps the difference from being negative.
    const int64_t startEntry = (int64_t(ViewStart) - startBlock * BlockFrames) / Plan.EntryFrames;
    for (int c = 0; c < 2; ++c) {
        if (!Channels[c].Points)
            continue;
        std::vector<TPeakPair> columns(static_cast<size_t>(Plan.Columns));
        int64_t block = startBlock;
        int64_t entry = startEntry;
        for (auto &column : columns) {
            bool firstEntry = true;
            for (int64_t n = 0; n < perColumn; ++n) {
                TPeakPair pair{0, 0};
                // The view may reach beyond the list on either side; the pair then stays (0, 0).
                if (block >= 0 && block < int64_t(List.size())) {
                    const TWavTmpBlockPeaks *record = List[size_t(block)].get();
                    if (record && record->State != 0)
                        pair = record->Channel[c][levelFirst + entry];
                }
                if (firstEntry) {
                    column = pair;
                    firstEntry = false;
                } else {
                    column.Min = std::min(column.Min, pair.Min);
                    column.Max = std::max(column.Max, pair.Max);
                }
                // A column may run across a block boundary, so the walk goes on with the first
                // entry of the next block.
                if (++entry == entriesPerBlock) {
                    entry = 0;
                    ++block;
                }
            }
        }
        PlacePoints(Channels[c].Rect, columns, *Channels[c].Points);
    }
}

} // namespace

TOutlinePlan PlanOutline(int64_t Frames, int Budget)
{
    TOutlinePlan plan;
    if (Frames < OutlineSampleLimit) {
        plan.FromSamples = true;
        // An outline of e columns takes 2 x e + 1 points, and this is the reverse: a budget of
        // 2,001 gives 1,000 columns.
        plan.Columns = Budget > 3 ? (Budget - 1) / 2 : 0;
        return plan;
    }
    // No column fits, and the plan goes back with Columns at 0, which the caller takes as nothing
    // to draw.
    if ((Budget - 1) / 2 <= 0)
        return plan;
    // The finest level whose columns fit half the budget; the budget is given
    // five times over first and cut by a quarter until the points fit.
    int64_t g = 5 * int64_t(Budget);
    for (;;) {
        const int64_t h = (g - 1) / 2;
        int level = 8;
        int64_t entry = PeakGroupFrames;
        int64_t e = Frames / entry;
        // Each coarser level doubles the frames per entry and so halves the number of columns.
        while (level > 0 && e > h) {
            --level;
            entry *= 2;
            e = Frames / entry;
        }
        int merge = 0;
        if (e > h) {
            for (merge = 1;; merge *= 2) {
                e = Frames / (entry << merge);
                if (e <= h)
                    break;
            }
        }
        // The trial budget g only steers the choice of level; a plan is accepted against the real
        // Budget.
        if (2 * e + 1 <= Budget || g <= 0) {
            plan.Level = level;
            plan.EntryFrames = int(entry);
            plan.Merge = merge;
            plan.Columns = int(e);
            return plan;
        }
        // Always takes off at least 1, so the search ends; a budget of 1,000 is tried with 5,000,
        // then 3,749.
        g -= g / 4 + 1;
    }
}

int ComputeOutlinePoints(TWavTmp &Store, const TWavTmpPeakList *PeakList, int Budget, int32_t ViewStart,
                         int32_t ViewEnd, const TOutlineChannel (&Channels)[2])
{
    // In 64 bits, as the difference of two 32-bit positions may not fit an int.
    const int64_t frames = int64_t(ViewEnd) - ViewStart + 1;
    const TOutlinePlan plan = PlanOutline(frames, Budget);
    // A view of a single frame has no length to spread over the columns.
    if (plan.FromSamples && ViewStart >= ViewEnd)
        return 0;
    if (!plan.FromSamples && !PeakList)
        return 0;
    if (plan.Columns <= 0)
        return 0;
    if (Channels[0].Points || Channels[1].Points) {
        if (plan.FromSamples)
            OutlineFromSamples(Store, plan.Columns, ViewStart, ViewEnd, Channels);
        else
            OutlineFromPeaks(*PeakList, plan, ViewStart, Channels);
    }
    return 2 * plan.Columns + 1;
}
