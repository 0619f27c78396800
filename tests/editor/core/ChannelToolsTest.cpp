// The manual click repair's window (inside the document at both ends), the
// repair of a hand-placed click measured by its peak, and the channel swap.
#include "editor/core/ChannelTools.h"

#include "SignalStore.h"
#include "devices/core/WavType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct WindowCase {
    int32_t Start, Stop, Length;
    bool Ok;
    int32_t WindowStart, WindowSize;
};

TEST(ClickRepairWindow, StaysInsideTheDocument)
{
    const WindowCase cases[] = {
        // Grown at both ends until the start reaches 0, then at the stop only.
        {10, 109, 100000, true, 0, 128},
        {1000, 1099, 100000, true, 986, 128},
        // 129 samples take a window of 256.
        {5000, 5128, 100000, true, 4936, 256},
        // At the end of the document the window moves left.
        {99950, 99999, 100000, true, 99872, 128},
        {99990, 99999, 100000, true, 99872, 128},
        // A document shorter than the window: the largest power of two it holds.
        {10, 40, 100, true, 0, 64},
        {0, 99, 100, false, 0, 0},
        // More than 4096 samples, or outside the document.
        {0, 4096, 100000, false, 0, 0},
        {-1, 10, 100000, false, 0, 0},
        {10, 100000, 100000, false, 0, 0},
    };
    for (const WindowCase &c : cases) {
        int32_t start = -1, size = -1;
        const bool ok = ClickRepairWindow(c.Start, c.Stop, c.Length, start, size);
        EXPECT_EQ(ok, c.Ok) << c.Start << ".." << c.Stop;
        if (!ok || !c.Ok)
            continue;
        EXPECT_EQ(start, c.WindowStart) << c.Start << ".." << c.Stop;
        EXPECT_EQ(size, c.WindowSize) << c.Start << ".." << c.Stop;
        EXPECT_GE(start, 0);
        EXPECT_LE(start + size, c.Length);
        EXPECT_LE(start, c.Start);
        EXPECT_GE(start + size - 1, c.Stop);
    }
}

TEST(ClickRepair, RemovesAHandPlacedClickFromOneChannelOnly)
{
    auto music = [](int64_t i) {
        const double t = double(i) / 44100.0;
        const float s = 0.2f * float(std::sin(2 * std::numbers::pi * 330.0 * t) +
                                     0.5 * std::sin(2 * std::numbers::pi * 1250.0 * t));
        return TStereoFrame{s, s};
    };
    auto store = signalstore::MakeStore(20000, music, 0);
    // A three-sample click on the left at 10000.
    std::vector<TStereoFrame> clean(20000);
    store->ReadFrames(0, 20000, clean.data());
    for (int i = 0; i < 3; ++i) {
        TStereoFrame f = clean[size_t(10000 + i)];
        f.Left += i == 1 ? -0.9f : 0.7f;
        store->WriteFrame(10000 + i, f);
    }
    auto peak = [&](int First, int Last) {
        std::vector<TStereoFrame> f(size_t(Last - First + 1));
        store->ReadFrames(First, Last - First + 1, f.data());
        float p = 0;
        for (size_t i = 0; i < f.size(); ++i)
            p = std::max(p, std::fabs(f[i].Left - clean[size_t(First) + i].Left));
        return p;
    };
    ASSERT_GT(peak(9990, 10010), 0.8f);

    int32_t start = 0, size = 0;
    ASSERT_TRUE(ClickRepairWindow(9995, 10008, 20000, start, size));
    bool repaired = false;
    RepairClickWindow(*store, start, size, 0, 44100, repaired);
    EXPECT_TRUE(repaired);
    // What is left of the click is small beside the music's own level.
    EXPECT_LT(peak(9990, 10010), 0.1f);
    // The right channel is untouched.
    std::vector<TStereoFrame> after(20000);
    store->ReadFrames(0, 20000, after.data());
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i].Right, clean[i].Right) << i;
}

TEST(FlipChannels, SwapsTheRangeOnlyAndTwiceGivesTheDataBack)
{
    auto index = [](int64_t i) { return TStereoFrame{float(i) / 1e6f, -float(i) / 1e6f - 0.5f}; };
    auto store = signalstore::MakeStore(200000, index, 0);
    ASSERT_TRUE(FlipChannels(*store, 1000, 150000, nullptr));
    for (int32_t i : {0, 999, 1000, 70000, 150000, 150001, 199999}) {
        TStereoFrame f;
        store->ReadFrame(i, f);
        const TStereoFrame model = index(i);
        const bool inside = i >= 1000 && i <= 150000;
        EXPECT_EQ(f.Left, inside ? model.Right : model.Left) << i;
        EXPECT_EQ(f.Right, inside ? model.Left : model.Right) << i;
    }
    ASSERT_TRUE(FlipChannels(*store, 1000, 150000, nullptr));
    std::vector<TStereoFrame> all(200000);
    store->ReadFrames(0, 200000, all.data());
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_TRUE(all[i].Left == index(int64_t(i)).Left && all[i].Right == index(int64_t(i)).Right) << i;

    // Progress at every multiple of 65,536 inside the range.
    std::vector<int32_t> at;
    ASSERT_TRUE(FlipChannels(*store, 1000, 150000, [&](int32_t Frame, int, bool &) { at.push_back(Frame); }));
    EXPECT_EQ(at, (std::vector<int32_t>{65536, 131072}));
    ASSERT_TRUE(FlipChannels(*store, 1000, 150000, nullptr));
    // A cancel at the second block leaves the first swapped.
    int calls = 0;
    EXPECT_FALSE(FlipChannels(*store, 0, 199999, [&](int32_t, int, bool &Cancel) { Cancel = ++calls == 2; }));
    TStereoFrame first, later;
    store->ReadFrame(10, first);
    store->ReadFrame(70000, later);
    EXPECT_EQ(first.Left, index(10).Right);
    EXPECT_EQ(later.Left, index(70000).Left);
}

} // namespace
