/*
 * Holds ini sections in an in-memory object that copies of the class share through a shared
 * pointer. Copy first makes that object its own and then replaces one section, while Write and
 * Empty only read it.
 */
#include "filters/core/framework/StoredSections.h"

#include "platform/core/MemIniFile.h"

TStoredSections::TStoredSections()
    : FIni(std::make_shared<TMemIniFile>(QStringLiteral("stored")))
{
}

TStoredSections::~TStoredSections() = default;

void TStoredSections::Detach()
{
    // A count of 1 means no other copy looks at this object, so it can be changed in place.
    if (FIni.use_count() == 1)
        return;
    auto copy = std::make_shared<TMemIniFile>(QStringLiteral("stored"));
    QStringList sections;
    FIni->ReadSections(sections);
    for (const QString &section : sections) {
        QStringList keys;
        FIni->ReadSection(section, keys);
        for (const QString &key : keys)
            copy->WriteString(section, key, FIni->ReadString(section, key, QString()));
    }
    FIni = std::move(copy);
}

void TStoredSections::Copy(TCustomIniFile &Ini, const QString &From, const QString &To)
{
    Detach();
    // Without this, keys that To held and From lacks would survive; an empty From leaves To empty.
    FIni->EraseSection(To);
    QStringList keys;
    Ini.ReadSection(From, keys);
    for (const QString &key : keys)
        FIni->WriteString(To, key, Ini.ReadString(From, key, QString()));
}

void TStoredSections::Write(const QString &From, TCustomIniFile &Ini, const QString &To) const
{
    QStringList keys;
    FIni->ReadSection(From, keys);
    for (const QString &key : keys)
        Ini.WriteString(To, key, FIni->ReadString(From, key, QString()));
}

bool TStoredSections::Empty(const QString &Section) const
{
    QStringList keys;
    FIni->ReadSection(Section, keys);
    return keys.isEmpty();
}

TCustomIniFile &TStoredSections::Ini() const
{
    return *FIni;
}
