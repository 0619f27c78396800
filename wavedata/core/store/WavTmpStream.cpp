#include "wavedata/core/store/WavTmpStream.h"

#include "foundation/core/config/MemStatusEx.h"
#include "platform/core/Clock.h"
#include "wavedata/core/store/WavTmpPrefault.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <utility>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QChar Nl = QLatin1Char('\n');

// Memory blocks are mapped four at a time: one huge page.
constexpr int MemChunkBlocks = 4;
constexpr size_t MemChunkBytes = size_t(MemChunkBlocks) * WavTmpBlockBytes;
// Chunks faulted in ahead of a writer at most (32 MiB).
constexpr int MaxChunksAhead = 16;

// Bytes of fresh memory (a whole number of chunks) that start on a chunk's
// boundary, where the system can place huge pages; null when refused. A
// chunk more is asked for and what lies outside goes back at once.
void *MapAligned(size_t Bytes, int Flags)
{
    const size_t asked = Bytes + MemChunkBytes;
    void *p = ::mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | Flags, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (base + MemChunkBytes - 1) & ~uintptr_t(MemChunkBytes - 1);
    if (aligned > base)
        ::munmap(p, aligned - base);
    const uintptr_t end = aligned + Bytes;
    if (base + asked > end)
        ::munmap(reinterpret_cast<void *>(end), base + asked - end);
    return reinterpret_cast<void *>(aligned);
}

// Whether the system counts all mapped memory against its commit limit,
// whatever the mapping asks (overcommit mode 2).
bool StrictCommitLimit()
{
    static const bool strict = [] {
        QFile mode(QStringLiteral("/proc/sys/vm/overcommit_memory"));
        return mode.open(QIODevice::ReadOnly) && mode.readAll().trimmed() == "2";
    }();
    return strict;
}

QString ExtractFileExt(const QString &Name)
{
    const int dot = Name.lastIndexOf(QLatin1Char('.'));
    const int slash = Name.lastIndexOf(QLatin1Char('/'));
    return dot > slash ? Name.mid(dot) : QString();
}

QString TrimControl(const QString &Text)
{
    int first = 0;
    int last = int(Text.size()) - 1;
    while (first <= last && Text[first].unicode() <= 32)
        ++first;
    while (last >= first && Text[last].unicode() <= 32)
        --last;
    return Text.mid(first, last - first + 1);
}

// Reads or writes the whole range, resuming after interrupted or partial calls.
// Reading stops early at the end of the file; the rest is left to the caller.
bool PreadAll(int Handle, void *Data, size_t Size, off_t Offset, size_t &Done)
{
    Done = 0;
    auto *p = static_cast<char *>(Data);
    while (Done < Size) {
        const ssize_t n = ::pread(Handle, p + Done, Size - Done, Offset + off_t(Done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        Done += size_t(n);
    }
    return true;
}

bool PwriteAll(int Handle, const void *Data, size_t Size, off_t Offset)
{
    size_t done = 0;
    const auto *p = static_cast<const char *>(Data);
    while (done < Size) {
        const ssize_t n = ::pwrite(Handle, p + done, Size - done, Offset + off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Error boxes

namespace {

const QString FatalCaption = QStringLiteral("FATAL ERROR");

kls::MsgResult AskAbortRetryIgnore(const QString &Text)
{
    return kls::messageBox(Text, FatalCaption, kls::MsgButtons::AbortRetryIgnore, kls::MsgIcon::Error);
}

} // namespace

void FatalErrorBox(const QString &Text)
{
    kls::messageBox(Text, FatalCaption, kls::MsgButtons::Ok, kls::MsgIcon::Error);
}

kls::MsgResult SourceReadErrorBox(const QString &FileName)
{
    const QString text = FileName + Nl + Nl + QStringLiteral("Fehler beim Lesen der Datei.") + Nl + Nl
                         + QStringLiteral("Error while reading file stream.") + Nl + Nl;
    return AskAbortRetryIgnore(text);
}

kls::MsgResult TempFileErrorBox(const QString &FileName, const QString &GermanVerb, const QString &EnglishVerb)
{
    // Where the name shows a drive letter on other systems, the folder that ran
    // out of space is what tells the user where to make room here.
    const QFileInfo info(FileName);
    const QString full = info.absoluteFilePath();
    const QString place = info.absolutePath();
    const QString text = full + Nl + Nl + QStringLiteral("Fehler beim ") + GermanVerb
                         + QStringLiteral(" der Temorärdatei. ")
                         + QStringLiteral("Möglicherweise ist nicht genug freier temporärer ")
                         + QStringLiteral("Speicherplatz auf laufwerk ") + place + QStringLiteral(".") + Nl + Nl
                         + QStringLiteral("Error while ") + EnglishVerb + QStringLiteral(" temporary file stream. ")
                         + QStringLiteral("Possibly there is not enough temporary space ") + QStringLiteral("on drive ")
                         + place + QStringLiteral(".");
    return AskAbortRetryIgnore(text);
}

// ---------------------------------------------------------------------------
// Names and the memory-or-disk rule

QString MakeTempFileName(const QString &Folder, const QString &Extension)
{
    static uint32_t lastTick = 0;
    static bool haveTick = false;

    QString ext = TrimControl(Extension);
    if (ext.isEmpty())
        ext = QStringLiteral(".tmp");
    if (!ext.startsWith(QLatin1Char('.')))
        ext.prepend(QLatin1Char('.'));
    QString folder = Folder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');

    uint32_t tick = timeGetTime();
    while (haveTick && tick == lastTick) {
        kls::clock().sleep(10);
        tick = timeGetTime();
    }
    lastTick = tick;
    haveTick = true;

    return folder + QStringLiteral("~kls")
           + QStringLiteral("%1").arg(uint32_t(::getpid()), 8, 16, QLatin1Char('0')).toUpper()
           + QStringLiteral("%1").arg(tick, 8, 16, QLatin1Char('0')).toUpper() + QLatin1Char('~') + ext;
}

bool UseTempFileStore(int Mode, int LimitMB)
{
    if (Mode <= 0)
        return false;
    if (Mode == 1)
        return true;
    TMemoryStatusEx status;
    if (!ReadMemoryStatus(status))
        return true; // unknown: the disk is the safe place
    return int64_t(status.ullAvailPhys / (1024 * 1024)) < int64_t(LimitMB);
}

// ---------------------------------------------------------------------------
// TWavTmpStream

TWavTmpStream::TWavTmpStream(QObject *AOwner)
    : QObject(AOwner)
{
}

TWavTmpStream::~TWavTmpStream()
{
    Close();
}

QString TWavTmpStream::TmpFileName(const QString &BaseName, int FileNr)
{
    const QString ext = ExtractFileExt(BaseName).trimmed().left(63);
    QString stem = BaseName.left(BaseName.size() - ExtractFileExt(BaseName).size());
    if (stem.endsWith(QLatin1Char('~')))
        stem.chop(1);
    stem = stem.trimmed();
    return stem + QLatin1Char('~') + QStringLiteral("%1").arg(FileNr, 2, 16, QLatin1Char('0')).toUpper()
           + QLatin1Char('~') + ext;
}

QString TWavTmpStream::TmpFileName(int FileNr) const
{
    return TmpFileName(FBaseName, FileNr);
}

bool TWavTmpStream::Open(const QString &FileName)
{
    Close();
    FBaseName = FileName.trimmed();
    FMemoryMode = FBaseName.isEmpty();
    if (FMemoryMode) {
        FMemChunks.resize(WavTmpMaxBlocks / MemChunkBlocks);
        FMemHeld.assign(WavTmpMaxBlocks, false);
    }
    return true;
}

void TWavTmpStream::Close()
{
    Clear();
    ReleaseRange();
    FMemChunks.clear();
    FMemChunks.shrink_to_fit();
    FMemHeld.clear();
    FMemHeld.shrink_to_fit();
    StopFlushTimer();
    FMemoryMode = false;
    FBaseName.clear();
}

void TWavTmpStream::Clear()
{
    DropMemBlocks(0);
    for (int i = 0; i < WavTmpMaxFiles; ++i)
        CloseTmpFile(i);
    FHighestWritten = -1;
    std::fill(FRefs.begin(), FRefs.end(), 0u);
    FLive = 0;
    FHighestLive = -1;
    FLowestFree = 0;
}

void TWavTmpStream::Truncate(int FirstFreed)
{
    FirstFreed = std::max(FirstFreed, 0);
    if (FMemoryMode) {
        DropMemBlocks(FirstFreed);
    } else {
        const int fileNr = FirstFreed / WavTmpBlocksPerFile;
        if (fileNr < WavTmpMaxFiles && FFiles[size_t(fileNr)].Handle >= 0) {
            // Should the file not shrink, the dropped blocks only take room:
            // nothing reads a block above the highest one written.
            const off_t size = off_t(FirstFreed % WavTmpBlocksPerFile) * WavTmpBlockBytes;
            if (::ftruncate(FFiles[size_t(fileNr)].Handle, size) != 0 && size == 0)
                CloseTmpFile(fileNr);
        }
        for (int i = fileNr + 1; i < WavTmpMaxFiles; ++i)
            CloseTmpFile(i);
    }
    if (FHighestWritten >= 0 && FirstFreed <= FHighestWritten)
        FHighestWritten = FirstFreed - 1;
}

bool TWavTmpStream::OpenTmpFile(int FileNr)
{
    TTmpFile &file = FFiles[size_t(FileNr)];
    if (file.Handle >= 0)
        return true;
    if (FBaseName.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(TmpFileName(FileNr));
    // Never follow or reuse what someone else placed under our name: an old
    // file of ours is replaced, anything else makes the creation fail.
    const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.constData(), flags, 0600);
    if (fd < 0 && errno == EEXIST) {
        ::unlink(path.constData());
        fd = ::open(path.constData(), flags, 0600);
    }
    if (fd < 0)
        return false;
    // Deleted on close: the system frees the file even after a crash.
    ::unlink(path.constData());
    file.Handle = fd;
    file.Dirty = false;
    return true;
}

void TWavTmpStream::CloseTmpFile(int FileNr)
{
    TTmpFile &file = FFiles[size_t(FileNr)];
    if (file.Handle >= 0)
        ::close(file.Handle);
    file.Handle = -1;
    file.Dirty = false;
}

void TWavTmpStream::FatalAbort()
{
    StopFlushTimer();
    if (OnFatalErrorAbort)
        OnFatalErrorAbort(this);
}

bool TWavTmpStream::ReadTmpBlock(int Physical, TStereoFrame *Buffer)
{
    return ReadTmpFrames(Physical, 0, WavTmpBlockFrames, Buffer);
}

bool TWavTmpStream::ReadTmpFrames(int Physical, int Offset, int Count, TStereoFrame *Buffer, bool RaiseAbort)
{
    const size_t bytes = size_t(Count) * sizeof(TStereoFrame);
    if (FHighestWritten < 0 || Physical < 0 || Physical > FHighestWritten) {
        std::memset(static_cast<void *>(Buffer), 0, bytes);
        return true;
    }
    if (FMemoryMode) {
        if (Physical < int(FMemHeld.size()) && FMemHeld[size_t(Physical)])
            std::memcpy(static_cast<void *>(Buffer), MemBlock(Physical) + Offset, bytes);
        else
            std::memset(static_cast<void *>(Buffer), 0, bytes);
        return true;
    }
    const int fileNr = Physical / WavTmpBlocksPerFile;
    const off_t offset = off_t(Physical % WavTmpBlocksPerFile) * WavTmpBlockBytes + off_t(Offset) * off_t(sizeof(TStereoFrame));
    for (;;) {
        if (OpenTmpFile(fileNr)) {
            size_t done = 0;
            if (PreadAll(FFiles[size_t(fileNr)].Handle, Buffer, bytes, offset, done)) {
                // A block behind the end of a file was never stored: silence.
                std::memset(reinterpret_cast<char *>(Buffer) + done, 0, bytes - done);
                return true;
            }
        }
        const kls::MsgResult answer = TempFileErrorBox(TmpFileName(fileNr), QStringLiteral("Lesen"),
                                                          QStringLiteral("reading"));
        std::memset(static_cast<void *>(Buffer), 0, bytes);
        if (answer == kls::MsgResult::Retry)
            continue;
        if (answer == kls::MsgResult::Ignore)
            return true;
        if (RaiseAbort)
            FatalAbort();
        return false;
    }
}

bool TWavTmpStream::WriteTmpBlock(int Physical, const TStereoFrame *Buffer)
{
    if (Physical < 0 || Physical >= WavTmpMaxBlocks)
        return false;
    bool ok = false;
    if (FMemoryMode) {
        const int chunk = Physical / MemChunkBlocks;
        // The range is made by the writer before any chunk in it is written,
        // so before any is faulted in ahead or read.
        if (chunk > 0)
            ReserveRange();
        const bool fresh = !FMemChunks[size_t(chunk)].Frames();
        TStereoFrame *block = MemBlock(Physical);
        if (block != Buffer)
            std::memcpy(static_cast<void *>(block), Buffer, WavTmpBlockBytes);
        FMemHeld[size_t(Physical)] = true;
        FaultInAhead(chunk, fresh);
        ok = true;
    } else {
        const int fileNr = Physical / WavTmpBlocksPerFile;
        const off_t offset = off_t(Physical % WavTmpBlocksPerFile) * WavTmpBlockBytes;
        for (;;) {
            if (OpenTmpFile(fileNr) && PwriteAll(FFiles[size_t(fileNr)].Handle, Buffer, WavTmpBlockBytes, offset)) {
                FFiles[size_t(fileNr)].Dirty = true;
                StartFlushTimer();
                ok = true;
                break;
            }
            if (FRefuseFailedWrites) {
                FWriteFailed = true;
                return false;
            }
            const kls::MsgResult answer = TempFileErrorBox(TmpFileName(fileNr), QStringLiteral("Schreiben"),
                                                              QStringLiteral("writing"));
            if (answer == kls::MsgResult::Retry)
                continue;
            if (answer == kls::MsgResult::Ignore) {
                ok = true; // the user gave this block up
                break;
            }
            FatalAbort();
            return false;
        }
    }
    if (ok && Physical > FHighestWritten)
        FHighestWritten = Physical;
    return ok;
}

// ---------------------------------------------------------------------------
// Memory blocks

TWavTmpStream::TMemChunk::TMemChunk(TMemChunk &&Other) noexcept
{
    *this = std::move(Other);
}

TWavTmpStream::TMemChunk &TWavTmpStream::TMemChunk::operator=(TMemChunk &&Other) noexcept
{
    if (this != &Other) {
        Unmap();
        FFrames.store(Other.FFrames.exchange(nullptr));
        FState.store(Other.FState.exchange(Unmapped));
        FPlace = std::exchange(Other.FPlace, nullptr);
    }
    return *this;
}

TWavTmpStream::TMemChunk::~TMemChunk()
{
    Unmap();
}

bool TWavTmpStream::TMemChunk::Take()
{
    int state = Unmapped;
    return FState.compare_exchange_strong(state, Mapping, std::memory_order_acq_rel);
}

void TWavTmpStream::TMemChunk::Map(bool Huge)
{
    while (!Frames()) {
        if (Take()) {
            DoMap(Huge);
            return;
        }
        // Another thread maps it now; the system may keep it waiting while
        // a chunk is faulted in.
        FState.wait(Mapping, std::memory_order_acquire);
    }
}

void TWavTmpStream::TMemChunk::MapAhead()
{
    if (Frames() || !Take())
        return;
    try {
        DoMap(true);
    } catch (const std::bad_alloc &) {
        return; // the writer finds out itself, should it get that far
    }
    TWavTmpPrefault::Populate(Frames(), MemChunkBytes);
}

void TWavTmpStream::TMemChunk::DoMap(bool Huge)
{
    if (FPlace) {
        // Inside the store's range, whose pages come on first touch.
        FFrames.store(FPlace, std::memory_order_release);
        FState.store(Mapped, std::memory_order_release);
        FState.notify_all();
        return;
    }
    void *p = MapAligned(MemChunkBytes, 0);
    if (!p) {
        FState.store(Unmapped, std::memory_order_release);
        FState.notify_all();
        throw std::bad_alloc();
    }
    if (Huge)
        ::madvise(p, MemChunkBytes, MADV_HUGEPAGE);
    FFrames.store(static_cast<TStereoFrame *>(p), std::memory_order_release);
    FState.store(Mapped, std::memory_order_release);
    FState.notify_all();
}

void TWavTmpStream::TMemChunk::Unmap()
{
    if (TStereoFrame *frames = FFrames.exchange(nullptr)) {
        if (frames == FPlace)
            ::madvise(frames, MemChunkBytes, MADV_DONTNEED); // the range stays the store's
        else
            ::munmap(frames, MemChunkBytes);
    }
    FState.store(Unmapped, std::memory_order_release);
}

void TWavTmpStream::TMemChunk::SetPlace(TStereoFrame *Place)
{
    Unmap();
    FPlace = Place;
}

void TWavTmpStream::ReserveRange()
{
    if (FRangeTried)
        return;
    FRangeTried = true;
    // Every chunk past the first, aligned to a huge page, so that the system
    // may place huge pages in each. Nothing is taken from the system's memory
    // until a page is touched. A system that counts every mapping against
    // its commit limit would count the whole range, which would soon leave
    // nothing for others: there, and where the system refuses the range, the
    // chunks are mapped one by one.
    if (StrictCommitLimit())
        return;
    const size_t bytes = (FMemChunks.size() - 1) * MemChunkBytes;
    FRange = MapAligned(bytes, MAP_NORESERVE);
    if (!FRange)
        return;
    FRangeBytes = bytes;
    ::madvise(FRange, FRangeBytes, MADV_HUGEPAGE);
    for (size_t c = 1; c < FMemChunks.size(); ++c)
        FMemChunks[c].SetPlace(static_cast<TStereoFrame *>(FRange) + (c - 1) * (MemChunkBytes / sizeof(TStereoFrame)));
}

void TWavTmpStream::ReleaseRange()
{
    for (TMemChunk &chunk : FMemChunks)
        chunk.SetPlace(nullptr);
    if (FRange)
        ::munmap(FRange, FRangeBytes);
    FRange = nullptr;
    FRangeBytes = 0;
    FRangeTried = false;
}

TStereoFrame *TWavTmpStream::MemBlock(int Physical)
{
    TMemChunk &chunk = FMemChunks[size_t(Physical / MemChunkBlocks)];
    // The first chunk keeps small pages: a store of a block or two (the
    // clipboard, an undo entry) would otherwise take a whole huge page.
    chunk.Map(Physical >= MemChunkBlocks);
    return chunk.Frames() + size_t(Physical % MemChunkBlocks) * WavTmpBlockFrames;
}

void TWavTmpStream::FaultInAhead(int Chunk, bool Fresh)
{
    // Only in huge-page chunks: a small store never asks for more.
    if (Chunk < 1)
        return;
    const bool inRow = Chunk >= FAheadFirst && Chunk < FAheadEnd;
    if (!inRow) {
        if (!Fresh)
            return; // memory of before: no page to wait for
        FAheadFirst = Chunk;
        FAheadEnd = Chunk + 1;
    }
    // As far ahead as the writer has come in a row: a store written once a
    // few blocks long takes little more than it needs.
    const int end = std::min(Chunk + 1 + std::min(Chunk - FAheadFirst + 1, MaxChunksAhead), int(FMemChunks.size()));
    // Mapped on the background thread too: mapping waits for the system's
    // memory lock, which a chunk being faulted in holds.
    for (int c = std::max(FAheadEnd, Chunk + 1); c < end; ++c) {
        TMemChunk &chunk = FMemChunks[size_t(c)];
        if (chunk.Taken())
            continue;
        TWavTmpPrefault::Request(this, [&chunk] { chunk.MapAhead(); });
        FAheadQueued = true;
    }
    FAheadEnd = std::max(FAheadEnd, end);
}

void TWavTmpStream::CancelFaultInAhead()
{
    FAheadFirst = FAheadEnd = 0;
    if (!FAheadQueued)
        return;
    TWavTmpPrefault::Cancel(this);
    FAheadQueued = false;
}

void TWavTmpStream::DropMemBlocks(int First)
{
    First = std::max(First, 0);
    // Nothing is faulted in for this store while its chunks go.
    CancelFaultInAhead();
    for (size_t b = size_t(First); b < FMemHeld.size(); ++b)
        FMemHeld[b] = false;
    for (size_t c = size_t((First + MemChunkBlocks - 1) / MemChunkBlocks); c < FMemChunks.size(); ++c)
        FMemChunks[c].Unmap();
}

// ---------------------------------------------------------------------------
// Shared blocks

namespace {

// Free memory blocks kept above the highest block held at least, so that a
// store that shrinks and grows again does not fault in fresh pages each time.
constexpr int KeptFreeBlocks = 64;

} // namespace

int TWavTmpStream::RefCount(int Physical) const
{
    return Physical >= 0 && Physical < WavTmpMaxBlocks ? int(FRefs[size_t(Physical)]) : 0;
}

int TWavTmpStream::AllocBlock()
{
    for (int p = FLowestFree; p < WavTmpMaxBlocks; ++p) {
        if (FRefs[size_t(p)] == 0) {
            FRefs[size_t(p)] = 1;
            ++FLive;
            FLowestFree = p + 1;
            FHighestLive = std::max(FHighestLive, p);
            return p;
        }
    }
    FLowestFree = WavTmpMaxBlocks;
    return -1;
}

void TWavTmpStream::AddRef(int Physical)
{
    if (Physical >= 0 && Physical < WavTmpMaxBlocks && FRefs[size_t(Physical)] > 0)
        ++FRefs[size_t(Physical)];
}

void TWavTmpStream::Release(int Physical)
{
    if (Physical < 0 || Physical >= WavTmpMaxBlocks || FRefs[size_t(Physical)] == 0)
        return;
    if (--FRefs[size_t(Physical)] > 0)
        return;
    --FLive;
    FLowestFree = std::min(FLowestFree, Physical);
    if (Physical != FHighestLive) {
        // The disk space of a free block in the middle goes back at once;
        // the block is written whole before it is read again.
        const int fileNr = Physical / WavTmpBlocksPerFile;
        if (!FMemoryMode && Physical <= FHighestWritten && FFiles[size_t(fileNr)].Handle >= 0)
            ::fallocate(FFiles[size_t(fileNr)].Handle, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                        off_t(Physical % WavTmpBlocksPerFile) * WavTmpBlockBytes, WavTmpBlockBytes);
        return;
    }
    int highest = Physical - 1;
    while (highest >= 0 && FRefs[size_t(highest)] == 0)
        --highest;
    FHighestLive = highest;
    GiveBackAbove(highest);
}

void TWavTmpStream::GiveBackAbove(int Highest)
{
    if (FMemoryMode) {
        // As many as are held stay too: a filter that rewrites the whole
        // document while the frames of before are kept finds its memory
        // ready the next time instead of faulting it in again.
        const int keep = std::max(KeptFreeBlocks, FLive);
        if (Highest + 1 + keep <= FHighestWritten)
            DropMemBlocks(Highest + 1 + keep);
        return;
    }
    // The files shrink to the blocks still held.
    if (Highest + 1 <= FHighestWritten)
        Truncate(Highest + 1);
}

int64_t TWavTmpStream::FileBytes() const
{
    int64_t bytes = 0;
    for (const TTmpFile &file : FFiles) {
        struct stat info;
        if (file.Handle >= 0 && ::fstat(file.Handle, &info) == 0)
            bytes += int64_t(info.st_blocks) * 512;
    }
    return bytes;
}

int TWavTmpStream::MemoryBlocks() const
{
    return int(std::count(FMemHeld.begin(), FMemHeld.end(), true));
}

int64_t TWavTmpStream::MappedBytes() const
{
    return int64_t(std::count_if(FMemChunks.begin(), FMemChunks.end(), [](const TMemChunk &C) { return C.Frames(); }))
           * int64_t(MemChunkBytes);
}

void TWavTmpStream::StartFlushTimer()
{
    if (FFlushTimer)
        return;
    FFlushTimer = new QTimer(this);
    FFlushTimer->setInterval(3000);
    FLastFlushed = 0;
    connect(FFlushTimer, &QTimer::timeout, this, [this] { FlushTmpFilesTimer(); });
    FFlushTimer->start();
}

void TWavTmpStream::StopFlushTimer()
{
    if (!FFlushTimer)
        return;
    // May run inside the timer's own tick, so the timer goes once that returns.
    FFlushTimer->stop();
    FFlushTimer->deleteLater();
    FFlushTimer = nullptr;
}

void TWavTmpStream::FlushTmpFilesTimer()
{
    int fileNr = FLastFlushed;
    for (int step = 0; step < WavTmpMaxFiles + 1; ++step) {
        fileNr = (fileNr + 1) % WavTmpMaxFiles;
        TTmpFile &file = FFiles[size_t(fileNr)];
        if (file.Handle < 0 || !file.Dirty)
            continue;
        for (;;) {
            if (::fdatasync(file.Handle) == 0)
                break;
            // The data did not reach the disk: the same choice as a failed write.
            const kls::MsgResult answer = TempFileErrorBox(TmpFileName(fileNr), QStringLiteral("Schreiben"),
                                                              QStringLiteral("writing"));
            if (answer == kls::MsgResult::Retry)
                continue;
            if (answer == kls::MsgResult::Abort) {
                FatalAbort();
                return;
            }
            break;
        }
        file.Dirty = false;
        FLastFlushed = fileNr;
        return;
    }
    StopFlushTimer();
}
