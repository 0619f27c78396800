// The local CD database "cddb.ini": the file as hand-written here, entries
// written and read back, titles that try to add keys or lines.

#include "trackproc/core/KlsCDDBFile.h"
#include "trackproc/core/CddbHttp.h"

#include "support/TestSupport.h"
#include "platform/core/IniFile.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Opened without the Text flag, so the carriage returns stay in the bytes and callers strip them
// before comparing. A file that cannot be opened gives empty bytes, which then fail the caller's
// contains() checks.
QByteArray ReadAll(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it; a failed open ends this helper but not the test that
// called it. The file closes on return, so the bytes are on disk before a TIniFile opens the same
// path.
void WriteAll(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

} // namespace

// A section counts as a disc by its name alone: eight hex digits in either case. The sections
// cfg1, config and 123456789 carry a DTITLE to show that a title does not make a section a disc.
// Of the eight sections here four are listed, in file order.
TEST(CddbFile, ListsDiscSectionsOnly)
{
    klstest::TempFolder dir;
    WriteAll(dir.file("cddb.ini"), "[Config]\r\nDrive=0\r\n"
                                   "[10018E02]\r\nDISCID=10018E02\r\nDTITLE=  Artist / Album \r\n"
                                   "[cfg1]\r\nDTITLE=not a disc\r\n"
                                   "[config]\r\nDTITLE=not a disc either\r\n"
                                   "[0a0b0c01]\r\nTTITLE0=only a title\r\n"
                                   "[123456789]\r\nDTITLE=nine digits\r\n"
                                   "[2B03C004]\r\nDTITLE=Second\r\n"
                                   "[3C04D005]\r\n");
    TIniFile ini(dir.file("cddb.ini"));
    const QList<TCDDBListEntry> list = ListCDDBEntries(ini);
    // An ASSERT, since the checks below index up to list[3] and would read past the end of a
    // shorter list.
    ASSERT_EQ(list.size(), 4);
    // A disc section without keys, by its id.
    EXPECT_EQ(list[3].Text, QStringLiteral("CDROM 3C04D005"));
    EXPECT_EQ(list[3].Id, 0x3C04D005u);
    EXPECT_EQ(list[0].Section, QStringLiteral("10018E02"));
    EXPECT_EQ(list[0].Id, 0x10018E02u);
    EXPECT_EQ(list[0].Text, QStringLiteral("Artist / Album"));
    // The text falls back to "CDROM " and the section name as it is spelled in the file, in lower
    // case here, while Id holds the parsed number. A TTITLE0 does not stand in for the missing
    // DTITLE.
    EXPECT_EQ(list[1].Text, QStringLiteral("CDROM 0a0b0c01"));
    EXPECT_EQ(list[1].Id, 0x0A0B0C01u);
    EXPECT_EQ(list[2].Text, QStringLiteral("Second"));
    // The second argument names sections to leave out. It is given in lower case while the file
    // has 10018E02, so the comparison must ignore case.
    const QList<TCDDBListEntry> skipped = ListCDDBEntries(ini, {QStringLiteral("10018e02")});
    ASSERT_EQ(skipped.size(), 3);
    EXPECT_EQ(skipped[0].Section, QStringLiteral("0a0b0c01"));
}

// Writing an entry replaces the whole disc section: keys left from an earlier entry must go, and
// other sections must stay as they were.
TEST(CddbFile, WritesTheKeysInTheirOrder)
{
    klstest::TempFolder dir;
    // TTITLE5 is the key to watch: the new entry has no sixth title, so a writer that just set its
    // own keys would leave the old one behind.
    WriteAll(dir.file("cddb.ini"), "[Config]\r\nDrive=1\r\n[10018E02]\r\nDTITLE=old\r\nTTITLE5=old five\r\n");
    TIniFile ini(dir.file("cddb.ini"));
    TCDDBEntry entry;
    entry.DTitle = QStringLiteral("Artist / Album");
    entry.TTitle[0] = QStringLiteral("One");
    entry.TTitle[2] = QStringLiteral("Three");
    entry.Extd = QStringLiteral("YEAR: 1999");
    entry.Genre = QStringLiteral("rock");
    ASSERT_TRUE(WriteCDDBEntry(ini, QStringLiteral("10018E02"), entry));
    const QString text = QString::fromUtf8(ReadAll(dir.file("cddb.ini"))).remove(QLatin1Char('\r'));
    // One unbroken block checks several rules at once: the order of the keys, DISCID filled in
    // from the section name, and no TTITLE1 line for the empty title between One and Three.
    EXPECT_TRUE(text.contains(QStringLiteral("[10018E02]\nDISCID=10018E02\nDTITLE=Artist / Album\nTTITLE0=One\n"
                                             "TTITLE2=Three\nEXTD=YEAR: 1999\nGENRE=rock\n")))
        << text.toStdString();
    // Both earlier values contain this word, so the one check covers the overwritten DTITLE and
    // the removed TTITLE5.
    EXPECT_FALSE(text.contains(QLatin1String("old")));
    EXPECT_TRUE(text.contains(QLatin1String("[Config]\nDrive=1")));
    // The count is the highest filled title index plus one, not the number of titles: slots 0 and
    // 2 are filled, which gives 3.
    EXPECT_EQ(entry.TrackCount(), 3);
    // The writer refuses a section name that is not a disc id, so an entry cannot overwrite the
    // program's settings.
    EXPECT_FALSE(WriteCDDBEntry(ini, QStringLiteral("Config"), entry));
    EXPECT_FALSE(WriteCDDBEntry(ini, QStringLiteral("cfg1"), entry));
}

TEST(CddbFile, TitlesCannotAddKeysAndComeBackAsTheyWere)
{
    klstest::TempFolder dir;
    TIniFile ini(dir.file("cddb.ini"));
    TCDDBEntry entry;
    // Written raw, the line break would end the DTITLE line and make the rest a key named File.
    // The values below try the same with a numbered title and with a section header.
    entry.DTitle = QStringLiteral("Artist / Album\r\nFile=/etc/passwd");
    entry.TTitle[0] = QStringLiteral("A=B <tag> x");
    entry.TTitle[1] = QStringLiteral("two\nTTITLE5=injected");
    entry.Extd = QStringLiteral(" YEAR: 1999\n[Config]\nDrive=7 ");
    entry.Genre = QStringLiteral("rock=pop");
    ASSERT_TRUE(WriteCDDBEntry(ini, QStringLiteral("10018E02"), entry));

    QStringList keys;
    ini.ReadSection(QStringLiteral("10018E02"), keys);
    // Six keys for six filled values: neither File nor TTITLE5 has become a key of its own.
    EXPECT_EQ(keys, QStringList({"DISCID", "DTITLE", "TTITLE0", "TTITLE1", "EXTD", "GENRE"}));
    QStringList sections;
    ini.ReadSections(sections);
    // The "[Config]" line inside Extd has opened no section.
    EXPECT_EQ(sections, QStringList({"10018E02"}));

    TCDDBEntry back;
    ASSERT_TRUE(ReadCDDBEntry(ini, QStringLiteral("10018E02"), back));
    EXPECT_EQ(back.DTitle, entry.DTitle);
    EXPECT_EQ(back.TTitle[0], entry.TTitle[0]);
    EXPECT_EQ(back.TTitle[1], entry.TTitle[1]);
    // The injected text must stay inside title 1; if it had become a line of its own, it would
    // turn up in this slot.
    EXPECT_EQ(back.TTitle[5], QString());
    EXPECT_EQ(back.Extd, entry.Extd);
    EXPECT_EQ(back.Genre, entry.Genre);
    EXPECT_FALSE(ReadCDDBEntry(ini, QStringLiteral("2B03C004"), back));
}

// Takes a record through both conversions and the file: info to entry, entry to section, and back
// again. The umlauts check that the text survives the file's encoding.
TEST(CddbFile, FreedbRecordRoundTrip)
{
    klstest::TempFolder dir;
    TIniFile ini(dir.file("cddb.ini"));
    TCDDBhttpInfo info;
    info.DTitle = QStringLiteral("Müller / Ärger");
    info.Extd = QStringLiteral("YEAR: 1985");
    info.TTitle[0] = QStringLiteral("Eins");
    // Slot 11 with empty slots before it: the gap must survive, and TrackCount below must give 11
    // + 1 = 12.
    info.TTitle[11] = QStringLiteral("Zwölf");
    info.Comments[0] = QStringLiteral("not stored");
    ASSERT_TRUE(WriteCDDBEntry(ini, CDDBSectionName(0x10018E02), CDDBEntryFromInfo(info, QStringLiteral("misc"))));
    EXPECT_EQ(ini.ReadString(QStringLiteral("10018E02"), QStringLiteral("GENRE"), QString()), QStringLiteral("misc"));

    TCDDBEntry entry;
    // The section was written as 10018E02 and is asked for in lower case, so the lookup must not
    // depend on case.
    ASSERT_TRUE(ReadCDDBEntry(ini, QStringLiteral("10018e02"), entry));
    EXPECT_EQ(entry.TrackCount(), 12);
    TCDDBhttpInfo back;
    // Put in beforehand so that the check below can tell a cleared comment from one that was not
    // touched. Comments have no key in the file, and the conversion must not leave those of
    // another disc standing.
    back.Comments[0] = QStringLiteral("cleared");
    CDDBEntryToInfo(entry, back);
    EXPECT_EQ(back.DTitle, info.DTitle);
    EXPECT_EQ(back.Extd, info.Extd);
    EXPECT_EQ(back.TTitle[0], info.TTitle[0]);
    EXPECT_EQ(back.TTitle[11], info.TTitle[11]);
    EXPECT_EQ(back.Comments[0], QString());
    EXPECT_EQ(CddbYearOf(back), 1985);
}

namespace {

// Compares the title slots up to MaxTracks, not just the filled ones, so a title that lands in a
// wrong slot also counts as a difference.
bool SameEntry(const TCDDBEntry &A, const TCDDBEntry &B)
{
    if (A.DTitle != B.DTitle || A.Extd != B.Extd || A.Genre != B.Genre)
        return false;
    for (int i = 0; i < TCDDBEntry::MaxTracks; ++i)
        if (A.TTitle[i] != B.TTitle[i])
            return false;
    return true;
}

// Shows a string as its UTF-16 codes in hex for failure messages, because blanks and U+FEFF cannot
// be seen in print. "A" followed by U+FEFF gives "0041 feff ".
std::string Codes(const QString &Text)
{
    std::string out;
    for (QChar c : Text)
        out += QStringLiteral("%1 ").arg(c.unicode(), 4, 16, QLatin1Char('0')).toStdString();
    return out;
}

} // namespace

// Every section named by a disc id is listed, also one without keys (a
// header alone, or one with a comment: "CDROM " + id); the reader reads a
// disc only from a section that holds a key.
TEST(CddbFile, TheListAndTheReaderAgreeOnWhatIsAnEntry)
{
    klstest::TempFolder dir;
    // The cases differ in what follows the header: nothing, a comment, a key with an empty value,
    // or a title without DTITLE. An empty value still counts as a key, so 12345678 is readable.
    WriteAll(dir.file("cddb.ini"), "[Config]\r\nDrive=0\r\n"
                                   "[10018E02]\r\nDTITLE=Artist / Album\r\n"
                                   "[2B03C004]\r\n"
                                   "[0A0B0C01]\r\n; a comment only\r\n\r\n"
                                   "[12345678]\r\nDTITLE=\r\n"
                                   "[7F000001]\r\nTTITLE3=Four\r\n"
                                   "[FFFFFFFF]\r\n");
    TIniFile ini(dir.file("cddb.ini"));
    QStringList listed;
    for (const TCDDBListEntry &e : ListCDDBEntries(ini))
        listed << e.Section;
    EXPECT_EQ(listed, QStringList({"10018E02", "2B03C004", "0A0B0C01", "12345678", "7F000001", "FFFFFFFF"}));
    const QStringList read{"10018E02", "12345678", "7F000001"};
    QStringList sections;
    ini.ReadSections(sections);
    // The six disc sections and Config. Config goes through the loop too: it holds a key, yet the
    // reader must refuse it for its name.
    ASSERT_EQ(sections.size(), 7);
    for (const QString &s : sections) {
        SCOPED_TRACE(s.toStdString());
        TCDDBEntry entry;
        EXPECT_EQ(ReadCDDBEntry(ini, s, entry), read.contains(s));
    }
}

// What the writer stores reads back as it was given, its titles trimmed of
// blanks as they are stored: also a zero-width no-break space at an end,
// which the ini reader would take for a blank, with or without a blank
// before it. And what the reader gives, written and read again, is the same.
TEST(CddbFile, WhatIsReadIsWrittenAndReadTheSame)
{
    klstest::TempFolder dir;
    const QChar bom(0xFEFF);
    TCDDBEntry entry;
    entry.DTitle = QStringLiteral("Artist / Album") + bom;
    entry.TTitle[0] = QStringLiteral("One ") + bom;
    entry.TTitle[1] = bom + QStringLiteral("Two");
    entry.TTitle[2] = bom + QStringLiteral(" Three ") + bom;
    entry.TTitle[3] = QString(bom);
    entry.TTitle[4] = QStringLiteral("Five\u3000");      // an ideographic space: a blank, trimmed
    entry.TTitle[5] = QStringLiteral("Six <FEFF> =x");     // a code's look-alike stays text
    // Extd and Genre keep the blanks at their ends, unlike the titles, so they are left out of the
    // trimming of the expected entry below.
    entry.Extd = QStringLiteral(" YEAR: 1999 ") + bom;
    entry.Genre = bom + QStringLiteral(" rock");
    {
        TIniFile ini(dir.file("cddb.ini"));
        ASSERT_TRUE(WriteCDDBEntry(ini, QStringLiteral("10018E02"), entry));
    }
    // Builds the expected entry. trimmed() does not take U+FEFF for a blank, so "One " before it
    // keeps its space, while the ideographic space after "Five" goes.
    TCDDBEntry stored = entry;
    for (QString &t : stored.TTitle)
        t = t.trimmed();
    stored.DTitle = stored.DTitle.trimmed();

    TIniFile ini(dir.file("cddb.ini"));
    TCDDBEntry back;
    ASSERT_TRUE(ReadCDDBEntry(ini, QStringLiteral("10018E02"), back));
    EXPECT_EQ(back.DTitle, stored.DTitle) << Codes(back.DTitle);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(back.TTitle[i], stored.TTitle[i]) << i << ": " << Codes(back.TTitle[i]);
    EXPECT_EQ(back.Extd, stored.Extd) << Codes(back.Extd);
    EXPECT_EQ(back.Genre, stored.Genre) << Codes(back.Genre);

    // Files as others write them: parse, write, parse gives the same entry.
    const QByteArray files[] = {
        "[10018E02]\r\nDTITLE=  Artist / Album<20>\r\nTTITLE0=One<09>\r\nEXTD= x <20>\r\nGENRE=<FEFF>\r\n",
        "[10018E02]\r\nDTITLE=A<0A>B\r\nTTITLE1=<20><20>two<20>\r\nTTITLE2=<3C>FEFF>\r\n",
        "[10018E02]\r\nDTITLE=\xEF\xBB\xBFTitle\r\nTTITLE0=x<FEFF>\r\n",
    };
    for (const QByteArray &file : files) {
        SCOPED_TRACE(file.toStdString());
        WriteAll(dir.file("given.ini"), file);
        TIniFile given(dir.file("given.ini"));
        TCDDBEntry first;
        ASSERT_TRUE(ReadCDDBEntry(given, QStringLiteral("10018E02"), first));
        // copy.ini stays from round to round. The first file's TTITLE0 must therefore be gone when
        // the second file, which has none, is written over it; otherwise the two entries differ.
        TIniFile copy(dir.file("copy.ini"));
        ASSERT_TRUE(WriteCDDBEntry(copy, QStringLiteral("10018E02"), first));
        TCDDBEntry second;
        ASSERT_TRUE(ReadCDDBEntry(copy, QStringLiteral("10018E02"), second));
        EXPECT_TRUE(SameEntry(first, second)) << Codes(first.DTitle) << "/ " << Codes(second.DTitle);
    }
}

// Values are stored as they stand: "=" ends no value (the first "=" of a
// line ends the key) and "<" starts no code unless its text would read as
// one; only control characters, characters the reader trims at the ends,
// and a "<" that looks like a code are coded. A file that coded "=" and "<"
// (as this program once did) reads as it was meant.
TEST(CddbFile, EqualsSignsAndAngleBracketsAreStoredAsTheyStand)
{
    klstest::TempFolder dir;
    TCDDBEntry entry;
    // <CD2> and <ABBA> are hex digits in brackets and are still expected in the file unchanged, so
    // such a shape alone does not make a code.
    entry.DTitle = QStringLiteral("AC=DC / <Live> at the <CD2> <ABBA>");
    entry.TTitle[0] = QStringLiteral("Love <3 = x");
    // Here the "<" must be coded, giving "<3C>3D>". Reading turns <3C> back into "<" and leaves
    // "3D>" as text; decoding the result a second time would wrongly give "=".
    entry.TTitle[1] = QStringLiteral("Text <3D> that looks coded");
    entry.TTitle[2] = QStringLiteral("Two\nLines");
    entry.Extd = QStringLiteral("YEAR: 1999 ID3G=17");
    entry.Genre = QStringLiteral("<rock>");
    {
        TIniFile ini(dir.file("cddb.ini"));
        ASSERT_TRUE(WriteCDDBEntry(ini, QStringLiteral("10018E02"), entry));
    }
    const QString text = QString::fromUtf8(ReadAll(dir.file("cddb.ini"))).remove(QLatin1Char('\r'));
    EXPECT_TRUE(text.contains(QStringLiteral("\nDTITLE=AC=DC / <Live> at the <CD2> <ABBA>\n"
                                             "TTITLE0=Love <3 = x\n"
                                             "TTITLE1=Text <3C>3D> that looks coded\n"
                                             "TTITLE2=Two<0A>Lines\n"
                                             "EXTD=YEAR: 1999 ID3G=17\n"
                                             "GENRE=<rock>\n")))
        << text.toStdString();
    TIniFile ini(dir.file("cddb.ini"));
    TCDDBEntry back;
    ASSERT_TRUE(ReadCDDBEntry(ini, QStringLiteral("10018E02"), back));
    EXPECT_EQ(back.DTitle, entry.DTitle);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back.TTitle[i], entry.TTitle[i]) << i;
    EXPECT_EQ(back.Extd, entry.Extd);
    EXPECT_EQ(back.Genre, entry.Genre);
    const QList<TCDDBListEntry> list = ListCDDBEntries(ini);
    ASSERT_EQ(list.size(), 1);
    // The list shows the decoded title, not the text of the file.
    EXPECT_EQ(list[0].Text, entry.DTitle);

    WriteAll(dir.file("older.ini"), "[10018E02]\r\nDTITLE=AC<3D>DC / <3C>Live><20>\r\nGENRE=<20>rock\r\n");
    TIniFile older(dir.file("older.ini"));
    ASSERT_TRUE(ReadCDDBEntry(older, QStringLiteral("10018E02"), back));
    // The coded blank at the end of DTITLE is gone, since a title is trimmed after decoding as
    // well; the coded blank at the start of GENRE stays.
    EXPECT_EQ(back.DTitle, QStringLiteral("AC=DC / <Live>"));
    EXPECT_EQ(back.Genre, QStringLiteral(" rock"));
}
