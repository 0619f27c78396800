// The track marks' edits: splits, new marks, moved boundaries, deletions and
// a dragged range kept between its neighbours, each checked against
// boundaries worked out by hand on the CD-frame grid.
#include "editor/core/EditorTrackList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The second argument of SetGrid in these tests is 75, so this rate makes one grid step exactly
// 44100 / 75 = 588 frames with no remainder. Expected boundaries are written as multiples of G and
// depend on that exact division.
constexpr int Rate = 44100;
constexpr int32_t G = Rate / 75; // 588 frames per CD frame

using Marks = std::vector<TEditorTrackMark>;

// Three marks with gaps between them, on the grid.
TEditorTrackList threeMarks()
{
    // Stops are inclusive, hence the -1: mark 1 holds frames 5880 to 58799. The free stretches
    // before mark 1, between the marks and after mark 3 are what the add and move cases need.
    TEditorTrackList list;
    list.SetGrid(Rate, 75);
    list.Set(1, 10 * G, 100 * G - 1);
    list.Set(2, 200 * G, 300 * G - 1);
    list.Set(3, 400 * G, 500 * G - 1);
    return list;
}

// A stop is the last frame of its mark, so the frame after it has to be the multiple of G: a stop
// of 50 * G - 1 = 29399 passes because 29400 is 50 * 588.
void expectOnGrid(const TEditorTrackList &List)
{
    for (const TEditorTrackMark &m : List.Marks()) {
        EXPECT_EQ(m.Start % G, 0) << m.Start;
        EXPECT_EQ((m.Stop + 1) % G, 0) << m.Stop;
    }
}

// Result is the 1-based number of the mark that was split, added or moved, and 0 when the edit is
// refused. Delete returns a bool, so its cases cast it to 1 or 0.
struct EditCase {
    std::string Name;
    std::function<int(TEditorTrackList &)> Edit;
    int Result;
    Marks Expected;
};

TEST(EditorTrackList, EditsGiveTheBoundariesOfTheGrid)
{
    // 411700 frames. A mark added after the last one must stop at 700 * G - 1 = 411599, because
    // the 100 frames beyond the last whole step are left out.
    const int32_t n = 700 * G + 100; // the document's length, off the grid
    // With true, AddAt takes the position as the end of the new mark and starts it right after the
    // previous mark, or at 0; with false it takes the position as the start and runs to the next
    // mark or the document's end. A move made in a gap picks the mark it can extend: 150 * G moves
    // the start of the following mark, 350 * G the stop of the preceding one.
    const std::vector<EditCase> cases = {
        {"split inside mark 1", [](auto &l) { return l.SplitAt(50 * G); }, 1,
         {{10 * G, 50 * G - 1}, {50 * G, 100 * G - 1}, {200 * G, 300 * G - 1}, {400 * G, 500 * G - 1}}},
        {"split inside mark 2", [](auto &l) { return l.SplitAt(250 * G); }, 2,
         {{10 * G, 100 * G - 1}, {200 * G, 250 * G - 1}, {250 * G, 300 * G - 1}, {400 * G, 500 * G - 1}}},
        {"split between marks", [](auto &l) { return l.SplitAt(150 * G); }, 0,
         {{10 * G, 100 * G - 1}, {200 * G, 300 * G - 1}, {400 * G, 500 * G - 1}}},
        {"split on a start", [](auto &l) { return l.SplitAt(200 * G); }, 0,
         {{10 * G, 100 * G - 1}, {200 * G, 300 * G - 1}, {400 * G, 500 * G - 1}}},
        {"new stop between 1 and 2", [n](auto &l) { return l.AddAt(150 * G, true, n); }, 2,
         {{10 * G, 100 * G - 1}, {100 * G, 150 * G - 1}, {200 * G, 300 * G - 1}, {400 * G, 500 * G - 1}}},
        {"new start between 1 and 2", [n](auto &l) { return l.AddAt(150 * G, false, n); }, 2,
         {{10 * G, 100 * G - 1}, {150 * G, 200 * G - 1}, {200 * G, 300 * G - 1}, {400 * G, 500 * G - 1}}},
        {"new stop before the first", [n](auto &l) { return l.AddAt(5 * G, true, n); }, 1,
         {{0, 5 * G - 1}, {10 * G, 100 * G - 1}, {200 * G, 300 * G - 1}, {400 * G, 500 * G - 1}}},
        {"new start after the last", [n](auto &l) { return l.AddAt(600 * G, false, n); }, 4,
         {{10 * G, 100 * G - 1}, {200 * G, 300 * G - 1}, {400 * G, 500 * G - 1}, {600 * G, 700 * G - 1}}},
        {"new stop after the last", [n](auto &l) { return l.AddAt(600 * G, true, n); }, 4,
         {{10 * G, 100 * G - 1}, {200 * G, 300 * G - 1}, {400 * G, 500 * G - 1}, {500 * G, 600 * G - 1}}},
        {"new mark inside mark 2", [n](auto &l) { return l.AddAt(250 * G, false, n); }, 0,
         {{10 * G, 100 * G - 1}, {200 * G, 300 * G - 1}, {400 * G, 500 * G - 1}}},
        {"start moved inside mark 2", [](auto &l) { return l.MoveStartTo(250 * G); }, 2,
         {{10 * G, 100 * G - 1}, {250 * G, 300 * G - 1}, {400 * G, 500 * G - 1}}},
        {"start moved before mark 2", [](auto &l) { return l.MoveStartTo(150 * G); }, 2,
         {{10 * G, 100 * G - 1}, {150 * G, 300 * G - 1}, {400 * G, 500 * G - 1}}},
        {"stop moved inside mark 2", [](auto &l) { return l.MoveStopTo(250 * G); }, 2,
         {{10 * G, 100 * G - 1}, {200 * G, 250 * G - 1}, {400 * G, 500 * G - 1}}},
        {"stop moved after mark 2", [](auto &l) { return l.MoveStopTo(350 * G); }, 2,
         {{10 * G, 100 * G - 1}, {200 * G, 350 * G - 1}, {400 * G, 500 * G - 1}}},
        {"mark 2 deleted", [](auto &l) { return int(l.Delete(2)); }, 1,
         {{10 * G, 100 * G - 1}, {400 * G, 500 * G - 1}}},
        {"mark 4 does not exist", [](auto &l) { return int(l.Delete(4)); }, 0,
         {{10 * G, 100 * G - 1}, {200 * G, 300 * G - 1}, {400 * G, 500 * G - 1}}},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case edits its own fresh list, so the cases can be reordered or removed freely.
        TEditorTrackList list = threeMarks();
        EXPECT_EQ(c.Edit(list), c.Result);
        // The whole list is compared, so a change to a neighbouring mark fails too, also in the
        // cases that expect 0.
        EXPECT_EQ(list.Marks(), c.Expected);
        expectOnGrid(list);
    }
}

TEST(EditorTrackList, FirstMarkOfAnEmptyList)
{
    TEditorTrackList list;
    list.SetGrid(Rate, 75);
    EXPECT_EQ(list.AddAt(30 * G, true, 90 * G + 7), 1);
    EXPECT_EQ(list.Marks(), (Marks{{0, 30 * G - 1}}));
    // The grid has to survive Clear: SetGrid is not called again, yet the next mark must stop at
    // 90 * G - 1 although the length is 90 * G + 7.
    list.Clear();
    EXPECT_EQ(list.AddAt(30 * G, false, 90 * G + 7), 1);
    EXPECT_EQ(list.Marks(), (Marks{{30 * G, 90 * G - 1}}));
    EXPECT_EQ(list.SplitAt(40 * G), 1);
    EXPECT_EQ(list.Marks(), (Marks{{30 * G, 40 * G - 1}, {40 * G, 90 * G - 1}}));
}

TEST(EditorTrackList, DraggedRangeStaysBetweenItsNeighbours)
{
    // The list is const and shared by all cases: LimitToNeighbours only returns a range and leaves
    // the marks alone.
    const TEditorTrackList list = threeMarks();
    struct Case {
        int32_t Start, Stop;
        TEditorTrackMark Expected;
    };
    const std::vector<Case> cases = {
        {90 * G, 310 * G + 5, {100 * G, 310 * G - 1}},      // over the stop of mark 1
        {150 * G, 450 * G, {150 * G, 400 * G - 1}},         // over the start of mark 3
        {150 * G + 7, 250 * G + 3, {150 * G, 250 * G - 1}}, // off the grid
        {5000, 5000, {200 * G, 300 * G - 1}},               // a click: mark 2's own range
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Start);
        EXPECT_EQ(list.LimitToNeighbours(2, c.Start, c.Stop), c.Expected);
    }
    // Neighbours off the grid: the range ends beside them, never over them.
    TEditorTrackList offGrid;
    // Set keeps off-grid boundaries as given, which this part relies on.
    offGrid.SetGrid(Rate, 75);
    offGrid.Set(1, 1000, 2999);
    offGrid.Set(2, 6 * G, 10 * G - 1);
    offGrid.Set(3, 12 * G + 100, 20 * G);
    // 2950 would snap down to 2940, inside mark 1, so the start becomes 3000, the frame after that
    // mark's stop, although it is off the grid.
    EXPECT_EQ(offGrid.LimitToNeighbours(2, 2950, 8 * G + 5), (TEditorTrackMark{3000, 8 * G - 1}));
    // 12 * G + 400 lies inside mark 3, which starts at 7156. Snapped down, the range ends at 12 *
    // G - 1 = 7055, clear of it.
    EXPECT_EQ(offGrid.LimitToNeighbours(2, 6 * G + 3, 12 * G + 400), (TEditorTrackMark{6 * G, 12 * G - 1}));
}

TEST(EditorTrackList, SnapsDownToTheGridOfEachRate)
{
    struct Case {
        int Rate;
        int32_t Frame, Snapped;
    };
    // The step follows the rate: 588 frames at 44100, 640 at 48000 and 294 at 22050. Snapping goes
    // down, not to the nearest step, so 587 gives 0.
    for (const Case &c : std::vector<Case>{{44100, 589, 588}, {44100, 587, 0}, {48000, 1281, 1280},
                                           {22050, 293, 0}, {22050, 295, 294}}) {
        TEditorTrackList list;
        list.SetGrid(c.Rate, 75);
        EXPECT_EQ(list.Snap(c.Frame), c.Snapped) << c.Rate << " " << c.Frame;
    }
    TEditorTrackList off;
    // A second argument of 0 turns snapping off, and the frame comes back unchanged.
    off.SetGrid(44100, 0);
    EXPECT_EQ(off.Snap(589), 589);
}

TEST(EditorTrackList, OverlapIsFound)
{
    TEditorTrackList list = threeMarks();
    EXPECT_FALSE(list.Overlapping());
    // Since stops are inclusive, one shared frame is enough to overlap; a stop of 400 * G - 1
    // would only touch mark 3.
    list.Set(2, 200 * G, 400 * G); // reaches the start of mark 3
    EXPECT_TRUE(list.Overlapping());
    EXPECT_EQ(list.IndexAt(400 * G), 2); // the first mark that holds it
}

} // namespace
