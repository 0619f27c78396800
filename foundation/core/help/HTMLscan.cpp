/*
 * Collects the links or named anchors of a folder's HTML pages and writes a list of links as an
 * index page with letter groups. ScanPages reads each page, ScanPageText cuts it into entries by
 * calling readAnchor until the end, and ScanPages then completes the targets, drops duplicates and
 * sorts. A link entry is its text, LinkSeparator and its target; an anchor entry is the bare name.
 * WriteIndexPage takes link entries only and needs them in the order ScanPages leaves, because
 * both rely on groupOf for the grouping.
 */
#include "foundation/core/help/HTMLscan.h"

#include "foundation/core/help/HtmlHelpBrowserTools.h"
#include "foundation/core/help/HtmlUmlCvt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace HtmlHelpKit {

namespace {

// Line ends and TABs read as spaces; the end of the text reads as 0.
class PageReader {
public:
    explicit PageReader(const QString &text) : m_text(text)
    {
        // CR LF is handled first and becomes two spaces, so the text keeps its length. A lone CR
        // stays, but nextVisible skips it like other control characters.
        m_text.replace('\t', ' ').replace(QLatin1String("\r\n"), QLatin1String(" \n")).replace('\n', ' ');
    }
    QChar next() { return m_pos < m_text.size() ? m_text.at(m_pos++) : QChar(0); }
    QChar nextVisible()
    {
        QChar c;
        do
            c = next();
        while (c != QChar(0) && c.unicode() <= 32);
        return c;
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    int pos() const { return m_pos; }
    void seek(int pos) { m_pos = pos; }

private:
    QString m_text;
    int m_pos = 0;
};

// With end set, the page holds no further anchor and the other fields are empty. In anchor mode
// text is just "OK", since callers use only value.
struct Anchor {
    bool end = false;
    QString value, text;
};

// Reads up to the next anchor whose value attribute directly follows "<a".
Anchor readAnchor(PageReader &r, bool anchorMode)
{
    const QLatin1String attr = anchorMode ? QLatin1String("NAME") : QLatin1String("HREF");
    for (;;) {
        QChar c;
        do
            c = r.next();
        while (c != QChar(0) && c != '<');
        if (c == QChar(0))
            return {true, {}, {}};
        // A failed test goes back to just behind this "<", not behind what was read since, so in
        // "<<a href=" the second "<" still gets its turn.
        const int resume = r.pos();
        auto mismatch = [&] { r.seek(resume); };
        if (r.nextVisible().toUpper() != 'A') {
            mismatch();
            continue;
        }
        QString word(r.nextVisible());
        for (int i = 0; i < 3; ++i)
            word += r.next();
        if (word.compare(attr, Qt::CaseInsensitive) != 0 || r.nextVisible() != '=' || r.nextVisible() != '"') {
            mismatch();
            continue;
        }
        // A missing closing quote ends the value at the next angle bracket, which keeps it from
        // swallowing the rest of the page.
        QString value;
        for (c = r.next(); c != QChar(0) && c != '"' && c != '<' && c != '>'; c = r.next())
            value += c;
        while (c != QChar(0) && c != '>' && c != '<')
            c = r.next();
        if (c != '>') {
            // A new tag began before this one was closed; stepping back one character lets the
            // outer loop find its "<".
            if (c == '<')
                r.seek(r.pos() - 1);
            continue;
        }
        // The link text runs to the closing tag; tags inside are skipped.
        QString text, tag;
        int depth = 0;
        bool closed = false;
        // Only characters at depth 0 reach the text, so "<b>Open</b> file</a>" gives "Open file".
        // The tag name is collected without blanks, which makes "</A >" count as the closing tag
        // too.
        for (c = r.next(); c != QChar(0); c = r.next()) {
            if (c == '<') {
                ++depth;
                tag = QStringLiteral("<");
            } else if (c == '>' && depth > 0) {
                if (--depth == 0 && tag.compare(QLatin1String("</a"), Qt::CaseInsensitive) == 0) {
                    closed = true;
                    break;
                }
            } else if (depth > 0) {
                if (c.unicode() > 32)
                    tag += c;
            } else {
                text += c;
            }
        }
        Q_UNUSED(closed);
        if (anchorMode) {
            if (!value.isEmpty())
                return {false, value, QStringLiteral("OK")};
            continue;
        }
        // Links without visible text, such as those around an image, make no entry.
        if (text.trimmed().isEmpty())
            continue;
        text = HtmlToText(text);
        if (!text.isEmpty() && text.at(0).unicode() >= 32)
            return {false, value, text};
        if (r.atEnd())
            return {true, {}, {}};
    }
}

// The letter an entry is filed under: "apple" and one starting with a capital A umlaut both give
// "A". An empty entry gives 0 and so sorts first.
QChar groupOf(const QString &entry)
{
    if (entry.isEmpty())
        return QChar(0);
    // Upper-cased in ASCII only; the capital umlauts go with their vowels, a
    // small one keeps a group of its own.
    QChar c = entry.at(0);
    switch (c.unicode()) {
    case 196: return 'A';
    case 214: return 'O';
    case 220: return 'U';
    default: break;
    }
    if (c >= 'a' && c <= 'z')
        c = QChar(c.unicode() - 32);
    return c;
}

} // namespace

// An empty file and one that cannot be opened both give an empty text; only ok tells them apart.
// Bytes that are not valid UTF-8 become replacement characters.
QString ReadPageText(const QString &FileName, bool *ok)
{
    QFile f(FileName);
    const bool opened = f.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList ScanPageText(const QString &Text, bool AnchorsOnly)
{
    QStringList out;
    PageReader r(Text);
    for (;;) {
        const Anchor a = readAnchor(r, AnchorsOnly);
        if (a.end)
            return out;
        out << (AnchorsOnly ? a.value.trimmed() : a.text.trimmed() + LinkSeparator + a.value);
    }
}

// Adds to what Strings already holds: earlier entries count as duplicates and are sorted along
// with the new links. Anchor names are not sorted; they keep the order of files by name, then of
// their place in the page.
void ScanPages(QStringList &Strings, const QString &Folder, const QString &Mask, const QString &ExcludedName,
               bool AnchorsOnly, bool AbsoluteLinks)
{
    QDir dir(Folder);
    const QString folderUrl = PathToFileURL(QDir::cleanPath(dir.absolutePath()) + '/');
    const QStringList files =
        dir.entryList({Mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : files) {
        // Only the name part of ExcludedName counts, so it may come with a path.
        if (name.compare(QFileInfo(ExcludedName).fileName(), Qt::CaseInsensitive) == 0)
            continue;
        bool ok = false;
        const QString text = ReadPageText(dir.filePath(name), &ok);
        if (!ok)
            continue;
        for (QString entry : ScanPageText(text, AnchorsOnly)) {
            if (!AnchorsOnly) {
                const int sep = entry.indexOf(LinkSeparator);
                QString target = entry.mid(sep + 1);
                // The page's name must go in before the folder: "#top" in Page.htm becomes
                // "page.htm#top", and with AbsoluteLinks the folder URL is then put in front. A
                // target with a colon, such as a "mailto:" one, already has its scheme and stays
                // as it is.
                if (target.startsWith('#'))
                    target = name.toLower() + target;
                if (AbsoluteLinks && !target.contains(QLatin1String(":")))
                    target = folderUrl + target;
                entry = entry.left(sep) + LinkSeparator + target;
            }
            // An anchor name made of blanks alone is empty after trimming. Duplicates are compared
            // as whole entries with case, so one text with two targets stays twice.
            if (entry.isEmpty() || Strings.contains(entry))
                continue;
            Strings << entry;
        }
    }
    // The group is compared before the text because a plain comparison would put capital umlauts
    // behind Z, away from their vowels, and split the group. Entries that differ only in case keep
    // the order they were found in.
    if (!AnchorsOnly)
        std::stable_sort(Strings.begin(), Strings.end(), [](const QString &a, const QString &b) {
            const QChar ga = groupOf(a), gb = groupOf(b);
            if (ga != gb)
                return ga < gb;
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
}

bool WriteIndexPage(const QStringList &Links, const QString &FileName, const QString &Title, int FontSize,
                    const QString &BackgroundURL)
{
    QStringList l{QStringLiteral("<html>"), QStringLiteral("<head>"), QStringLiteral("  <meta charset=\"utf-8\">"),
                  QStringLiteral("  <title>") + Title + QStringLiteral("</title>"), QStringLiteral("</head>"),
                  QStringLiteral("<body background=\"") + BackgroundURL + QStringLiteral("\" nosave>"),
                  QStringLiteral("<font face=\"Arial,Helvetica\"><font size=%1>").arg(FontSize)};
    // Only neighbours are compared, so entries of one group must lie together; otherwise its
    // letter would appear twice in the bar, with two anchors of the same name.
    QList<QChar> groups;
    for (const QString &e : Links)
        if (groups.isEmpty() || groups.last() != groupOf(e))
            groups << groupOf(e);
    for (QChar g : groups)
        l << QStringLiteral("<a href=\"#%1\">%2</a>&nbsp;&nbsp;&nbsp;").arg(g.unicode()).arg(TextToHtml(g, false));
    l << QStringLiteral("<br><br><hr WIDTH=\"100%\">");
    // No group found so far; 0 would not do, as groupOf returns it for an empty entry. Each change
    // of group then writes a heading whose anchor is the character's number, so "A" in the bar
    // leads to "#65".
    QChar current = QChar(0xFFFF);
    for (const QString &e : Links) {
        const QChar g = groupOf(e);
        if (g != current) {
            current = g;
            l << QStringLiteral("<br><br><br><a NAME=\"%1\"></a><b>%2</b><br>").arg(g.unicode()).arg(TextToHtml(g, false));
        }
        const int sep = e.indexOf(LinkSeparator);
        l << QStringLiteral("<br><a href=\"") + e.mid(sep + 1) + QStringLiteral("\">") +
                 TextToHtml(e.left(sep), false) + QStringLiteral("</a>");
    }
    l << QStringLiteral("</font></font>");
    // The empty lines leave room below the list, so that a jump to one of the last groups can
    // still bring its heading to the top of the window.
    for (int i = 0; i < 100; ++i)
        l << QStringLiteral("<br>");
    l << QStringLiteral("</body>") << QStringLiteral("</html>");
    return WriteTextLines(FileName, l);
}

} // namespace HtmlHelpKit
