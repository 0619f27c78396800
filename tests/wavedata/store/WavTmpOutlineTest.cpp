#include "wavedata/core/store/WavTmpOutline.h"

#include "SignalStore.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace signalstore;

namespace {

constexpr int Hour = 3600 * 44100;

TEST(WavTmpOutline, PlanChoosesSamplesOrALevelThatFitsTheBudget)
{
    // Levels worked out by hand from the rule: the budget is offered five
    // times over, cut by a quarter plus one until 2 x columns + 1 fit.
    struct Case {
        int64_t frames;
        int budget;
        bool fromSamples;
        int entryFrames, merge, columns;
    } cases[] = {
        {100000, 1199, true, 0, 0, 599},          // under two blocks: samples
        {131071, 1199, true, 0, 0, 599},
        {131072, 1199, false, 256, 0, 512},       // 512 groups of 256 frames fit
        {200000, 1199, false, 512, 0, 390},
        {65536 * 64, 1199, false, 8192, 0, 512},  // 64 blocks
        {Hour, 1199, false, 65536, 4, 151},       // 16 blocks a column
        {100000, 3, true, 0, 0, 0},               // no columns below 4 points
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frames);
        const TOutlinePlan plan = PlanOutline(c.frames, c.budget);
        EXPECT_EQ(plan.FromSamples, c.fromSamples);
        EXPECT_EQ(plan.Columns, c.columns);
        EXPECT_LE(2 * plan.Columns + 1, c.budget);
        if (!c.fromSamples) {
            EXPECT_EQ(plan.EntryFrames, c.entryFrames);
            EXPECT_EQ(plan.Merge, c.merge);
        }
    }
}

// A ramp from the samples: column p of 100 over 1000 frames covers frames
// 10p .. 10p + 9, so its top edge stands at the value of frame 10p + 9.
TEST(WavTmpOutline, SampleColumnsTakeTheExtremesOfTheirFrames)
{
    auto store = MakeStore(2000, [](int64_t i) { return TStereoFrame{float(i) / 1000.0f, -float(i) / 1000.0f}; });
    std::vector<QPoint> left, right;
    const TOutlineChannel channels[2] = {{QRect(0, 0, 100, 201), &left}, {QRect(0, 300, 100, 201), &right}};
    // 201 points: 100 columns.
    ASSERT_EQ(ComputeOutlinePoints(*store, store->Cache()->PeakList(), 201, 0, 1000, channels), 201);
    ASSERT_EQ(left.size(), 201u);
    const int half = 100;
    for (int p : {0, 1, 50, 99}) {
        SCOPED_TRACE(p);
        const int top = std::lrint((10.0 * p + 9) / 1000.0 * 32767);
        const int bottom = std::lrint(10.0 * p / 1000.0 * 32767);
        EXPECT_EQ(left[size_t(p)].x(), p);
        EXPECT_EQ(left[size_t(p)].y(), half - (half * top) / 32767);
        EXPECT_EQ(left[size_t(200 - 1 - p)].x(), p);
        EXPECT_EQ(left[size_t(200 - 1 - p)].y(), half - (half * bottom) / 32767);
        EXPECT_EQ(right[size_t(p)].y(), 300 + half + (half * bottom) / 32767);
    }
    EXPECT_EQ(left.back(), left.front());
}

TEST(WavTmpOutline, ViewsNarrowerThanTheColumnsRepeatFrames)
{
    // Frames 0..10 over 50 columns: each column shows the frame under it,
    // and none shows a frame past the view.
    auto store = MakeStore(100, [](int64_t i) { return TStereoFrame{float(i) / 100.0f, 0}; });
    std::vector<QPoint> left;
    const TOutlineChannel channels[2] = {{QRect(0, 0, 50, 200), &left}, {}};
    ASSERT_EQ(ComputeOutlinePoints(*store, store->Cache()->PeakList(), 101, 0, 10, channels), 101);
    auto topOf = [](int frame) { return 100 - (100 * int(std::lrint(frame / 100.0 * 32767))) / 32767; };
    EXPECT_EQ(left[0].y(), topOf(0));
    EXPECT_EQ(left[25].y(), topOf(5));
    EXPECT_EQ(left[49].y(), topOf(10));
    for (int p = 1; p < 50; ++p)
        EXPECT_LE(left[size_t(p)].y(), left[size_t(p - 1)].y()) << p;
}

TEST(WavTmpOutline, NegativeFramesAndMissingRecordsAreSilent)
{
    auto store = MakeStore(4 * 65536, [](int64_t) { return TStereoFrame{1.0f, 1.0f}; });
    std::vector<QPoint> left;
    const TOutlineChannel channels[2] = {{QRect(0, 0, 100, 101), &left}, {}};
    // From the samples: the first half of the view lies before frame 0.
    ASSERT_GT(ComputeOutlinePoints(*store, store->Cache()->PeakList(), 101, -500, 499, channels), 0);
    EXPECT_EQ(left[10].y(), 50);  // silence: the centre line
    EXPECT_EQ(left[20].y(), 50);
    EXPECT_EQ(left[30].y(), 0);   // full scale
    EXPECT_EQ(left[40].y(), 0);
    // From the records: blocks 4 and 5 have none.
    ASSERT_GT(ComputeOutlinePoints(*store, store->Cache()->PeakList(), 101, 0, 8 * 65536 - 1, channels), 0);
    // 32 columns of 16,384 frames: 16 over blocks 0..3, 16 over blocks 4..7.
    ASSERT_EQ(left.size(), 65u);
    EXPECT_EQ(left[5].y(), 0);
    EXPECT_EQ(left[2 * 32 - 1 - 5].y(), 0); // its lower edge: the level of constant 1.0
    EXPECT_EQ(left[20].y(), 50);
    EXPECT_EQ(left[2 * 32 - 1 - 20].y(), 50);
}

TEST(WavTmpOutline, RecordsGiveTheEnvelopeOfASineAndASquare)
{
    auto store = MakeStore(20 * 65536, [](int64_t i) {
        return TStereoFrame{Square(i, 1000), Sine(i, 441, 0.5)};
    });
    std::vector<QPoint> left, right;
    const TOutlineChannel channels[2] = {{QRect(0, 0, 400, 100), &left}, {QRect(0, 0, 400, 100), &right}};
    const int points = ComputeOutlinePoints(*store, store->Cache()->PeakList(), 799, 0, 20 * 65536 - 1, channels);
    ASSERT_GT(points, 10);
    const int columns = (points - 1) / 2;
    const int halfAmplitude = std::lrint(0.5 * 32767); // the sine's crest, as stored
    for (int j = 0; j < columns; j += columns / 7) {
        SCOPED_TRACE(j);
        EXPECT_EQ(left[size_t(j)].y(), 0);
        EXPECT_EQ(left[size_t(2 * columns - 1 - j)].y(), 100);
        EXPECT_NEAR(right[size_t(j)].y(), 50 - (50 * halfAmplitude) / 32767, 1);
        EXPECT_NEAR(right[size_t(2 * columns - 1 - j)].y(), 50 + (50 * halfAmplitude) / 32767, 1);
    }
}

TEST(WavTmpOutline, NothingWithoutColumnsOrRecords)
{
    auto store = MakeStore(1000, [](int64_t) { return TStereoFrame{0.5f, 0.5f}; }, 0);
    const TOutlineChannel none[2] = {};
    EXPECT_EQ(ComputeOutlinePoints(*store, nullptr, 1199, 0, 500000, none), 0);   // wide view, no records
    EXPECT_EQ(ComputeOutlinePoints(*store, nullptr, 1199, 100, 100, none), 0);    // empty view
    EXPECT_EQ(ComputeOutlinePoints(*store, nullptr, 1199, 0, 999, none), 1199);   // counting only
}

} // namespace
