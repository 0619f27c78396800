/*
 * Exercises TTxtRsc, a table of texts read from a file in which a "#" line names a key and the
 * lines below it hold its text for each language, German as 0 and English as 1. Most tests write
 * bytes to a temporary file through Table and compare the lookups, where "?(name)" is the answer
 * for a key without a text. The others drive TTxtRsc directly to check loading, reloading,
 * ownership by a QObject parent and the text files installed beside the programs.
 */
#include "foundation/core/text/Txtrsc.h"

#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using klstest::TempFolder;
using klstest::writeAll;

// A table loaded from the given file content for one language.
class Table {
public:
    // The language is set before the file name, so that the load started by SetFileName already
    // picks the right texts.
    Table(const QByteArray &content, int language)
    {
        writeAll(m_dir.file("t.txr"), content);
        m_rsc.SetLanguage(language);
        m_rsc.SetFileName(m_dir.file("t.txr"));
    }
    TTxtRsc *operator->() { return &m_rsc; }

private:
    // Declared before m_rsc, so that the folder is removed only after the table that reads from it
    // is gone.
    TempFolder m_dir;
    TTxtRsc m_rsc;
};

// Title has both texts. Hint has only the German one, because "{0}" in the English place means
// that there is no text.
const QByteArray example = "##VERSION\n"
                           "1.2\n"
                           "#REM texts of the example window\n"
                           "#Title\n"
                           "Beispiel\n"
                           "Example\n"
                           "#Hint\n"
                           "Zeile 1\\nZeile 2\n"
                           "{0}\n";

TEST(TxtRsc, ReadsTheLanguageAskedFor)
{
    Table en(example, 1);
    EXPECT_EQ(en->GetVersion(), "1.2");
    EXPECT_EQ(en->GetLanguageCount(), 2);
    EXPECT_EQ(en->GetText("Title"), "Example");
    EXPECT_EQ(en->GetText("title"), "Example");
    EXPECT_EQ(en->GetText("Hint"), "?(Hint)");
    // Lookups ignore case, but the fallback repeats the name as the caller spelled it.
    EXPECT_EQ(en->GetText("hINT"), "?(hINT)");
    EXPECT_EQ(en->GetText("Nothing"), "?(Nothing)");

    Table de(example, 0);
    EXPECT_EQ(de->GetText("Title"), "Beispiel");
    EXPECT_EQ(de->GetText("Hint"), "Zeile 1\r\nZeile 2");
    EXPECT_EQ(de->GetCount(), 2);
    // Access by number starts at 1 and follows the order of the file. Outside 1 to 2 the fallback
    // carries the number itself, as in "?(3)".
    EXPECT_EQ(de->GetKey(1), "Title");
    EXPECT_EQ(de->GetText(2), "Zeile 1\r\nZeile 2");
    EXPECT_EQ(de->GetKey(0), "?(0)");
    EXPECT_EQ(de->GetKey(3), "?(3)");
    EXPECT_EQ(de->GetText(-1), "?(-1)");
}

// A backslash and three digits, the first at most 2, give the character with that decimal code;
// "\n" gives CR LF and "\t" a tab, and anything else stays as written. Just three digits are
// taken, so "a\0659" is "a", code 65 and a plain "9". A double backslash is no escape: in "\\n"
// the first one stays and the second joins the "n".
TEST(TxtRsc, Escapes)
{
    struct Case {
        const char *line, *text;
    } cases[] = {
        {"\\065", "A"},
        {"a\\0659", "aA9"},
        {"\\x", "\\x"},
        {"\\\\", "\\\\"},
        {"\\\\n", "\\\r\n"},
        {"1\\t2", "1\t2"},
        {"\\n", "\r\n"},
        {"\\299", "+"},      // 299 keeps its low 8 bits: 43
        {"\\300", "\\300"},  // first digit above 2
        {"\\06", "\\06"},    // only two digits
        {"end\\", "end\\"},
    };
    QByteArray file;
    for (int i = 0; i < int(std::size(cases)); ++i)
        file += "#K" + QByteArray::number(i) + "\n" + cases[i].line + "\nenglish\n";
    Table t(file, 0);
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(t->GetText(QStringLiteral("K%1").arg(i)).toStdString(), cases[i].text) << cases[i].line;

    // Codes above 127 are read as Latin-1: 252 is "ü" and 228 is "ä".
    Table latin(QByteArray("#K\n\\252\\228\nx\n"), 0);
    EXPECT_EQ(latin->GetText("K"), QString::fromUtf8("üä"));
}

// One file mixes many kinds of line, and an English and a German table read it. REM makes a remark
// only when it stands alone or a space or tab follows, so REMARK is a key. Blank lines take no
// language's place, so "English" is still the second text of Spaced. Texts lose their outer
// blanks, while a key keeps its leading ones.
TEST(TxtRsc, LineKinds)
{
    const QByteArray file = "  stray line before any key\n"
                            "#REMARK\n"
                            "Anmerkung\n"
                            "Remark\n"
                            "#REM\n"
                            "#Hidden1\n"              // a key again: "#" ends the comment
                            "x\n"
                            "y\n"
                            "#rem note\n"
                            "not a key\n"
                            "#REM\tTab\n"
                            "#Spaced\n"
                            "\n"
                            "   \n"
                            "Deutsch\n"
                            "\n"
                            "   English   \n"
                            "#  Lead\n"
                            "Führend\n"
                            "Leading\n"
                            "#Only\n"
                            "Nur deutsch\n"
                            "#Missing\n"
                            "Da\n"
                            "{1}\n"
                            "#Brace\n"
                            "{x}\n"
                            "{\n"
                            "#Dup\n"
                            "Erster\n"
                            "First\n"
                            "#DUP\n"
                            "Zweiter\n"
                            "Second\n"
                            "#Hash\n"
                            "\\035 not a key\n"
                            "\\035 no key\n";
    Table en(file, 1);
    EXPECT_EQ(en->GetText("REMARK"), "Remark");
    EXPECT_EQ(en->GetText("Hidden1"), "y");
    EXPECT_EQ(en->GetText("Spaced"), "English");
    EXPECT_EQ(en->GetText("  Lead"), "Leading");
    EXPECT_EQ(en->GetText("Lead"), "?(Lead)");
    EXPECT_EQ(en->GetText("Only"), "?(Only)");
    // A number in braces means no text for that language; "{x}" and a lone "{" are ordinary texts.
    EXPECT_EQ(en->GetText("Missing"), "?(Missing)");
    EXPECT_EQ(en->GetText("Brace"), "{");
    // Of two keys that differ only in case, the first in the file is found.
    EXPECT_EQ(en->GetText("dup"), "First");
    // Code 35 is "#". Written as an escape, it lets a text begin with that sign without starting a
    // new key.
    EXPECT_EQ(en->GetText("Hash"), "# no key");
    EXPECT_EQ(en->GetLanguageCount(), 1); // "Only" has one line
    EXPECT_EQ(en->GetVersion(), "");

    Table de(file, 0);
    EXPECT_EQ(de->GetText("Only"), "Nur deutsch");
    EXPECT_EQ(de->GetText("Missing"), "Da");
    EXPECT_EQ(de->GetText("Brace"), "{x}");
    EXPECT_EQ(de->GetText("Führend").left(2), "?(");
    EXPECT_EQ(de->GetText("  lead"), QString::fromUtf8("Führend"));
    // The second Dup counts as an entry although a lookup by name does not reach it; the REM lines
    // do not count.
    EXPECT_EQ(de->GetCount(), 10);
}

// The first nine characters decide, in either case, so "##VERSIONS and more" still announces a
// version. The line after it is the version, without its outer blanks or carriage return.
TEST(TxtRsc, VersionLinePlaces)
{
    struct Case {
        const char *file, *version;
    } cases[] = {
        {"##VERSION\n2.0\n#K\na\nb\n", "2.0"},
        {"##version   \n  3.1  \n", "3.1"},
        {"##VERSIONS and more\n4\n", "4"},
        {"##VERSIO\n5\n", ""},          // too short: an ordinary key
        {"#K\na\nb\n##VERSION\n9\n", "9"},
        {"#K\na\nb\n##VERSION", ""},     // ends the key's block as the last line
        {"##VERSION", "0.0"},            // last line, not ending a block
        {"stray\n##VERSION", "0.0"},
        {"##VERSION\r\n7.5\r\n", "7.5"},
    };
    for (const Case &c : cases) {
        Table t(c.file, 0);
        EXPECT_EQ(t->GetVersion().toStdString(), c.version) << c.file;
    }
}

TEST(TxtRsc, MissingAndMalformedFilesLeaveAnEmptyTable)
{
    TTxtRsc missing;
    missing.SetFileName(QDir::tempPath() + "/klstest-no-such-file.txr");
    EXPECT_EQ(missing.GetLanguageCount(), 0);
    EXPECT_EQ(missing.GetText("Title"), "?(Title)");

    // As 131 is odd, i * 131 modulo 256 runs through all 256 byte values, so the junk holds line
    // ends, "#" signs and null bytes too.
    QByteArray junk;
    for (int i = 0; i < 100000; ++i)
        junk.append(char((i * 131) % 256));
    const QByteArray longLine(200000, 'L');
    // The explicit length of 7 keeps the "sh" behind the null byte, where a plain C string would
    // end at "engl". The line end before "#Key" makes the key start its own line after the junk.
    Table t(junk + "\n#Key\n" + longLine + "\n" + QByteArray("engl\0sh", 7) + "\n" + junk, 1);
    EXPECT_EQ(t->GetText("Key"), QString::fromLatin1("engl\0sh", 7));
    Table de(junk + "\n#Key\n" + longLine + "\nx\n", 0);
    EXPECT_EQ(de->GetText("Key").size(), longLine.size());

    Table empty("", 0);
    EXPECT_EQ(empty->GetCount(), 0);
    EXPECT_EQ(empty->GetLanguageCount(), 0);
}

TEST(TxtRsc, ReloadsOnlyWhenNameOrLanguageChangeOrNothingWasLoaded)
{
    TempFolder dir;
    const QString path = dir.file("r.txr");
    TTxtRsc rsc;
    rsc.SetFileName(path); // not there yet
    EXPECT_EQ(rsc.GetText("K"), "?(K)");
    ASSERT_TRUE(writeAll(path, "#K\nalt\nold\n"));
    rsc.SetFileName(path); // nothing usable before: loads
    EXPECT_EQ(rsc.GetText("K"), "alt");
    ASSERT_TRUE(writeAll(path, "#K\nneu\nnew\n"));
    rsc.SetFileName(path); // same name, texts loaded: kept
    rsc.SetLanguage(0);
    EXPECT_EQ(rsc.GetText("K"), "alt");
    // A new language reads the file again, so the text is "new" from the rewritten file, not "old"
    // from the one loaded before.
    rsc.SetLanguage(1);
    EXPECT_EQ(rsc.GetText("K"), "new");
    // Clear drops the texts but keeps the file name and language, so Load alone brings "new" back.
    rsc.Clear();
    EXPECT_EQ(rsc.GetText("K"), "?(K)");
    rsc.Load();
    EXPECT_EQ(rsc.GetText("K"), "new");
}

TEST(TxtRsc, FreedWithItsOwner)
{
    auto *owner = new QObject;
    // QPointer becomes null when its object is destroyed, which shows the deletion without
    // touching freed memory.
    QPointer<TTxtRsc> rsc = new TTxtRsc(owner);
    delete owner;
    EXPECT_TRUE(rsc.isNull());
}

// Every text file shipped beside the programs has each key in German and
// English.
TEST(TxtRsc, ShippedFilesHaveGermanAndEnglishTexts)
{
    const QDir bin(QString::fromUtf8(klstest::paths::BinDir));
    const QStringList files = bin.entryList({"*.txr"}, QDir::Files);
    // Without this, an empty folder would let the loop below pass with nothing checked.
    ASSERT_TRUE(files.contains("klsgeneral.txr"));
    for (const QString &name : files) {
        for (int language : {0, 1}) {
            TTxtRsc rsc;
            rsc.SetLanguage(language);
            rsc.SetFileName(bin.filePath(name));
            if (rsc.GetCount() == 0)
                continue;
            EXPECT_GE(rsc.GetLanguageCount(), 2) << name.toStdString();
            // A key without a text answers with its own number, so key 3 fails here if GetText(3)
            // returns "?(3)".
            for (int i = 1; i <= rsc.GetCount(); ++i)
                EXPECT_NE(rsc.GetText(i), QStringLiteral("?(%1)").arg(i))
                    << name.toStdString() << " key " << rsc.GetKey(i).toStdString() << " language " << language;
        }
    }
}

} // namespace
