/*
 * Checks that a frame range limits what a filter can read and write. Reads may reach back before
 * the range's start but give silence past its end and before frame 0, while writes land only
 * between start and end. The tests fill documents with frames that carry their own index, so a
 * shifted or leaked frame shows up as a wrong value. The same rules are checked on a memory
 * buffer, through a reader and on a block store.
 */
#include "filters/core/restoration/FrameRange.h"
#include "filters/core/restoration/WavTmpFrameRange.h"

#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TStereoFrame Numbered(int32_t I)
{
    return {float(I), -float(I)};
}

std::vector<TStereoFrame> NumberedFrames(int32_t Count)
{
    std::vector<TStereoFrame> frames(static_cast<size_t>(Count));
    for (int32_t i = 0; i < Count; ++i)
        frames[size_t(i)] = Numbered(i);
    return frames;
}

// Records which frames were asked of the source.
class TRecordingRange : public TFrameRange {
public:
    using TFrameRange::TFrameRange;
    // Highest stays -1 until the source is asked, which is how a test proves that no read reached
    // it.
    int32_t Lowest = INT32_MAX, Highest = -1;

private:
    void ReadSource(int32_t Index, int Count, TStereoFrame *Frames) override
    {
        Lowest = std::min(Lowest, Index);
        Highest = std::max(Highest, Index + Count - 1);
        for (int i = 0; i < Count; ++i)
            Frames[i] = Numbered(Index + i);
    }
    void WriteSource(int32_t, int, const TStereoFrame *) override {}
};

TEST(FrameRange, ReadsNothingPastTheEndAndBeforeZero)
{
    TRecordingRange range(100, 199);
    std::vector<TStereoFrame> got(400);
    // Asks for frames -50 to 349. Frames 0 to 99 lie before the range but are still delivered, so
    // got[50] is frame 0 and got[249] is frame 199, the last one with sound.
    range.Read(-50, 400, got.data());
    EXPECT_EQ(range.Lowest, 0);
    EXPECT_EQ(range.Highest, 199);
    for (int i = 0; i < 400; ++i) {
        const int32_t frame = i - 50;
        const float want = frame >= 0 && frame <= 199 ? float(frame) : 0.0f;
        ASSERT_EQ(got[size_t(i)].Left, want) << frame;
    }
    // Wholly outside: silence without asking the source.
    TRecordingRange other(0, 9);
    other.Read(10, 5, got.data());
    other.Read(-8, 3, got.data());
    EXPECT_EQ(other.Highest, -1);
    EXPECT_EQ(got[0].Left, 0.0f);
}

TEST(FrameRange, WritesOnlyInsideTheRangeAndTellsTheSpan)
{
    std::vector<TStereoFrame> doc = NumberedFrames(50), before = doc;
    // The range works directly on doc, so a separate copy is needed to compare against.
    TBufferFrameRange range(doc.data(), 50, 10, 19);
    EXPECT_EQ(range.FirstWritten(), -1);
    std::vector<TStereoFrame> ones(30, TStereoFrame{1.0f, 1.0f});
    range.Write(0, 30, ones.data());
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(doc[size_t(i)].Left, i >= 10 && i <= 19 ? 1.0f : before[size_t(i)].Left) << i;
    EXPECT_EQ(range.FirstWritten(), 10);
    EXPECT_EQ(range.LastWritten(), 19);
    range.Write(40, 5, ones.data()); // nothing lands
    EXPECT_EQ(range.LastWritten(), 19);
}

TEST(FrameRange, ReaderSeesFramesWrittenAfterItRead)
{
    std::vector<TStereoFrame> doc = NumberedFrames(10000);
    TBufferFrameRange range(doc.data(), 10000, 0, 9999);
    TFrameReader reader(range, 256);
    // This first read comes before the patch, so values the reader may have kept for frames 99 to
    // 101 would now be stale.
    EXPECT_EQ(reader.Frame(100).Left, 100.0f);
    const TStereoFrame patch[3] = {{7, 7}, {8, 8}, {9, 9}};
    range.Write(99, 3, patch);
    EXPECT_EQ(reader.Frame(99).Left, 7.0f);
    EXPECT_EQ(reader.Frame(101).Left, 9.0f);
    EXPECT_EQ(reader.Frame(5000).Left, 5000.0f);
}

// The store holds loud frames beyond the range: none of them is ever read,
// and the range's frames cross a block boundary.
TEST(WavTmpFrameRange, ReadsAndWritesTheStoreWithinTheRange)
{
    TWavTmp store;
    ASSERT_TRUE(store.Open({}, nullptr, false));
    const int32_t count = WavTmpBlockFrames + 1000;
    const std::vector<TStereoFrame> doc = NumberedFrames(count);
    store.WriteFrames(0, count, doc.data());

    // 500 frames on each side of the block boundary.
    const int32_t start = WavTmpBlockFrames - 500, end = WavTmpBlockFrames + 499;
    TWavTmpFrameRange range(&store, start, end);
    std::vector<TStereoFrame> got(2000);
    // got[0..199] precede the range, got[200..1199] are the range, and got[1200..1699] would be
    // loud stored frames if the end were ignored.
    range.Read(start - 200, 2000, got.data());
    for (int i = 0; i < 2000; ++i) {
        const int32_t frame = start - 200 + i;
        ASSERT_EQ(got[size_t(i)].Left, frame <= end ? float(frame) : 0.0f) << frame;
    }
    std::vector<TStereoFrame> zeros(1200, TStereoFrame{0, 0});
    // Overhangs the range by 100 frames at both ends.
    range.Write(start - 100, 1200, zeros.data());
    std::vector<TStereoFrame> after(static_cast<size_t>(count));
    // Reads through the store itself, since the range would hide stray writes past its end.
    store.ReadFrames(0, count, after.data());
    for (int32_t i = 0; i < count; ++i)
        ASSERT_EQ(after[size_t(i)].Left, i >= start && i <= end ? 0.0f : float(i)) << i;
}

} // namespace
