#pragma once
// A key of an ini section that a window shows in a control (or keeps in a
// field of its own): its section and its row, the same row every stored
// record uses, whose two functions give and take the window's value and
// whose default a missing key reads as. The window reads and writes the key
// only through its row, so each key is spelled once.

#include "foundation/core/config/SettingsKeys.h"

template <class TOwner>
struct TIniControlKey {
    const QString *Section;
    TSettingsKey<TOwner> Row;

    QString Key() const { return QString::fromLatin1(Row.Name); }

    // Missing or no number, a whole number reads as its default.
    void Read(TCustomIniFile &Ini, TOwner &Owner) const { Row.Read(Ini, *Section, Owner); }
    void Write(TCustomIniFile &Ini, const TOwner &Owner) const { Row.Write(Ini, *Section, Owner); }
    // Value in place of the window's own.
    void Write(TCustomIniFile &Ini, const QString &Value) const { Ini.WriteString(*Section, Key(), Value); }
    void Delete(TCustomIniFile &Ini) const { Ini.DeleteKey(*Section, Key()); }
};

// A default that depends on nothing.
template <int Value, class TOwner>
int IniControlConstant(const TOwner &)
{
    return Value;
}
