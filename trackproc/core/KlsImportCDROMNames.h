#pragma once
// Names the CD import makes from a disc's titles: each track's file name
// from a template, the sub-folder named after the album, the track list's
// lines, and the ID3 genre number a disc's extended data may carry.
//
// Titles come from FREEDB servers and the local database: every name made
// from them is a single file name (no "/", never "." or ".."), so a target
// always lies inside the folder the user chose.

#include <QString>

#include <cstdint>

class TCDDBhttpInfo;

// Where a track's artist comes from (the window's artist buttons).
enum class TImportCDArtistMode { FromTitle, FromTrack, Auto };

// The template every name starts from unless the user gave another.
QString ImportCDDefaultTemplate();

// The file name of track Index (from 0): the trimmed template with "%C"
// (album), "%A" (artist), "%T" (title) and "%N" (two-digit number) filled
// from Info's disc and track titles (a code inside a title stays text),
// forbidden characters removed and trimmed; "Track" and the two-digit
// number when Info is none, the track has no title or the result is empty.
QString ImportCDTrackFileName(const QString &Template, const TCDDBhttpInfo *Info, int Index,
                              TImportCDArtistMode Mode);

// The sub-folder named by Text: trimmed, forbidden characters removed,
// followed by "/"; empty when nothing usable is left.
QString ImportCDSubDir(const QString &Text);

// A line of the track list: start and length as hh:mm:ss (44,100 frames a
// second), each followed by three blanks, then the name.
QString ImportCDTrackLine(int64_t StartFrame, int64_t Frames, const QString &Name);

// The ID3v1 genre named after "ID3G" in a disc's extended data: the digits
// after it (other leading characters skipped) up to the next blank; -1 when
// there is no "ID3G" or the number lies outside 0..254.
int ImportCDGenre(const QString &ExtendedData);
