/*
 * Keeps a store's frames as an ordered list of extents, FExtents, with FStarts beside it holding
 * the first frame of each; reads walk that list piece by piece. Edits go through Splice: split at
 * both edges, replace the middle, rebuild the starts, then join small neighbours. Blocks are
 * shared by counted references, so a write checks the count before it works in place and otherwise
 * stores a new block. Loaders are shared through a TWavTmpSource record, and its owner has the
 * registered users copy their extents before it gives the loader up.
 */
#include "wavedata/core/store/WavTmpFAT.h"

#include "wavedata/core/formats/WavFile.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// TWavTmpBlockRef

TWavTmpBlockRef::TWavTmpBlockRef(std::shared_ptr<TWavTmpStream> Stream, int Physical)
    : FStream(std::move(Stream))
    , FPhysical(Physical)
{
}

TWavTmpBlockRef::TWavTmpBlockRef(const TWavTmpBlockRef &Other)
    : FStream(Other.FStream)
    , FPhysical(Other.FPhysical)
{
    // An empty reference has no stream, so copying one counts nothing.
    if (FStream)
        FStream->AddRef(FPhysical);
}

TWavTmpBlockRef::TWavTmpBlockRef(TWavTmpBlockRef &&Other) noexcept
    : FStream(std::move(Other.FStream))
    , FPhysical(Other.FPhysical)
{
    // The count stays as it is: the reference only changes hands, and the emptied FStream keeps
    // the destructor of Other from releasing it.
    Other.FPhysical = -1;
}

// Other is already a copy or a moved value, so after the swap its destructor releases the block
// held here before. Self-assignment works too, since the copy holds its own count meanwhile.
TWavTmpBlockRef &TWavTmpBlockRef::operator=(TWavTmpBlockRef Other) noexcept
{
    std::swap(FStream, Other.FStream);
    std::swap(FPhysical, Other.FPhysical);
    return *this;
}

TWavTmpBlockRef::~TWavTmpBlockRef()
{
    if (FStream)
        FStream->Release(FPhysical);
}

// ---------------------------------------------------------------------------
// TWavTmpFAT

namespace {

bool IsSilence(const TWavTmpExtent &E)
{
    return !E.Block && !E.Source;
}

// The extent then starts Count frames later.
void SkipFrames(TWavTmpExtent &E, int64_t Count)
{
    E.Count -= Count;
    if (E.Block)
        E.Offset += int32_t(Count);
    if (E.Source)
        E.SourceFirst += Count;
}

} // namespace

TWavTmpFAT::TWavTmpFAT(QObject *AOwner)
    : QObject(AOwner)
{
    // From here on FStream is never null; the other methods use it without a test.
    NewStream();
}

TWavTmpFAT::~TWavTmpFAT()
{
    ResetMaps();
    DetachSource();
}

void TWavTmpFAT::NewStream()
{
    if (FStream)
        FStream->OnFatalErrorAbort = nullptr; // it lives on for the stores sharing its blocks
    FStream = std::make_shared<TWavTmpStream>();
    FStream->OnFatalErrorAbort = FOnFatalErrorAbort;
    FStream->Open(FFileName);
}

// Clearing the extents releases their blocks through the reference destructors. The map must also
// leave the Users list of each foreign source, or that source's owner would later call Materialize
// on a map that no longer reads from it, or no longer exists.
void TWavTmpFAT::ResetMaps()
{
    FExtents.clear();
    FStarts.clear();
    for (const auto &source : FForeign) {
        auto &users = source->Users;
        users.erase(std::remove(users.begin(), users.end(), this), users.end());
    }
    FForeign.clear();
}

bool TWavTmpFAT::Open(const QString &FileName, TWavLoad *WavLoad)
{
    Close();
    FFileName = FileName.trimmed();
    NewStream();
    SetWavLoad(WavLoad);
    return true;
}

void TWavTmpFAT::Close()
{
    // The own extents go first: that drops their block references, which the use count below
    // depends on.
    ResetMaps();
    DetachSource();
    FFileName.clear();
    // With this map's references gone, a count above 1 means that somebody else still holds the
    // stream. It is then left to them and replaced here instead of being closed.
    if (FStream.use_count() > 1)
        NewStream();
    else
        FStream->Close();
}

void TWavTmpFAT::Clear()
{
    ResetMaps();
    // Blocks other stores still hold stay where they are; this map starts
    // on a backing store of its own.
    if (FStream.use_count() > 1)
        NewStream();
    else
        FStream->Clear();
}

void TWavTmpFAT::DetachSource()
{
    if (!FSource)
        return;
    // FSource is empty from here on, while the local pointer keeps the record alive until every
    // user has read its frames.
    const std::shared_ptr<TWavTmpSource> source = std::move(FSource);
    // Whoever holds extents of the loader reads them now, while it is there.
    const std::vector<TWavTmpFAT *> users = source->Users;
    // Runs over a copy of the list, because Materialize ends in Forget, which removes the user
    // from source->Users.
    for (TWavTmpFAT *user : users)
        user->Materialize(source.get());
    source->Users.clear();
    // An extent that still points at the record reads as silence once Load is null, and Adopt
    // passes over a record without an owner.
    source->Load = nullptr;
    source->Owner = nullptr;
}

void TWavTmpFAT::SetWavLoad(TWavLoad *Value)
{
    // The old loader is let go even when Value is null; only a new loader empties the map as well.
    DetachSource();
    if (Value) {
        FSource = std::make_shared<TWavTmpSource>();
        FSource->Load = Value;
        FSource->Compressed =
            Value->FormatType() != TWavFileFormat::PCM && Value->FormatType() != TWavFileFormat::Extensible;
        FSource->Owner = this;
        Clear();
    }
}

void TWavTmpFAT::SetOnFatalErrorAbort(const TWavTmpAbortEvent &Value)
{
    // Kept in the field too, so that NewStream can hand it to every later stream.
    FOnFatalErrorAbort = Value;
    FStream->OnFatalErrorAbort = Value;
}

void TWavTmpFAT::FatalAbort()
{
    if (FOnFatalErrorAbort)
        FOnFatalErrorAbort(this);
}

// Registers this map once with each foreign source that Extents bring in, so that the owner's
// DetachSource can reach it. The map's own source needs no entry, and a source without an owner
// has no loader left to wait for.
void TWavTmpFAT::Adopt(const TWavTmpExtents &Extents)
{
    for (const TWavTmpExtent &e : Extents) {
        if (!e.Source || e.Source == FSource || !e.Source->Owner)
            continue;
        if (std::find(FForeign.begin(), FForeign.end(), e.Source) != FForeign.end())
            continue;
        FForeign.push_back(e.Source);
        e.Source->Users.push_back(this);
    }
}

void TWavTmpFAT::Forget(const TWavTmpSource *Source)
{
    const auto it = std::find_if(FForeign.begin(), FForeign.end(),
                                 [Source](const std::shared_ptr<TWavTmpSource> &s) { return s.get() == Source; });
    if (it == FForeign.end())
        return;
    // The users list belongs to the record behind it, so it is edited before the erase, which may
    // drop this map's hold on that record.
    auto &users = (*it)->Users;
    users.erase(std::remove(users.begin(), users.end(), this), users.end());
    FForeign.erase(it);
}

// Replaces each extent of Source by blocks of at most 65,536 frames: one of 150,000 frames becomes
// 65,536 + 65,536 + 18,928. The frame count stays the same, so no frame changes its index.
void TWavTmpFAT::Materialize(const TWavTmpSource *Source)
{
    std::vector<TStereoFrame> buffer(WavTmpBlockFrames);
    for (size_t i = 0; i < FExtents.size(); ++i) {
        if (FExtents[i].Source.get() != Source)
            continue;
        // A copy, since the list entry is erased below.
        const TWavTmpExtent e = FExtents[i];
        TWavTmpExtents blocks;
        for (int64_t done = 0; done < e.Count;) {
            const int n = int(std::min<int64_t>(WavTmpBlockFrames, e.Count - done));
            // StoreBlock writes the whole buffer, so the part behind a short last piece must be
            // silence and not the frames of the piece before.
            std::fill(buffer.begin(), buffer.end(), TStereoFrame{0, 0});
            ReadExtent(e, done, n, buffer.data());
            TWavTmpExtent part;
            part.Count = n;
            part.Block = StoreBlock(buffer.data());
            blocks.push_back(std::move(part)); // silence when it could not be stored
            done += n;
        }
        const int64_t first = FStarts[i];
        FExtents.erase(FExtents.begin() + ptrdiff_t(i));
        FExtents.insert(FExtents.begin() + ptrdiff_t(i), blocks.begin(), blocks.end());
        Reindex(i);
        // Goes on behind the inserted blocks; the loop's own increment adds the last step.
        i += blocks.size() - 1;
        (void)first;
    }
    Forget(Source);
}

// ---------------------------------------------------------------------------
// Reading

bool TWavTmpFAT::ReadSourceFrames(TWavTmpSource &Source, int64_t First, int Count, TStereoFrame *Frames)
{
    // Only Retry goes round again. Ignore returns true with the frames silent, any other answer
    // calls the abort handler and returns false.
    for (;;) {
        TWavLoad *load = Source.Load;
        if (!load || First >= load->NumSamples()) {
            std::memset(static_cast<void *>(Frames), 0, size_t(Count) * sizeof(TStereoFrame));
            return true;
        }
        // The loader is asked only for frames it has. With 1,000 samples, First 900 and Count 300
        // it reads 100, and the other 200 are filled with silence.
        const int wanted = int(std::min<int64_t>(Count, load->NumSamples() - First));
        int got = 0;
        try {
            load->SetPosition(First);
            got = load->ReadSamples(Frames, wanted);
        } catch (...) {
            // An exception counts as a read of no frames and leads to the same question to the
            // user.
            got = 0;
        }
        if (got >= 1) {
            if (got < Count)
                std::memset(static_cast<void *>(Frames + got), 0, size_t(Count - got) * sizeof(TStereoFrame));
            return true;
        }
        std::memset(static_cast<void *>(Frames), 0, size_t(Count) * sizeof(TStereoFrame));
        const kls::MsgResult answer = SourceReadErrorBox(load->FileName());
        if (answer == kls::MsgResult::Retry)
            continue;
        if (answer == kls::MsgResult::Ignore)
            return true;
        FatalAbort();
        return false;
    }
}

bool TWavTmpFAT::ReadExtent(const TWavTmpExtent &E, int64_t Skip, int Count, TStereoFrame *Frames)
{
    if (E.Block) {
        const bool own = E.Block.Stream() == FStream.get();
        if (E.Block.Stream()->ReadTmpFrames(E.Block.Physical(), E.Offset + int(Skip), Count, Frames, own))
            return true;
        // For a block in another store's stream the abort is raised here, on this map's handler;
        // for an own block the caller just gets false.
        if (!own)
            FatalAbort();
        return false;
    }
    if (E.Source)
        return ReadSourceFrames(*E.Source, E.SourceFirst + Skip, Count, Frames);
    std::memset(static_cast<void *>(Frames), 0, size_t(Count) * sizeof(TStereoFrame));
    return true;
}

size_t TWavTmpFAT::Find(int64_t F) const
{
    // Takes the last start not above F. With starts 0, 65,536 and 131,072, frame 65,536 gives
    // index 1. F must not be negative, or the result would wrap below the first extent.
    return size_t(std::upper_bound(FStarts.begin(), FStarts.end(), F) - FStarts.begin()) - 1;
}

// Serves the range extent by extent. With two extents of 65,536 frames, First 60,000 and Count
// 10,000 it reads 5,536 frames from the first and 4,464 from the second. Both flags add up over
// the pieces, so one compressed piece is enough to set Compressed.
bool TWavTmpFAT::ReadFrames(int64_t First, int Count, TStereoFrame *Frames, bool &FromSource, bool &Compressed)
{
    FromSource = Compressed = false;
    const int64_t mapped = MappedFrames();
    while (Count > 0) {
        if (First >= mapped) {
            // Never written: the source's frames at the same index.
            if (!FSource || !FSource->Load) {
                std::memset(static_cast<void *>(Frames), 0, size_t(Count) * sizeof(TStereoFrame));
                return true;
            }
            FromSource = true;
            Compressed = Compressed || FSource->Compressed;
            // Nothing is mapped behind this point, so one source read covers all the rest.
            return ReadSourceFrames(*FSource, First, Count, Frames);
        }
        const size_t i = Find(First);
        const TWavTmpExtent &e = FExtents[i];
        const int64_t skip = First - FStarts[i];
        const int n = int(std::min<int64_t>(Count, e.Count - skip));
        if (e.Source && e.Source->Load) {
            FromSource = true;
            Compressed = Compressed || e.Source->Compressed;
        }
        if (!ReadExtent(e, skip, n, Frames)) {
            // The pieces after the failed one are silenced too, so the caller finds no stale
            // frames there.
            std::memset(static_cast<void *>(Frames + n), 0, size_t(Count - n) * sizeof(TStereoFrame));
            return false;
        }
        First += n;
        Frames += n;
        Count -= n;
    }
    return true;
}

bool TWavTmpFAT::ReadBlock(int Logical, TStereoFrame *Frames, bool &FromSource)
{
    FromSource = false;
    if (Logical < 0 || Logical >= WavTmpMaxBlocks) {
        std::memset(static_cast<void *>(Frames), 0, WavTmpBlockBytes);
        return true;
    }
    bool compressed = false;
    // The product is taken in 64 bits, since from block 32,768 on it exceeds an int.
    return ReadFrames(int64_t(Logical) * WavTmpBlockFrames, WavTmpBlockFrames, Frames, FromSource, compressed);
}

bool TWavTmpFAT::ReadBlockKeep(int Logical, TStereoFrame *Frames, bool &Keep)
{
    Keep = false;
    if (Logical < 0 || Logical >= WavTmpMaxBlocks) {
        std::memset(static_cast<void *>(Frames), 0, WavTmpBlockBytes);
        return true;
    }
    bool fromSource = false, compressed = false;
    const bool ok =
        ReadFrames(int64_t(Logical) * WavTmpBlockFrames, WavTmpBlockFrames, Frames, fromSource, compressed);
    Keep = ok && fromSource && compressed;
    return ok;
}

int TWavTmpFAT::PhysicalBlock(int Logical) const
{
    const int64_t first = int64_t(Logical) * WavTmpBlockFrames;
    if (Logical < 0 || Logical >= WavTmpMaxBlocks || first >= MappedFrames())
        return -1;
    const size_t i = Find(first);
    const TWavTmpExtent &e = FExtents[i];
    // After edits a logical block may start inside an extent, span several or lie in another
    // store's stream. Only an exact match of start, length, offset and stream lets WriteBlock
    // overwrite the block directly.
    if (FStarts[i] != first || e.Count != WavTmpBlockFrames || e.Offset != 0 || !e.Block
        || e.Block.Stream() != FStream.get())
        return -1;
    return e.Block.Physical();
}

// ---------------------------------------------------------------------------
// Writing and editing

TWavTmpBlockRef TWavTmpFAT::StoreBlock(const TStereoFrame *Frames)
{
    const int physical = FStream->AllocBlock();
    if (physical < 0) {
        FatalErrorBox(QStringLiteral("Zuordungsfehler temporärer Datenpuffer.\n"
                                     "Invalid operation in temporary data buffer."));
        FatalAbort();
        return {};
    }
    // Takes over the reference from AllocBlock at once, so that a failed write gives the block
    // back through the destructor.
    TWavTmpBlockRef block(FStream, physical);
    if (!FStream->WriteTmpBlock(physical, Frames))
        return {};
    return block;
}

bool TWavTmpFAT::WriteBlock(int Logical, const TStereoFrame *Frames)
{
    if (Logical < 0 || Logical >= WavTmpMaxBlocks)
        return false;
    const int64_t first = int64_t(Logical) * WavTmpBlockFrames;
    // In place into a whole block that nothing else holds.
    const int physical = PhysicalBlock(Logical);
    // Extents copied out by CopyExtents raise the count, so a block they hold is not overwritten
    // here and they keep reading the old frames.
    if (physical >= 0 && FStream->RefCount(physical) == 1) {
        if (!FStream->WriteTmpBlock(physical, Frames))
            return false;
    } else {
        TWavTmpExtent e;
        e.Count = WavTmpBlockFrames;
        e.Block = StoreBlock(Frames);
        // Nothing was stored: the block keeps reading from where it did before.
        if (!e.Block)
            return false;
        // As many frames go in as come out, so everything behind the block keeps its index.
        Splice(first, WavTmpBlockFrames, {std::move(e)});
    }
    if (OnWrite)
        OnWrite(this, Logical, Frames);
    return true;
}

void TWavTmpFAT::Truncate(int FirstLogical)
{
    // A negative block number empties the whole map.
    const int64_t frames = int64_t(std::max(FirstLogical, 0)) * WavTmpBlockFrames;
    if (frames >= MappedFrames())
        return;
    const size_t i = SplitAt(frames);
    FExtents.erase(FExtents.begin() + ptrdiff_t(i), FExtents.end());
    // The starts before the cut are still right, so shortening the list is enough.
    FStarts.resize(FExtents.size());
}

// Rebuilds the starts from index From on; those before it must be right already. Counts of 65,536,
// 1,000 and 500 give the starts 0, 65,536 and 66,536.
void TWavTmpFAT::Reindex(size_t From)
{
    FStarts.resize(FExtents.size());
    for (size_t i = From; i < FExtents.size(); ++i)
        FStarts[i] = i == 0 ? 0 : FStarts[i - 1] + FExtents[i - 1].Count;
}

TWavTmpExtent TWavTmpFAT::UnmappedExtent(int64_t First, int64_t Count) const
{
    TWavTmpExtent e;
    e.Count = Count;
    if (FSource) {
        e.Source = FSource;
        e.SourceFirst = First;
    }
    return e;
}

// Splitting moves no samples: both halves refer to the same block or source. An extent at 65,536
// with 65,536 frames, cut at frame 100,000, becomes a head of 34,464 frames and a tail of 31,072
// whose offset is 34,464 higher.
size_t TWavTmpFAT::SplitAt(int64_t F)
{
    const int64_t mapped = MappedFrames();
    if (F >= mapped) {
        if (F > mapped) {
            // The frames up to F as they read now: the source's at their index.
            FExtents.push_back(UnmappedExtent(mapped, F - mapped));
            Reindex(FExtents.size() - 1);
        }
        return FExtents.size();
    }
    const size_t i = Find(F);
    const int64_t cut = F - FStarts[i];
    if (cut == 0)
        return i;
    TWavTmpExtent tail = FExtents[i];
    SkipFrames(tail, cut);
    FExtents[i].Count = cut;
    FExtents.insert(FExtents.begin() + ptrdiff_t(i) + 1, std::move(tail));
    FStarts.insert(FStarts.begin() + ptrdiff_t(i) + 1, F);
    return i + 1;
}

// Trims copies at the edges and leaves the map itself unsplit. The copies hold references of their
// own, so the result stays valid when this map is edited later.
TWavTmpExtents TWavTmpFAT::CopyExtents(int64_t First, int64_t Count) const
{
    TWavTmpExtents result;
    const int64_t end = First + Count;
    const int64_t mapped = MappedFrames();
    while (First < end) {
        if (First >= mapped) {
            result.push_back(UnmappedExtent(First, end - First));
            break;
        }
        const size_t i = Find(First);
        TWavTmpExtent e = FExtents[i];
        SkipFrames(e, First - FStarts[i]);
        e.Count = std::min(e.Count, end - First);
        First += e.Count;
        result.push_back(std::move(e));
    }
    return result;
}

void TWavTmpFAT::Splice(int64_t First, int64_t Count, const TWavTmpExtents &Extents)
{
    Adopt(Extents);
    // Frames past the extents read from the source at their own index; the
    // source's frames after the edit must move with it, so they are mapped
    // first.
    if (FSource && FSource->Load && FSource->Load->NumSamples() > std::max(MappedFrames(), First))
        SplitAt(FSource->Load->NumSamples());
    // The order matters: the second split lies at or behind the first, so it can only insert after
    // index a, which stays valid.
    const size_t a = SplitAt(First);
    const size_t b = SplitAt(First + Count);
    FExtents.erase(FExtents.begin() + ptrdiff_t(a), FExtents.begin() + ptrdiff_t(b));
    size_t at = a;
    // Empty extents are left out, as they would give two entries the same start.
    for (const TWavTmpExtent &e : Extents)
        if (e.Count > 0)
            FExtents.insert(FExtents.begin() + ptrdiff_t(at++), e);
    Reindex(a);
    // Only the neighbourhoods of the two new boundaries can have changed.
    Compact(at);
    Compact(a);
}

bool TWavTmpFAT::JoinPair(size_t I)
{
    TWavTmpExtent &l = FExtents[I];
    const TWavTmpExtent &r = FExtents[I + 1];
    // Two runs that follow each other in the same block become one by adding the counts, with
    // nothing read or stored. This undoes a split whose halves ended up side by side again.
    const bool sameBlock = l.Block && l.Block == r.Block && l.Offset + l.Count == r.Offset;
    const bool sameSource = l.Source && !l.Block && !r.Block && l.Source == r.Source
                            && l.SourceFirst + l.Count == r.SourceFirst;
    if (sameBlock || sameSource || (IsSilence(l) && IsSilence(r))) {
        l.Count += r.Count;
    } else if (l.Count + r.Count <= WavTmpBlockFrames && std::min(l.Count, r.Count) < WavTmpBlockFrames / 4) {
        // A small piece and its neighbour that fit one block become one
        // block of this map's own. Pieces of a quarter block or more stay
        // shared: every two neighbours still hold half a block at least.
        if (!FJoin)
            FJoin.reset(new TStereoFrame[WavTmpBlockFrames]);
        // The whole block is stored, so the part behind the joined frames has to be silence.
        std::memset(static_cast<void *>(FJoin.get()), 0, WavTmpBlockBytes);
        // Both pieces are read before l is replaced; on a failure the two extents stay as they
        // were. For instance 10,000 and 50,000 frames are joined, while 20,000 and 40,000 stay
        // apart because the smaller is above 16,384.
        if (!ReadExtent(l, 0, int(l.Count), FJoin.get())
            || !ReadExtent(r, 0, int(r.Count), FJoin.get() + l.Count))
            return false;
        TWavTmpExtent joined;
        joined.Count = l.Count + r.Count;
        joined.Block = StoreBlock(FJoin.get());
        if (!joined.Block)
            return false;
        l = std::move(joined);
    } else {
        return false;
    }
    // The joined extent starts where l did and ends where r did, so no other start changes.
    FExtents.erase(FExtents.begin() + ptrdiff_t(I) + 1);
    FStarts.erase(FStarts.begin() + ptrdiff_t(I) + 1);
    return true;
}

void TWavTmpFAT::Compact(size_t I)
{
    // Pairs from two before I to one after it; a join looks again at the
    // pair before it.
    size_t j = I >= 2 ? I - 2 : 0;
    size_t last = I + 1;
    while (j + 1 < FExtents.size() && j <= last) {
        // A join removes one entry, so the end of the range moves down with it. Every pass either
        // shortens the list or advances j, which ends the loop.
        if (JoinPair(j)) {
            if (last > 0)
                --last;
            if (j > 0)
                --j;
        } else {
            ++j;
        }
    }
}
