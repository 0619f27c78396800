#pragma once
// The full-text word index of the help pages: every word of the page bodies,
// German umlauts folded, held in a character trie whose word nodes list the
// pages and where the word first occurs in each.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace HtmlHelpKit {

// A page a word occurs on, with the character offset of its first occurrence.
struct TSearchHit {
    QString Page;
    int Position = 0;
};

class THTMLSearchIndex {
public:
    // Progress in percent; returning false stops the reading (the pages read so
    // far stay searchable).
    using TProgress = std::function<bool(int Percent)>;

    // Builds the whole index from the files matching Mask ("folder/*.htm"),
    // leaving out ExcludedFile (full name, compared ignoring case).
    THTMLSearchIndex(const QString &Mask, const QString &ExcludedFile, const TProgress &Progress = {});
    ~THTMLSearchIndex();
    THTMLSearchIndex(const THTMLSearchIndex &) = delete;
    THTMLSearchIndex &operator=(const THTMLSearchIndex &) = delete;

    // Every word, in the order of their folded, upper-cased spelling.
    QStringList WordList() const;
    // The pages of Word (ignoring case); empty for an unknown word.
    QStringList PagesOf(const QString &Word) const;
    // Offset of Word's first occurrence on Page, 0 when either is unknown.
    int PositionOf(const QString &Word, const QString &Page) const;

    // The folded form of a word as the index stores it ("Gerät" → "Geraet").
    static QString FoldWord(const QString &Word);

private:
    struct Node;
    void addPageText(const QString &page, const QString &text, const std::function<bool(int)> &read);
    void addWord(const QString &word, const QString &page, int position);
    const std::vector<TSearchHit> *hitsOf(const QString &word) const;

    std::unique_ptr<Node> m_root;
    struct WordEntry {
        QString word;
        const std::vector<TSearchHit> *hits;
    };
    std::vector<WordEntry> m_words;
};

} // namespace HtmlHelpKit
