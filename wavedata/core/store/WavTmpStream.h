#pragma once
// Lowest layer of the temporary wave store: whole 512 KiB blocks by physical
// number, in temporary files of 256 blocks each or in memory. Also the fatal
// disk-error boxes every layer of the store shows, the temporary file names
// and the choice between memory and disk.
//
// Blocks are shared between stores (a document, its undo entries, the
// clipboard), so each physical block counts the references to it. A block
// whose count falls to 0 is free: the next AllocBlock takes the lowest free
// one, and its memory stays allocated for that. The files above the highest
// block still held are given back, and so is the disk space of a free block
// below it; in memory, as many free blocks as are held (64 at least) stay
// above it for reuse and the memory of the rest is given back.
//
// In memory mode the blocks lie in chunks of four (2 MiB). The first is
// mapped from the system on its own; the others lie in one address range
// the store takes when it first grows past the first chunk, which is no
// memory until its pages are touched, and are asked for as huge pages: a long
// document written block by block then takes one page fault per chunk
// instead of 512, which is most of what writing fresh blocks costs. A chunk
// given back returns its pages to the system and keeps its place in the
// range. So while a document is written nothing maps or unmaps memory,
// which would take the system's memory lock for writing: a chunk being
// faulted in holds that lock for reading, and the writer's own page faults
// would queue behind the mapping. Where the system will not give the range,
// or would count all of it against a strict commit limit, the chunks are
// mapped one by one.
// A writer that goes on into fresh chunks finds the next ones mapped and
// faulted in ahead of it on other threads (see WavTmpPrefault), as many as
// it has written in a row so far, 16 at most.

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "devices/core/WavType.h"
#include "platform/core/DialogService.h"

class QTimer;

constexpr int WavTmpBlockFrames = 65536;
constexpr int WavTmpBlockBytes = WavTmpBlockFrames * int(sizeof(TStereoFrame)); // 524,288
constexpr int WavTmpMaxBlocks = 32768;
constexpr int WavTmpBlocksPerFile = 256;
constexpr int WavTmpMaxFiles = 256;

using TWavTmpAbortEvent = std::function<void(QObject *Sender)>;

// The store's error boxes (caption "FATAL ERROR", error icon), shown through
// the program's dialog service; the last two answer Abort, Retry or Ignore.
void FatalErrorBox(const QString &Text);
kls::MsgResult SourceReadErrorBox(const QString &FileName);
kls::MsgResult TempFileErrorBox(const QString &FileName, const QString &GermanVerb, const QString &EnglishVerb);

// "<Folder>~kls<process id, 8 hex><millisecond tick, 8 hex>~<Extension>"; two
// calls in one process never share a tick.
QString MakeTempFileName(const QString &Folder, const QString &Extension);

// True: keep the store in temporary files; False: in memory. Mode 0 memory,
// 1 files, 2 and more files only while the available memory (MiB) is below LimitMB.
bool UseTempFileStore(int Mode, int LimitMB);

class TWavTmpStream : public QObject {
public:
    explicit TWavTmpStream(QObject *AOwner = nullptr);
    ~TWavTmpStream() override;

    // Empty FileName: memory mode. Files are created only when first used.
    // They are unlinked at once, so nothing in them could outlive a crash:
    // they go through the system's write cache whatever the user's setting
    // for saved files, and the flush timer takes them to the disk meanwhile.
    bool Open(const QString &FileName);
    void Close();
    void Clear();
    void Truncate(int FirstFreed);

    // Whole block at physical number Physical. A block never written reads as
    // silence. False only when the user chose Abort; the buffer is then silent.
    bool ReadTmpBlock(int Physical, TStereoFrame *Buffer);
    bool WriteTmpBlock(int Physical, const TStereoFrame *Buffer);
    // Count frames of block Physical from frame Offset on, as ReadTmpBlock.
    // Without RaiseAbort an Abort answer only returns False: a store reading
    // a block it shares with this one gives up itself.
    bool ReadTmpFrames(int Physical, int Offset, int Count, TStereoFrame *Buffer, bool RaiseAbort = true);

    // The lowest free block with one reference, or -1 when all are held.
    int AllocBlock();
    void AddRef(int Physical);
    // Drops one reference; the block is free at 0.
    void Release(int Physical);
    int RefCount(int Physical) const;
    // Blocks with at least one reference.
    int LiveBlocks() const { return FLive; }
    // Bytes the temporary files take on the disk now (0 in memory mode), and
    // the memory blocks allocated (held or kept for reuse).
    int64_t FileBytes() const;
    int MemoryBlocks() const;
    // Bytes of memory mapped for blocks: held, kept for reuse or faulted in
    // ahead of a writer (whose background work may still change it).
    int64_t MappedBytes() const;

    // Name of temporary file FileNr (0..255) for the current base name.
    QString TmpFileName(int FileNr) const;
    static QString TmpFileName(const QString &BaseName, int FileNr);

    bool MemoryMode() const { return FMemoryMode; }
    // -1 when no block was written since the last Clear.
    int HighestWrittenBlock() const { return FHighestWritten; }
    bool FlushTimerActive() const { return FFlushTimer != nullptr; }
    // One step of the background flush: writes one dirty file to the disk.
    void FlushTmpFilesTimer();
    // While set, a block that cannot be written is refused without asking
    // the user (the caller stops its own work and says why) and WriteFailed
    // is set; the store stays open with everything written before.
    bool RefuseFailedWrites() const { return FRefuseFailedWrites; }
    void SetRefuseFailedWrites(bool Value) { FRefuseFailedWrites = Value; }
    bool WriteFailed() const { return FWriteFailed; }
    void ClearWriteFailed() { FWriteFailed = false; }

    TWavTmpAbortEvent OnFatalErrorAbort;

private:
    struct TTmpFile {
        int Handle = -1;
        bool Dirty = false;
    };

    bool OpenTmpFile(int FileNr);
    void CloseTmpFile(int FileNr);
    void StartFlushTimer();
    void StopFlushTimer();
    void FatalAbort();

    void GiveBackAbove(int Highest);
    // The memory of block Physical; its chunk is mapped on first use.
    TStereoFrame *MemBlock(int Physical);
    // Drops the data of blocks First.. and unmaps the chunks wholly above them.
    void DropMemBlocks(int First);
    // Block Physical was written into chunk Chunk, which was not mapped
    // before when Fresh: the chunks after it are faulted in ahead.
    void FaultInAhead(int Chunk, bool Fresh);
    void CancelFaultInAhead();

    // A chunk of four blocks, unmapped when destroyed. A background thread
    // may map it ahead (MapAhead) while the store's own thread asks for it;
    // only the store's thread unmaps it, once no job of the store runs.
    class TMemChunk {
    public:
        TMemChunk() = default;
        // Only while no job of the store runs.
        TMemChunk(TMemChunk &&Other) noexcept;
        TMemChunk &operator=(TMemChunk &&Other) noexcept;
        ~TMemChunk();
        // Maps the chunk unless it is, waiting for a thread that maps it now;
        // Huge asks for huge pages. Throws std::bad_alloc.
        void Map(bool Huge);
        // Maps the chunk with huge pages and faults it in, unless another
        // thread mapped it or maps it now.
        void MapAhead();
        void Unmap();
        // Only while no job of the store runs: unmaps the chunk, which is
        // then mapped at Place inside the store's range (null: on its own).
        void SetPlace(TStereoFrame *Place);
        TStereoFrame *Frames() const { return FFrames.load(std::memory_order_acquire); }
        // Mapped, or being mapped.
        bool Taken() const { return FState.load(std::memory_order_acquire) != Unmapped; }

    private:
        enum : int { Unmapped, Mapping, Mapped };
        // True when this thread is the one to map the chunk.
        bool Take();
        void DoMap(bool Huge);

        std::atomic<TStereoFrame *> FFrames{nullptr};
        std::atomic<int> FState{Unmapped};
        TStereoFrame *FPlace = nullptr;
    };

    // The address range of the chunks past the first, made when the store
    // first grows past its first chunk.
    void ReserveRange();
    void ReleaseRange();

    std::array<TTmpFile, WavTmpMaxFiles> FFiles;
    std::vector<uint32_t> FRefs = std::vector<uint32_t>(WavTmpMaxBlocks, 0);
    int FLive = 0;
    int FHighestLive = -1;
    int FLowestFree = 0;
    QString FBaseName;
    bool FMemoryMode = false;
    int FHighestWritten = -1;
    std::vector<TMemChunk> FMemChunks;
    void *FRange = nullptr;
    size_t FRangeBytes = 0;
    bool FRangeTried = false;
    // The block was written and its memory still holds its frames.
    std::vector<bool> FMemHeld;
    // Chunks FAheadFirst.. were written or faulted in ahead in a row, up to
    // FAheadEnd (exclusive).
    int FAheadFirst = 0;
    int FAheadEnd = 0;
    bool FAheadQueued = false;
    QTimer *FFlushTimer = nullptr;
    int FLastFlushed = 0;
    // Set by the recorder's pump on its own thread while the GUI thread may
    // flush the store's cache into the same files.
    std::atomic<bool> FRefuseFailedWrites{false};
    std::atomic<bool> FWriteFailed{false};
};
