#pragma once
// Ini files with the rules the suite was designed on: sections and keys
// compare without regard to letter case, the first match wins, a missing file
// or key reads as the default, numbers that do not parse read as the default,
// Booleans are written as 1 and 0.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// The abstract ini file. Every typed reader and writer goes through
// ReadString and WriteString, so a derived class that caches or redirects
// those two gets the typed ones for free.
class TCustomIniFile {
public:
    explicit TCustomIniFile(const QString &FileName);
    virtual ~TCustomIniFile();
    TCustomIniFile(const TCustomIniFile &) = delete;
    TCustomIniFile &operator=(const TCustomIniFile &) = delete;

    const QString &FileName() const { return m_fileName; }

    virtual QString ReadString(const QString &Section, const QString &Ident, const QString &Default) = 0;
    virtual void WriteString(const QString &Section, const QString &Ident, const QString &Value) = 0;
    // Key names of the section, in file order (Strings is cleared first).
    virtual void ReadSection(const QString &Section, QStringList &Strings) = 0;
    // Section names, in file order (Strings is cleared first).
    virtual void ReadSections(QStringList &Strings) = 0;
    // "key=value" for every key of the section (Strings is cleared first).
    virtual void ReadSectionValues(const QString &Section, QStringList &Strings);
    virtual void EraseSection(const QString &Section) = 0;
    virtual void DeleteKey(const QString &Section, const QString &Ident) = 0;
    virtual void UpdateFile() = 0;

    // Decimal, or hexadecimal after "$" or "0x"; anything else gives Default.
    int ReadInteger(const QString &Section, const QString &Ident, int Default);
    void WriteInteger(const QString &Section, const QString &Ident, int Value);
    // Any integer but 0 is true; text that is no integer gives Default.
    bool ReadBool(const QString &Section, const QString &Ident, bool Default);
    void WriteBool(const QString &Section, const QString &Ident, bool Value);
    // A decimal point or, as German systems wrote it, a decimal comma.
    double ReadFloat(const QString &Section, const QString &Ident, double Default);
    void WriteFloat(const QString &Section, const QString &Ident, double Value);
    // True when the section holds at least one key.
    bool SectionExists(const QString &Section);
    bool ValueExists(const QString &Section, const QString &Ident);

private:
    QString m_fileName;
};

// One section of a whole-file snapshot, with its keys and values in file
// order; a name that occurs twice in the file appears twice.
struct TIniSection {
    QString Name;
    QList<std::pair<QString, QString>> Keys;
};

// The plain ini file: every read goes to the file (a parsed copy is kept while
// the file does not change), every write, deletion or erasure rewrites the
// file at once, atomically, keeping its comments and other lines. Writers in
// other processes may share the file: each rewrite holds a lock from reading
// the file to replacing it, so no writer undoes another's change.
// Text is UTF-8; lines that are not valid UTF-8 read as Latin-1 and are
// written back unchanged when they are not the ones changed.
class TIniFile : public TCustomIniFile {
public:
    explicit TIniFile(const QString &FileName);

    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) override;
    void WriteString(const QString &Section, const QString &Ident, const QString &Value) override;
    void ReadSection(const QString &Section, QStringList &Strings) override;
    void ReadSections(QStringList &Strings) override;
    void EraseSection(const QString &Section) override;
    void DeleteKey(const QString &Section, const QString &Ident) override;
    // Writes are never held back, so there is nothing to do.
    void UpdateFile() override;
    // Replaces every key of a section by Keys, in their order, in one atomic
    // rewrite: a list stored key by key is never seen half written. A
    // missing section is added at the end (with no keys, as a bare header);
    // other sections, comments and other lines stay as they are. False
    // when the file could not be written (LastError says why).
    bool WriteSection(const QString &Section, const QList<std::pair<QString, QString>> &Keys);

    // A section or key name, or a value, as the file holds it: line breaks
    // become blanks (they would split the line) and the ends are trimmed.
    // Readers look names up in this form, so a name is found as it was
    // written.
    static QString StoredText(const QString &Text);

    // Every section with every key, duplicates included, in file order.
    QList<TIniSection> ReadAll();
    // Replaces the whole file with the given sections (each followed by an
    // empty line); comments and other lines are not kept.
    bool WriteAll(const QList<TIniSection> &Sections);
    // The bytes WriteAll writes for Sections, for a writer that puts them
    // in place itself (a document saved like any other).
    static QByteArray SectionsText(const QList<TIniSection> &Sections);
    // ReadAll, Change, WriteAll with the file locked against other writers
    // (processes, threads, objects) from the read to the replacement, so that
    // none of their changes made meanwhile is lost. Change must not write
    // this file itself.
    bool UpdateAll(const std::function<void(QList<TIniSection> &)> &Change);

    // Why the last write failed; empty after a write that succeeded.
    const QString &LastError() const { return m_lastError; }

    // Reads ini text held in memory as ReadString reads a file (a section's
    // first block, a key's first occurrence in it), but keeps only the
    // sections Wanted accepts and of those only the keys named in Keys: the
    // memory it takes is what it keeps, however large the text. The result
    // maps each wanted section found (as its first header spells it) to its
    // keys found (as Keys spell them) and their values; sections in file order.
    static QList<TIniSection> ReadText(const QByteArray &Bytes, const std::function<bool(const QString &)> &Wanted,
                                       const QStringList &Keys);

private:
    QString m_lastError;
};
