/*
 * Keeps ini sections in a list in file order, with a hash from case-folded name to list index
 * beside it. Reads and writes of a key find their section through the hash and then scan its keys
 * in order, so the first match wins in both steps. Whatever adds or removes sections has to bring
 * the hash up to date before the next lookup.
 */
#include "platform/core/MemIniFile.h"

TMemIniFile::TMemIniFile(const QString &FileName)
    : TCustomIniFile(FileName)
{
}

TMemIniFile::TMemIniFile(const QString &FileName, QList<TIniSection> Sections)
    : TCustomIniFile(FileName), m_sections(std::move(Sections))
{
    reindex();
}

// The pointer leads into m_sections, so it holds only until a section is added or removed.
TIniSection *TMemIniFile::find(const QString &Section)
{
    const auto it = m_index.constFind(Section.toCaseFolded());
    return it == m_index.constEnd() ? nullptr : &m_sections[*it];
}

void TMemIniFile::reindex()
{
    m_index.clear();
    // Only the first section of a name enters the index; a later duplicate is still listed by
    // ReadSections, but its keys are not reached by name.
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        if (const QString folded = m_sections[i].Name.toCaseFolded(); !m_index.contains(folded))
            m_index.insert(folded, i);
}

QString TMemIniFile::ReadString(const QString &Section, const QString &Ident, const QString &Default)
{
    if (const TIniSection *s = find(Section))
        for (const auto &[key, value] : s->Keys)
            if (key.compare(Ident, Qt::CaseInsensitive) == 0)
                return value;
    return Default;
}

void TMemIniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    TIniSection *s = find(Section);
    if (!s) {
        // The size before the append is the index the new section gets, so this line must come
        // first.
        m_index.insert(Section.toCaseFolded(), m_sections.size());
        m_sections.append(TIniSection{Section, {}});
        s = &m_sections.last();
    }
    for (auto &[key, value] : s->Keys)
        if (key.compare(Ident, Qt::CaseInsensitive) == 0) {
            value = Value;
            return;
        }
    s->Keys.append({Ident, Value});
}

void TMemIniFile::ReadSection(const QString &Section, QStringList &Strings)
{
    Strings.clear();
    if (const TIniSection *s = find(Section))
        for (const auto &entry : s->Keys)
            Strings.append(entry.first);
}

void TMemIniFile::ReadSections(QStringList &Strings)
{
    Strings.clear();
    for (const TIniSection &s : m_sections)
        Strings.append(s.Name);
}

void TMemIniFile::EraseSection(const QString &Section)
{
    // All sections of that name go, duplicates too. Later sections move down, so the stored
    // indexes are rebuilt.
    if (m_sections.removeIf([&](const TIniSection &s) { return s.Name.compare(Section, Qt::CaseInsensitive) == 0; }) > 0)
        reindex();
}

void TMemIniFile::DeleteKey(const QString &Section, const QString &Ident)
{
    // Removes each occurrence of the key, or a later duplicate would start to be read, but only in
    // the first section of that name.
    if (TIniSection *s = find(Section))
        s->Keys.removeIf([&](const auto &entry) { return entry.first.compare(Ident, Qt::CaseInsensitive) == 0; });
}

void TMemIniFile::UpdateFile() {}
