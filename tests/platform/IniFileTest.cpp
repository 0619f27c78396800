/*
 * Checks ini reading and writing against real files in a temporary folder: raw bytes go in and
 * come back through the readers, or a write is made and the file's bytes are compared. Lookups
 * ignore letter case and are answered by the first block of a section, while ReadAll still shows
 * later blocks of the same name. The same odd input and the same expected reads serve both
 * TIniFile and TMemIniFile, so the two must agree. Most write tests compare whole files, so a
 * change in line ends, blank lines or order shows up. A failed WriteString is seen through
 * LastError.
 */
#include "platform/core/IniFile.h"
#include "platform/core/MemIniFile.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

namespace {

using klstest::readAll;
using klstest::TempFolder;
using klstest::writeAll;

// A file with the oddities real ini files have: comments, duplicate sections
// and keys, keys before any section, lines without "=", CR LF line ends,
// blanks around names and values, a Latin-1 line and binary junk.
QByteArray oddFile()
{
    // In the Junk line the literal is split before "b", because b is a hex digit and would
    // otherwise be taken into the \xFE escape.
    QByteArray bytes =
        "orphan=before any section\r\n"
        "; a comment\r\n"
        "[Flags]\r\n"
        "  Undo =  10  \r\n"
        "undo=99\r\n"
        ";Redo=1\r\n"
        "just some words\r\n"
        "=no name\r\n"
        "Empty=\r\n"
        "Artist=M\xFCller\r\n"
        "Junk=a\x01\x02\xFF\xFE" "b\r\n"
        "[ Window ]\r\n"
        "Maximized=1\r\n"
        "[flags]\r\n"
        "Undo=5\r\n"
        "Hidden=only in the second block\r\n"
        "[Broken\r\n"
        "Equation=a=b\r\n";
    // Building a QByteArray from a plain literal stops at the first zero byte, so the line that
    // holds one is appended in three pieces.
    bytes.append("Zero=x", 6);
    bytes.append('\0');
    bytes.append("y\r\n");
    return bytes;
}

// The reads of oddFile() every reader of it must give.
void expectOddFileReads(TCustomIniFile &ini)
{
    // Undo stands twice in the first [Flags] block and once in the second, as 10, 99 and 5, so a
    // result of 10 proves that both the first block and the first key in it win.
    struct Case {
        const char *section, *key, *expected;
    } cases[] = {
        {"Flags", "Undo", "10"},                 // blanks around name and value
        {"FLAGS", "uNDO", "10"},                 // letter case of section and key
        {"Flags", "Redo", "default"},            // commented out
        {"Flags", "just some words", "default"}, // no "="
        {"Flags", "", "default"},
        {"Flags", "Empty", ""},                  // present but empty: not the default
        {"Window", "Maximized", "1"},            // blanks inside the brackets
        {"Flags", "Hidden", "default"},          // the first block of a section wins
        {"", "orphan", "default"},               // before any section
        {"Nowhere", "Undo", "default"},
        {"Flags", "Equation", "default"},        // after "[Broken" the keys still belong to [flags]…
        {"flags", "Undo", "10"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "default").toStdString(), c.expected)
            << "[" << c.section << "] " << c.key;
    EXPECT_TRUE(ini.SectionExists("WINDOW"));
    EXPECT_FALSE(ini.SectionExists("Broken"));
}

TEST(IniFileRead, FollowsTheProfileRules)
{
    TempFolder dir;
    const QString path = dir.file("odd.ini");
    ASSERT_TRUE(writeAll(path, oddFile()));
    TIniFile ini(path);
    expectOddFileReads(ini);

    // The byte FC followed by "l" is not valid UTF-8, so the line is read as Latin-1.
    EXPECT_EQ(ini.ReadString("Flags", "Artist", ""), QString::fromUtf8("Müller"));
    // One character per byte: a, 01, 02, FF, FE and b make six, so no control or high byte is
    // dropped or merged.
    EXPECT_EQ(ini.ReadString("Flags", "Junk", "").size(), 6);

    QStringList sections;
    ini.ReadSections(sections);
    // A name is listed once, at its first place and in its first spelling, so the later [flags]
    // block adds nothing.
    EXPECT_EQ(sections, QStringList({"Flags", "Window"}));
    QStringList keys;
    ini.ReadSection("flags", keys);
    // The second undo is a repeat and is left out, as are the comment, the line without "=" and
    // the one with an empty name. Hidden is missing because it stands in the second block.
    EXPECT_EQ(keys, QStringList({"Undo", "Empty", "Artist", "Junk"}));
    QStringList values;
    ini.ReadSectionValues("Window", values);
    EXPECT_EQ(values, QStringList({"Maximized=1"}));
}

// A whole file read once into memory (a session loaded from one state of
// its file) reads as the file does, and stays so as sections come and go.
TEST(IniFileRead, ACopyInMemoryReadsAsTheFile)
{
    TempFolder dir;
    const QString path = dir.file("odd.ini");
    ASSERT_TRUE(writeAll(path, oddFile()));
    // ReadAll hands over all three blocks, including the second [flags], so the copy itself has to
    // apply the rule that the first block wins.
    TMemIniFile copy(QStringLiteral("copy"), TIniFile(path).ReadAll());
    expectOddFileReads(copy);

    // Erasing a name takes every block of it; one written again is found.
    copy.EraseSection("FLAGS");
    // Had the erase taken just the first block, the second would now answer with 5.
    EXPECT_EQ(copy.ReadString("Flags", "Undo", "gone"), "gone");
    EXPECT_EQ(copy.ReadString("Window", "Maximized", ""), "1");
    copy.WriteString("Zeta", "a", "1");
    copy.WriteString("flags", "Undo", "7");
    // ZETA must join the existing Zeta block instead of starting another; otherwise "b" would be
    // hidden behind the first block.
    copy.WriteString("ZETA", "b", "2");
    EXPECT_EQ(copy.ReadString("Flags", "Undo", ""), "7");
    EXPECT_EQ(copy.ReadString("zeta", "a", ""), "1");
    EXPECT_EQ(copy.ReadString("zeta", "b", ""), "2");
    QStringList sections;
    copy.ReadSections(sections);
    // The erased section comes back at the end, in the spelling of the write that made it anew,
    // and ZETA leaves the spelling of Zeta alone.
    EXPECT_EQ(sections, QStringList({"Window", "Zeta", "flags"}));
}

TEST(IniFileRead, SecondBlockKeysAfterBrokenHeader)
{
    // "[Broken" is no header, so "Equation" belongs to the second [flags]
    // block, which is hidden behind the first one.
    TempFolder dir;
    const QString path = dir.file("odd.ini");
    ASSERT_TRUE(writeAll(path, oddFile()));
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Broken", "Equation", "d"), "d");
    const QList<TIniSection> all = ini.ReadAll();
    // ASSERT rather than EXPECT, because the lines below index into the list and must not run if
    // it is shorter.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[2].Name, "flags");
    // The four keys are Undo, Hidden, Equation and Zero. Equation is at index 2, and its value
    // "a=b" shows that a line is split at its first "=".
    ASSERT_EQ(all[2].Keys.size(), 4);
    EXPECT_EQ(all[2].Keys[2].second, "a=b");
}

TEST(IniFileRead, MissingFileReadsAsEmptyAndIsNotCreated)
{
    TempFolder dir;
    const QString path = dir.file("none.ini");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "B", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInteger("A", "B", 42), 42);
    EXPECT_FALSE(ini.SectionExists("A"));
    // The list starts filled to show that ReadSections empties it even when there is no file to
    // read.
    QStringList list{"stale"};
    ini.ReadSections(list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(IniFileRead, LongLinesAndBinaryJunkDoNotHurt)
{
    TempFolder dir;
    const QString path = dir.file("junk.ini");
    QByteArray junk;
    // 7919 is odd, so the sequence passes through all 256 byte values, line ends and brackets
    // included, and is the same on every run. Each byte is the one before plus 239 modulo 256, so
    // "[" is followed by "J" and the junk cannot form an "[S]" header of its own.
    for (int i = 0; i < 200000; ++i)
        junk.append(char((i * 7919) % 256));
    const QByteArray longValue(300000, 'v');
    // The line break before [S] ends the last line of junk, so that the header starts a line. The
    // junk after K=1 must not disturb the keys already read.
    ASSERT_TRUE(writeAll(path, junk + "\n[S]\nLong=" + longValue + "\nK=1\n" + junk));
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "Long", "").size(), longValue.size());
    EXPECT_EQ(ini.ReadInteger("S", "K", 0), 1);
}

TEST(IniFileRead, TypedValues)
{
    TempFolder dir;
    const QString path = dir.file("typed.ini");
    ASSERT_TRUE(writeAll(path, "[T]\nDec=-12\nPlus=+7\nHex=$1F\nHex2=0x1f\nFull=$FFFFFFFF\nBig=2147483648\n"
                               "Min=-2147483648\nText=12abc\nEmpty=\nBlank= \nTrue=true\nZero=0\nTwo=2\n"
                               "Dot=1.5\nComma=2,25\nBad=1.2.3\n"));
    TIniFile ini(path);
    // 555 is the default and no value in the file, so it marks a rejected text. Hex fills 32 bits,
    // so $FFFFFFFF reads as -1, while decimal 2147483648 is one above the int range and is
    // rejected. "12abc" is not read as 12: the whole text must be a number.
    struct IntCase {
        const char *key;
        int expected;
    } ints[] = {{"Dec", -12}, {"Plus", 7}, {"Hex", 31}, {"Hex2", 31}, {"Full", -1}, {"Big", 555},
                {"Min", int(-2147483647 - 1)}, {"Text", 555}, {"Empty", 555}, {"Blank", 555},
                {"Missing", 555}};
    for (const IntCase &c : ints)
        EXPECT_EQ(ini.ReadInteger("T", c.key, 555), c.expected) << c.key;

    // Any non-zero number such as 2 is true. The word "true" counts as no number, so it gives
    // whichever default is passed; both defaults are tried to show this.
    struct BoolCase {
        const char *key;
        bool dflt, expected;
    } bools[] = {{"Zero", true, false}, {"Two", false, true}, {"True", false, false},
                 {"True", true, true}, {"Missing", true, true}};
    for (const BoolCase &c : bools)
        EXPECT_EQ(ini.ReadBool("T", c.key, c.dflt), c.expected) << c.key;

    EXPECT_DOUBLE_EQ(ini.ReadFloat("T", "Dot", 0), 1.5);
    // A comma is accepted as the decimal sign, whereas two signs, as in 1.2.3, make the text
    // invalid and give the default.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("T", "Comma", 0), 2.25);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("T", "Bad", -1), -1);
    EXPECT_TRUE(ini.ValueExists("t", "dec"));
    EXPECT_FALSE(ini.ValueExists("T", "Missing"));
}

TEST(IniFileWrite, TypedWritersRoundTrip)
{
    TempFolder dir;
    TIniFile ini(dir.file("rt.ini"));
    ini.WriteBool("S", "On", true);
    ini.WriteBool("S", "Off", false);
    // The lowest int is written as a difference because 2147483648 itself does not fit an int
    // before the minus is applied.
    ini.WriteInteger("S", "N", -2147483647 - 1);
    ini.WriteFloat("S", "F", 0.1);
    EXPECT_EQ(ini.ReadString("S", "On", ""), "1");
    EXPECT_EQ(ini.ReadString("S", "Off", ""), "0");
    EXPECT_EQ(ini.ReadInteger("S", "N", 0), -2147483647 - 1);
    // Compared exactly, not nearly: the text written must carry enough digits to give back the
    // same double.
    EXPECT_EQ(ini.ReadFloat("S", "F", 0), 0.1);
    EXPECT_TRUE(ini.LastError().isEmpty());
}

TEST(IniFileWrite, KeepsEverythingElseOfTheFile)
{
    TempFolder dir;
    const QString path = dir.file("keep.ini");
    ASSERT_TRUE(writeAll(path, "; top comment\r\n[A]\r\nx=1\r\nName=M\xFC" "ller\r\n; inside A\r\n\r\n[B]\r\ny=2\r\n"));
    TIniFile ini(path);

    ini.WriteString("a", "X", "changed");   // existing key keeps its spelling
    ini.WriteString("A", "New", "n");       // appended at the end of [A]
    ini.WriteString("C", "z", "3");         // new section at the end
    // New goes after the comment inside [A] but before the blank line that parts it from [B].
    // Added lines take the file's CR LF ends, and the FC byte stays as it was instead of being
    // turned into UTF-8.
    EXPECT_EQ(readAll(path), QByteArray("; top comment\r\n[A]\r\nx=changed\r\nName=M\xFC" "ller\r\n; inside A\r\n"
                                        "New=n\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nz=3\r\n"));
    EXPECT_EQ(ini.ReadString("A", "Name", ""), QString::fromUtf8("Müller"));
}

TEST(IniFileWrite, NewFileAndLineBreaksInValues)
{
    TempFolder dir;
    const QString path = dir.file("new.ini");
    TIniFile ini(path);
    ini.WriteString("S", "K", "one\r\n[Evil]\nK=two");
    // Each line break character becomes one blank, so CR LF leaves two blanks and a lone LF leaves
    // one. Without this the value would open a section of its own. A new file gets LF line ends.
    EXPECT_EQ(readAll(path), QByteArray("[S]\nK=one  [Evil] K=two\n"));
    EXPECT_FALSE(ini.SectionExists("Evil"));
    // A key name made of blanks alone is ignored, and the file keeps its bytes.
    ini.WriteString("S", "   ", "ignored");
    EXPECT_EQ(readAll(path), QByteArray("[S]\nK=one  [Evil] K=two\n"));
}

TEST(IniFileWrite, NamesWithLineBreaksAreFoundAsTheyWereWritten)
{
    TempFolder dir;
    const QString path = dir.file("names.ini");
    TIniFile ini(path);
    ini.WriteString("Two\nLines", "a\r\nb", "v");
    // The file holds the names with blanks in place of the breaks, so lookups, DeleteKey and
    // EraseSection must convert their arguments just as the writer does.
    EXPECT_EQ(ini.ReadString("Two\nLines", "a\r\nb", "d"), "v");
    EXPECT_TRUE(ini.ValueExists("Two\nLines", "a\r\nb"));
    ini.DeleteKey("Two\nLines", "a\r\nb");
    EXPECT_EQ(ini.ReadString("Two\nLines", "a\r\nb", "gone"), "gone");
    ini.WriteString("Two\nLines", "c", "w");
    ini.EraseSection("Two\nLines");
    EXPECT_EQ(readAll(path), QByteArray());
}

// Characters that the writers store as blanks (a carriage return inside a
// line) or that line decoding drops (a byte-order mark at a line's start)
// read as blanks, so a file reads the same after a rewrite.
TEST(IniFileRead, WhatWritersCannotStoreReadsAsBlanks)
{
    struct Lookup {
        const char *section, *key, *value;
    };
    // The second file puts a carriage return or a blank in front of the mark, so trimming just one
    // kind of character at the line's start would miss the key or the header.
    struct Case {
        const char *name;
        QByteArray file;
        std::vector<Lookup> lookups;
    } cases[] = {
        {"carriage returns", "[A\rB]\r\nk\rx=v\ry\r\n", {{"A B", "k x", "v y"}, {"A\rB", "k\rx", "v y"}}},
        {"byte-order marks", "[S]\n\r\xEF\xBB\xBFk=v\n \xEF\xBB\xBF[T]\nx=1\n", {{"S", "k", "v"}, {"T", "x", "1"}}},
    };
    TempFolder dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeAll(dir.file("in.ini"), c.file));
        TIniFile ini(dir.file("in.ini"));
        TIniFile copy(dir.file("copy.ini"));
        const QList<TIniSection> all = ini.ReadAll();
        // copy.ini is used again for the second case, so the size check below also shows that
        // WriteAll replaces what was there: two sections, not three.
        ASSERT_TRUE(copy.WriteAll(all));
        const QList<TIniSection> back = copy.ReadAll();
        ASSERT_EQ(back.size(), all.size());
        for (qsizetype i = 0; i < all.size(); ++i) {
            EXPECT_EQ(back[i].Name, all[i].Name);
            EXPECT_EQ(back[i].Keys, all[i].Keys);
        }
        for (const Lookup &l : c.lookups) {
            EXPECT_EQ(ini.ReadString(l.section, l.key, "d"), l.value) << l.section << "/" << l.key;
            EXPECT_EQ(copy.ReadString(l.section, l.key, "d"), l.value) << l.section << "/" << l.key;
        }
    }
    // A name written with a mark is found with and without it.
    TIniFile ini(dir.file("mark.ini"));
    ini.WriteString("S", QStringLiteral("\uFEFFj"), "w");
    EXPECT_EQ(ini.ReadString("S", QStringLiteral("\uFEFFj"), "d"), "w");
    EXPECT_EQ(ini.ReadString("S", "j", "d"), "w");
}

TEST(IniFileWrite, DeleteAndErase)
{
    TempFolder dir;
    const QString path = dir.file("del.ini");
    ASSERT_TRUE(writeAll(path, "[A]\nk=1\nK=2\nj=3\n[B]\nb=1\n[a]\nk=4\nm=5\n"));
    TIniFile ini(path);

    ini.DeleteKey("A", "K"); // every occurrence in the first block
    // The second block still has k=4, but an emptied lookup in the first block does not fall
    // through to it.
    EXPECT_EQ(ini.ReadString("A", "k", "gone"), "gone");
    EXPECT_EQ(readAll(path), QByteArray("[A]\nj=3\n[B]\nb=1\n[a]\nk=4\nm=5\n"));

    ini.EraseSection("a"); // both blocks
    EXPECT_FALSE(ini.SectionExists("A"));
    EXPECT_EQ(readAll(path), QByteArray("[B]\nb=1\n"));
}

TEST(IniFileWrite, NothingToChangeLeavesTheFileAlone)
{
    TempFolder dir;
    const QString path = dir.file("same.ini");
    ASSERT_TRUE(writeAll(path, "[A]\nk=1\n"));
    // Snapshots are compared instead of bytes, since a rewrite with the same content would pass a
    // comparison of bytes.
    const klstest::FileSnapshot before = klstest::snapshotOf(path);
    TIniFile ini(path);
    ini.WriteString("A", "k", "1");
    ini.DeleteKey("A", "missing");
    ini.DeleteKey("Missing", "k");
    ini.EraseSection("Missing");
    EXPECT_EQ(before, klstest::snapshotOf(path));
}

TEST(IniFileWrite, FailedWriteIsReportedAndChangesNothing)
{
    TempFolder dir;
    TIniFile missingFolder(dir.file("no/such/folder/x.ini"));
    missingFolder.WriteString("S", "K", "V");
    EXPECT_FALSE(missingFolder.LastError().isEmpty());
    // The writer does not create missing folders on the way to the file.
    EXPECT_FALSE(QFileInfo::exists(dir.file("no")));

    // A folder where the file should be: the rename cannot replace it.
    ASSERT_TRUE(QDir().mkpath(dir.file("taken.ini")));
    TIniFile taken(dir.file("taken.ini"));
    taken.WriteString("S", "K", "V");
    EXPECT_TRUE(taken.LastError().contains("taken.ini")) << taken.LastError().toStdString();
    EXPECT_TRUE(QFileInfo(dir.file("taken.ini")).isDir());
    // QDir::Files leaves out the folder taken.ini itself, so anything counted here would be a
    // leftover of the failed write.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0) << "temporary file left";
}

TEST(IniFileWrite, ReplacesAtomicallyKeepingModeAndLinks)
{
    TempFolder dir;
    const QString target = dir.file("real.ini");
    const QString link = dir.file("link.ini");
    ASSERT_TRUE(writeAll(target, "[A]\nk=1\n"));
    ASSERT_EQ(::chmod(target.toLocal8Bit().constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(target, link));

    TIniFile ini(link);
    // Written through the link, the new content must replace the file it points at; replacing the
    // path as given would turn the link into a plain file and leave real.ini old.
    ini.WriteString("A", "k", "2");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(target), QByteArray("[A]\nk=2\n"));
    struct stat st {};
    ASSERT_EQ(::stat(target.toLocal8Bit().constData(), &st), 0);
    // The mask strips the file type bits, leaving the permissions set above.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The two entries are the file and its link, so neither a temporary file nor a lock file
    // remains.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

TEST(IniFileWrite, LockFileLeftByACrashedWriterDoesNotBlock)
{
    // The lock lies in a file beside the ini; a writer that died holding it
    // leaves the file, but the system dropped its lock with the process.
    TempFolder dir;
    const QString path = dir.file("k.ini");
    ASSERT_TRUE(writeAll(path + ".lock", ""));
    TIniFile ini(path);
    ini.WriteString("A", "k", "1");
    EXPECT_TRUE(ini.LastError().isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("[A]\nk=1\n"));
    // The lock file is gone too, although this writer did not create it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"k.ini"});
}

TEST(IniFileRead, SeesChangesMadeByOthers)
{
    TempFolder dir;
    const QString path = dir.file("shared.ini");
    ASSERT_TRUE(writeAll(path, "[A]\nk=1\n"));
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "k", ""), "1");
    // With the size unchanged, a reader that looked at size alone to spot changes would still
    // answer 1.
    ASSERT_TRUE(writeAll(path, "[A]\nk=2\n")); // in place, same size
    EXPECT_EQ(ini.ReadString("A", "k", ""), "2");
    TIniFile other(path);
    other.WriteString("A", "k", "3");
    EXPECT_EQ(ini.ReadString("A", "k", ""), "3");
    QFile::remove(path);
    // Content read earlier must not outlive the file.
    EXPECT_EQ(ini.ReadString("A", "k", "gone"), "gone");
}

TEST(IniFileWrite, WriteAllKeepsDuplicatesAndOrder)
{
    TempFolder dir;
    const QString path = dir.file("all.ini");
    TIniFile ini(path);
    const QList<TIniSection> sections{{"B", {{"x", "1"}, {"x", "2"}}}, {"A", {}}, {"b", {{"y", "3"}}}};
    ASSERT_TRUE(ini.WriteAll(sections));
    // "B" and "b" stay separate blocks although lookups treat them as one name, the empty [A]
    // keeps its header, and a blank line follows each block, the last included.
    EXPECT_EQ(readAll(path), QByteArray("[B]\nx=1\nx=2\n\n[A]\n\n[b]\ny=3\n\n"));
    const QList<TIniSection> back = ini.ReadAll();
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0].Keys, sections[0].Keys);
    EXPECT_EQ(back[2].Keys, sections[2].Keys);
}

} // namespace
