// The text helpers on hand-built cases, the CD import record's bounds, and
// names made from tags that must stay inside their folder.
#include "trackproc/core/KlsTrackProcessorImportCD.h"
#include "trackproc/core/KlsTrackProcessorText.h"

#include "platform/core/IniFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Runs the text helpers over small tables of input and expected output, then checks the CD import
// record's index limits and its copy. Helpers that change their argument in place get a fresh copy
// of the table's text, so the original is still there for the failure message. The file name cases
// build on each other: first the bare character filter, then the full cleaning, then the cleaned
// name joined to a folder. The letters below are made from code points, so they do not depend on
// this source file's encoding.
const QString AUml = QString(QChar(char16_t(196)));  // Ä
const QString aUml = QString(QChar(char16_t(228)));  // ä
const QString Sharp = QString(QChar(char16_t(223))); // ß

TEST(TrackProcessorText, ReplacementsAreFoundWithoutCaseAndInsertedOnce)
{
    struct Case {
        QString Text, Pattern, Replacement, Expected;
    };
    // The first row's value holds "%a", which itself matches the pattern. The search has to go on
    // behind the inserted text; starting over would find it again and again. The second row shows
    // that other placeholders stay.
    const Case cases[] = {
        {"%a - %A", "%A", "x%ay", "x%ay - x%ay"},
        {"%n. %t", "%N", "07", "07. %t"},
        {"%t", "%T", "%t%t", "%t%t"},
        {"no placeholder", "%A", "x", "no placeholder"},
    };
    for (const Case &c : cases) {
        QString t = c.Text;
        ReplacePlaceholder(t, c.Pattern, c.Replacement);
        EXPECT_EQ(t, c.Expected) << c.Text.toStdString();
    }
    // A later placeholder does search a value inserted before.
    QString t = QStringLiteral("%A - %T");
    // The order matters: this call gives "Artist %T - %T", and the next one fills both. With the
    // calls swapped, the "%T" brought in by the artist would remain in the result.
    ReplacePlaceholder(t, QStringLiteral("%A"), QStringLiteral("Artist %T"));
    ReplacePlaceholder(t, QStringLiteral("%T"), QStringLiteral("Song"));
    EXPECT_EQ(t, QStringLiteral("Artist Song - Song"));
}

TEST(TrackProcessorText, BracketsHashesAndCharacterCodes)
{
    EXPECT_EQ(TextInBrackets(QStringLiteral("Filter [user 1]")), QStringLiteral("user 1"));
    EXPECT_EQ(TextBeforeBracket(QStringLiteral("Filter [user 1]")), QStringLiteral("Filter"));
    // A bracket that is never closed yields empty text, not the rest of the string.
    EXPECT_EQ(TextInBrackets(QStringLiteral("Filter [open")), QString());
    EXPECT_EQ(TextBeforeBracket(QStringLiteral("  plain  ")), QStringLiteral("plain"));
    EXPECT_EQ(TrimHashes(QStringLiteral(" ## Vinyl strong # ")), QStringLiteral("Vinyl strong"));
    struct Case {
        QString Text, Expected;
    };
    // Only a closed pair around a hexadecimal code is decoded: <41> is A, and blanks around the
    // digits are allowed, as in < 5b >. Anything else stays as written, here <xyz>, <100>, an
    // empty pair and the unclosed <42.
    const Case cases[] = {
        {"A<41>B<xyz>", "AAB<xyz>"},
        {"a>b<c", "a>b<c"},
        {"<>", "<>"},
        {"<3D> <100> < 5b >", "= <100> ["},
        {"x<e4>y", "x" + aUml + "y"},
        {"<41><42", "A<42"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecodeCharCodes(c.Text), c.Expected) << c.Text.toStdString();

    klstest::TempFolder folder;
    // <20> stands for a space and <3b> for a semicolon, so the file itself holds no raw semicolon
    // in the value.
    ASSERT_TRUE(klstest::writeAll(folder.file("s.ini"), "[Session]\nTitle=Side<20>A<3b>1\n"));
    TIniFile ini(folder.file("s.ini"));
    QString value;
    ReadIniTextDecoded(ini, QStringLiteral("Session"), QStringLiteral("Title"), value, QString());
    EXPECT_EQ(value, QStringLiteral("Side A;1"));
    EXPECT_TRUE(IsDirectory(folder.path()));
    EXPECT_FALSE(IsDirectory(folder.file("s.ini")));
    EXPECT_FALSE(IsDirectory(folder.file("missing")));
}

TEST(TrackProcessorText, FileNameFilterRemovesOrReplacesForbiddenCharacters)
{
    struct Case {
        QString Text;
        QChar R;
        QString Expected;
    };
    // R of 0 removes a forbidden character; any other R takes its place one for one, so the length
    // stays. Control characters count as forbidden, while accented letters, dots and blanks pass.
    const Case cases[] = {
        {"AC/DC: Live", QChar(0), "ACDC Live"},
        {"AC/DC: Live", QChar(' '), "AC DC Live"},
        {"a\"b%c'd*e/f:g;h<i>j?k\\l|m\x7fn", QChar('_'), "a_b_c_d_e_f_g_h_i_j_k_l_m_n"},
        {"tab\there", QChar(0), "tabhere"},
        {QStringLiteral("Caf") + QChar(char16_t(233)) + " Vol. 2", QChar('_'),
         QStringLiteral("Caf") + QChar(char16_t(233)) + " Vol. 2"},
    };
    for (const Case &c : cases) {
        QString t = c.Text;
        FilterFileNameChars(t, c.R);
        EXPECT_EQ(t, c.Expected) << c.Text.toStdString();
    }
    // Removing the star leaves four blanks between a and b; they shrink to one, and the blanks at
    // both ends go.
    EXPECT_EQ(CleanFileName(QStringLiteral("  a  *  b  "), QChar(0)), QStringLiteral("a b"));
}

// Album and title from a tag or a disc lookup become a folder and a file in
// the target folder; whatever they hold, the path stays inside it.
TEST(TrackProcessorText, NamesFromTagsNeverLeaveTheTargetFolder)
{
    // The closing slash is part of the check: without it a sibling such as /music/target2 would
    // also pass as a prefix.
    const QString target = QStringLiteral("/music/target/");
    struct Case {
        QString Album;
        QChar R;
    };
    // Several rows become dangerous only through the filter: ":/" with R '.' turns into "..", and
    // removing the control characters around ".." leaves just the dots. The dot check therefore
    // has to look at the filtered name, not at the tag.
    const Case cases[] = {
        {"..", QChar(0)},   {"..", QChar(' ')}, {"..", QChar('_')}, {".", QChar(0)},
        {" .. ", QChar(0)}, {"../..", QChar(0)}, {"../..", QChar('.')}, {"/", QChar('.')},
        {":/", QChar('.')}, {"..\\..", QChar('.')}, {"\t..\t", QChar(' ')},
        // Nested parents, names of dots only, control characters around dots.
        {"a/../..", QChar(0)}, {"a/../..", QChar('.')}, {"....", QChar(0)}, {"./.", QChar(0)},
        {"\x01..\x02", QChar(0)}, {".\x7f.", QChar(0)}, {".\x1b.", QChar(' ')}, {"..\x01", QChar(' ')},
        {"/..", QChar(0)}, {"../", QChar('/')},
    };
    for (const Case &c : cases) {
        const QString name = CleanFileName(c.Album, c.R);
        // A name of "." needs its own check: its cleaned path still starts with the target, so the
        // prefix test below would not notice it.
        EXPECT_NE(name, QStringLiteral(".")) << c.Album.toStdString() << " R=" << int(c.R.unicode());
        EXPECT_NE(name, QStringLiteral("..")) << c.Album.toStdString() << " R=" << int(c.R.unicode());
        EXPECT_FALSE(name.contains(QLatin1Char('/')));
        // cleanPath resolves ".." purely as text, so the folder need not exist.
        const QString path = QDir::cleanPath(target + name + QStringLiteral("/01.wav"));
        EXPECT_TRUE(path.startsWith(target)) << c.Album.toStdString() << " -> " << path.toStdString();
    }
    EXPECT_EQ(CleanFileName(QStringLiteral(".."), QChar('_')), QStringLiteral("__"));
    // Dots inside a name stay.
    EXPECT_EQ(CleanFileName(QStringLiteral("...And Justice"), QChar('_')), QStringLiteral("...And Justice"));
}

TEST(TrackProcessorText, CaseConversionKnowsTheUmlauts)
{
    const QString aerger = aUml + QStringLiteral("RGER im Stra") + Sharp + QStringLiteral("enverkehr");
    // Code 201 is an accented capital E; it stays as it is, since only the German umlauts are
    // converted beyond the plain letters.
    EXPECT_EQ(LowerCaseDE(AUml + QStringLiteral("RGER ") + QChar(char16_t(201))),
              aUml + QStringLiteral("rger ") + QChar(char16_t(201)));
    // In full upper case the sharp s becomes SS, so the result is one character longer than the
    // input.
    EXPECT_EQ(UpperCaseDE(aerger, false), AUml + QStringLiteral("RGER IM STRASSENVERKEHR"));
    // The import window lower-cases first; the track processor keeps the
    // letters inside a word.
    EXPECT_EQ(UpperCaseDE(aerger, true, true), AUml + QStringLiteral("rger Im Stra") + Sharp +
                                                    QStringLiteral("enverkehr"));
    // With false as the last argument only the first letter of each word is raised, and RGER keeps
    // its capitals.
    EXPECT_EQ(UpperCaseDE(aerger, true, false), AUml + QStringLiteral("RGER Im Stra") + Sharp +
                                                     QStringLiteral("enverkehr"));
    // A tab separates words like a blank does, and is kept.
    EXPECT_EQ(UpperCaseDE(QStringLiteral("a\tb"), true), QStringLiteral("A\tB"));
    // Mode 0 leaves the text alone, 1 lowers it, 2 raises it and 3 raises the first letter of each
    // word.
    EXPECT_EQ(ConvertCharCase(QStringLiteral("Ab"), 0, false), QStringLiteral("Ab"));
    EXPECT_EQ(ConvertCharCase(QStringLiteral("Ab"), 1, false), QStringLiteral("ab"));
    EXPECT_EQ(ConvertCharCase(QStringLiteral("Ab"), 2, false), QStringLiteral("AB"));
    EXPECT_EQ(ConvertCharCase(QStringLiteral("ab cd"), 3, false), QStringLiteral("Ab Cd"));
}

TEST(TrackProcessorText, TitlesSplitIntoArtistAndTitle)
{
    struct Case {
        QString Text, Title, Artist;
    };
    // A separator wins over brackets, so "(Live)" stays in the title, and a dash after the slash
    // does too. Brackets name the artist only when there is no separator, even if left unclosed.
    // With neither, the whole text is the title and the artist is empty.
    const Case cases[] = {
        {"Artist - Title (Live)", "Title (Live)", "Artist"},
        {"Artist / Title - Part 2", "Title - Part 2", "Artist"},
        {"Title (Artist)", "Title", "Artist"},
        {"Title (Artist", "Title", "Artist"},
        {"Just a title", "Just a title", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TitlePart(c.Text), c.Title) << c.Text.toStdString();
        EXPECT_EQ(ArtistPart(c.Text), c.Artist) << c.Text.toStdString();
    }
}

TEST(TrackProcessorImportCD, EntriesOutsideTheListAreIgnored)
{
    TTrackProcessorImportCDROMinfo info;
    info.Album = QStringLiteral("Album");
    info.Year = 1979;
    // Valid indexes are now 0 and 1; the calls with -1 and 2 below must change nothing.
    info.SetTrackCount(2);
    info.SetTrackStart(-1, 5);
    info.SetTrackStart(0, 0);
    info.SetTrackStart(1, 13230);
    // One second of CD audio: 75 sectors of 588 frames, 44,100 in all.
    info.SetTrackLength(1, 588 * 75);
    info.SetTrackTitle(1, QStringLiteral("Second"));
    info.SetTrackFileName(2, QStringLiteral("nowhere"));
    EXPECT_EQ(info.GetTrackStart(0), 0);
    EXPECT_EQ(info.GetTrackStart(1), 13230);
    EXPECT_EQ(info.GetTrackStart(-1), 0);
    // Count is one past the last entry; reading there gives empty text, as reading a start outside
    // the list gives 0.
    EXPECT_EQ(info.GetTrackTitle(info.Count), QString());
    EXPECT_EQ(info.GetTrackFileName(2), QString());

    // The copy becomes a child of this object and is deleted with it at the end of the test, so it
    // needs no delete of its own.
    QObject owner;
    TTrackProcessorImportCDROMinfo *copy = info.Clone(&owner);
    EXPECT_EQ(copy->parent(), &owner);
    EXPECT_EQ(copy->Count, 2);
    EXPECT_EQ(copy->Album, QStringLiteral("Album"));
    EXPECT_EQ(copy->Year, 1979);
    EXPECT_EQ(copy->GetTrackLength(1), 588 * 75);
    EXPECT_EQ(copy->GetTrackTitle(1), QStringLiteral("Second"));
    // Changing the source after cloning shows that the copy holds its own track entries.
    info.SetTrackTitle(1, QStringLiteral("Changed"));
    EXPECT_EQ(copy->GetTrackTitle(1), QStringLiteral("Second"));
}

} // namespace
