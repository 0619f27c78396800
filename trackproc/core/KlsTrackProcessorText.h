#pragma once
// Text routines of the track processor, the CD import window and the lookup
// link: placeholders in name templates, names safe to use as file names,
// case conversion that knows the German umlauts, bracketed and encoded texts
// of session files and filter lists, and the split of "artist / title".

#include <QString>
#include <QStringList>

#include <initializer_list>

class TCustomIniFile;

// Every occurrence of Pattern, found without regard to case, becomes
// Replacement; the search goes on behind the inserted text.
void ReplaceTextNoCase(QString &Text, const QString &Pattern, const QString &Replacement);
// The same routine under the name the title helpers use.
void ReplacePlaceholder(QString &Text, const QString &Placeholder, const QString &Value);

// One code of a name template: "%" + Letter (any case) stands for Value.
struct TNameTemplateCode {
    QChar Letter;
    QString Value;
};
// Template with each of Codes' codes filled in, in one pass: what a code
// brings in (a title "100%Natural", say) is text and never searched for
// codes again; a "%" before any other character stays as it is.
QString ExpandNameTemplate(const QString &Template, std::initializer_list<TNameTemplateCode> Codes);

bool IsDirectory(const QString &Path);
// The trimmed text between the first "[" and the next "]"; empty without them.
QString TextInBrackets(const QString &Text);
// The trimmed text before the first "["; all of it trimmed without one.
QString TextBeforeBracket(const QString &Text);
// Every "<hex>" with a code 0..MaxCode becomes that character (codes of
// surrogates excepted).
QString DecodeCharCodes(const QString &Text, uint MaxCode = 255);
void ReadIniTextDecoded(TCustomIniFile &Ini, const QString &Section, const QString &Key, QString &Value,
                        const QString &Default);
// Of filter chain lines ("name [profile]"): the name of the first line that
// names the chosen filter, that is equals, in any letter case, as many
// first characters of the trimmed chosen name; empty when none does.
QString SameFilterInChain(const QStringList &Lines, const QString &Chosen);
// Trimmed, without leading and trailing "#", trimmed again.
QString TrimHashes(const QString &Text);

// Characters a file name must not hold become ReplaceChar (removed when it is
// below 32 or itself such a character), double blanks collapse. A result of "." or ".." would name the
// folder itself or its parent: its dots become ReplaceChar, or it becomes
// empty when ReplaceChar is a dot, a blank or below 32, so a name made from
// tags never leads out of the folder it is put in.
void FilterFileNameChars(QString &Text, QChar ReplaceChar);
// Trimmed, then filtered as above.
QString CleanFileName(const QString &Text, QChar ReplaceChar);

// A-Z and the capital umlauts lower-cased; nothing else changes.
QString LowerCaseDE(const QString &Text);
// Upper case, or (FirstLettersOnly) the first letter of each word only;
// without the flag every sharp s becomes "SS". LowerFirst (the CD import
// window's behaviour) lower-cases the text first when FirstLettersOnly is set.
QString UpperCaseDE(const QString &Text, bool FirstLettersOnly, bool LowerFirst = false);
// The conversion modes of the ini key ConvertChar: 0 none, 1 lower, 2 upper,
// 3 first letters.
QString ConvertCharCase(const QString &Text, int Mode, bool LowerFirst);

// Of "artist / title" (or " - ", or "title (artist)"): the title part and
// the artist part; without a separator the whole text is the title.
QString TitlePart(const QString &Text);
QString ArtistPart(const QString &Text);
