// The copy of a range that a stopped run puts back, for runs that write
// anywhere in their range: back and forth, overlapping, across store blocks,
// the same frames again; over an edited store and over one that still reads
// its source.
#include "filters/core/framework/FilterRangeBackup.h"

#include "DocTestSupport.h"
#include "FilterTestSupport.h"

#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

using namespace doctest;

namespace {

constexpr int B = WavTmpBlockFrames;

struct TWrite {
    int32_t Position;
    int Count;
};

// Every write keeps first, then writes frames no document holds.
void Scribble(TWavTmp &Store, TFilterRangeBackup &Backup, const std::vector<TWrite> &Writes)
{
    float mark = 1.0f;
    for (const TWrite &w : Writes) {
        Backup.Keep(w.Position, w.Count);
        std::vector<TStereoFrame> frames(size_t(w.Count), TStereoFrame{mark, -mark});
        Store.WriteFrames(w.Position, w.Count, frames.data());
        mark += 1.0f;
    }
}

struct Case {
    const char *name;
    int32_t start, end;
    std::vector<TWrite> writes;
};

const std::vector<Case> &Cases()
{
    static const std::vector<Case> cases = {
        {"forward, block by block", 1000, 20000, {{1000, 4096}, {5096, 4096}, {9192, 10809}}},
        {"backward", 1000, 20000, {{15000, 1024}, {9000, 4096}, {1000, 10}}},
        {"overlapping and again", 300, 9000, {{2000, 1024}, {2500, 1024}, {1800, 400}, {2000, 1024}}},
        {"back and forth across store blocks", B - 6000, 2 * B + 500,
         {{B + 100, 4096}, {B - 3000, 4096}, {2 * B - 50, 550}, {B - 6000, 1}, {B - 10, 20}}},
        {"one frame", 777, 777, {{777, 1}, {777, 1}}},
        {"the range's last frames", 10, 2 * B + 999, {{2 * B + 990, 10}, {2 * B - 5, 10}}},
    };
    return cases;
}

class RangeBackup : public DocTest {};

TEST_F(RangeBackup, PutsTheRangeBackAfterWritesInAnyOrder)
{
    for (const char *settings : {"TempFiles=0", "TempFiles=1"}) {
        filtertest::TSettingsFolder folder;
        ASSERT_TRUE(folder.WriteIni(QByteArray("[Flags]\n") + settings + "\n"));
        for (const Case &c : Cases()) {
            SCOPED_TRACE(testing::Message() << settings << ", " << c.name);
            Doc doc(2 * B + 1000);
            // An edit before the run: the range goes back to it, not to what
            // the store was created with.
            doc.Wav.Tmp->WriteFrame(c.start, TStereoFrame{0.125f, -0.25f});
            std::vector<TStereoFrame> before = doc.Model;
            before[size_t(c.start)] = TStereoFrame{0.125f, -0.25f};

            TFilterRangeBackup backup;
            ASSERT_TRUE(backup.Begin(*doc.Wav.Tmp, c.start, c.end));
            Scribble(*doc.Wav.Tmp, backup, c.writes);
            EXPECT_FALSE(SameFrames(doc.Content(), before));
            EXPECT_TRUE(backup.Restore());
            EXPECT_FALSE(backup.Aborted());
            EXPECT_TRUE(SameFrames(doc.Content(), before));
        }
    }
}

TEST_F(RangeBackup, BlocksThatReadTheSourceComeBackFromIt)
{
    filtertest::TSourceStore source;
    ASSERT_TRUE(source.Opened);
    TWavTmp &store = source.Store;
    const std::vector<TStereoFrame> &before = source.Before;

    const std::vector<Case> cases = {
        {"blocks of the source and an edited one", 1000, 3 * B - 1,
         {{2 * B + 7, 3000}, {B + 5, 100}, {1000, 4096}, {B - 100, 200}, {2 * B + 5, 10}}},
        {"past the source's end", 3 * B, 3 * B + 3399, {{3 * B + 3000, 400}, {3 * B + 100, 1000}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFilterRangeBackup backup;
        ASSERT_TRUE(backup.Begin(store, c.start, c.end));
        Scribble(store, backup, c.writes);
        EXPECT_TRUE(backup.Restore());
        std::vector<TStereoFrame> after(before.size());
        store.ReadFrames(0, int(after.size()), after.data());
        EXPECT_TRUE(SameFrames(after, before));
    }
}

TEST_F(RangeBackup, UnusableStoresOrRanges)
{
    TFilterRangeBackup backup;
    TWavTmp closed;
    EXPECT_FALSE(backup.Begin(closed, 0, 10));
    Doc doc(100);
    EXPECT_FALSE(backup.Begin(*doc.Wav.Tmp, -1, 10));
    // Nothing begun: keeping and restoring do nothing.
    backup.Keep(0, 10);
    EXPECT_FALSE(backup.Restore());
    // An empty range keeps nothing and has nothing to put back.
    ASSERT_TRUE(backup.Begin(*doc.Wav.Tmp, 50, 49));
    backup.Keep(50, 1);
    EXPECT_TRUE(backup.Restore());
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
}

} // namespace
