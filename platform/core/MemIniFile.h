#pragma once
// An ini file that lives only in memory: the same rules as the files
// (sections and keys compare without regard to letter case, the first match
// wins), never read from or written to disk. Built-in filter presets and the
// empty source of default settings are such files.

#include "platform/core/IniFile.h"

#include <QHash>

class TMemIniFile : public TCustomIniFile {
public:
    // FileName is only a label; nothing is read from it.
    explicit TMemIniFile(const QString &FileName);
    // Starts with Sections (keys included; a section may have none).
    TMemIniFile(const QString &FileName, QList<TIniSection> Sections);

    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) override;
    void WriteString(const QString &Section, const QString &Ident, const QString &Value) override;
    void ReadSection(const QString &Section, QStringList &Strings) override;
    void ReadSections(QStringList &Strings) override;
    void EraseSection(const QString &Section) override;
    void DeleteKey(const QString &Section, const QString &Ident) override;
    // Nothing is held back.
    void UpdateFile() override;

private:
    TIniSection *find(const QString &Section);
    void reindex();

    QList<TIniSection> m_sections;
    // Folded name -> index of the first section of that name: a file of
    // thousands of sections is read key by key without a search for each.
    QHash<QString, qsizetype> m_index;
};
