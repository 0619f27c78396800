#pragma once
// The CD list file (".kcd"): ini text naming the audio files of one audio
// CD in order, each with title, artist and the pause before it, and the
// CD's own title and artist. Both burner programs and the main program read
// and write it through this unit.
//
//   [CD]       Title, Artist
//   [Track01]  File, Title, Artist, Pause (milliseconds; default 2000)
//   ...        up to [Track99]; readers accept gaps
//
// Reading is strict about what could do harm and lenient about the rest:
// a file that is not a CD list (no text, too large, no [CD] and no track
// section) or holds no track is refused as a whole; an entry without a
// file, or with a pause that is not a number of milliseconds from 0 to
// 5999 s, is reported with its section, the pause then taking the default.

#include <QList>
#include <QString>
#include <QStringList>

struct TCDBurnListEntry {
    int Number = 0; // of its section, 1..99
    QString File;
    QString Title;
    QString Artist;
    int Pause = 2000;
};

struct TCDBurnList {
    QString Title;
    QString Artist;
    QList<TCDBurnListEntry> Tracks;
};

enum class TCDBurnListError { None, CannotRead, NotAList, NoTracks };

struct TCDBurnListProblem {
    enum Kind { NoFile, BadPause };
    Kind What;
    int Number;    // the track section
    QString Value; // the pause text as written
};

// Reads FileName into List (emptied first).
TCDBurnListError ReadCDBurnList(const QString &FileName, TCDBurnList &List,
                                QList<TCDBurnListProblem> *Problems = nullptr);
// Writes List anew as Track01, Track02, ... in its order, the [CD] section
// first, lines ended by CR LF; with WithPauses each track's "Pause". False,
// writing nothing, when a track's file name cannot stand in a line as it is
// (a line break, blanks at its ends) or the file could not be written.
bool WriteCDBurnList(const QString &FileName, const TCDBurnList &List, bool WithPauses);

// The name of a track section: "Track" and two digits.
QString CDBurnListSection(int Number);
