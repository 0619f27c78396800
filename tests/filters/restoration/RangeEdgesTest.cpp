// Both engines over short ranges, a one-frame range and ranges that end in
// a partial block of the wave store: nothing past the range's end is read
// (loud audio there changes nothing), nothing outside the range is written,
// and no value becomes infinite or NaN.

#include "filters/core/restoration/ClickFilterEngine.h"
#include "filters/core/restoration/GapFilterEngine.h"

#include "filters/restoration/DeclickMaterial.h"
#include "filters/core/restoration/WavTmpFrameRange.h"
#include "support/TestSupport.h"
#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace declicktest;

// Runs Engine over Start..End of a store that holds Doc.
template <typename TEngine>
std::vector<TStereoFrame> RunOverStore(const std::vector<TStereoFrame> &Doc, int32_t Start, int32_t End)
{
    TWavTmp store;
    EXPECT_TRUE(store.Open({}, nullptr, false));
    store.WriteFrames(0, int(Doc.size()), Doc.data());
    TEngine engine;
    TWavTmpFrameRange range(&store, Start, End);
    const TRangeFilterResult result = engine.Process(range, TFilterFormat{}, TRangeFilterEvents{});
    EXPECT_TRUE(result.Completed);
    EXPECT_TRUE(result.FirstWritten < 0 || result.FirstWritten >= Start);
    EXPECT_LE(result.LastWritten, End);
    std::vector<TStereoFrame> out(Doc.size());
    store.ReadFrames(0, int(out.size()), out.data());
    return out;
}

template <typename TEngine>
void CheckEdges(const std::vector<TStereoFrame> &Doc)
{
    struct Case {
        int32_t Start, End;
    };
    const int32_t b = WavTmpBlockFrames;
    for (const Case c : {Case{40000, 40000}, {40000, 40099}, {40000, 40999}, {0, 700}, {b - 5000, b + 9},
                         {20000, b - 1}}) {
        SCOPED_TRACE(testing::Message() << c.Start << ".." << c.End);
        // The same document with loud broadband audio after the range.
        std::vector<TStereoFrame> loud = Doc;
        for (size_t i = size_t(c.End) + 1; i < loud.size(); ++i)
            loud[i] = i % 2 ? TStereoFrame{0.9f, -0.9f} : TStereoFrame{-0.9f, 0.9f};
        const std::vector<TStereoFrame> quietOut = RunOverStore<TEngine>(Doc, c.Start, c.End);
        const std::vector<TStereoFrame> loudOut = RunOverStore<TEngine>(loud, c.Start, c.End);
        for (size_t i = 0; i < Doc.size(); ++i) {
            const int32_t frame = int32_t(i);
            ASSERT_TRUE(std::isfinite(quietOut[i].Left) && std::isfinite(quietOut[i].Right)) << frame;
            if (frame < c.Start || frame > c.End) {
                ASSERT_EQ(quietOut[i].Left, Doc[i].Left) << frame;
                ASSERT_EQ(quietOut[i].Right, Doc[i].Right) << frame;
            } else {
                ASSERT_EQ(loudOut[i].Left, quietOut[i].Left) << frame;
                ASSERT_EQ(loudOut[i].Right, quietOut[i].Right) << frame;
            }
        }
    }
}

// Music damaged near every edge the cases use: clicks and drop-outs close
// before and across the ends of the ranges.
std::vector<TStereoFrame> Damaged(const QString &Folder)
{
    std::vector<TStereoFrame> doc = Music(Folder, 44100, 2.0);
    if (doc.empty())
        return doc;
    const int32_t b = WavTmpBlockFrames;
    std::vector<TClick> clicks;
    for (int32_t at : {300, 650, 20500, 40010, 40600, 40950, b - 700, b - 2, b + 5})
        clicks.push_back({int(at % 2), at, 12, 0.7f, Rectangle});
    AddClicks(doc, clicks);
    AddGaps(doc, {{-1, 40500, 400}, {0, b - 1500, 300}, {0, b - 400, 369}, {1, b - 200, 500}, {-1, 30000, 300}});
    return doc;
}

TEST(RangeEdges, ClickFilterReadsAndWritesOnlyItsRange)
{
    klstest::TempFolder folder;
    const std::vector<TStereoFrame> doc = Damaged(folder.path());
    ASSERT_FALSE(doc.empty());
    CheckEdges<TClickFilterEngine>(doc);
}

TEST(RangeEdges, GapFilterReadsAndWritesOnlyItsRange)
{
    klstest::TempFolder folder;
    const std::vector<TStereoFrame> doc = Damaged(folder.path());
    ASSERT_FALSE(doc.empty());
    CheckEdges<TGapFilterEngine>(doc);
}

} // namespace
