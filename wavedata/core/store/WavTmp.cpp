/*
 * Presents an open wave as a flat array of stereo frames: an index is split into a block number
 * and an offset, and the cache supplies the block. Until Open succeeds, and again after Close or a
 * fatal error, reads give silence and writes are dropped. Range edits exchange lists of extents
 * between caches instead of copying frames. Store calls may nest, and the cache may call back into
 * the store on the same thread, so the lock has to be recursive. The rest sets up document records
 * and decides where new stores keep their blocks.
 */
#include "wavedata/core/store/WavTmp.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

// Stores are opened on worker threads as well (runs, batches).
std::mutex g_tempSettingsLock;
std::optional<TWavTempSettings> g_tempSettings;

} // namespace

TWavTmp::TWavTmp(QObject *AOwner)
    : QObject(AOwner)
{
}

TWavTmp::~TWavTmp()
{
    Close();
    ReleaseRetired();
}

void TWavTmp::ReleaseRetired()
{
    // The cache goes before the loader it was opened over.
    FRetiredCache.reset();
    FRetiredLoader.reset();
}

bool TWavTmp::Open(const QString &FileName, TWavLoad *WavLoad, bool OwnsWavLoad)
{
    const std::lock_guard access(FAccess);
    // Close deletes an owned loader, so it must run before the new one is stored, and WavLoad must
    // not be the loader this store already owns.
    Close();
    ReleaseRetired();
    FAborted = false;
    FOwnsWavLoad = OwnsWavLoad;
    FWavLoad = WavLoad;
    FCache = std::make_unique<TWavTmpCache>();
    // Peak mode and write handler are kept in the store, so they outlive a cache and are handed to
    // each new one.
    FCache->SetPeaks(FPeaksMode);
    FCache->SetOnWriteBlock(FOnWriteBlock);
    FCache->SetOnFatalErrorAbort([this](QObject *Sender) { FatalErrorAbort(Sender); });
    FOpened = FCache->Open(FileName, WavLoad);
    return FOpened;
}

void TWavTmp::Close()
{
    const std::lock_guard access(FAccess);
    ReleaseRetired();
    // Taken out of FCache first: a fatal error raised while the cache closes then finds no cache
    // to retire, and the one being closed stays in local hands.
    std::unique_ptr<TWavTmpCache> cache = std::move(FCache);
    if (cache) {
        cache->Close();
        cache.reset();
    }
    // Only after the cache is gone, since it was opened over this loader. If closing raised a
    // fatal error, the loader has moved to FRetiredLoader and the flag is false, so it is not
    // deleted twice.
    if (FOwnsWavLoad)
        delete FWavLoad;
    FWavLoad = nullptr;
    FOwnsWavLoad = false;
    FOpened = false;
}

void TWavTmp::FatalErrorAbort(QObject *)
{
    const std::lock_guard access(FAccess);
    FAborted = true;
    FOpened = false;
    // Called from inside a read or write of the cache, the map or the backing
    // store: their objects stay alive until that call has returned.
    if (FCache)
        FRetiredCache = std::move(FCache);
    if (FOwnsWavLoad && FWavLoad)
        FRetiredLoader.reset(FWavLoad);
    FWavLoad = nullptr;
    FOwnsWavLoad = false;
}

void TWavTmp::Clear(bool ClearPeaks)
{
    const std::lock_guard access(FAccess);
    if (FCache)
        FCache->Reset(ClearPeaks);
}

void TWavTmp::Flush()
{
    const std::lock_guard access(FAccess);
    if (FCache)
        FCache->FlushAll();
}

void TWavTmp::WriteFrame(int32_t Index, const TStereoFrame &Frame)
{
    const std::lock_guard access(FAccess);
    if (!FOpened || Index < 0)
        return;
    // Frame 70000 lies in block 1 at offset 4464 (70000 - 65536).
    TWavTmpCacheBuffer *buffer = FCache->GetCacheBlock(Index / WavTmpBlockFrames);
    buffer->Frames[Index % WavTmpBlockFrames] = Frame;
    buffer->Dirty = true;
}

void TWavTmp::ReadFrame(int32_t Index, TStereoFrame &Frame)
{
    const std::lock_guard access(FAccess);
    if (!FOpened || Index < 0) {
        Frame = TStereoFrame{0, 0};
        return;
    }
    Frame = FCache->GetCacheBlock(Index / WavTmpBlockFrames)->Frames[Index % WavTmpBlockFrames];
}

void TWavTmp::ReadFrames(int32_t Index, int Count, TStereoFrame *Frames)
{
    const std::lock_guard access(FAccess);
    while (Count > 0) {
        // Each pass stays within one block. Index 65000 with Count 1000 takes 536 frames from the
        // end of block 0, then 464 from the start of block 1.
        const int offset = Index >= 0 ? Index % WavTmpBlockFrames : 0;
        const int run = std::min(Count, WavTmpBlockFrames - offset);
        // Tested on every pass, because fetching a block can abort the store; the passes after
        // that deliver silence.
        if (!FOpened || Index < 0)
            std::fill(Frames, Frames + run, TStereoFrame{0, 0});
        else
            std::memcpy(static_cast<void *>(Frames), FCache->GetCacheBlock(Index / WavTmpBlockFrames)->Frames + offset,
                        size_t(run) * sizeof(TStereoFrame));
        // The highest block ends exactly at INT32_MAX, so stepping past it would overflow Index.
        if (Index > INT32_MAX - run)
            return;
        Index += run;
        Frames += run;
        Count -= run;
    }
}

void TWavTmp::WriteFrames(int32_t Index, int Count, const TStereoFrame *Frames)
{
    const std::lock_guard access(FAccess);
    // An abort during a pass ends the loop and the remaining frames are dropped; callers learn of
    // it through Aborted.
    while (Count > 0 && FOpened && Index >= 0) {
        const int offset = Index % WavTmpBlockFrames;
        const int run = std::min(Count, WavTmpBlockFrames - offset);
        TWavTmpCacheBuffer *buffer = FCache->GetCacheBlock(Index / WavTmpBlockFrames);
        std::memcpy(static_cast<void *>(buffer->Frames + offset), Frames, size_t(run) * sizeof(TStereoFrame));
        buffer->Dirty = true;
        if (Index > INT32_MAX - run)
            return;
        Index += run;
        Frames += run;
        Count -= run;
    }
}

void TWavTmp::ReadBlock(int Block, TStereoFrame *Buffer)
{
    const std::lock_guard access(FAccess);
    // Buffer must have room for a whole block, as the silent case fills all of it too.
    if (!FOpened || Block < 0 || Block >= WavTmpMaxBlocks) {
        std::memset(static_cast<void *>(Buffer), 0, WavTmpBlockBytes);
        return;
    }
    FCache->ReadBlock(Block, Buffer);
}

void TWavTmp::WriteBlock(int Block, const TStereoFrame *Buffer)
{
    const std::lock_guard access(FAccess);
    if (!FOpened || Block < 0 || Block >= WavTmpMaxBlocks)
        return;
    TWavTmpCacheBuffer *buffer = FCache->GetCacheBlock(Block);
    std::memcpy(static_cast<void *>(buffer->Frames), Buffer, WavTmpBlockBytes);
    buffer->Dirty = true;
}

void TWavTmp::Truncate(int32_t FrameCount)
{
    const std::lock_guard access(FAccess);
    if (!FCache)
        return;
    if (FrameCount < 0)
        FrameCount = 0;
    // Rounds up: 65536 frames keep 1 block, 65537 keep 2, 0 keeps none. Adding 65535 before
    // dividing could overflow near INT32_MAX.
    const int blocks = FrameCount / WavTmpBlockFrames + (FrameCount % WavTmpBlockFrames ? 1 : 0);
    FCache->Truncate(blocks);
}

void TWavTmp::SetOnWriteBlock(const TWavTmpNotifyEvent &Event)
{
    const std::lock_guard access(FAccess);
    FOnWriteBlock = Event;
    if (FCache)
        FCache->SetOnWriteBlock(Event);
}

// Swaps the pointer only. The former loader is not deleted and FOwnsWavLoad keeps its value, so a
// store that owns its loader will delete the new one on Close, and the former one is left to the
// caller.
void TWavTmp::SetWavLoad(TWavLoad *Loader)
{
    const std::lock_guard access(FAccess);
    FWavLoad = Loader;
    if (FCache)
        FCache->SetWavLoad(Loader);
}

void TWavTmp::SetPeaks(int Mode)
{
    const std::lock_guard access(FAccess);
    FPeaksMode = Mode;
    if (FCache)
        FCache->SetPeaks(Mode);
}

bool TWavTmp::UpdatePeaks(int32_t FirstFrame, int32_t LastFrame)
{
    const std::lock_guard access(FAccess);
    // Without a cache there is nothing to bring up to date, which counts as success; GetPeakLevel
    // reports false in the same state.
    return FCache ? FCache->UpdatePeaks(FirstFrame, LastFrame) : true;
}

bool TWavTmp::GetPeakLevel(int32_t FirstFrame, int32_t LastFrame, float Levels[2])
{
    const std::lock_guard access(FAccess);
    if (!FCache) {
        Levels[0] = Levels[1] = 0;
        return false;
    }
    return FCache->GetPeakLevel(FirstFrame, LastFrame, Levels);
}

bool TWavTmp::LoadPeakCache(const QString &Folder, const QString &Tag, const QString &SourceFile, int Count)
{
    const std::lock_guard access(FAccess);
    return FCache && FCache->LoadPeakCache(Folder, Tag, SourceFile, Count);
}

bool TWavTmp::SavePeakCache(const QString &Folder, const QString &Tag, const QString &SourceFile, int Count)
{
    const std::lock_guard access(FAccess);
    return FCache && FCache->SavePeakCache(Folder, Tag, SourceFile, Count);
}

bool TWavTmp::DeletePeakCache(const QString &Folder, const QString &Tag, const QString &SourceFile, int Count)
{
    const std::lock_guard access(FAccess);
    return FCache && FCache->DeletePeakCache(Folder, Tag, SourceFile, Count);
}

bool TWavTmp::CopyRange(TWavTmp *Dest, int32_t FirstFrame, int32_t LastFrame,
                        const TWavTmpProgressExEvent &OnProgressEx, const TWavTmpProgressEvent &OnProgress)
{
    const std::lock_guard access(FAccess);
    if (FirstFrame < 0 || LastFrame < FirstFrame || !Dest || Dest == this || !FOpened)
        return false;
    Dest->Clear(true);
    const std::lock_guard destAccess(Dest->FAccess);
    // The pass count comes from the block numbers, but each pass starts at FirstFrame plus whole
    // blocks. For 70000..140000 these are blocks 1 and 2, so two passes take 70000..135535 and
    // 135536..201071. The start is 64-bit because it can pass the int32 range.
    const int first = FirstFrame / WavTmpBlockFrames;
    const int last = LastFrame / WavTmpBlockFrames;
    for (int f = first; f <= last; ++f) {
        // Whole blocks' worth of frames, as references to where they are.
        const int64_t from = int64_t(FirstFrame) + int64_t(f - first) * WavTmpBlockFrames;
        const TWavTmpExtents extents = FCache->CopyExtents(from, WavTmpBlockFrames);
        if (Dest->FOpened)
            Dest->FCache->Splice(int64_t(f - first) * WavTmpBlockFrames, WavTmpBlockFrames, extents);
        if (FAborted || !FOpened)
            return false;
        const int percent = int(std::lrint(double(f - first + 1) * 100.0 / double(last - first + 1)));
        bool cancel = false;
        if (OnProgressEx)
            OnProgressEx(this, percent, cancel);
        if (OnProgress)
            OnProgress(percent, cancel);
        // What was spliced so far stays in Dest.
        if (cancel)
            break;
        // A progress handler may have closed this store, which ends the copy without counting as a
        // failure unless it was aborted.
        if (!FOpened)
            return !FAborted;
    }
    return true;
}

// Common form of the three range edits: Removed frames go out at At and Count frames come in.
// Equal numbers leave the later frames where they are.
bool TWavTmp::SpliceFrom(int32_t At, int32_t Removed, TWavTmp *Source, int32_t SourceFirst, int32_t Count)
{
    const std::lock_guard access(FAccess);
    if (!FOpened || At < 0 || Removed < 0 || Count < 0 || SourceFirst < 0)
        return false;
    TWavTmpExtents extents;
    // Declared out here so that Source stays locked until the splice is done. When Source is this
    // store, its lock is already held, and its extents are taken before the splice changes them.
    std::unique_lock<std::recursive_mutex> sourceAccess;
    if (Source && Source != this)
        sourceAccess = Source->Access();
    if (Count > 0) {
        if (Source && Source->FOpened) {
            extents = Source->FCache->CopyExtents(SourceFirst, Count);
        } else {
            // An extent with nothing but its Count set stands for silence.
            extents.emplace_back();
            extents.back().Count = Count;
        }
    }
    FCache->Splice(At, Removed, extents);
    // The cache calls above can abort the store, so its state is checked again.
    return FOpened && !FAborted;
}

bool TWavTmp::InsertRange(int32_t At, TWavTmp *Source, int32_t SourceFirst, int32_t Count)
{
    return SpliceFrom(At, 0, Source, SourceFirst, Count);
}

bool TWavTmp::RemoveRange(int32_t First, int32_t Count)
{
    return SpliceFrom(First, Count, nullptr, 0, 0);
}

bool TWavTmp::ReplaceRange(int32_t At, TWavTmp *Source, int32_t SourceFirst, int32_t Count)
{
    return SpliceFrom(At, Count, Source, SourceFirst, Count);
}

// ---------------------------------------------------------------------------
// The document record

TWav::TWav() = default;
// Defined here because the header only forward-declares the tag classes, and unique_ptr needs the
// complete types to delete them.
TWav::TWav(TWav &&) noexcept = default;
TWav &TWav::operator=(TWav &&) noexcept = default;
TWav::~TWav() = default;

// Makes the store object but does not open it; OpenWaveTempBuffer does that. Without ClearFirst an
// existing store and tag objects are reused, and fields such as SourceBitRate keep their values.
// ResetWav runs at the end, so position, length and file size must be filled in afterwards.
void InitWav(TWav &Wav, const QString &FileName, int32_t Frequency, int32_t BitsPerSample,
             bool Stereo, TWavFileType FileType, TWavFileFormat FileFormat, bool ClearFirst)
{
    if (ClearFirst)
        Wav = TWav{};
    if (!Wav.Tmp)
        Wav.Tmp = std::make_unique<TWavTmp>();
    if (!Wav.ID3v1)
        Wav.ID3v1 = std::make_unique<TMP3ID3v1>();
    if (!Wav.ID3v2)
        Wav.ID3v2 = std::make_unique<TMP3ID3v2>();
    Wav.Frequency = Frequency;
    Wav.Stereo = Stereo;
    Wav.BitsPerSample = BitsPerSample;
    Wav.FileName = FileName;
    Wav.FileType = FileType;
    Wav.FileFormat = FileFormat;
    Wav.TagsSupported = FileType == TWavFileType::Kls || FileType == TWavFileType::MP3;
    // Format 3 is IEEE float everywhere but in the .kls container, where it
    // names the UAC codec.
    Wav.Float = FileFormat == TWavFileFormat::Float && FileType != TWavFileType::Kls;
    ResetWav(Wav);
}

void ResetWav(TWav &Wav)
{
    Wav.Position = 0;
    Wav.NumSamples = 0;
    Wav.FileSize = 0;
    Wav.Modified = false;
    if (Wav.Tmp)
        Wav.Tmp->Clear(true);
    ClearWavTags(Wav);
}

void ClearWavTags(TWav &Wav)
{
    if (Wav.ID3v1) {
        Wav.ID3v1->Clear();
        Wav.ID3v1->SetEnabled(false);
    }
    if (Wav.ID3v2) {
        Wav.ID3v2->Clear();
        Wav.ID3v2->SetEnabled(false);
    }
    Wav.TagsModified = false;
}

// With a null Tmp the loader stays with the caller. Otherwise the store owns it from the call to
// Open on, even when that fails, and the caller must not delete it.
bool OpenWaveTempBuffer(TWavTmp *Tmp, TWavLoad *Loader)
{
    if (!Tmp)
        return false;
    Tmp->Close();
    const TWavTempSettings settings = WavTempSettings();
    if (UseTempFileStore(settings.TempFiles, settings.TempFileLimit))
        return Tmp->Open(MakeTempFileName(settings.TempPath, QStringLiteral(".tmp")), Loader, true);
    return Tmp->Open(QString(), Loader, true);
}

// Affects stores opened from now on; those already open keep their place.
void SetWavTempSettings(const TCfg &Cfg)
{
    const std::lock_guard<std::mutex> lock(g_tempSettingsLock);
    g_tempSettings = TWavTempSettings{Cfg.TempFiles, Cfg.TempFileLimit, Cfg.TempPath};
}

void ClearWavTempSettings()
{
    const std::lock_guard<std::mutex> lock(g_tempSettingsLock);
    g_tempSettings.reset();
}

TWavTempSettings WavTempSettings()
{
    {
        // Returns a copy made under the lock, and the scope ends before the defaults are built, so
        // the lock is not held across DefaultCfg.
        const std::lock_guard<std::mutex> lock(g_tempSettingsLock);
        if (g_tempSettings)
            return *g_tempSettings;
    }
    const TCfg defaults = DefaultCfg();
    return TWavTempSettings{defaults.TempFiles, defaults.TempFileLimit, defaults.TempPath};
}
