#pragma once
// A text table read from one ".txr" file for one language.
//
// The file: lines ended by LF or CR LF, UTF-8 (a line that is not valid UTF-8
// reads as Latin-1), each trimmed of blanks and tabs. "##VERSION" and the
// next line give the version; "#REM" starts a comment block; any other line
// starting with "#" is a key, followed by its texts, one non-empty line per
// language. In a text, \n is a line break, \t a tab and \ddd (first digit 0
// to 2) the Latin-1 character of that code; "{" and a digit mark a text the
// file does not have yet.

#include "foundation/core/text/TxtRscAbstract.h"

#include <QHash>
#include <QList>

// One text in the loaded language; MissingMarker when the file has none yet.
class TTextObject {
public:
    static constexpr QChar MissingMarker = QChar(1);
    QString Text;
};

class TTxtRsc : public TTxtRscAbstract {
    Q_OBJECT
public:
    explicit TTxtRsc(QObject *Owner = nullptr);
    ~TTxtRsc() override;

    // Reload when the value changes, or when the last load found no text.
    void SetFileName(const QString &Value) override;
    void SetLanguage(int Value) override;
    // Reads FileName for Language; a file that cannot be read leaves the
    // table empty.
    void Load() override;

    QString GetVersion() const override;
    // The smallest number of language lines of a key; 0 without texts.
    int GetLanguageCount() const override;
    int GetCount() const override;
    QString GetKey(int Index) const override;
    QString GetText(int Index) const override;
    void Clear() override;
    QString GetText(const QString &Key) const override;

private:
    struct Entry {
        QString Key;
        TTextObject Object;
    };

    QList<Entry> m_entries;           // file order
    QHash<QString, int> m_firstIndex; // folded key -> first entry with it
    QString m_version;
    int m_languageCount = 0;
};
