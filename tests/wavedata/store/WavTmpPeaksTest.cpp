/*
 * Checks how a block of frames becomes a record of 16-bit minimum and maximum pairs, and how lists
 * of such records are kept in numbered cache files, one per source file. Most cache tests run the
 * same path: PeakFolder makes a source of known size and age, MakeList computes records, a save
 * writes them to a slot, and a load must either give back the same records or fail. Slots fill
 * from 0 in a new folder, so the tests can name the file that a save made. The number passed after
 * the source is how many slots are in use.
 */
#include "wavedata/core/store/WavTmpPeaks.h"

#include "StoreTestSupport.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>

using namespace storetest;

namespace {

// Exactly 15 characters, the length that counts in a tag, so longer tags starting with it match
// it.
const QString Tag = QStringLiteral("KLARISONICPEAKS");

std::vector<TStereoFrame> ConstantBlock(float Left, float Right)
{
    return std::vector<TStereoFrame>(WavTmpBlockFrames, TStereoFrame{Left, Right});
}

TEST(WavTmpPeaks, RecordsScaleRoundAndClamp)
{
    struct Case {
        float value;
        int16_t expected;
    } cases[] = {
        {0.5f, 16384}, // 16,383.5 rounds to even
        {1.5f, 32767},
        {-1.5f, -32767},
        {-1.0f, -32767},
        {0.0f, 0},
    };
    // The right channel gets the negated value, so each case also checks the mirrored scaling:
    // -0.5 gives -16,383.5, which rounds to the even -16384. Full scale is 32767 on both sides,
    // and -32768 does not come up. In a constant block every pair, whatever span it covers, must
    // hold the same value.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        TWavTmpBlockPeaks record;
        ComputeBlockPeaks(ConstantBlock(c.value, -c.value).data(), record, true);
        for (int p = 0; p < PeakPairs; ++p) {
            ASSERT_EQ(record.Channel[0][p].Min, c.expected) << p;
            ASSERT_EQ(record.Channel[0][p].Max, c.expected) << p;
            ASSERT_EQ(record.Channel[1][p].Min, -c.expected) << p;
        }
    }
}

TEST(WavTmpPeaks, PyramidCoversHalvesQuartersAndGroups)
{
    // The finest pairs cover 256 frames each: 40000 / 256 = 156 and 65535 / 256 = 255. The three
    // spikes stand in silence, so a pair without a spike must be 0, and a pair with only a
    // positive spike keeps a minimum of 0.
    std::vector<TStereoFrame> frames = ConstantBlock(0, 0);
    frames[5] = {0.25f, 0.9f};                   // group 0, first half
    frames[40000] = {-0.5f, 0.1f};               // group 156, second half
    frames[65535] = {0.75f, -0.2f};              // group 255
    TWavTmpBlockPeaks mono, stereo;
    ComputeBlockPeaks(frames.data(), mono, false);
    ComputeBlockPeaks(frames.data(), stereo, true);

    const auto &left = stereo.Channel[0];
    // Pair 0 spans the whole block, pairs 1 and 2 its halves. The maximum is 0.75 x 32767 =
    // 24575.25, stored as 24575; the minimum comes from the -0.5 in the second half.
    EXPECT_EQ(left[0].Min, -16384);
    EXPECT_EQ(left[0].Max, 24575);
    EXPECT_EQ(left[1].Max, 8192); // first half: only the 0.25
    EXPECT_EQ(left[1].Min, 0);
    EXPECT_EQ(left[2].Min, -16384);
    EXPECT_EQ(left[PeakFinestFirst + 0].Max, 8192);
    EXPECT_EQ(left[PeakFinestFirst + 156].Min, -16384);
    EXPECT_EQ(left[PeakFinestFirst + 255].Max, 24575);
    EXPECT_EQ(left[PeakFinestFirst + 1].Max, 0);
    EXPECT_EQ(stereo.Channel[1][0].Max, 29490);

    // A mono record has the same left channel and an all-zero right one, although the frames carry
    // right values.
    EXPECT_EQ(std::memcmp(mono.Channel[0], stereo.Channel[0], sizeof(mono.Channel[0])), 0);
    for (int p = 0; p < PeakPairs; ++p)
        ASSERT_TRUE(mono.Channel[1][p].Min == 0 && mono.Channel[1][p].Max == 0) << p;
}

TEST(WavTmpPeaks, Crc32IsTheZlibOne)
{
    TCrc32 crc;
    crc.Update("123456789", 9);
    EXPECT_EQ(crc.Value(), 0xCBF43926u);
    // The sum must not depend on how the bytes are split over the calls.
    TCrc32 split;
    split.Update("1234", 4);
    split.Update("56789", 5);
    EXPECT_EQ(split.Value(), 0xCBF43926u);
}

// A peak folder and source files whose dates the test sets.
struct PeakFolder {
    // Declared before peaks, whose initialiser uses its path.
    klstest::TempFolder folder;
    QString peaks = folder.path() + QStringLiteral("peaks/");

    PeakFolder() { QDir().mkpath(peaks); }

    QString Source(const QString &name, int size = 1000, int daysOld = 10)
    {
        const QString path = folder.file(name);
        EXPECT_TRUE(klstest::writeAll(path, QByteArray(size, 'x')));
        // Set after the write, which would otherwise leave the current time as the file's date.
        SetAge(path, daysOld);
        return path;
    }
    // Returns void because the ASSERT macros need it; a failure leaves this function but not its
    // caller.
    static void SetAge(const QString &path, int daysOld)
    {
        QFile f(path);
        // Setting a file time needs an open file, and ReadWrite opens it without cutting its
        // contents as WriteOnly would.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-daysOld), QFileDevice::FileModificationTime));
    }
    QString Slot(int slot) const { return PeakCacheFileName(peaks, slot); }
};

// Records for Blocks blocks, each block's level-8 pairs telling its number.
TWavTmpPeakList MakeList(int Blocks, bool Stereo)
{
    TWavTmpPeakList list;
    for (int b = 0; b < Blocks; ++b) {
        auto record = std::make_unique<TWavTmpBlockPeaks>();
        // Block 2 gets 0.03 on the left and -0.06 on the right, so a record loaded onto the wrong
        // block shows.
        std::vector<TStereoFrame> frames = ConstantBlock(float(b + 1) / 100.0f, -float(b + 1) / 50.0f);
        ComputeBlockPeaks(frames.data(), *record, Stereo);
        // A record with State 0 is not saved.
        record->State = 1;
        list.push_back(std::move(record));
    }
    return list;
}

// The order of the arguments matters: b is the loaded list, whose records must have State 2, while
// MakeList gives 1. Therefore only the channels are compared as bytes.
void ExpectSameRecords(const TWavTmpPeakList &a, const TWavTmpPeakList &b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_TRUE(a[i] && b[i]) << i;
        EXPECT_EQ(b[i]->State, 2);
        EXPECT_EQ(std::memcmp(a[i]->Channel, b[i]->Channel, sizeof(a[i]->Channel)), 0) << i;
    }
}

TEST(WavTmpPeaks, CacheFileRoundTrip)
{
    for (const bool stereo : {true, false}) {
        SCOPED_TRACE(stereo);
        PeakFolder f;
        const QString source = f.Source(QStringLiteral("long.wav"));
        const TWavTmpPeakList saved = MakeList(5, stereo);
        ASSERT_TRUE(SavePeakCacheFile(f.peaks, Tag, source, 25, saved, stereo));
        // A 300-byte header, then 1,024 bytes per channel and block: 10,540 bytes in stereo, 5,420
        // in mono.
        EXPECT_EQ(QFileInfo(f.Slot(0)).size(), 300 + 5 * (stereo ? 2048 : 1024));

        // Starts with nine records, so the load must replace the list rather than add to it.
        TWavTmpPeakList loaded = MakeList(9, stereo);
        ASSERT_TRUE(LoadPeakCacheFile(f.peaks, Tag, source, 25, loaded));
        ExpectSameRecords(saved, loaded);

        // Saving again for the same source reuses its slot.
        ASSERT_TRUE(SavePeakCacheFile(f.peaks, Tag, source, 25, MakeList(2, stereo), stereo));
        EXPECT_FALSE(QFileInfo::exists(f.Slot(1)));
        ASSERT_TRUE(LoadPeakCacheFile(f.peaks, Tag, source, 25, loaded));
        EXPECT_EQ(loaded.size(), 2u);
    }
}

TEST(WavTmpPeaks, MissingRecordEndsTheSavedFile)
{
    // Records are loaded from block 0 on: saving around a gap would put the
    // records after it onto the wrong blocks.
    PeakFolder f;
    const QString source = f.Source(QStringLiteral("gap.wav"));
    TWavTmpPeakList list = MakeList(6, true);
    // Block 2 ends the file, so block 3 is left out too although its record is complete.
    list[2].reset();
    list[4]->State = 0;
    ASSERT_TRUE(SavePeakCacheFile(f.peaks, Tag, source, 25, list, true));
    TWavTmpPeakList loaded;
    ASSERT_TRUE(LoadPeakCacheFile(f.peaks, Tag, source, 25, loaded));
    ASSERT_EQ(loaded.size(), 2u);
    for (size_t b = 0; b < 2; ++b)
        EXPECT_EQ(std::memcmp(loaded[b]->Channel, list[b]->Channel, sizeof(list[b]->Channel)), 0);
}

TEST(WavTmpPeaks, DamagedOrStaleFilesAreNeverTrusted)
{
    struct Case {
        const char *name;
        std::function<void(PeakFolder &, const QString &source)> spoil;
    } cases[] = {
        {"source touched", [](PeakFolder &, const QString &s) { PeakFolder::SetAge(s, 3); }},
        {"source grew", [](PeakFolder &, const QString &s) {
             QFile f(s);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("more");
             // Closed first: buffered bytes written later would change the date again. The date
             // then goes back to about ten days, which leaves the size as the plain difference.
             f.close();
             PeakFolder::SetAge(s, 10);
         }},
        {"source deleted", [](PeakFolder &, const QString &s) { QFile::remove(s); }},
        {"truncated", [](PeakFolder &f, const QString &) {
             QFile file(f.Slot(0));
             // Keeps the header, one whole record and 100 bytes of the second. The load must
             // refuse the file rather than return the one good record.
             ASSERT_TRUE(file.resize(300 + 2048 + 100));
         }},
        {"header only", [](PeakFolder &f, const QString &) { QFile(f.Slot(0)).resize(299); }},
        {"zero length", [](PeakFolder &f, const QString &) { QFile(f.Slot(0)).resize(0); }},
        {"header checksum", [](PeakFolder &f, const QString &) {
             QByteArray b = klstest::readAll(f.Slot(0));
             // The source name starts at byte 16, so this changes one bit of its fifth byte.
             b[20] = char(b[20] ^ 1);
             klstest::writeAll(f.Slot(0), b);
         }},
        {"data checksum", [](PeakFolder &f, const QString &) {
             QByteArray b = klstest::readAll(f.Slot(0));
             // Byte 17 of the first record; the header stays as it was saved.
             b[300 + 17] = char(b[300 + 17] ^ 0x40);
             klstest::writeAll(f.Slot(0), b);
         }},
        {"random bytes", [](PeakFolder &f, const QString &) {
             // The right size for three stereo records, so the length alone gives nothing away;
             // the formula makes the same bytes in each run.
             QByteArray b(300 + 3 * 2048, '\0');
             for (int i = 0; i < b.size(); ++i)
                 b[i] = char((i * 7919 + 13) % 251);
             klstest::writeAll(f.Slot(0), b);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the saved file is in slot 0, where the spoilers look for
        // it.
        PeakFolder f;
        const QString source = f.Source(QStringLiteral("s.wav"));
        ASSERT_TRUE(SavePeakCacheFile(f.peaks, Tag, source, 25, MakeList(3, true), true));
        c.spoil(f, source);
        // Holds a record beforehand, to show that a failed load empties the list.
        TWavTmpPeakList loaded = MakeList(1, true);
        EXPECT_FALSE(LoadPeakCacheFile(f.peaks, Tag, source, 25, loaded));
        EXPECT_TRUE(loaded.empty());
        // Rebuilt peaks are saved and trusted again.
        if (!QFileInfo::exists(source))
            f.Source(QStringLiteral("s.wav"));
        ASSERT_TRUE(SavePeakCacheFile(f.peaks, Tag, source, 25, MakeList(2, true), true));
        EXPECT_TRUE(LoadPeakCacheFile(f.peaks, Tag, source, 25, loaded));
        EXPECT_EQ(loaded.size(), 2u);
    }
}

TEST(WavTmpPeaks, TagsAndOtherSources)
{
    PeakFolder f;
    const QString a = f.Source(QStringLiteral("a.wav"));
    const QString b = f.Source(QStringLiteral("b.wav"));
    ASSERT_TRUE(SavePeakCacheFile(f.peaks, Tag, a, 25, MakeList(2, true), true));
    TWavTmpPeakList loaded;
    // Same size and about the same age as a.wav: the name has to tell them apart.
    EXPECT_FALSE(LoadPeakCacheFile(f.peaks, Tag, b, 25, loaded));
    EXPECT_FALSE(LoadPeakCacheFile(f.peaks, QStringLiteral("OTHERTAG"), a, 25, loaded));
    EXPECT_FALSE(LoadPeakCacheFile(f.peaks, Tag, f.folder.file(QStringLiteral("A.wav")), 25, loaded));
    // A file under another tag is purged by ours.
    PurgePeakCacheFiles(f.peaks, QStringLiteral("OTHERTAG"));
    EXPECT_FALSE(QFileInfo::exists(f.Slot(0)));

    // Tags count by their first 15 characters.
    ASSERT_TRUE(SavePeakCacheFile(f.peaks, QStringLiteral("KLARISONICPEAKS-LONGER"), a, 25, MakeList(2, true), true));
    // The explicit length keeps the closing zero byte in the comparison: 15 characters and the
    // zero fill the 16 bytes before the source name.
    EXPECT_EQ(klstest::readAll(f.Slot(0)).left(16), QByteArray("KLARISONICPEAKS\0", 16));
    EXPECT_TRUE(LoadPeakCacheFile(f.peaks, Tag, a, 25, loaded));

    // Deleting removes this source's file only.
    ASSERT_TRUE(SavePeakCacheFile(f.peaks, Tag, b, 25, MakeList(1, true), true));
    ASSERT_TRUE(QFileInfo::exists(f.Slot(1)));
    DeletePeakCacheFile(f.peaks, Tag, a);
    EXPECT_FALSE(QFileInfo::exists(f.Slot(0)));
    EXPECT_TRUE(QFileInfo::exists(f.Slot(1)));
    // A source only in slot 1 is not found when one slot is in use.
    EXPECT_FALSE(LoadPeakCacheFile(f.peaks, Tag, b, 1, loaded));
    // Slot 0 is empty by now, so the search has to go on past a missing file.
    EXPECT_TRUE(LoadPeakCacheFile(f.peaks, Tag, b, 2, loaded));
}

TEST(WavTmpPeaks, FullSlotsReplaceTheOldestSource)
{
    PeakFolder f;
    QStringList sources;
    // Each save takes the next free slot, so source i lands in slot i. The ages are those of the
    // sources; the cache files themselves are all written within moments.
    for (int i = 0; i < PeakCacheSlots; ++i) {
        // Slot 37 gets the oldest source.
        sources << f.Source(QStringLiteral("s%1.wav").arg(i), 1000, i == 37 ? 900 : 100 + i);
        ASSERT_TRUE(SavePeakCacheFile(f.peaks, Tag, sources.back(), 150, MakeList(1, false), false));
    }
    ASSERT_TRUE(QFileInfo::exists(f.Slot(99)));
    const QString newer = f.Source(QStringLiteral("new.wav"), 1000, 1);
    ASSERT_TRUE(SavePeakCacheFile(f.peaks, Tag, newer, 100, MakeList(1, false), false));
    TWavTmpPeakList loaded;
    EXPECT_TRUE(LoadPeakCacheFile(f.peaks, Tag, newer, 100, loaded));
    // Only the replaced source is lost; its neighbour in slot 36 still loads.
    EXPECT_FALSE(LoadPeakCacheFile(f.peaks, Tag, sources[37], 100, loaded));
    EXPECT_TRUE(LoadPeakCacheFile(f.peaks, Tag, sources[36], 100, loaded));
    // The name field is 256 bytes from byte 16; constData makes the text end at its first zero
    // byte.
    EXPECT_EQ(QString::fromLocal8Bit(klstest::readAll(f.Slot(37)).mid(16, 256).constData()), newer);
}

TEST(WavTmpPeaks, FailedSaveLeavesNoFile)
{
    PeakFolder f;
    const QString source = f.Source(QStringLiteral("s.wav"));
    FileSizeLimit limit(1000); // room for the header only
    // Four stereo records need 300 + 4 x 2,048 = 8,492 bytes, so the write fails partway.
    EXPECT_FALSE(SavePeakCacheFile(f.peaks, Tag, source, 25, MakeList(4, true), true));
    limit.Lift();
    // Hidden files count as well, so a partly written file under a dot name would be noticed.
    EXPECT_TRUE(QDir(f.peaks).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The limit is lifted, so this failure comes from the folder that does not exist.
    EXPECT_FALSE(SavePeakCacheFile(f.folder.file(QStringLiteral("no/such/")), Tag, source, 25, MakeList(1, true), true));
}

} // namespace
