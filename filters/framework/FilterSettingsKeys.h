#pragma once
// A filter's settings as one table of ini keys and the fields they hold, so
// that loading and saving name each key once. Integers and Booleans, each
// read with the field's default when missing or unreadable.

#include "platform/core/IniFile.h"

#include <cstddef>

template <class TSettings>
struct TSettingsKey {
    const char *Name;
    int TSettings::*Integer = nullptr;
    bool TSettings::*Boolean = nullptr;
};

template <class TSettings, size_t N>
void LoadSettingsKeys(TCustomIniFile &Ini, const QString &Section, TSettings &Settings,
                      const TSettingsKey<TSettings> (&Keys)[N])
{
    const TSettings defaults;
    for (const TSettingsKey<TSettings> &key : Keys) {
        const QString name = QString::fromLatin1(key.Name);
        if (key.Integer)
            Settings.*key.Integer = Ini.ReadInteger(Section, name, defaults.*key.Integer);
        else
            Settings.*key.Boolean = Ini.ReadBool(Section, name, defaults.*key.Boolean);
    }
}

template <class TSettings, size_t N>
void SaveSettingsKeys(TCustomIniFile &Ini, const QString &Section, const TSettings &Settings,
                      const TSettingsKey<TSettings> (&Keys)[N])
{
    for (const TSettingsKey<TSettings> &key : Keys) {
        const QString name = QString::fromLatin1(key.Name);
        if (key.Integer)
            Ini.WriteInteger(Section, name, Settings.*key.Integer);
        else
            Ini.WriteBool(Section, name, Settings.*key.Boolean);
    }
}
