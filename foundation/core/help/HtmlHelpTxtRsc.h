#pragma once
// The help kit's own small text table. The kit carries its German and English
// texts inside the program instead of reading text-resource files, so its
// classes live in a namespace of their own beside the program's text tables
// of the same names.

#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace HtmlHelpKit {

// One text in ten languages; its name is the key in lower case.
struct TTxtRscString {
    QString Name;
    std::array<QString, 10> Texts;
};

class TTxtRsc {
public:
    virtual ~TTxtRsc() = default;

    int Language() const { return m_language; }
    // Only 0 to 9 name a stored text; anything else is refused.
    void SetLanguage(int Language);

    // Replaces the entry of that key in its place, or appends a new one.
    void AddText(const QString &Key, const std::array<QString, 10> &Texts);
    // The entry's text for Language, empty when no entry has that key.
    QString GetText(const QString &Key) const;
    int Count() const { return int(m_entries.size()); }

private:
    int m_language = 0;
    std::vector<TTxtRscString> m_entries;
};

class TTxtRscAdapter : public TTxtRsc {};

// A table filled with the kit's built-in texts for Language.
std::unique_ptr<TTxtRscAdapter> CreateHelpTexts(int Language);

// Text itself, unless it is "#key" and the table has a text for key that does
// not start with "?". Unlike the program's forms, "&" stays in the key.
QString LocalizeHelpText(const TTxtRsc *Table, const QString &Text);

// The kit's text for Key in Language, for message boxes and status texts.
QString HelpText(int Language, const QString &Key);

} // namespace HtmlHelpKit
