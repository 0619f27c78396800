/*
 * Keeps a list of frame ranges and edits their boundaries. Callers use numbers from 1, which
 * become vector indexes inside, and the editing methods that return a number use 0 for no match.
 * They count on the marks standing in ascending order, which Set does not enforce; Overlapping
 * tells when neighbours collide. AddAt, for the document's end, and LimitToNeighbours apply the
 * grid themselves, so SetGrid has to come first; the other edits take positions as given.
 */
#include "editor/core/EditorTrackList.h"

#include <algorithm>
#include <cmath>

int32_t SnapToTimeGrid(int32_t S, int Frequency, int TimeGrid)
{
    if (TimeGrid <= 0 || Frequency <= 0)
        return S;
    // At a rate of 44100 and a grid of 75 a step is 588 frames, so 1000 comes back as 588.
    const double step = double(Frequency) / TimeGrid;
    return int32_t(std::lrint(step * std::trunc(S / step)));
}

void TEditorTrackList::SetGrid(int Frequency, int TimeGrid)
{
    FFrequency = Frequency;
    FTimeGrid = TimeGrid;
}

int32_t TEditorTrackList::Snap(int32_t Frame) const
{
    if (FTimeGrid <= 0 || FFrequency <= 0)
        return Frame;
    const double step = double(FFrequency) / FTimeGrid;
    // Floor goes down below zero too, where SnapToTimeGrid truncates towards it: with a step of
    // 588, -1 gives -588 here and 0 there.
    return int32_t(std::nearbyint(step * std::floor(Frame / step)));
}

TEditorTrackMark TEditorTrackList::Get(int Index) const
{
    if (Index < 1 || Index > Count())
        return {};
    return FMarks[size_t(Index - 1)];
}

void TEditorTrackList::Set(int Index, int32_t Start, int32_t Stop)
{
    if (Index < 1)
        return;
    if (Index > Count())
        FMarks.resize(size_t(Index));
    FMarks[size_t(Index - 1)] = {Start, Stop};
}

void TEditorTrackList::SetCount(int Count)
{
    FMarks.resize(size_t(std::max(Count, 0)));
}

bool TEditorTrackList::Delete(int Index)
{
    if (Index < 1 || Index > Count())
        return false;
    FMarks.erase(FMarks.begin() + (Index - 1));
    return true;
}

int TEditorTrackList::IndexAt(int32_t P) const
{
    for (int i = 0; i < Count(); ++i)
        if (FMarks[size_t(i)].Start <= P && P <= FMarks[size_t(i)].Stop)
            return i + 1;
    return 0;
}

int TEditorTrackList::SplitAt(int32_t P)
{
    for (int i = 0; i < Count(); ++i) {
        const TEditorTrackMark m = FMarks[size_t(i)];
        if (m.Start >= 0 && m.Start < P && P < m.Stop) {
            FMarks[size_t(i)].Stop = P - 1;
            FMarks.insert(FMarks.begin() + i + 1, TEditorTrackMark{P, m.Stop});
            return i + 1;
        }
    }
    return 0;
}

int TEditorTrackList::AddAt(int32_t P, bool AsStop, int32_t NumSamples)
{
    if (IndexAt(P) > 0)
        return 0;
    // The new mark's number, or 0 while no neighbour is found on that side. With marks 100..199
    // and 500..599, P 300 gives number 2 either way: 300..499 as a start, 200..299 as a stop.
    int k = 0;
    if (AsStop) {
        if (Count() > 0 && P < FMarks[0].Start)
            k = 1;
        else
            for (int i = Count(); i >= 1 && k == 0; --i)
                if (FMarks[size_t(i - 1)].Stop < P)
                    k = i + 1;
    } else {
        for (int i = 1; i <= Count() && k == 0; ++i)
            if (FMarks[size_t(i - 1)].Start > P)
                k = i;
    }
    if (k == 0) {
        if (AsStop) {
            FMarks.insert(FMarks.begin(), TEditorTrackMark{0, P - 1});
            return 1;
        }
        FMarks.push_back({P, Snap(NumSamples) - 1});
        return Count();
    }
    TEditorTrackMark m;
    if (AsStop)
        m = {k == 1 ? 0 : FMarks[size_t(k - 2)].Stop + 1, P - 1};
    else
        m = {P, FMarks[size_t(k - 1)].Start - 1};
    FMarks.insert(FMarks.begin() + (k - 1), m);
    return k;
}

int TEditorTrackList::MoveStartTo(int32_t C)
{
    for (int i = 0; i < Count(); ++i) {
        TEditorTrackMark &m = FMarks[size_t(i)];
        // Earlier marks that fail this test end before C, so the new start cannot reach into them.
        if ((m.Start <= C && C <= m.Stop) || m.Start > C) {
            m.Start = C;
            return i + 1;
        }
    }
    return 0;
}

int TEditorTrackList::MoveStopTo(int32_t C)
{
    for (int i = Count() - 1; i >= 0; --i) {
        TEditorTrackMark &m = FMarks[size_t(i)];
        // Later marks that fail this test start after C, so the new stop stays clear of them.
        if ((m.Start <= C && C <= m.Stop) || m.Stop < C) {
            m.Stop = C - 1;
            return i + 1;
        }
    }
    return 0;
}

TEditorTrackMark TEditorTrackList::LimitToNeighbours(int Current, int32_t Start, int32_t Stop) const
{
    if (Stop - Start + 1 < 2)
        return Get(Current);
    // On the grid first; the neighbours have the last word, so a neighbour
    // off the grid is never overlapped.
    Start = Snap(Start);
    // Stop is inclusive, so the frame after it is snapped: with a step of 588, 600..2000 becomes
    // 588..1763.
    Stop = Snap(Stop + 1) - 1;
    if (Current < Count()) {
        const int32_t next = FMarks[size_t(Current)].Start;
        // A start of -1 belongs to a mark not yet set and gives no limit.
        if (next >= 0 && Stop >= next)
            Stop = next - 1;
    }
    if (Current > 1 && Current - 1 <= Count()) {
        const int32_t previous = FMarks[size_t(Current - 2)].Stop;
        if (previous >= 0 && Start <= previous)
            Start = previous + 1;
    }
    return {Start, Stop};
}

bool TEditorTrackList::Overlapping() const
{
    // A mark not yet set that follows a set one counts as overlapping, as its start is -1.
    for (size_t i = 0; i + 1 < FMarks.size(); ++i)
        if (FMarks[i].Stop >= FMarks[i + 1].Start)
            return true;
    return false;
}
