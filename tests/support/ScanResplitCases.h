#pragma once
// Settings for splitting the five-tone test recording again on its stored
// levels, and the number of tracks each must give. The single track
// processor's scan and the batch scan window share them, as they share the
// splitting itself.

struct TScanResplitCase {
    int PauseMs, MinTrackLenS, TriggerDB;
    int Tracks;
};

inline constexpr TScanResplitCase ScanResplitCases[] = {
    {3000, 1, -50, 1}, // the pauses are too short now
    {1000, 1, -50, 5}, // back again
    {1000, 1, -5, 0},  // nothing is loud enough
    {1000, 9, -50, 3}, // 0-12 s, 12-24 s, and the rest at the end
};
