#pragma once
// The streamer's settings file and its station list: the stations are the
// sections named by decimal numbers, each with Name, URL and CMD.

#include <QList>
#include <QString>

#include <memory>

class TCustomIniFile;

struct TStreamConnectionInfo {
    QString Name, URL, CMD;

    void Clear() { *this = {}; }
    bool Equals(const TStreamConnectionInfo &Other) const
    {
        return Name == Other.Name && URL == Other.URL && CMD == Other.CMD;
    }
};

using TStationList = QList<TStreamConnectionInfo>;

// The URL a station without one gets.
inline constexpr const char *DefaultStationUrl = "http://127.0.0.1:8000/";

// The settings file: the per-user folder's "Klarisonic/Streamer/" and
// ProgramName (the program's file name) with ".ini" for its extension.
QString StreamerSettingsPath(const QString &ProgramName);
// Opens it, its folder made first: writes go to the file, or in remote mode
// only to a copy in memory.
std::unique_ptr<TCustomIniFile> OpenStreamerSettings(const QString &Path, bool RemoteMode);

// Number right-aligned in Width (at most 10) digits with leading zeros.
QString FormatStationSection(int Number, int Width);
// Whether a section name reads as a decimal integer of 0 or more.
bool IsStationSection(const QString &Section);

void LoadStationList(TCustomIniFile &Ini, TStationList &List);
// The station of the 0-based Index as its section stands, empty keys empty.
TStreamConnectionInfo ReadStoredStation(TCustomIniFile &Ini, int Index);
void SaveStationList(TCustomIniFile &Ini, const TStationList &List);
// The selected station's 0-based index; -1 for none.
int ReadCurrentStation(TCustomIniFile &Ini);
void WriteCurrentStation(TCustomIniFile &Ini, int Index);
