#pragma once
// The local CD database "cddb.ini" in the per-user configuration folder: one
// section per disc, named by its FREEDB disc id in 8 upper-case hex digits,
// with the keys DISCID, DTITLE, TTITLE0..TTITLE99, EXTD and GENRE; the
// section [Config] holds the CD import window's settings and is no disc.
//
// A disc entry is a section named by a disc id that holds at least one key:
// a section header alone is passed over by the list and the reader alike.
//
// Titles come from FREEDB servers and users: their texts are written as
// they stand ("=" and "<" too), with "<hex>" codes only for control
// characters (so no title can add a key or a line), for characters at the
// ends that the ini reader would trim, and for a "<" whose text would
// read as such a code; they read back as they were. The codes of files
// written with "=" and "<" coded are read as well. Titles are stored
// trimmed and read trimmed.

#include <QList>
#include <QString>

#include <cstdint>

class TCustomIniFile;
class TIniFile;
class TCDDBhttpInfo;

// CfgFolder() + "cddb.ini".
QString CDDBFileName();

// The section name of a disc id.
QString CDDBSectionName(uint32_t Id);
// Whether a section is a disc entry: not [Config] (in any case) and its name
// a hex number of at most 8 digits; Id receives the number.
bool IsCDDBDiscSection(const QString &Name, uint32_t *Id = nullptr);

struct TCDDBEntry {
    static constexpr int MaxTracks = 100;

    QString DTitle;
    QString Extd;
    QString Genre;
    QString TTitle[MaxTracks];

    // The highest n + 1 for which TTITLEn is not empty.
    int TrackCount() const;
};

// Reads the disc section; false when Section is no disc entry of the file
// (no disc id, no such section, or one without keys; Entry is then empty).
bool ReadCDDBEntry(TCustomIniFile &Ini, const QString &Section, TCDDBEntry &Entry);
// Replaces the section with DISCID (the section name), DTITLE, the titles
// that are not empty, EXTD and GENRE, in one rewrite of the file. False when
// the section name is no disc id or the file could not be written.
bool WriteCDDBEntry(TIniFile &Ini, const QString &Section, const TCDDBEntry &Entry);

// A disc record read from a FREEDB server, as an entry of the category it
// was found in; and an entry into the record the CD import window reads.
TCDDBEntry CDDBEntryFromInfo(const TCDDBhttpInfo &Info, const QString &Category);
void CDDBEntryToInfo(const TCDDBEntry &Entry, TCDDBhttpInfo &Info);

// One disc entry of the file, for lists.
struct TCDDBListEntry {
    QString Section;
    uint32_t Id = 0;
    // DTITLE trimmed, or "CDROM " + section name when it is empty.
    QString Text;
};
// The disc entries in file order, without those named in Skip (compared
// without regard to case).
QList<TCDDBListEntry> ListCDDBEntries(TCustomIniFile &Ini, const QList<QString> &Skip = {});
