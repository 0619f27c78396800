#include "trackproc/core/KlsTrackProcessorTrack.h"

#include "trackproc/core/KlsTrackProcessorOptions.h"

#include "editor/core/EditorTrackList.h"

#include <algorithm>
#include <cmath>

TTrackProcessorTrackPtr InitTrack(const TTrackProcessorTrack *Source, const TTrackProcessorOptions &Options)
{
    auto track = std::make_unique<TTrackProcessorTrack>();
    if (Source) {
        track->FileName = Source->FileName;
        track->Start = Source->Start;
        track->Stop = Source->Stop;
        track->UseFilters = Source->UseFilters;
        track->StartVolume = Source->StartVolume;
        track->FinalVolume = Source->FinalVolume;
        track->StartScale = Source->StartScale;
        track->FinalScale = Source->FinalScale;
        track->MeanScale = Source->MeanScale;
        track->MaintainStereoRatio = Source->MaintainStereoRatio;
        track->HumanScale = Source->HumanScale;
        track->Filters = Source->Filters;
        return track;
    }
    track->UseFilters = Options.UseFilters;
    track->StartVolume = Options.StartVolume;
    track->FinalVolume = Options.FinalVolume;
    track->StartScale = Options.StartScale;
    track->FinalScale = Options.FinalScale;
    track->MeanScale = Options.MeanScale;
    track->MaintainStereoRatio = Options.MaintainStereoRatio;
    track->HumanScale = Options.HumanScale;
    const int n = std::clamp(Options.NumFilter, 0, TrackProcessorMaxFilters);
    for (int i = 0; i < n; ++i)
        track->Filters.push_back({Options.Filters[size_t(i)], Options.FilterUserProfiles[size_t(i)],
                                  Options.FilterNumTimes[size_t(i)]});
    return track;
}

bool TracksOnTimeGrid(const std::vector<TTrackProcessorTrackPtr> &Tracks, int Rate, int Grid)
{
    return std::all_of(Tracks.begin(), Tracks.end(), [&](const TTrackProcessorTrackPtr &T) {
        return !T || (T->Start == SnapToTimeGrid(T->Start, Rate, Grid)
                      && T->Stop + 1 == SnapToTimeGrid(T->Stop + 1, Rate, Grid));
    });
}

void SnapTracksToTimeGrid(std::vector<TTrackProcessorTrackPtr> &Tracks, int Rate, int Grid)
{
    for (TTrackProcessorTrackPtr &t : Tracks)
        if (t) {
            t->Start = SnapToTimeGrid(t->Start, Rate, Grid);
            t->Stop = SnapToTimeGrid(t->Stop + 1, Rate, Grid) - 1;
        }
}
