// The FREEDB page scanner over pages built by hand in the site's layout:
// result lists, a single disc, no results, broken HTML, non-ASCII titles,
// a 51st result, huge and deeply nested input.

#include "freedblookup/core/FreeDBHtmlScan.h"
#include "freedblookup/core/KlsProspFreedbHttp.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Each TDisc serves twice: DiscTables turns it into HTML and ExpectDisc compares the scanned
// record with the same strings. The strings go into the page unescaped. Discs are
// brace-initialized, so the member order matters, and Lengths needs an entry for each title
// because DiscTables indexes both lists with one counter.
struct TDisc {
    QString Album, Genre, Id, Total, Year;
    QStringList Titles, Lengths;
};

// One disc as the site shows it: a header table with the title, a detail
// table whose first row holds the labelled data and one row per track.
QString DiscTables(const TDisc &D)
{
    QString html = QStringLiteral("<table class=\"hdr\"><tr><td><b>%1</b></td></tr></table>\n").arg(D.Album);
    // The first arg() call fills %1 and %2 in one step, wherever they occur, so genre and ID land
    // both in the visible text and in the link. Each later call fills the lowest markers still
    // left: %3, then %4 and %5. A genre containing "%3" would therefore be overwritten by the
    // track count.
    html += QStringLiteral("<table><tr><td colspan=3><b>Disc-ID:</b> %1 / <a href=\"/cd/%1/%2\">%2</a><br>"
                           "<b>Tracks:</b> %3<br><b>Total time:</b> %4<br><b>Year:</b> %5</td></tr>\n")
                .arg(D.Genre, D.Id)
                .arg(D.Titles.size())
                .arg(D.Total, D.Year);
    // The row number is filled first, then title and length together, so a title is not searched
    // again for the length's marker.
    for (qsizetype i = 0; i < D.Titles.size(); ++i)
        html += QStringLiteral("<tr><td>%1.</td><td>%2</td><td>%3</td></tr>\n").arg(i + 1).arg(D.Titles[i], D.Lengths[i]);
    html += QStringLiteral("</table>\n");
    return html;
}

// An empty list still yields the marker, as "0 result(s) found", so a page without tables can be
// told apart from a page without the marker. Tests that patch the page with replace() depend on
// the exact text built here and in DiscTables, line breaks included.
QString Page(const QList<TDisc> &Discs, const QString &Marker = QStringLiteral("result(s) found"))
{
    QString html = QStringLiteral("<html><head><title>FREEDB search</title></head>\n<body bgcolor=white>\n"
                                  "<h2>Search</h2><form><input name=q></form>\n<p>%1 %2</p>\n")
                       .arg(Discs.size())
                       .arg(Marker);
    for (const TDisc &d : Discs)
        html += DiscTables(d);
    html += QStringLiteral("<p>Footer</p></body></html>\n");
    return html;
}

// The three discs differ in track count (2, 3 and 1) and in having a year, so a replace() on
// "Tracks:" or "Year:" text can hit just one of them.
const TDisc First{"The Artist / The Album", "rock", "10018e02", "7:30", "1999", {"One", "Two"}, {"3:45", "3:45"}};
const TDisc Second{"Someone / Near", "jazz", "2b03c004", "12:07", "", {"Alpha", "Beta", "Gamma"},
                   {"4:02", "5:00", "3:05"}};
// The fields hold markup, and ExpectDisc compares raw strings, so this disc cannot go through it;
// its decoded values are spelled out in the test that needs them.
const TDisc Third{"M&amp;uuml;ller / &Auml;rger &amp; Co", "misc", "0a0b0c01", "1:00", "2003", {"Stra&szlig;e &#233;t&#233;"},
                  {"1:00"}};

// Fits only discs whose strings contain no entities and stay within the field limits. The ASSERT
// on the track count leaves this helper before the loop could index D.Titles out of range, but it
// does not stop the calling test.
void ExpectDisc(const TFreeDBDiscRecord &R, const TDisc &D)
{
    EXPECT_EQ(R.Album, D.Album);
    EXPECT_EQ(R.Genre, D.Genre);
    EXPECT_EQ(R.DiscIdText, D.Id);
    EXPECT_EQ(R.TotalTime, D.Total);
    EXPECT_EQ(R.Year, D.Year);
    // A scanned page supplies no ID3 genre number, and 255 stands for none.
    EXPECT_EQ(R.ID3Genre, 255);
    ASSERT_EQ(R.TrackCount, D.Titles.size());
    for (int i = 0; i < R.TrackCount; ++i) {
        EXPECT_EQ(R.Tracks[i].Title, D.Titles[i]);
        EXPECT_EQ(R.Tracks[i].Length, D.Lengths[i]);
    }
}

} // namespace

TEST(FreeDBPageScan, ResultListOfThreeDiscs)
{
    QList<TFreeDBDiscRecord> records;
    // ASSERT rather than EXPECT, because the lines below index the list and must not run with
    // fewer records.
    ASSERT_EQ(ScanResultPage(Page({First, Second, Third}), records), 3);
    ExpectDisc(records[0], First);
    ExpectDisc(records[1], Second);
    // The artist was escaped twice: "&amp;uuml;" becomes "&uuml;" and then "ü". The album part was
    // escaped once, and both must come out as plain text.
    EXPECT_EQ(records[2].Album, QStringLiteral("Müller / Ärger & Co"));
    EXPECT_EQ(records[2].Tracks[0].Title, QStringLiteral("Straße été"));
    EXPECT_EQ(records[2].Year, QStringLiteral("2003"));
}

TEST(FreeDBPageScan, PagesWithoutResults)
{
    QList<TFreeDBDiscRecord> records;
    // A leftover record goes in first, so the check for an empty list shows that a scan clears
    // what the caller passes in, even when it finds nothing.
    records.append(TFreeDBDiscRecord());
    EXPECT_EQ(ScanResultPage(Page({}), records), 0);
    EXPECT_TRUE(records.isEmpty());
    // Without the marker (its case matters) nothing is read.
    EXPECT_EQ(ScanResultPage(Page({First}, QStringLiteral("discs found")), records), 0);
    EXPECT_EQ(ScanResultPage(Page({First}, QStringLiteral("Result(s) Found")), records), 0);
    EXPECT_EQ(ScanResultPage(QString(), records), 0);
    // A header table without its detail table ends the scan.
    QString lonely = Page({First});
    // Only the end of the last table is directly followed by the footer, so the extra table lands
    // behind the complete disc. The scanner takes it for a header without a partner and keeps the
    // one disc already read.
    lonely.replace(QStringLiteral("</table>\n<p>Footer"), QStringLiteral("</table>\n<table><tr><td>x</td></tr></table>"
                                                                       "<p>Footer"));
    EXPECT_EQ(ScanResultPage(lonely, records), 1);
    QString headerOnly = Page({});
    headerOnly.replace(QStringLiteral("<p>Footer"), QStringLiteral("<table><tr><td>Lonely</td></tr></table><p>Footer"));
    EXPECT_EQ(ScanResultPage(headerOnly, records), 0);
}

TEST(FreeDBPageScan, DiscsThatMissAFieldAreLeftOut)
{
    TDisc noTracks = Second;
    QString page = Page({First, noTracks, Third});
    // Of the three discs only Second has three tracks, so this changes its label alone. A count
    // that is not a number drops the disc.
    page.replace(QStringLiteral("<b>Tracks:</b> 3"), QStringLiteral("<b>Tracks:</b> none"));
    QList<TFreeDBDiscRecord> records;
    ASSERT_EQ(ScanResultPage(page, records), 2);
    ExpectDisc(records[0], First);
    // Third follows the dropped disc directly, which shows that the scan goes on with the next
    // pair of tables instead of stopping.
    EXPECT_EQ(records[1].DiscIdText, QStringLiteral("0a0b0c01"));
    // No year: the record's year is empty, not the one of a disc before.
    TDisc noYear = Second;
    noYear.Year.clear();
    QString page2 = Page({First, noYear});
    // Removes the label itself, not just its value. First has "1999" between label and cell end,
    // so it does not match. Unlike the track count, the year is optional and the disc stays in the
    // list.
    page2.replace(QStringLiteral("<b>Year:</b> </td>"), QStringLiteral("</td>"));
    ASSERT_EQ(ScanResultPage(page2, records), 2);
    EXPECT_EQ(records[1].Year, QString());
}

TEST(FreeDBPageScan, FewerRowsThanTracksLeaveTitlesEmpty)
{
    QString page = Page({Second});
    // The row goes but the label still says three tracks, so label and table disagree.
    page.replace(QStringLiteral("<tr><td>3.</td><td>Gamma</td><td>3:05</td></tr>\n"), QString());
    QList<TFreeDBDiscRecord> records;
    ASSERT_EQ(ScanResultPage(page, records), 1);
    // The count comes from the label, not from the number of rows found.
    EXPECT_EQ(records[0].TrackCount, 3);
    EXPECT_EQ(records[0].Tracks[1].Title, QStringLiteral("Beta"));
    // QString compares null and empty as equal, so this asks for an empty title, not for a null
    // one.
    EXPECT_EQ(records[0].Tracks[2].Title, QString());
    EXPECT_EQ(records[0].Tracks[2].Length, QString());
}

TEST(FreeDBPageScan, BrokenHtml)
{
    // Unclosed cells and rows, stray closing tags, an unclosed bold element,
    // self-closing breaks, upper-case tags, line breaks inside tags.
    const QString page = QStringLiteral(
        "<HTML><BODY>\n<p>1 result(s) found</b></p></td>\n"
        "<TABLE><TR><TD><B>Broken / Page\n</TABLE>\n"
        "<table><tr\n><td><b>Disc-ID:</b> rock / <a>deadbeef</a><br/>"
        "<b>Tracks:</b> 2<br /><b>Total time:</b> 9:59</td></tr>"
        "<tr><td>1<td>Open cells<td>4:00</tr>"
        "<tr><td>2</td><td><i>Italic <b>bold</td><td>5:59</td></tr></table></span></BODY>");
    QList<TFreeDBDiscRecord> records;
    ASSERT_EQ(ScanResultPage(page, records), 1);
    EXPECT_EQ(records[0].Album, QStringLiteral("Broken / Page"));
    EXPECT_EQ(records[0].DiscIdText, QStringLiteral("deadbeef"));
    EXPECT_EQ(records[0].TrackCount, 2);
    EXPECT_EQ(records[0].Year, QString());
    // Unclosed cells nest, each running to the end of its row: that row
    // has one cell and gives no title, the rows after it are read.
    EXPECT_EQ(records[0].Tracks[0].Title, QString());
    EXPECT_EQ(records[0].Tracks[0].Length, QString());
    // A title is the cell's first piece of text only: the nested "bold" is not joined to "Italic".
    EXPECT_EQ(records[0].Tracks[1].Title, QStringLiteral("Italic"));
    EXPECT_EQ(records[0].Tracks[1].Length, QStringLiteral("5:59"));
}

TEST(FreeDBPageScan, TreeOfCellsAndTexts)
{
    // The expected tree is document, body, then a table and the text "after"; the table has one
    // row with two cells. The head and the text behind the closing body tag leave no nodes.
    TFreeDBHtmlScan scan;
    scan.Parse(QStringLiteral("<head>skipped</head><body><table><tr><td><b>bold</b> text<br/></td><td></td>"
                              "</tr></table><div>after</div></body>trailing"));
    TFreeDBHtmlScanObject *root = scan.Root();
    EXPECT_EQ(root->Name, QStringLiteral("document"));
    ASSERT_EQ(root->Count(), 1);
    TFreeDBHtmlScanObject *body = root->Child(0);
    EXPECT_EQ(body->Name, QStringLiteral("body"));
    ASSERT_EQ(body->Count(), 2);
    TFreeDBHtmlScanObject *row = body->Child(0)->Child(0);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->Count(), 2);
    TFreeDBHtmlScanObject *cell = row->Child(0);
    // Two children, the bold part and the text behind it: the line break element adds none.
    ASSERT_EQ(cell->Count(), 2);
    EXPECT_EQ(cell->Child(0)->Text, QStringLiteral("bold"));
    // The source has a space before this word; the node holds the text trimmed.
    EXPECT_EQ(cell->Child(1)->Text, QStringLiteral("text"));
    EXPECT_EQ(row->Child(1)->Name, QStringLiteral("td"));
    // An empty cell keeps its node, so the cells after it would not move to another column.
    EXPECT_EQ(row->Child(1)->Count(), 0);
    EXPECT_EQ(body->Child(1)->Text, QStringLiteral("after"));
    // The search ignores case, unlike the check for the page marker, and passes over the earlier
    // "bold" node.
    EXPECT_EQ(FindNode(QStringLiteral("TEXT"), root), cell->Child(1));
    EXPECT_EQ(FindNode(QStringLiteral("skipped"), root), nullptr);
    EXPECT_EQ(FindNode(QStringLiteral("trailing"), root), nullptr);
}

TEST(FreeDBPageScan, Entities)
{
    struct TCase {
        const char *In;
        QString Out;
    };
    // Decoding repeats until nothing is left to decode: "&amp;amp;lt;" gives "&amp;lt;", "&lt;"
    // and then "<". Numbers that name no character stay as written: zero, 55296 (the first
    // surrogate) and 99999999 (above the Unicode limit of 1114111). A number may lack its
    // semicolon at the end of the text, a name may not, and names are case-sensitive.
    const TCase cases[] = {
        {"M&amp;uuml;ller", QStringLiteral("Müller")},
        {"&lt;b&gt; &quot;q&quot;&nbsp;x", QStringLiteral("<b> \"q\" x")},
        {"&amp;amp;lt;", QStringLiteral("<")},
        {"caf&#233;", QStringLiteral("café")},
        {"&#8364; 5", QStringLiteral("€ 5")},
        {"&#0; &#55296; &#99999999; &#12a; &#;", QStringLiteral("&#0; &#55296; &#99999999; &#12a; &#;")},
        {"&#65", QStringLiteral("A")},
        {"&AUML; &auml", QStringLiteral("&AUML; &auml")},
        {"Rock &amp; Roll", QStringLiteral("Rock & Roll")},
        // The en dash becomes "-", the low and high double quotation marks
        // an apostrophe; other marks stay.
        {"Side A \xe2\x80\x93 Side B", QStringLiteral("Side A - Side B")},
        {"\xe2\x80\x9eHello\xe2\x80\x9c &amp; \xe2\x80\x93", QStringLiteral("'Hello' & -")},
        {"\xe2\x80\x9cUp\xe2\x80\x9d \xe2\x80\x94", QString::fromUtf8("'Up\xe2\x80\x9d \xe2\x80\x94")},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(DecodeHtmlText(QString::fromUtf8(c.In)), c.Out) << c.In;
}

TEST(FreeDBPageScan, PageBytesInTheirEncoding)
{
    // A hex escape swallows every hex digit that follows it, so the character after one must not
    // be 0-9 or a-f. Here it is "l", "Q", a space or another escape; otherwise split the literal.
    const QByteArray utf8 = "<body><td>M\xc3\xbcller \xe2\x80\x93 \xe2\x80\x9eQuote\xe2\x80\x9c \xe2\x82\xac "
                            "\xe6\x97\xa5\xe6\x9c\xac</td></body>";
    // Dash and quotation marks survive this step; only DecodeHtmlText replaces them. Tags pass
    // through unchanged.
    EXPECT_EQ(DecodePageBytes(utf8), QStringLiteral("<body><td>Müller – „Quote“ € 日本</td></body>"));
    // A lone 0xFC or 0xE4 is not valid UTF-8. Both mean the same letters in ISO-8859-1 and
    // Windows-1252; byte 0x80 in the last case tells the two apart, being the euro sign only in
    // the latter.
    const QByteArray latin = "<meta charset=\"iso-8859-1\"><body>M\xfcller \xe4</body>";
    EXPECT_EQ(DecodePageBytes(latin), QStringLiteral("<meta charset=\"iso-8859-1\"><body>Müller ä</body>"));
    // Undeclared and not UTF-8: the site's old Windows pages.
    EXPECT_EQ(DecodePageBytes("<body>\x80 \xfc</body>"), QStringLiteral("<body>€ ü</body>"));
}

TEST(FreeDBPageScan, FiftyRecordsAtMost)
{
    QList<TDisc> discs;
    for (int i = 0; i < 51; ++i) {
        TDisc d = First;
        d.Album = QStringLiteral("Disc %1").arg(i + 1);
        discs.append(d);
    }
    QList<TFreeDBDiscRecord> records;
    ASSERT_EQ(ScanResultPage(Page(discs), records), 50);
    // The numbered albums show which records are kept: the first fifty, with the 51st ignored.
    EXPECT_EQ(records.last().Album, QStringLiteral("Disc 50"));
}

TEST(FreeDBPageScan, LongFieldsAreCut)
{
    // Each field is cut to its own limit and keeps its beginning: album 150 to 99, genre 30 to 19,
    // ID 12 to 8, title 120 to 99, and the length "123:45:678" from 10 to 8 characters.
    TDisc d = First;
    d.Album = QString(150, QLatin1Char('a'));
    d.Genre = QString(30, QLatin1Char('g'));
    d.Id = QStringLiteral("10018e02ffff");
    d.Titles = QStringList{QString(120, QLatin1Char('t')), QStringLiteral("x")};
    d.Lengths = QStringList{QStringLiteral("123:45:678"), QStringLiteral("1:00")};
    QList<TFreeDBDiscRecord> records;
    ASSERT_EQ(ScanResultPage(Page({d}), records), 1);
    EXPECT_EQ(records[0].Album.size(), 99);
    EXPECT_EQ(records[0].Genre.size(), 19);
    EXPECT_EQ(records[0].DiscIdText, QStringLiteral("10018e02"));
    EXPECT_EQ(records[0].Tracks[0].Title.size(), 99);
    EXPECT_EQ(records[0].Tracks[0].Length, QStringLiteral("123:45:6"));
}

TEST(FreeDBPageScan, HugeAndDeeplyNestedInput)
{
    // A 2 MB result page of many discs, and pages of 200,000 unclosed or
    // nested tags: read without exhausting the stack, in linear work (the
    // safety net is generous; a quadratic scan would take minutes).
    QList<TDisc> discs;
    for (int i = 0; i < 50; ++i)
        discs.append(Second);
    QString big = Page(discs);
    big.replace(QStringLiteral("<p>Footer"), QStringLiteral("<p>") + QString(2'000'000, QLatin1Char('x')));
    const QString nestedTables = QStringLiteral("<body>1 result(s) found") + QStringLiteral("<table><tr><td>").repeated(70000);
    const QString nestedBold = QStringLiteral("<body>result(s) found") + QStringLiteral("<b>").repeated(200000)
                               + QStringLiteral("x") + QStringLiteral("</b>").repeated(200000);
    // Each decoded "&" forms a new entity with the "amp;" behind it, 200,001 levels in all.
    // Rescanning the whole text per level would be quadratic.
    const QString entities = QStringLiteral("<body>result(s) found <td>&amp;") + QStringLiteral("amp;").repeated(200000);
    QElapsedTimer timer;
    timer.start();
    QList<TFreeDBDiscRecord> records;
    EXPECT_EQ(ScanResultPage(big, records), 50);
    EXPECT_EQ(ScanResultPage(nestedTables, records), 0);
    EXPECT_EQ(ScanResultPage(nestedBold, records), 0);
    EXPECT_EQ(ScanResultPage(entities, records), 0);
    EXPECT_LT(timer.elapsed(), 60000);
    TFreeDBHtmlScan scan;
    scan.Parse(nestedTables);
    int depth = 0;
    for (TFreeDBHtmlScanObject *n = scan.Root(); n->Count() > 0; n = n->Child(0))
        ++depth;
    EXPECT_LE(depth, TFreeDBHtmlScan::MaxDepth + 2);
}
