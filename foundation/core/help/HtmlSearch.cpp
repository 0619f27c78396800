/*
 * Builds the word index completely in the constructor: it lists the matching pages, cuts their
 * body text into words and files each folded word in a character trie. addPageText finds the words
 * and passes them to addWord; a walk over the finished trie then fills m_words, the list all
 * lookups search. Its entries point to hit lists owned by the trie, so the trie must not change or
 * go away while m_words is in use.
 */
#include "foundation/core/help/HtmlSearch.h"

#include "foundation/core/help/HTMLscan.h"
#include "foundation/core/help/HtmlUmlCvt.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <cmath>

namespace HtmlHelpKit {

// One node per character of the codes 33 ("!") to 90 ("Z").
struct THTMLSearchIndex::Node {
    // Codes 33 to 90 make 58 slots; "!" is slot 0 and "A" (65) is slot 32.
    std::array<std::unique_ptr<Node>, 58> children;
    // Set only where a word ends; nodes that are merely passed on the way to longer words keep it
    // null.
    std::unique_ptr<std::vector<TSearchHit>> hits;
};

namespace {

// "&" and ";" count as word characters so that an entity such as "&auml;" stays inside its word
// until the word is decoded.
bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == '&' || u == ';' || u == '-' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') ||
           (u >= 'a' && u <= 'z') || u == 196 || u == 214 || u == 220 || u == 223 || u == 228 || u == 246 ||
           u == 252;
}

// Pages are read in blocks of this many characters; progress is told per block.
constexpr int BlockSize = 4096;

} // namespace

QString THTMLSearchIndex::FoldWord(const QString &Word)
{
    // Entities are decoded before folding, so "Ger&auml;t" becomes "Gerät" and then "Geraet".
    QString s = HtmlToText(Word);
    QString out;
    out.reserve(s.size() + 4);
    for (QChar c : s) {
        switch (c.unicode()) {
        case 196: out += QLatin1String("Ae"); break;
        case 228: out += QLatin1String("ae"); break;
        case 214: out += QLatin1String("Oe"); break;
        case 246: out += QLatin1String("oe"); break;
        case 220: out += QLatin1String("Ue"); break;
        case 252: out += QLatin1String("ue"); break;
        case 223: out += QLatin1String("ss"); break;
        default: out += c;
        }
    }
    return out;
}

THTMLSearchIndex::THTMLSearchIndex(const QString &Mask, const QString &ExcludedFile, const TProgress &Progress)
    : m_root(std::make_unique<Node>())
{
    const QFileInfo maskInfo(Mask);
    QDir dir(maskInfo.path());
    // Sorting by name also fixes the order in which a word's pages are listed.
    const QStringList names = dir.entryList({maskInfo.fileName()}, QDir::Files | QDir::Hidden | QDir::System,
                                            QDir::Name | QDir::IgnoreCase);
    QStringList files;
    qint64 total = 0;
    for (const QString &n : names) {
        const QString full = QDir::cleanPath(dir.absoluteFilePath(n));
        if (full.compare(QDir::cleanPath(QFileInfo(ExcludedFile).absoluteFilePath()), Qt::CaseInsensitive) == 0)
            continue;
        files << n;
        total += QFileInfo(full).size();
    }
    qint64 done = 0;
    bool cancelled = false;
    // Each block read adds to the bytes done; the first half of the progress
    // is the reading, the second the word list.
    auto read = [&](int chars) {
        done += chars;
        // With 8192 bytes in total, the first block of 4096 reports 25 percent. Without a callback
        // the reading cannot be cancelled.
        if (Progress && !Progress(total > 0 ? int(std::lrint(double(done) / double(total) * 50.0)) : 50))
            cancelled = true;
        return !cancelled;
    };
    for (const QString &n : files) {
        // Cancelling skips the remaining pages, but the word list below is still made from what
        // has been read.
        if (cancelled)
            break;
        bool ok = false;
        const QString text = ReadPageText(dir.filePath(n), &ok);
        if (ok)
            addPageText(n, text, read);
    }

    // Word list in trie order: the path spells the word.
    int nodes = 0;
    // The nodes are counted beforehand because the walk needs their number to work out its
    // percentage.
    std::function<void(const Node &)> count = [&](const Node &n) {
        ++nodes;
        for (const auto &c : n.children)
            if (c)
                count(*c);
    };
    count(*m_root);
    int visited = 0;
    std::function<void(const Node &, const QString &)> walk = [&](const Node &n, const QString &spelled) {
        ++visited;
        if (n.hits) {
            // The trie spells words in capitals; the list shows "GERAET" as "Geraet".
            m_words.push_back({spelled.left(1) + spelled.mid(1).toLower(), n.hits.get()});
            // The callback's answer is not used here, so the word list is completed in any case.
            // The fifth of ten nodes gives 75 percent.
            if (Progress)
                Progress(int(std::lrint(double(visited) / nodes * 50.0 + 50.0)));
        }
        // Going through the slots in ascending order sorts the list by character code, with "Help"
        // ahead of "Helper".
        for (int i = 0; i < 58; ++i)
            if (n.children[size_t(i)])
                walk(*n.children[size_t(i)], spelled + QChar(char16_t(33 + i)));
    };
    walk(*m_root, QString());
}

// Defined here because destroying m_root needs the complete Node type, which the header only
// declares.
THTMLSearchIndex::~THTMLSearchIndex() = default;

void THTMLSearchIndex::addPageText(const QString &page, const QString &text, const std::function<bool(int)> &read)
{
    // These variables live across the blocks, so a word or tag cut by a block's end simply
    // continues in the next one.
    bool inBody = false;
    QChar previous;
    QString word;
    int wordStart = 0;
    bool inTag = false;
    QString tagHead;
    auto flush = [&] {
        if (word.isEmpty())
            return;
        // A decoded "&nbsp;" is a space, so one run can hold several words: "Help&nbsp;Index"
        // gives two, both with the position where the run began.
        if (inBody)
            for (const QString &part : HtmlToText(word).split(' ', Qt::SkipEmptyParts))
                addWord(part, page, wordStart);
        word.clear();
    };
    for (int block = 0; block < text.size(); block += BlockSize) {
        const int end = std::min<int>(int(text.size()), block + BlockSize);
        for (int i = block; i < end; ++i) {
            QChar c = text.at(i);
            if (c.unicode() < 32)
                c = ' ';
            // Control characters count as blanks and a run of blanks as one. Positions are not
            // affected, as they come from i, the offset in the unchanged text.
            if (c == ' ' && previous == ' ')
                continue;
            previous = c;
            if (inTag) {
                if (c == '>') {
                    inTag = false;
                    // tagHead holds at most six upper-cased characters, just enough for "</BODY".
                    // Words outside the body are dropped by flush.
                    if (tagHead.startsWith(QLatin1String("<BODY")))
                        inBody = true;
                    else if (tagHead.startsWith(QLatin1String("</BODY")))
                        inBody = false;
                } else if (tagHead.size() < 6) {
                    tagHead += c.toUpper();
                }
                continue;
            }
            if (c == '<') {
                // A tag ends the word before it. Flushing at "<" also means the last word ahead of
                // the closing body tag is added while inBody is still true.
                flush();
                inTag = true;
                tagHead = QStringLiteral("<");
                continue;
            }
            if (isWordChar(c)) {
                if (word.isEmpty())
                    wordStart = i;
                word += c;
            } else {
                flush();
            }
        }
        if (!read(end - block))
            break;
    }
    // Adds the word still open when the text ends or the reading was stopped.
    flush();
}

void THTMLSearchIndex::addWord(const QString &word, const QString &page, int position)
{
    if (word.size() < 2)
        return;
    const char16_t first = word.at(0).unicode();
    if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')))
        return;
    // Upper-casing brings all spellings to one node: "Gerät", "gerät" and "GERAET" share their
    // hits.
    const QString folded = FoldWord(word).toUpper();
    Node *n = m_root.get();
    for (QChar c : folded) {
        // The clamp keeps the index within 0 to 57, whatever the character.
        const int code = std::clamp<int>(c.unicode(), 33, 90) - 33;
        auto &child = n->children[size_t(code)];
        if (!child)
            child = std::make_unique<Node>();
        n = child.get();
    }
    if (!n->hits)
        n->hits = std::make_unique<std::vector<TSearchHit>>();
    // A page is listed once per word. As the text is read from front to back, the position kept is
    // the first one.
    for (const TSearchHit &h : *n->hits)
        if (h.Page.compare(page, Qt::CaseInsensitive) == 0)
            return;
    n->hits->push_back({page, position});
}

const std::vector<TSearchHit> *THTMLSearchIndex::hitsOf(const QString &word) const
{
    // The word is compared as it stands, so callers pass the folded form that WordList returns:
    // "geraet" matches the entry "Geraet".
    for (const WordEntry &e : m_words)
        if (e.word.compare(word, Qt::CaseInsensitive) == 0)
            return e.hits;
    return nullptr;
}

QStringList THTMLSearchIndex::WordList() const
{
    QStringList out;
    for (const WordEntry &e : m_words)
        out << e.word;
    return out;
}

QStringList THTMLSearchIndex::PagesOf(const QString &Word) const
{
    QStringList out;
    if (const auto *hits = hitsOf(Word))
        for (const TSearchHit &h : *hits)
            out << h.Page;
    return out;
}

int THTMLSearchIndex::PositionOf(const QString &Word, const QString &Page) const
{
    if (const auto *hits = hitsOf(Word))
        for (const TSearchHit &h : *hits)
            if (h.Page.compare(Page, Qt::CaseInsensitive) == 0)
                return h.Position;
    return 0;
}

} // namespace HtmlHelpKit

