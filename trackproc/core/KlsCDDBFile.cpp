#include "trackproc/core/KlsCDDBFile.h"

#include "foundation/core/config/KlsCfg.h"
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

namespace {

// What a stored value reads back as.
QString decoded(const QString &Stored)
{
    return DecodeCharCodes(Stored, 0xFFFF);
}

// A value as it is stored: the session files' "<hex>" codes, and a code
// also for a character at either end that the ini reader would trim (a
// zero-width no-break space, a blank of another script), so that the value
// reads back whole.
QString stored(const QString &Text)
{
    QString value = EncodeCharCodes(Text);
    const auto trimmed = [](QChar c) { return TIniFile::StoredText(QString(c)).isEmpty(); };
    const auto code = [](QChar c) {
        return QStringLiteral("<%1>").arg(c.unicode(), c.unicode() > 255 ? 4 : 2, 16, QLatin1Char('0')).toUpper();
    };
    if (!value.isEmpty() && trimmed(value.back()))
        value = value.chopped(1) + code(value.back());
    if (!value.isEmpty() && trimmed(value.front()))
        value = code(value.front()) + value.mid(1);
    return value;
}

} // namespace

bool ReadCDDBEntry(TCustomIniFile &Ini, const QString &Section, TCDDBEntry &Entry)
{
    Entry = TCDDBEntry();
    if (!IsCDDBDiscSection(Section) || !Ini.SectionExists(Section))
        return false;
    const auto text = [&](const QString &Key) { return decoded(Ini.ReadString(Section, Key, QString())); };
    // Titles as the writers store them: trimmed.
    Entry.DTitle = text(QStringLiteral("DTITLE")).trimmed();
    Entry.Extd = text(QStringLiteral("EXTD"));
    Entry.Genre = text(QStringLiteral("GENRE"));
    for (int i = 0; i < TCDDBEntry::MaxTracks; ++i)
        Entry.TTitle[i] = text(QStringLiteral("TTITLE%1").arg(i)).trimmed();
    return true;
}

bool WriteCDDBEntry(TIniFile &Ini, const QString &Section, const TCDDBEntry &Entry)
{
    uint32_t id = 0;
    if (!IsCDDBDiscSection(Section, &id))
        return false;
    QList<std::pair<QString, QString>> keys;
    keys.append({QStringLiteral("DISCID"), CDDBSectionName(id)});
    keys.append({QStringLiteral("DTITLE"), stored(Entry.DTitle.trimmed())});
    for (int i = 0; i < TCDDBEntry::MaxTracks; ++i)
        if (!Entry.TTitle[i].trimmed().isEmpty())
            keys.append({QStringLiteral("TTITLE%1").arg(i), stored(Entry.TTitle[i].trimmed())});
    keys.append({QStringLiteral("EXTD"), stored(Entry.Extd)});
    keys.append({QStringLiteral("GENRE"), stored(Entry.Genre)});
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
        // A section without keys is no entry: the reader and the windows
        // (which ask whether a section exists) pass over it as well.
        if (!IsCDDBDiscSection(name, &entry.Id) || !Ini.SectionExists(name))
            continue;
        bool skipped = false;
        for (const QString &s : Skip)
            skipped = skipped || s.compare(name, Qt::CaseInsensitive) == 0;
        if (skipped)
            continue;
        entry.Section = name;
        entry.Text = decoded(Ini.ReadString(name, QStringLiteral("DTITLE"), QString())).trimmed();
        if (entry.Text.isEmpty())
            entry.Text = QStringLiteral("CDROM ") + name;
        list.append(entry);
    }
    return list;
}
