#pragma once
// The arithmetic and checks of a batch run that need no window: the passes
// a start button chooses, the total progress over all files, the speed
// correction's target rate and its resampling from store to store, and the
// output paths of every track with the checks on them (same name twice,
// files that exist already).

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class TWavTmp;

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

// "33,33 --> 45,00": both speeds, "," or "." as the decimal separator.
bool ParseSpeedText(const QString &Text, double &From, double &To);
// 33.299 .. 33.334 stand for 100/3 revolutions a minute.
double SnapThirtyThree(double Value);
// The rate the file is resampled to for a speed choice: 0 none (the file's
// rate), 1 the user's rate, otherwise the text's From/To of the file's rate.
// Text that cannot be read gives the file's rate.
int32_t SpeedTargetRate(int Choice, const QString &ChoiceText, int32_t FileRate, int32_t UserRate);
// A frame of the source at the corrected rate.
int32_t ScaleFrame(int32_t Frame, int32_t SourceRate, int32_t TargetRate);

// Resamples Frames frames of Source into Dest from frame 0 on; reports
// progress every 4096 input frames (Events may process window messages
// there) and stops when Cancelled says so. The frames written.
// Both channels go through the converter (a mono file's frames carry the
// same signal twice).
int32_t ResampleInto(TWavTmp &Source, TWavTmp &Dest, int32_t Frames, int32_t SourceRate, int32_t TargetRate,
                     const std::function<void(int Percent)> &OnProgress,
                     const std::function<bool()> &Cancelled);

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
