#pragma once
// Block cache of the temporary wave store: a few whole blocks in memory for
// frame access, written back when they leave, and the per-block peak records
// kept in step with the data.

#include "wavedata/core/store/WavTmpFAT.h"
#include "wavedata/core/store/WavTmpPeaks.h"

#include <memory>
#include <vector>

struct TWavTmpCacheBuffer {
    bool Dirty = false;
    uint16_t BlockNr = 0;
    TStereoFrame Frames[WavTmpBlockFrames];
};

class TWavTmpCache : public QObject {
public:
    explicit TWavTmpCache(QObject *AOwner = nullptr);
    ~TWavTmpCache() override;

    bool Open(const QString &FileName, TWavLoad *WavLoad);
    void Close();
    // Forgets every written block and drops the buffers unsaved; peak records
    // go too with ClearPeaks.
    void Reset(bool ClearPeaks);
    // Writes every dirty buffer back, oldest first.
    void FlushAll();
    void Truncate(int FirstBlock);
    // The frames First .. First + Count - 1 become Extents (see the block
    // map), the later frames moving with the difference. The cached blocks
    // are written back and dropped first; the peak records follow the frames
    // they describe.
    void Splice(int64_t First, int64_t Count, const TWavTmpExtents &Extents);
    // The extents of the frames First .. First + Count - 1, with what the
    // cache holds written back first.
    TWavTmpExtents CopyExtents(int64_t First, int64_t Count);
    // The buffer of Block, read in on a miss. Never null: after a failed read
    // or once the store was aborted it holds silence.
    TWavTmpCacheBuffer *GetCacheBlock(int Block);
    // A copy of Block: from its buffer when cached, else read straight from
    // the map without entering the cache (a block decoded from a compressed
    // source is kept all the same).
    void ReadBlock(int Block, TStereoFrame *Frames);
    // The buffer of Block when it is cached, without touching the order.
    const TWavTmpCacheBuffer *FindCacheBlock(int Block) const;

    bool IsOpen() const { return FOpen; }
    int NumBuffers() const { return FNumBuffers; }
    // Only while closed; at least 1.
    void SetNumBuffers(int Value);
    TWavLoad *WavLoad() const { return FMap->WavLoad(); }
    void SetWavLoad(TWavLoad *Value);
    void SetOnWriteBlock(const TWavTmpNotifyEvent &Value) { FMap->OnWrite = Value; }
    void SetOnFatalErrorAbort(const TWavTmpAbortEvent &Value) { FOnFatalErrorAbort = Value; }
    TWavTmpFAT *Map() const { return FMap; }
    // Block reads as silence without having been written so: it is neither
    // cached nor stored, and lies beyond the source's end.
    bool BlockReadsSilence(int Block) const;
    // Blocks held now, oldest first.
    std::vector<int> CachedBlocks() const;

    // Peaks: 0 none, 1 mono, 2 stereo.
    int Peaks() const { return FPeaksMode; }
    void SetPeaks(int Mode);
    const TWavTmpPeakList *PeakList() const;
    void ComputePeaks(int Block, const TStereoFrame *Frames, int State);
    // One step of the idle pass over the blocks of the range; True once all
    // their records are complete.
    bool UpdatePeaks(int32_t FirstFrame, int32_t LastFrame);
    // Largest absolute sample per channel over the range, from the samples for
    // short spans and from the records otherwise.
    bool GetPeakLevel(int32_t FirstFrame, int32_t LastFrame, float Levels[2]);
    bool LoadPeakCache(const QString &Folder, const QString &Tag, const QString &SourceFile, int Count);
    bool SavePeakCache(const QString &Folder, const QString &Tag, const QString &SourceFile, int Count);
    bool DeletePeakCache(const QString &Folder, const QString &Tag, const QString &SourceFile, int Count);

private:
    bool HasPeakList() const { return FPeaksMode > 0; }
    // Brings the records in line with the edits since they were last read.
    void SettlePeaks() const;
    const TWavTmpBlockPeaks *PeakRecord(int Block) const;
    QString PeakSource(const QString &SourceFile) const;
    // A buffer for Block, the oldest one written back and reused when all are
    // taken; null when that write-back failed.
    TWavTmpCacheBuffer *AcquireBuffer(int Block);
    void ReadIntoBuffer(TWavTmpCacheBuffer &Buffer);
    // Peaks of a block read in, unless it has them already.
    void NotePeaksOfRead(int Block, const TStereoFrame *Frames);
    bool WriteBack(TWavTmpCacheBuffer &Buffer);
    void FreeBuffers();
    void Aborting(QObject *Sender);
    TWavTmpCacheBuffer *SilentBuffer();
    bool SampleLevels(int32_t FirstFrame, int32_t LastFrame, float Levels[2]);

    bool FOpen = false;
    bool FAborted = false;
    mutable TWavTmpPeakList FPeakList;
    struct TPeakShift {
        int64_t At, Removed, Inserted;
    };
    mutable std::vector<TPeakShift> FPeakShifts;
    int FPeaksMode = 0;
    bool FStereoPeaks = false;
    int FScanCursor = 0;
    int FScanFirst = 0;
    int FScanLast = 0;
    bool FRangeComplete = false;
    std::unique_ptr<TStereoFrame[]> FScratch;
    TWavTmpFAT *FMap;
    int FNumBuffers = 3;
    std::vector<std::unique_ptr<TWavTmpCacheBuffer>> FBuffers;
    std::unique_ptr<TWavTmpCacheBuffer> FSilent;
    TWavTmpAbortEvent FOnFatalErrorAbort;
};
