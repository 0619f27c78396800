#pragma once
// The ini file through which the program writes its settings: writes,
// deletions and erasures wait in a list of pending changes (reads see them)
// and reach the file in one rewrite when the object is freed, when its
// optional timer fires, or before a whole-section read. Values equal to what
// the file holds are not queued, so such a writer does not touch the file.

#include "platform/core/IniFile.h"

#include <QList>

#include <memory>
#include <utility>

class QTimer;

// One pending change.
struct TCacheIniFileObject {
    enum : quint8 { ValueWritten = 0, KeyDeleted = 1, SectionErased = 2 };
    quint8 Kind = ValueWritten;
    QString Value; // the written value; empty for the other kinds
};

class TCacheIniFile : public TCustomIniFile {
public:
    // UpdateInterval > 0: a timer writes the pending changes every that many
    // milliseconds (on the thread's event loop).
    explicit TCacheIniFile(const QString &FileName, int UpdateInterval = 0);
    ~TCacheIniFile() override;

    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) override;
    void WriteString(const QString &Section, const QString &Ident, const QString &Value) override;
    void ReadSection(const QString &Section, QStringList &Strings) override;
    void ReadSections(QStringList &Strings) override;
    void ReadSectionValues(const QString &Section, QStringList &Strings) override;
    void EraseSection(const QString &Section) override;
    void DeleteKey(const QString &Section, const QString &Ident) override;
    // Applies the pending changes to the file in one rewrite. When the file
    // cannot be written the changes stay pending (and readable) for the next
    // try, and the reason is logged.
    void UpdateFile() override;

    int PendingCount() const { return int(m_pending.size()); }

private:
    using Entry = std::pair<QString, TCacheIniFileObject>;

    void removeEntries(const QString &key);
    const TCacheIniFileObject *findNewest(const QString &key, quint8 kind) const;

    QList<Entry> m_pending;
    std::unique_ptr<TIniFile> m_reader;
    int m_updateInterval;
    std::unique_ptr<QTimer> m_timer;
};
