/*
 * Exercises the sample store behind an open recording: block-wise reading from a source loader,
 * edits held in three cache buffers, a block map that places stored blocks in memory or a
 * temporary file, and the peak records made beside them. A read goes to the cache first, then to
 * the map, and falls back to the source for blocks that were not stored. Edits reach the map when
 * their buffer is evicted or flushed, so tests that inspect physical blocks or peak records flush
 * first. Error paths use scripted message box answers together with a file size limit that makes
 * writes fail. The remaining tests cover the document record that owns a store and the
 * process-wide settings that choose between memory and disk.
 */
#include "wavedata/core/store/WavTmp.h"

#include "FailingLoad.h"
#include "StoreTestSupport.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <cstring>

#include <gtest/gtest.h>

#include <vector>

using namespace storetest;

namespace {

// Several expectations below use plain numbers that only fit a block of 65536 frames, such as
// 65537 for two blocks or 70000 for an offset inside block 1. A change to the constant means
// reworking those as well.
constexpr int B = WavTmpBlockFrames;
const TStereoFrame Zero{0, 0};

// A store over a WAV of Frames pattern frames, in memory or on disk.
struct StoreOverWav {
    // Member order matters: wav is built from folder, and the store is destroyed before the folder
    // that may hold its temporary file.
    klstest::TempFolder folder;
    QString wav = folder.file(QStringLiteral("source.wav"));
    TWavTmp store;
    // Not deleted here: the store takes the loader over through the true passed to Open. The
    // pointer is good only as long as the store keeps its source.
    TWavLoad *loader = nullptr;

    // An empty file name puts the store in memory mode, so Disk only decides whether a name is
    // made. Float picks the loader class that matches the file just written. Peaks is set before
    // Open and is the number of channels to keep peak records for, 0 meaning none.
    explicit StoreOverWav(int Frames, bool Disk = false, bool Float = false, int Peaks = 0)
    {
        EXPECT_TRUE(MakeWav(wav, Frames, Float));
        if (Float)
            loader = new TWavLoadRiffFloat;
        else
            loader = new TWavLoadRiffPCM;
        EXPECT_TRUE(loader->Open(wav));
        store.SetPeaks(Peaks);
        EXPECT_TRUE(store.Open(Disk ? MakeTempFileName(folder.path(), {}) : QString(), loader, true));
    }
    TWavTmpFAT *map() const { return store.Cache()->Map(); }
    // Reads through the cache, so a call can load a block and evict another. Tests that check the
    // cache order have to count these calls too.
    TStereoFrame frame(int32_t i)
    {
        TStereoFrame f;
        store.ReadFrame(i, f);
        return f;
    }
};

// The frame numbers sit on both sides of the block edges and of the source's end. The last block
// is only partly covered: of its 65536 frames the first 1000 come from the source and the rest
// must be filled with silence.
TEST(WavTmp, ReadsUnwrittenBlocksFromTheSource)
{
    for (const bool disk : {false, true}) {
        SCOPED_TRACE(disk ? "disk" : "memory");
        StoreOverWav s(2 * B + 1000, disk);
        for (int32_t i : {0, 1, B - 1, B, 2 * B, 2 * B + 999})
            EXPECT_TRUE(SameFrame(s.frame(i), PatternFrame(i))) << i;
        // After the source's end: silence, without asking anything.
        for (int32_t i : {2 * B + 1000, 3 * B - 1, 3 * B, 100 * B})
            EXPECT_TRUE(SameFrame(s.frame(i), Zero)) << i;
        // Reading PCM leaves the block unmapped, and -1 is the map's answer for that. In the disk
        // case the folder still lists just source.wav, so opening and reading put no temporary
        // file beside it.
        EXPECT_EQ(s.map()->PhysicalBlock(0), -1);
        // Nothing was stored for reading.
        EXPECT_TRUE(QDir(s.folder.path()).entryList(QDir::Files).size() == 1);
    }
}

TEST(WavTmp, TenFrameSource)
{
    StoreOverWav s(10);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_TRUE(SameFrame(s.frame(i), PatternFrame(i)));
    EXPECT_TRUE(SameFrame(s.frame(10), Zero));
}

TEST(WavTmp, WritesGoToTheStoreNotTheSource)
{
    for (const bool disk : {false, true}) {
        SCOPED_TRACE(disk ? "disk" : "memory");
        StoreOverWav s(3 * B, disk);
        const QByteArray before = klstest::readAll(s.wav);
        s.store.WriteFrame(B + 5, {0.5f, -0.5f});
        // The highest frame number an int32_t can hold is the last frame of block 32767, since
        // 32767 * 65536 + 65535 = 2147483647. It lies far past the source, which shows that the
        // store can hold frames the source does not have.
        s.store.WriteFrame(2147483647, {0.25f, 0.75f});
        // Push everything out of the three cache buffers and read it back.
        for (int b = 10; b < 14; ++b)
            s.frame(b * B);
        EXPECT_TRUE(SameFrame(s.frame(B + 5), {0.5f, -0.5f}));
        // The neighbour of an edited frame keeps its source value, because the block is loaded in
        // full before the single frame is changed in it.
        EXPECT_TRUE(SameFrame(s.frame(B + 4), PatternFrame(B + 4)));
        EXPECT_TRUE(SameFrame(s.frame(2147483647), {0.25f, 0.75f}));
        // Physical numbers follow the order of writing back, not the logical position: block 1 was
        // the older buffer and left first, so it got 0, and block 32767 got 1.
        EXPECT_EQ(s.map()->PhysicalBlock(1), 0);
        EXPECT_EQ(s.map()->PhysicalBlock(32767), 1);
        EXPECT_EQ(klstest::readAll(s.wav), before);

        std::vector<TStereoFrame> block = PatternBlock(3);
        s.store.WriteBlock(2, block.data());
        std::vector<TStereoFrame> back(B);
        s.store.Flush();
        s.store.ReadBlock(2, back.data());
        EXPECT_TRUE(SameBlock(back.data(), block.data()));
        // Block 32768 would begin at frame 2147483648, beyond the int32_t range. The read must
        // still overwrite the buffer with silence, as back holds block 2 from the call before.
        s.store.ReadBlock(32768, back.data());
        EXPECT_TRUE(SameBlock(back.data(), std::vector<TStereoFrame>(B, Zero).data()));
    }
}

TEST(WavTmp, ClosedStoreReadsSilenceAndIgnoresWrites)
{
    TWavTmp store;
    store.WriteFrame(2147483647, {1, 1});
    // Starts non-zero, as does the block below, so the comparison with silence proves that a
    // closed store writes to the output instead of leaving it untouched.
    TStereoFrame f{1, 1};
    store.ReadFrame(2147483647, f);
    EXPECT_TRUE(SameFrame(f, Zero));
    std::vector<TStereoFrame> block = PatternBlock(1);
    store.ReadBlock(0, block.data());
    EXPECT_TRUE(SameBlock(block.data(), std::vector<TStereoFrame>(B, Zero).data()));
    EXPECT_FALSE(store.CopyRange(&store, 0, 10, nullptr, nullptr));
    store.Close();
    // A store without a source is silence until written.
    ASSERT_TRUE(store.Open({}, nullptr, false));
    store.ReadFrame(12345, f);
    EXPECT_TRUE(SameFrame(f, Zero));
}

// Works on the map directly, without cache buffers in between. Blocks 5 and 2 take physical 0 and
// 1 in order of writing; dropping block 5 frees 0, and block 7 then gets 0 rather than 2. Reusing
// gaps keeps the storage from growing.
TEST(WavTmp, BlockMapTakesTheLowestFreePhysicalBlock)
{
    StoreOverWav s(4 * B);
    TWavTmpFAT &map = *s.map();
    std::vector<TStereoFrame> block = PatternBlock(5);
    ASSERT_TRUE(map.WriteBlock(5, block.data()));
    ASSERT_TRUE(map.WriteBlock(2, block.data()));
    EXPECT_EQ(map.PhysicalBlock(5), 0);
    EXPECT_EQ(map.PhysicalBlock(2), 1);
    // The map counts in blocks here, unlike the store's Truncate, which takes frames. Logical
    // block 2 lies below 5 and keeps its place, as the read further down shows.
    map.Truncate(5);
    EXPECT_EQ(map.PhysicalBlock(5), -1);
    ASSERT_TRUE(map.WriteBlock(7, block.data()));
    EXPECT_EQ(map.PhysicalBlock(7), 0);
    bool fromSource = false;
    std::vector<TStereoFrame> back(B);
    // fromSource tells the caller where the data came from: false for a stored block, true when
    // the map had to ask the loader.
    ASSERT_TRUE(map.ReadBlock(2, back.data(), fromSource));
    EXPECT_FALSE(fromSource);
    EXPECT_TRUE(SameBlock(back.data(), block.data()));
    ASSERT_TRUE(map.ReadBlock(3, back.data(), fromSource));
    EXPECT_TRUE(fromSource);
    EXPECT_TRUE(SameFrame(back[0], PatternFrame(3 * B)));
}

// The length is rounded up to whole blocks: 65536 frames need just block 0, while 65537 need block
// 1 for a single frame. Zero and negative lengths drop the three blocks alike.
TEST(WavTmp, TruncateKeepsTheBlocksOfTheLength)
{
    struct Case {
        int32_t frames;
        std::vector<int> kept;
    } cases[] = {{65536, {0}}, {65537, {0, 1}}, {0, {}}, {-5, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.frames);
        StoreOverWav s(B);
        const std::vector<TStereoFrame> block = PatternBlock(9);
        for (int b = 0; b < 3; ++b)
            s.store.WriteBlock(b, block.data());
        // Without this the blocks could still sit in cache buffers, where PhysicalBlock reports -1
        // whether or not Truncate kept them.
        s.store.Flush();
        s.store.Truncate(c.frames);
        std::vector<int> kept;
        for (int b = 0; b < 3; ++b)
            if (s.map()->PhysicalBlock(b) >= 0)
                kept.push_back(b);
        EXPECT_EQ(kept, c.kept);
    }
}

// The list runs from oldest to newest, and a hit reorders it only if it is on the oldest entry.
// After 0, 1, 2 a hit on 0 gives 1, 2, 0, so block 3 evicts 1. A hit on 1 leaves 0, 1, 2 as it is,
// so block 3 evicts 0. This is not a full least-recently-used order.
TEST(WavTmp, CacheEvictsTheOldestAndMovesOnlyAnOldestHit)
{
    struct Case {
        std::vector<int> order;
        std::vector<int> cached;
    } cases[] = {{{0, 1, 2, 0, 3}, {2, 0, 3}}, {{0, 1, 2, 1, 3}, {1, 2, 3}}};
    for (const auto &c : cases) {
        StoreOverWav s(5 * B);
        // The offset b inside block b makes each read land on a different position, so a mix-up of
        // block and offset would show.
        for (int b : c.order)
            EXPECT_TRUE(SameFrame(s.frame(b * B + b), PatternFrame(b * B + b))) << b;
        EXPECT_EQ(s.store.Cache()->CachedBlocks(), c.cached);
    }
}

TEST(WavTmp, OnlyDirtyVictimsAreWrittenBack)
{
    StoreOverWav s(5 * B);
    std::vector<int> written;
    // The callback runs when a block is handed to the store and sees the block's frames, so
    // frames[1] is frame B + 1 of the recording.
    s.store.SetOnWriteBlock([&](QObject *, int block, const TStereoFrame *frames) {
        written.push_back(block);
        EXPECT_TRUE(SameFrame(frames[1], {0.125f, 0.125f}));
    });
    TStereoFrame f;
    s.store.ReadFrame(0, f);
    s.store.WriteFrame(B + 1, {0.125f, 0.125f}); // block 1 dirty
    s.store.ReadFrame(2 * B, f);
    s.store.ReadFrame(3 * B, f); // clean block 0 leaves
    EXPECT_TRUE(written.empty());
    s.store.ReadFrame(4 * B, f); // dirty block 1 leaves
    EXPECT_EQ(written, std::vector<int>{1});
    // Block 1 was already written on eviction and the buffers now hold only clean blocks, so a
    // flush must add nothing to the list.
    s.store.Flush();
    EXPECT_EQ(written, std::vector<int>{1});
}

TEST(WavTmp, CompressedSourceBlocksAreDecodedOnce)
{
    // Float files count as compressed: their blocks are stored once read,
    // by frame or by block.
    for (const bool byBlock : {false, true}) {
        SCOPED_TRACE(byBlock ? "ReadBlock" : "ReadFrame");
        StoreOverWav f(3 * B, false, true);
        // The PCM store is the counterpart: the same reads must leave its map empty, since its
        // blocks can be fetched from the source again without decoding.
        StoreOverWav p(3 * B, false, false);
        std::vector<TStereoFrame> block(B);
        for (StoreOverWav *s : {&f, &p}) {
            for (int b = 0; b < 3; ++b) {
                if (byBlock)
                    s->store.ReadBlock(b, block.data());
                else
                    s->frame(b * B + 7);
            }
            // A decoded block is first kept in its cache buffer; flushing brings it into the map,
            // where PhysicalBlock can see it.
            s->store.Flush();
        }
        for (int b = 0; b < 3; ++b) {
            EXPECT_GE(f.map()->PhysicalBlock(b), 0) << b;
            EXPECT_EQ(p.map()->PhysicalBlock(b), -1) << b;
            EXPECT_TRUE(SameFrame(f.frame(b * B + 7), PatternFrame(b * B + 7)));
        }
    }
}

TEST(WavTmp, ReadBlockLeavesTheCacheAlone)
{
    StoreOverWav s(6 * B, false, false, 2);
    s.store.WriteFrame(B + 3, {0.5f, 0.5f}); // dirty, not yet stored
    s.frame(0);
    std::vector<TStereoFrame> block(B);
    // Block 1 is dirty and not in the map yet, so ReadBlock has to look in the cache buffers
    // before the map. Going straight to the map would return the source's frames and lose sight of
    // the edit.
    s.store.ReadBlock(1, block.data());
    EXPECT_TRUE(SameFrame(block[3], {0.5f, 0.5f}));
    for (int b = 2; b < 6; ++b) {
        s.store.ReadBlock(b, block.data());
        EXPECT_TRUE(SameFrame(block[5], PatternFrame(b * B + 5))) << b;
    }
    // Only the two frame accesses put blocks in the cache, block 1 before block 0. Bulk reads of
    // four more blocks would otherwise have pushed both out.
    EXPECT_EQ(s.store.Cache()->CachedBlocks(), (std::vector<int>{1, 0}));
    // Blocks read in bulk get their peaks all the same.
    const TWavTmpPeakList &peaks = *s.store.Cache()->PeakList();
    // The list is indexed by block number, so reading up to block 5 makes it six entries long.
    ASSERT_EQ(peaks.size(), 6u);
    EXPECT_EQ(peaks[5]->State, 1);
}

TEST(WavTmp, ClearForgetsEditsAndOptionallyPeaks)
{
    for (const bool clearPeaks : {false, true}) {
        SCOPED_TRACE(clearPeaks);
        StoreOverWav s(4 * B, false, false, 2);
        // Full scale lies above every sample of the source.
        s.store.WriteFrame(3 * B + 2, {1.0f, 1.0f});
        // Flushing stores block 3 and brings its record up to date. The list then has four entries
        // although only the last block was touched.
        s.store.Flush();
        ASSERT_EQ(s.store.Cache()->PeakList()->size(), 4u);
        // Records hold 16-bit levels, so a sample of 1.0 becomes 32767. Frame 3 * B + 2 is the
        // third of its block and falls into the first group of that block's record.
        ASSERT_EQ((*s.store.Cache()->PeakList())[3]->Channel[0][0].Max, 32767);
        s.store.Clear(clearPeaks);
        EXPECT_EQ(s.map()->PhysicalBlock(3), -1);
        // This read also loads the block from the source again, which is what makes the new record
        // when the old ones were dropped. The kept record is not refreshed by it.
        EXPECT_TRUE(SameFrame(s.frame(3 * B + 2), PatternFrame(3 * B + 2)));
        const TWavTmpPeakList &peaks = *s.store.Cache()->PeakList();
        ASSERT_EQ(peaks.size(), 4u);
        // Kept, the record still shows the edit; dropped, it is made anew.
        EXPECT_EQ(peaks[3]->Channel[0][0].Max, clearPeaks ? 32766 : 32767);
    }
}

TEST(WavTmp, CopyRangeCopiesWholeBlocks)
{
    StoreOverWav s(4 * B);
    TWavTmp dest;
    ASSERT_TRUE(dest.Open({}, nullptr, false));
    std::vector<TStereoFrame> block = PatternBlock(4);
    // Block 0 gets known content first, so that a refused copy can be told from one that wrote
    // something.
    dest.WriteBlock(0, block.data());

    // Bad ranges change nothing.
    EXPECT_FALSE(s.store.CopyRange(&dest, 100, 99, nullptr, nullptr));
    EXPECT_FALSE(s.store.CopyRange(&dest, -1, 99, nullptr, nullptr));
    EXPECT_FALSE(s.store.CopyRange(nullptr, 0, 99, nullptr, nullptr));
    std::vector<TStereoFrame> back(B);
    dest.ReadBlock(0, back.data());
    EXPECT_TRUE(SameBlock(back.data(), block.data()));

    std::vector<int> percents;
    // The range is inclusive at both ends, so B to 2 * B - 1 is one block and progress is reported
    // once, as 100.
    ASSERT_TRUE(s.store.CopyRange(&dest, B, 2 * B - 1, nullptr, [&](int p, bool &) { percents.push_back(p); }));
    EXPECT_EQ(percents, std::vector<int>{100});
    TStereoFrame f;
    dest.ReadFrame(0, f);
    EXPECT_TRUE(SameFrame(f, PatternFrame(B)));
    dest.ReadFrame(B - 1, f);
    EXPECT_TRUE(SameFrame(f, PatternFrame(2 * B - 1)));

    // An offset range joins the tail of one block with the head of the next.
    ASSERT_TRUE(s.store.CopyRange(&dest, 70000, 70009, nullptr, nullptr));
    for (int i = 0; i < 10; ++i) {
        dest.ReadFrame(i, f);
        EXPECT_TRUE(SameFrame(f, PatternFrame(70000 + i))) << i;
    }
    // Ten frames were asked for, yet the whole destination block is filled with what follows in
    // the source. Callers must not expect frames after the range to stay as they were.
    dest.ReadFrame(B - 1, f);
    EXPECT_TRUE(SameFrame(f, PatternFrame(70000 + B - 1)));

    // Ex first, then the plain event; a cancel keeps what was copied.
    std::vector<int> calls;
    // The range has 3 * B + 1 frames and so takes four blocks, which makes the first report 25
    // percent. The second callback negates its value to show which one ran: it is still called
    // after the first has set cancel, and only then does copying stop. The result is true even so,
    // so the return value does not reveal a cancel.
    ASSERT_TRUE(s.store.CopyRange(
        &dest, 10, 3 * B + 10,
        [&](QObject *sender, int percent, bool &cancel) {
            EXPECT_EQ(sender, &s.store);
            calls.push_back(percent);
            cancel = true;
        },
        [&](int percent, bool &) { calls.push_back(-percent); }));
    EXPECT_EQ(calls, (std::vector<int>{25, -25}));
    dest.ReadFrame(0, f);
    EXPECT_TRUE(SameFrame(f, PatternFrame(10)));
    dest.ReadFrame(B, f);
    EXPECT_TRUE(SameFrame(f, Zero)); // the second block was never copied
}

// One failing read is met with each possible answer. Retry reads again and delivers the source's
// frames, Ignore leaves the block silent and the store usable, and Abort closes the store and sets
// Aborted.
TEST(WavTmp, SourceReadErrorsAsk)
{
    klstest::TempFolder folder;
    const QString wav = folder.file(QStringLiteral("s.wav"));
    ASSERT_TRUE(MakeWav(wav, 2 * B));
    struct Case {
        const char *name;
        std::vector<kls::MsgResult> answers;
        bool aborted;
        bool sourceFrames;
    } cases[] = {
        {"retry", {kls::MsgResult::Retry}, false, true},
        {"ignore", {kls::MsgResult::Ignore}, false, false},
        {"abort", {kls::MsgResult::Abort}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *loader = new TFailingLoad;
        ASSERT_TRUE(loader->Open(wav));
        TWavTmp store;
        ASSERT_TRUE(store.Open({}, loader, true));
        ScriptedBoxes boxes;
        for (auto a : c.answers)
            boxes.Add(a);
        // Set only after loader and store are open, so that the failure hits the read of block 1
        // and not the opening.
        loader->FailNext = 1;
        TStereoFrame f;
        store.ReadFrame(B + 3, f);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(boxes.Texts()[0].startsWith(wav));
        EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("Error while reading file stream.")));
        EXPECT_TRUE(SameFrame(f, c.sourceFrames ? PatternFrame(B + 3) : Zero));
        EXPECT_EQ(store.Aborted(), c.aborted);
        EXPECT_EQ(store.Opened(), !c.aborted);
        // An aborted store stays silent and asks nothing more.
        store.ReadFrame(3, f);
        EXPECT_TRUE(SameFrame(f, c.aborted ? Zero : PatternFrame(3)));
        store.WriteFrame(3, {1, 1});
        EXPECT_EQ(boxes.Count(), 1);
        if (c.aborted) {
            // Opening again clears the aborted state, so the same object can be used after a
            // failure.
            ASSERT_TRUE(store.Open({}, nullptr, false));
            EXPECT_FALSE(store.Aborted());
        }
    }
}

TEST(WavTmp, FailedWriteBackStaysDirtyUntilStored)
{
    // A victim whose write fails is retried, not silently dropped.
    StoreOverWav s(B, true);
    s.store.WriteFrame(5, {0.5f, 0.5f});
    ScriptedBoxes boxes{kls::MsgResult::Retry};
    FileSizeLimit limit(0);
    // The limit goes away while the box is being answered. The first write fails, and the retry
    // that follows the answer succeeds, so one box is enough.
    boxes.BeforeNextAnswer([&] { limit.Lift(); });
    TStereoFrame f;
    // The three reads fill the buffers beside and then instead of block 0; the write back happens
    // on the last one, when no free buffer is left.
    for (int b = 1; b <= 3; ++b)
        s.store.ReadFrame(b * B, f); // block 0 leaves the cache
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_FALSE(s.store.Aborted());
    EXPECT_EQ(s.store.Cache()->CachedBlocks(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(SameFrame(s.frame(5), {0.5f, 0.5f}));

    // Flushing reports its failures the same way; Abort gives the store up.
    s.store.WriteFrame(6, {0.25f, 0.25f});
    s.store.WriteFrame(B + 6, {0.25f, 0.25f});
    FileSizeLimit again(0);
    boxes.Add(kls::MsgResult::Abort);
    s.store.Flush();
    again.Lift();
    EXPECT_EQ(boxes.Count(), 2); // one box, then no more writes
    EXPECT_TRUE(s.store.Aborted());
    EXPECT_FALSE(s.store.Opened());
    EXPECT_TRUE(SameFrame(s.frame(5), Zero));
}

// Closing has three dirty buffers to write. The first failure is answered with Abort, and the
// other two must not bring up a box of their own.
TEST(WavTmp, AbortWhileClosingAsksOnce)
{
    StoreOverWav s(B, true);
    for (int b = 0; b < 3; ++b)
        s.store.WriteFrame(b * B, {0.5f, 0.5f});
    ScriptedBoxes boxes{kls::MsgResult::Abort};
    FileSizeLimit limit(0);
    s.store.Close();
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_FALSE(s.store.Opened());
}

} // namespace

namespace {

// A store without a source, peaks on, with a few spikes written and stored.
struct SpikeStore {
    TWavTmp store;
    // Each spike's group is its frame offset in the block divided by 256: 1000 gives 3, 600 gives
    // 2 and 60000 gives 234. The flush hands the edits to the records, and the loop runs the idle
    // pass until it reports that the range is complete, so the tests start with finished records.
    explicit SpikeStore(int Peaks = 2)
    {
        store.SetPeaks(Peaks);
        EXPECT_TRUE(store.Open({}, nullptr, false));
        store.WriteFrame(10, {0.9f, 0.1f});           // block 0, group 0
        store.WriteFrame(1000, {0.3f, 0.1f});         // block 0, group 3
        store.WriteFrame(B + 5, {0.6f, -0.5f});       // block 1
        store.WriteFrame(2 * B + 600, {0.7f, 0.1f});  // block 2, group 2
        store.WriteFrame(2 * B + 60000, {-0.8f, 0.1f}); // block 2, group 234
        store.Flush();
        while (!store.UpdatePeaks(0, 3 * B - 1)) {
        }
    }
    float Left(int32_t First, int32_t Last)
    {
        // Preset to a value that no level can have, so a call that leaves its output alone does
        // not pass for silence.
        float levels[2] = {-1, -1};
        EXPECT_TRUE(store.GetPeakLevel(First, Last, levels));
        return levels[0];
    }
};

// UpdatePeaks returns true only from a call that finds nothing left to do. Three blocks therefore
// take three calls with false, and the fourth returns true.
TEST(WavTmpPeaks, IdlePassDoesOneBlockPerCall)
{
    StoreOverWav s(3 * B, false, false, 2);
    std::vector<bool> results;
    for (int i = 0; i < 4; ++i)
        results.push_back(s.store.UpdatePeaks(0, 3 * B - 1));
    EXPECT_EQ(results, (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(s.store.UpdatePeaks(0, 3 * B - 1));
    // The idle pass reads beside the cache.
    EXPECT_TRUE(s.store.Cache()->CachedBlocks().empty());

    // A block written back inside the finished range is done once more.
    s.store.WriteFrame(B + 1, {1.0f, 1.0f});
    s.store.Flush();
    // The write back of block 1 reopened a range already reported as complete: one call redoes
    // that block and the next reports completion again.
    EXPECT_FALSE(s.store.UpdatePeaks(0, 3 * B - 1));
    EXPECT_TRUE(s.store.UpdatePeaks(0, 3 * B - 1));
    const TWavTmpBlockPeaks &record = *(*s.store.Cache()->PeakList())[1];
    EXPECT_EQ(record.State, 2);
    EXPECT_EQ(record.Channel[0][0].Max, 32767);

    // Without peaks there is nothing to do.
    TWavTmp none;
    none.Open({}, nullptr, false);
    EXPECT_TRUE(none.UpdatePeaks(0, B));
    float levels[2];
    EXPECT_FALSE(none.GetPeakLevel(0, B, levels));
}

TEST(WavTmpPeaks, LevelsFromRecordsFollowTheRange)
{
    SpikeStore s;
    struct Case {
        int32_t first, last;
        float level;
    } cases[] = {
        {768, 2 * B + 700, 0.7f},   // part of block 0 after the 0.9, block 1 whole, start of block 2
        {768, 2 * B + 500, 0.6f},   // block 2 only up to group 1
        {0, 2 * B - 1, 0.9f},       // two whole blocks
        {B + 256, 2 * B - 1, 0.0f}, // block 1 after its spike's group
        {2 * B + 59904, 3 * B - 1, 0.8f},
        {20, 5019, 0.9f},           // inside one block: group 0 counts whole
    };
    // The tolerance allows for the records' 16-bit steps, about 0.00003 each. Levels taken from
    // samples can be compared more tightly.
    for (const auto &c : cases)
        EXPECT_NEAR(s.Left(c.first, c.last), c.level, 1e-4) << c.first << ".." << c.last;
    float levels[2];
    ASSERT_TRUE(s.store.GetPeakLevel(0, 3 * B - 1, levels));
    EXPECT_NEAR(levels[1], 0.5f, 1e-4);
}

TEST(WavTmpPeaks, ShortSpansReadTheSamples)
{
    SpikeStore s;
    // A new edit sits in a cache buffer: the samples know it, the records not yet.
    s.store.WriteFrame(4000, {0.95f, 0.2f});
    // 1001 to 5999 is 4999 frames and is still answered from samples, so the unflushed 0.95 is
    // seen. One frame more makes 5000 and switches to the records, which do not know the edit yet.
    // There the 0.3 comes from frame 1000, just before the range but in the same group as 1001.
    EXPECT_FLOAT_EQ(s.Left(1001, 1001 + 4998), 0.95f);
    EXPECT_NEAR(s.Left(1001, 1001 + 4999), 0.3f, 1e-4);
    // Samples from blocks outside the cache are read too; levels stop at 1.
    s.store.WriteFrame(2 * B + 601, {1.5f, 0.1f});
    // The sample of 1.5 at offset 601 is cut to 1. The next range ends at 600, one frame before
    // it, and gives 0.7, so the end of the range is exact when samples are read.
    EXPECT_FLOAT_EQ(s.Left(2 * B + 590, 2 * B + 610), 1.0f);
    EXPECT_FLOAT_EQ(s.Left(2 * B + 590, 2 * B + 600), 0.7f);
    float levels[2] = {-1, -1};
    EXPECT_FALSE(s.store.GetPeakLevel(5, 4, levels));
    // A refused range still sets the level to zero, so the -1 does not reach a caller that ignores
    // the result.
    EXPECT_EQ(levels[0], 0.0f);

    // With one channel the right level is given as 0, although the written frame holds -0.5 there.
    SpikeStore mono(1);
    ASSERT_TRUE(mono.store.GetPeakLevel(B, B + 10, levels));
    EXPECT_FLOAT_EQ(levels[0], 0.6f);
    EXPECT_EQ(levels[1], 0.0f);
}

TEST(WavTmpPeaks, CacheFilesThroughTheStore)
{
    StoreOverWav s(3 * B, false, false, 2);
    const QString peaks = s.folder.path();
    while (!s.store.UpdatePeaks(0, 3 * B - 1)) {
    }
    // Without a name the source's own file name is used.
    ASSERT_TRUE(s.store.SavePeakCache(peaks, QStringLiteral("KLARISONICPEAKS"), {}, 25));
    // Copies the records themselves, as the list only holds pointers to them. The comparison is
    // then independent of what the first store does later.
    const std::vector<TWavTmpBlockPeaks> before = [&] {
        std::vector<TWavTmpBlockPeaks> v;
        for (const auto &r : *s.store.Cache()->PeakList())
            v.push_back(*r);
        return v;
    }();

    TWavTmp reopened;
    reopened.SetPeaks(2);
    auto *loader = new TWavLoadRiffPCM;
    ASSERT_TRUE(loader->Open(s.wav));
    ASSERT_TRUE(reopened.Open({}, loader, true));
    // Loading uses the same folder, key text and number as saving, and again no name, so both
    // stores must arrive at the same cache file through the source's name.
    ASSERT_TRUE(reopened.LoadPeakCache(peaks, QStringLiteral("KLARISONICPEAKS"), {}, 25));
    const TWavTmpPeakList &loaded = *reopened.Cache()->PeakList();
    ASSERT_EQ(loaded.size(), 3u);
    for (size_t b = 0; b < 3; ++b)
        EXPECT_EQ(std::memcmp(loaded[b]->Channel, before[b].Channel, sizeof(before[b].Channel)), 0) << b;
    // Complete already: no block needs reading.
    EXPECT_TRUE(reopened.UpdatePeaks(0, 3 * B - 1));

    // After deletion the next load fails, and it also leaves the list empty rather than keeping
    // the records loaded before.
    ASSERT_TRUE(reopened.DeletePeakCache(peaks, QStringLiteral("KLARISONICPEAKS"), {}, 25));
    EXPECT_FALSE(reopened.LoadPeakCache(peaks, QStringLiteral("KLARISONICPEAKS"), {}, 25));
    EXPECT_TRUE(reopened.Cache()->PeakList()->empty());

    // Nothing to name, or no peaks: nothing done.
    TWavTmp bare;
    bare.SetPeaks(2);
    bare.Open({}, nullptr, false);
    // No source and no name given, so there is nothing to derive a file name from. The other two
    // calls do pass a name and are refused for having no peaks and for not being open.
    EXPECT_FALSE(bare.SavePeakCache(peaks, QStringLiteral("KLARISONICPEAKS"), {}, 25));
    reopened.SetPeaks(0);
    EXPECT_FALSE(reopened.SavePeakCache(peaks, QStringLiteral("KLARISONICPEAKS"), s.wav, 25));
    TWavTmp closed;
    EXPECT_FALSE(closed.LoadPeakCache(peaks, QStringLiteral("KLARISONICPEAKS"), s.wav, 25));
}

} // namespace

namespace {

// Codec plug-ins bring their own type numbers and a RIFF file any ACM tag:
// the document keeps every number as it came, for the ini and the savers.
TEST(WavDocument, KeepsTypeAndFormatNumbersBeyondTheNamedOnes)
{
    struct Case {
        int32_t type, format;
        bool tags;
    } cases[] = {
        {8, 1, false},          // first codec plug-in
        {41, 1, false},         // a later one
        {1, 0x11, false},       // RIFF with an ACM tag (IMA ADPCM)
        {1, 0x7FFF, false},     // an unknown tag
        {6, 2, false},          // unused type numbers stay unused, not mapped
        {-1, -1, false},        // damaged ini values
        {2, 0x10000, true},     // beyond any 16-bit tag
    };
    for (const auto &c : cases) {
        TWav wav;
        InitWav(wav, QStringLiteral("x.wav"), 44100, 16, true, FileTypeFromNumber(c.type),
                FileFormatFromNumber(c.format), true);
        EXPECT_EQ(FileTypeNumber(wav.FileType), c.type);
        EXPECT_EQ(FileFormatNumber(wav.FileFormat), c.format);
        EXPECT_EQ(wav.TagsSupported, c.tags) << c.type;
        EXPECT_FALSE(wav.Float) << c.type << "/" << c.format;
    }
}

// Float depends on type and format together: format 3 means float for types 1 and 5 but not for
// type 2. Tags go by type alone, with 2 and 3 supporting them and 1 and 5 not.
TEST(WavDocument, InitResetAndFree)
{
    struct Case {
        int32_t type, format;
        bool tags, isFloat;
    } cases[] = {
        {2, 1, true, false}, // .kls PCM
        {1, 3, false, true}, // RIFF float
        {2, 3, true, false}, // .kls UAC is no float
        {3, 85, true, false},
        {5, 3, false, true},
    };
    for (const auto &c : cases) {
        TWav wav;
        InitWav(wav, QStringLiteral("x.wav"), 48000, 24, false,
                FileTypeFromNumber(c.type), FileFormatFromNumber(c.format), true);
        EXPECT_EQ(wav.TagsSupported, c.tags) << c.type << "/" << c.format;
        EXPECT_EQ(wav.Float, c.isFloat) << c.type << "/" << c.format;
        EXPECT_EQ(wav.Frequency, 48000);
        EXPECT_EQ(wav.BitsPerSample, 24);
        EXPECT_FALSE(wav.Stereo);
        ASSERT_TRUE(wav.Tmp && wav.ID3v1 && wav.ID3v2);
    }

    TWav wav;
    InitWav(wav, QStringLiteral("a.kls"), 44100, 16, true, FileTypeFromNumber(2), FileFormatFromNumber(1), true);
    // A plain pointer to compare with later. The document stays the owner, so it is valid only
    // until wav is overwritten below.
    TWavTmp *store = wav.Tmp.get();
    ASSERT_TRUE(store->Open({}, nullptr, false));
    store->WriteFrame(5, {0.5f, 0.5f});
    wav.NumSamples = 100;
    wav.Position = 50;
    wav.Modified = wav.TagsModified = true;
    wav.ID3v1->SetEnabled(true);
    wav.ID3v1->SetTitle(QStringLiteral("Side A"));
    wav.ID3v2->SetEnabled(true);

    // Reinitialised without clearing: the objects stay, the content goes.
    InitWav(wav, QStringLiteral("b.wav"), 22050, 8, false, FileTypeFromNumber(1), FileFormatFromNumber(1), false);
    EXPECT_EQ(wav.Tmp.get(), store);
    EXPECT_EQ(wav.NumSamples, 0);
    EXPECT_EQ(wav.Position, 0);
    EXPECT_FALSE(wav.Modified || wav.TagsModified);
    EXPECT_FALSE(wav.ID3v1->Enabled() || wav.ID3v2->Enabled());
    EXPECT_TRUE(wav.ID3v1->IsEmpty());
    TStereoFrame f;
    store->ReadFrame(5, f);
    EXPECT_TRUE(SameFrame(f, Zero));

    // Assigning an empty document must destroy the store it owned. QPointer turns null when its
    // object is deleted, which makes that visible without touching freed memory.
    QPointer<TWavTmp> watch(wav.Tmp.get());
    wav = TWav{};
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(wav.Tmp.get(), nullptr);
    EXPECT_EQ(wav.ID3v1.get(), nullptr);
    EXPECT_TRUE(wav.FileName.isEmpty());
}

} // namespace

namespace {

TEST(WavTmpSettings, OpenWaveTempBufferFollowsTheHandedSettingsNotTheFile)
{
    klstest::TempFolder dir;
    // Has to be in place before InitKlsCfg, so that the ini file written by this test lands in the
    // temporary folder instead of the user's data.
    klstest::ScopedEnv xdg("XDG_DATA_HOME", (dir.path() + "data/").toLocal8Bit().constData());
    InitKlsCfg(klstest::programFile());
    const QString temp = dir.path() + QStringLiteral("temp/");
    const QString elsewhere = dir.path() + QStringLiteral("elsewhere/");
    ASSERT_TRUE(QDir().mkpath(temp));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(CfgIniFileName()).path()));
    // TempFiles 1 and 0 share the same limit, so the flag alone decides between disk and memory
    // there. The third case has flag 2 with a very large limit and must end up on disk.
    struct Case {
        int tempFiles, limit;
        bool disk;
    } cases[] = {{1, 1024, true}, {0, 1024, false}, {2, 99999999, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tempFiles);
        // The file says the opposite: the store must not read it.
        ASSERT_TRUE(klstest::writeAll(CfgIniFileName(), QByteArray("[Flags]\nTempFiles=") + (c.disk ? "0" : "1") +
                                                            "\n[Path]\nTemp=" + elsewhere.toLocal8Bit() + "\n"));
        TCfg cfg;
        cfg.TempFiles = c.tempFiles;
        cfg.TempFileLimit = c.limit;
        cfg.TempPath = temp;
        // Copies matter for the whole process, not for one store: OpenWaveTempBuffer takes no
        // settings of its own and uses what was handed over last. The call therefore has to come
        // before it.
        SetWavTempSettings(cfg);
        TWavTmp store;
        store.WriteFrame(0, {1, 1}); // closed: ignored
        ASSERT_TRUE(OpenWaveTempBuffer(&store, nullptr));
        TWavTmpStream *stream = store.Cache()->Map()->Stream();
        EXPECT_EQ(stream->MemoryMode(), !c.disk);
        if (c.disk) {
            EXPECT_TRUE(stream->TmpFileName(0).startsWith(temp + QStringLiteral("~kls")));
        }
        // The store owns the loader it was given.
        auto *loader = new TWavLoadRiffPCM;
        QPointer<TWavLoadRiffPCM> watch(loader);
        // Opens the same store a second time, now with a source. Close must then delete the
        // loader, which the QPointer reports by becoming null.
        ASSERT_TRUE(OpenWaveTempBuffer(&store, loader));
        store.Close();
        EXPECT_TRUE(watch.isNull());
    }
    // Without handed settings the record's defaults hold, whatever the file says.
    ClearWavTempSettings();
    const TWavTempSettings defaults = WavTempSettings();
    EXPECT_EQ(defaults.TempFiles, 2);
    EXPECT_EQ(defaults.TempFileLimit, DefaultTempFileLimit());
    EXPECT_EQ(defaults.TempPath, QDir::tempPath() + QStringLiteral("/"));
    InitKlsCfg();
}

} // namespace

namespace {

TEST(WavTmpCache, FailedWriteBackLeavesTheBufferDirty)
{
    klstest::TempFolder folder;
    TWavTmpCache cache;
    int aborts = 0;
    cache.SetOnFatalErrorAbort([&](QObject *) { ++aborts; });
    ASSERT_TRUE(cache.Open(MakeTempFileName(folder.path(), {}), nullptr));
    TWavTmpCacheBuffer *first = cache.GetCacheBlock(0);
    first->Frames[7] = {0.5f, 0.5f};
    // Whoever changes frames through the returned buffer has to set this; otherwise the change is
    // not written back.
    first->Dirty = true;
    {
        // Flushing: the write fails, the buffer keeps its data and stays dirty.
        ScriptedBoxes boxes{kls::MsgResult::Abort};
        FileSizeLimit limit(0);
        cache.FlushAll();
        EXPECT_EQ(boxes.Count(), 1);
        // The abort callback is how the cache tells its owner to give up. It keeps the buffer and
        // its data, and the block stays unmapped because the write did not complete.
        EXPECT_EQ(aborts, 1);
        EXPECT_TRUE(first->Dirty);
        EXPECT_EQ(first->Frames[7].Left, 0.5f);
        EXPECT_EQ(cache.Map()->PhysicalBlock(0), -1);
    }

    TWavTmpCache other;
    other.SetOnFatalErrorAbort([&](QObject *) { ++aborts; });
    ASSERT_TRUE(other.Open(MakeTempFileName(folder.path(), QStringLiteral(".two")), nullptr));
    TWavTmpCacheBuffer *victim = other.GetCacheBlock(0);
    victim->Frames[7] = {0.25f, 0.25f};
    victim->Dirty = true;
    // Together with block 0 these fill the three buffers, so the request for block 3 has to evict,
    // and block 0 is the oldest.
    other.GetCacheBlock(1);
    other.GetCacheBlock(2);
    {
        // Evicting: the victim that could not be written is not reused.
        ScriptedBoxes boxes{kls::MsgResult::Abort};
        FileSizeLimit limit(0);
        // The caller gets a usable buffer even though the eviction failed. It must be a different
        // one with silence in it: reusing the victim would destroy the only copy of the edit.
        TWavTmpCacheBuffer *got = other.GetCacheBlock(3);
        EXPECT_NE(got, victim);
        EXPECT_TRUE(victim->Dirty);
        EXPECT_EQ(victim->BlockNr, 0);
        EXPECT_EQ(victim->Frames[7].Left, 0.25f);
        EXPECT_EQ(got->Frames[7].Left, 0.0f);
    }
}

} // namespace
