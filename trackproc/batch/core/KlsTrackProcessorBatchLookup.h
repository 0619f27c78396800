#pragma once
// Song information of a batch file taken from a disc lookup: which tracks
// of the file the chosen titles go to, and where the track marks go when
// the lookup knows the lengths (or, without them, how the tracks the import
// added share the end of the file).

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QObject;

// What the lookup window gives after OK.
struct TBatchLookupEntry {
    bool Selected = false;
    QString Title;
    int32_t LengthMs = 0;
    QString FileName;
};

struct TBatchLookupResult {
    int FirstTrackNumber = 1;
    // The entries in use, in list order.
    std::vector<TBatchLookupEntry> Entries;
    QString Album, Artist, LabelText, Year, Genre;
    int ReplaceChar = 32;
    bool GeneratorEnabled = true;
};

// Which track gets which entry.
struct TBatchLookupPlan {
    // The lookup starts before the file's first track: nothing is imported.
    bool Refused = false;
    // 0-based index of the first track filled.
    int First = 0;
    // The track count after the import (the list grows to it).
    int NewCount = 0;
    // Entry index (into Result.Entries) of track First + i.
    std::vector<int> EntryOfTrack;
    // The next import's first track number.
    int NextLookupTrack = 1;
    // Index of the last track filled; below First when none was.
    int Last() const { return First + int(EntryOfTrack.size()) - 1; }
};

// FirstTrack: the file's first track number; Count: its tracks before the
// import; NextLookupTrack: the number the lookup's first entry was offered.
TBatchLookupPlan PlanBatchLookupImport(int FirstTrack, int Count, const TBatchLookupResult &Result);

struct TBatchLookupMark {
    int32_t Start = -1;
    int32_t Stop = -1;
    bool operator==(const TBatchLookupMark &) const = default;
};

// A mark that does not fit into the file: the box names Track (1-based as
// the caption shows it), and with WithCount " to " the track count.
struct TBatchLookupMarkError {
    int Track = 0;
    bool WithCount = false;
    bool operator==(const TBatchLookupMarkError &) const = default;
};

// Places the marks of the filled tracks First .. Last (Marks holds the
// file's NewCount tracks). With lengths (LengthsMs[i] of track First + i,
// the user said Yes) each track with more than 999 ms follows the one
// before, the track after Last takes the rest of the file, and tracks the
// lengths could not reach are spread; without lengths the tracks added by
// the import (from OldCount on) are spread over the end of the file, which
// they share with the track before them. Errors are the boxes to show, in
// order.
std::vector<TBatchLookupMarkError> PlaceBatchLookupMarks(std::vector<TBatchLookupMark> &Marks, int First, int Last,
                                                         int OldCount, const std::vector<int32_t> *LengthsMs,
                                                         int32_t FrameCount, int32_t SampleRate);

// What the page asks the lookup window for.
struct TBatchLookupRequest {
    // Tracks of the file (at most 99).
    int TrackCount = 0;
    int FirstTrackNumber = 1;
    // Show the last result again instead of starting a lookup program.
    bool UseLastResult = false;
    // The file-name template a lookup window starts with.
    QString DefaultTemplate;
};

// Shows the lookup window for Owner (a widget) and fills Result; false when
// it was not closed with OK. The track processor installs it (its windows
// hold the lookup window); without one the import is not offered.
using TBatchLookupRunner =
    std::function<bool(QObject *Owner, const TBatchLookupRequest &Request, TBatchLookupResult &Result)>;
void SetBatchLookupRunner(TBatchLookupRunner Runner);
const TBatchLookupRunner &BatchLookupRunner();
