// The texts of the editor's From/To edits and status line, and the soft
// filter edges on a store directly: hand-built cases.
#include "editor/forms/EditorEdgeFade.h"
#include "editor/forms/EditorRangeText.h"
#include "editor/core/EditorTrackList.h"

#include "support/TestSupport.h"
#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(EditorRangeText, TypedPositions)
{
    struct Case {
        const char *text;
        bool timeMode;
        int rate;
        // An empty or blank edit gives -1, a valid answer meaning no position. Text that cannot be
        // read gives nullopt.
        std::optional<int64_t> expected;
    } cases[] = {
        {"1:05.250", true, 44100, 2877525}, // round(44.1 x 65250)
        {"0:00.001", true, 48000, 48},
        {"2:00", true, 8000, 960000},
        {"75:00.000", true, 44100, 198450000}, // minutes are not wrapped at 60
        {"", true, 44100, -1},
        {"   ", false, 44100, -1},
        {"1:60.000", true, 44100, std::nullopt},
        {"1:05.2500", true, 44100, std::nullopt},
        {"abc", true, 44100, std::nullopt},
        {"12345", true, 44100, std::nullopt},
        {"12345", false, 44100, 12345},
        {"12a", false, 44100, std::nullopt},
        {"1:05", false, 44100, std::nullopt},
    };
    // Time mode needs a colon, seconds below 60 and at most three decimals; frame mode takes
    // digits alone. "2:00" at 8000 Hz is 120 s x 8000 = 960000.
    for (const Case &c : cases)
        EXPECT_EQ(ParseRangeEdit(QLatin1String(c.text), c.timeMode, c.rate), c.expected) << c.text;
}

TEST(EditorRangeText, ShownPositions)
{
    // The way back from ParseRangeEdit: 2877525 / 44100 = 65.25 s. Minutes are padded to two
    // digits, and -1 becomes an empty text in both modes.
    EXPECT_EQ(FormatRangeEdit(2877525, true, 44100), QStringLiteral("01:05.250"));
    EXPECT_EQ(FormatRangeEdit(198450000, true, 44100), QStringLiteral("75:00.000"));
    EXPECT_EQ(FormatRangeEdit(2877525, false, 44100), QStringLiteral("2877525"));
    EXPECT_EQ(FormatRangeEdit(-1, true, 44100), QString());
    EXPECT_EQ(FormatRangeEdit(-1, false, 44100), QString());
}

TEST(EditorRangeText, ZoomFactorsAndLevels)
{
    // Fractions are rounded to three significant digits and trailing zeros dropped: 2.346 gives
    // 2.35, 9.999 gives 10. Large factors are written out without an exponent.
    struct Zoom {
        double factor;
        const char *text;
    } zooms[] = {{12.5, "12.5"}, {3.0, "3"}, {150.4, "150"}, {1.0, "1"}, {2.346, "2.35"}, {99.95, "100"},
                 {9.999, "10"}, {1000000, "1000000"}, {10.0, "10"}};
    for (const Zoom &z : zooms)
        EXPECT_EQ(FormatZoomFactor(z.factor), QLatin1String(z.text)) << z.factor;

    // Mode 0 is percent, mode 1 decibels: 0.5 is 50.0 or 20 x log10(0.5) = -6.0. A level of 0 has
    // no logarithm, so it shows a fixed finite number.
    struct Level {
        double level;
        int mode;
        const char *text;
    } levels[] = {{0.5, 0, "50.0"}, {1.0, 1, "0.0"}, {0.5, 1, "-6.0"}, {0.0, 0, "0.0"}, {0.0, 1, "-186.6"},
                  {0.1, 1, "-20.0"}, {0.001, 0, "0.1"}};
    for (const Level &l : levels)
        EXPECT_EQ(FormatLevel(l.level, l.mode), QLatin1String(l.text)) << l.level << " mode " << l.mode;
}

TEST(EditorRangeText, TheTimeGrid)
{
    // 75 divisions of 44100 Hz: steps of 588 frames.
    EXPECT_EQ(SnapToTimeGrid(0, 44100, 75), 0);
    EXPECT_EQ(SnapToTimeGrid(587, 44100, 75), 0);
    EXPECT_EQ(SnapToTimeGrid(588, 44100, 75), 588);
    // The grid rounds down: 1000 / 588 is 1.7, and the nearest step would have been 1176.
    EXPECT_EQ(SnapToTimeGrid(1000, 44100, 75), 588);
    // Zero divisions mean no grid, and the position stays as it is.
    EXPECT_EQ(SnapToTimeGrid(1000, 44100, 0), 1000);
    // 48000 / 75 = 640.
    EXPECT_EQ(SnapToTimeGrid(1300, 48000, 75), 1280);
}

class EdgeFade : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.Open(QString(), nullptr, false);
        // A ramp with a different value in each frame and opposite signs left and right, so a
        // shifted frame or swapped channels show up.
        for (int i = 0; i < 1000; ++i)
            kept.push_back({0.5f + i * 1e-4f, -0.25f - i * 1e-4f});
        store.WriteFrames(0, 1000, kept.data());
    }
    // Every frame of the store negated: what a filter did.
    void negate(int First, int Last)
    {
        // Both ends are included. The values come from kept and not from the store, so negating
        // twice would not restore them.
        for (int i = First; i <= Last; ++i) {
            const TStereoFrame f = {-kept[size_t(i)].Left, -kept[size_t(i)].Right};
            store.WriteFrames(i, 1, &f);
        }
    }
    TStereoFrame at(int i)
    {
        TStereoFrame f;
        store.ReadFrames(i, 1, &f);
        return f;
    }
    TWavTmp store;
    std::vector<TStereoFrame> kept;
};

// The filter is a negation, so a mix with weight w for the filtered side gives v x (1 - 2w): the
// old value at w = 0, zero at 0.5, the negated value at 1.
TEST_F(EdgeFade, OnlyTheChosenChannelsAreMixed)
{
    const TEdgeFrames edges = SaveEdgeFrames(store, 1000, 100, 899, 101);
    ASSERT_EQ(edges.Head.size(), 101u);
    ASSERT_EQ(edges.Tail.size(), 101u);
    EXPECT_EQ(edges.HeadFirst, 100);
    // The tail window ends on the last selected frame: 899 - 101 + 1 = 799.
    EXPECT_EQ(edges.TailFirst, 799);
    negate(100, 899);
    // The first flag is for left and the second for right. The third is false for a mono document,
    // as in the next test.
    CrossfadeEdges(store, edges, false, true, true);
    // Left stays as the filter left it; right is soft: w = 0.5 at frame 50 of 101.
    EXPECT_EQ(at(100).Left, -kept[100].Left);
    EXPECT_EQ(at(100).Right, kept[100].Right);
    EXPECT_NEAR(at(150).Right, 0.0, 1e-7);
    // Frame 200 is the last of the head window, where the filtered sound has taken over
    // completely. The tail runs the other way and is back at the old sound on frame 899.
    EXPECT_EQ(at(200).Right, -kept[200].Right);
    EXPECT_NEAR(at(849).Right, 0.0, 1e-7);
    EXPECT_EQ(at(899).Right, kept[899].Right);
    EXPECT_EQ(at(899).Left, -kept[899].Left);
}

TEST_F(EdgeFade, AMonoDocumentMovesBothSidesOfItsFrames)
{
    const TEdgeFrames edges = SaveEdgeFrames(store, 1000, 100, 899, 11);
    negate(100, 899);
    CrossfadeEdges(store, edges, true, false, false);
    EXPECT_EQ(at(100).Left, kept[100].Left);
    // Right takes the left value and not its own old one, so both sides stay equal in mono.
    EXPECT_EQ(at(100).Right, kept[100].Left);
    EXPECT_NEAR(at(105).Left, 0.0, 1e-7);
    EXPECT_EQ(at(105).Right, at(105).Left);
}

TEST_F(EdgeFade, WindowsAtTheDocumentsEnds)
{
    // A selection that starts at 0 and ends on the last frame has no edges.
    TEdgeFrames edges = SaveEdgeFrames(store, 1000, 0, 999, 50);
    EXPECT_TRUE(edges.Head.empty());
    EXPECT_TRUE(edges.Tail.empty());
    // Windows longer than what is left are cut at the document's ends.
    edges = SaveEdgeFrames(store, 1000, 990, 995, 50);
    // Frames 990 to 999. The head window may run past the end of the selection at 995; the
    // document's end is what cuts it.
    EXPECT_EQ(edges.Head.size(), 10u);
    EXPECT_EQ(edges.Tail.size(), 50u);
    // 995 - 50 + 1 = 946, well before the selection's start at 990.
    EXPECT_EQ(edges.TailFirst, 946);
    edges = SaveEdgeFrames(store, 1000, 3, 20, 50);
    // 50 frames ending at 20 would start at -29, so the window is cut to frames 0 to 20.
    EXPECT_EQ(edges.Tail.size(), 21u);
    EXPECT_EQ(edges.TailFirst, 0);
    EXPECT_EQ(FadingFrames(1, 1000), 1);
    // Milliseconds to frames: 50 x 44.1 = 2205. A length of 0 gives no window.
    EXPECT_EQ(FadingFrames(50, 44100), 2205);
    EXPECT_EQ(FadingFrames(0, 44100), 0);
}

} // namespace
