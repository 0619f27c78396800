// Help pages: the input is a page, read as the help kit reads its files
// (UTF-8), by the entity decoder, the link scanner, the index page and the
// full-text word index.
// - The entity decoder decodes once: what the encoder makes of a text comes
//   back as that text, and decoding never makes a text longer.
// - Every link found has a target without quote or angle brackets; no more
//   links and anchors are found than the page has tags.
// - The index page written from the links found lists them again: scanned
//   anew it gives every link with its text and target.
// - Every word of the word index is found on the page at a position inside
//   the text, starts with a letter and holds no umlaut once folded.

#include "FuzzSupport.h"

#include "foundation/core/help/HTMLscan.h"
#include "foundation/core/help/HtmlUmlCvt.h"
#include "foundation/core/help/HtmlSearch.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <cstdint>

using namespace HtmlHelpKit;

namespace {

void checkEntities(const QString &Text)
{
    for (bool spaces : {false, true}) {
        const QString html = TextToHtml(Text, spaces);
        FUZZ_CHECK(HtmlToText(html) == Text, QStringLiteral("encoded and decoded: ") + HtmlToText(html));
    }
    FUZZ_CHECK(HtmlToText(Text).size() <= Text.size(), QStringLiteral("decoding made the text longer"));
}

void checkLinks(const QString &Page)
{
    const QStringList links = ScanPageText(Page, false);
    for (const QString &link : links) {
        const qsizetype sep = link.indexOf(LinkSeparator);
        FUZZ_CHECK(sep >= 0, link);
        const QString target = link.mid(sep + 1);
        FUZZ_CHECK(!target.contains(QLatin1Char('"')) && !target.contains(QLatin1Char('<'))
                       && !target.contains(QLatin1Char('>')),
                   target);
    }
    // Each anchor and each link begins at a "<" of its own.
    const qsizetype starts = Page.count(QLatin1Char('<'));
    FUZZ_CHECK(links.size() <= starts, QStringLiteral("%1 links").arg(links.size()));
    FUZZ_CHECK(ScanPageText(Page, true).size() <= starts, QStringLiteral("more anchors than tags"));

    // The index page lists the links once more. The separator is a
    // character a text may hold too ("ÿ"): links whose text or target holds
    // it cannot be told apart, so they are left out of the comparison.
    QStringList plain;
    for (const QString &link : links) {
        const qsizetype sep = link.indexOf(LinkSeparator);
        const QString text = link.left(sep), target = link.mid(sep + 1);
        // The scanner gives texts that begin visibly and trims them; an empty
        // one is no link.
        if (target.contains(LinkSeparator) || text.isEmpty() || text.at(0).unicode() < 32)
            continue;
        if (!plain.contains(link))
            plain << link;
    }
    const QString index = klsfuzz::freshFile(".htm");
    if (!WriteIndexPage(plain, index, QStringLiteral("index"), 2, QStringLiteral("back.jpg")))
        klsfuzz::fail("the index page is written", index);
    bool ok = false;
    const QStringList again = ScanPageText(ReadPageText(index, &ok), false);
    QFile::remove(index);
    FUZZ_CHECK(ok, index);
    const QSet<QString> found(again.begin(), again.end());
    for (const QString &link : plain)
        FUZZ_CHECK(found.contains(link), QStringLiteral("not on the index page: ") + QString(link).replace(LinkSeparator, QLatin1Char('|')));
}

void checkWords(const QByteArray &Bytes)
{
    const QString folder = klsfuzz::freshFile("-pages/");
    if (!QDir().mkpath(folder))
        klsfuzz::fail("the page folder is made", folder);
    klsfuzz::writeFile(folder + QStringLiteral("page.htm"), Bytes);
    const THTMLSearchIndex index(folder + QStringLiteral("*.htm"), QString());
    for (const QString &word : index.WordList()) {
        FUZZ_CHECK(!word.isEmpty() && word.at(0).isLetter() && word.at(0).unicode() < 128, word);
        const QString folded = THTMLSearchIndex::FoldWord(word);
        for (QChar c : folded)
            FUZZ_CHECK(c != QChar(0xC4) && c != QChar(0xD6) && c != QChar(0xDC) && c != QChar(0xE4) && c != QChar(0xF6)
                           && c != QChar(0xFC) && c != QChar(0xDF),
                       folded);
        const QStringList pages = index.PagesOf(word);
        FUZZ_CHECK(pages.size() == 1, word + QStringLiteral(": ") + pages.join(QLatin1Char(',')));
        const int at = index.PositionOf(word, pages.value(0));
        FUZZ_CHECK(at >= 0 && at < Bytes.size(), QStringLiteral("%1 at %2 of %3").arg(word).arg(at).arg(Bytes.size()));
    }
    QDir(folder).removeRecursively();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 16))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const QString page = QString::fromUtf8(bytes);
    checkEntities(page);
    checkLinks(page);
    checkWords(bytes);
    return 0;
}
