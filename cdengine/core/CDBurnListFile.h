#pragma once
// The CD list file (".kcd"): ini text naming the audio files of one audio
// CD in order, each with title, artist and the pause before it, and the
// CD's own title and artist. Both burner programs and the main program read
// and write it through this unit only.
//
//   [CD]       Title, Artist
//   [Track01]  File, Title, Artist, Pause (milliseconds; default 2000)
//   ...        up to [Track99]; readers accept gaps
//
// Reading takes what it finds: missing sections are skipped, missing keys
// and a pause that is not a number of milliseconds from 0 to 5999 s take
// their defaults, a track section without a file is kept (each program
// decides what to do with it). Only a file that is no CD list at all (no
// text, too large, no [CD] and no track section) or cannot be read is
// refused: loading it would show it as a project, which a save then
// overwrites.

#include <QList>
#include <QString>
#include <QStringList>

// No writer numbers above this, no reader looks above it.
constexpr int CDBurnListMaxTracks = 99;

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

enum class TCDBurnListError { None, CannotRead, NotAList };

// Reads FileName into List (emptied first).
TCDBurnListError ReadCDBurnList(const QString &FileName, TCDBurnList &List);
// Writes List anew as Track01, Track02, ... in its order (no more than 99),
// the [CD] section first, lines ended by CR LF; with WithPauses each track's
// "Pause". False, writing nothing, when a track's file name cannot stand in
// a line as it is (a line break, blanks at its ends) or the file could not
// be written.
bool WriteCDBurnList(const QString &FileName, const TCDBurnList &List, bool WithPauses);

// The highest track section of the list (0 without one, or without the
// file) and, in Files, every non-empty "File" of its track sections.
int CDBurnListLastTrack(const QString &FileName, QStringList *Files = nullptr);
// Adds Tracks after the list's highest track section, each with "File",
// "Title" and "Artist" and none beyond Track99; everything else in the file
// stays as it was. The file is replaced in one step, so that a kill or a
// full disk leaves the list as it was. False, writing nothing, as for
// WriteCDBurnList.
bool AppendCDBurnList(const QString &FileName, const QList<TCDBurnListEntry> &Tracks);

// True when every file name of the first 99 tracks can stand in a line as
// it is, so that the list reads back with the same files.
bool CDBurnListCanHold(const QList<TCDBurnListEntry> &Tracks);

// A list named "*.tmp" (any letter case) shows as a new project; one whose
// name also starts with "~kls" is the main program's hand-over list for one
// burn, which the burner deletes once it has read it.
bool CDBurnListIsTemporary(const QString &FileName);
bool CDBurnListIsHandOver(const QString &FileName);

// The name of a track section: "Track" and two digits.
QString CDBurnListSection(int Number);
