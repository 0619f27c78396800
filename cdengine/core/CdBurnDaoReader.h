#pragma once
// The whole disc of a disc-at-once burn as one stream of sectors, from the
// first pregap (LBA -150) to the lead-out, which follows the last track's
// audio at once: pauses come from a zero stream, audio from the tracks. It
// agrees with the cue sheet of the same tracks sector for sector.

#include "cdengine/core/CdBurnStream.h"

#include <vector>

class TCDBurnAudioTracks;

class TCDBurnDAOReader : public TCDBurnStream {
public:
    explicit TCDBurnDAOReader(TCDBurnAudioTracks &Tracks);

    int SectorSize() const { return FSectorSize; }
    int TotalSectors() const { return FTotalSectors; }
    int64_t GetSize() override { return int64_t(FTotalSectors) * FSectorSize; }
    int64_t Seek(int64_t Offset, int Origin) override;
    // Whole sectors only; the count asked is returned.
    int64_t Read(void *Buffer, int64_t Count) override;

    // The track (from 0) a sector belongs to; -1 outside the map.
    int TrackOfSector(int Sector) const;
    // How far into its track a sector is, in percent; 0 outside the map.
    int TrackPercent(int Sector) const;
    // The sector where a track's audio (its index 1) starts, behind its
    // pause; -1 for no such track.
    int TrackStart(int Track) const;

private:
    struct MapEntry {
        TCDBurnStream *Stream;
        int64_t Offset;
        int Track;
    };
    struct Span {
        int First;
        int Count;
        int Pause;
    };
    void BuildMap();

    TCDBurnAudioTracks &FTracks;
    int FSectorSize = 2352;
    TZeroStream FZero;
    std::vector<MapEntry> FMap;
    std::vector<Span> FSpans;
    int FTotalSectors = 0;
    int64_t FPosition = 0;
};
