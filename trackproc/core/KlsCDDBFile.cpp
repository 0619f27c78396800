#include "trackproc/core/KlsCDDBFile.h"

#include "foundation/config/KlsCfg.h"
#include "platform/core/IniFile.h"
#include "trackproc/core/KlsTrackProcessorSession.h"
#include "trackproc/core/KlsTrackProcessorText.h"
#include "trackproc/core/cddbhttp.h"

#include <QRegularExpression>

QString CDDBFileName()
{
    return CfgFolder() + QStringLiteral("cddb.ini");
}

QString CDDBSectionName(uint32_t Id)
{
    return CddbDiscIdText(Id);
}

bool IsCDDBDiscSection(const QString &Name, uint32_t *Id)
{
    if (Name.compare(QLatin1String("Config"), Qt::CaseInsensitive) == 0)
        return false;
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,8}$"));
    if (!hex.match(Name).hasMatch())
        return false;
    if (Id)
        *Id = Name.toUInt(nullptr, 16);
    return true;
}

int TCDDBEntry::TrackCount() const
{
    for (int n = MaxTracks; n > 0; --n)
        if (!TTitle[n - 1].isEmpty())
            return n;
    return 0;
}

bool ReadCDDBEntry(TCustomIniFile &Ini, const QString &Section, TCDDBEntry &Entry)
{
    Entry = TCDDBEntry();
    if (!Ini.SectionExists(Section))
        return false;
    const auto text = [&](const QString &Key) { return DecodeCharCodes(Ini.ReadString(Section, Key, QString())); };
    Entry.DTitle = text(QStringLiteral("DTITLE"));
    Entry.Extd = text(QStringLiteral("EXTD"));
    Entry.Genre = text(QStringLiteral("GENRE"));
    for (int i = 0; i < TCDDBEntry::MaxTracks; ++i)
        Entry.TTitle[i] = text(QStringLiteral("TTITLE%1").arg(i));
    return true;
}

bool WriteCDDBEntry(TIniFile &Ini, const QString &Section, const TCDDBEntry &Entry)
{
    uint32_t id = 0;
    if (!IsCDDBDiscSection(Section, &id))
        return false;
    QList<std::pair<QString, QString>> keys;
    keys.append({QStringLiteral("DISCID"), CDDBSectionName(id)});
    keys.append({QStringLiteral("DTITLE"), EncodeCharCodes(Entry.DTitle.trimmed())});
    for (int i = 0; i < TCDDBEntry::MaxTracks; ++i)
        if (!Entry.TTitle[i].trimmed().isEmpty())
            keys.append({QStringLiteral("TTITLE%1").arg(i), EncodeCharCodes(Entry.TTitle[i].trimmed())});
    keys.append({QStringLiteral("EXTD"), EncodeCharCodes(Entry.Extd)});
    keys.append({QStringLiteral("GENRE"), EncodeCharCodes(Entry.Genre)});
    return Ini.WriteSection(Section, keys);
}

TCDDBEntry CDDBEntryFromInfo(const TCDDBhttpInfo &Info, const QString &Category)
{
    TCDDBEntry entry;
    entry.DTitle = Info.DTitle;
    entry.Extd = Info.Extd;
    entry.Genre = Category;
    for (int i = 0; i < TCDDBEntry::MaxTracks; ++i)
        entry.TTitle[i] = Info.TTitle[i];
    return entry;
}

void CDDBEntryToInfo(const TCDDBEntry &Entry, TCDDBhttpInfo &Info)
{
    Info.Clear();
    Info.DTitle = Entry.DTitle.left(TCDDBhttpInfo::MaxText);
    Info.Extd = Entry.Extd.left(TCDDBhttpInfo::MaxText);
    for (int i = 0; i < TCDDBEntry::MaxTracks; ++i)
        Info.TTitle[i] = Entry.TTitle[i].left(TCDDBhttpInfo::MaxText);
}

QList<TCDDBListEntry> ListCDDBEntries(TCustomIniFile &Ini, const QList<QString> &Skip)
{
    QStringList sections;
    Ini.ReadSections(sections);
    QList<TCDDBListEntry> list;
    for (const QString &name : sections) {
        TCDDBListEntry entry;
        if (!IsCDDBDiscSection(name, &entry.Id))
            continue;
        bool skipped = false;
        for (const QString &s : Skip)
            skipped = skipped || s.compare(name, Qt::CaseInsensitive) == 0;
        if (skipped)
            continue;
        entry.Section = name;
        entry.Text = DecodeCharCodes(Ini.ReadString(name, QStringLiteral("DTITLE"), QString())).trimmed();
        if (entry.Text.isEmpty())
            entry.Text = QStringLiteral("CDROM ") + name;
        list.append(entry);
    }
    return list;
}
