// Track marks as the zoom view edits them, on 44.1 kHz with the CD-frame
// grid (588 frames): hand-worked cases of setting, splitting and dragging.
// The file is no whole number of grid steps long: a mark that reaches its
// end keeps its last frame.
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackMarks.h"

#include <gtest/gtest.h>

namespace {

using TMark = TTrackProcessorBatchTrackMarks::TMark;
constexpr int32_t G = 588; // 44100 / 75
// The last frame is 588,099, which is 99 frames past the grid line at 588,000, so snapping the
// file's end would cut off its tail.
constexpr int32_t Frames = 1000 * G + 100;

// SetFile gives the file's length, rate and grid; the marks are then set directly, so a case can
// start from any layout.
TTrackProcessorBatchTrackMarks Marks(std::vector<TMark> M)
{
    TTrackProcessorBatchTrackMarks t;
    t.SetFile(Frames, 44100, 75);
    t.Marks = std::move(M);
    return t;
}

TEST(BatchTrackMarks, SettingAndSplittingAtTheCursor)
{
    struct Case {
        const char *What;
        std::vector<TMark> Before;
        char Command; // 's' start, 'e' end, 'x' split
        int32_t Cursor;
        // The index returned: the mark set or created, the second half after a split, or -1 when a
        // split changes nothing.
        int Index;
        std::vector<TMark> After;
    };
    // Cursors snap down to a grid line. A start at 200 * G + 5 becomes 200 * G; an end at 20 * G +
    // 7 becomes 20 * G - 1, the last frame before the line. A split at frame 100 snaps to 0, the
    // mark's own start, and would leave an empty first half, so it is refused.
    const Case cases[] = {
        {"start after the last mark runs to the end of the file", {{0, 100 * G - 1}}, 's', 200 * G + 5, 1,
         {{0, 100 * G - 1}, {200 * G, Frames - 1}}},
        {"start between marks runs to the next mark", {{0, 10 * G - 1}, {50 * G, 60 * G - 1}}, 's', 20 * G + 1, 1,
         {{0, 10 * G - 1}, {20 * G, 50 * G - 1}, {50 * G, 60 * G - 1}}},
        {"start inside a mark moves its start", {{0, 10 * G - 1}, {50 * G, 60 * G - 1}}, 's', 55 * G + 300, 1,
         {{0, 10 * G - 1}, {55 * G, 60 * G - 1}}},
        {"end before the first mark starts at frame 0", {{50 * G, 60 * G - 1}}, 'e', 20 * G + 7, 0,
         {{0, 20 * G - 1}, {50 * G, 60 * G - 1}}},
        {"end between marks starts after the previous mark", {{0, 10 * G - 1}, {50 * G, 60 * G - 1}}, 'e', 30 * G, 1,
         {{0, 10 * G - 1}, {10 * G, 30 * G - 1}, {50 * G, 60 * G - 1}}},
        {"end inside a mark moves its end", {{0, 10 * G - 1}}, 'e', 5 * G + 9, 0, {{0, 5 * G - 1}}},
        {"start with no marks at all", {}, 's', 3 * G, 0, {{3 * G, Frames - 1}}},
        {"end at the last frame of the file keeps it", {{0, 10 * G - 1}}, 'e', Frames - 1, 1,
         {{0, 10 * G - 1}, {10 * G, Frames - 1}}},
        {"split inside a mark", {{0, 10 * G - 1}}, 'x', 4 * G + 100, 1, {{0, 4 * G - 1}, {4 * G, 10 * G - 1}}},
        {"split outside every mark", {{0, 10 * G - 1}}, 'x', 20 * G, -1, {{0, 10 * G - 1}}},
        {"split at a mark's own start", {{0, 10 * G - 1}}, 'x', 100, -1, {{0, 10 * G - 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        auto t = Marks(c.Before);
        const int index = c.Command == 's' ? t.SetStartAt(c.Cursor) : c.Command == 'e' ? t.SetEndAt(c.Cursor)
                                                                                      : t.SplitAt(c.Cursor);
        EXPECT_EQ(index, c.Index);
        EXPECT_EQ(t.Marks, c.After);
    }
}

TEST(BatchTrackMarks, DraggingEdgesStopsAtTheNeighbours)
{
    // Ends are inclusive: the pause between the two marks runs from 10 * G to 20 * G - 1.
    const std::vector<TMark> two{{0, 10 * G - 1}, {20 * G, 30 * G - 1}};
    struct Case {
        const char *What;
        bool Start;
        int Index;
        int32_t To;
        bool Moved;
        TMark Result;
    };
    // A drag is held back at the neighbour or the file's end, but refused when it would put an end
    // before its start. The last end dragged to 2000 * G gives Frames - 1, off the grid; at 999 *
    // G + 7 it snaps to 999 * G - 1, which is 587,411.
    const Case cases[] = {
        {"a start onto the previous mark stops one frame after it", true, 1, 5 * G, true, {10 * G, 30 * G - 1}},
        {"a start past its own end is refused", true, 1, 31 * G, false, {20 * G, 30 * G - 1}},
        {"a start within the pause", true, 1, 15 * G + 3, true, {15 * G, 30 * G - 1}},
        {"an end onto the next mark stops before it", false, 0, 25 * G, true, {0, 20 * G - 1}},
        {"an end before its own start is refused", false, 1, 19 * G, false, {20 * G, 30 * G - 1}},
        {"the last end stops at the end of the file", false, 1, 2000 * G, true, {20 * G, Frames - 1}},
        {"the last end short of the file's end stays on the grid", false, 1, 999 * G + 7, true,
         {20 * G, 999 * G - 1}},
        {"an index out of range", true, -1, 0, false, {0, 10 * G - 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        auto t = Marks(two);
        EXPECT_EQ(c.Start ? t.DragStart(c.Index, c.To) : t.DragEnd(c.Index, c.To), c.Moved);
        // For the index -1 the first mark is looked at, to show that the refused drag left it
        // alone.
        EXPECT_EQ(t.Marks[size_t(std::max(c.Index, 0))], c.Result);
    }
}

TEST(BatchTrackMarks, LookupsAndDelete)
{
    auto t = Marks({{0, 10 * G - 1}, {20 * G, 30 * G - 1}});
    EXPECT_EQ(t.TrackAt(0), 0);
    EXPECT_EQ(t.TrackAt(10 * G - 1), 0);
    EXPECT_EQ(t.TrackAt(10 * G), -1);
    EXPECT_EQ(t.TrackAt(30 * G - 1), 1);
    // TrackAfter finds the first mark whose start lies strictly after the frame: at 20 * G the
    // second mark no longer counts and the result is 2, the number of marks, meaning none.
    EXPECT_EQ(t.TrackAfter(-1), 0);
    EXPECT_EQ(t.TrackAfter(5), 1);
    EXPECT_EQ(t.TrackAfter(20 * G), 2);
    // Neither index exists, so both calls must leave the list at two marks.
    t.Delete(5);
    t.Delete(-1);
    EXPECT_EQ(t.Marks.size(), 2u);
    t.Delete(0);
    ASSERT_EQ(t.Marks.size(), 1u);
    EXPECT_EQ(t.Marks[0].Start, 20 * G);
    // 48 kHz: a 640-frame grid; a start of 1000 becomes 640, an end of 1000 becomes 639.
    TTrackProcessorBatchTrackMarks m;
    m.SetFile(48000 * 10, 48000, 75);
    EXPECT_EQ(m.SnapStart(1000), 640);
    EXPECT_EQ(m.SnapEnd(1000), 639);
}

} // namespace
