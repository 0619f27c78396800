/*
 * Locates and opens the settings file and converts between its numbered sections and a station
 * list. Section numbers and the stored selection count from 1, list indices from 0. Loading keeps
 * the order of the sections but not their numbers, and saving numbers the list afresh from 0001.
 */
#include "streamer/core/KlarisonicStreamerTools.h"

#include "platform/core/Folders.h"
#include "platform/core/IniFile.h"
#include "platform/core/MemIniFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

QString StreamerSettingsPath(const QString &ProgramName)
{
    const QString folder = kls::userDataFolder();
    const QString base = folder.isEmpty() ? kls::withTrailingSlash(kls::documentsFolder()) : folder;
    // completeBaseName cuts only the last extension, so "My.Player.exe" gives "My.Player.ini".
    return base + QStringLiteral("Klarisonic/Streamer/") + QFileInfo(ProgramName).completeBaseName() +
           QStringLiteral(".ini");
}

std::unique_ptr<TCustomIniFile> OpenStreamerSettings(const QString &Path, bool RemoteMode)
{
    QDir().mkpath(QFileInfo(Path).absolutePath());
    if (RemoteMode) {
        // A copy of the file as it reads now: each section as its first
        // block gives it (a header without keys too), each key once.
        TIniFile file(Path);
        QList<TIniSection> sections;
        QStringList names;
        file.ReadSections(names);
        for (const QString &name : names) {
            TIniSection section{name, {}};
            QStringList keys;
            file.ReadSection(name, keys);
            for (const QString &key : keys)
                section.Keys.append({key, file.ReadString(name, key, QString())});
            sections.append(section);
        }
        return std::make_unique<TMemIniFile>(Path, sections);
    }
    return std::make_unique<TIniFile>(Path);
}

QString FormatStationSection(int Number, int Width)
{
    Width = std::clamp(Width, 0, 10);
    // 7 in width 4 becomes "0007"; a longer number is not cut, so 12345 stays whole.
    return QString::number(Number).rightJustified(Width, QLatin1Char(' ')).replace(' ', '0');
}

bool IsStationSection(const QString &Section)
{
    bool ok = false;
    const qlonglong n = Section.toLongLong(&ok, 10);
    // toLongLong accepts a plus sign and surrounding blanks, so these are ruled out separately:
    // "0007" and "7" pass, "+7" and " 7" do not.
    return ok && n >= 0 && !Section.contains('+') && !Section.trimmed().isEmpty() && Section.trimmed() == Section;
}

namespace {

const QString kName = QStringLiteral("Name"), kURL = QStringLiteral("URL"), kCMD = QStringLiteral("CMD");

TStreamConnectionInfo readStation(TCustomIniFile &Ini, const QString &Section)
{
    TStreamConnectionInfo info;
    info.CMD = Ini.ReadString(Section, kCMD, QString());
    info.URL = Ini.ReadString(Section, kURL, QString());
    info.Name = Ini.ReadString(Section, kName, QString());
    return info;
}

} // namespace

TStreamConnectionInfo ReadStoredStation(TCustomIniFile &Ini, int Index)
{
    // Looks up by number, not by position: with only sections 0001 and 0003, Index 1 reads the
    // absent 0002 and gets empty strings, while LoadStationList has 0003 there. After
    // SaveStationList the two agree.
    return readStation(Ini, FormatStationSection(Index + 1, 4));
}

void LoadStationList(TCustomIniFile &Ini, TStationList &List)
{
    List.clear();
    QStringList sections;
    Ini.ReadSections(sections);
    for (const QString &section : sections) {
        if (!IsStationSection(section))
            continue;
        TStreamConnectionInfo info = readStation(Ini, section);
        if (info.URL.isEmpty())
            info.URL = QString::fromLatin1(DefaultStationUrl);
        // The size before appending plus 1 is the station's position, so a nameless third one
        // becomes "Stream 3".
        if (info.Name.isEmpty())
            info.Name = QStringLiteral("Stream ") + QString::number(List.size() + 1);
        List << info;
    }
}

void SaveStationList(TCustomIniFile &Ini, const TStationList &List)
{
    QStringList sections;
    Ini.ReadSections(sections);
    // Numbered sections are erased first, so a shorter list leaves no old station behind and "7"
    // cannot remain beside "0007". Extra keys in them are lost; other sections stay.
    for (const QString &section : sections)
        if (IsStationSection(section))
            Ini.EraseSection(section);
    for (int i = 0; i < List.size(); ++i) {
        const QString section = FormatStationSection(i + 1, 4);
        const TStreamConnectionInfo &info = List[i];
        // An empty Name or CMD is left out, while URL is written even when empty; LoadStationList
        // fills in a missing Name or URL.
        if (info.Name.isEmpty())
            Ini.DeleteKey(section, kName);
        else
            Ini.WriteString(section, kName, info.Name);
        Ini.WriteString(section, kURL, info.URL);
        if (info.CMD.isEmpty())
            Ini.DeleteKey(section, kCMD);
        else
            Ini.WriteString(section, kCMD, info.CMD);
    }
}

int ReadCurrentStation(TCustomIniFile &Ini)
{
    const int value = Ini.ReadInteger(QStringLiteral("Current"), QStringLiteral("Section"), 0);
    // A stored 3 is index 2. A missing key reads as 0 and so gives -1, and negative values are not
    // shifted further down.
    return value < 0 ? -1 : value - 1;
}

void WriteCurrentStation(TCustomIniFile &Ini, int Index)
{
    // No selection is stored as an absent key, which ReadCurrentStation turns back into -1.
    if (Index < 0)
        Ini.DeleteKey(QStringLiteral("Current"), QStringLiteral("Section"));
    else
        Ini.WriteInteger(QStringLiteral("Current"), QStringLiteral("Section"), Index + 1);
}
