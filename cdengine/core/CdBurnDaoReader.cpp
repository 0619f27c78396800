/*
 * Lays the disc out as a table with one entry a sector, naming the stream and the byte offset that
 * supply it, and reads by looking sectors up there. The table is built once, at construction, so
 * later changes to the tracks do not show in it. It keeps plain pointers to the tracks, which must
 * outlive the reader.
 */
#include "cdengine/core/CdBurnDaoReader.h"

#include "cdengine/core/SCSIUtils.h"
#include "cdengine/core/CdBurnTrack.h"

#include <cmath>
#include <cstring>

TCDBurnDAOReader::TCDBurnDAOReader(TCDBurnAudioTracks &Tracks) : FTracks(Tracks) { BuildMap(); }

void TCDBurnDAOReader::BuildMap()
{
    FSectorSize = FTracks.Count() > 0 ? FTracks.Get(0)->SectorSize() : SectorSizeOfType(0);
    // With 2352-byte sectors this is 150, two seconds; it replaces the first track's own pause.
    const int leading = 352800 / FSectorSize;
    FMap.clear();
    FSpans.clear();
    for (int j = 0; j < FTracks.Count(); ++j) {
        TCDBurnAudioTrack *track = FTracks.Get(j);
        const int pause = j == 0 ? leading : track->PauseSectors();
        const int audio = track->SectorCount();
        // Recorded before the track's sectors are pushed, so First is where its pause begins.
        FSpans.push_back({int(FMap.size()), pause + audio, pause});
        for (int k = 0; k < pause; ++k)
            FMap.push_back({&FZero, 0, j});
        for (int k = 0; k < audio; ++k)
            FMap.push_back({track, int64_t(k) * FSectorSize, j});
    }
    FTotalSectors = int(FMap.size());
}

int64_t TCDBurnDAOReader::Seek(int64_t Offset, int Origin)
{
    if (Origin == 1)
        return FPosition;
    FPosition = Origin == 2 ? GetSize() + Offset : Offset;
    return FPosition;
}

int64_t TCDBurnDAOReader::Read(void *Buffer, int64_t Count)
{
    auto *out = static_cast<uint8_t *>(Buffer);
    const int sectors = int(Count / FSectorSize);
    int sector = int(FPosition / FSectorSize);
    for (int i = 0; i < sectors; ++i, ++sector, out += FSectorSize) {
        // Sectors before or behind the disc read as zeros instead of ending the read.
        if (sector < 0 || sector >= int(FMap.size())) {
            std::memset(out, 0, size_t(FSectorSize));
            continue;
        }
        const MapEntry &e = FMap[size_t(sector)];
        e.Stream->Seek(e.Offset, 0);
        e.Stream->Read(out, FSectorSize);
    }
    FPosition += int64_t(sectors) * FSectorSize;
    return Count;
}

int TCDBurnDAOReader::TrackOfSector(int Sector) const
{
    return Sector >= 0 && Sector < int(FMap.size()) ? FMap[size_t(Sector)].Track : -1;
}

int TCDBurnDAOReader::TrackPercent(int Sector) const
{
    const int t = TrackOfSector(Sector);
    if (t < 0 || FSpans[size_t(t)].Count <= 0)
        return 0;
    // The pause counts as part of the track: with 150 pause and 1350 audio sectors, the first
    // audio sector is already at 150 / 1500, 10 percent.
    return int(std::lrint(double(Sector - FSpans[size_t(t)].First) / FSpans[size_t(t)].Count * 100.0));
}

int TCDBurnDAOReader::TrackStart(int Track) const
{
    if (Track < 0 || Track >= int(FSpans.size()))
        return -1;
    return FSpans[size_t(Track)].First + FSpans[size_t(Track)].Pause;
}
