// The local CD database "cddb.ini". An input that starts with a NUL byte
// holds the texts of a disc (title, extended data, genre, then the track
// titles, separated by NUL bytes), as a FREEDB server or the user gives
// them; any other input is the file itself.
// - The entry list and the reader agree: every listed entry reads, with
//   the list's text its trimmed title (or "CDROM " and its id); [Config]
//   and names that are no hex id are never entries.
// - An entry read and written again (into the same file) reads back the
//   same, and the file's other sections and keys stay as they were.
// - Texts written read back whole (titles trimmed, as they are stored): no
//   value adds a key, a line or a section.
// - The names the CD import makes from an entry are single names: no "/",
//   never empty, "." or "..", so a track never lands outside its folder.

#include "FuzzIniModel.h"
#include "FuzzSupport.h"

#include "platform/core/IniFile.h"
#include "trackproc/core/KlsCDDBFile.h"
#include "trackproc/core/KlsImportCDROMNames.h"
#include "trackproc/core/CddbHttp.h"

#include <QFile>

#include <cstdint>

namespace {

QString Describe(const TCDDBEntry &E)
{
    QStringList parts{E.DTitle, E.Extd, E.Genre};
    for (const QString &t : E.TTitle)
        parts << t;
    return parts.join(QChar(0x1F));
}

// The entry as the writer stores it: titles trimmed.
TCDDBEntry Stored(const TCDDBEntry &E)
{
    TCDDBEntry s = E;
    s.DTitle = s.DTitle.trimmed();
    for (QString &t : s.TTitle)
        t = t.trimmed();
    return s;
}

void CheckName(const QString &Name, const QString &What)
{
    FUZZ_CHECK(!Name.isEmpty() && !Name.contains(QLatin1Char('/')) && Name != QLatin1String(".") &&
                   Name != QLatin1String(".."),
               What + QStringLiteral(" gives the name [") + Name + QLatin1Char(']'));
    FUZZ_CHECK(!Name.contains(QChar(0)), What + QStringLiteral(" gives a name with a NUL"));
}

// The names the CD import makes of the entry's titles.
void CheckNames(const TCDDBEntry &Entry, uint32_t Seed)
{
    TCDDBhttpInfo info;
    CDDBEntryToInfo(Entry, info);
    static const QString templates[] = {ImportCDDefaultTemplate(), QStringLiteral("%T"), QStringLiteral("%C/%A"),
                                        QStringLiteral("%A"), QStringLiteral("..%T"), QStringLiteral(" %c ")};
    const QString &tmpl = templates[Seed % std::size(templates)];
    const TImportCDArtistMode mode = TImportCDArtistMode(Seed / 8 % 3);
    for (int i = 0; i < std::max(1, Entry.TrackCount()); ++i)
        CheckName(ImportCDTrackFileName(tmpl, &info, i, mode), QStringLiteral("track %1 with %2").arg(i).arg(tmpl));
    const QString sub = ImportCDSubDir(Entry.DTitle);
    if (!sub.isEmpty()) {
        FUZZ_CHECK(sub.endsWith(QLatin1Char('/')), QStringLiteral("sub-folder without its /: ") + sub);
        CheckName(sub.chopped(1), QStringLiteral("the album"));
    }
    const int genre = ImportCDGenre(Entry.Extd);
    FUZZ_CHECK(genre >= -1 && genre <= 254, QStringLiteral("genre %1").arg(genre));
}

// Writes Entry into a copy of File under Section and checks what the copy
// then holds.
void CheckWrite(const QString &File, const QString &Section, const TCDDBEntry &Entry)
{
    const QString copy = klsfuzz::freshFile(".ini");
    QFile::copy(File, copy);
    TIniFile before(File);
    const QList<TIniSection> old = before.ReadAll();
    TIniFile ini(copy);
    if (!WriteCDDBEntry(ini, Section, Entry)) {
        FUZZ_CHECK(!IsCDDBDiscSection(Section), QStringLiteral("the entry of [%1] was not written").arg(Section));
        QFile::remove(copy);
        return;
    }
    klsfuzz::settle(copy);
    TIniFile after(copy);
    TCDDBEntry back;
    FUZZ_CHECK(ReadCDDBEntry(after, Section, back), QStringLiteral("a written entry does not read"));
    FUZZ_CHECK(Describe(back) == Describe(Stored(Entry)),
               QStringLiteral("read back as\n") + Describe(back) + QStringLiteral("\nnot\n") + Describe(Stored(Entry)));

    // The written section holds the writer's keys only.
    QStringList keys;
    after.ReadSection(Section, keys);
    for (const QString &k : keys)
        FUZZ_CHECK(k == QLatin1String("DISCID") || k == QLatin1String("DTITLE") || k == QLatin1String("EXTD") ||
                       k == QLatin1String("GENRE") || k.startsWith(QLatin1String("TTITLE")),
                   QStringLiteral("key [%1] in the written section").arg(k));
    // Every other section reads as before, and no section came or went
    // but the written one.
    QStringList namesBefore, namesAfter;
    before.ReadSections(namesBefore);
    after.ReadSections(namesAfter);
    if (!namesBefore.contains(Section, Qt::CaseInsensitive))
        namesBefore << Section;
    namesBefore.removeDuplicates();
    namesAfter.removeDuplicates();
    QStringList a = namesBefore, b = namesAfter;
    for (QString &n : a)
        n = n.toCaseFolded();
    for (QString &n : b)
        n = n.toCaseFolded();
    a.removeDuplicates();
    b.removeDuplicates();
    a.sort();
    b.sort();
    FUZZ_CHECK(a == b, QStringLiteral("sections before: ") + a.join(QLatin1Char(',')) + QStringLiteral("; after: ") +
                           b.join(QLatin1Char(',')));
    klsfuzz::checkOthersKept(
        old, before, after, [&](const QString &Name) { return Name.compare(Section, Qt::CaseInsensitive) == 0; },
        QStringLiteral("writing [%1]").arg(Section));
    QFile::remove(copy);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 14))
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const uint32_t seed = klsfuzz::inputSeed(Data, Size);

    if (input.startsWith('\0')) {
        const QList<QByteArray> fields = input.mid(1).split('\0');
        TCDDBEntry entry;
        entry.DTitle = QString::fromUtf8(fields.value(0));
        entry.Extd = QString::fromUtf8(fields.value(1));
        entry.Genre = QString::fromUtf8(fields.value(2));
        for (int i = 0; i < TCDDBEntry::MaxTracks && i + 3 < fields.size(); ++i)
            entry.TTitle[i] = QString::fromUtf8(fields[i + 3]);
        const QString file = klsfuzz::freshFile(".ini");
        klsfuzz::writeFile(file, "[Config]\r\nDrive=0\r\nFormat=%N %A %T\r\n\r\n[10018E02]\r\nDISCID=10018E02\r\n"
                                 "DTITLE=Other / Disc\r\nTTITLE0=One\r\n");
        CheckWrite(file, CDDBSectionName(seed), entry);
        CheckNames(entry, seed);
        QFile::remove(file);
        return 0;
    }

    const QString file = klsfuzz::inputFile(Data, Size, ".ini");
    TIniFile ini(file);
    const QList<TCDDBListEntry> list = ListCDDBEntries(ini);
    QStringList sections;
    ini.ReadSections(sections);
    for (const QString &s : sections) {
        TCDDBEntry entry;
        const bool read = ReadCDDBEntry(ini, s, entry);
        bool listed = false;
        for (const TCDDBListEntry &l : list)
            listed |= l.Section.compare(s, Qt::CaseInsensitive) == 0;
        // A disc section without keys is listed by its id but holds no entry to read.
        QStringList keys;
        ini.ReadSection(s, keys);
        FUZZ_CHECK(read == listed || (listed && keys.isEmpty()),
                   QStringLiteral("[%1] %2 but %3").arg(s, read ? "reads" : "does not read",
                                                        listed ? "is listed" : "is not listed"));
    }
    int checked = 0;
    for (const TCDDBListEntry &l : list) {
        FUZZ_CHECK(IsCDDBDiscSection(l.Section) && l.Section.compare(QLatin1String("Config"), Qt::CaseInsensitive),
                   QStringLiteral("listed: ") + l.Section);
        uint32_t id = 0;
        IsCDDBDiscSection(l.Section, &id);
        FUZZ_CHECK(l.Id == id, QStringLiteral("id of ") + l.Section);
        TCDDBEntry entry;
        QStringList keys;
        ini.ReadSection(l.Section, keys);
        FUZZ_CHECK(ReadCDDBEntry(ini, l.Section, entry) || keys.isEmpty(),
                   QStringLiteral("a listed entry with keys does not read"));
        const QString text = entry.DTitle.trimmed().isEmpty() ? QStringLiteral("CDROM ") + l.Section
                                                              : entry.DTitle.trimmed();
        FUZZ_CHECK(l.Text == text, QStringLiteral("listed as [%1], reads as [%2]").arg(l.Text, text));
        CheckNames(entry, seed + uint32_t(checked));
        // Writing is slow beside reading: a few entries of each file.
        if (checked++ < 3)
            CheckWrite(file, l.Section, entry);
    }
    QFile::remove(file);
    return 0;
}
