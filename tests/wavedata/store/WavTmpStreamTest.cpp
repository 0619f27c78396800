#include "wavedata/core/store/WavTmpStream.h"

#include "wavedata/core/store/WavTmpPrefault.h"

#include "StoreTestSupport.h"
#include "platform/core/Clock.h"
#include "platform/core/MemoryStatus.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>

using namespace storetest;

namespace {

constexpr long long BlockBytes = WavTmpBlockBytes;

struct DiskStore {
    klstest::TempFolder folder;
    QString base = MakeTempFileName(folder.path(), QStringLiteral(".tmp"));
    QString stem = QFileInfo(base).completeBaseName().chopped(1); // "~kls…" without its last "~"
    TWavTmpStream stream;

    DiskStore() { stream.Open(base); }
    QStringList openFiles() const { return OpenDeletedFiles(stem); }
    QString fileName(int nr) const { return TWavTmpStream::TmpFileName(base, nr); }
};

std::vector<TStereoFrame> ReadBack(TWavTmpStream &stream, int physical, bool *ok = nullptr)
{
    std::vector<TStereoFrame> block = PatternBlock(99);
    const bool result = stream.ReadTmpBlock(physical, block.data());
    if (ok)
        *ok = result;
    return block;
}

const std::vector<TStereoFrame> Silence(WavTmpBlockFrames, TStereoFrame{0, 0});

TEST(WavTmpStream, TemporaryFileNames)
{
    EXPECT_EQ(TWavTmpStream::TmpFileName(QStringLiteral("/tmp/~kls0001A2B30012F3C4~.tmp"), 0),
              QStringLiteral("/tmp/~kls0001A2B30012F3C4~00~.tmp"));
    EXPECT_EQ(TWavTmpStream::TmpFileName(QStringLiteral("/tmp/~kls0001A2B30012F3C4~.tmp"), 0x1F),
              QStringLiteral("/tmp/~kls0001A2B30012F3C4~1F~.tmp"));
    EXPECT_EQ(TWavTmpStream::TmpFileName(QStringLiteral("/a.b/store"), 1), QStringLiteral("/a.b/store~01~"));

    struct Case {
        const char *folder, *ext, *endsWith;
    } cases[] = {
        {"/x", "", "~.tmp"}, {"/x/", "wav", "~.wav"}, {"/x", " .raw\t", "~.raw"}, {"", ".pk", "~.pk"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ext);
        const QString name = MakeTempFileName(QString::fromLatin1(c.folder), QString::fromLatin1(c.ext));
        EXPECT_TRUE(name.endsWith(QLatin1String(c.endsWith))) << name.toStdString();
        const QString folder = QString::fromLatin1(c.folder);
        EXPECT_TRUE(name.startsWith(folder.isEmpty() ? QStringLiteral("~kls") : QStringLiteral("/x/~kls")));
        // "~kls", 8 digits of the instance, 8 of the tick
        EXPECT_EQ(name.mid(name.indexOf(QStringLiteral("~kls")) + 4, 16).size(), 16);
    }
    // Calls within one millisecond wait 10 ms for the clock to move.
    kls::VirtualClock clock;
    kls::ScopedClock useClock(clock);
    QStringList names;
    for (int i = 0; i < 3; ++i)
        names << MakeTempFileName(QStringLiteral("/x"), {});
    EXPECT_EQ(clock.sleeps(), (QList<qint64>{10, 10}));
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 3);
    clock.advance(1);
    clock.clearSleeps();
    MakeTempFileName(QStringLiteral("/x"), {});
    EXPECT_TRUE(clock.sleeps().isEmpty());
}

TEST(WavTmpStream, MemoryOrDiskRule)
{
    kls::setMemoryStatusSource([](TMemoryStatusEx &status) {
        status.ullAvailPhys = 2048ull * 1024 * 1024 + 1024 * 1024 - 1; // 2,048 MiB and a bit
        return true;
    });
    struct Case {
        int mode, limit;
        bool disk;
    } cases[] = {{0, 99999, false}, {-1, 99999, false}, {1, 0, true}, {2, 2048, false}, {2, 2049, true}, {3, 4096, true}};
    for (const auto &c : cases)
        EXPECT_EQ(UseTempFileStore(c.mode, c.limit), c.disk) << c.mode << " " << c.limit;
    kls::setMemoryStatusSource(nullptr);
    EXPECT_TRUE(UseTempFileStore(2, 1 << 30)); // nobody has a petabyte free
}

TEST(WavTmpStream, BlocksRoundTripInEveryMode)
{
    klstest::TempFolder folder;
    struct Case {
        const char *name;
        bool disk;
    } cases[] = {{"memory", false}, {"disk", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TWavTmpStream stream;
        ASSERT_TRUE(stream.Open(c.disk ? MakeTempFileName(folder.path(), {}) : QString()));
        EXPECT_EQ(stream.MemoryMode(), !c.disk);
        for (int p : {0, 7, 255, 256, 32767})
            ASSERT_TRUE(stream.WriteTmpBlock(p, PatternBlock(p).data()));
        for (int p : {0, 7, 255, 256, 32767})
            EXPECT_TRUE(SameBlock(ReadBack(stream, p).data(), PatternBlock(p).data())) << p;
        // Never written, but below the highest written block: silence, also
        // beside written ones (memory is taken four blocks at a time).
        for (int p : {1, 6, 8, 300, 32764})
            EXPECT_TRUE(SameBlock(ReadBack(stream, p).data(), Silence.data())) << p;
        EXPECT_EQ(stream.HighestWrittenBlock(), 32767);
        EXPECT_FALSE(stream.WriteTmpBlock(32768, PatternBlock(1).data()));
        EXPECT_EQ(stream.FlushTimerActive(), c.disk);
        // Every file was deleted as soon as it was made.
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
        stream.Close();
    }
}

TEST(WavTmpStream, TemporaryFilesAreNeverWriteThrough)
{
    // They are unlinked at once, so nothing could be recovered from them after
    // a crash: waiting for each write to reach the disk buys nothing.
    DiskStore s;
    ASSERT_TRUE(s.stream.WriteTmpBlock(0, PatternBlock(0).data()));
    ASSERT_TRUE(s.stream.WriteTmpBlock(256, PatternBlock(1).data()));
    int seen = 0;
    for (const klstest::OpenFile &file : klstest::openFiles()) {
        if (!file.name.contains(s.stem))
            continue;
        ++seen;
        EXPECT_EQ(file.flags & O_DSYNC, 0) << file.name.toStdString();
        EXPECT_EQ(file.flags & O_ACCMODE, O_RDWR);
    }
    EXPECT_EQ(seen, 2);
}

TEST(WavTmpStream, FilesAppearOnlyWhenABlockOfThemIsWritten)
{
    DiskStore s;
    EXPECT_TRUE(SameBlock(ReadBack(s.stream, 0).data(), Silence.data()));
    EXPECT_TRUE(s.openFiles().isEmpty());

    ASSERT_TRUE(s.stream.WriteTmpBlock(5, PatternBlock(5).data()));
    // Far above everything written: silence, and file 01 stays unmade.
    EXPECT_TRUE(SameBlock(ReadBack(s.stream, 300).data(), Silence.data()));
    EXPECT_EQ(s.openFiles(), QStringList{s.fileName(0)});

    DiskStore t;
    ASSERT_TRUE(t.stream.WriteTmpBlock(256, PatternBlock(256).data()));
    EXPECT_EQ(t.openFiles(), QStringList{t.fileName(1)});

    t.stream.Close();
    s.stream.Close();
    EXPECT_TRUE(t.openFiles().isEmpty());
    EXPECT_TRUE(s.openFiles().isEmpty());
}

TEST(WavTmpStream, TruncateDropsBlocksAndFiles)
{
    {
        DiskStore s;
        for (int p : {0, 3, 256, 600})
            ASSERT_TRUE(s.stream.WriteTmpBlock(p, PatternBlock(p).data()));
        ASSERT_EQ(s.openFiles().size(), 3);
        s.stream.Truncate(0);
        EXPECT_EQ(s.openFiles(), QStringList{s.fileName(0)});
        EXPECT_EQ(s.stream.HighestWrittenBlock(), -1);
        EXPECT_TRUE(SameBlock(ReadBack(s.stream, 0).data(), Silence.data()));
        // A later write beyond the old blocks must not bring them back.
        ASSERT_TRUE(s.stream.WriteTmpBlock(4, PatternBlock(4).data()));
        EXPECT_TRUE(SameBlock(ReadBack(s.stream, 3).data(), Silence.data()));
    }
    struct Case {
        int firstFreed, highestAfter;
    } cases[] = {{200, 199}, {500, 499}, {600, 500}};
    for (const bool disk : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << (disk ? "disk " : "memory ") << c.firstFreed);
            klstest::TempFolder folder;
            TWavTmpStream stream;
            stream.Open(disk ? MakeTempFileName(folder.path(), {}) : QString());
            ASSERT_TRUE(stream.WriteTmpBlock(100, PatternBlock(100).data()));
            ASSERT_TRUE(stream.WriteTmpBlock(500, PatternBlock(500).data()));
            stream.Truncate(c.firstFreed);
            EXPECT_EQ(stream.HighestWrittenBlock(), c.highestAfter);
            EXPECT_TRUE(SameBlock(ReadBack(stream, 100).data(), PatternBlock(100).data()));
        }
    }
}

TEST(WavTmpStream, FlushTimerWritesOneDirtyFilePerTickThenStops)
{
    DiskStore s;
    TWavTmpStream memory;
    memory.Open({});
    ASSERT_TRUE(memory.WriteTmpBlock(0, PatternBlock(0).data()));
    EXPECT_FALSE(memory.FlushTimerActive());

    EXPECT_FALSE(s.stream.FlushTimerActive());
    ASSERT_TRUE(s.stream.WriteTmpBlock(0, PatternBlock(0).data()));
    ASSERT_TRUE(s.stream.WriteTmpBlock(256, PatternBlock(1).data()));
    EXPECT_TRUE(s.stream.FlushTimerActive());
    s.stream.FlushTmpFilesTimer(); // file 01
    s.stream.FlushTmpFilesTimer(); // file 00
    EXPECT_TRUE(s.stream.FlushTimerActive());
    s.stream.FlushTmpFilesTimer(); // nothing dirty: the timer goes
    EXPECT_FALSE(s.stream.FlushTimerActive());
    ASSERT_TRUE(s.stream.WriteTmpBlock(1, PatternBlock(2).data()));
    EXPECT_TRUE(s.stream.FlushTimerActive());
}

TEST(WavTmpStream, FailedWriteAsksAndRetryStoresTheBlock)
{
    DiskStore s;
    ASSERT_TRUE(s.stream.WriteTmpBlock(0, PatternBlock(0).data()));
    ScriptedBoxes boxes{kls::MsgResult::Retry};
    FileSizeLimit limit(BlockBytes + BlockBytes / 2); // block 1 fits only half
    boxes.BeforeNextAnswer([&] { limit.Lift(); });      // the user makes room
    ASSERT_TRUE(s.stream.WriteTmpBlock(1, PatternBlock(1).data()));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.asked()[0].Caption, QStringLiteral("FATAL ERROR"));
    EXPECT_EQ(boxes.asked()[0].Buttons, kls::MsgButtons::AbortRetryIgnore);
    EXPECT_EQ(boxes.asked()[0].Icon, kls::MsgIcon::Error);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(s.fileName(0)));
    EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("Error while writing temporary file stream.")));
    EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("Fehler beim Schreiben der Temorärdatei.")));
    EXPECT_TRUE(SameBlock(ReadBack(s.stream, 1).data(), PatternBlock(1).data()));
}

TEST(WavTmpStream, FailedWriteIgnoredOrAborted)
{
    {
        SCOPED_TRACE("Ignore: success, and the block keeps what the file held");
        DiskStore s;
        ASSERT_TRUE(s.stream.WriteTmpBlock(0, PatternBlock(0).data()));
        ASSERT_TRUE(s.stream.WriteTmpBlock(1, PatternBlock(1).data()));
        ScriptedBoxes boxes{kls::MsgResult::Ignore};
        FileSizeLimit limit(BlockBytes);
        int aborts = 0;
        s.stream.OnFatalErrorAbort = [&](QObject *) { ++aborts; };
        EXPECT_TRUE(s.stream.WriteTmpBlock(1, PatternBlock(7).data()));
        limit.Lift();
        EXPECT_EQ(boxes.Count(), 1);
        EXPECT_EQ(aborts, 0);
        EXPECT_TRUE(SameBlock(ReadBack(s.stream, 1).data(), PatternBlock(1).data()));
    }
    {
        SCOPED_TRACE("Abort: failure, reported once");
        DiskStore s;
        ScriptedBoxes boxes{kls::MsgResult::Abort};
        FileSizeLimit limit(0);
        int aborts = 0;
        s.stream.OnFatalErrorAbort = [&](QObject *sender) {
            EXPECT_EQ(sender, &s.stream);
            ++aborts;
        };
        EXPECT_FALSE(s.stream.WriteTmpBlock(3, PatternBlock(3).data()));
        EXPECT_EQ(aborts, 1);
        EXPECT_EQ(s.stream.HighestWrittenBlock(), -1);
    }
    {
        SCOPED_TRACE("a file that cannot be made asks the same way");
        klstest::TempFolder folder;
        TWavTmpStream stream;
        stream.Open(folder.path() + QStringLiteral("missing/~klsX~.tmp"));
        ScriptedBoxes boxes{kls::MsgResult::Retry, kls::MsgResult::Abort};
        EXPECT_FALSE(stream.WriteTmpBlock(0, PatternBlock(0).data()));
        EXPECT_EQ(boxes.Count(), 2);
        EXPECT_TRUE(boxes.Texts()[0].contains(folder.path() + QStringLiteral("missing/~klsX~00~.tmp")));
    }
}

TEST(WavTmpStream, FailedReadAsks)
{
    DiskStore s;
    ASSERT_TRUE(s.stream.WriteTmpBlock(300, PatternBlock(300).data()));
    // File 00 was never made; once its folder is gone it cannot be.
    ASSERT_TRUE(QDir(s.folder.path()).removeRecursively());
    {
        ScriptedBoxes boxes{kls::MsgResult::Ignore};
        bool ok = false;
        EXPECT_TRUE(SameBlock(ReadBack(s.stream, 5, &ok).data(), Silence.data()));
        EXPECT_TRUE(ok);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("Error while reading temporary file stream.")));
    }
    {
        ScriptedBoxes boxes{kls::MsgResult::Abort};
        int aborts = 0;
        s.stream.OnFatalErrorAbort = [&](QObject *) { ++aborts; };
        bool ok = true;
        EXPECT_TRUE(SameBlock(ReadBack(s.stream, 5, &ok).data(), Silence.data()));
        EXPECT_FALSE(ok);
        EXPECT_EQ(aborts, 1);
    }
    // The open file is untouched by the missing folder.
    EXPECT_TRUE(SameBlock(ReadBack(s.stream, 300).data(), PatternBlock(300).data()));
}

// Memory mapped ahead of a writer is ready at the latest when the background
// threads have nothing left to do.
bool WaitForBackgroundWork()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (TWavTmpPrefault::Pending() > 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(WavTmpStream, MemoryAheadOfAWriterHoldsNothingAndStaysSmall)
{
    constexpr long long Chunk = 4 * BlockBytes; // blocks are mapped four at a time
    struct Case {
        const char *name;
        int blocks;
    } cases[] = {{"a few blocks", 6}, {"100 MiB", 200}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TWavTmpStream stream;
        ASSERT_TRUE(stream.Open({}));
        for (int p = 0; p < c.blocks; ++p)
            ASSERT_TRUE(stream.WriteTmpBlock(p, PatternBlock(p).data()));
        ASSERT_TRUE(WaitForBackgroundWork());
        const long long held = (c.blocks + 3) / 4 * Chunk;
        // Some memory ahead, never more than the store held already nor
        // more than 32 MiB.
        EXPECT_GT(stream.MappedBytes(), held);
        EXPECT_LE(stream.MappedBytes(), held + std::min(held, 32LL << 20));
        for (int p = 0; p < c.blocks; ++p)
            ASSERT_TRUE(SameBlock(ReadBack(stream, p).data(), PatternBlock(p).data())) << p;
        // Blocks of the memory ahead were never written: silence.
        ASSERT_TRUE(stream.WriteTmpBlock(c.blocks + 2, PatternBlock(1).data()));
        for (int p : {c.blocks, c.blocks + 1, c.blocks + 3})
            EXPECT_TRUE(SameBlock(ReadBack(stream, p).data(), Silence.data())) << p;
    }
}

TEST(WavTmpStream, DroppingBlocksWhileMemoryIsFaultedInAhead)
{
    // At once after the writes, while the background threads are still at
    // the memory ahead: what is dropped stays dropped, what is kept intact,
    // and a closed store leaves no work behind.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        TWavTmpStream stream;
        ASSERT_TRUE(stream.Open({}));
        for (int p = 0; p < 120; ++p)
            ASSERT_TRUE(stream.WriteTmpBlock(p, PatternBlock(p).data()));
        stream.Truncate(20);
        EXPECT_EQ(stream.HighestWrittenBlock(), 19);
        EXPECT_LE(stream.MappedBytes(), 5 * 4 * BlockBytes);
        EXPECT_TRUE(SameBlock(ReadBack(stream, 19).data(), PatternBlock(19).data()));
        for (int p = 20; p < 60; ++p)
            ASSERT_TRUE(stream.WriteTmpBlock(p, PatternBlock(-p).data()));
        for (int p : {0, 19})
            EXPECT_TRUE(SameBlock(ReadBack(stream, p).data(), PatternBlock(p).data())) << p;
        for (int p : {20, 59})
            EXPECT_TRUE(SameBlock(ReadBack(stream, p).data(), PatternBlock(-p).data())) << p;
        EXPECT_TRUE(SameBlock(ReadBack(stream, 60).data(), Silence.data()));
        for (int p = 60; p < 200; ++p)
            ASSERT_TRUE(stream.WriteTmpBlock(p, PatternBlock(p).data()));
        stream.Close();
        EXPECT_EQ(stream.MappedBytes(), 0);
        EXPECT_EQ(TWavTmpPrefault::Pending(), 0);
    }
}

// A field of /proc/self/status in kB ("VmRSS", "VmSize"), or -1.
long long OwnStatusKB(const char *Field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(Field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Writes blocks 0..Blocks - 1, drops those from 8 on and checks what stays
// and what comes back; true when all held.
bool WriteDropAndRewrite(TWavTmpStream &Stream, int Blocks)
{
    for (int p = 0; p < Blocks; ++p)
        if (!Stream.WriteTmpBlock(p, PatternBlock(p).data()))
            return false;
    for (int p : {0, Blocks / 2, Blocks - 1})
        if (!SameBlock(ReadBack(Stream, p).data(), PatternBlock(p).data()))
            return false;
    Stream.Truncate(8);
    if (!WaitForBackgroundWork())
        return false;
    // A dropped block written again holds the new frames; its neighbours in
    // the same chunk were not written since: silence.
    if (!Stream.WriteTmpBlock(Blocks / 2, PatternBlock(-1).data()))
        return false;
    return SameBlock(ReadBack(Stream, 7).data(), PatternBlock(7).data())
           && SameBlock(ReadBack(Stream, Blocks / 2).data(), PatternBlock(-1).data())
           && SameBlock(ReadBack(Stream, Blocks / 2 + 1).data(), Silence.data())
           && SameBlock(ReadBack(Stream, 8).data(), Silence.data());
}

TEST(WavTmpStream, DroppedMemoryGoesBackToTheSystem)
{
    // 128 MiB: far above what the rest of the process may take meanwhile.
    constexpr int Blocks = 256;
    constexpr long long StoreKB = Blocks * BlockBytes / 1024;
    // The background threads start with the first store that grows: theirs
    // is no part of what is measured.
    {
        TWavTmpStream warmUp;
        ASSERT_TRUE(warmUp.Open({}) && WriteDropAndRewrite(warmUp, 40));
    }
    const long long rssBefore = OwnStatusKB("VmRSS");
    const long long sizeBefore = OwnStatusKB("VmSize");
    ASSERT_GT(rssBefore, 0);
    {
        TWavTmpStream stream;
        ASSERT_TRUE(stream.Open({}));
        for (int p = 0; p < Blocks; ++p)
            ASSERT_TRUE(stream.WriteTmpBlock(p, PatternBlock(p).data()));
        ASSERT_TRUE(WaitForBackgroundWork());
        EXPECT_GT(OwnStatusKB("VmRSS"), rssBefore + StoreKB * 3 / 4);
        stream.Truncate(8);
        // The first chunks stay, and so may some memory of the test's own.
        EXPECT_LT(OwnStatusKB("VmRSS"), rssBefore + StoreKB / 4);
        EXPECT_TRUE(WriteDropAndRewrite(stream, Blocks));
        stream.Close();
    }
    // The store's address range (16 GiB, of which nothing is memory until
    // touched) goes with it as well.
    EXPECT_LT(OwnStatusKB("VmSize"), sizeBefore + (8LL << 20));
}

// Runs a store under an address-space limit of 1 GiB above what the
// process takes now and exits with 0 when its blocks worked.
[[noreturn]] void StoreUnderAddressLimit()
{
    const long long sizeKB = OwnStatusKB("VmSize");
    const rlim_t bytes = rlim_t(sizeKB + (1 << 20)) * 1024;
    const rlimit limit{bytes, bytes};
    if (sizeKB <= 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(2);
    TWavTmpStream stream;
    const bool ok = stream.Open({}) && WriteDropAndRewrite(stream, 200);
    stream.Close();
    std::_Exit(ok ? 0 : 1);
}

TEST(WavTmpStream, MemoryStoreWhereTheSystemLimitsAddressSpace)
{
    // Under a limit far below the store's largest size the store cannot take
    // its address range at once and maps its chunks one by one instead: the
    // blocks work all the same. In a process of its own, as the limit is
    // the whole process's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StoreUnderAddressLimit(), ::testing::ExitedWithCode(0), "");
}

} // namespace
