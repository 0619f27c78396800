// The plain ini file: the input is a whole file.
// - What ReadAll reports follows the line rules (trimmed names and values,
//   no "=" in a key, no "]" in a section name, nothing across lines).
// - ReadString, ReadSection and ReadSections agree with ReadAll by the
//   profile rules: names compare without regard to case, the first section
//   block and the first key in it win.
// - WriteAll of what was read, read again, gives the same sections, keys and
//   values, duplicates and order included.
// - A sequence of WriteString, DeleteKey and EraseSection (names taken from
//   the file and made up) leaves the file as a model of those operations on
//   the list says.

#include "FuzzSupport.h"

#include "platform/core/IniFile.h"
#include "platform/core/TextUtil.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <random>

namespace {

using Sections = QList<TIniSection>;

// A name or value as the file keeps it: line breaks become blanks (they
// would split the line), the ends are trimmed.
QString stored(const QString &Text)
{
    QString t = Text;
    t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t.trimmed();
}

bool same(const QString &A, const QString &B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

bool equal(const Sections &A, const Sections &B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i)
        if (A[i].Name != B[i].Name || A[i].Keys != B[i].Keys)
            return false;
    return true;
}

QString show(const Sections &List)
{
    QString out;
    for (const TIniSection &s : List) {
        out += QLatin1Char('[') + s.Name + QLatin1String("]\n");
        for (const auto &[k, v] : s.Keys)
            out += QLatin1String("  ") + k + QLatin1String(" = ") + v + QLatin1Char('\n');
    }
    return out;
}

void checkLineRules(const Sections &List)
{
    auto oneTrimmedLine = [](const QString &s) { return s == stored(s); };
    for (const TIniSection &s : List) {
        FUZZ_CHECK(oneTrimmedLine(s.Name) && !s.Name.contains(QLatin1Char(']')), s.Name);
        for (const auto &[k, v] : s.Keys) {
            FUZZ_CHECK(oneTrimmedLine(k) && !k.isEmpty() && !k.contains(QLatin1Char('=')), k);
            FUZZ_CHECK(!k.startsWith(QLatin1Char('[')) && !k.startsWith(QLatin1Char(';')), k);
            FUZZ_CHECK(oneTrimmedLine(v), v);
        }
    }
}

const TIniSection *firstBlock(const Sections &List, const QString &Name)
{
    for (const TIniSection &s : List)
        if (same(s.Name, Name))
            return &s;
    return nullptr;
}

// The value the profile rules give for Section/Key, or null.
QString lookUp(const Sections &List, const QString &Section, const QString &Key)
{
    if (const TIniSection *s = firstBlock(List, stored(Section)))
        for (const auto &[k, v] : s->Keys)
            if (same(k, stored(Key)))
                return v.isNull() ? QLatin1String("") : v;
    return QString();
}

void checkLookUps(TIniFile &Ini, const Sections &List)
{
    QStringList names;
    Ini.ReadSections(names);
    QStringList expectedNames;
    for (const TIniSection &s : List)
        if (firstBlock(List, s.Name) == &s)
            expectedNames.append(s.Name);
    FUZZ_CHECK(names == expectedNames, names.join(QLatin1Char('|')) + QLatin1String(" vs ") + expectedNames.join('|'));

    for (const TIniSection &s : List) {
        QStringList keys;
        Ini.ReadSection(s.Name, keys);
        const TIniSection *first = firstBlock(List, s.Name);
        QStringList expectedKeys;
        for (const auto &[k, v] : first->Keys) {
            bool seen = false;
            for (const QString &e : expectedKeys)
                seen = seen || same(e, k);
            if (!seen)
                expectedKeys.append(k);
        }
        FUZZ_CHECK(keys == expectedKeys, s.Name + QLatin1String(": ") + keys.join('|'));
        for (const auto &[k, v] : s.Keys) {
            const QString missing = QStringLiteral("\x01 default");
            const QString found = lookUp(List, s.Name, k);
            const QString want = found.isNull() ? missing : found;
            const QString got = Ini.ReadString(s.Name, k, missing);
            FUZZ_CHECK(got == want, QLatin1Char('[') + s.Name + QLatin1Char(']') + k + QLatin1String(": ") + got
                                        + QLatin1String(" vs ") + want);
        }
    }
}

// Names the rules can store: a section name without "]", a key without "="
// that does not start like a section or a comment.
bool storableSection(const QString &Name)
{
    return !stored(Name).contains(QLatin1Char(']'));
}

bool storableKey(const QString &Name)
{
    const QString t = stored(Name);
    return !t.isEmpty() && !t.contains(QLatin1Char('=')) && !t.startsWith(QLatin1Char('['))
        && !t.startsWith(QLatin1Char(';'));
}

struct Op {
    enum Kind { Write, Delete, Erase } kind;
    QString section, key, value;
};

void applyToModel(Sections &List, const Op &O)
{
    const QString section = stored(O.section);
    const QString key = stored(O.key);
    TIniSection *first = nullptr;
    for (TIniSection &s : List)
        if (!first && same(s.Name, section))
            first = &s;
    switch (O.kind) {
    case Op::Write:
        if (!first) {
            List.append(TIniSection{section, {{key, stored(O.value)}}});
            return;
        }
        for (auto &kv : first->Keys) {
            if (same(kv.first, key)) {
                kv.second = stored(O.value);
                return;
            }
        }
        first->Keys.append({key, stored(O.value)});
        return;
    case Op::Delete:
        if (first)
            first->Keys.removeIf([&](const auto &kv) { return same(kv.first, key); });
        return;
    case Op::Erase:
        List.removeIf([&](const TIniSection &s) { return same(s.Name, section); });
        return;
    }
}

// A made-up name or value from the generator: plain words, letter-case
// twins, blanks around them, other scripts, control characters.
QString madeUp(std::minstd_rand &Rng)
{
    static const char *const pieces[] = {"a", "B", "key", "Key", " ", "\t", "\xc3\xa4", "\xc3\x84", "\xe2\x82\xac",
                                         "x=y", "[", "]", ";", "\x01", "\r", "\n", "\xc2\xa0", "\xcf\x82", "\xcf\x83", "\xce\xa3", "\xc3\x9f"};
    QByteArray s;
    const int n = int(Rng() % 4);
    for (int i = 0; i < n; ++i)
        s += pieces[Rng() % (sizeof(pieces) / sizeof(pieces[0]))];
    return QString::fromUtf8(s);
}

QString flipCase(const QString &S, std::minstd_rand &Rng)
{
    QString out = S;
    for (QChar &c : out)
        if (Rng() % 2)
            c = c.isUpper() ? c.toLower() : c.toUpper();
    return out;
}

QString pickName(const QStringList &Known, std::minstd_rand &Rng)
{
    if (!Known.isEmpty() && Rng() % 4 != 0)
        return flipCase(Known[int(Rng() % Known.size())], Rng);
    return madeUp(Rng);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > 65536)
        return 0;
    const QString path = klsfuzz::inputFile(Data, Size, ".ini");
    const QString copy = klsfuzz::freshFile(".ini");
    const QString work = klsfuzz::inputFile(Data, Size, ".ini");

    TIniFile ini(path);
    const Sections read = ini.ReadAll();
    checkLineRules(read);
    checkLookUps(ini, read);

    TIniFile rewritten(copy);
    FUZZ_CHECK(rewritten.WriteAll(read), rewritten.LastError());
    const Sections again = rewritten.ReadAll();
    FUZZ_CHECK(equal(again, read), show(read) + QLatin1String("--- read back as ---\n") + show(again));

    // Operations on a third copy of the file against the model.
    QStringList sectionNames, keyNames;
    for (const TIniSection &s : read) {
        sectionNames.append(s.Name);
        for (const auto &kv : s.Keys)
            keyNames.append(kv.first);
    }
    std::minstd_rand rng(klsfuzz::inputSeed(Data, Size) | 1u);
    TIniFile target(work);
    Sections model = read;
    const int ops = int(rng() % 8);
    for (int i = 0; i < ops; ++i) {
        const uint32_t kind = rng() % 8;
        Op op{kind < 5 ? Op::Write : kind < 7 ? Op::Delete : Op::Erase, pickName(sectionNames, rng),
              pickName(keyNames, rng), madeUp(rng)};
        if (!storableSection(op.section) || (op.kind != Op::Erase && !storableKey(op.key)))
            continue;
        switch (op.kind) {
        case Op::Write: target.WriteString(op.section, op.key, op.value); break;
        case Op::Delete: target.DeleteKey(op.section, op.key); break;
        case Op::Erase: target.EraseSection(op.section); break;
        }
        FUZZ_CHECK(target.LastError().isEmpty(), target.LastError());
        applyToModel(model, op);
        const Sections now = target.ReadAll();
        FUZZ_CHECK(equal(now, model), QStringLiteral("after op %1 on [%2] %3 = %4\n").arg(int(op.kind)).arg(op.section, op.key, op.value)
                                     + show(model) + QLatin1String("--- file has ---\n") + show(now));
    }
    if (ops > 0)
        checkLookUps(target, model);

    QFile::remove(path);
    QFile::remove(copy);
    QFile::remove(work);
    return 0;
}
