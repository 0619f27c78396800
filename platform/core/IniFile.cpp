/*
 * Reads and edits INI files while keeping their comments, order and unknown lines. A file is split
 * into classified lines with an index of sections and keys; reads take that parsed form from a
 * cache that is checked against the file's stat data. Edits of a single key or section run through
 * rewrite, which takes the file lock, reads the file again, changes the lines and replaces the
 * file as a whole. Whole-file writes lay the text out anew from a list of sections. Names are
 * compared case-folded, and the first occurrence of a section or key is the one that counts.
 */
#include "platform/core/IniFile.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/FileLock.h"
#include "platform/core/TextUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <time.h>

// ---------------------------------------------------------------------------
// TCustomIniFile

TCustomIniFile::TCustomIniFile(const QString &FileName)
    : m_fileName(FileName)
{
}

TCustomIniFile::~TCustomIniFile() = default;

// Built on the virtual ReadSection and ReadString, so a derived class gets it for free. Strings is
// emptied only after the keys are read, and each entry has the form "key=value".
void TCustomIniFile::ReadSectionValues(const QString &Section, QStringList &Strings)
{
    QStringList keys;
    ReadSection(Section, keys);
    Strings.clear();
    for (const QString &key : keys)
        Strings.append(key + QLatin1Char('=') + ReadString(Section, key, QString()));
}

namespace {

// Accepts blanks around the text, one sign, and decimal or hexadecimal digits after "$" or "0x".
// On failure value is left untouched. "$FF" gives 255, "-12" gives -12, and "12px" is refused as a
// whole.
bool parseInteger(QStringView text, int &value)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) {
        negative = text[0] == QLatin1Char('-');
        text = text.mid(1);
    }
    int base = 10;
    if (text.startsWith(QLatin1Char('$'))) {
        base = 16;
        text = text.mid(1);
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty())
        return false;
    quint64 magnitude = 0;
    for (QChar c : text) {
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                        : (base == 16 && c.unicode() < 128 && std::isxdigit(c.unicode()))
                            ? (std::tolower(c.unicode()) - 'a' + 10)
                            : -1;
        if (digit < 0)
            return false;
        magnitude = magnitude * quint64(base) + quint64(digit);
        // Tested after each digit, so the 64-bit magnitude cannot overflow however long the text
        // is.
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    if (base == 10) {
        // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
        if (magnitude > (negative ? 2147483648ull : 2147483647ull))
            return false;
        value = negative ? int(-qint64(magnitude)) : int(magnitude);
    } else {
        // Hexadecimal texts cover the whole 32-bit pattern, as colours need.
        const quint32 bits = quint32(magnitude);
        // "$FFFFFFFF" becomes -1. A minus sign negates the unsigned pattern, so "-$1" also gives
        // -1 without signed overflow.
        value = int(negative ? 0u - bits : bits);
    }
    return true;
}

} // namespace

// A missing key reads as an empty text, which parseInteger refuses, so missing and malformed
// values both end in Default.
int TCustomIniFile::ReadInteger(const QString &Section, const QString &Ident, int Default)
{
    int value = 0;
    return parseInteger(ReadString(Section, Ident, QString()), value) ? value : Default;
}

void TCustomIniFile::WriteInteger(const QString &Section, const QString &Ident, int Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

// Any number other than 0 is true. A word such as "yes" is not a number and therefore gives
// Default.
bool TCustomIniFile::ReadBool(const QString &Section, const QString &Ident, bool Default)
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const QString &Section, const QString &Ident, bool Value)
{
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TCustomIniFile::ReadFloat(const QString &Section, const QString &Ident, double Default)
{
    QString text = ReadString(Section, Ident, QString()).trimmed();
    if (text.isEmpty())
        return Default;
    // A decimal comma is accepted only when there is no point: "0,5" reads as 0.5, while "1,234.5"
    // keeps its comma, fails to convert and gives Default.
    if (!text.contains(QLatin1Char('.')))
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : Default;
}

void TCustomIniFile::WriteFloat(const QString &Section, const QString &Ident, double Value)
{
    // The shortest form that reads back as the same double, so 0.1 is stored as "0.1" and repeated
    // saving does not drift.
    WriteString(Section, Ident, QString::number(Value, 'g', QLocale::FloatingPointShortest));
}

bool TCustomIniFile::SectionExists(const QString &Section)
{
    QStringList keys;
    ReadSection(Section, keys);
    return !keys.isEmpty();
}

bool TCustomIniFile::ValueExists(const QString &Section, const QString &Ident)
{
    QStringList keys;
    ReadSection(Section, keys);
    // ReadSection returns names as they read from the file, so Ident is brought into the same
    // stored form before comparing.
    return keys.contains(TIniFile::StoredText(Ident), Qt::CaseInsensitive);
}

// ---------------------------------------------------------------------------
// The parsed file

namespace {

// A default-made Line is a blank line. Lines of kind Other keep their text in raw alone, which is
// how comments survive a rewrite.
struct Line {
    enum Kind : quint8 { Other, Section, Key };
    Kind kind = Other;
    QByteArray raw; // the line as in the file, without its line end
    QString name;   // section or key name, trimmed
    QString value;  // key value, trimmed
};

struct SectionInfo {
    int header = 0;              // line of the first header with this name
    QHash<QString, int> keys;    // folded key name -> line of its first occurrence
    QList<int> keyOrder;         // those lines, in file order
};

// The section index holds line numbers, so inserting or removing lines makes it stale. The editing
// code changes a private copy and, once it is written, store parses the bytes afresh.
struct Doc {
    QList<Line> lines;
    QByteArray eol = "\n";
    bool bom = false;
    QList<SectionInfo> sections;       // first occurrences, in file order
    QHash<QString, int> sectionIndex;  // folded name -> index into sections

    const SectionInfo *find(const QString &section) const
    {
        // The same trimming and folding as on writing, so callers may pass a section name as they
        // have it. The pointer returned is valid only while this Doc lives and its sections are
        // unchanged.
        const auto it = sectionIndex.constFind(TIniFile::StoredText(section).toCaseFolded());
        return it == sectionIndex.constEnd() ? nullptr : &sections[*it];
    }
    // Lines of the first block of a section: [header, end).
    int blockEnd(int header) const
    {
        int i = header + 1;
        while (i < lines.size() && lines[i].kind != Line::Section)
            ++i;
        return i;
    }
};

// Without blanks at either end. A zero-width no-break space counts as one:
// as a byte-order mark at a line's start the line's decoding drops it, so a
// name that began with one would not read back after a rewrite.
QString trimmedText(QStringView text)
{
    auto blank = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
    qsizetype begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

void classify(Line &line)
{
    // A carriage return that ends no line reads as the blank the writers
    // store in its place, so that a rewritten file reads the same.
    const QString text = trimmedText(kls::decode8Bit(line.raw).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    // Blank lines and ";" comments stay Other. A ";" further along is ordinary text, so "a=1;2"
    // has the value "1;2".
    if (text.isEmpty() || text[0] == QLatin1Char(';'))
        return;
    if (text[0] == QLatin1Char('[')) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        // Text after the "]" is ignored for the name but stays in raw. A "[" without a "]" leaves
        // the line as Other, even when it contains "=".
        if (close > 0) {
            line.kind = Line::Section;
            line.name = trimmedText(QStringView(text).mid(1, close - 1));
        }
        return;
    }
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    // A line without "=" or with nothing before it is no key. The first "=" divides, so "a=b=c" is
    // key "a" with value "b=c".
    if (eq <= 0)
        return;
    line.name = trimmedText(QStringView(text).left(eq));
    if (line.name.isEmpty())
        return;
    line.kind = Line::Key;
    line.value = trimmedText(QStringView(text).mid(eq + 1));
}

// Only the first block of each section and the first line of each key in it are indexed. Keys
// before any header, or under a repeated header, are left out of the index but stay in lines.
void buildIndex(Doc &doc)
{
    doc.sections.clear();
    doc.sectionIndex.clear();
    SectionInfo *current = nullptr;
    for (int i = 0; i < doc.lines.size(); ++i) {
        const Line &line = doc.lines[i];
        if (line.kind == Line::Section) {
            const QString folded = line.name.toCaseFolded();
            // Cleared at every header, so keys below a repeated one are skipped. This also drops
            // the pointer before append may move the sections.
            current = nullptr;
            if (!doc.sectionIndex.contains(folded)) {
                doc.sectionIndex.insert(folded, int(doc.sections.size()));
                doc.sections.append(SectionInfo{i, {}, {}});
                current = &doc.sections.last();
            }
        } else if (line.kind == Line::Key && current) {
            const QString folded = line.name.toCaseFolded();
            if (!current->keys.contains(folded)) {
                current->keys.insert(folded, i);
                current->keyOrder.append(i);
            }
        }
    }
}

std::shared_ptr<Doc> parse(const QByteArray &bytes)
{
    auto doc = std::make_shared<Doc>();
    qsizetype pos = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        doc->bom = true;
        pos = 3;
    }
    int crlf = 0;
    int lf = 0;
    while (pos < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', pos);
        qsizetype end = nl < 0 ? bytes.size() : nl;
        // The carriage return belongs to the line end, not the text. On a last line without a line
        // feed it is dropped as well but not counted for either style.
        if (end > pos && bytes[end - 1] == '\r') {
            --end;
            if (nl >= 0)
                ++crlf;
        } else if (nl >= 0) {
            ++lf;
        }
        Line line;
        line.raw = bytes.mid(pos, end - pos);
        classify(line);
        doc->lines.append(std::move(line));
        pos = nl < 0 ? bytes.size() : nl + 1;
    }
    // The more frequent line end wins and a tie goes to "\n". With three CRLF lines and one LF
    // line, a rewrite gives all four CRLF.
    if (crlf > lf)
        doc->eol = "\r\n";
    buildIndex(*doc);
    return doc;
}

// Every line gets the same line end, including a last line that had none in the file.
QByteArray serialize(const Doc &doc)
{
    QByteArray out;
    if (doc.bom)
        out += "\xEF\xBB\xBF";
    for (const Line &line : doc.lines) {
        out += line.raw;
        out += doc.eol;
    }
    return out;
}

// Line breaks inside a name or value would split the line and change the
// file's structure, so they become blanks.
QString oneLine(const QString &text)
{
    QString result = text;
    for (QChar &c : result)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return result;
}

// Passes new text through classify, so the line's name and value are what a later read of the file
// would give.
Line makeLine(const QString &text)
{
    Line line;
    line.raw = text.toUtf8();
    classify(line);
    return line;
}

// --- cache of parsed files, keyed by path and file identity ---

struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    // The change time is compared too: a tool can set the modification time back after an edit,
    // but the change time still moves on. Device and inode reveal a file put in the place of
    // another.
    bool operator==(const Stamp &o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size
            && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec
            && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Stamp stampOf(const QString &path)
{
    Stamp s;
    struct stat st {};
    // Whatever cannot be examined or is no regular file counts as not existing, and load then
    // answers with the empty document.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return s;
}

// The document is shared and const: a reader may go on using it after the entry is replaced or the
// cache is cleared.
struct CacheEntry {
    Stamp stamp;
    std::shared_ptr<const Doc> doc;
};

// Guards cache. It is held only for looking up and inserting, not while a file is read or parsed,
// so two threads may parse the same file at once and the later one's entry stays.
QMutex cacheMutex;
QHash<QString, CacheEntry> cache;
constexpr int MaxCachedFiles = 64;
constexpr qint64 SettledAfterMs = 100;

QString cacheKey(const QString &fileName)
{
    // Made absolute, so that relative and absolute spellings share an entry and a later change of
    // the current folder does not mix up files.
    return QFileInfo(fileName).absoluteFilePath();
}

void remember(const QString &key, const Stamp &stamp, std::shared_ptr<const Doc> doc)
{
    QMutexLocker lock(&cacheMutex);
    // A full cache is emptied as a whole instead of tracking which entry is oldest; a file already
    // in it just has its entry replaced.
    if (cache.size() >= MaxCachedFiles && !cache.contains(key))
        cache.clear();
    cache.insert(key, CacheEntry{stamp, std::move(doc)});
}

// The parsed file; Fresh reads the file itself, never a kept copy.
std::shared_ptr<const Doc> load(const QString &fileName, bool Fresh = false)
{
    static const std::shared_ptr<const Doc> empty = std::make_shared<Doc>();
    const QString key = cacheKey(fileName);
    // Taken before the file is read. If the file changes in between, the newer content is kept
    // under the older stamp, which no longer matches at the next load, so the file is read again.
    const Stamp stamp = stampOf(key);
    if (!stamp.exists)
        return empty;
    if (!Fresh) {
        QMutexLocker lock(&cacheMutex);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd() && it->stamp == stamp)
            return it->doc;
    }
    QFile file(key);
    if (!file.open(QIODevice::ReadOnly))
        return empty;
    std::shared_ptr<const Doc> doc = parse(file.readAll());
    // A file changed within the time stamps' granularity may change again
    // without a new stamp, so only settled files are kept.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Seconds and nanoseconds are subtracted separately, and the second part may be negative: from
    // 9.980 s to 10.050 s is 1000 - 930 = 70 ms, too young to keep. A time stamp in the future
    // gives a negative age and is not kept either.
    const qint64 ageMs = (qint64(now.tv_sec) - stamp.mtime.tv_sec) * 1000 + (now.tv_nsec - stamp.mtime.tv_nsec) / 1000000;
    if (ageMs > SettledAfterMs)
        remember(key, stamp, doc);
    return doc;
}

bool store(const QString &fileName, const QByteArray &bytes, QString &error)
{
    const QString key = cacheKey(fileName);
    if (!kls::writeFileAtomically(key, bytes, &error))
        return false;
    // The written bytes are parsed again because the edited Doc has a stale index. Keeping the
    // result spares the next read of an unchanged file.
    remember(key, stampOf(key), parse(bytes));
    return true;
}

// Read, change and write back while holding the writers' lock, so that a
// change another process or thread made in between is never overwritten.
// Edit changes the parsed file and returns whether it changed anything; an
// unchanged file is not written. Edit must not write the file itself.
bool rewrite(const QString &fileName, QString &error, const std::function<bool(Doc &)> &Edit)
{
    // Keyed by the absolute path, like the cache, and held until store has finished.
    const kls::FileLock lock(cacheKey(fileName));
    // Within the lock the file is read anew: a kept copy could only be
    // trusted as far as the time stamps' granularity.
    Doc doc = *load(fileName, true);
    // Leaving the file alone counts as success, so true does not mean that something was written.
    if (!Edit(doc))
        return true;
    return store(fileName, serialize(doc), error);
}

// Unlike the index, this lists a repeated section once per header and keeps duplicate keys.
// Comments, blank lines and keys before the first header are not carried over.
QList<TIniSection> sectionsOf(const Doc &doc)
{
    QList<TIniSection> result;
    for (const Line &line : doc.lines) {
        if (line.kind == Line::Section)
            result.append(TIniSection{line.name, {}});
        else if (line.kind == Line::Key && !result.isEmpty())
            result.last().Keys.append({line.name, line.value});
    }
    return result;
}

// Starts from nothing but the list: "\n" line ends, no byte-order mark, and a blank line after
// each section, as in "[A]", "k=v", "".
QByteArray serializeSections(const QList<TIniSection> &Sections)
{
    QByteArray out;
    for (const TIniSection &section : Sections) {
        out += (QLatin1Char('[') + TIniFile::StoredText(section.Name) + QLatin1Char(']')).toUtf8();
        out += '\n';
        for (const auto &[key, value] : section.Keys) {
            out += (TIniFile::StoredText(key) + QLatin1Char('=') + oneLine(value)).toUtf8();
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// TIniFile

TIniFile::TIniFile(const QString &FileName)
    : TCustomIniFile(FileName)
{
}

QString TIniFile::ReadString(const QString &Section, const QString &Ident, const QString &Default)
{
    const std::shared_ptr<const Doc> doc = load(FileName());
    const SectionInfo *section = doc->find(Section);
    if (!section)
        return Default;
    const auto it = section->keys.constFind(StoredText(Ident).toCaseFolded());
    // A key that is present with nothing after the "=" gives an empty text, not Default.
    return it == section->keys.constEnd() ? Default : doc->lines[*it].value;
}

void TIniFile::ReadSection(const QString &Section, QStringList &Strings)
{
    Strings.clear();
    const std::shared_ptr<const Doc> doc = load(FileName());
    if (const SectionInfo *section = doc->find(Section))
        for (int line : section->keyOrder)
            Strings.append(doc->lines[line].name);
}

void TIniFile::ReadSections(QStringList &Strings)
{
    Strings.clear();
    const std::shared_ptr<const Doc> doc = load(FileName());
    for (const SectionInfo &section : doc->sections)
        Strings.append(doc->lines[section.header].name);
}

// Replaces the key's first line, adds the key to an existing section, or adds the section at the
// end of the file. A name that is empty once trimmed is ignored without an error.
void TIniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    m_lastError.clear();
    const QString key = StoredText(Ident);
    if (key.isEmpty())
        return;
    const QString sectionName = StoredText(Section);
    const QString value = oneLine(Value);

    rewrite(FileName(), m_lastError, [&](Doc &doc) {
        if (const SectionInfo *section = doc.find(sectionName)) {
            const auto it = section->keys.constFind(key.toCaseFolded());
            if (it != section->keys.constEnd()) {
                // The key keeps the spelling it has in the file.
                Line line = makeLine(doc.lines[*it].name + QLatin1Char('=') + value);
                // The raw text is compared, not the value: writing 1 over "a = 1" still rewrites
                // the line as "a=1", while over "a=1" it leaves the file alone.
                if (line.raw == doc.lines[*it].raw)
                    return false;
                doc.lines[*it] = std::move(line);
            } else {
                // After the last line of the section's first block that is not blank.
                int at = doc.blockEnd(section->header);
                // With "[A]", "x=1", a blank line and "[B]", the block ends at 3 and at steps back
                // to 2, so the blank line still separates the new key from "[B]".
                while (at > section->header + 1 && doc.lines[at - 1].raw.trimmed().isEmpty())
                    --at;
                doc.lines.insert(at, makeLine(key + QLatin1Char('=') + value));
            }
        } else {
            // Sets a blank line before the new section unless the file is empty or already ends in
            // one.
            if (!doc.lines.isEmpty() && !doc.lines.last().raw.trimmed().isEmpty())
                doc.lines.append(Line{});
            doc.lines.append(makeLine(QLatin1Char('[') + sectionName + QLatin1Char(']')));
            doc.lines.append(makeLine(key + QLatin1Char('=') + value));
        }
        return true;
    });
}

void TIniFile::DeleteKey(const QString &Section, const QString &Ident)
{
    m_lastError.clear();
    const QString folded = StoredText(Ident).toCaseFolded();
    rewrite(FileName(), m_lastError, [&](Doc &doc) {
        const SectionInfo *section = doc.find(Section);
        if (!section || !section->keys.contains(folded))
            return false;
        // Every occurrence in the block, so that no later duplicate shows through.
        const int end = doc.blockEnd(section->header);
        // Runs backwards, so a removal shifts only lines already looked at. The header stays even
        // when its last key goes.
        for (int i = end - 1; i > section->header; --i)
            if (doc.lines[i].kind == Line::Key && doc.lines[i].name.toCaseFolded() == folded)
                doc.lines.removeAt(i);
        return true;
    });
}

void TIniFile::EraseSection(const QString &Section)
{
    m_lastError.clear();
    const QString folded = StoredText(Section).toCaseFolded();
    rewrite(FileName(), m_lastError, [&](Doc &doc) {
        if (!doc.find(Section))
            return false;
        // Every block of that name, so that the section is really gone.
        for (int i = int(doc.lines.size()) - 1; i >= 0; --i) {
            if (doc.lines[i].kind == Line::Section && doc.lines[i].name.toCaseFolded() == folded)
                doc.lines.remove(i, doc.blockEnd(i) - i);
        }
        return true;
    });
}

// Makes Keys the whole content of the section, in the order given. An empty list leaves just the
// header and its other lines. The result is true as well when the file already had this content.
bool TIniFile::WriteSection(const QString &Section, const QList<std::pair<QString, QString>> &Keys)
{
    m_lastError.clear();
    const QString sectionName = StoredText(Section);
    const QString folded = sectionName.toCaseFolded();
    QList<Line> keyLines;
    for (const auto &[key, value] : Keys)
        if (const QString name = StoredText(key); !name.isEmpty())
            keyLines.append(makeLine(name + QLatin1Char('=') + oneLine(value)));
    return rewrite(FileName(), m_lastError, [&](Doc &doc) {
        // Comparing the whole text before and after avoids a needless write when the keys come out
        // the same. Both sides use the Doc's one line end, so mixed line ends alone do not count
        // as a change.
        const QByteArray before = serialize(doc);
        const SectionInfo *section = doc.find(sectionName);
        int at;
        if (section) {
            // Copied out because the lines are about to shift; the first header itself does not
            // move, since everything removed lies below it.
            const int header = section->header;
            // Later blocks of the same name go whole, the first keeps its
            // header, comments and other lines but none of its keys.
            for (int i = int(doc.lines.size()) - 1; i > header; --i)
                if (doc.lines[i].kind == Line::Section && doc.lines[i].name.toCaseFolded() == folded)
                    doc.lines.remove(i, doc.blockEnd(i) - i);
            for (int i = doc.blockEnd(header) - 1; i > header; --i)
                if (doc.lines[i].kind == Line::Key)
                    doc.lines.removeAt(i);
            at = doc.blockEnd(header);
            while (at > header + 1 && doc.lines[at - 1].raw.trimmed().isEmpty())
                --at;
        } else {
            if (!doc.lines.isEmpty() && !doc.lines.last().raw.trimmed().isEmpty())
                doc.lines.append(Line{});
            doc.lines.append(makeLine(QLatin1Char('[') + sectionName + QLatin1Char(']')));
            at = int(doc.lines.size());
        }
        // Adding i puts each key after the one before it, which keeps the caller's order.
        for (int i = 0; i < keyLines.size(); ++i)
            doc.lines.insert(at + i, keyLines[i]);
        return serialize(doc) != before;
    }) && m_lastError.isEmpty();
}

// Nothing to flush: each writing method has already put its change into the file when it returns.
void TIniFile::UpdateFile()
{
}

// The form in which a name reads back after being written. Lookups and writes both use it, so "
// Vol\nume " is stored and found as "Vol ume".
QString TIniFile::StoredText(const QString &Text)
{
    return trimmedText(oneLine(Text));
}

// Scans text in memory for a few keys without building a Doc or using the cache. It follows the
// file rules: the first block of a section and the first occurrence of a key win. Keys are
// returned in the spelling of the Keys list, not that of the text.
QList<TIniSection> TIniFile::ReadText(const QByteArray &Bytes, const std::function<bool(const QString &)> &Wanted,
                                      const QStringList &Keys)
{
    QList<TIniSection> result;
    QSet<QString> seen; // folded names of the wanted sections met
    TIniSection *current = nullptr;
    qsizetype pos = Bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < Bytes.size()) {
        const qsizetype nl = Bytes.indexOf('\n', pos);
        qsizetype end = nl < 0 ? Bytes.size() : nl;
        if (end > pos && Bytes[end - 1] == '\r')
            --end;
        Line line;
        line.raw = Bytes.mid(pos, end - pos);
        pos = nl < 0 ? Bytes.size() : nl + 1;
        classify(line);
        if (line.kind == Line::Section) {
            // Only a section's first block counts, as in a file.
            current = nullptr;
            // Asked for every header, repeated ones included, so Wanted should not rely on being
            // called once per name.
            if (!Wanted(line.name))
                continue;
            const QString folded = line.name.toCaseFolded();
            if (seen.contains(folded))
                continue;
            seen.insert(folded);
            result.append(TIniSection {line.name, {}});
            current = &result.last();
        } else if (line.kind == Line::Key && current) {
            const QString folded = line.name.toCaseFolded();
            for (const QString &key : Keys) {
                if (folded != key.toCaseFolded())
                    continue;
                // The comparison can be exact, because stored keys carry the caller's spelling.
                const bool had = std::any_of(current->Keys.cbegin(), current->Keys.cend(),
                                             [&](const auto &k) { return k.first == key; });
                if (!had)
                    current->Keys.append({key, line.value});
                break;
            }
        }
    }
    return result;
}

QList<TIniSection> TIniFile::ReadAll()
{
    return sectionsOf(*load(FileName()));
}

bool TIniFile::WriteAll(const QList<TIniSection> &Sections)
{
    m_lastError.clear();
    // Nothing is read here, yet the lock is needed: without it this write could fall between
    // another writer's read and its replacement, and be lost.
    const kls::FileLock lock(cacheKey(FileName()));
    return store(FileName(), serializeSections(Sections), m_lastError);
}

QByteArray TIniFile::SectionsText(const QList<TIniSection> &Sections)
{
    return serializeSections(Sections);
}

bool TIniFile::UpdateAll(const std::function<void(QList<TIniSection> &)> &Change)
{
    m_lastError.clear();
    const kls::FileLock lock(cacheKey(FileName()));
    QList<TIniSection> sections = sectionsOf(*load(FileName(), true));
    // Runs with the file lock held. Change must not call a writing method for the same file, since
    // that would wait for a lock this call does not release until it returns. The result is stored
    // even when Change altered nothing.
    Change(sections);
    return store(FileName(), serializeSections(sections), m_lastError);
}
