#pragma once
// Block map of the temporary wave store: which frames the store holds where.
//
// The map is a list of extents in frame order, each a run of frames taken
// from one place: a shared block of a backing store (a reference, the first
// frame within the block and a count), the source loader (from a source
// frame on), or silence. Frames past the last extent read from the store's
// own source at their own index, so a store opened on a file of any length
// costs nothing until it is edited (copy-on-write).
//
// Blocks are never changed while another extent anywhere holds them: a write
// goes in place only into a whole block that nothing else references, and
// otherwise into a free block of the store's own backing store. So cut, copy,
// paste and undo pass extents between stores and split at most the two
// extents at a range's edges; the frames of the rest are never touched.
// A piece under a quarter block is joined with a neighbour it fits one block
// with, so every two neighbours hold half a block at least and a document of
// N frames never has more than 4 N / 65,536 + 1 extents however it was
// edited.
//
// A source loader can be read by the stores that got extents of it from its
// owner; before the owner lets the loader go, their extents are read into
// blocks of their own.

#include "wavedata/core/store/WavTmpStream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TWavLoad;
class TWavTmpFAT;

// Called after each successful block write with the map, the logical block
// and its 65,536 frames.
using TWavTmpNotifyEvent = std::function<void(QObject *Sender, int aBlkNr, const TStereoFrame *aBlk)>;

// One reference to a block of a backing store; copies count.
class TWavTmpBlockRef {
public:
    TWavTmpBlockRef() = default;
    // Takes over a reference the caller holds already (from AllocBlock).
    TWavTmpBlockRef(std::shared_ptr<TWavTmpStream> Stream, int Physical);
    TWavTmpBlockRef(const TWavTmpBlockRef &Other);
    TWavTmpBlockRef(TWavTmpBlockRef &&Other) noexcept;
    TWavTmpBlockRef &operator=(TWavTmpBlockRef Other) noexcept;
    ~TWavTmpBlockRef();

    explicit operator bool() const { return FStream != nullptr; }
    TWavTmpStream *Stream() const { return FStream.get(); }
    int Physical() const { return FPhysical; }
    // Another reference to the block exists.
    bool Shared() const { return FStream && FStream->RefCount(FPhysical) > 1; }
    bool operator==(const TWavTmpBlockRef &Other) const
    {
        return FStream == Other.FStream && FPhysical == Other.FPhysical;
    }

private:
    std::shared_ptr<TWavTmpStream> FStream;
    int FPhysical = -1;
};

// A source loader as the extents of every store see it.
struct TWavTmpSource {
    TWavLoad *Load = nullptr;
    bool Compressed = false;
    TWavTmpFAT *Owner = nullptr;
    // Maps besides the owner's that hold extents of this source.
    std::vector<TWavTmpFAT *> Users;
};

struct TWavTmpExtent {
    int64_t Count = 0;
    TWavTmpBlockRef Block; // frames Offset.. of this block
    int32_t Offset = 0;
    std::shared_ptr<TWavTmpSource> Source; // else frames SourceFirst.. of this source
    int64_t SourceFirst = 0;
    // Neither: silence.
};
using TWavTmpExtents = std::vector<TWavTmpExtent>;

class TWavTmpFAT : public QObject {
public:
    explicit TWavTmpFAT(QObject *AOwner = nullptr);
    ~TWavTmpFAT() override;

    // Empty FileName: the backing store keeps its blocks in memory.
    bool Open(const QString &FileName, TWavLoad *WavLoad);
    void Close();
    // Forgets every written block: all of them read from the source again.
    void Clear();

    TWavLoad *WavLoad() const { return FSource ? FSource->Load : nullptr; }
    // A new non-null source forgets every written block.
    void SetWavLoad(TWavLoad *Value);
    void SetOnFatalErrorAbort(const TWavTmpAbortEvent &Value);

    // False only when the user chose Abort; Frames are then silent.
    bool ReadBlock(int Logical, TStereoFrame *Frames, bool &FromSource);
    // Keep: the block was decoded from a compressed source and is worth storing.
    bool ReadBlockKeep(int Logical, TStereoFrame *Frames, bool &Keep);
    bool WriteBlock(int Logical, const TStereoFrame *Frames);
    void Truncate(int FirstLogical);
    // Count frames from First on (past the extents: the source's at the same
    // index); FromSource tells whether any came from a source loader.
    bool ReadFrames(int64_t First, int Count, TStereoFrame *Frames, bool &FromSource, bool &Compressed);

    // Physical block of a logical one when the logical block is one whole
    // block of this store's backing store, else -1.
    int PhysicalBlock(int Logical) const;
    TWavTmpStream *Stream() const { return FStream.get(); }

    // The extents of frames First .. First + Count - 1.
    TWavTmpExtents CopyExtents(int64_t First, int64_t Count) const;
    // Frames First .. First + Count - 1 become Extents (which may be longer
    // or shorter): the frames after them move with the difference.
    void Splice(int64_t First, int64_t Count, const TWavTmpExtents &Extents);
    int ExtentCount() const { return int(FExtents.size()); }
    // Frames the extents cover.
    int64_t MappedFrames() const { return FStarts.empty() ? 0 : FStarts.back() + FExtents.back().Count; }
    // Reads every extent of Source into blocks of this map's own.
    void Materialize(const TWavTmpSource *Source);

    TWavTmpNotifyEvent OnWrite;

private:
    void ResetMaps();
    void NewStream();
    void DetachSource();
    void Adopt(const TWavTmpExtents &Extents);
    void Forget(const TWavTmpSource *Source);
    bool ReadSourceFrames(TWavTmpSource &Source, int64_t First, int Count, TStereoFrame *Frames);
    bool ReadExtent(const TWavTmpExtent &E, int64_t Skip, int Count, TStereoFrame *Frames);
    // Count frames from First on beyond the extents: the source's at their
    // own index, or silence.
    TWavTmpExtent UnmappedExtent(int64_t First, int64_t Count) const;
    // Index of the extent holding frame F (< MappedFrames()).
    size_t Find(int64_t F) const;
    // An extent boundary at frame F; the list reaches F at least. Returns
    // the index of the extent starting at F (or the end).
    size_t SplitAt(int64_t F);
    void Reindex(size_t From);
    // Joins neighbours around index I that fit one block together.
    void Compact(size_t I);
    bool JoinPair(size_t I);
    // A new block of this map's own holding Frames, or an empty reference.
    TWavTmpBlockRef StoreBlock(const TStereoFrame *Frames);
    void FatalAbort();

    TWavTmpAbortEvent FOnFatalErrorAbort;
    QString FFileName;
    std::shared_ptr<TWavTmpStream> FStream;
    std::shared_ptr<TWavTmpSource> FSource;
    TWavTmpExtents FExtents;
    std::vector<int64_t> FStarts;
    // Sources of other maps this map reads from.
    std::vector<std::shared_ptr<TWavTmpSource>> FForeign;
    std::unique_ptr<TStereoFrame[]> FJoin;
};
