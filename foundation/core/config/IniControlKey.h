#pragma once
// A key of an ini section that a window shows in a control (or keeps in a
// field of its own): its section and name, the value a missing key reads
// as, and how the window gives and takes the value. The window reads and
// writes the key only through its row, so each key is spelled once.

#include "platform/core/IniFile.h"

#include <QString>

template <class TOwner>
struct TIniControlKey {
    const QString *Section;
    const char *Name;
    // A whole number (a switch as 0 or 1) ...
    int (*Default)(const TOwner &Owner) = nullptr;
    int (*Get)(const TOwner &Owner) = nullptr;
    void (*Set)(TOwner &Owner, int Value) = nullptr;
    // ... or a text.
    QString (*TextDefault)(const TOwner &Owner) = nullptr;
    QString (*GetText)(const TOwner &Owner) = nullptr;
    void (*SetText)(TOwner &Owner, const QString &Value) = nullptr;

    QString Key() const { return QString::fromLatin1(Name); }
    // The value as the file stores it.
    QString Stored(const TOwner &Owner) const { return Get ? QString::number(Get(Owner)) : GetText(Owner); }

    // Missing or no number, a whole number reads as its default.
    void Read(TCustomIniFile &Ini, TOwner &Owner) const
    {
        if (Set)
            Set(Owner, Ini.ReadInteger(*Section, Key(), Default(Owner)));
        else
            SetText(Owner, Ini.ReadString(*Section, Key(), TextDefault(Owner)));
    }
    void Write(TCustomIniFile &Ini, const TOwner &Owner) const { Write(Ini, Stored(Owner)); }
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
