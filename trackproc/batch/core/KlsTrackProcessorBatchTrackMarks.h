#pragma once
// The track marks of one batch file as the zoom view edits them: frame
// ranges (end inclusive) in ascending order, set, split, dragged and
// deleted at a cursor, every position the user sets on the time grid (a
// start on a multiple of rate / grid, an end one frame before one).

#include <cstdint>
#include <vector>

class TTrackProcessorBatchTrackMarks {
public:
    struct TMark {
        int32_t Start = 0;
        int32_t End = 0;
        bool operator==(const TMark &) const = default;
    };

    // Frames is the file's length; Grid divisions per second (0: no snapping).
    void SetFile(int32_t Frames, int Frequency, int Grid);

    std::vector<TMark> Marks;

    // Index of the mark with Start <= Frame <= End, else -1.
    int TrackAt(int32_t Frame) const;
    // Index of the first mark starting after Frame, else the number of marks.
    int TrackAfter(int32_t Frame) const;

    int32_t SnapStart(int32_t Frame) const;
    int32_t SnapEnd(int32_t Frame) const;

    // Inside a mark its start (or end) moves to the cursor; elsewhere a new
    // mark runs from the cursor to the next mark (or the end of the file),
    // or from the previous mark (or frame 0) to the cursor. The index of
    // the mark set.
    int SetStartAt(int32_t Cursor);
    int SetEndAt(int32_t Cursor);
    // Splits the mark under the cursor in two at the cursor; the index of
    // the second half, -1 when the cursor lies in no mark.
    int SplitAt(int32_t Cursor);
    // Drags an edge of mark Index to Frame: an end stops at the next mark's
    // start and never before its own start, a start stops one frame after
    // the previous mark's end and never past its own end. False when
    // nothing moved.
    bool DragEnd(int Index, int32_t Frame);
    bool DragStart(int Index, int32_t Frame);
    void Delete(int Index);

private:
    void SnapMark(TMark &M) const;

    int32_t FFrames = 0;
    int FFrequency = 44100;
    int FGrid = 75;
};
