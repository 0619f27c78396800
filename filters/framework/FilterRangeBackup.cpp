/*
 * Keeps the old content of a frame range so that it can be written back. Begin fixes the store and
 * the range and makes one record per store block; Keep has to run before each write and extends
 * the kept part of the blocks it touches; Restore walks the records and rewrites those parts.
 * Positions count from the start of the store, while the copy is shifted by FStart so that it
 * begins at frame 0.
 */
#include "filters/framework/FilterRangeBackup.h"

#include "wavedata/formats/WavFile.h"
#include "wavedata/store/WavTmp.h"

#include <algorithm>

namespace {

// Frames moved at a time while copying and restoring.
constexpr int Chunk = 4096;

} // namespace

TFilterRangeBackup::TFilterRangeBackup() = default;

TFilterRangeBackup::~TFilterRangeBackup() = default;

bool TFilterRangeBackup::Begin(TWavTmp &Store, int32_t StartFrame, int32_t EndFrame)
{
    // Cleared first, so that after a failed Begin the null FStore makes Keep do nothing and
    // Restore return false.
    FStore = nullptr;
    FBlocks.clear();
    if (!Store.Opened() || StartFrame < 0)
        return false;
    FCopy = std::make_unique<TWavTmp>();
    if (!OpenWaveTempBuffer(FCopy.get(), nullptr)) {
        FCopy.reset();
        return false;
    }
    FStore = &Store;
    FStart = StartFrame;
    FEnd = EndFrame;
    FFirstBlock = StartFrame / WavTmpBlockFrames;
    // An empty range gets no records. If blocks had 100 frames, the range 250..420 would start at
    // block 2 and get 4 - 2 + 1 = 3 records.
    if (EndFrame >= StartFrame)
        FBlocks.assign(size_t(EndFrame / WavTmpBlockFrames - FFirstBlock + 1), TBlock{});
    FBuffer.resize(Chunk);
    return true;
}

void TFilterRangeBackup::Keep(int32_t Position, int Count, const TStereoFrame *Frames)
{
    if (!FStore)
        return;
    // Only frames of the range are ever kept.
    const int64_t first = std::max<int64_t>(Position, FStart);
    // Added in 64 bits, as Position + Count can pass the 32-bit limit near the end of a long
    // range.
    const int64_t last = std::min<int64_t>(int64_t(Position) + Count - 1, FEnd);
    if (first > last)
        return;
    // Clipping at the front has to move the pointer too, so that Frames[0] stays the frame at
    // Position.
    if (Frames)
        Frames += first - Position;
    Position = int32_t(first);
    Count = int(last - first + 1);
    while (Count > 0) {
        const int block = Position / WavTmpBlockFrames;
        const int part = std::min(Count, WavTmpBlockFrames - Position % WavTmpBlockFrames);
        TBlock &b = FBlocks[size_t(block - FFirstBlock)];
        // Decided once, at the first write into the block: afterwards the run's own changes would
        // make the block look stored or dirty.
        if (b.Kept < 0) {
            // A block that is neither stored nor changed in the cache still
            // reads from the source, which can give its frames back later.
            const TWavTmpCacheBuffer *cached = FStore->Cache()->FindCacheBlock(block);
            b.FromSource = FStore->Cache()->Map()->PhysicalBlock(block) < 0 && !(cached && cached->Dirty);
            b.Kept = std::max(block * WavTmpBlockFrames, FStart);
        }
        const int32_t end = Position + part;
        // With a block starting at frame 0, a first write to 50..59 copies 0..59 and sets Kept to
        // 60. A later write to 20..29 ends at 30 and copies nothing, because the old frames are
        // already held.
        if (end > b.Kept) {
            if (!b.FromSource)
                Copy(b.Kept, end, Position, Frames);
            b.Kept = end;
        }
        Position += part;
        if (Frames)
            Frames += part;
        Count -= part;
    }
}

void TFilterRangeBackup::Copy(int32_t From, int32_t To, int32_t Position, const TStereoFrame *Frames)
{
    // Frames before Position were not written yet and still hold what the
    // store holds; they are read from it.
    const int32_t given = Frames ? std::max(From, Position) : To;
    while (From < given) {
        const int count = int(std::min<int32_t>(Chunk, given - From));
        FStore->ReadFrames(From, count, FBuffer.data());
        FCopy->WriteFrames(From - FStart, count, FBuffer.data());
        From += count;
    }
    // Without Frames, given equals To, so the loop has already brought From up to To and the null
    // pointer is not used.
    if (From < To)
        FCopy->WriteFrames(From - FStart, To - From, Frames + (From - Position));
}

bool TFilterRangeBackup::ReadSource(int32_t First, int Count, TStereoFrame *Frames)
{
    std::fill(Frames, Frames + Count, TStereoFrame{0, 0});
    TWavLoad *source = FStore->WavLoad();
    if (!source || First >= source->NumSamples())
        return true;
    const int wanted = int(std::min<int64_t>(Count, source->NumSamples() - First));
    int got = 0;
    // An exception from the source counts as a short read, so Restore can go on with the other
    // blocks and report the failure at its end.
    try {
        source->SetPosition(First);
        got = source->ReadSamples(Frames, wanted);
    } catch (...) {
        got = 0;
    }
    return got == wanted;
}

bool TFilterRangeBackup::Restore()
{
    if (!FStore)
        return false;
    bool whole = true;
    for (size_t i = 0; i < FBlocks.size(); ++i) {
        const TBlock &b = FBlocks[i];
        if (b.Kept < 0)
            continue;
        const int32_t first = std::max(int32_t(FFirstBlock + int(i)) * WavTmpBlockFrames, FStart);
        for (int32_t position = first; position < b.Kept;) {
            const int count = int(std::min<int32_t>(Chunk, b.Kept - position));
            // ReadSource stands before whole in the && so that it still runs, and fills the
            // buffer, after an earlier chunk has failed.
            if (b.FromSource)
                whole = ReadSource(position, count, FBuffer.data()) && whole;
            else
                FCopy->ReadFrames(position - FStart, count, FBuffer.data());
            FStore->WriteFrames(position, count, FBuffer.data());
            position += count;
        }
    }
    // The frame reads and writes above return nothing that is checked; their failures show up only
    // here.
    return whole && !Aborted();
}

bool TFilterRangeBackup::Aborted() const
{
    return (FStore && FStore->Aborted()) || (FCopy && FCopy->Aborted());
}
