#pragma once
// The temporary wave store: the one representation of an open wave that every
// editing, filtering, recording and saving path works on. A random-access
// array of stereo float frames in 65,536-frame blocks, over a block cache, a
// block map and a backing store, optionally over a source loader from which
// unedited blocks are read on demand. The store has no length of its own;
// its owner keeps it.
//
// The store may be read from two threads at once (the player's thread and
// the GUI's): every call holds the store's lock, and a reader that works on
// the cache itself holds Access() meanwhile.

#include "foundation/core/config/WavFileKind.h"
#include "wavedata/core/store/WavTmpCache.h"

#include <functional>
#include <memory>
#include <mutex>

class TWavLoad;
struct TCfg;
class TMP3ID3v1;
class TMP3ID3v2;

// Sender, percent, cancel.
using TWavTmpProgressExEvent = std::function<void(QObject *Sender, int Percent, bool &Cancel)>;
using TWavTmpProgressEvent = std::function<void(int Percent, bool &Cancel)>;

class TWavTmp : public QObject {
public:
    explicit TWavTmp(QObject *AOwner = nullptr);
    ~TWavTmp() override;

    // Empty FileName: the blocks stay in memory; else FileName is the base name
    // of the temporary files. With OwnsWavLoad the store frees the loader.
    bool Open(const QString &FileName, TWavLoad *WavLoad, bool OwnsWavLoad);
    void Close();
    // Every written block is forgotten (frames read from the source again);
    // peak records go too with ClearPeaks.
    void Clear(bool ClearPeaks);
    void Flush();

    void WriteFrame(int32_t Index, const TStereoFrame &Frame);
    void ReadFrame(int32_t Index, TStereoFrame &Frame);
    // Count frames from Index on: the bulk forms of ReadFrame and WriteFrame.
    void ReadFrames(int32_t Index, int Count, TStereoFrame *Frames);
    void WriteFrames(int32_t Index, int Count, const TStereoFrame *Frames);
    void ReadBlock(int Block, TStereoFrame *Buffer);
    void WriteBlock(int Block, const TStereoFrame *Buffer);
    // Keeps the blocks that hold FrameCount frames and drops the later ones.
    void Truncate(int32_t FrameCount);

    bool Opened() const { return FOpened; }
    // Block holds nothing but silence that was never written (see the cache).
    bool BlockReadsSilence(int Block) const { return !FOpened || FCache->BlockReadsSilence(Block); }
    // Set when the user chose Abort in a disk or source error; the store is
    // closed then, reads give silence and writes are ignored until reopened.
    bool Aborted() const { return FAborted; }
    TWavLoad *WavLoad() const { return FWavLoad; }
    void SetWavLoad(TWavLoad *Loader);
    void SetOnWriteBlock(const TWavTmpNotifyEvent &Event);
    const TWavTmpNotifyEvent &OnWriteBlock() const { return FOnWriteBlock; }
    void FatalErrorAbort(QObject *Sender);
    TWavTmpCache *Cache() const { return FCache.get(); }
    // Held while working on the cache without the store's calls.
    std::unique_lock<std::recursive_mutex> Access() const { return std::unique_lock(FAccess); }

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

    // Range edits. They pass references to the blocks that hold the frames
    // (see the block map) and never move the frames of the rest of the store.
    // A null or closed Source gives silence. False when this store is not
    // open or failed.
    // Count frames of Source from SourceFirst on go in at At; the frames
    // from At on move up by Count.
    bool InsertRange(int32_t At, TWavTmp *Source, int32_t SourceFirst, int32_t Count);
    // Frames First .. First + Count - 1 go; the later frames move down.
    bool RemoveRange(int32_t First, int32_t Count);
    // Frames At .. At + Count - 1 become Count frames of Source from
    // SourceFirst on.
    bool ReplaceRange(int32_t At, TWavTmp *Source, int32_t SourceFirst, int32_t Count);

private:
    void ReleaseRetired();
    bool SpliceFrom(int32_t At, int32_t Removed, TWavTmp *Source, int32_t SourceFirst, int32_t Count);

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
    mutable std::recursive_mutex FAccess;
};

// The record of one open document: its store, format, tags and state. The
// record owns its store and tags; emptying it (Wav = TWav{}) frees them.
struct TWav {
    TWav();
    TWav(TWav &&) noexcept;
    TWav &operator=(TWav &&) noexcept;
    ~TWav();

    // Set and read by the wave editor only; it refuses page changes while
    // either is set.
    bool EditorBusy = false;
    bool EditorLocked = false;
    // The wave data changed since it was loaded or saved.
    bool Modified = false;
    std::unique_ptr<TWavTmp> Tmp;
    TWavFileType FileType = TWavFileType::None;
    // Within the type: a RIFF format tag (also an ACM tag), or for .kls PCM,
    // ADPCM or UAC.
    TWavFileFormat FileFormat = TWavFileFormat::None;
    bool Float = false;
    QString FileName;
    int64_t FileSize = 0; // bytes, when opened
    bool Stereo = false;
    int32_t BitsPerSample = 0;
    int32_t Frequency = 0;
    int32_t Position = 0;   // frames; 0 whenever new data is loaded
    int32_t NumSamples = 0; // the document length in frames
    std::unique_ptr<TMP3ID3v1> ID3v1;
    std::unique_ptr<TMP3ID3v2> ID3v2;
    bool TagsSupported = false;
    bool TagsModified = false;
    int32_t SourceBitRate = 0; // kbit/s of an MP3, UAC or plug-in source
    uint8_t EditorByte = 0;
    int32_t SourceVBR = 0; // 4 for a variable-bit-rate source
};

// Stores the format; with ClearFirst the record is emptied first. Objects the
// record lacks are made. Then ResetWav.
void InitWav(TWav &Wav, const QString &FileName, int32_t Frequency, int32_t BitsPerSample,
             bool Stereo, TWavFileType FileType, TWavFileFormat FileFormat, bool ClearFirst);
// Length, position and size 0, nothing modified, the store cleared, both tags
// emptied and disabled.
void ResetWav(TWav &Wav);
// Both tags emptied and disabled, nothing left to save of them.
void ClearWavTags(TWav &Wav);

// Where new stores keep their blocks: TempFiles 0 in memory, 1 in temporary
// files, 2 in files once TempFileLimit MiB are held; the files in TempPath.
struct TWavTempSettings {
    int32_t TempFiles = 2;
    int32_t TempFileLimit = 1024;
    QString TempPath;
};
// The program hands the stores its settings when it reads or changes them;
// the store never reads the settings file. Until then, and after
// ClearWavTempSettings, the defaults of the configuration record hold.
void SetWavTempSettings(const TCfg &Cfg);
void ClearWavTempSettings();
TWavTempSettings WavTempSettings();

// Opens Tmp in memory or in a temporary file as the handed settings say, over
// Loader (nullptr: no source); the store owns the loader.
bool OpenWaveTempBuffer(TWavTmp *Tmp, TWavLoad *Loader);
