#pragma once
// The lookup programs' result file "KlarisonicProSpurix.out" as the track
// processors read it: [info] album, label, year, genre and id3g, [track]
// titles and [track.length] lengths keyed by the two-digit track number.
// The file is outside input written by another process: missing texts read
// empty, a bad number or length reads as none, nothing beyond 99 tracks.

#include "freedblookup/link/LookupResultFile.h"

#include <QString>

#include <cstdint>

struct TKlsTrkProCDDBResult {
    static constexpr int MaxTracks = klslookup::MaxTracks;

    QString Album; // raw: artist, a slash and the title
    QString Label, Year, Genre;
    int ID3Genre = -1; // -1: none
    // The highest track number with a title.
    int TrackCount = 0;
    QString Title[MaxTracks];
    int32_t LengthMs[MaxTracks] = {};
};

// Where the lookup programs lie below the program folder, and the folder of
// the per-user data folder they write their result into (both end in "/").
QString LookupProgramFolder();
QString LookupResultFolder();
// LookupResultFolder() + "KlarisonicProSpurix.out".
QString LookupResultFileName();

// Reads FileName into Result (cleared first); true when it names at least
// one track. A missing file reads as empty.
bool ReadLookupResult(const QString &FileName, TKlsTrkProCDDBResult &Result);
