/*
 * Edits a list of frame ranges by snapping the given position, finding the mark there and moving
 * an edge or inserting a mark. TrackAt finds the mark to change, and TrackAfter gives the insert
 * position that keeps the list ascending, on which the neighbour lookups rely. SetFile has to come
 * first, because the file's length bounds the last mark and the rate and grid drive the snapping.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackMarks.h"

#include "editor/core/EditorTrackList.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"

#include <algorithm>

void TTrackProcessorBatchTrackMarks::SetFile(int32_t Frames, int Frequency, int Grid)
{
    FFrames = Frames;
    FFrequency = Frequency;
    FGrid = Grid;
}

int TTrackProcessorBatchTrackMarks::TrackAt(int32_t Frame) const
{
    for (size_t i = 0; i < Marks.size(); ++i)
        if (Marks[i].Start <= Frame && Frame <= Marks[i].End)
            return int(i);
    return -1;
}

// The result doubles as an insert position; with no later mark it is the list's size, which
// appends.
int TTrackProcessorBatchTrackMarks::TrackAfter(int32_t Frame) const
{
    for (size_t i = 0; i < Marks.size(); ++i)
        if (Marks[i].Start > Frame)
            return int(i);
    return int(Marks.size());
}

int32_t TTrackProcessorBatchTrackMarks::SnapStart(int32_t Frame) const
{
    return SnapToTimeGrid(Frame, FFrequency, FGrid);
}

int32_t TTrackProcessorBatchTrackMarks::SnapEnd(int32_t Frame) const
{
    // The limit passed is the last frame's index, or -1 while no length is set.
    return SnapStopToTimeGrid(Frame, FFrequency, FGrid, FFrames > 0 ? FFrames - 1 : -1);
}

void TTrackProcessorBatchTrackMarks::SnapMark(TMark &M) const
{
    M.Start = SnapStart(M.Start);
    M.End = SnapEnd(M.End);
}

int TTrackProcessorBatchTrackMarks::SetStartAt(int32_t Cursor)
{
    const int32_t p = SnapStart(Cursor);
    const int a = TrackAt(p);
    if (a >= 0) {
        Marks[size_t(a)].Start = p;
        return a;
    }
    const int b = TrackAfter(p);
    // The new mark fills the gap up to the next one. At 44100 and grid 75 a step is 588 frames:
    // with a mark at 5880 to 11759, a start at 1176 gives 1176 to 5879.
    TMark m{p, b < int(Marks.size()) ? Marks[size_t(b)].Start - 1 : FFrames - 1};
    SnapMark(m);
    Marks.insert(Marks.begin() + b, m);
    return b;
}

int TTrackProcessorBatchTrackMarks::SetEndAt(int32_t Cursor)
{
    const int32_t p = SnapEnd(Cursor);
    const int a = TrackAt(p);
    if (a >= 0) {
        Marks[size_t(a)].End = p;
        return a;
    }
    const int b = TrackAfter(p);
    // Starts right behind the previous mark, or at frame 0 without one: after a mark ending at
    // 11759, an end at 17639 gives 11760 to 17639.
    TMark m{b > 0 ? Marks[size_t(b - 1)].End + 1 : 0, p};
    SnapMark(m);
    Marks.insert(Marks.begin() + b, m);
    return b;
}

int TTrackProcessorBatchTrackMarks::SplitAt(int32_t Cursor)
{
    const int32_t p = SnapStart(Cursor);
    const int a = TrackAt(p);
    // A split at a mark's own start would leave an empty first half.
    if (a < 0 || p <= Marks[size_t(a)].Start)
        return -1;
    // The second half must take the old end before the next line overwrites it. Splitting 0 to
    // 11759 at 5880 gives 0 to 5879 and 5880 to 11759.
    TMark second{p, Marks[size_t(a)].End};
    Marks[size_t(a)].End = p - 1;
    SnapMark(Marks[size_t(a)]);
    SnapMark(second);
    Marks.insert(Marks.begin() + a + 1, second);
    return a + 1;
}

bool TTrackProcessorBatchTrackMarks::DragEnd(int Index, int32_t Frame)
{
    if (Index < 0 || Index >= int(Marks.size()))
        return false;
    // f is the frame after the new end, which is why it is snapped as a start and reduced by one
    // when stored. Limited to the next mark's start, it lets marks touch but not overlap.
    int32_t f = SnapStart(Frame);
    if (Index + 1 < int(Marks.size()))
        f = std::min(f, Marks[size_t(Index) + 1].Start);
    else if (f >= SnapStart(FFrames))
        f = FFrames; // up to the file's last frame

    TMark &m = Marks[size_t(Index)];
    // Refuses an end that is not behind the start, so a dragged mark keeps at least two frames; an
    // unchanged end reports no move.
    if (!(m.Start < f - 1) || m.End == f - 1)
        return false;
    m.End = f - 1;
    return true;
}

bool TTrackProcessorBatchTrackMarks::DragStart(int Index, int32_t Frame)
{
    if (Index < 0 || Index >= int(Marks.size()))
        return false;
    int32_t f = SnapStart(Frame);
    // Marks include their end frame, so the earliest start allowed is one frame after the previous
    // end.
    if (Index > 0 && f <= Marks[size_t(Index) - 1].End)
        f = Marks[size_t(Index) - 1].End + 1;
    f = std::max(f, 0);
    TMark &m = Marks[size_t(Index)];
    // Same minimum of two frames as in DragEnd.
    if (!(f < m.End) || m.Start == f)
        return false;
    m.Start = f;
    return true;
}

void TTrackProcessorBatchTrackMarks::Delete(int Index)
{
    if (Index >= 0 && Index < int(Marks.size()))
        Marks.erase(Marks.begin() + Index);
}
