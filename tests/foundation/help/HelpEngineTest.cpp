// The help kit's engine: its texts, entity conversion, paths, the link
// scanner with the index page, the context map and the word index.
#include "foundation/core/help/HTMLscan.h"
#include "foundation/core/help/HtmlHelpBrowserTools.h"
#include "foundation/core/help/HtmlHelpContext.h"
#include "foundation/core/help/HtmlHelpTxtRsc.h"
#include "foundation/core/help/HtmlUmlCvt.h"
#include "foundation/core/help/HtmlSearch.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <gtest/gtest.h>

using namespace HtmlHelpKit;

namespace {

// The head text goes into the title only, so a test can put a word outside the body. A failed
// ASSERT returns from this helper alone; the calling test runs on.
void writePage(const QString &path, const QString &body, const QString &head = QString())
{
    QDir().mkpath(QFileInfo(path).path());
    const QString page = QStringLiteral("<html>\n<head><title>") + head + QStringLiteral("</title></head>\n<body>\n") +
                         body + QStringLiteral("\n</body>\n</html>\n");
    ASSERT_TRUE(klstest::writeAll(path, page.toUtf8()));
}

// --- texts ---------------------------------------------------------------------------

TEST(HelpTexts, KeysInEitherCaseAndLanguages)
{
    // The number is the language's place in each text list: 0 is German, 1 is English.
    const auto en = CreateHelpTexts(1);
    const auto de = CreateHelpTexts(0);
    EXPECT_EQ(en->GetText(QStringLiteral("ErrorHelpTopicNotFound")), QStringLiteral("Help topic not found."));
    EXPECT_EQ(de->GetText(QStringLiteral("errorhelptopicnotfound")), QStringLiteral("Das Hilfethema wurde nicht gefunden."));
    // A window's hint "#Back" finds the key "back"; "&" stays part of a key.
    EXPECT_EQ(LocalizeHelpText(de.get(), QStringLiteral("#Back")), QString::fromUtf8("zurück"));
    // A key that is not found gives the hint back whole, with its "#", and a text without "#" is
    // never looked up, even when it matches a key such as "Back".
    EXPECT_EQ(LocalizeHelpText(en.get(), QStringLiteral("#NoSuchKey")), QStringLiteral("#NoSuchKey"));
    EXPECT_EQ(LocalizeHelpText(en.get(), QStringLiteral("#&Back")), QStringLiteral("#&Back"));
    EXPECT_EQ(LocalizeHelpText(en.get(), QStringLiteral("Back")), QStringLiteral("Back"));
    // Languages 2 to 9 hold no texts, so every key text stays.
    const auto other = CreateHelpTexts(5);
    // GetText answers a missing text with an empty string, and LocalizeHelpText takes that as a
    // reason to keep the hint.
    EXPECT_EQ(other->GetText(QStringLiteral("Help")), QString());
    EXPECT_EQ(LocalizeHelpText(other.get(), QStringLiteral("#Help")), QStringLiteral("#Help"));
    EXPECT_EQ(en->Count(), 26);
}

TEST(HelpTexts, AddTextReplacesInPlace)
{
    TTxtRsc t;
    t.SetLanguage(1);
    t.AddText(QStringLiteral("One"), {QStringLiteral("Eins"), QStringLiteral("one")});
    t.AddText(QStringLiteral("Two"), {QStringLiteral("Zwei"), QStringLiteral("two")});
    // Keys are compared ignoring case, so "ONE" overwrites both texts of "One" and the count stays
    // at 2.
    t.AddText(QStringLiteral("ONE"), {QStringLiteral("Eins!"), QStringLiteral("one!")});
    EXPECT_EQ(t.Count(), 2);
    EXPECT_EQ(t.GetText(QStringLiteral("one")), QStringLiteral("one!"));
    // The language numbers end at 9; a refused number leaves the current language in force.
    t.SetLanguage(10); // refused
    EXPECT_EQ(t.Language(), 1);
}

// --- entities ------------------------------------------------------------------------

TEST(HelpEntities, BothDirections)
{
    // The flag makes TextToHtml write each space as &nbsp;. HtmlToText needs no such flag, since
    // it turns &nbsp; back into a space in either case.
    struct Case {
        const char *text, *html;
        bool spaces;
    };
    const Case cases[] = {
        {"a < b & \"c\" > d", "a &lt; b &amp; &quot;c&quot; &gt; d", false},
        {"Größe Übel", "Gr&ouml;&szlig;e &Uuml;bel", false},
        {"Ä Ö ä ü", "&Auml;&nbsp;&Ouml;&nbsp;&auml;&nbsp;&uuml;", true},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(TextToHtml(text, c.spaces), QString::fromUtf8(c.html)) << c.text;
        EXPECT_EQ(HtmlToText(QString::fromUtf8(c.html)), text) << c.html;
    }
    // An entity is decoded once: what it gives is text, even when it reads
    // like another entity. Unknown entities and lone ampersands stay.
    struct Once {
        const char *html, *text;
    };
    // In "&amp;lt;" the first five characters give "&", and the "lt;" behind it is not read again
    // together with it, so the result is the text "&lt;". An entity without its semicolon, as in
    // "&lt" at the end or the first "&auml", is left as it stands.
    const Once once[] = {
        {"&amp;lt;x&amp;gt; caf&eacute;", "&lt;x&gt; caf&eacute;"},
        {"a &amp;lt; b", "a &lt; b"},
        {"&amp;amp;", "&amp;"},
        {"&&amp;&lt", "&&&lt"},
        {"&amp;nbsp;&nbsp;", "&nbsp; "},
        {"&auml&auml;", "&aumlä"},
    };
    for (const Once &c : once)
        EXPECT_EQ(HtmlToText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
    // Text written by TextToHtml comes back as it was, however many
    // ampersands it holds (32 KB of them once took seconds).
    const QString ampersands(32768, QLatin1Char('&'));
    // Each ampersand grows to five characters, so 163840 characters have to be decoded in one pass
    // over the text.
    EXPECT_EQ(HtmlToText(TextToHtml(ampersands, false)), ampersands);
    // This text already looks like HTML. It survives only if its own ampersands are escaped on the
    // way out and decoded exactly once on the way back.
    const QString tricky = QStringLiteral("&lt; &amp;gt; &quot;x&quot; Stra\u00dfe");
    EXPECT_EQ(HtmlToText(TextToHtml(tricky, true)), tricky);
}

// --- paths ---------------------------------------------------------------------------

TEST(HelpPaths, ResolveAgainstFolderIgnoringCase)
{
    klstest::TempFolder tmp;
    writePage(tmp.file(QStringLiteral("Help01/MainWindow.htm")), QStringLiteral("x"));
    const QString folder = tmp.file(QStringLiteral("Help01"));
    // An empty name stands for the folder itself, returned with a closing slash.
    EXPECT_EQ(ResolveHelpPath(folder, QString()), folder + '/');
    EXPECT_EQ(ResolveHelpPath(folder, QStringLiteral("MainWindow.htm")), folder + QStringLiteral("/MainWindow.htm"));
    // A name written in another case finds the shipped file as it is spelled.
    EXPECT_EQ(ResolveHelpPath(tmp.path() + QStringLiteral("help01"), QStringLiteral("mainwindow.htm")),
              folder + QStringLiteral("/MainWindow.htm"));
    // The ".." is resolved first; then folder and file are both matched to their spelling on disk.
    EXPECT_EQ(ResolveHelpPath(folder, QStringLiteral("../HELP01/mainWINDOW.htm")),
              folder + QStringLiteral("/MainWindow.htm"));
    // Missing files and absolute names keep their spelling.
    EXPECT_EQ(ResolveHelpPath(folder, QStringLiteral("Missing.htm")), folder + QStringLiteral("/Missing.htm"));
    // An absolute name is returned as given and the folder is not put before it.
    EXPECT_EQ(ResolveHelpPath(folder, QStringLiteral("/x/Y.htm")), QStringLiteral("/x/Y.htm"));
    EXPECT_EQ(ResolveHelpPath(tmp.path() + QStringLiteral("HELP01"), QString()), folder + '/');
    EXPECT_TRUE(QDir(folder).exists()); // the folder keeps its case
}

TEST(HelpPaths, FileUrlsKeepAnchors)
{
    // The space has to be encoded and the "#" has to stay a separator. If the "#" were escaped, it
    // would become part of the file name and the anchor would be lost.
    const QString url = PathToFileURL(QStringLiteral("/opt/Help01/a b.htm#Top"));
    EXPECT_EQ(QUrl(url).toLocalFile(), QStringLiteral("/opt/Help01/a b.htm"));
    EXPECT_EQ(QUrl(url).fragment(), QStringLiteral("Top"));
    // The way back gives a bare file path: the anchor is dropped and the space decoded. A name
    // that is no file URL passes through unchanged.
    EXPECT_EQ(FileURLToPath(url), QStringLiteral("/opt/Help01/a b.htm"));
    EXPECT_EQ(FileURLToPath(QStringLiteral("page.htm")), QStringLiteral("page.htm"));
}

TEST(HelpPaths, MessagePage)
{
    klstest::TempFolder tmp;
    // The second argument is shown as text, so its angle brackets must arrive escaped, and it
    // comes after the message given last.
    ASSERT_TRUE(WriteMessagePage(tmp.file(QStringLiteral("m.htm")), QStringLiteral("MainForm.<x>"),
                                 QStringLiteral("Error"), QString(), QStringLiteral("Help topic not found.")));
    const QString page = QString::fromUtf8(klstest::readAll(tmp.file(QStringLiteral("m.htm"))));
    EXPECT_TRUE(page.contains(QStringLiteral("<title>Error</title>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<body>\n")));
    EXPECT_LT(page.indexOf(QStringLiteral("Help topic not found.")), page.indexOf(QStringLiteral("MainForm.&lt;x&gt;")));
    // A folder that does not exist: nothing written, failure reported.
    EXPECT_FALSE(WriteMessagePage(tmp.file(QStringLiteral("no/m.htm")), QStringLiteral("x"), QString(), QString(),
                                  QString()));
}

// --- links and the index page --------------------------------------------------------

TEST(HelpScanner, LinksOfPages)
{
    klstest::TempFolder tmp;
    // The links differ on purpose: upper case with spaces around "=", a caption with inner tags,
    // an attribute before href, an empty caption, an image as caption, a jump within the page and
    // captions that start with umlauts.
    writePage(tmp.file(QStringLiteral("a.htm")),
              QStringLiteral("<a href=\"b.htm\">Bravo</a> <A  HREF = \"c.htm\"><b>Charlie</b> page</A>\n"
                             "<a class=\"x\" href=\"d.htm\">Delta</a> <a href=\"e.htm\"></a>"
                             "<a href=\"f.htm\"><img src=\"f.png\"></a> <a href=\"#top\">Top</a>\n"
                             "<a href=\"g.htm\">&Auml;pfel</a> <a href=\"h.htm\">alpha</a>"
                             "<a href=\"i.htm\">&auml;ther</a>"));
    // The first link repeats one of the other page and must merge with it. The second has the same
    // caption but another target, so it stays a separate entry.
    writePage(tmp.file(QStringLiteral("B.htm")),
              QStringLiteral("<a href=\"b.htm\">Bravo</a> <a href=\"x.htm\">Bravo</a> <a name=\"top\"></a>"));
    QStringList links;
    // The two flags choose what is collected: the first asks for anchor names instead of links,
    // the second for absolute file URLs instead of relative targets.
    ScanPages(links, tmp.path(), QStringLiteral("*.htm"), QString(), false, false);
    QStringList readable;
    // Each entry is one string, caption first, then LinkSeparator, then target. A jump such as
    // "#top" gets its page name in front, because it would otherwise point into the index page.
    for (const QString &l : links)
        readable << QString(l).replace(LinkSeparator, QStringLiteral(" -> "));
    // Sorted by group letter (ASCII letters upper-cased, Ä under A, a lower
    // ä a group of its own), duplicates once, the class-first link, the empty
    // one and the image-only one left out.
    EXPECT_EQ(readable, (QStringList{QString::fromUtf8("alpha -> h.htm"), QString::fromUtf8("Äpfel -> g.htm"),
                                     QStringLiteral("Bravo -> b.htm"), QStringLiteral("Bravo -> x.htm"),
                                     QStringLiteral("Charlie page -> c.htm"), QStringLiteral("Top -> a.htm#top"),
                                     QString::fromUtf8("äther -> i.htm")}));
    // The groups carry the character code of their letter: A, B, C, T and 228 for the lower ä. Ä
    // is filed under A, so a group 196 must not appear.
    ASSERT_TRUE(WriteIndexPage(links, tmp.file(QStringLiteral("index.html")), QStringLiteral("i"), 2, QString()));
    const QString index = QString::fromUtf8(klstest::readAll(tmp.file(QStringLiteral("index.html"))));
    for (const char *code : {"65", "66", "67", "84", "228"})
        EXPECT_TRUE(index.contains(QStringLiteral("<a NAME=\"%1\"></a>").arg(QLatin1String(code)))) << code;
    EXPECT_FALSE(index.contains(QStringLiteral("<a NAME=\"196\">")));

    QStringList anchors;
    ScanPages(anchors, tmp.path(), QStringLiteral("*.htm"), QString(), true, false);
    // Only the place that defines the name counts; the link to "#top" on the other page adds
    // nothing.
    EXPECT_EQ(anchors, QStringList{QStringLiteral("top")});

    // Excluded page (ignoring case) and absolute links.
    QStringList abs;
    ScanPages(abs, tmp.path(), QStringLiteral("*.htm"), QStringLiteral("A.HTM"), false, true);
    // With a.htm excluded, just the two links of B.htm remain. The size is asserted first because
    // the next line reads the first entry.
    ASSERT_EQ(abs.size(), 2);
    // The link's own spelling, b.htm, is kept in the URL although the page is stored as B.htm.
    EXPECT_EQ(QUrl(abs[0].section(LinkSeparator, 1)).toLocalFile(), tmp.file(QStringLiteral("b.htm")));
}

TEST(HelpScanner, IndexPageOfShippedHelpListsEveryLink)
{
    // The shipped help folders are expected beside the program file, one for each language number
    // used by the help texts.
    for (const char *language : {"Help00", "Help01"}) {
        const QString folder = QFileInfo(klstest::programFile()).path() + '/' + QLatin1String(language) + '/';
        ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("helpcontent.htm"))) << language;
        QStringList links;
        ScanPages(links, folder, QStringLiteral("*.htm*"), QString(), false, false);
        klstest::TempFolder tmp;
        ASSERT_TRUE(WriteIndexPage(links, tmp.file(QStringLiteral("i.htm")), QStringLiteral("help index"), 2, QString()));
        const QString index = QString::fromUtf8(klstest::readAll(tmp.file(QStringLiteral("i.htm"))));

        // Every link of every page, found by a plain pattern of our own.
        static const QRegularExpression link(QStringLiteral("<a href=\"([^\"]+)\">([^<]+)</a>"));
        // Counts the links checked. Without it the loop would pass even if the pattern matched
        // nothing at all.
        int count = 0;
        for (const QString &page : QDir(folder).entryList({QStringLiteral("*.htm")})) {
            const QString text = QString::fromUtf8(klstest::readAll(folder + page));
            // The pattern takes only links with href as the sole attribute and a caption free of
            // tags, so the comparison runs one way: each of them must be in the index, which may
            // hold more.
            for (auto it = link.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                QString target = m.captured(1);
                if (target.startsWith('#'))
                    target = page.toLower() + target;
                // Decoding and encoding the caption again brings it to the spelling the index page
                // uses; a page may hold an umlaut as a letter where the index has the entity.
                EXPECT_TRUE(index.contains(QStringLiteral("<a href=\"") + target + QStringLiteral("\">") +
                                           TextToHtml(HtmlToText(m.captured(2)), false) + QStringLiteral("</a>")))
                    << language << " " << page.toStdString() << " " << m.captured(0).toStdString();
                ++count;
            }
        }
        EXPECT_GT(count, 10);
        // Each letter group has its jump link and its target anchor.
        static const QRegularExpression group(QStringLiteral("<a NAME=\"(\\d+)\"></a>"));
        int groups = 0;
        // The loop body itself calls next(), which moves the iterator on; the loop header only
        // counts the groups.
        for (auto it = group.globalMatch(index); it.hasNext(); ++groups)
            EXPECT_TRUE(index.contains(QStringLiteral("<a href=\"#") + it.next().captured(1) + '"'));
        EXPECT_GE(groups, 3);
    }
}

// --- context map ---------------------------------------------------------------------

TEST(HelpContextMap, ReadWriteDelete)
{
    klstest::TempFolder tmp;
    const QString map = tmp.file(QStringLiteral("map.hcx"));
    // The map file does not exist yet: reading gives an empty text and an empty key list, not an
    // error.
    EXPECT_EQ(ReadContext(map, QStringLiteral("MainForm")), QString());
    EXPECT_TRUE(ContextKeys(map).isEmpty());
    // The keys differ in case, one extends the other with a control name, and "Empty" has no
    // value. These are the cases the lookups below depend on.
    ASSERT_TRUE(klstest::writeAll(map, "; map\n[HelpContext]\nMainForm=main.htm\nmainform.BtnPlay=main.htm#play\nEmpty=\n"));
    EXPECT_EQ(ReadContext(map, QStringLiteral("MAINFORM")), QStringLiteral("main.htm"));
    EXPECT_EQ(ReadContext(map, QStringLiteral("MainForm.BtnPlay")), QStringLiteral("main.htm#play"));
    // An entry without a value counts as having no context, yet its key is still listed by
    // ContextKeys further down.
    EXPECT_FALSE(HasContext(map, QStringLiteral("Empty")));
    WriteContext(map, QStringLiteral("Editor"), QStringLiteral("editor.htm"));
    // Deleting removes the form's own entry only; "mainform.BtnPlay" stays although it begins with
    // the same name. The remaining keys keep their order and spelling, with the new one at the
    // end.
    DeleteContext(map, QStringLiteral("MainForm"));
    EXPECT_EQ(ContextKeys(map), (QStringList{QStringLiteral("mainform.BtnPlay"), QStringLiteral("Empty"),
                                            QStringLiteral("Editor")}));
}

// --- word index ----------------------------------------------------------------------

class HelpSearchIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "Headword" is in the title here and in the body of the second page, which shows that
        // only body text is indexed. The body mixes umlauts as letters and as entities, accented
        // letters, a single letter and words with digits.
        writePage(tmp.file(QStringLiteral("one.htm")),
                  QStringLiteral("Ger&auml;t und Gerät, Bücher. Übel x 3D A4 caf\u00e9 r&eacute;sum&eacute; "
                                 "Filter, Filter. Anchor"),
                  QStringLiteral("Headword"));
        writePage(tmp.file(QStringLiteral("two.htm")), QStringLiteral("<p>Noise <b>filter</b>.</p> Headword"));
        writePage(tmp.file(QStringLiteral("index.htm")), QStringLiteral("Anchor Excluded"));
        // The pages must be on disk first, as the index is built from them on construction. The
        // second argument leaves out index.htm, even though its name is written in another case.
        index = std::make_unique<THTMLSearchIndex>(tmp.file(QStringLiteral("*.htm")), tmp.file(QStringLiteral("INDEX.htm")));
    }
    // The offset counts characters of the decoded text, not bytes. An umlaut takes two bytes in
    // UTF-8, so a byte offset would lie further on for words behind one.
    int offsetIn(const QString &page, const QString &text)
    {
        return int(QString::fromUtf8(klstest::readAll(tmp.file(page))).indexOf(text));
    }
    // Declared before the index, so the folder is destroyed after it.
    klstest::TempFolder tmp;
    std::unique_ptr<THTMLSearchIndex> index;
};

TEST_F(HelpSearchIndex, FindsWordsOnTheirPagesOnly)
{
    // The word is spelled "Filter" on one page and "filter" on the other; case makes no
    // difference, and the pages come in name order.
    EXPECT_EQ(index->PagesOf(QStringLiteral("filter")), (QStringList{QStringLiteral("one.htm"), QStringLiteral("two.htm")}));
    EXPECT_EQ(index->PagesOf(QStringLiteral("Noise")), QStringList{QStringLiteral("two.htm")});
    EXPECT_EQ(index->PagesOf(QStringLiteral("Anchor")), QStringList{QStringLiteral("one.htm")}); // index page left out
    EXPECT_TRUE(index->PagesOf(QStringLiteral("Excluded")).isEmpty());
    // A word of the head appears in the body of one page only.
    EXPECT_EQ(index->PagesOf(QStringLiteral("Headword")), QStringList{QStringLiteral("two.htm")});
    // The same word twice: one reference, at its first occurrence.
    EXPECT_EQ(index->PositionOf(QStringLiteral("Filter"), QStringLiteral("one.htm")),
              offsetIn(QStringLiteral("one.htm"), QStringLiteral("Filter, ")));
    // 0 means not found. It cannot be mistaken for a hit on these pages, since each begins with
    // its html tag.
    EXPECT_EQ(index->PositionOf(QStringLiteral("Filter"), QStringLiteral("missing.htm")), 0);
    EXPECT_EQ(index->PositionOf(QStringLiteral("Unknown"), QStringLiteral("one.htm")), 0);
}

TEST_F(HelpSearchIndex, WordRules)
{
    const QStringList words = index->WordList();
    // Umlauts fold (entity or letter alike), one entry per folded word.
    EXPECT_EQ(words.count(QStringLiteral("Geraet")), 1);
    EXPECT_TRUE(words.contains(QStringLiteral("Buecher")));
    // Only the indexed words are folded, not the word asked for: "geraet" finds the page, while
    // "Gerät" finds nothing. A caller has to fold its search word first.
    EXPECT_EQ(index->PagesOf(QStringLiteral("geraet")), QStringList{QStringLiteral("one.htm")});
    EXPECT_TRUE(index->PagesOf(QString::fromUtf8("Gerät")).isEmpty());
    // Not indexed: a word beginning with an umlaut, one letter, a digit first.
    for (const QString &w : {QStringLiteral("Uebel"), QString::fromUtf8("Übel"), QStringLiteral("x"), QStringLiteral("3d")})
        EXPECT_TRUE(index->PagesOf(w).isEmpty()) << w.toStdString();
    // A digit is allowed after the first letter, so "A4" is kept while "3D" is not.
    EXPECT_TRUE(words.contains(QStringLiteral("A4")));
    // An accented letter splits the word; an unknown entity stays in it.
    EXPECT_TRUE(words.contains(QStringLiteral("Caf")));
    // Words are listed with their first letter upper-cased, which is why "résumé", written with
    // entities, appears with a capital R and its entities untouched.
    EXPECT_TRUE(words.contains(QStringLiteral("R&eacute;sum&eacute;")));
    // In the order of the folded, upper-cased spelling.
    QStringList sorted = words;
    // Each word has one entry, so no two compare equal and the sorted copy has only one possible
    // order.
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.toUpper() < b.toUpper(); });
    EXPECT_EQ(words, sorted);
}

TEST(HelpSearchIndexProgress, CancelKeepsWhatWasRead)
{
    klstest::TempFolder tmp;
    writePage(tmp.file(QStringLiteral("a.htm")), QStringLiteral("Alpha"));
    writePage(tmp.file(QStringLiteral("b.htm")), QStringLiteral("Beta"));
    QList<int> seen;
    // The callback's return value decides whether reading goes on. Returning false at once stops
    // before b.htm, yet the word already read from a.htm stays in the index.
    THTMLSearchIndex idx(tmp.file(QStringLiteral("*.htm")), QString(), [&](int p) {
        seen << p;
        return false; // a key typed into the progress window
    });
    EXPECT_EQ(idx.WordList(), QStringList{QStringLiteral("Alpha")});
    // Asserted first because last() must not be called on an empty list. The final report is 100
    // even after a cancel, so a progress display still reaches its end.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), 100);
}

} // namespace
