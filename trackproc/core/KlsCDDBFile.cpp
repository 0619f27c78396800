#include "trackproc/core/KlsCDDBFile.h"

#include "foundation/core/config/KlsCfg.h"
#include "platform/core/IniFile.h"
#include "trackproc/core/CddbHttp.h"

#include <QRegularExpression>

#include <algorithm>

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

// A character the ini reader trims at either end of a value.
bool TrimmedByIni(QChar C)
{
    return TIniFile::StoredText(QString(C)).isEmpty();
}

// The "<hex>" code of a character.
QString CharCode(QChar C)
{
    return QStringLiteral("<%1>").arg(C.unicode(), C.unicode() > 255 ? 4 : 2, 16, QLatin1Char('0')).toUpper();
}

// The character that the code at Pos of Text stands for, and the code's
// length; 0 when no code starts there. Codes are what the writers put into
// a value: a control character (it would end the line), a character the
// ini reader trims, and, in files written before, "<" and "=". Any other
// text in angle brackets is text ("<CD2>", "<ABBA>").
int CodeAt(const QString &Text, qsizetype Pos, QChar &Char)
{
    if (Text.at(Pos) != QLatin1Char('<'))
        return 0;
    for (const int digits : {2, 4}) {
        const qsizetype close = Pos + 1 + digits;
        if (close >= Text.size() || Text.at(close) != QLatin1Char('>'))
            continue;
        uint code = 0;
        bool hex = true;
        for (qsizetype k = Pos + 1; k < close && hex; ++k) {
            const char16_t d = Text.at(k).unicode();
            const int digit = d >= '0' && d <= '9'   ? d - '0'
                              : d >= 'A' && d <= 'F' ? d - 'A' + 10
                              : d >= 'a' && d <= 'f' ? d - 'a' + 10
                                                     : -1;
            hex = digit >= 0;
            code = code * 16 + uint(std::max(digit, 0));
        }
        if (!hex || QChar::isSurrogate(code))
            continue;
        const QChar c{char16_t(code)};
        if (code < 32 || code == 127 || code == '<' || code == '=' || TrimmedByIni(c)) {
            Char = c;
            return digits + 2;
        }
    }
    return 0;
}

// What a stored value reads back as.
QString decoded(const QString &Stored)
{
    QString out;
    out.reserve(Stored.size());
    for (qsizetype i = 0; i < Stored.size();) {
        QChar c;
        if (const int length = CodeAt(Stored, i, c)) {
            out += c;
            i += length;
        } else {
            out += Stored.at(i++);
        }
    }
    return out;
}

// A value as it is stored: as it stands, but for a code for a control
// character (a line break would end the value and start a line of its
// own), for a character at either end that the ini reader would trim (a
// zero-width no-break space, a blank of another script), and for a "<"
// whose text would otherwise read as a code. "=" needs none: a value runs
// from the first "=" of its line to the line's end.
QString stored(const QString &Text)
{
    QString value;
    value.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        QChar unused;
        const bool atEnd = i == 0 || i == Text.size() - 1;
        if (c.unicode() < 32 || c.unicode() == 127 || (atEnd && TrimmedByIni(c)) || CodeAt(Text, i, unused))
            value += CharCode(c);
        else
            value += c;
    }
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
        // A disc section without keys is listed too, by its id.
        if (!IsCDDBDiscSection(name, &entry.Id))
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
