/*
 * Turns the bytes or text of a web page into a small searchable tree of table elements and texts.
 * Parse cuts the page to its body, BuildTags lists its tags and text runs in FTags, and BuildTree
 * pairs opening with closing entries and hangs the nodes under FRoot. Texts pass through
 * DecodeHtmlText on their way into the tree, which FindNode then searches. FPage, FTags and FOpen
 * are working state shared by these steps, so the steps must run in that order.
 */
#include "freedblookup/core/FreeDBHtmlScan.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

TFreeDBHtmlScanObject::TFreeDBHtmlScanObject(const QString &AName) : Name(AName) {}

// The new node hands itself to Parent, whose unique_ptr then owns it. Make such a node with new
// and do not delete it directly; with a null Parent it stays the caller's to free.
TFreeDBHtmlScanObject::TFreeDBHtmlScanObject(TFreeDBHtmlScanObject *AParent, const QString &AText,
                                             const QString &AName)
    : Parent(AParent), Name(AName), Text(AText)
{
    if (Parent)
        Parent->FChildren.emplace_back(this);
}

// Children go with their node, one call deeper for each tree level; the MaxDepth check in
// BuildTree keeps this recursion shallow.
TFreeDBHtmlScanObject::~TFreeDBHtmlScanObject() = default;

// Deletes the whole subtree, so pointers into it got from Child or FindNode are dead afterwards.
void TFreeDBHtmlScanObject::Clear()
{
    FChildren.clear();
}

int TFreeDBHtmlScanObject::IndexOf(const TFreeDBHtmlScanObject *AChild) const
{
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i].get() == AChild)
            return int(i);
    return -1;
}

TFreeDBHtmlScanObject *TFreeDBHtmlScanObject::Child(int Index) const
{
    return Index >= 0 && Index < Count() ? FChildren[size_t(Index)].get() : nullptr;
}

namespace {

struct TNamedEntity {
    const char *Name;
    char16_t Char;
};

// The entities the site writes, as names after the "&".
const TNamedEntity NamedEntities[] = {
    {"auml;", u'ä'}, {"ouml;", u'ö'}, {"uuml;", u'ü'}, {"Auml;", u'Ä'}, {"Ouml;", u'Ö'}, {"Uuml;", u'Ü'},
    {"szlig;", u'ß'}, {"lt;", u'<'},  {"gt;", u'>'},   {"amp;", u'&'},  {"quot;", u'"'}, {"nbsp;", u' '},
};

// The decimal entity at Text[At] ("&#"): its character and length through
// the ";" (or the end), or false.
bool NumericEntity(const QString &Text, qsizetype At, char32_t &Char, qsizetype &Length)
{
    // For "&#228;" at 0, from is 2, the semicolon is at 5 and digits is 3, so Char becomes 228 and
    // Length 6.
    const qsizetype from = At + 2;
    qsizetype semicolon = Text.indexOf(QLatin1Char(';'), from);
    const qsizetype end = semicolon < 0 ? Text.size() : semicolon;
    // At most nine digits keep value below 1,000,000,000, so it cannot overflow 32 bits.
    const qsizetype digits = std::min<qsizetype>(end - from, 9);
    if (digits <= 0)
        return false;
    uint value = 0;
    for (qsizetype i = from; i < from + digits; ++i) {
        const QChar c = Text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + uint(c.unicode() - '0');
    }
    // A character the text can hold: no NUL, no surrogate halves.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    Char = char32_t(value);
    Length = (semicolon < 0 ? Text.size() : semicolon + 1) - At;
    return true;
}

// Names must come in lower case, as BuildTags makes them. Another element, th for instance, gets
// no node; its content goes to the enclosing one.
bool IsStructural(const QString &Name)
{
    return Name == QLatin1String("body") || Name == QLatin1String("table") || Name == QLatin1String("tr")
           || Name == QLatin1String("td");
}

} // namespace

namespace {

// The en dash and the low and high double quotation marks of the site's
// texts become the plain dash and an apostrophe.
QString PlainPunctuation(QString Text)
{
    Text.replace(QChar(0x2013), QLatin1Char('-'));
    Text.replace(QChar(0x201E), QLatin1Char('\''));
    Text.replace(QChar(0x201C), QLatin1Char('\''));
    return Text;
}

} // namespace

QString DecodeHtmlText(const QString &Text)
{
    if (!Text.contains(QLatin1Char('&')))
        return PlainPunctuation(Text);
    // Named entities. A decoded "&amp;" is looked at again where it stands,
    // as it may begin an entity with the text after it; nothing else decoded
    // can be part of an entity, so one pass finds them all.
    QString named;
    named.reserve(Text.size());
    QString rest = Text;
    qsizetype i = 0;
    while (i < rest.size()) {
        if (rest[i] != QLatin1Char('&')) {
            named += rest[i++];
            continue;
        }
        bool found = false;
        for (const TNamedEntity &e : NamedEntities) {
            const QLatin1String name(e.Name);
            if (QStringView(rest).mid(i + 1, name.size()) == name) {
                // In "&amp;lt;" the ";" at 4 becomes "&" and i moves to 4; the next turn reads
                // "&lt;" there and adds "<". As i always grows, the loop ends.
                if (e.Char == u'&') {
                    // Leaves the "&" in place, one entity shorter.
                    rest[i + name.size()] = QLatin1Char('&');
                    i += name.size();
                } else {
                    named += QChar(e.Char);
                    i += 1 + name.size();
                }
                found = true;
                break;
            }
        }
        if (!found)
            named += rest[i++];
    }
    // Numeric entities, left to right.
    QString out;
    out.reserve(named.size());
    // Works on the result of the first pass, so "&amp;#228;" arrives as "&#228;" and is decoded.
    // What this pass yields is not read again: "&#38;lt;" ends as "&lt;".
    for (qsizetype k = 0; k < named.size();) {
        char32_t c = 0;
        qsizetype length = 0;
        if (named[k] == QLatin1Char('&') && k + 1 < named.size() && named[k + 1] == QLatin1Char('#')
            && NumericEntity(named, k, c, length)) {
            out += QString::fromUcs4(&c, 1);
            k += length;
        } else {
            out += named[k++];
        }
    }
    // Comes last, so that a dash or quotation mark written as a number, such as "&#8211;", becomes
    // plain as well.
    return PlainPunctuation(out);
}

QString DecodePageBytes(const QByteArray &Bytes)
{
    static const QRegularExpression declared(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]{1,40})"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Latin-1 gives one character for each byte, so the search works before the real charset is
    // known.
    const QRegularExpressionMatch m = declared.match(QString::fromLatin1(Bytes.left(4096)));
    if (m.hasMatch()) {
        const QString name = m.captured(1).toLower();
        // A declared UTF-8 still has to pass the strict test below. A charset Qt has no decoder
        // for goes on to it too.
        if (name != QLatin1String("utf-8") && name != QLatin1String("utf8")) {
            QStringDecoder decoder(name.toLatin1().constData());
            if (decoder.isValid())
                return decoder.decode(Bytes);
        }
    }
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens when the result becomes a QString, so hasError() has to be asked after
    // this line.
    const QString text = utf8.decode(Bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1252("windows-1252");
    if (cp1252.isValid())
        return cp1252.decode(Bytes);
    return QString::fromLatin1(Bytes);
}

TFreeDBHtmlScanObject *FindNode(const QString &Search, TFreeDBHtmlScanObject *Node)
{
    if (!Node)
        return nullptr;
    const QString search = Search.toLower();
    // Depth first without recursion: the node, then each child's subtree.
    std::vector<std::pair<TFreeDBHtmlScanObject *, int>> stack{{Node, -1}};
    while (!stack.empty()) {
        // next is the child to visit next, or -1 while the node's own text has not been looked at.
        auto &[node, next] = stack.back();
        if (next < 0) {
            next = 0;
            if (!node->Text.isEmpty() && node->Text.toLower().contains(search))
                return node;
        }
        if (next >= node->Count()) {
            stack.pop_back();
            continue;
        }
        // node and next refer into the vector, so they are used before push_back, which may move
        // its elements.
        TFreeDBHtmlScanObject *child = node->Child(next++);
        stack.push_back({child, -1});
    }
    return nullptr;
}

TFreeDBHtmlScan::TFreeDBHtmlScan() : FRoot(std::make_unique<TFreeDBHtmlScanObject>(QStringLiteral("document"))) {}

TFreeDBHtmlScan::~TFreeDBHtmlScan() = default;

void TFreeDBHtmlScan::Parse(const QString &Html)
{
    FRoot->Clear();
    FPage = Html;
    for (QChar &c : FPage)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    const qsizetype body = FPage.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    // Text without "<body", such as a body's inner HTML, is kept from its start.
    if (body > 0)
        FPage.remove(0, body);
    const qsizetype bodyEnd = FPage.indexOf(QLatin1String("</body>"), 0, Qt::CaseInsensitive);
    if (bodyEnd >= 0)
        FPage.truncate(bodyEnd + 7);
    BuildTags();
    BuildTree();
    FTags.clear();
    // Tags left open have counts above 0 here, which must not shift the levels of the next page.
    FOpen.clear();
}

// Walks the page from "<" to "<". "<tr><td>A</td></tr>" gives six entries: tr opens, td opens, the
// text opens and closes, td closes, tr closes, all at level 0.
void TFreeDBHtmlScan::BuildTags()
{
    const QString lower = FPage.toLower();
    const qsizetype size = FPage.size();
    qsizetype pos = 0;
    while (pos < size - 1) {
        qsizetype open = lower.indexOf(QLatin1Char('<'), pos);
        if (open < 0)
            open = size;
        // A text is two entries with an empty name side by side, so BuildTree finds its end as it
        // does an element's. Blanks alone give no entry.
        if (open > pos && !DecodeHtmlText(FPage.mid(pos, open - pos)).trimmed().isEmpty()) {
            FTags.append({QString(), 0, int(pos + 1), int(open - pos), false});
            FTags.append({QString(), 0, int(open + 1), 0, true});
        }
        if (open >= size)
            break;
        qsizetype nameEnd = open + 1;
        while (nameEnd < size && lower[nameEnd] >= QLatin1Char('!') && lower[nameEnd] != QLatin1Char('>'))
            ++nameEnd;
        QString name = lower.mid(open + 1, nameEnd - open - 1);
        qsizetype close = lower.indexOf(QLatin1Char('>'), nameEnd);
        close = close < 0 ? size - 1 : close;
        pos = close + 1;
        // "<" followed by a blank, or "<>": no tag.
        if (name.isEmpty())
            continue;
        // A slash at the end counts as closing too: "<br/>" closes a br left open or, without one,
        // is dropped.
        const bool isClose = name.startsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('/'));
        if (isClose) {
            name.remove(QLatin1Char('/'));
            int &count = FOpen[name];
            if (count <= 0)
                continue;
            --count;
            FTags.append({name, count, int(open + 1), int(close - open + 1), true});
        } else {
            // Opening takes the count before raising it and closing takes it after lowering it, so
            // a pair shares one level: "<td><td></td></td>" gives 0, 1, 1, 0.
            int &count = FOpen[name];
            FTags.append({name, count, int(open + 1), int(close - open + 1), false});
            ++count;
        }
    }
}

void TFreeDBHtmlScan::BuildTree()
{
    const int n = int(FTags.size());
    // For every opening entry, the first closing entry after it with the
    // same name and level (or n): one pass from the end.
    std::vector<int> match(size_t(n), n);
    {
        QHash<QPair<QString, int>, int> nextClose;
        // Going backwards, each closing entry replaces the one further behind, so the value read
        // is the nearest after i.
        for (int i = n - 1; i >= 0; --i) {
            const TTagInfo &t = FTags[i];
            const QPair<QString, int> key(t.Name, t.Level);
            if (t.IsClose)
                nextClose[key] = i;
            else
                match[size_t(i)] = nextClose.value(key, n);
        }
    }
    // The ranges still to build, each under its node; a stack instead of
    // recursion, so deeply nested pages cannot exhaust the call stack.
    struct TRange {
        TFreeDBHtmlScanObject *Parent;
        int Next, Last, Depth;
    };
    // Last belongs to the range; Next above Last means it is done.
    std::vector<TRange> stack{{FRoot.get(), 0, n - 1, 0}};
    while (!stack.empty()) {
        TRange &r = stack.back();
        if (r.Next > r.Last) {
            stack.pop_back();
            continue;
        }
        const int i = r.Next;
        const TTagInfo &e = FTags[i];
        if (e.IsClose) {
            ++r.Next;
            continue;
        }
        const bool text = e.Name.isEmpty();
        const bool structural = IsStructural(e.Name) && r.Depth < MaxDepth;
        int m = match[size_t(i)];
        if (m > r.Last) {
            if (!structural && !text) {
                // Dropped: its content belongs to this level.
                ++r.Next;
                continue;
            }
            // An unclosed table element, its closing entry missing or outside this range, takes
            // everything up to r.Last.
            m = r.Last + 1;
        }
        // The outer range goes on behind the closing entry. Everything needed from r is read
        // before push_back, which may move it.
        r.Next = m + 1;
        if (m > i + 1) {
            TFreeDBHtmlScanObject *parent = r.Parent;
            const int depth = r.Depth;
            if (structural)
                stack.push_back({new TFreeDBHtmlScanObject(parent, QString(), e.Name), i + 1, m - 1, depth + 1});
            else if (!text)
                stack.push_back({parent, i + 1, m - 1, depth});
        } else if (i < r.Last) {
            // Nothing lies between the two entries: this is a text or an empty element. An
            // unclosed element at r.Last itself gets no node.
            if (text)
                new TFreeDBHtmlScanObject(r.Parent, DecodeHtmlText(FPage.mid(e.Start - 1, e.Length)).trimmed(),
                                          QString());
            else if (structural)
                new TFreeDBHtmlScanObject(r.Parent, QString(), e.Name);
        }
    }
}
