#pragma once
// The arithmetic and checks of a batch run that need no window: the passes
// a start button chooses, the total progress over all files, and the output
// paths of every track with the checks on them (same name twice, files that
// exist already).

#include <QString>
#include <QStringList>

#include <vector>

namespace BatchRun {

// Pass 1 scans the tracks, pass 2 processes.
struct TPasses {
    bool ScanOnly = false;
    int First = 2;
    int Last = 2;
};
TPasses PassesFor(bool Scan, bool Process);

// Total progress in percent: file progress Percent of the file after
// UnitsDone finished ones, out of TotalUnits.
int TotalPercent(int Percent, int UnitsDone, int TotalUnits);

// "." and the output format's name in lower case up to its first blank
// ("WAV" gives ".wav", "MP3 (LAME)" ".mp3").
QString OutputExtension(const QString &FormatText);
// Folder with its trailing separator.
QString WithSeparator(const QString &Folder);

// One file of the list as the checks see it.
struct TFileTracks {
    QString FileName;
    bool Ticked = false;
    // Output path of every track, in list order.
    QStringList Paths;
};

// The first two tracks that would write the same file (paths compared
// expanded, ignoring case): within one ticked file, then a ticked file's
// track against any other file's, ticked or not.
struct TDuplicate {
    bool Found = false;
    bool SameFile = false;
    int FileA = -1, TrackA = -1, FileB = -1, TrackB = -1;
};
TDuplicate FindDuplicateTarget(const std::vector<TFileTracks> &Files);

// The output paths of the ticked files that exist already: at most 20, then
// one "..." when there are more.
QStringList ExistingTargets(const std::vector<TFileTracks> &Files);

} // namespace BatchRun
