/*
 * Clips reads and writes to the selected range and keeps cached readers in step with it. Read and
 * Write do the clipping and hand only valid spans to the ReadSource and WriteSource of the derived
 * class. Each Write is also passed to the registered TFrameReader objects, whose caches would
 * otherwise go stale, and widens the span that RangeFilterResult reports.
 */
#include "filters/core/restoration/FrameRange.h"

#include "filters/core/restoration/RangeFilterRun.h"

#include <algorithm>

TFrameRange::TFrameRange(int32_t Start, int32_t End) : FStart(std::max<int32_t>(Start, 0)), FEnd(End) {}

void TFrameRange::Read(int32_t Index, int Count, TStereoFrame *Frames)
{
    if (Count <= 0)
        return;
    // 64-bit ends: Index + Count may pass the int32 range near the top.
    const int64_t first = Index, last = int64_t(Index) + Count - 1;
    // With FEnd = 9, a read of 5 frames from 8 takes frames 8 and 9 and pads three with silence;
    // from -2 it pads two and takes 0 to 2.
    const int64_t lo = std::max<int64_t>(first, 0), hi = std::min<int64_t>(last, FEnd);
    if (lo > hi) {
        std::fill(Frames, Frames + Count, TStereoFrame{0, 0});
        return;
    }
    std::fill(Frames, Frames + (lo - first), TStereoFrame{0, 0});
    ReadSource(int32_t(lo), int(hi - lo + 1), Frames + (lo - first));
    std::fill(Frames + (hi - first + 1), Frames + Count, TStereoFrame{0, 0});
}

void TFrameRange::Write(int32_t Index, int Count, const TStereoFrame *Frames)
{
    if (Count <= 0)
        return;
    const int64_t first = Index, last = int64_t(Index) + Count - 1;
    const int64_t lo = std::max<int64_t>(first, FStart), hi = std::min<int64_t>(last, FEnd);
    if (lo > hi)
        return;
    WriteSource(int32_t(lo), int(hi - lo + 1), Frames + (lo - first));
    for (TFrameReader *reader : FReaders)
        reader->Written(int32_t(lo), int(hi - lo + 1), Frames + (lo - first));
    if (FFirstWritten < 0 || lo < FFirstWritten)
        FFirstWritten = int32_t(lo);
    // The start value -1 needs no special case here, unlike the minimum above.
    FLastWritten = std::max(FLastWritten, int32_t(hi));
}

// End is cut to the last frame of the buffer, so clipped accesses stay inside it. The buffer is
// not copied and has to outlive the range.
TBufferFrameRange::TBufferFrameRange(TStereoFrame *Frames, int32_t Count, int32_t Start, int32_t End)
    : TFrameRange(Start, std::min(End, Count - 1)), FFrames(Frames)
{
}

void TBufferFrameRange::ReadSource(int32_t Index, int Count, TStereoFrame *Frames)
{
    std::copy(FFrames + Index, FFrames + Index + Count, Frames);
}

void TBufferFrameRange::WriteSource(int32_t Index, int Count, const TStereoFrame *Frames)
{
    std::copy(Frames, Frames + Count, FFrames + Index);
}

TFrameReader::TFrameReader(TFrameRange &Range, int Chunk) : FRange(Range), FFrames(size_t(std::max(Chunk, 1)))
{
    // The range keeps a bare pointer until the destructor removes it, so the range has to outlive
    // its readers.
    FRange.FReaders.push_back(this);
}

TFrameReader::~TFrameReader()
{
    auto &readers = FRange.FReaders;
    readers.erase(std::find(readers.begin(), readers.end(), this));
}

void TFrameReader::Fill(int32_t Index)
{
    FFirst = Index;
    FCount = int(FFrames.size());
    FRange.Read(FFirst, FCount, FFrames.data());
}

void TFrameReader::Written(int32_t Index, int Count, const TStereoFrame *Frames)
{
    // The upper ends are exclusive. With 100 to 4195 cached, a write of 90 to 109 gives lo = 100
    // and hi = 110, so ten frames are copied. An unfilled cache has FCount 0 and takes nothing.
    const int64_t lo = std::max<int64_t>(Index, FFirst);
    const int64_t hi = std::min<int64_t>(int64_t(Index) + Count, int64_t(FFirst) + FCount);
    if (lo < hi)
        std::copy(Frames + (lo - Index), Frames + (hi - Index), FFrames.begin() + (lo - FFirst));
}

TRangeFilterResult RangeFilterResult(const TFrameRange &Range, bool Completed, bool Modified)
{
    TRangeFilterResult result;
    result.Completed = Completed;
    result.Modified = Modified;
    result.FirstWritten = Range.FirstWritten();
    result.LastWritten = Range.LastWritten();
    return result;
}
