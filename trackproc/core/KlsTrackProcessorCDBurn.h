#pragma once
// What the track processor asks of a burner program and hands to it: the
// burn command line from the page's choices, the speed lines read as
// numbers, the disc check before a run (drive, disc, empty, free time
// against the list's length) and the CD list written from the session's
// tracks. The window only shows the answers.

#include "foundation/core/config/WavFileKind.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QObject;
struct TTrackProcessorSession;

// The choices of the burn page that become switches.
struct TCDBurnChoice {
    QString DriveLine; // as the drive list shows it; empty: none selected
    bool NoPause = false;
    bool DiscAtOnce = false;
    bool Simulation = false;
    bool AutoStart = false;
    bool Shutdown = false;
    int Speed = -1; // 0 or below: no speed switch
    // The processing run starts the burn itself: only then are automatic
    // start and shutdown handed on.
    bool ByRun = false;
};

// The burner's arguments in their fixed order, without the list file.
QStringList CDBurnArguments(const TCDBurnChoice &Choice);

// The number before the first "x" (any case) of a speed line, trimmed; -1
// when there is none.
int CDBurnSpeedOfLine(const QString &Line);
// The line whose number equals N, else the first with the highest number
// not above N; -1 for none or N <= 0.
int SelectCDBurnSpeedIndex(const QStringList &Lines, int N);

// A free-time answer "mm:ss.hh" in ms (hundredths dropped); -1 when it is
// not one (also for numbers beyond a billion).
int64_t CDBurnFreeTimeMs(const QString &Line);

enum class TCDBurnDiscCheck { Ok, NoDrive, NoDisc, NotEmpty, TimeUnknown, DiscFull, ListTooLong };
// The text key of a failed check's error box; empty for Ok.
QString CDBurnDiscCheckTextKey(TCDBurnDiscCheck Result);

// Asks burner Typ about the disc in DriveLine (time, disc and empty answers
// in one start, each in a file of its own) and judges whether a list of
// ListLengthMs fits. FreeTimeMs receives the answer (-1 unknown).
TCDBurnDiscCheck CheckCDBurnDisc(int Typ, const QString &DriveLine, int64_t ListLengthMs, int64_t *FreeTimeMs = nullptr,
                                 int TimeoutMs = 5000);

// The disc time the session's tracks take: every track's length (a cut of
// the recording at Rate; a file by FileLengthMs, 0 without it) plus the
// two-second gap before the first track and, unless NoPause, before each
// further one.
int64_t TrackProcessorCDListLengthMs(const TTrackProcessorSession &Session, int Rate, bool NoPause,
                                     const std::function<int64_t(const QString &File)> &FileLengthMs = nullptr);

// The length of an audio file in ms; 0 when it cannot be opened.
int64_t AudioFileLengthMs(const QString &FileName);

// A new empty file for a list handed to a burner, created where nobody
// else's file can be taken for it: "~kls" + a unique part + ".tmp" in
// Folder (the system's temporary folder when empty), the name the burners
// take for a temporary list that they delete once loaded. Empty on failure.
QString CreateTempCDListFile(const QString &Folder);

// The tracks' target files with their titles and artists (ID3v2 when not
// empty, else ID3v1) as a CD list; Append adds to an existing list. False
// when the duplicate question was cancelled.
bool WriteTrackProcessorCDList(const TTrackProcessorSession &Session, TWavFileType FileType, const QString &FileName,
                               bool Append,
                               const std::function<void(QObject *Sender, const QString &FileName, int &Action)>
                                   &OnDuplicate = nullptr);
