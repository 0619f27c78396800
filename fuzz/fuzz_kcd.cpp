// CD lists (.kcd), read by both burners and written by them and by the main
// program. An input that starts with a NUL byte holds a list's texts (CD
// title and artist, then file, title and artist of each track, separated
// by NUL bytes); any other input is the list file itself.
// - A list that is read holds at most 99 tracks, numbered 1..99 ascending,
//   each with a pause from 0 to 5999 s.
// - What was read, written again by the burners' writer (with or without
//   pauses) or by the main program's (a new list), reads back the same.
// - Appended by the main program, a list keeps every section it had and
//   gains the new files after its highest track, a file it holds already
//   left out.
// - Texts written read back as the file keeps them (one line, trimmed):
//   no value adds a track, a section or a key; a file name comes back as
//   it was, or the writer refuses the list and writes nothing.

#include "FuzzSupport.h"

#include "cdengine/core/CDBurnListFile.h"
#include "platform/core/IniFile.h"
#include "trackproc/core/KlsCDBurnList.h"

#include <QFile>

#include <cstdint>

namespace {

QString Describe(const TCDBurnList &List)
{
    QStringList parts{List.Title, List.Artist};
    for (const TCDBurnListEntry &t : List.Tracks)
        parts << QString::number(t.Number) << t.File << t.Title << t.Artist << QString::number(t.Pause);
    return parts.join(QLatin1Char('|'));
}

// The list as a writer that numbers from 1 gives it back.
TCDBurnList Renumbered(const TCDBurnList &List, bool KeepPauses)
{
    TCDBurnList r = List;
    for (qsizetype i = 0; i < r.Tracks.size(); ++i) {
        r.Tracks[i].Number = int(i + 1);
        if (!KeepPauses)
            r.Tracks[i].Pause = 2000;
    }
    return r;
}

// The sections of a written list: [CD] and Track01.. in order, nothing else.
void CheckSections(const QString &FileName, int Tracks, bool WithCd)
{
    klsfuzz::settle(FileName);
    TIniFile ini(FileName);
    QStringList sections;
    ini.ReadSections(sections);
    QStringList expected;
    if (WithCd)
        expected << QStringLiteral("CD");
    for (int n = 1; n <= Tracks; ++n)
        expected << CDBurnListSection(n);
    FUZZ_CHECK(sections == expected, QStringLiteral("sections ") + sections.join(QLatin1Char(',')));
    for (const QString &s : sections) {
        QStringList keys;
        ini.ReadSection(s, keys);
        for (const QString &k : keys)
            FUZZ_CHECK(QStringList({QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("File"),
                                    QStringLiteral("Pause")})
                           .contains(k),
                       QStringLiteral("key %1 in [%2]").arg(k, s));
    }
}

TCDBurnList Read(const QString &FileName)
{
    // Read from one parse of the file, as a list written a while ago is.
    klsfuzz::settle(FileName);
    TCDBurnList list;
    const TCDBurnListError e = ReadCDBurnList(FileName, list);
    FUZZ_CHECK(e == TCDBurnListError::None, QStringLiteral("a written list was refused: %1").arg(int(e)));
    return list;
}

// A list written to Path (Written: what the writer said) reads back as
// Expected, or, refused, left no file and held a name a line cannot hold.
void CheckWritten(const QString &Path, bool Written, const TCDBurnList &List, const TCDBurnList &Expected,
                  bool WithPauses, const QString &Who)
{
    if (!Written) {
        FUZZ_CHECK(!QFile::exists(Path), QStringLiteral("a refused list was written"));
        bool storable = true;
        for (const TCDBurnListEntry &t : List.Tracks.mid(0, 99))
            storable &= TIniFile::StoredText(t.File) == t.File;
        FUZZ_CHECK(!storable, QStringLiteral("a list of storable names was refused"));
        return;
    }
    CheckSections(Path, int(std::min<qsizetype>(List.Tracks.size(), 99)), true);
    const TCDBurnList back = Read(Path);
    FUZZ_CHECK(Describe(back) == Describe(Renumbered(Expected, WithPauses)),
               Who + QStringLiteral("'s list read back as\n") + Describe(back) + QStringLiteral("\nnot\n") +
                   Describe(Renumbered(Expected, WithPauses)));
    QFile::remove(Path);
}

void CheckBurnerWriter(const TCDBurnList &List, bool WithPauses, const TCDBurnList &Expected)
{
    const QString path = klsfuzz::freshFile(".kcd");
    CheckWritten(path, WriteCDBurnList(path, List, WithPauses), List, Expected, WithPauses,
                 QStringLiteral("burner"));
}

void CheckMainWriter(const TCDBurnList &List, const TCDBurnList &Expected)
{
    TKlsCDBurnList writer;
    writer.CDTitle = List.Title;
    writer.CDArtist = List.Artist;
    for (const TCDBurnListEntry &t : List.Tracks)
        writer.AddTrack(t.File, t.Title, t.Artist);
    const QString path = klsfuzz::freshFile(".kcd");
    CheckWritten(path, writer.WriteList(path, 0), List, Expected, false, QStringLiteral("main program"));
}

// Appends Added to the list file Existing (read as Before) and checks what
// the file holds then.
void CheckAppend(const QString &Existing, const TCDBurnList &Added)
{
    TIniFile original(Existing);
    const QList<TIniSection> sectionsBefore = original.ReadAll();
    // A track header counts even without keys: the reader takes it as a
    // track, so an append goes after it.
    QStringList headers;
    original.ReadSections(headers);
    int last = 0;
    QStringList known;
    for (int n = 1; n <= 99; ++n) {
        if (!headers.contains(CDBurnListSection(n), Qt::CaseInsensitive))
            continue;
        last = n;
        const QString file = original.ReadString(CDBurnListSection(n), QStringLiteral("File"), QString());
        if (!file.isEmpty())
            known << file.toLower();
    }
    QList<TCDBurnListEntry> expected;
    for (const TCDBurnListEntry &t : Added.Tracks) {
        if (known.contains(t.File.toLower()))
            continue;
        known << t.File.toLower();
        if (last + expected.size() < 99)
            expected << t;
    }

    const QString path = klsfuzz::freshFile(".kcd");
    QFile::copy(Existing, path);
    // Read from one parse of the copy, as a list written a while ago is
    // (a fresh copy is parsed anew for each of the 99 sections looked for).
    klsfuzz::settle(path);
    TKlsCDBurnList writer;
    for (const TCDBurnListEntry &t : Added.Tracks)
        writer.AddTrack(t.File, t.Title, t.Artist);
    FUZZ_CHECK(writer.WriteList(path, 1), QStringLiteral("an append without a question was cancelled"));
    klsfuzz::settle(path);
    TIniFile after(path);
    // Sections the list had keep their keys.
    for (const TIniSection &s : sectionsBefore)
        for (const auto &[key, value] : s.Keys)
            if (original.SectionExists(s.Name))
                FUZZ_CHECK(after.ReadString(s.Name, key, QStringLiteral("\x01missing")) ==
                               original.ReadString(s.Name, key, QStringLiteral("\x01missing")),
                           QStringLiteral("[%1] %2 changed by an append").arg(s.Name, key));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QString section = CDBurnListSection(last + int(i) + 1);
        FUZZ_CHECK(after.ReadString(section, QStringLiteral("File"), QString()) == expected[i].File,
                   QStringLiteral("[%1] holds %2, not %3")
                       .arg(section, after.ReadString(section, QStringLiteral("File"), QString()), expected[i].File));
    }
    if (last + expected.size() < 99)
        FUZZ_CHECK(!after.SectionExists(CDBurnListSection(last + int(expected.size()) + 1)),
                   QStringLiteral("more appended than new files"));
    QFile::remove(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 14))
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const uint32_t seed = klsfuzz::inputSeed(Data, Size);

    if (input.startsWith('\0')) {
        // Texts of a list as a user or a tag gives them.
        const QList<QByteArray> fields = input.mid(1).split('\0');
        TCDBurnList list;
        list.Title = QString::fromUtf8(fields.value(0));
        list.Artist = QString::fromUtf8(fields.value(1));
        for (qsizetype i = 2; i + 2 < fields.size() + 2 && list.Tracks.size() < 120; i += 3) {
            TCDBurnListEntry t;
            t.File = QString::fromUtf8(fields.value(i));
            t.Title = QString::fromUtf8(fields.value(i + 1));
            t.Artist = QString::fromUtf8(fields.value(i + 2));
            t.Pause = int(seed % 5999001);
            if (!t.File.trimmed().isEmpty())
                list.Tracks << t;
        }
        TCDBurnList expected = list;
        expected.Title = TIniFile::StoredText(list.Title);
        expected.Artist = TIniFile::StoredText(list.Artist);
        expected.Tracks = list.Tracks.mid(0, 99);
        for (TCDBurnListEntry &t : expected.Tracks) {
            t.Title = TIniFile::StoredText(t.Title);
            t.Artist = TIniFile::StoredText(t.Artist);
        }
        CheckBurnerWriter(list, (seed & 1) != 0, expected);
        CheckMainWriter(list, expected);
        return 0;
    }

    const QString path = klsfuzz::inputFile(Data, Size, ".kcd");
    TCDBurnList list;
    const TCDBurnListError error = ReadCDBurnList(path, list);
    if (error != TCDBurnListError::None) {
        FUZZ_CHECK(list.Tracks.isEmpty(), QStringLiteral("a refused list has tracks"));
        QFile::remove(path);
        return 0;
    }
    FUZZ_CHECK(list.Tracks.size() <= 99, QStringLiteral("%1 tracks").arg(list.Tracks.size()));
    int number = 0;
    for (const TCDBurnListEntry &t : list.Tracks) {
        FUZZ_CHECK(t.Number > number && t.Number <= 99, QStringLiteral("track number %1 after %2").arg(t.Number).arg(number));
        number = t.Number;
        FUZZ_CHECK(t.Pause >= 0 && t.Pause <= 5999 * 1000, QStringLiteral("pause %1").arg(t.Pause));
    }
    CheckBurnerWriter(list, (seed & 1) != 0, list);
    CheckMainWriter(list, list);
    CheckAppend(path, list);
    QFile::remove(path);
    return 0;
}
