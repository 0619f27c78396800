#pragma once
// The track marks of a document as the editor edits them: frame ranges
// (start and stop inclusive) numbered from 1, with new and moved boundaries
// on the time grid (a start on a multiple of rate / grid frames, a stop one
// frame before such a multiple). The editor's track mode and its own track
// split share these rules; the view only mirrors the list. The track
// processor maps its own track records to TEditorTrackMark.

#include <cstdint>
#include <vector>

// S snapped down to the grid of TimeGrid divisions per second (a fraction
// of frames each); S itself when TimeGrid is 0 or less. The editor's range
// edits and the track processor's boundaries share it.
int32_t SnapToTimeGrid(int32_t S, int Frequency, int TimeGrid);

struct TEditorTrackMark {
    int32_t Start = -1;
    int32_t Stop = -1;
    bool operator==(const TEditorTrackMark &) const = default;
};

class TEditorTrackList {
public:
    // Grid divisions per second; 0 or no rate: no snapping.
    void SetGrid(int Frequency, int TimeGrid);
    int32_t Snap(int32_t Frame) const;

    int Count() const { return int(FMarks.size()); }
    // (-1, -1) when Index is out of range.
    TEditorTrackMark Get(int Index) const;
    void Set(int Index, int32_t Start, int32_t Stop);
    // New marks are (-1, -1).
    void SetCount(int Count);
    void Clear() { FMarks.clear(); }
    // The following marks move down one place; false when out of range.
    bool Delete(int Index);
    const std::vector<TEditorTrackMark> &Marks() const { return FMarks; }

    // The first mark whose range holds P; 0 when none.
    int IndexAt(int32_t P) const;
    // Splits the first mark with Start < P < Stop into (Start, P - 1) and
    // (P, Stop); the number of the first part, 0 when no mark holds P
    // strictly.
    int SplitAt(int32_t P);
    // A new mark that starts (or, AsStop, ends before) P, reaching to its
    // neighbours, to frame 0 or to the grid-snapped document end; its
    // number, 0 when a mark already holds P.
    int AddAt(int32_t P, bool AsStop, int32_t NumSamples);
    // Moves the start of the first mark that holds C or starts after it to
    // C; its number, 0 when none.
    int MoveStartTo(int32_t C);
    // Moves the stop of the last mark that holds C or ends before it to
    // C - 1; its number, 0 when none.
    int MoveStopTo(int32_t C);
    // A range the user chose for mark Current, kept between its neighbours
    // and put on the grid; a range shorter than 2 frames gives the mark's own.
    TEditorTrackMark LimitToNeighbours(int Current, int32_t Start, int32_t Stop) const;
    // Some mark's stop does not lie before the next mark's start.
    bool Overlapping() const;

private:
    std::vector<TEditorTrackMark> FMarks;
    int FFrequency = 0;
    int FTimeGrid = 0;
};
