/*
 * Reads a text table from a file made of blocks, a "#key" line followed by one text line per
 * language, and keeps the texts of the current language only. Changing the file name or the
 * language therefore runs Load again, which rebuilds everything from the file. Lookups go by index
 * from 1 or by key through m_firstIndex, and give a "?(...)" placeholder when there is no usable
 * text.
 */
#include "foundation/core/text/Txtrsc.h"

#include "platform/core/TextUtil.h"

#include <QFile>

#include <algorithm>

namespace {

// Removing the indentation matters to Load, which recognises a block by "#" as the very first
// character.
QString trimBlanksAndTabs(const QString &line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(line[begin]))
        ++begin;
    while (end > begin && blank(line[end - 1]))
        --end;
    return line.mid(begin, end - begin);
}

QStringList readLines(const QByteArray &bytes)
{
    QStringList lines;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', pos);
        qsizetype end = nl < 0 ? bytes.size() : nl;
        // Accepts both line endings: "a\r\nb" gives "a" and "b". A line break at the end of the
        // file adds no further empty line.
        if (end > pos && bytes[end - 1] == '\r')
            --end;
        lines.append(trimBlanksAndTabs(kls::decode8Bit(QByteArrayView(bytes).sliced(pos, end - pos))));
        pos = nl < 0 ? bytes.size() : nl + 1;
    }
    return lines;
}

bool isVersionLine(const QString &line)
{
    // "##VERSION" has nine characters, the least that passes; whatever follows it on the line is
    // ignored.
    return line.size() > 8 && line.startsWith(QLatin1String("##"))
        && QStringView(line).mid(2, 7).compare(QLatin1String("VERSION"), Qt::CaseInsensitive) == 0;
}

bool isCommentLine(const QString &line)
{
    // "REM" must end the line or be followed by a blank or tab, so "#REMOVE" remains an ordinary
    // key.
    return line.size() >= 4 && line[0] == QLatin1Char('#')
        && QStringView(line).mid(1, 3).compare(QLatin1String("REM"), Qt::CaseInsensitive) == 0
        && (line.size() == 4 || line[4] == QLatin1Char(' ') || line[4] == QLatin1Char('\t'));
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QString decodeEscapes(const QString &line)
{
    QString out;
    out.reserve(line.size());
    qsizetype i = 0;
    while (i < line.size()) {
        // Anything that is not a known escape is copied with its backslash, including a backslash
        // at the end of the line.
        if (line[i] == QLatin1Char('\\') && i + 1 < line.size()) {
            const QChar c = line[i + 1];
            if (c == QLatin1Char('n')) {
                out += QLatin1String("\r\n");
                i += 2;
                continue;
            }
            if (c == QLatin1Char('t')) {
                out += QLatin1Char('\t');
                i += 2;
                continue;
            }
            if (i + 3 < line.size() && c >= QLatin1Char('0') && c <= QLatin1Char('2') && isAsciiDigit(line[i + 2])
                && isAsciiDigit(line[i + 3])) {
                // Three digits give a character code: "\065" is 0 * 100 + 6 * 10 + 5 = 65, an "A".
                // Codes from 256 to 299 keep their low byte only.
                const int code = (c.unicode() - '0') * 100 + (line[i + 2].unicode() - '0') * 10
                               + (line[i + 3].unicode() - '0');
                out += QChar(char16_t(code & 0xFF));
                i += 4;
                continue;
            }
        }
        out += line[i++];
    }
    return out;
}

QString placeholder(const QString &what)
{
    return QStringLiteral("?(") + what + QLatin1Char(')');
}

bool usable(const QString &text)
{
    // An empty text and the missing marker are treated alike; both make the lookups return a
    // placeholder.
    return !text.isEmpty() && text != QString(TTextObject::MissingMarker);
}

} // namespace

TTxtRsc::TTxtRsc(QObject *Owner)
    : TTxtRscAbstract(Owner)
{
    Clear();
}

TTxtRsc::~TTxtRsc()
{
    Clear();
}

void TTxtRsc::SetFileName(const QString &Value)
{
    // Setting the same name again is normally free, but it retries the file while no languages are
    // loaded.
    if (Value != m_fileName || m_languageCount <= 0) {
        m_fileName = Value;
        Load();
    }
}

void TTxtRsc::SetLanguage(int Value)
{
    if (Value != m_language || m_languageCount <= 0) {
        m_language = Value;
        Load();
    }
}

void TTxtRsc::Load()
{
    // Clearing first leaves an empty table with 0 languages when the file cannot be opened.
    Clear();
    QFile file(m_fileName);
    if (m_fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QStringList lines = readLines(file.readAll());
    const qsizetype n = lines.size();
    int fewestLanguages = 0;
    qsizetype i = 0;
    while (i < n) {
        const QString &line = lines[i];
        if (isVersionLine(line)) {
            // The version is the whole line after the marker, or "0.0" when the marker is the last
            // line.
            m_version = i + 1 < n ? lines[i + 1] : QStringLiteral("0.0");
            i += 2;
            continue;
        }
        // A comment block is walked like a key block, so its following lines are skipped too, but
        // nothing of it is stored.
        const bool comment = isCommentLine(line);
        if (!comment && !line.startsWith(QLatin1Char('#'))) {
            ++i; // outside any block
            continue;
        }
        const QString key = line.mid(1);
        int languages = 0;
        QString text;
        // Empty lines do not count as languages: language 1 takes the second non-empty line. The
        // loop leaves i on the next "#" line, where the outer loop goes on.
        for (++i; i < n && !lines[i].startsWith(QLatin1Char('#')); ++i) {
            if (lines[i].isEmpty())
                continue;
            if (languages == m_language)
                text = lines[i];
            ++languages;
        }
        if (!comment) {
            // The block with the fewest texts decides: blocks of 3, 2 and 3 give 2 languages.
            // Blocks without any text are left out.
            if (languages > 0)
                fewestLanguages = fewestLanguages == 0 ? languages : std::min(fewestLanguages, languages);
            // A block with too few lines for this language makes no entry, so an index can stand
            // for another key after a language change.
            if (m_language >= 0 && languages > m_language) {
                QString decoded = decodeEscapes(text);
                // A text starting with "{" and a digit is replaced by the marker. Its key keeps
                // its place in the table, but the text reads as missing.
                if (decoded.size() > 1 && decoded[0] == QLatin1Char('{') && isAsciiDigit(decoded[1]))
                    decoded = QString(TTextObject::MissingMarker);
                const QString folded = key.toCaseFolded();
                // With duplicate keys the first one answers lookups by key; later ones are reached
                // by index only.
                if (!m_firstIndex.contains(folded))
                    m_firstIndex.insert(folded, int(m_entries.size()));
                m_entries.append(Entry{key, TTextObject{decoded}});
            }
        }
        // The line that ends a block is not looked at when it is the file's last.
        if (i == n - 1)
            break;
    }
    m_languageCount = fewestLanguages;
}

QString TTxtRsc::GetVersion() const
{
    return m_version;
}

int TTxtRsc::GetLanguageCount() const
{
    return m_languageCount;
}

int TTxtRsc::GetCount() const
{
    return int(m_entries.size());
}

QString TTxtRsc::GetKey(int Index) const
{
    // Index 1 is the first entry; 0 gives "?(0)".
    if (Index < 1 || Index > m_entries.size())
        return placeholder(QString::number(Index));
    return m_entries[Index - 1].Key;
}

QString TTxtRsc::GetText(int Index) const
{
    if (Index < 1 || Index > m_entries.size() || !usable(m_entries[Index - 1].Object.Text))
        return placeholder(QString::number(Index));
    return m_entries[Index - 1].Object.Text;
}

void TTxtRsc::Clear()
{
    // File name and language are kept on purpose, as Load calls this before it uses both.
    m_entries.clear();
    m_firstIndex.clear();
    m_version.clear();
    m_languageCount = 0;
}

QString TTxtRsc::GetText(const QString &Key) const
{
    // Keys are case-folded here just as Load folds them; the two must stay the same or lookups
    // fail.
    const auto it = m_firstIndex.constFind(Key.toCaseFolded());
    if (it == m_firstIndex.constEnd() || !usable(m_entries[*it].Object.Text))
        return placeholder(Key);
    return m_entries[*it].Object.Text;
}
