#pragma once
// Settings kept as the ini sections they were read from, for an engine that
// reads its own keys (the multiband compressor's bands, the graphic
// equalizer's curve): the sections are copied key by key into memory, so
// the engine later reads exactly what the profile held, without the file.
// Copies share the same read-only sections.

#include <QString>
#include <QStringList>

#include <memory>

class TCustomIniFile;
class TMemIniFile;

class TStoredSections {
public:
    TStoredSections();
    ~TStoredSections();

    // Replaces the copy of section To with section From of Ini.
    void Copy(TCustomIniFile &Ini, const QString &From, const QString &To);
    // Writes the copy of section From into section To of Ini.
    void Write(const QString &From, TCustomIniFile &Ini, const QString &To) const;
    // The copies, to read from.
    TCustomIniFile &Ini() const;
    // Section holds no key.
    bool Empty(const QString &Section) const;

private:
    // A copy made before a change is shared no more.
    void Detach();

    std::shared_ptr<TMemIniFile> FIni;
};
