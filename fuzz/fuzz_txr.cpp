// Text resources (.txr): the input is a whole file, loaded for the
// languages 0, 1 and 2.
// - Every key of the table looks up a text, and it is the text of the first
//   entry with that key (letter case ignored); no text is empty.
// - Keys and texts hold no line feed but the one of an escaped line break.
// - The table written out again (texts escaped so that they read back as
//   they are) loads as the same table: version, keys and texts in order.

#include "FuzzSupport.h"

#include "foundation/core/text/Txtrsc.h"

#include <QFile>
#include <QHash>

#include <cstdint>

namespace {

QString placeholder(const QString &What)
{
    return QStringLiteral("?(") + What + QLatin1Char(')');
}

// A text as one line of a .txr file that reads back as the text.
QByteArray escaped(const QString &Text)
{
    QString out;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        const bool first = i == 0, last = i == Text.size() - 1;
        if (c == QLatin1Char('\r') && i + 1 < Text.size() && Text[i + 1] == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
            ++i;
        } else if (c == QLatin1Char('\t') && !first && !last) {
            out += QLatin1String("\\t");
        } else if (c.unicode() < 32 || c == QLatin1Char('\\') || ((first || last) && c == QLatin1Char(' '))
                   || (first && c == QLatin1Char('#'))) {
            // A blank at either end would be trimmed, "#" would start a key.
            out += QStringLiteral("\\%1").arg(c.unicode(), 3, 10, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out.toUtf8();
}

struct Table {
    QString version;
    QStringList keys, texts;
};

Table load(const QString &Path, int Language)
{
    TTxtRsc txr;
    txr.SetLanguage(Language);
    txr.SetFileName(Path);
    Table t{txr.GetVersion(), {}, {}};
    QHash<QString, int> first;
    for (int i = 1; i <= txr.GetCount(); ++i) {
        const QString key = txr.GetKey(i);
        const QString text = txr.GetText(i);
        FUZZ_CHECK(!text.isEmpty(), key);
        FUZZ_CHECK(!key.contains(QLatin1Char('\n')), key);
        FUZZ_CHECK(!QString(text).replace(QLatin1String("\r\n"), QLatin1String("")).contains(QLatin1Char('\n')), text);
        first.insert(key.toCaseFolded(), first.value(key.toCaseFolded(), i));
        const int owner = first.value(key.toCaseFolded());
        const QString byKey = txr.GetText(key);
        const QString want = txr.GetText(owner) == placeholder(QString::number(owner)) ? placeholder(key)
                                                                                        : txr.GetText(owner);
        FUZZ_CHECK(byKey == want, key + QLatin1String(": ") + byKey + QLatin1String(" vs ") + want);
        t.keys.append(key);
        t.texts.append(text == placeholder(QString::number(i)) ? QString() : text);
    }
    return t;
}

// The table as a file for Language: every key with Language dummy lines
// before its text; a missing text as "{0". Lines end in CR LF, so that a
// key or version that ends in a carriage return keeps it.
QByteArray write(const Table &T, int Language)
{
    QByteArray out = "##VERSION\r\n" + T.version.toUtf8() + "\r\n";
    for (qsizetype i = 0; i < T.keys.size(); ++i) {
        out += "#" + T.keys[i].toUtf8() + "\r\n";
        for (int l = 0; l < Language; ++l)
            out += "other\r\n";
        out += (T.texts[i].isNull() ? QByteArray("{0") : escaped(T.texts[i])) + "\r\n";
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > 65536)
        return 0;
    const QString path = klsfuzz::inputFile(Data, Size, ".txr");
    const QString copy = klsfuzz::freshFile(".txr");
    for (int language = 0; language < 3; ++language) {
        const Table table = load(path, language);
        klsfuzz::writeFile(copy, write(table, language));
        const Table again = load(copy, language);
        FUZZ_CHECK(again.version == table.version, again.version + QLatin1String(" vs ") + table.version);
        FUZZ_CHECK(again.keys == table.keys, again.keys.join('|') + QLatin1String(" vs ") + table.keys.join('|'));
        for (qsizetype i = 0; i < table.texts.size(); ++i)
            FUZZ_CHECK(again.texts[i] == table.texts[i], table.keys[i] + QLatin1String(": ") + again.texts[i]
                                                             + QLatin1String(" vs ") + table.texts[i]);
    }
    QFile::remove(path);
    QFile::remove(copy);
    return 0;
}
