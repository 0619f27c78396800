#include "cdengine/core/CDBurnListFile.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/IniFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 MaxListBytes = 4 * 1024 * 1024;
constexpr int MaxPauseMs = 5999 * 1000;

// Text the ini reader can make sense of: no NUL bytes.
bool LooksLikeText(const QByteArray &Bytes) { return !Bytes.contains('\0'); }

} // namespace

QString CDBurnListSection(int Number) { return QStringLiteral("Track%1").arg(Number, 2, 10, QLatin1Char('0')); }

TCDBurnListError ReadCDBurnList(const QString &FileName, TCDBurnList &List, QList<TCDBurnListProblem> *Problems)
{
    List = TCDBurnList();
    if (Problems)
        Problems->clear();
    QFile file(FileName);
    if (QFileInfo(FileName).size() > MaxListBytes)
        return TCDBurnListError::NotAList;
    if (!file.open(QIODevice::ReadOnly))
        return TCDBurnListError::CannotRead;
    // In pieces: one read of the whole limit took (and cleared) four
    // megabytes for every list of a few hundred bytes.
    QByteArray bytes;
    while (bytes.size() <= MaxListBytes) {
        const QByteArray piece = file.read(64 * 1024);
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    file.close();
    if (!LooksLikeText(bytes) || bytes.size() > MaxListBytes)
        return TCDBurnListError::NotAList;

    TIniFile ini(FileName);
    QStringList sections;
    ini.ReadSections(sections);
    bool hasCd = false;
    for (const QString &s : sections)
        hasCd |= s.compare(QLatin1String("CD"), Qt::CaseInsensitive) == 0;
    List.Title = ini.ReadString(QStringLiteral("CD"), QStringLiteral("Title"), QString());
    List.Artist = ini.ReadString(QStringLiteral("CD"), QStringLiteral("Artist"), QString());
    bool anyTrack = false;
    for (int n = 1; n <= 99; ++n) {
        const QString section = CDBurnListSection(n);
        bool exists = false;
        for (const QString &s : sections)
            exists |= s.compare(section, Qt::CaseInsensitive) == 0;
        if (!exists)
            continue;
        anyTrack = true;
        TCDBurnListEntry entry;
        entry.Number = n;
        entry.File = ini.ReadString(section, QStringLiteral("File"), QString());
        entry.Title = ini.ReadString(section, QStringLiteral("Title"), QString());
        entry.Artist = ini.ReadString(section, QStringLiteral("Artist"), QString());
        const QString pause = ini.ReadString(section, QStringLiteral("Pause"), QString());
        if (!pause.isEmpty()) {
            bool ok = false;
            const int ms = pause.trimmed().toInt(&ok);
            if (ok && ms >= 0 && ms <= MaxPauseMs)
                entry.Pause = ms;
            else if (Problems)
                Problems->append({TCDBurnListProblem::BadPause, n, pause});
        }
        if (entry.File.trimmed().isEmpty()) {
            if (Problems)
                Problems->append({TCDBurnListProblem::NoFile, n, QString()});
            continue;
        }
        List.Tracks.append(entry);
    }
    if (!hasCd && !anyTrack)
        return TCDBurnListError::NotAList;
    if (List.Tracks.isEmpty())
        return TCDBurnListError::NoTracks;
    return TCDBurnListError::None;
}

bool WriteCDBurnList(const QString &FileName, const TCDBurnList &List, bool WithPauses)
{
    // A name a line cannot hold as it is would be read back as another file.
    for (int i = 0; i < List.Tracks.size() && i < 99; ++i)
        if (TIniFile::StoredText(List.Tracks[i].File) != List.Tracks[i].File)
            return false;
    QString text;
    auto line = [&text](const QString &Key, const QString &Value) {
        text += Key + QLatin1Char('=') + TIniFile::StoredText(Value) + QStringLiteral("\r\n");
    };
    text += QStringLiteral("[CD]\r\n");
    line(QStringLiteral("Title"), List.Title);
    line(QStringLiteral("Artist"), List.Artist);
    for (int i = 0; i < List.Tracks.size() && i < 99; ++i) {
        const TCDBurnListEntry &t = List.Tracks[i];
        text += QStringLiteral("\r\n[") + CDBurnListSection(i + 1) + QStringLiteral("]\r\n");
        line(QStringLiteral("File"), t.File);
        line(QStringLiteral("Title"), t.Title);
        line(QStringLiteral("Artist"), t.Artist);
        if (WithPauses)
            line(QStringLiteral("Pause"), QString::number(t.Pause));
    }
    return kls::writeFileAtomically(FileName, text.toUtf8());
}
