#pragma once
// The temporary wave store: the one representation of an open wave that every
// editing, filtering, recording and saving path works on. A random-access
// array of stereo float frames in 65,536-frame blocks, over a block cache, a
// block map and a backing store, optionally over a source loader from which
// unedited blocks are read on demand. The store has no length of its own;
// its owner keeps it.

#include "wavedata/store/WavTmpCache.h"

#include <functional>
#include <memory>

class TWavLoad;

// Sender, percent, cancel.
using TWavTmpProgressExEvent = std::function<void(QObject *Sender, int Percent, bool &Cancel)>;
using TWavTmpProgressEvent = std::function<void(int Percent, bool &Cancel)>;

class TWavTmp : public QObject {
public:
    explicit TWavTmp(QObject *AOwner = nullptr);
    ~TWavTmp() override;

    // Empty FileName: the blocks stay in memory; else FileName is the base name
    // of the temporary files. With OwnsWavLoad the store frees the loader.
    bool Open(const QString &FileName, TWavLoad *WavLoad, bool WindowsWriteCache, bool OwnsWavLoad);
    void Close();
    // Every written block is forgotten (frames read from the source again);
    // peak records go too with ClearPeaks.
    void Clear(bool ClearPeaks);
    void Flush();

    void WriteFrame(int32_t Index, const TStereoFrame &Frame);
    void ReadFrame(int32_t Index, TStereoFrame &Frame);
    void ReadBlock(int Block, TStereoFrame *Buffer);
    void WriteBlock(int Block, const TStereoFrame *Buffer);
    // Keeps the blocks that hold FrameCount frames and drops the later ones.
    void Truncate(int32_t FrameCount);

    bool Opened() const { return FOpened; }
    // Set when the user chose Abort in a disk or source error; the store is
    // closed then, reads give silence and writes are ignored until reopened.
    bool Aborted() const { return FAborted; }
    TWavLoad *WavLoad() const { return FWavLoad; }
    void SetWavLoad(TWavLoad *Loader);
    void SetOnWriteBlock(const TWavTmpNotifyEvent &Event);
    void FatalErrorAbort(QObject *Sender);
    TWavTmpCache *Cache() const { return FCache.get(); }

    // Peaks: 0 none, 1 mono, 2 stereo. A closed store takes the mode at its next Open.
    int Peaks() const { return FPeaksMode; }
    void SetPeaks(int Mode);
    bool UpdatePeaks(int32_t FirstFrame, int32_t LastFrame);
    bool GetPeakLevel(int32_t FirstFrame, int32_t LastFrame, float Levels[2]);
    bool LoadPeakCache(const QString &Folder, const QString &Tag, const QString &SourceFile, int Count);
    bool SavePeakCache(const QString &Folder, const QString &Tag, const QString &SourceFile, int Count);
    bool DeletePeakCache(const QString &Folder, const QString &Tag, const QString &SourceFile, int Count);

    // Copies frames FirstFrame..LastFrame into Dest from its frame 0, whole
    // blocks at a time (so Dest may get up to 65,535 frames more). False for bad
    // arguments or when this store was aborted; a cancel stops with True.
    bool CopyRange(TWavTmp *Dest, int32_t FirstFrame, int32_t LastFrame, const TWavTmpProgressExEvent &OnProgressEx,
                   const TWavTmpProgressEvent &OnProgress);

private:
    void ReleaseRetired();

    bool FOpened = false;
    bool FAborted = false;
    int FPeaksMode = 0;
    TWavLoad *FWavLoad = nullptr;
    bool FOwnsWavLoad = false;
    TWavTmpNotifyEvent FOnWriteBlock;
    std::unique_ptr<TWavTmpCache> FCache;
    // An aborted store's parts, kept until no call can still be running in them.
    std::unique_ptr<TWavTmpCache> FRetiredCache;
    std::unique_ptr<TWavLoad> FRetiredLoader;
    std::unique_ptr<TStereoFrame[]> FWork;
};
