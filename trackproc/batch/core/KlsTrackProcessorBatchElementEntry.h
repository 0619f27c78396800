#pragma once
// A batch file's settings as its entry of a batch session file holds them
// (section = the page's session number), the choices behind them (speed
// corrections, output rates, bit depths) and the rules that turn a choice
// into a rate or a stored template name. The page maps its controls to and
// from this record; the record reads and writes the keys.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TCustomIniFile;

struct TBatchElementEntry {
    QString FileName;
    int NumTracks = 1;
    int FirstTrack = 1;
    int ScanMode = 0;
    int ScanFailMode = 1;
    // Index of the speed choice; 0 = no correction.
    int SpeedCorrection = 0;
    // The user's target rate; 0 when the entry has none (the file's rate then).
    int SpeedFrequency = 0;
    bool Resample = false;
    int ResampleFrequency = 44100;
    int ResampleBits = 16;
    bool ResampleStereo = true;
    int AudioFormat = 0;
    QString Path;
    // "(none)", "(default)", "(user)" or a template name in lower case; empty
    // deletes the key.
    QString FilterTemplate;
};

namespace BatchElement {

// The most tracks an entry reads (a larger count reads as this).
constexpr int MaxTracks = 9999;

// The speed choices after "none" and "user": index 2 and up.
const QStringList &FixedSpeedChoices();
// Number of speed choices with the two named ones.
int SpeedChoiceCount();
// The offered output rates and bit depths, in the order of their lists.
const std::vector<int> &ResampleRates();
const std::vector<int> &ResampleBits();

// FileRate / Target limited to 0.01 .. 100 (0.01 for a target <= 0).
double SpeedRatio(int FileRate, int Target);

// The range of the user's target rate.
constexpr int MinSpeedRate = 1000;
constexpr int MaxSpeedRate = 200000;
// The rate the entry's speed choice plays a file of FileRate at: its own
// without a correction; the user's rate (held in its range; the file's
// without one); a fixed choice's From/To x FileRate.
int SpeedTargetRate(const TBatchElementEntry &Entry, int FileRate);

// The folder the entry's Path names, with its trailing "/" (absolute when
// it exists); empty stays empty.
QString TargetFolder(const QString &Path);

// The value stored for a template combo text: the reserved choices by their
// display texts (NoFilter, Default, User, New), any other name in lower case.
QString TemplateValue(const QString &ComboText, const QString &NoFilter, const QString &Default,
                      const QString &User, const QString &New);

// Reads the entry of section Id; missing or broken keys give the defaults
// (Path: DefaultPath). A track count above 0 with no scan mode reads as mode 1.
TBatchElementEntry ReadEntry(TCustomIniFile &Ini, int Id, const QString &DefaultPath);
// Writes the entry's keys in their order, deleting the keys a setting does
// not use; the track sections are the tracks' own.
void WriteEntry(TCustomIniFile &Ini, int Id, const TBatchElementEntry &Entry);

// Replaces section To of Dest by every key of section From of Source
// (erased only when From has no keys).
void CopySection(TCustomIniFile &Source, const QString &From, TCustomIniFile &Dest, const QString &To);

} // namespace BatchElement
