// The range runner over real wave stores: which frames an engine gets, which
// frames change, the channel choice, progress, and the cancel that leaves
// what was processed.
#include "filters/core/framework/FilterRangeRun.h"

#include "DocTestSupport.h"
#include "FilterTestSupport.h"

#include "platform/core/Clock.h"
#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace doctest;
using filtertest::Negated;
using filtertest::TNegateEngine;

namespace {

class RangeRun : public DocTest {
protected:
    // Every clock reading is 25 ms later: every block is reported.
    SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

TEST_F(RangeRun, EveryFrameOfTheRangeOnceAndNothingBeyondIt)
{
    struct Case {
        const char *name;
        int start, end;
    } cases[] = {
        {"one frame", 5000, 5000},
        {"first frame", 0, 0},
        {"fewer frames than a block", 100, 2099},
        {"exactly one block", 0, 4095},
        {"a block and one frame", 10, 4106},
        {"last partial block", 3, 3 * 4096 + 17},
        {"across a store block", WavTmpBlockFrames - 3000, WavTmpBlockFrames + 5000},
        {"to the document's last frame", 2 * WavTmpBlockFrames - 777, 2 * WavTmpBlockFrames + 999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(2 * WavTmpBlockFrames + 1000);
        TNegateEngine engine;
        TFilterRangeRun run(engine, TFilterFormat{});
        ASSERT_EQ(run.Run(*doc.Wav.Tmp, c.start, c.end), TFilterRunResult::Done);
        EXPECT_TRUE(run.Modified());
        EXPECT_EQ(engine.Starts, 1);
        // The engine saw the range's frames in order, none before or after.
        ASSERT_EQ(engine.Seen.size(), size_t(c.end - c.start + 1));
        EXPECT_TRUE(SameFrames(engine.Seen, std::vector<TStereoFrame>(doc.Model.begin() + c.start,
                                                                     doc.Model.begin() + c.end + 1)));
        for (int n : engine.Blocks)
            EXPECT_LE(n, 4096);
        EXPECT_TRUE(SameFrames(doc.Content(), Negated(doc.Model, c.start, c.end, true, true)));
    }
}

// Engines whose output lags their input (transforms, FIR filters): the range
// gets their output in line with the input, every range frame written once,
// none outside; the engine is fed past the range's end and from its lead-in.
TEST_F(RangeRun, DelayedOutputIsWrittenInLineWithTheInput)
{
    struct Case {
        const char *name;
        int start, end;
        int delay, block, leadIn;
        bool left, right;
        bool single = false; // single frames past the range's end
    } cases[] = {
        {"FIR delay, any block", 1000, 20000, 64, 0, 0, true, true},
        {"hop-sized blocks, delay of a hop", 1000, 20000, 2048, 2048, 0, true, true},
        {"range shorter than the delay", 500, 700, 2048, 2048, 0, true, true},
        {"lead-in before the range", 30000, 45000, 4096, 0, 8000, true, true},
        {"lead-in clipped at the first frame", 100, 9000, 4096, 0, 8000, true, true},
        {"to the document's last frame", WavTmpBlockFrames, 2 * WavTmpBlockFrames + 999, 700, 512, 0, true, true},
        {"across store blocks, right only", WavTmpBlockFrames - 3000, WavTmpBlockFrames + 5000, 300, 0, 0, false, true},
        {"plug-in host: single frames past the end", 1000, 20000, 100, 0, 0, true, true, true},
        {"plug-in host, range shorter than a block", 1000, 1500, 700, 0, 0, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(2 * WavTmpBlockFrames + 1000);
        TNegateEngine engine;
        engine.Delay = c.delay;
        engine.Block = c.block;
        engine.LeadIn = c.leadIn;
        TFilterFormat format;
        format.Channel[0] = c.left;
        format.Channel[1] = c.right;
        TFilterRangeRun run(engine, format);
        run.SingleFramesPastEnd = c.single;
        run.BlockFrames = c.single ? 1024 : 4096;
        ASSERT_EQ(run.Run(*doc.Wav.Tmp, c.start, c.end), TFilterRunResult::Done);
        EXPECT_TRUE(SameFrames(doc.Content(), Negated(doc.Model, c.start, c.end, c.left, c.right)));
        if (c.single) {
            // Blocks of up to 1024 frames that stop at the range's end, then
            // the delay's frames one by one.
            int p = c.start;
            for (int n : engine.Blocks) {
                EXPECT_EQ(n, p <= c.end ? std::min(1024, c.end - p + 1) : 1) << "block at " << p;
                p += n;
            }
            EXPECT_EQ(p, c.end + c.delay + 1);
        }

        const int first = std::max(0, c.start - c.leadIn);
        ASSERT_GE(engine.Seen.size(), size_t(c.end + c.delay - first + 1));
        EXPECT_TRUE(SameFrames(std::vector<TStereoFrame>(engine.Seen.begin(), engine.Seen.begin() + (c.start - first) + 1),
                               std::vector<TStereoFrame>(doc.Model.begin() + first, doc.Model.begin() + c.start + 1)));
        if (c.block > 0) {
            for (int n : engine.Blocks)
                EXPECT_EQ(n, c.block);
        }
    }
}

TEST_F(RangeRun, CancelOfADelayedRunLeavesTheOutputWrittenInLine)
{
    Doc doc(2 * WavTmpBlockFrames + 2000);
    TNegateEngine engine;
    engine.Delay = 2048;
    engine.Block = 2048;
    TFilterRangeRun run(engine, TFilterFormat{});
    int queries = 0;
    run.OnCancelQuery = [&] { return ++queries == 20; };
    EXPECT_EQ(run.Run(*doc.Wav.Tmp, 3000, 2 * WavTmpBlockFrames), TFilterRunResult::Cancelled);
    EXPECT_TRUE(run.Modified());
    const int written = int(engine.Seen.size()) - engine.Delay;
    ASSERT_GT(written, 0);
    EXPECT_TRUE(SameFrames(doc.Content(), Negated(doc.Model, 3000, 3000 + written - 1)));
}

// A run keeps no copy of the range, so the blocks the document holds alone
// take the output in place; a block another store
// still holds (an undo entry, the clipboard) is never changed under it.
TEST_F(RangeRun, AnUnstoppableRunWritesUnsharedBlocksInPlace)
{
    // More blocks than the store caches, so blocks are written back while
    // the run goes on.
    constexpr int Blocks = 6;
    Doc doc(Blocks * WavTmpBlockFrames + 100);
    doc.Wav.Tmp->Flush();
    TWavTmpFAT &map = *doc.Wav.Tmp->Cache()->Map();
    int before[Blocks];
    for (int i = 0; i < Blocks; ++i) {
        before[i] = map.PhysicalBlock(i);
        ASSERT_GE(before[i], 0);
    }
    // Another store holds the document's first block.
    TWavTmp holder;
    ASSERT_TRUE(holder.Open(QString(), nullptr, false));
    ASSERT_TRUE(holder.InsertRange(0, doc.Wav.Tmp.get(), 0, WavTmpBlockFrames));
    const int live = map.Stream()->LiveBlocks();
    const int last = (Blocks - 1) * WavTmpBlockFrames + 99;

    TNegateEngine engine;
    TFilterRangeRun run(engine, TFilterFormat{});
    ASSERT_EQ(run.Run(*doc.Wav.Tmp, 100, last), TFilterRunResult::Done);
    doc.Wav.Tmp->Flush();
    EXPECT_TRUE(SameFrames(doc.Content(), Negated(doc.Model, 100, last, true, true)));
    std::vector<TStereoFrame> held(WavTmpBlockFrames);
    holder.ReadFrames(0, WavTmpBlockFrames, held.data());
    EXPECT_TRUE(SameFrames(held, std::vector<TStereoFrame>(doc.Model.begin(), doc.Model.begin() + WavTmpBlockFrames)));
    EXPECT_NE(map.PhysicalBlock(0), before[0]);
    for (int i = 1; i < Blocks; ++i)
        EXPECT_EQ(map.PhysicalBlock(i), before[i]) << i;
    EXPECT_EQ(map.Stream()->LiveBlocks(), live + 1);

    // A run that may be stopped writes in place too (negated back here).
    run.OnCancelQuery = [] { return false; };
    ASSERT_EQ(run.Run(*doc.Wav.Tmp, 100, last), TFilterRunResult::Done);
    doc.Wav.Tmp->Flush();
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
    holder.ReadFrames(0, WavTmpBlockFrames, held.data());
    EXPECT_TRUE(SameFrames(held, std::vector<TStereoFrame>(doc.Model.begin(), doc.Model.begin() + WavTmpBlockFrames)));
    for (int i = 1; i < Blocks; ++i)
        EXPECT_EQ(map.PhysicalBlock(i), before[i]) << i;
    EXPECT_EQ(map.Stream()->LiveBlocks(), live + 1);
}

TEST_F(RangeRun, EmptyOrUnusableRanges)
{
    Doc doc(3000);
    TNegateEngine engine;
    TFilterRangeRun run(engine, TFilterFormat{});
    EXPECT_EQ(run.Run(*doc.Wav.Tmp, 100, 99), TFilterRunResult::Done);
    EXPECT_FALSE(run.Modified());
    EXPECT_EQ(run.Run(*doc.Wav.Tmp, -1, 10), TFilterRunResult::Failed);
    EXPECT_FALSE(run.Modified());
    TWavTmp closed;
    EXPECT_EQ(run.Run(closed, 0, 10), TFilterRunResult::Failed);
    EXPECT_TRUE(engine.Seen.empty());
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
}

TEST_F(RangeRun, OnlyTheSelectedChannelsChange)
{
    struct Case {
        const char *name;
        bool stereo, left, right;
        // What the stored frame becomes, from the negated one (n) and the stored one (s).
        TStereoFrame (*expect)(TStereoFrame n, TStereoFrame s);
    } cases[] = {
        {"stereo, both", true, true, true, [](TStereoFrame n, TStereoFrame) { return n; }},
        {"stereo, left", true, true, false, [](TStereoFrame n, TStereoFrame s) { return TStereoFrame{n.Left, s.Right}; }},
        {"stereo, right", true, false, true, [](TStereoFrame n, TStereoFrame s) { return TStereoFrame{s.Left, n.Right}; }},
        {"stereo, none", true, false, false, [](TStereoFrame, TStereoFrame s) { return s; }},
        // Mono: the left channel is processed and written to both.
        {"mono, both", false, true, true, [](TStereoFrame n, TStereoFrame) { return TStereoFrame{n.Left, n.Left}; }},
        {"mono, left", false, true, false, [](TStereoFrame n, TStereoFrame s) { return TStereoFrame{n.Left, s.Right}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(9000);
        TNegateEngine engine;
        TFilterFormat format;
        format.Stereo = c.stereo;
        format.Channel[0] = c.left;
        format.Channel[1] = c.right;
        TFilterRangeRun run(engine, format);
        ASSERT_EQ(run.Run(*doc.Wav.Tmp, 1000, 7999), TFilterRunResult::Done);
        const std::vector<TStereoFrame> after = doc.Content();
        std::vector<TStereoFrame> want = doc.Model;
        for (int i = 1000; i <= 7999; ++i) {
            const TStereoFrame s = doc.Model[size_t(i)];
            want[size_t(i)] = c.expect(TStereoFrame{-s.Left, -s.Right}, s);
        }
        EXPECT_TRUE(SameFrames(after, want));
    }
}

TEST_F(RangeRun, ProgressReportsBlockStartsInsideTheRange)
{
    Doc doc(50000);
    TNegateEngine engine;
    TFilterRangeRun run(engine, TFilterFormat{});
    std::vector<int32_t> positions;
    run.OnProgress = [&](int32_t p) { positions.push_back(p); };
    ASSERT_EQ(run.Run(*doc.Wav.Tmp, 1234, 40000), TFilterRunResult::Done);
    // Before every block but the first: 1234 + k * 4096.
    ASSERT_EQ(positions.size(), size_t((40000 - 1234) / 4096));
    for (size_t k = 0; k < positions.size(); ++k)
        EXPECT_EQ(positions[k], 1234 + int32_t(k + 1) * 4096);
}

TEST_F(RangeRun, ProgressWaitsForItsInterval)
{
    // A clock that does not move: no report is due, however many blocks run.
    kls::VirtualClock still;
    kls::ScopedClock use(still);
    Doc doc(50000);
    TNegateEngine engine;
    TFilterRangeRun run(engine, TFilterFormat{});
    int reports = 0;
    run.OnProgress = [&](int32_t) { ++reports; };
    ASSERT_EQ(run.Run(*doc.Wav.Tmp, 0, 49999), TFilterRunResult::Done);
    EXPECT_EQ(reports, 0);
}

// A stop is cooperative: the blocks processed before it stay written (the
// editor's undo entry holds the range of before), the rest of the range is
// untouched, and the store counts as modified.
TEST_F(RangeRun, CancelLeavesWhatWasProcessed)
{
    struct Case {
        const char *name;
        int start, end;
        int cancelAtQuery; // the query (counted from 1) that answers yes
    } cases[] = {
        {"after two blocks", 300, 30000, 2},
        {"across store blocks", WavTmpBlockFrames - 5000, 2 * WavTmpBlockFrames + 300, 9},
        {"after the last block", 10, 20000, 5},
        {"one-frame range", 77, 77, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(2 * WavTmpBlockFrames + 2000);
        TNegateEngine engine;
        TFilterRangeRun run(engine, TFilterFormat{});
        int queries = 0;
        run.OnCancelQuery = [&] { return ++queries == c.cancelAtQuery; };
        EXPECT_EQ(run.Run(*doc.Wav.Tmp, c.start, c.end), TFilterRunResult::Cancelled);
        EXPECT_EQ(queries, c.cancelAtQuery);
        EXPECT_TRUE(run.Modified());
        const int done = int(engine.Seen.size());
        ASSERT_GT(done, 0);
        ASSERT_LE(done, c.end - c.start + 1);
        doc.Wav.Tmp->Flush();
        EXPECT_TRUE(SameFrames(doc.Content(), Negated(doc.Model, c.start, c.start + done - 1, true, true)));
    }
    // The output goes into the blocks in place: no copy of the range is made.
    constexpr int Blocks = 3;
    Doc doc(Blocks * WavTmpBlockFrames);
    doc.Wav.Tmp->Flush();
    TWavTmpFAT &map = *doc.Wav.Tmp->Cache()->Map();
    int before[Blocks];
    for (int i = 0; i < Blocks; ++i)
        before[i] = map.PhysicalBlock(i);
    TNegateEngine engine;
    TFilterRangeRun run(engine, TFilterFormat{});
    run.OnCancelQuery = [] { return false; };
    ASSERT_EQ(run.Run(*doc.Wav.Tmp, 0, Blocks * WavTmpBlockFrames - 1), TFilterRunResult::Done);
    doc.Wav.Tmp->Flush();
    EXPECT_TRUE(SameFrames(doc.Content(), Negated(doc.Model, 0, Blocks * WavTmpBlockFrames - 1, true, true)));
    for (int i = 0; i < Blocks; ++i)
        EXPECT_EQ(map.PhysicalBlock(i), before[i]) << i;
}

// Over a store that reads its frames from a file: a stop keeps the frames
// written, the frames not reached read from the file as before.
TEST_F(RangeRun, CancelOverAFileBackedStoreKeepsTheUnreachedFrames)
{
    // The range runs past the file's end, where the store reads silence.
    filtertest::TSourceStore source;
    ASSERT_TRUE(source.Opened);
    TWavTmp &store = source.Store;
    const std::vector<TStereoFrame> before = source.Before;
    std::vector<TStereoFrame> expected = before;

    constexpr int Start = 1000;
    TNegateEngine engine;
    TFilterRangeRun run(engine, TFilterFormat{});
    int queries = 0;
    run.OnCancelQuery = [&] { return ++queries == 40; }; // in the third store block
    EXPECT_EQ(run.Run(store, Start, 3 * WavTmpBlockFrames + 3399), TFilterRunResult::Cancelled);
    EXPECT_TRUE(run.Modified());
    const int done = int(engine.Seen.size());
    ASSERT_GT(done, 2 * WavTmpBlockFrames);
    expected = Negated(expected, Start, std::min<int>(Start + done, int(expected.size())) - 1, true, true);
    std::vector<TStereoFrame> after(before.size());
    store.ReadFrames(0, int(after.size()), after.data());
    EXPECT_TRUE(SameFrames(after, expected));
}

} // namespace
