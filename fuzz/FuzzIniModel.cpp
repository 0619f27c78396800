/*
 * Answers reads and applies writes by searching a plain list of section blocks from the front.
 * Arguments pass through stored() and are compared with same(); firstBlock() picks the block that
 * counts for reading, writing and deleting a key, while erase() takes every block of the name.
 * Names already in Sections are compared as they stand, so code that fills the list directly must
 * put them there in stored form. checkOthersKept() stands apart from the model and compares two
 * ini files key by key.
 */
#include "FuzzIniModel.h"

#include "FuzzSupport.h"

#include <algorithm>

namespace klsfuzz {

QString IniModel::stored(const QString &Text)
{
    QString t = Text;
    // Each character becomes a blank of its own: "a\r\nb\n" ends up as "a", two blanks and "b",
    // the last blank being trimmed below.
    t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A byte-order mark (zero-width no-break space) at either end is a blank too.
    while (!t.isEmpty() && (t.front().isSpace() || t.front() == QChar(0xFEFF)))
        t.remove(0, 1);
    while (!t.isEmpty() && (t.back().isSpace() || t.back() == QChar(0xFEFF)))
        t.chop(1);
    return t;
}

bool IniModel::same(const QString &A, const QString &B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

qsizetype IniModel::firstBlock(const QString &Name) const
{
    const QString name = stored(Name);
    for (qsizetype i = 0; i < Sections.size(); ++i)
        if (same(Sections[i].Name, name))
            return i;
    return -1;
}

QString IniModel::lookUp(const QString &Section, const QString &Key, const QString &Default) const
{
    if (const qsizetype i = firstBlock(Section); i >= 0)
        for (const auto &[k, v] : Sections[i].Keys)
            if (same(k, stored(Key)))
                return v;
    return Default;
}

QStringList IniModel::keysOf(const QString &Section) const
{
    QStringList keys;
    if (const qsizetype i = firstBlock(Section); i >= 0)
        for (const auto &kv : Sections[i].Keys)
            if (std::none_of(keys.begin(), keys.end(), [&](const QString &e) { return same(e, kv.first); }))
                keys.append(kv.first);
    return keys;
}

QStringList IniModel::sectionNames() const
{
    QStringList names;
    // A block is listed only if the search for its name ends at itself, which drops later blocks
    // of that name.
    for (qsizetype i = 0; i < Sections.size(); ++i)
        if (firstBlock(Sections[i].Name) == i)
            names.append(Sections[i].Name);
    return names;
}

void IniModel::write(const QString &Section, const QString &Key, const QString &Value)
{
    const QString key = stored(Key), value = stored(Value);
    const qsizetype i = firstBlock(Section);
    if (i < 0) {
        Sections.append(TIniSection{stored(Section), {{key, value}}});
        return;
    }
    for (auto &kv : Sections[i].Keys) {
        if (same(kv.first, key)) {
            // The key keeps its place and spelling; a later duplicate stays hidden behind it.
            kv.second = value;
            return;
        }
    }
    Sections[i].Keys.append({key, value});
}

void IniModel::deleteKey(const QString &Section, const QString &Key)
{
    // All duplicates go, or the next one's value would show up in lookUp().
    if (const qsizetype i = firstBlock(Section); i >= 0)
        Sections[i].Keys.removeIf([&](const auto &kv) { return same(kv.first, stored(Key)); });
}

void IniModel::erase(const QString &Section)
{
    const QString name = stored(Section);
    Sections.removeIf([&](const TIniSection &s) { return same(s.Name, name); });
}

void checkOthersKept(const QList<TIniSection> &Old, TIniFile &Before, TIniFile &After,
                     const std::function<bool(const QString &)> &IsOwn, const QString &What)
{
    // As the default for both reads, this tells a key that is gone from one whose value is empty.
    const QString missing = QStringLiteral("\x01missing");
    for (const TIniSection &s : Old) {
        if (IsOwn(TIniFile::StoredText(s.Name)))
            continue;
        for (const auto &[key, value] : s.Keys)
            FUZZ_CHECK(After.ReadString(s.Name, key, missing) == Before.ReadString(s.Name, key, missing),
                       QStringLiteral("[%1] %2 changed by %3; the file now:\n").arg(s.Name, key, What) +
                           QString::fromUtf8(readFile(After.FileName())));
    }
}

} // namespace klsfuzz
