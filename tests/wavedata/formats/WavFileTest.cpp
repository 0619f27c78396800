/*
 * Tests the base classes for loading and saving wave files through two small doubles that know no
 * file format. The saver tests push bytes through the shared write buffer and compare the size on
 * disk while the file is open with the content after Close, which shows when buffered bytes leave
 * memory. The loader tests first put a raw file on disk, then read it back through the data region
 * given to the double. Files live in temporary folders, so nothing carries over between tests.
 */
#include "WavFileDoubles.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <vector>

#include <fcntl.h>

using klstest::TempFolder;

namespace {

QByteArray bytes(int n, char c) { return QByteArray(n, c); }

// A new QFileInfo for each call: the class caches what it reads, so a kept one could report an old
// size while the saver is still writing.
int64_t sizeOnDisk(const QString &path) { return QFileInfo(path).size(); }

} // namespace

TEST(WavFile, FormatSettersOnlyOnAClosedSaver)
{
    TempFolder tmp;
    klstest::writeAll(tmp.file("raw"), bytes(16, 'x'));

    TRawTestLoad load;
    load.SetFrequency(22050);
    load.SetStereo(true);
    // A loader ignores the setters even before a file is open, so its defaults of 44100 and mono
    // stand.
    EXPECT_EQ(load.Frequency(), 44100);
    EXPECT_FALSE(load.Stereo());

    TRawTestSave save;
    save.SetFrequency(22050);
    save.SetBitsPerSample(16);
    save.SetWriteCache(true);
    EXPECT_EQ(save.Frequency(), 22050);
    EXPECT_EQ(save.BitsPerSample(), 16);
    ASSERT_TRUE(save.Open(tmp.file("out")));
    // All three changes must be dropped while the file is open; after Close the setter works
    // again.
    save.SetFrequency(8000);
    save.SetBitsPerSample(24);
    save.SetWriteCache(false);
    EXPECT_EQ(save.Frequency(), 22050);
    EXPECT_EQ(save.BitsPerSample(), 16);
    EXPECT_TRUE(save.WriteCache());
    save.Close();
    save.SetFrequency(8000);
    EXPECT_EQ(save.Frequency(), 8000);
}

TEST(WavFile, OutputFileIsWriteThroughUnlessTheWriteCacheIsOn)
{
    // The saved file outlives the program: by default what is written reaches
    // the disk before the write returns.
    TempFolder tmp;
    for (const bool writeCache : {false, true}) {
        SCOPED_TRACE(writeCache ? "write cache on" : "write cache off");
        const QString out = tmp.file(writeCache ? "cached" : "through");
        TRawTestSave save;
        save.SetWriteCache(writeCache);
        ASSERT_TRUE(save.Open(out));
        int seen = 0;
        for (const klstest::OpenFile &file : klstest::openFiles())
            if (file.name == out) {
                ++seen;
                // O_DSYNC must be set on the saver's own file exactly when the write cache is off.
                EXPECT_EQ((file.flags & O_DSYNC) != 0, !writeCache);
            }
        // Without this count the test would also pass when no open file matched the name.
        EXPECT_EQ(seen, 1);
        save.Close();
    }
}

TEST(WavFile, WriteBufferKeepsSmallBlocksAndWritesLargeOnesDirectly)
{
    struct Case {
        int64_t len;
        int64_t onDiskBeforeClose;
    };
    // A block of exactly WriteBufferSize bytes still fits and waits in memory, so the disk shows
    // 0; one byte more bypasses the buffer and is on disk at once.
    const Case cases[] = {
        {TWavSave::WriteBufferSize, 0},
        {TWavSave::WriteBufferSize + 1, TWavSave::WriteBufferSize + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.len);
        TempFolder tmp;
        const QString out = tmp.file("out");
        TRawTestSave save;
        ASSERT_TRUE(save.Open(out));
        const QByteArray data = bytes(static_cast<int>(c.len), 'a');
        EXPECT_EQ(save.WriteBuffer(data.constData(), c.len), c.len);
        EXPECT_EQ(save.GetBytePosition(), c.len);
        EXPECT_EQ(sizeOnDisk(out), c.onDiskBeforeClose);
        save.Close();
        EXPECT_EQ(klstest::readAll(out), data);
    }
}

TEST(WavFile, BlockThatDoesNotFitFlushesEarlierBytesToTheirOffset)
{
    TempFolder tmp;
    const QString out = tmp.file("out");
    TRawTestSave save;
    ASSERT_TRUE(save.Open(out));
    // The sizes rely on a buffer that holds 200000 bytes but not 300000: a is kept, b no longer
    // fits behind it, so a is flushed and b waits until Close.
    const QByteArray a = bytes(200000, 'a'), b = bytes(100000, 'b');
    ASSERT_EQ(save.WriteBuffer(a.constData(), a.size()), a.size());
    ASSERT_EQ(save.WriteBuffer(b.constData(), b.size()), b.size());
    EXPECT_EQ(sizeOnDisk(out), 200000); // a went out before b was taken in
    save.Close();
    EXPECT_EQ(klstest::readAll(out), a + b);
}

TEST(WavFile, SeekToZeroRewritesTheHeadAndKeepsTheRest)
{
    TempFolder tmp;
    const QString out = tmp.file("out");
    TRawTestSave save;
    ASSERT_TRUE(save.Open(out));
    const QByteArray body = bytes(1000, 'd');
    ASSERT_EQ(save.WriteBuffer(body.constData(), body.size()), 1000);
    EXPECT_EQ(save.Position(), 1000);
    EXPECT_EQ(save.FileSize(), 1000);
    // The 1000 buffered bytes must keep their place although the position moves: HEAD replaces
    // bytes 0 to 3, and bytes 4 to 999 stay as they were.
    ASSERT_TRUE(save.SeekTo(0));
    ASSERT_EQ(save.WriteBuffer("HEAD", 4), 4);
    save.Close();
    EXPECT_EQ(klstest::readAll(out), "HEAD" + body.mid(4));
}

TEST(WavFile, SaverFreedWhileOpenLosesNothing)
{
    TempFolder tmp;
    const QString out = tmp.file("out");
    {
        // Close is not called here, so the destructor has to flush the buffer. Each frame of 0.5
        // becomes one byte, 0.5 x 100 = 50.
        TRawTestSave save;
        ASSERT_TRUE(save.Open(out));
        const std::vector<TStereoFrame> frames(10, MakeStereo(0.5f, 0.5f));
        ASSERT_TRUE(save.WriteSamples(frames.data(), 10));
    }
    EXPECT_EQ(klstest::readAll(out), bytes(10, 50));
}

TEST(WavFile, CreateFailsCleanly)
{
    TempFolder tmp;
    TRawTestSave save;
    EXPECT_FALSE(save.Open(tmp.file("no/such/folder/out")));
    EXPECT_FALSE(save.IsOpen());
    EXPECT_EQ(save.LastError(), TWavError::FileCreate);
    EXPECT_EQ(save.WriteBuffer("x", 1), 0);
    EXPECT_FALSE(save.FlushBuffer());
}

TEST(WavFile, FailingHeadTagLeavesNoOpenFile)
{
    // Makes the head tag fail, so that CreateOutputFile has to report failure and close the file
    // again.
    struct TNoHead : TRawTestSave {
        bool WriteHeadTag() override { return false; }
    };
    TempFolder tmp;
    TNoHead save;
    EXPECT_FALSE(save.CreateOutputFile(tmp.file("out")));
    EXPECT_FALSE(save.IsOpen());
}

TEST(WavFile, ReadDataReadsWholeBlocksOfTheDataRegion)
{
    TempFolder tmp;
    klstest::writeAll(tmp.file("raw"), "HEADER0123456789");
    // The data starts behind the 6 bytes of HEADER in blocks of 4, so a request for 7 bytes is
    // rounded down to 4 and one for 3 to 0.
    TRawTestLoad load(6, 4);
    ASSERT_TRUE(load.Open(tmp.file("raw")));
    char buf[16] = {};
    EXPECT_EQ(load.ReadData(buf, 3), 0); // less than one block
    load.SeekData(0);
    EXPECT_EQ(load.ReadData(buf, 7), 4);
    EXPECT_EQ(QByteArray(buf, 4), "0123");
    EXPECT_EQ(load.GetDataPosition(), 4);
    load.SeekData(8);
    // Offset 8 leaves 2 of the 10 data bytes; they are returned although they do not fill a block.
    EXPECT_EQ(load.ReadData(buf, 16), 2); // only what the file still holds
    EXPECT_EQ(QByteArray(buf, 2), "89");
    load.Close();
    EXPECT_EQ(load.ReadData(buf, 4), 0);
    EXPECT_EQ(load.GetDataPosition(), 0);
    EXPECT_TRUE(load.FileName().isEmpty());
}

TEST(WavFile, LoaderFileSizeIsReadOncePerOpenFile)
{
    TempFolder tmp;
    const QString path = tmp.file("raw");
    klstest::writeAll(path, bytes(100, 'x'));
    TRawTestLoad load;
    ASSERT_TRUE(load.Open(path));
    EXPECT_EQ(load.FileSize(), 100);
    {
        // The file grows while the loader has it open; the loader keeps 100 until Open runs again.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes(50, 'y'));
    }
    EXPECT_EQ(load.FileSize(), 100);
    ASSERT_TRUE(load.Open(path));
    EXPECT_EQ(load.FileSize(), 150);
}

TEST(WavFile, CloneOpensTheSameFileOrGivesNothing)
{
    TempFolder tmp;
    const QString path = tmp.file("raw");
    klstest::writeAll(path, bytes(100, 'x'));
    QObject owner;

    TRawTestLoad unopened;
    std::unique_ptr<TWavLoad> twin(unopened.Clone(nullptr));
    ASSERT_TRUE(twin);
    EXPECT_TRUE(twin->FileName().isEmpty());

    TRawTestLoad load;
    ASSERT_TRUE(load.Open(path));
    TWavLoad *clone = load.Clone(&owner);
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->parent(), &owner);
    EXPECT_EQ(clone->FileName(), path);
    EXPECT_EQ(clone->NumSamples(), 100);

    // With the file gone the twin cannot open it, so Clone deletes the twin and returns null.
    QFile::remove(path);
    EXPECT_EQ(load.Clone(&owner), nullptr);
}

TEST(WavFile, SaverOffsetsBeyondFourGigabytes)
{
    TempFolder tmp;
    const QString out = tmp.file("far");
    TRawTestSave save;
    ASSERT_TRUE(save.Open(out));
    // 5 x 2^30 is 5368709120, above the 32-bit limit of 4294967296; an offset cut to 32 bits would
    // land at 2^30.
    const int64_t far = 5LL << 30; // the file stays sparse
    ASSERT_TRUE(save.SeekTo(far));
    ASSERT_EQ(save.WriteBuffer("tail", 4), 4);
    EXPECT_EQ(save.Position(), far + 4);
    save.Close();
    EXPECT_EQ(sizeOnDisk(out), far + 4);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(f.seek(far));
    EXPECT_EQ(f.read(4), "tail");
}
