/*
 * Supplies text helpers that keep no state between calls; one of them also reads its text from an
 * ini file. File names are built in two steps: ExpandNameTemplate fills in the codes, then
 * CleanFileName trims and filters the result, because inserted values may hold characters a name
 * cannot. The case helpers work on fixed character ranges instead of the locale, and the title
 * helpers share one splitting routine so that both parts come from the same separator.
 */
#include "trackproc/core/KlsTrackProcessorText.h"

#include "platform/core/IniFile.h"

#include <QFileInfo>

#include <algorithm>

void ReplaceTextNoCase(QString &Text, const QString &Pattern, const QString &Replacement)
{
    // An empty pattern is found at every position, so the loop would never end.
    if (Pattern.isEmpty())
        return;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = Text.indexOf(Pattern, from, Qt::CaseInsensitive);
        if (at < 0)
            return;
        Text.replace(at, Pattern.size(), Replacement);
        // Going on behind the inserted text lets "a" become "aa" without finding its own result
        // again.
        from = at + Replacement.size();
    }
}

void ReplacePlaceholder(QString &Text, const QString &Placeholder, const QString &Value)
{
    ReplaceTextNoCase(Text, Placeholder, Value);
}

QString ExpandNameTemplate(const QString &Template, std::initializer_list<TNameTemplateCode> Codes)
{
    QString result;
    result.reserve(Template.size());
    for (qsizetype i = 0; i < Template.size(); ++i) {
        const QChar c = Template[i];
        const TNameTemplateCode *code = nullptr;
        // A "%" that starts no known code is copied alone and the next character is looked at
        // afresh: with T = X, "%%T" gives "%X". A "%" at the very end stays too.
        if (c == QLatin1Char('%') && i + 1 < Template.size()) {
            const QChar letter = Template[i + 1].toUpper();
            for (const TNameTemplateCode &candidate : Codes)
                if (candidate.Letter.toUpper() == letter) {
                    code = &candidate;
                    break;
                }
        }
        if (code) {
            result += code->Value;
            // Skips the code's letter as well, which must not appear in the result.
            ++i;
        } else {
            result += c;
        }
    }
    return result;
}

bool IsDirectory(const QString &Path)
{
    return !Path.isEmpty() && QFileInfo(Path).isDir();
}

QString TextInBrackets(const QString &Text)
{
    const qsizetype open = Text.indexOf(QLatin1Char('['));
    if (open < 0)
        return {};
    const qsizetype close = Text.indexOf(QLatin1Char(']'), open + 1);
    if (close < 0)
        return {};
    return Text.mid(open + 1, close - open - 1).trimmed();
}

QString TextBeforeBracket(const QString &Text)
{
    const qsizetype open = Text.indexOf(QLatin1Char('['));
    return (open < 0 ? Text : Text.left(open)).trimmed();
}

QString DecodeCharCodes(const QString &Text, uint MaxCode)
{
    QString out;
    qsizetype i = 0;
    for (;;) {
        const qsizetype open = Text.indexOf(QLatin1Char('<'), i);
        const qsizetype close = open < 0 ? -1 : Text.indexOf(QLatin1Char('>'), open + 1);
        // Without a complete pair of brackets the rest is copied unchanged and the work is done.
        if (open < 0 || close < 0 || close == open + 1) {
            out += Text.mid(i);
            return out;
        }
        out += Text.mid(i, open - i);
        const QString inner = Text.mid(open + 1, close - open - 1);
        bool ok = false;
        const uint code = inner.trimmed().toUInt(&ok, 16);
        // The 0xFFFF bound holds whatever MaxCode says, since a larger code would be cut by the
        // cast to char16_t. "<E4>" is 228 and becomes one character; text that is no hex number
        // keeps its brackets.
        if (ok && code <= std::min(MaxCode, 0xFFFFu) && !QChar::isSurrogate(code))
            out += QChar(char16_t(code));
        else
            out += Text.mid(open, close - open + 1);
        i = close + 1;
    }
}

void ReadIniTextDecoded(TCustomIniFile &Ini, const QString &Section, const QString &Key, QString &Value,
                        const QString &Default)
{
    // MaxCode is left at 255 here, so "<20AC>" stays as written. Default is decoded like a stored
    // value.
    Value = DecodeCharCodes(Ini.ReadString(Section, Key, Default));
}

QString SameFilterInChain(const QStringList &Lines, const QString &Chosen)
{
    const QString chosen = Chosen.trimmed();
    for (const QString &line : Lines) {
        const QString name = TextBeforeBracket(line);
        // Empty names must be passed over, as they would match as a prefix of anything. The line
        // "Echo [soft]" matches the choice "echo 2" and gives "Echo", in the line's own spelling.
        if (!name.isEmpty() && chosen.left(name.size()).compare(name, Qt::CaseInsensitive) == 0)
            return name;
    }
    return {};
}

QString TrimHashes(const QString &Text)
{
    QString t = Text.trimmed();
    qsizetype first = 0, last = t.size();
    while (first < last && t[first] == QLatin1Char('#'))
        ++first;
    // The bound on first keeps a text of hashes only from being counted twice: "###" ends with
    // first = last = 3 and gives an empty text.
    while (last > first && t[last - 1] == QLatin1Char('#'))
        --last;
    return t.mid(first, last - first).trimmed();
}

void FilterFileNameChars(QString &Text, QChar ReplaceChar)
{
    static const QString forbidden = QStringLiteral("\"%'*/:;<>?\\|");
    // A replacement a name cannot hold either (a "/" from the settings)
    // removes instead.
    if (forbidden.contains(ReplaceChar) || ReplaceChar.unicode() == 127)
        ReplaceChar = QChar(0);
    for (QChar &c : Text) {
        const ushort u = c.unicode();
        if (u < 32 || u == 127 || forbidden.contains(c))
            c = ReplaceChar;
    }
    // By now each character below 32 in Text is ReplaceChar itself, so this one removal takes out
    // exactly the replaced ones.
    if (ReplaceChar.unicode() < 32)
        Text.remove(ReplaceChar);
    // Repeated because one pass only halves a run: four blanks become two, then one.
    while (Text.contains(QLatin1String("  ")))
        Text.replace(QLatin1String("  "), QLatin1String(" "));
    // "." and ".." would name the folder itself or its parent.
    if (Text == QLatin1String(".") || Text == QLatin1String("..")) {
        const bool usable = ReplaceChar.unicode() > 32 && ReplaceChar != QLatin1Char('.');
        // With "_" the name ".." becomes "__", keeping its length.
        Text = usable ? QString(Text.size(), ReplaceChar) : QString();
    }
}

QString CleanFileName(const QString &Text, QChar ReplaceChar)
{
    // Trimming comes first, so outer blanks, tabs and line ends vanish instead of turning into
    // ReplaceChar.
    QString t = Text.trimmed();
    FilterFileNameChars(t, ReplaceChar);
    return t;
}

namespace {

QChar Lower(QChar c)
{
    const ushort u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return QChar(char16_t(u + 32));
    // The capital umlauts 196, 214 and 220 lie 32 below their small forms, just as A-Z do.
    if (u == 196 || u == 214 || u == 220)
        return QChar(char16_t(u + 32));
    return c;
}

QChar Upper(QChar c)
{
    const ushort u = c.unicode();
    if (u >= 'a' && u <= 'z')
        return QChar(char16_t(u - 32));
    if (u == 228 || u == 246 || u == 252)
        return QChar(char16_t(u - 32));
    return c;
}

} // namespace

QString LowerCaseDE(const QString &Text)
{
    QString t = Text;
    for (QChar &c : t)
        c = Lower(c);
    return t;
}

QString UpperCaseDE(const QString &Text, bool FirstLettersOnly, bool LowerFirst)
{
    // LowerFirst decides what happens inside words: "hELLO" becomes "Hello" with it and "HELLO"
    // without.
    QString t = FirstLettersOnly && LowerFirst ? LowerCaseDE(Text) : Text;
    // A word starts at the beginning or after a character up to 32, so a letter behind a hyphen or
    // bracket keeps its case.
    for (qsizetype i = 0; i < t.size(); ++i)
        if (!FirstLettersOnly || i == 0 || t[i - 1].unicode() <= 32)
            t[i] = Upper(t[i]);
    // Done after the loop because it lengthens the text; Upper leaves the sharp s alone.
    if (!FirstLettersOnly)
        t.replace(QChar(char16_t(223)), QLatin1String("SS"));
    return t;
}

QString ConvertCharCase(const QString &Text, int Mode, bool LowerFirst)
{
    switch (Mode) {
    case 1:
        return LowerCaseDE(Text);
    case 2:
        return UpperCaseDE(Text, false, LowerFirst);
    case 3:
        return UpperCaseDE(Text, true, LowerFirst);
    default:
        return Text;
    }
}

namespace {

void SplitTitle(const QString &S, QString &Title, QString &Artist)
{
    // Separators are tried by rank, not by position: "A - B / C" splits at the slash into title
    // "C" and artist "A - B".
    qsizetype p = S.indexOf(QLatin1String(" / "));
    if (p < 0)
        p = S.indexOf(QLatin1String(" - "));
    if (p >= 0) {
        Title = S.mid(p + 3).trimmed();
        Artist = S.left(p).trimmed();
        return;
    }
    // Here the title comes first. An unclosed bracket gives the artist all the remaining text, and
    // text behind a closed one is dropped.
    p = S.indexOf(QLatin1String(" ("));
    if (p >= 0) {
        Title = S.left(p).trimmed();
        const qsizetype close = S.indexOf(QLatin1Char(')'), p + 2);
        Artist = (close < 0 ? S.mid(p + 2) : S.mid(p + 2, close - p - 2)).trimmed();
        return;
    }
    Title = S;
    Artist.clear();
}

} // namespace

QString TitlePart(const QString &Text)
{
    QString title, artist;
    SplitTitle(Text, title, artist);
    return title;
}

QString ArtistPart(const QString &Text)
{
    QString title, artist;
    SplitTitle(Text, title, artist);
    return artist;
}
