#pragma once
// The FREEDB web site's pages as a small tree: only the table structure
// (body, table, tr, td) and the texts between tags are kept. A tolerant
// scanner for one page layout, not an HTML parser: other tags are
// transparent, an unclosed table tag runs to the end of its enclosing range,
// a stray closing tag is dropped. Work and depth are bounded, so any page,
// however broken or large, is read in time proportional to its size.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

// One entry of the flat tag list.
struct TTagInfo {
    QString Name;     // lower case without "/"; empty for a run of text
    int Level = 0;    // elements of this name open before (opening) or after (closing) it
    int Start = 0;    // 1-based position in the page text
    int Length = 0;   // "<" through ">", or the text's length
    bool IsClose = false;
};

class TFreeDBHtmlScanObject {
public:
    // A root named Name.
    explicit TFreeDBHtmlScanObject(const QString &Name);
    // A node appended to Parent's children.
    TFreeDBHtmlScanObject(TFreeDBHtmlScanObject *Parent, const QString &Text, const QString &Name);
    ~TFreeDBHtmlScanObject();
    TFreeDBHtmlScanObject(const TFreeDBHtmlScanObject &) = delete;
    TFreeDBHtmlScanObject &operator=(const TFreeDBHtmlScanObject &) = delete;

    TFreeDBHtmlScanObject *Parent = nullptr;
    QString Name; // empty for a text node
    QString Text; // decoded and trimmed; empty for element nodes

    void Clear();
    int IndexOf(const TFreeDBHtmlScanObject *Child) const;
    int Count() const { return int(FChildren.size()); }
    TFreeDBHtmlScanObject *Child(int Index) const;
    bool IsText() const { return Name.isEmpty(); }

private:
    std::vector<std::unique_ptr<TFreeDBHtmlScanObject>> FChildren;
};

// The page text with the entities the site writes turned into their
// characters: the named ones for the German letters, "&lt;", "&gt;",
// "&amp;", "&quot;" and "&nbsp;" (an "&amp;" that forms a new entity with
// what follows is decoded again), then decimal "&#n;".
QString DecodeHtmlText(const QString &Text);
// Page bytes as text: in the charset the page declares, else UTF-8 when the
// bytes are valid UTF-8, else Windows-1252.
QString DecodePageBytes(const QByteArray &Bytes);

// The first node, depth first from Node itself, whose text holds Search
// (both compared in lower case); nullptr when none does.
TFreeDBHtmlScanObject *FindNode(const QString &Search, TFreeDBHtmlScanObject *Node);

class TFreeDBHtmlScan {
public:
    // Structural elements nest no deeper than this; deeper ones are
    // transparent.
    static constexpr int MaxDepth = 200;

    TFreeDBHtmlScan();
    ~TFreeDBHtmlScan();

    // Rebuilds the tree under Root from the body of Html.
    void Parse(const QString &Html);
    TFreeDBHtmlScanObject *Root() const { return FRoot.get(); }

private:
    void BuildTags();
    void BuildTree();

    QString FPage;
    QList<TTagInfo> FTags;
    QHash<QString, int> FOpen;
    std::unique_ptr<TFreeDBHtmlScanObject> FRoot;
};
