#pragma once
// One track of the track processor: its range in the recording (or its own
// source file in files mode), its processing settings and its filter chain;
// and the time grid that track boundaries keep (a start on a multiple of
// rate / grid frames, a stop one frame before such a multiple).

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct TTrackProcessorOptions;

struct TTrackProcessorFilterEntry {
    QString Name;
    QString UserProfile;
    int NumTimes = 1;
};

struct TTrackProcessorTrack {
    QString FileName;    // files mode: the track's source file
    QString FileNameOut; // the track's file-name template
    int32_t Start = 0;
    int32_t Stop = 0; // inclusive
    int32_t StartVolume = 80;
    int32_t FinalVolume = 95;
    bool UseFilters = true;
    bool StartScale = false;
    bool FinalScale = false;
    bool MeanScale = false;
    bool MaintainStereoRatio = true;
    bool HumanScale = false;
    std::vector<TTrackProcessorFilterEntry> Filters;
};

using TTrackProcessorTrackPtr = std::unique_ptr<TTrackProcessorTrack>;

// A new track: a copy of Source's file, range, volume settings and chain, or
// without Source the defaults of Options (the first NumFilter chain entries).
TTrackProcessorTrackPtr InitTrack(const TTrackProcessorTrack *Source, const TTrackProcessorOptions &Options);

// Every start and every stop + 1 lies on the grid.
bool TracksOnTimeGrid(const std::vector<TTrackProcessorTrackPtr> &Tracks, int Rate, int Grid);
// Starts snapped down, stops to one frame before the grid point at or below
// stop + 1.
void SnapTracksToTimeGrid(std::vector<TTrackProcessorTrackPtr> &Tracks, int Rate, int Grid);
