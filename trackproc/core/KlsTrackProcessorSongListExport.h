#pragma once
// The processed tracks into one of the main window's song lists: a section
// of the song-list ini file whose keys are "_" and a three-digit running
// number (_001 first), each holding a file name. Added after the list's
// highest entry, or replacing the list; a file already in it is written
// again only when the caller says so.

#include <QString>
#include <QStringList>

#include <functional>

// The most entries a list holds: the keys have three digits, and the
// highest entry is looked for among them only.
constexpr int SongListMaxEntries = 999;

struct TSongListExportResult {
    bool Cancelled = false; // nothing was written
    int Written = 0;
    int Dropped = 0; // tracks beyond the list's last key, not written
};

// AskDuplicate(file) for a track whose file (in any letter case) the list
// holds already: 6 write it again, 7 skip it, 2 cancel the whole export.
TSongListExportResult ExportTrackProcessorSongList(const QString &IniFileName, const QString &ListName,
                                                   const QStringList &Files, bool Replace,
                                                   const std::function<int(const QString &File)> &AskDuplicate);
