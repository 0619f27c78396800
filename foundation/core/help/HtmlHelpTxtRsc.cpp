/*
 * Holds texts under lower-cased keys in a list searched from the front, and picks the language
 * only at lookup. SetLanguage therefore works before or after the texts are added.
 */
#include "foundation/core/help/HtmlHelpTxtRsc.h"

namespace HtmlHelpKit {

void TTxtRsc::SetLanguage(int Language)
{
    if (Language >= 0 && Language <= 9)
        m_language = Language;
}

void TTxtRsc::AddText(const QString &Key, const std::array<QString, 10> &Texts)
{
    const QString name = Key.toLower();
    for (TTxtRscString &e : m_entries)
        if (e.Name == name) {
            e.Texts = Texts;
            return;
        }
    m_entries.push_back({name, Texts});
}

QString TTxtRsc::GetText(const QString &Key) const
{
    const QString name = Key.toLower();
    for (const TTxtRscString &e : m_entries)
        if (e.Name == name)
            return e.Texts[size_t(m_language)];
    return {};
}

QString LocalizeHelpText(const TTxtRsc *Table, const QString &Text)
{
    if (!Table || !Text.startsWith('#'))
        return Text;
    const QString found = Table->GetText(Text.mid(1));
    // A missing, empty or "?" text falls back to Text itself, with its "#" still in front.
    if (!found.isEmpty() && !found.startsWith('?'))
        return found;
    return Text;
}

QString HelpText(int Language, const QString &Key)
{
    // The table is built for this one call and dropped afterwards; the returned string keeps its
    // own hold on the data.
    return CreateHelpTexts(Language)->GetText(Key);
}

} // namespace HtmlHelpKit
