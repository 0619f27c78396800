/*
 * Keeps a few blocks of frames in memory between the callers and the block map, and maintains peak
 * records for them. FBuffers runs from oldest to newest; a miss reuses the front buffer after
 * writing it back if it is dirty. Edits that move frames flush and drop the buffers first, then
 * queue a shift that is applied to the peak records when these are next needed. Once the map
 * reports an abort, FAborted makes block reads return silence and stops flushing until the next
 * Open.
 */
#include "wavedata/core/store/WavTmpCache.h"

#include "wavedata/core/formats/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TWavTmpCache::TWavTmpCache(QObject *AOwner)
    : QObject(AOwner)
    , FMap(new TWavTmpFAT(this))
{
    // The map reports to the cache first, so that FAborted is set before the owner's handler runs.
    FMap->SetOnFatalErrorAbort([this](QObject *Sender) { Aborting(Sender); });
}

TWavTmpCache::~TWavTmpCache()
{
    // The owner closes (and so flushes) a healthy cache itself; what is left
    // here, such as the cache of an aborted store, is only released.
    FreeBuffers();
}

void TWavTmpCache::Aborting(QObject *Sender)
{
    // The user gave up on this store: no further reads, writes or boxes.
    FAborted = true;
    // The flag is already set here, so a handler that calls back into the cache gets silence and
    // causes no write.
    if (FOnFatalErrorAbort)
        FOnFatalErrorAbort(Sender);
}

// One shared buffer, outside FBuffers and therefore never written back. It is cleared on each
// call, so whatever a caller stored in it is lost.
TWavTmpCacheBuffer *TWavTmpCache::SilentBuffer()
{
    if (!FSilent)
        FSilent = std::make_unique<TWavTmpCacheBuffer>();
    std::memset(static_cast<void *>(FSilent->Frames), 0, WavTmpBlockBytes);
    FSilent->Dirty = false;
    return FSilent.get();
}

// Drops the buffers without saving; callers that need the data run FlushAll first. Pointers
// obtained from GetCacheBlock or FindCacheBlock are invalid afterwards.
void TWavTmpCache::FreeBuffers()
{
    FBuffers.clear();
}

bool TWavTmpCache::Open(const QString &FileName, TWavLoad *WavLoad)
{
    // Cleared before the map opens, so an abort raised during opening is not wiped out.
    FAborted = false;
    FOpen = FMap->Open(FileName, WavLoad);
    FreeBuffers();
    return FOpen;
}

// The flush comes first because it writes through the map, which must still be open. Peak records
// are discarded too, so SavePeakCache has to be called before this, and SetPeaks again after
// reopening.
void TWavTmpCache::Close()
{
    FlushAll();
    FMap->Close();
    FOpen = false;
    FRangeComplete = false;
    SetPeaks(0);
    FreeBuffers();
}

void TWavTmpCache::Reset(bool ClearPeaks)
{
    FMap->Clear();
    if (ClearPeaks && HasPeakList()) {
        FPeakList.clear();
        FPeakShifts.clear();
        FRangeComplete = false;
    }
    FreeBuffers();
}

// A new source discards the buffers and written blocks but keeps the peak records; passing null
// leaves all of these in place.
void TWavTmpCache::SetWavLoad(TWavLoad *Value)
{
    FMap->SetWavLoad(Value);
    if (Value)
        Reset(false);
}

void TWavTmpCache::SetNumBuffers(int Value)
{
    // At least one buffer is required, since AcquireBuffer takes the front entry as its victim
    // once the limit is reached.
    if (!FOpen)
        FNumBuffers = std::max(Value, 1);
}

bool TWavTmpCache::BlockReadsSilence(int Block) const
{
    if (FindCacheBlock(Block))
        return false;
    const int64_t first = int64_t(Block) * WavTmpBlockFrames;
    // Asks the map directly, without the flush of CopyExtents: the block is known to be uncached,
    // so no buffer holds newer data for it.
    for (const TWavTmpExtent &e : FMap->CopyExtents(first, WavTmpBlockFrames)) {
        if (e.Block)
            return false;
        if (e.Source && e.Source->Load && e.SourceFirst < e.Source->Load->NumSamples())
            return false;
    }
    return true;
}

std::vector<int> TWavTmpCache::CachedBlocks() const
{
    std::vector<int> blocks;
    for (const auto &b : FBuffers)
        blocks.push_back(b->BlockNr);
    return blocks;
}

void TWavTmpCache::Splice(int64_t First, int64_t Count, const TWavTmpExtents &Extents)
{
    // Unsaved frames must be in the map before it rearranges them. If the flush aborts the store,
    // the map and the peak list are left as they were.
    FlushAll();
    if (FAborted)
        return;
    // After the splice a block number may stand for other frames, so no buffer can be reused.
    FreeBuffers();
    int64_t inserted = 0;
    for (const TWavTmpExtent &e : Extents)
        inserted += e.Count;
    FMap->Splice(First, Count, Extents);
    if (HasPeakList()) {
        // Only noted here and applied later by SettlePeaks. Replacing 1000 frames with extents of
        // 400 and 200 queues Removed 1000 and Inserted 600.
        FPeakShifts.push_back({First, Count, inserted});
        FRangeComplete = false;
    }
}

TWavTmpExtents TWavTmpCache::CopyExtents(int64_t First, int64_t Count)
{
    // Extents describe what the map holds, so edits still in dirty buffers would be missing from
    // them.
    FlushAll();
    return FMap->CopyExtents(First, Count);
}

// Returns the live list, not a copy. A later Splice shows in it only after the next call that
// settles the records.
const TWavTmpPeakList *TWavTmpCache::PeakList() const
{
    if (!HasPeakList())
        return nullptr;
    SettlePeaks();
    return &FPeakList;
}

void TWavTmpCache::SettlePeaks() const
{
    // Applied in the order of the edits, because each position counts frames as the edits before
    // it left them.
    for (const TPeakShift &shift : FPeakShifts)
        ShiftPeakList(FPeakList, shift.At, shift.Removed, shift.Inserted);
    FPeakShifts.clear();
}

void TWavTmpCache::Truncate(int FirstBlock)
{
    FMap->Truncate(FirstBlock);
    // Pending shifts refer to positions before the cut, so they are applied before the list is
    // shortened. With ten records, FirstBlock = 4 leaves records 0 to 4.
    SettlePeaks();
    // The record of the first dropped block stays, as callers pass the number
    // of blocks kept.
    if (HasPeakList() && FirstBlock >= 0 && size_t(FirstBlock) + 1 < FPeakList.size())
        FPeakList.resize(size_t(FirstBlock) + 1);
}

// Stores the buffer and recomputes its peaks with state 1, which makes UpdatePeaks visit the block
// again. Dirty is left to the caller, which clears it only on success.
bool TWavTmpCache::WriteBack(TWavTmpCacheBuffer &Buffer)
{
    if (!FMap->WriteBlock(Buffer.BlockNr, Buffer.Frames))
        return false;
    if (HasPeakList()) {
        ComputePeaks(Buffer.BlockNr, Buffer.Frames, 1);
        FRangeComplete = false;
    }
    return true;
}

void TWavTmpCache::FlushAll()
{
    // A buffer is clean only once its data is stored; a failed write leaves it
    // dirty (the store is being given up then, so the others wait too).
    for (auto &buffer : FBuffers) {
        // Tested for each buffer, since a write in this very loop may abort the store.
        if (FAborted)
            return;
        if (buffer->Dirty && WriteBack(*buffer))
            buffer->Dirty = false;
    }
}

void TWavTmpCache::ReadIntoBuffer(TWavTmpCacheBuffer &Buffer)
{
    bool keep = false;
    // A read that aborts the store shows in FAborted, which GetCacheBlock tests after this call.
    FMap->ReadBlockKeep(Buffer.BlockNr, Buffer.Frames, keep);
    // A block decoded from a compressed source enters dirty, so that it is
    // stored and never decoded twice.
    Buffer.Dirty = keep;
    NotePeaksOfRead(Buffer.BlockNr, Buffer.Frames);
}

void TWavTmpCache::NotePeaksOfRead(int Block, const TStereoFrame *Frames)
{
    if (!HasPeakList() || FAborted)
        return;
    // Reading does not change the data, so a record that is already filled is kept, above all a
    // complete one with state 2.
    const TWavTmpBlockPeaks *record = PeakRecord(Block);
    if (!record || record->State == 0)
        ComputePeaks(Block, Frames, 1);
    FRangeComplete = false;
}

const TWavTmpCacheBuffer *TWavTmpCache::FindCacheBlock(int Block) const
{
    for (auto it = FBuffers.rbegin(); it != FBuffers.rend(); ++it)
        if ((*it)->BlockNr == Block)
            return it->get();
    return nullptr;
}

// The result still holds its former frames or none at all, so the caller must fill it and set
// Dirty. As buffers are reused, a pointer handed out earlier may now show another block.
TWavTmpCacheBuffer *TWavTmpCache::AcquireBuffer(int Block)
{
    if (int(FBuffers.size()) < FNumBuffers) {
        // Filled by the caller at once, so no need to clear it.
        FBuffers.emplace_back(new TWavTmpCacheBuffer);
        FBuffers.back()->BlockNr = uint16_t(Block);
        return FBuffers.back().get();
    }
    TWavTmpCacheBuffer &victim = *FBuffers.front();
    // Must precede the change of BlockNr, as WriteBack stores under that number.
    if (victim.Dirty) {
        if (!WriteBack(victim))
            return nullptr; // its data stays, dirty, with the aborted store
        victim.Dirty = false;
    }
    victim.BlockNr = uint16_t(Block);
    // The reused buffer becomes the newest: blocks 5, 6, 7 turn into 6, 7, 8 when 8 is requested.
    std::rotate(FBuffers.begin(), FBuffers.begin() + 1, FBuffers.end());
    return FBuffers.back().get();
}

// Callers that change the frames must set Dirty themselves; otherwise the change is lost when the
// buffer is reused. Peaks follow the change at write-back.
TWavTmpCacheBuffer *TWavTmpCache::GetCacheBlock(int Block)
{
    if (FAborted || Block < 0 || Block >= WavTmpMaxBlocks)
        return SilentBuffer();
    // Newest first. Only a hit on the oldest entry moves it, so the hottest
    // block is never the next victim and other hits cost nothing.
    for (size_t i = FBuffers.size(); i-- > 0;) {
        if (FBuffers[i]->BlockNr != Block)
            continue;
        if (i != 0 || FBuffers.size() == 1)
            return FBuffers[i].get();
        // With blocks 3, 4, 5 held, a hit on 3 gives 4, 5, 3, while a hit on 4 changes nothing.
        std::rotate(FBuffers.begin(), FBuffers.begin() + 1, FBuffers.end());
        return FBuffers.back().get();
    }
    TWavTmpCacheBuffer *buffer = AcquireBuffer(Block);
    if (!buffer)
        return SilentBuffer();
    ReadIntoBuffer(*buffer);
    // After a failed read the buffer stays listed under this block, but FAborted hides it until
    // Open drops it.
    return FAborted ? SilentBuffer() : buffer;
}

void TWavTmpCache::ReadBlock(int Block, TStereoFrame *Frames)
{
    // The cached copy goes first because it may hold edits the map does not have yet.
    if (const TWavTmpCacheBuffer *cached = FAborted ? nullptr : FindCacheBlock(Block)) {
        std::memcpy(static_cast<void *>(Frames), cached->Frames, WavTmpBlockBytes);
        return;
    }
    if (FAborted || Block < 0 || Block >= WavTmpMaxBlocks) {
        std::memset(static_cast<void *>(Frames), 0, WavTmpBlockBytes);
        return;
    }
    // Straight into the caller's buffer: a bulk reader neither pays for a
    // second copy nor pushes the blocks being edited out of the cache.
    bool keep = false;
    FMap->ReadBlockKeep(Block, Frames, keep);
    // The read may have filled part of the buffer, so it is cleared as a whole.
    if (FAborted) {
        std::memset(static_cast<void *>(Frames), 0, WavTmpBlockBytes);
        return;
    }
    if (keep) {
        // Decoded from a compressed source: kept, so it is decoded only once.
        if (TWavTmpCacheBuffer *buffer = AcquireBuffer(Block)) {
            std::memcpy(static_cast<void *>(buffer->Frames), Frames, WavTmpBlockBytes);
            buffer->Dirty = true;
        }
    }
    NotePeaksOfRead(Block, Frames);
}

// ---------------------------------------------------------------------------
// Peaks

const TWavTmpBlockPeaks *TWavTmpCache::PeakRecord(int Block) const
{
    // Settling first makes Block an index into the present layout. Null means there is no list,
    // the block is out of range or its peaks were never computed.
    SettlePeaks();
    if (!HasPeakList() || Block < 0 || size_t(Block) >= FPeakList.size())
        return nullptr;
    return FPeakList[size_t(Block)].get();
}

void TWavTmpCache::SetPeaks(int Mode)
{
    // Setting the same mode again keeps the records; a real change discards them all, also between
    // mono and stereo.
    if (Mode == FPeaksMode)
        return;
    FRangeComplete = false;
    FPeakList.clear();
    FPeakShifts.clear();
    FPeakList.shrink_to_fit();
    FPeaksMode = Mode;
    FStereoPeaks = Mode > 1;
    if (Mode > 0)
        FPeakList.reserve(WavTmpMaxBlocks);
}

void TWavTmpCache::ComputePeaks(int Block, const TStereoFrame *Frames, int State)
{
    if (!HasPeakList() || Block < 0 || Block >= WavTmpMaxBlocks)
        return;
    SettlePeaks();
    // Blocks skipped on the way get null records: block 7 in a list of three makes it eight long,
    // with 3 to 6 empty.
    if (FPeakList.size() <= size_t(Block))
        FPeakList.resize(size_t(Block) + 1);
    auto &record = FPeakList[size_t(Block)];
    if (!record)
        record = std::make_unique<TWavTmpBlockPeaks>();
    ComputeBlockPeaks(Frames, *record, FStereoPeaks);
    // State 1 marks peaks taken from cache reads and write-backs, 2 those of the idle pass; only 2
    // counts as complete in UpdatePeaks.
    record->State = State;
}

// Does at most one block per call and returns false after it, so the caller repeats until true.
// True also ends the pass when there is nothing to do, the store was aborted or a read failed.
bool TWavTmpCache::UpdatePeaks(int32_t FirstFrame, int32_t LastFrame)
{
    if (!HasPeakList() || FirstFrame < 0 || LastFrame < FirstFrame || FAborted)
        return true;
    const int a = FirstFrame / WavTmpBlockFrames;
    const int b = LastFrame / WavTmpBlockFrames;
    // Ranges are compared by block, so a view that moves within the same blocks needs no new scan.
    if (!(FRangeComplete && a == FScanFirst && b == FScanLast)) {
        FScanFirst = a;
        FScanLast = b;
        FRangeComplete = false;
        // The cursor is kept between calls and may start in mid-range, so it wraps: for blocks 2
        // to 4 with the cursor at 3, the visits are 3, 4, 2, 3.
        for (int visit = 0; visit < b - a + 2; ++visit) {
            if (FScanCursor < a || FScanCursor > b)
                FScanCursor = a;
            const TWavTmpBlockPeaks *record = PeakRecord(FScanCursor);
            if (!record || record->State != 2) {
                // Read beside the cache, so the editor's working blocks stay.
                if (!FScratch)
                    FScratch.reset(new TStereoFrame[WavTmpBlockFrames]);
                bool fromSource = false;
                if (!FMap->ReadBlock(FScanCursor, FScratch.get(), fromSource))
                    return true;
                ComputePeaks(FScanCursor, FScratch.get(), 2);
                ++FScanCursor;
                return false;
            }
            ++FScanCursor;
        }
        FRangeComplete = true;
    }
    // The scan read stored data, not dirty buffers. Writing those now sets their records back to
    // state 1 and clears FRangeComplete, so the next call scans these blocks again.
    FlushAll();
    return true;
}

// Raises the values already in Levels, so the caller must zero them first. On false they may cover
// only part of the range; without stereo peaks Levels[1] is left out of the scan.
bool TWavTmpCache::SampleLevels(int32_t FirstFrame, int32_t LastFrame, float Levels[2])
{
    const int channels = FStereoPeaks ? 2 : 1;
    for (int block = FirstFrame / WavTmpBlockFrames; block <= LastFrame / WavTmpBlockFrames; ++block) {
        const TStereoFrame *frames = nullptr;
        // A cached block is preferred, as its unsaved edits belong in the level.
        if (const TWavTmpCacheBuffer *cached = FindCacheBlock(block)) {
            frames = cached->Frames;
        } else {
            if (!FScratch)
                FScratch.reset(new TStereoFrame[WavTmpBlockFrames]);
            bool fromSource = false;
            if (FAborted || !FMap->ReadBlock(block, FScratch.get(), fromSource))
                return false;
            frames = FScratch.get();
        }
        const int32_t blockFirst = block * WavTmpBlockFrames;
        // Clips the range to this block: if it starts 100 frames into the first block, from is 100
        // there and 0 in later blocks.
        const int from = std::max(FirstFrame, blockFirst) - blockFirst;
        const int to = std::min(LastFrame, blockFirst + WavTmpBlockFrames - 1) - blockFirst;
        for (int i = from; i <= to; ++i) {
            Levels[0] = std::max(Levels[0], std::fabs(frames[i].Left));
            if (channels > 1)
                Levels[1] = std::max(Levels[1], std::fabs(frames[i].Right));
        }
    }
    Levels[0] = std::min(Levels[0], 1.0f);
    Levels[1] = std::min(Levels[1], 1.0f);
    return true;
}

bool TWavTmpCache::GetPeakLevel(int32_t FirstFrame, int32_t LastFrame, float Levels[2])
{
    Levels[0] = Levels[1] = 0;
    if (!HasPeakList() || FirstFrame < 0 || LastFrame < FirstFrame)
        return false;
    // Frames 0 to 4998 are scanned sample by sample; 0 to 4999, which is 5000 frames, goes to the
    // records.
    if (LastFrame - FirstFrame < 4999)
        return SampleLevels(FirstFrame, LastFrame, Levels);

    int peak[2] = {0, 0};
    auto take = [&](int Block, int FirstPair, int LastPair) {
        const TWavTmpBlockPeaks *record = PeakRecord(Block);
        // Blocks without a record add nothing, so the level can come out too low until UpdatePeaks
        // has filled them in.
        if (!record || record->State == 0)
            return;
        for (int c = 0; c < 2; ++c)
            for (int p = FirstPair; p <= LastPair; ++p)
                peak[c] = std::max({peak[c], std::abs(int(record->Channel[c][p].Min)),
                                    std::abs(int(record->Channel[c][p].Max))});
    };
    const int firstBlock = FirstFrame / WavTmpBlockFrames;
    const int lastBlock = LastFrame / WavTmpBlockFrames;
    // Groups count as a whole, so samples just outside the range but in its first or last group
    // can raise the result.
    const int firstGroup = (FirstFrame % WavTmpBlockFrames) / PeakGroupFrames;
    const int lastGroup = (LastFrame % WavTmpBlockFrames) / PeakGroupFrames;
    if (firstBlock == lastBlock) {
        take(firstBlock, PeakFinestFirst + firstGroup, PeakFinestFirst + lastGroup);
    } else {
        int wholeFirst = firstBlock;
        int wholeLast = lastBlock;
        // A first block entered midway uses its finest pairs from the group of FirstFrame onwards;
        // the whole blocks in between need only pair 0.
        if (FirstFrame % WavTmpBlockFrames != 0) {
            take(firstBlock, PeakFinestFirst + firstGroup, PeakPairs - 1);
            ++wholeFirst;
        }
        if (LastFrame % WavTmpBlockFrames != 0) {
            take(lastBlock, PeakFinestFirst, PeakFinestFirst + lastGroup);
            --wholeLast;
        }
        for (int block = wholeFirst; block <= wholeLast; ++block)
            take(block, 0, 0);
    }
    // Records hold integers with 32767 as full scale, so 16384 becomes about 0.5.
    Levels[0] = float(peak[0]) / 32767.0f;
    Levels[1] = float(peak[1]) / 32767.0f;
    return true;
}

// An empty SourceFile stands for the file of the attached source. If there is none either, the
// result is empty and the peak cache methods return false.
QString TWavTmpCache::PeakSource(const QString &SourceFile) const
{
    if (!SourceFile.isEmpty())
        return SourceFile;
    return FMap->WavLoad() ? FMap->WavLoad()->FileName() : QString();
}

bool TWavTmpCache::LoadPeakCache(const QString &Folder, const QString &Tag, const QString &SourceFile, int Count)
{
    const QString source = PeakSource(SourceFile);
    if (!HasPeakList() || source.isEmpty())
        return false;
    // Queued shifts belong to the records being replaced and would displace the loaded ones.
    FPeakShifts.clear();
    const bool ok = LoadPeakCacheFile(Folder, Tag, source, Count, FPeakList);
    FRangeComplete = false;
    return ok;
}

bool TWavTmpCache::SavePeakCache(const QString &Folder, const QString &Tag, const QString &SourceFile, int Count)
{
    const QString source = PeakSource(SourceFile);
    if (!HasPeakList() || source.isEmpty())
        return false;
    // The saved records have to match the blocks as they are after all edits.
    SettlePeaks();
    return SavePeakCacheFile(Folder, Tag, source, Count, FPeakList, FStereoPeaks);
}

// Works only while peaks are kept: in mode 0 it returns false and deletes nothing.
bool TWavTmpCache::DeletePeakCache(const QString &Folder, const QString &Tag, const QString &SourceFile, int)
{
    const QString source = PeakSource(SourceFile);
    if (!HasPeakList() || source.isEmpty())
        return false;
    return DeletePeakCacheFile(Folder, Tag, source);
}
