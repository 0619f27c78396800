/*
 * Reads and writes named song lists as sections of an ini file. The reading methods check State()
 * first and return nothing for a file that is not valid; the writing methods go through
 * Writable(), which refuses a damaged file and creates a missing folder. No list is kept in the
 * object: each operation checks the file and builds a new TIniFile. FError describes the last
 * write attempt and is empty after a success.
 */
#include "mainwindow/core/SongListFile.h"

#include "platform/core/IniFile.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString SelectedSection = QStringLiteral("SelectedList");
const QString NameKey = QStringLiteral("Name");

QString songKey(int Position)
{
    // Three digits, padded with zeros: 7 gives "_007", 999 gives "_999".
    return QStringLiteral("_%1").arg(Position, 3, 10, QLatin1Char('0'));
}

} // namespace

TSongListFile::TSongListFile(const QString &FileName)
    : FFileName(FileName)
{
}

TSongListFile::TState TSongListFile::State() const
{
    const QFileInfo info(FFileName);
    // exists() follows links, so a link to a missing target looks absent. isSymLink() catches it;
    // it then fails isFile() and counts as Damaged, not Missing.
    if (!info.exists() && !info.isSymLink())
        return TState::Missing;
    if (!info.isFile())
        return TState::Damaged;
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return TState::Damaged;
    // Text never holds a zero byte; a file that does is not ours to read or
    // to write over.
    return file.readAll().contains('\0') ? TState::Damaged : TState::Valid;
}

QStringList TSongListFile::ListNames() const
{
    QStringList names;
    if (State() != TState::Valid)
        return names;
    TIniFile ini(FFileName);
    QStringList sections;
    ini.ReadSections(sections);
    for (const QString &name : sections)
        if (name.compare(SelectedSection, Qt::CaseInsensitive) != 0 && !name.isEmpty())
            names.append(name);
    return names;
}

QStringList TSongListFile::Songs(const QString &List) const
{
    QStringList songs;
    if (State() != TState::Valid)
        return songs;
    TIniFile ini(FFileName);
    for (int n = 1; n <= MaxSongs; ++n) {
        // A gap is skipped and does not end the list: with only "_001" and "_003" set, two songs
        // come back.
        const QString song = ini.ReadString(List, songKey(n), QString());
        if (!song.isEmpty())
            songs.append(song);
    }
    return songs;
}

QString TSongListFile::SelectedName() const
{
    if (State() != TState::Valid)
        return QString();
    return TIniFile(FFileName).ReadString(SelectedSection, NameKey, QString());
}

bool TSongListFile::StorableName(const QString &Name)
{
    const QString stored = TIniFile::StoredText(Name);
    // Comparing with the stored text refuses a name that StoredText() would change, since the list
    // could not be found again under the name asked for.
    return !stored.isEmpty() && stored == Name && !Name.contains(QLatin1Char(']'))
           && Name.compare(SelectedSection, Qt::CaseInsensitive) != 0;
}

bool TSongListFile::Writable()
{
    // An old message must not survive into a call that succeeds.
    FError.clear();
    if (State() == TState::Damaged) {
        FError = FFileName + QStringLiteral(": not a song-list file; left unchanged");
        return false;
    }
    const QString folder = QFileInfo(FFileName).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        FError = folder + QStringLiteral(": cannot create the folder");
        return false;
    }
    return true;
}

bool TSongListFile::WriteSongs(const QString &List, const QStringList &Songs)
{
    if (!Writable())
        return false;
    if (!StorableName(List)) {
        FError = QStringLiteral("\"%1\": no list can be stored under this name").arg(List);
        return false;
    }
    QList<std::pair<QString, QString>> keys;
    const int count = std::min<int>(int(Songs.size()), MaxSongs);
    for (int i = 0; i < count; ++i)
        keys.append({songKey(i + 1), Songs[i]});
    TIniFile ini(FFileName);
    if (!ini.WriteSection(List, keys)) {
        FError = ini.LastError();
        return false;
    }
    // The first 999 songs have been written by now, so this false does not mean that the file is
    // unchanged.
    if (Songs.size() > MaxSongs) {
        FError = QStringLiteral("only the first %1 songs are stored").arg(MaxSongs);
        return false;
    }
    return true;
}

bool TSongListFile::WriteSelectedName(const QString &Name)
{
    if (!Writable())
        return false;
    TIniFile ini(FFileName);
    ini.WriteString(SelectedSection, NameKey, Name);
    FError = ini.LastError();
    return FError.isEmpty();
}

bool TSongListFile::EraseList(const QString &List)
{
    if (!Writable())
        return false;
    TIniFile ini(FFileName);
    ini.EraseSection(List);
    FError = ini.LastError();
    return FError.isEmpty();
}
