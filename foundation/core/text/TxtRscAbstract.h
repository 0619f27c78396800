#pragma once
// The interface of every text table: texts looked up by key in the language
// in use (0 German, 1 English).

#include <QObject>
#include <QString>

class TTxtRscAbstract : public QObject {
    Q_OBJECT
public:
    explicit TTxtRscAbstract(QObject *Owner = nullptr);

    const QString &FileName() const { return m_fileName; }
    int Language() const { return m_language; }

    // Here they only store the value; tables that read files load on change.
    virtual void SetFileName(const QString &Value);
    virtual void SetLanguage(int Value);
    virtual void Load();

    virtual QString GetVersion() const = 0;
    virtual int GetLanguageCount() const = 0;
    virtual int GetCount() const = 0;
    // Entries counted from 1.
    virtual QString GetKey(int Index) const = 0;
    virtual QString GetText(int Index) const = 0;
    virtual void Clear() = 0;
    // The text of Key (letter case ignored), or "?(" + Key + ")".
    virtual QString GetText(const QString &Key) const = 0;

protected:
    QString m_fileName;
    int m_language = 0;
};
