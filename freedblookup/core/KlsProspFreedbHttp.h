#pragma once
// The disc search results of the FREEDB web site's pages: after the text
// "result(s) found" every disc is a pair of tables, a header with its title
// and a detail table with its category, disc id, track count, playing time,
// year and one row per track. A page that does not follow this layout gives
// fewer records or none.

#include <QList>
#include <QString>

#include <cstdint>

struct TFreeDBTrack {
    QString Title;  // at most 99 characters
    QString Length; // at most 8 characters, as the page shows it (3:45)
};

struct TFreeDBDiscRecord {
    static constexpr int MaxTracks = 99;

    QString DiscIdText; // at most 8 characters
    QString Album;      // at most 99
    QString Year;       // at most 99
    QString Genre;      // the FREEDB category, at most 19
    uint8_t ID3Genre = 255; // none; the page scan never sets it
    QString TotalTime;  // at most 8
    int TrackCount = 0;
    TFreeDBTrack Tracks[MaxTracks];

    void Clear() { *this = TFreeDBDiscRecord(); }
};

// A page holds at most this many records.
constexpr int MaxFreeDBRecords = 50;

// Reads the records of a page's body HTML into Records (replacing what it
// held) and returns how many there are.
int ScanResultPage(const QString &Html, QList<TFreeDBDiscRecord> &Records);
