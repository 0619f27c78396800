/*
 * Presents the audio of a CD as one run of stereo frames, fetched from the drive in blocks of
 * whole sectors. Open picks a drive, takes the length from the table of contents and sizes the
 * blocks; ReadSamples then pulls frames out of the current block and calls Seek or ReadBlock when
 * it needs another. Positioning just sets a flag or an offset, so the drive is not touched until
 * samples are wanted. The drive list is shared by the loaders of the process and can be dropped at
 * any time, which is why a loader keeps a drive index and asks Drives() anew for each use.
 */
#include "wavedata/core/cd/WavLoadScsiCD.h"

#include <algorithm>
#include <cstring>

namespace {

// 588 frames of two values, so 1176 16-bit values or 2352 bytes per sector.
constexpr int ValuesPerSector = TWavLoadScsiCD::FramesPerSector * 2;
constexpr int CacheFrames = 441000; // about ten seconds

// One drive list for every loader of the process; it goes with the last
// cache block, so a later use lists the drives afresh.
std::unique_ptr<TScsiCDDrives> SharedDrives;
// Cache blocks alive across the loaders of the process; the destructor that brings it to 0 frees
// SharedDrives.
int LiveBlocks = 0;
bool NativeLayer = true;

TScsiCDDrives &Drives()
{
    if (!SharedDrives)
        SharedDrives = std::make_unique<TScsiCDDrives>();
    return *SharedDrives;
}

} // namespace

// The samples start uninitialised: ReadBlock either fills the whole block or drops it before it
// can become current.
TWavLoadScsiCache::TWavLoadScsiCache(int AStartSector, int ACount)
    : StartSector(AStartSector), Count(ACount), Data(new int16_t[size_t(ACount)])
{
    ++LiveBlocks;
}

// References and drive pointers taken from Drives() are dangling once the last block has gone.
TWavLoadScsiCache::~TWavLoadScsiCache()
{
    if (--LiveBlocks == 0)
        SharedDrives.reset();
}

// The table object is a QObject child of the loader, so Qt deletes it with its parent.
TWavLoadScsiCD::TWavLoadScsiCD(QObject *AOwner) : TWavLoad(AOwner), FTOC(new TScsiCDTOC(this)) { SetCDFormat(); }

void TWavLoadScsiCD::SetCDFormat()
{
    FStereo = true;
    FBitsPerSample = 16;
    FFrequency = 44100;
    FBlockAlign = 4;
}

// The qualified call keeps to this class's Close, as virtual dispatch no longer reaches further
// down during destruction.
TWavLoadScsiCD::~TWavLoadScsiCD() { TWavLoadScsiCD::Close(); }

void TWavLoadScsiCD::ForgetDrives() { SharedDrives.reset(); }

bool TWavLoadScsiCD::Open(const QString &FileName)
{
    // Blocks of a disc read before must not answer for this one.
    FreeBlocks();
    // FreeBlocks has to come before Drives() below: freeing the last block drops the shared list
    // and would leave the reference dangling.
    FDriveIndex = -1;
    FLastError = TWavError::None;
    TScsiCDDrives &drives = Drives();
    int index = -1;
    // A single drive is taken whatever the name says. With several, the first whose product text
    // occurs in the name wins, ignoring case, so of two identical models the earlier one is
    // opened.
    if (drives.Count() == 1) {
        index = 0;
    } else {
        const QString name = FileName.toUpper();
        for (int i = 0; i < drives.Count() && index < 0; ++i)
            if (!drives.Product(i).isEmpty() && name.contains(drives.Product(i).toUpper()))
                index = i;
    }
    if (index < 0) {
        FLastError = TWavError::FileOpen;
        return false;
    }
    FDriveIndex = index;
    SetCDFormat();
    FFileName = FileName;
    FFramePos = 0;
    FSector = 0;
    FSeekPending = true;
    TScsiCDDrive *drive = drives.Drives(index);
    TScsiCDTOCData &toc = FTOC->TOC;
    // Without a whole table ending in the lead-out the disc's length is unknown.
    if (drive->ReadTOC(toc) != 0 || toc.Count < 2 || toc.Entries[size_t(toc.Count - 1)].Track != 0xAA) {
        toc = TScsiCDTOCData{};
        FNumSamples = 0;
    } else {
        // The lead-out's address is the disc's length in sectors: a lead-out at 1000 gives 588000
        // frames.
        FNumSamples = int64_t(std::max(0, toc.Entries[size_t(toc.Count - 1)].Lba)) * FramesPerSector;
    }
    if (FNumSamples == 0) {
        // The error is stored after Close, so that nothing Close does can replace it.
        Close();
        FLastError = TWavError::Format;
        return false;
    }
    const int kib = drive->GetBufferSize();
    FSectorsPerRead = std::max(1, kib / TScsiCDDrive::SectorBytes);
    // With one sector per read this is 441000 / 588 = 750 blocks; larger reads get proportionally
    // fewer, and at least one block remains.
    FMaxBlocks = std::max(1, CacheFrames / (FSectorsPerRead * FramesPerSector));
    return true;
}

void TWavLoadScsiCD::Close()
{
    FDriveIndex = -1;
    FFileName.clear();
    FSector = 0;
    FSeekPending = true;
    FNumSamples = 0;
    FreeBlocks();
    TWavLoad::Close();
}

void TWavLoadScsiCD::FreeBlocks()
{
    // FBlock points into FBlocks and FBlockIndex holds its iterators, so all three are cleared
    // together.
    FBlock = nullptr;
    FBlockSize = 0;
    FBlockOffset = 0;
    FBlockIndex.clear();
    FBlocks.clear();
}

TWavLoad *TWavLoadScsiCD::Clone(QObject *AOwner)
{
    // The twin's volume goes through SetVolume so that its FScaled agrees with FVolume.
    auto *twin = static_cast<TWavLoadScsiCD *>(CloneLoader(*this, AOwner));
    if (twin)
        twin->SetVolume(FVolume);
    return twin;
}

void TWavLoadScsiCD::SetPosition(int64_t Frame)
{
    // With 4 sectors per read a block spans 2352 frames: frame 5000 lies in the block at sector 8,
    // 296 frames in, so the offset becomes 592 values.
    FFramePos = Frame;
    const int64_t span = int64_t(FSectorsPerRead) * FramesPerSector;
    // FSector already names the block after the current one: the frame must
    // lie in the block held now to be taken from it.
    if (!FBlock || FSectorsPerRead * (Frame / span) != FBlock->StartSector)
        FSeekPending = true;
    else
        FBlockOffset = int((Frame % span) * 2);
}

void TWavLoadScsiCD::SetSector(int Value) { SetPosition(int64_t(Value) * FramesPerSector); }

void TWavLoadScsiCD::Seek()
{
    // The flag is cleared even if the read fails; ReadSamples sets it again in that case. FSector
    // is rounded down to a block boundary, which keeps the cache keys multiples of
    // FSectorsPerRead.
    FSeekPending = false;
    const int64_t span = int64_t(FSectorsPerRead) * FramesPerSector;
    FSector = int(FSectorsPerRead * (FFramePos / span));
    if (ReadBlock())
        FBlockOffset = int((FFramePos % span) * 2);
}

bool TWavLoadScsiCD::ReadBlock()
{
    // Cleared first, so that each failing exit leaves no current block. On success FSector moves
    // on to the following block, ready for sequential reading.
    FBlock = nullptr;
    FBlockSize = 0;
    FBlockOffset = 0;
    if (FDriveIndex < 0)
        return false;
    const auto found = FBlockIndex.find(FSector);
    if (found != FBlockIndex.end()) {
        // Splicing moves the list node without copying it, so the iterator held in FBlockIndex
        // stays valid.
        FBlocks.splice(FBlocks.begin(), FBlocks, found->second);
        FBlock = FBlocks.front().get();
        FBlockSize = FBlock->Count;
        FSector += FSectorsPerRead;
        return true;
    }
    if (int(FBlocks.size()) < FMaxBlocks) {
        FBlocks.push_front(std::make_unique<TWavLoadScsiCache>(FSector, FSectorsPerRead * ValuesPerSector));
    } else {
        // The cache is full: the least recently used block moves to the front and is reused. Its
        // old key must be erased before StartSector is overwritten, or the index would still offer
        // it for the old sector.
        FBlocks.splice(FBlocks.begin(), FBlocks, std::prev(FBlocks.end()));
        FBlockIndex.erase(FBlocks.front()->StartSector);
        FBlocks.front()->StartSector = FSector;
    }
    FBlockIndex[FSector] = FBlocks.begin();
    TWavLoadScsiCache *block = FBlocks.front().get();
    // The last block of the disc ends at the lead-out.
    const int leadOut = int(FNumSamples / FramesPerSector);
    // With the lead-out at 1002 and 4 sectors per read, the block at 1000 asks the drive for 2
    // sectors and the other 2 are zeroed below.
    const int sectors = std::clamp(leadOut - FSector, 1, FSectorsPerRead);
    TScsiCDDrive *drive = Drives().Drives(FDriveIndex);
    if (!drive || !drive->ReadCD(FSector, sectors, block->Count * 2, reinterpret_cast<uint8_t *>(block->Data.get()))) {
        // What the drive did not deliver is no audio: the block is dropped.
        FBlockIndex.erase(FSector);
        // Dropping the last live block also frees the drive list, so drive must not be used after
        // this.
        FBlocks.pop_front();
        return false;
    }
    if (sectors < FSectorsPerRead)
        std::memset(block->Data.get() + sectors * ValuesPerSector, 0,
                    size_t(FSectorsPerRead - sectors) * ValuesPerSector * 2);
    FBlock = block;
    FBlockSize = block->Count;
    FSector += FSectorsPerRead;
    return true;
}

int TWavLoadScsiCD::ReadSamples(TStereoFrame *Frames, int Count)
{
    // The request is cut at the end of the disc; at or past the end the answer is 0, not an error.
    const int64_t n64 = std::min<int64_t>(Count, FNumSamples - FFramePos);
    if (n64 <= 0)
        return 0;
    const int n = int(n64);
    const int64_t first = FFramePos;
    int done = 0;
    while (done < n) {
        if (FSeekPending)
            Seek();
        else if (FBlockOffset >= FBlockSize)
            ReadBlock();
        if (!FBlock) {
            FLastError = TWavError::Read;
            // The position goes back to where the call began, so a retry starts at the same frame.
            // Frames already copied to the output stay there but are not counted.
            FFramePos = first;
            FSeekPending = true;
            return -1;
        }
        // Offsets count single values and take counts frames, hence the division by 2 here and the
        // doubling below.
        const int take = std::min(n - done, (FBlockSize - FBlockOffset) / 2);
        const int16_t *v = FBlock->Data.get() + FBlockOffset;
        TStereoFrame *out = Frames + done;
        if (FScaled) {
            for (int i = 0; i < take; ++i)
                out[i] = MakeStereo(SmallIntToFloat(v[2 * i]) * FVolume, SmallIntToFloat(v[2 * i + 1]) * FVolume);
        } else {
            for (int i = 0; i < take; ++i)
                out[i] = MakeStereo(SmallIntToFloat(v[2 * i]), SmallIntToFloat(v[2 * i + 1]));
        }
        FBlockOffset += take * 2;
        FFramePos += take;
        done += take;
    }
    return n;
}

void TWavLoadScsiCD::ReadSample(TStereoFrame &Frame)
{
    // Both the end of the disc and a read error give a silent frame.
    if (ReadSamples(&Frame, 1) != 1)
        Frame = MakeStereo(0.0f, 0.0f);
}

int TWavLoadScsiCD::GetTrackCount() const
{
    if (FDriveIndex < 0 || FTOC->TOC.Count <= 0)
        return 0;
    // The lead-out is the last entry and is not a track.
    return FTOC->TOC.Count - 1;
}

void TWavLoadScsiCD::GetTrackExtent(int Track, TCDTrackInfo &Info) const
{
    Info = TCDTrackInfo{};
    if (FDriveIndex < 0 || Track < 0 || Track >= GetTrackCount())
        return;
    const auto &e = FTOC->TOC.Entries;
    Info.StartSector = e[size_t(Track)].Lba;
    // A track ends where the next entry starts; for the last track that is the lead-out. Starts of
    // 0 and 20000 with a lead-out at 50000 give track 1 a length of 30000 sectors, or 17640000
    // frames.
    Info.SectorCount = e[size_t(Track) + 1].Lba - Info.StartSector;
    Info.StartSample = Info.StartSector * FramesPerSector;
    Info.SampleCount = Info.SectorCount * FramesPerSector;
}

void TWavLoadScsiCD::SetVolume(float Value)
{
    // NaN fails the comparison and becomes 0. From 0.999 upwards the samples pass through without
    // the multiplication.
    FVolume = Value >= 0.0f ? std::min(Value, 1.0f) : 0.0f;
    FScaled = FVolume < 0.999f;
}

int TWavLoadScsiCD::GetDriveCount() { return Drives().Count(); }

void TWavLoadScsiCD::GetDriveName(int Drive, QString &Name)
{
    TScsiCDDrives &drives = Drives();
    Name = (drives.Vendor(Drive) + QLatin1Char(' ') + drives.Product(Drive)).trimmed();
    // A drive that reports neither vendor nor product is named by its index, such as CDROM[0].
    if (Name.isEmpty())
        Name = QStringLiteral("CDROM[%1]").arg(Drive);
}

void TWavLoadScsiCD::OpenTray(int Drive)
{
    if (TScsiCDDrive *d = Drives().Drives(Drive < 0 ? FDriveIndex : Drive))
        d->Eject(true);
}

void TWavLoadScsiCD::CloseTray(int Drive)
{
    if (TScsiCDDrive *d = Drives().Drives(Drive < 0 ? FDriveIndex : Drive))
        d->Load(true);
}

bool TWavLoadScsiCD::AspiAvailable() { return ::AspiAvailable(); }

void TWavLoadScsiCD::GetAspiLibraryName(QString &Name) { Name = ::AspiLibraryName(); }

bool TWavLoadScsiCD::GetASPINativeNTLib() const { return NativeLayer; }

void TWavLoadScsiCD::SetASPINativeNTLib(bool Value)
{
    // The flag is common to the loaders of the process; a change drops the list so that the next
    // use builds it again.
    if (Value != NativeLayer) {
        NativeLayer = Value;
        SharedDrives.reset();
    }
}
