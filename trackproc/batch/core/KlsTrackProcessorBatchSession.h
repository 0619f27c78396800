#pragma once
// The list part of a batch session file (.ktb, an ini text): which file
// pages in which order ([Batch] Count and 1..Count = the pages' section
// ids) and which of them are ticked ([Select] position = 1). Each page
// writes and reads its own sections.

#include <QString>

#include <vector>

class TCustomIniFile;

namespace BatchSession {

inline const QString Extension = QStringLiteral("ktb");
inline const QString ListSection = QStringLiteral("Batch");
inline const QString SelectSection = QStringLiteral("Select");
// More entries than any list a user builds; a larger count is a damaged file.
constexpr int MaxEntries = 10000;

struct TEntry {
    int SessionID = 0;
    bool Ticked = false;
};

// The entries in list order; ids below 1 are skipped, a tick stays with its
// position's entry.
std::vector<TEntry> ReadList(TCustomIniFile &Ini);
void WriteCount(TCustomIniFile &Ini, int Count);
// Position is 1-based.
void WriteEntry(TCustomIniFile &Ini, int Position, int SessionID);
void WriteTick(TCustomIniFile &Ini, int Position);

// Whether FileName can be read as a session at all: a readable text file
// (no NUL bytes) with a [Batch] section whose Count is a number from 0 to
// MaxEntries, and a track section for every track an entry's NumTracks
// names. False with a reason in *Error otherwise; nothing is changed.
bool CheckFile(const QString &FileName, QString *Error);

// Writes Ini's sections and keys into FileName in one go, replacing its
// content; false with a reason in *Error.
bool SaveIniAs(TCustomIniFile &Ini, const QString &FileName, QString *Error);

} // namespace BatchSession
