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

#include "FuzzIniModel.h"
#include "FuzzSupport.h"

#include "platform/core/IniFile.h"
#include "platform/core/TextUtil.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <random>

namespace {

using klsfuzz::IniModel;
using Sections = QList<TIniSection>;

bool equal(const Sections &A, const Sections &B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i)
        if (A[i].Name != B[i].Name || A[i].Keys != B[i].Keys)
            return false;
    return true;
}

// Control characters shown as \xNN, so that a listing prints whole.
QString visible(const QString &Text)
{
    QString out;
    for (QChar c : Text)
        out += c.unicode() < 32 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')) : QString(c);
    return out;
}

QString show(const Sections &List)
{
    QString out;
    for (const TIniSection &s : List) {
        out += QLatin1Char('[') + visible(s.Name) + QLatin1String("]\n");
        for (const auto &[k, v] : s.Keys)
            out += QLatin1String("  ") + visible(k) + QLatin1String(" = ") + visible(v) + QLatin1Char('\n');
    }
    return out;
}

void checkLineRules(const Sections &List)
{
    auto oneTrimmedLine = [](const QString &s) { return s == IniModel::stored(s); };
    for (const TIniSection &s : List) {
        FUZZ_CHECK(oneTrimmedLine(s.Name) && !s.Name.contains(QLatin1Char(']')), s.Name);
        for (const auto &[k, v] : s.Keys) {
            FUZZ_CHECK(oneTrimmedLine(k) && !k.isEmpty() && !k.contains(QLatin1Char('=')), k);
            FUZZ_CHECK(!k.startsWith(QLatin1Char('[')) && !k.startsWith(QLatin1Char(';')), k);
            FUZZ_CHECK(oneTrimmedLine(v), v);
        }
    }
}

void checkLookUps(TIniFile &Ini, const IniModel &Model)
{
    QStringList names;
    Ini.ReadSections(names);
    FUZZ_CHECK(names == Model.sectionNames(), names.join('|') + QLatin1String(" vs ") + Model.sectionNames().join('|'));
    const QString missing = QStringLiteral("\x01 default");
    for (const TIniSection &s : Model.Sections) {
        QStringList keys;
        Ini.ReadSection(s.Name, keys);
        FUZZ_CHECK(keys == Model.keysOf(s.Name), s.Name + QLatin1String(": ") + keys.join('|'));
        for (const auto &[k, v] : s.Keys) {
            const QString want = Model.lookUp(s.Name, k, missing);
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
    return !IniModel::stored(Name).contains(QLatin1Char(']'));
}

bool storableKey(const QString &Name)
{
    const QString t = IniModel::stored(Name);
    return !t.isEmpty() && !t.contains(QLatin1Char('=')) && !t.startsWith(QLatin1Char('['))
        && !t.startsWith(QLatin1Char(';'));
}

struct Op {
    enum Kind { Write, Delete, Erase } kind;
    QString section, key, value;
};

void apply(IniModel &Model, const Op &O)
{
    switch (O.kind) {
    case Op::Write: Model.write(O.section, O.key, O.value); break;
    case Op::Delete: Model.deleteKey(O.section, O.key); break;
    case Op::Erase: Model.erase(O.section); break;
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
    checkLookUps(ini, IniModel{read});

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
    IniModel model{read};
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
        apply(model, op);
        const Sections now = target.ReadAll();
        FUZZ_CHECK(equal(now, model.Sections), QStringLiteral("after op %1 on [%2] %3 = %4\n").arg(int(op.kind)).arg(op.section, op.key, op.value)
                                     + show(model.Sections) + QLatin1String("--- file has ---\n") + show(now));
    }
    if (ops > 0)
        checkLookUps(target, model);

    QFile::remove(path);
    QFile::remove(copy);
    QFile::remove(work);
    return 0;
}
