#pragma once
// A record kept in an ini file as one table of keys: each row names the key,
// the field of the record that holds it and the range of its values, with
// the step its control moves in. Loading reads every key, with the field's
// default (the struct's own initial value, or the row's own where the stored
// files have another) when the key is missing or unreadable, and holds it to
// its range; saving writes them all. The filters keep their settings this
// way, and their windows take their controls' ranges and steps from the same
// rows; the program's configuration, sessions, tracks and processing options
// use the same rows: texts, modes kept as enum classes, values of owned
// objects reached through two functions, and numbered key groups read and
// written by their own functions in their place in the file.
// Rules that tie fields together stay with the struct (its Normalize).

#include "platform/core/IniFile.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <span>
#include <type_traits>

template <class TSettings>
class TSettingsKey {
public:
    constexpr TSettingsKey(const char *Name, int TSettings::*Field, int Min = INT_MIN, int Max = INT_MAX,
                           int Step = 1)
        : Name(Name), Min(Min), Max(Max), Step(Step), FInteger(Field)
    {
    }
    // A whole number whose default when the key is missing is the row's own,
    // made from the fields of the rows read before it.
    using TIntegerDefault = int (*)(const TSettings &Read);
    constexpr TSettingsKey(const char *Name, int TSettings::*Field, int Min, int Max, int Step,
                           TIntegerDefault Default)
        : Name(Name), Min(Min), Max(Max), Step(Step), FInteger(Field), FDefault(Default)
    {
    }
    constexpr TSettingsKey(const char *Name, bool TSettings::*Field)
        : Name(Name), Min(0), Max(1), Step(1), FBoolean(Field)
    {
    }
    // A number kept in a byte: held to Min..Max, then narrowed to its low
    // eight bits (a stored 258 without a range reads as 2).
    constexpr TSettingsKey(const char *Name, uint8_t TSettings::*Field, int Min = INT_MIN, int Max = INT_MAX)
        : Name(Name), Min(Min), Max(Max), Step(1), FByte(Field)
    {
    }
    constexpr TSettingsKey(const char *Name, float TSettings::*Field, double Min, double Max, double Step)
        : Name(Name), Min(Min), Max(Max), Step(Step), FFloat(Field)
    {
    }
    constexpr TSettingsKey(const char *Name, double TSettings::*Field, double Min, double Max, double Step)
        : Name(Name), Min(Min), Max(Max), Step(Step), FDouble(Field)
    {
    }
    // A whole number that is no field of its own (an element of an array
    // field), reached through Element.
    using TIntegerElement = int &(*)(TSettings &Settings);
    constexpr TSettingsKey(const char *Name, TIntegerElement Element, int Min, int Max, int Step = 1)
        : Name(Name), Min(Min), Max(Max), Step(Step), FElement(Element)
    {
    }

    constexpr TSettingsKey(const char *Name, QString TSettings::*Field)
        : Name(Name), Min(0), Max(0), Step(0), FText(Field)
    {
    }
    // A whole number that is no int field (a value of an owned object, a
    // derived count), reached through two functions; Set may ignore it.
    using TIntegerGet = int (*)(const TSettings &Settings);
    using TIntegerSet = void (*)(TSettings &Settings, int Value);
    constexpr TSettingsKey(const char *Name, TIntegerGet Get, TIntegerSet Set, int Min = INT_MIN, int Max = INT_MAX)
        : Name(Name), Min(Min), Max(Max), Step(1), FGetInteger(Get), FSetInteger(Set)
    {
    }
    // The same with a default of its own, made from the record being read
    // (a window's control, whose record is the window).
    constexpr TSettingsKey(const char *Name, TIntegerGet Get, TIntegerSet Set, TIntegerDefault Default)
        : Name(Name), Min(INT_MIN), Max(INT_MAX), Step(1), FDefault(Default), FGetInteger(Get), FSetInteger(Set)
    {
    }
    // A text that is no text field (a tag's field, kept with its own coding).
    using TTextGet = QString (*)(const TSettings &Settings);
    using TTextSet = void (*)(TSettings &Settings, const QString &Value);
    constexpr TSettingsKey(const char *Name, TTextGet Get, TTextSet Set)
        : Name(Name), Min(0), Max(0), Step(0), FGetText(Get), FSetText(Set)
    {
    }
    // The same with a default of its own, made from the record being read.
    constexpr TSettingsKey(const char *Name, TTextGet Get, TTextSet Set, TTextGet Default)
        : Name(Name), Min(0), Max(0), Step(0), FGetText(Get), FSetText(Set), FTextDefault(Default)
    {
    }
    // A key whose text is no number: its name and the text.
    using TUnreadable = std::function<void(const QString &Name, const QString &Text)>;
    // A group of numbered keys (a list), read and written by its own
    // functions where the row stands; Name names the group.
    using TGroupRead = void (*)(TCustomIniFile &Ini, const QString &Section, TSettings &Settings,
                                const TUnreadable &OnUnreadable);
    using TGroupWrite = void (*)(TCustomIniFile &Ini, const QString &Section, const TSettings &Settings);
    constexpr TSettingsKey(const char *Name, TGroupRead Read, TGroupWrite Write)
        : Name(Name), Min(0), Max(0), Step(0), FReadGroup(Read), FWriteGroup(Write)
    {
    }
    // A mode field of an enum class, stored as its number and held to
    // Min..Max.
    template <auto Field>
    static constexpr TSettingsKey Mode(const char *Name, int Min = INT_MIN, int Max = INT_MAX)
    {
        using TMode = std::remove_cvref_t<decltype(std::declval<TSettings &>().*Field)>;
        static_assert(std::is_enum_v<TMode>);
        return TSettingsKey(
            Name, [](const TSettings &Settings) { return int(Settings.*Field); },
            [](TSettings &Settings, int Value) { Settings.*Field = TMode(Value); }, Min, Max);
    }

    const char *Name;
    double Min, Max, Step;

    // The range as whole numbers, for the integer keys' controls.
    int IntMin() const { return int(Min); }
    int IntMax() const { return int(Max); }
    int IntStep() const { return int(Step); }

    bool Holds(int TSettings::*Field) const { return FInteger == Field; }
    bool Holds(bool TSettings::*Field) const { return FBoolean == Field; }
    bool Holds(uint8_t TSettings::*Field) const { return FByte == Field; }
    bool Holds(float TSettings::*Field) const { return FFloat == Field; }
    bool Holds(double TSettings::*Field) const { return FDouble == Field; }
    bool Holds(QString TSettings::*Field) const { return FText == Field; }
    // A text field, stored as it stands.
    bool IsPlainText() const { return FText != nullptr; }
    const QString &PlainText(const TSettings &Settings) const { return Settings.*FText; }

    // GCC cannot see that a table of a struct without double fields never
    // takes the double branch, and warns about a struct smaller than one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
    void Read(TCustomIniFile &Ini, const QString &Section, TSettings &Settings, const TSettings &Defaults,
              const TUnreadable &OnUnreadable = {}) const
    {
        const QString name = QString::fromLatin1(Name);
        if (FInteger)
            Settings.*FInteger = ReadNumber(Ini, Section, name, FDefault ? FDefault(Settings) : Defaults.*FInteger,
                                            OnUnreadable);
        else if (FElement)
            FElement(Settings) =
                ReadNumber(Ini, Section, name, FElement(const_cast<TSettings &>(Defaults)), OnUnreadable);
        else if (FBoolean)
            Settings.*FBoolean = ReadNumber(Ini, Section, name, Defaults.*FBoolean ? 1 : 0, OnUnreadable) != 0;
        else if (FByte)
            Settings.*FByte = uint8_t(
                std::clamp(ReadNumber(Ini, Section, name, Defaults.*FByte, OnUnreadable), IntMin(), IntMax()) & 0xFF);
        else if (FFloat)
            Settings.*FFloat = float(ReadReal(Ini, Section, name, Defaults.*FFloat));
        else if (FDouble)
            Settings.*FDouble = ReadReal(Ini, Section, name, Defaults.*FDouble);
        else if (FText)
            Settings.*FText = Ini.ReadString(Section, name, Defaults.*FText);
        else if (FGetInteger)
            FSetInteger(Settings, ReadNumber(Ini, Section, name, FDefault ? FDefault(Settings) : FGetInteger(Defaults),
                                             OnUnreadable));
        else if (FGetText)
            FSetText(Settings,
                     Ini.ReadString(Section, name, FTextDefault ? FTextDefault(Settings) : FGetText(Defaults)));
        else if (FReadGroup)
            FReadGroup(Ini, Section, Settings, OnUnreadable);
    }
#pragma GCC diagnostic pop
    // A record with no default record (a window): a missing key reads as the
    // row's own default, else leaves the value as it stands.
    void Read(TCustomIniFile &Ini, const QString &Section, TSettings &Settings) const
    {
        Read(Ini, Section, Settings, Settings);
    }

    void Write(TCustomIniFile &Ini, const QString &Section, const TSettings &Settings) const
    {
        const QString name = QString::fromLatin1(Name);
        if (FInteger)
            Ini.WriteInteger(Section, name, Settings.*FInteger);
        else if (FElement)
            Ini.WriteInteger(Section, name, FElement(const_cast<TSettings &>(Settings)));
        else if (FBoolean)
            Ini.WriteBool(Section, name, Settings.*FBoolean);
        else if (FByte)
            Ini.WriteInteger(Section, name, Settings.*FByte);
        else if (FFloat)
            Ini.WriteString(Section, name, FloatText(Settings.*FFloat));
        else if (FDouble)
            Ini.WriteFloat(Section, name, Settings.*FDouble);
        else if (FText)
            Ini.WriteString(Section, name, Settings.*FText);
        else if (FGetInteger)
            Ini.WriteInteger(Section, name, FGetInteger(Settings));
        else if (FGetText)
            Ini.WriteString(Section, name, FGetText(Settings));
        else if (FWriteGroup)
            FWriteGroup(Ini, Section, Settings);
    }

    void Clamp(TSettings &Settings) const
    {
        if (FInteger)
            Settings.*FInteger = std::clamp(Settings.*FInteger, IntMin(), IntMax());
        else if (FElement)
            FElement(Settings) = std::clamp(FElement(Settings), IntMin(), IntMax());
        else if (FByte)
            Settings.*FByte = uint8_t(std::clamp(int(Settings.*FByte), IntMin(), IntMax()));
        else if (FFloat)
            Settings.*FFloat = float(std::clamp(double(Settings.*FFloat), Min, Max));
        else if (FDouble)
            Settings.*FDouble = std::clamp(Settings.*FDouble, Min, Max);
        else if (FGetInteger)
            FSetInteger(Settings, std::clamp(FGetInteger(Settings), IntMin(), IntMax()));
    }

    // Missing or unreadable: the default (an unreadable one told to
    // OnUnreadable); for the keys of a group too.
    static int ReadNumber(TCustomIniFile &Ini, const QString &Section, const QString &Name, int Default,
                          const TUnreadable &OnUnreadable)
    {
        if (!OnUnreadable)
            return Ini.ReadInteger(Section, Name, Default);
        const QString text = Ini.ReadString(Section, Name, QString());
        if (text.trimmed().isEmpty())
            return Default;
        // A text that is no number gives back whichever default is asked.
        const int value = Ini.ReadInteger(Section, Name, Default);
        if (value != Default || Ini.ReadInteger(Section, Name, Default ^ 1) != (Default ^ 1))
            return value;
        OnUnreadable(Name, text);
        return Default;
    }

private:
    // The float's own shortest text: 25.4f stays "25.4" (as a double it
    // would be 25.399999618530273).
    static QString FloatText(float Value)
    {
        char text[32];
        const std::to_chars_result r = std::to_chars(text, text + sizeof text, Value);
        return QString::fromLatin1(text, r.ptr - text);
    }

    // An unreadable number is the default; one out of range is held to it
    // later.
    static double ReadReal(TCustomIniFile &Ini, const QString &Section, const QString &Name, double Default)
    {
        const double v = Ini.ReadFloat(Section, Name, Default);
        return std::isnan(v) ? Default : v;
    }

    int TSettings::*FInteger = nullptr;
    bool TSettings::*FBoolean = nullptr;
    uint8_t TSettings::*FByte = nullptr;
    float TSettings::*FFloat = nullptr;
    double TSettings::*FDouble = nullptr;
    TIntegerElement FElement = nullptr;
    TIntegerDefault FDefault = nullptr;
    QString TSettings::*FText = nullptr;
    TIntegerGet FGetInteger = nullptr;
    TIntegerSet FSetInteger = nullptr;
    TTextGet FGetText = nullptr;
    TTextSet FSetText = nullptr;
    TTextGet FTextDefault = nullptr;
    TGroupRead FReadGroup = nullptr;
    TGroupWrite FWriteGroup = nullptr;
};

template <class TSettings>
using TSettingsKeys = std::span<const TSettingsKey<TSettings>>;
// The table as a parameter that takes the type from the settings argument.
template <class TSettings>
using TSettingsKeysOf = std::type_identity_t<TSettingsKeys<TSettings>>;

// Every key of the table from Section as it stands there, for a struct
// whose rules must see a stored value before its range does.
template <class TSettings>
void ReadSettingsKeys(TCustomIniFile &Ini, const QString &Section, TSettings &Settings, TSettingsKeysOf<TSettings> Keys)
{
    const TSettings defaults{};
    for (const TSettingsKey<TSettings> &key : Keys)
        key.Read(Ini, Section, Settings, defaults);
}

// The same with the defaults of Defaults (a record whose defaults are no
// constant, as a new track's come from the options), telling every key whose
// text is no number to OnUnreadable.
template <class TSettings>
void ReadSettingsKeys(TCustomIniFile &Ini, const QString &Section, TSettings &Settings, TSettingsKeysOf<TSettings> Keys,
                      const TSettings &Defaults,
                      const typename TSettingsKey<TSettings>::TUnreadable &OnUnreadable = {})
{
    for (const TSettingsKey<TSettings> &key : Keys)
        key.Read(Ini, Section, Settings, Defaults, OnUnreadable);
}

// Every field of the table held to its range.
template <class TSettings>
void ClampSettingsKeys(TSettings &Settings, TSettingsKeysOf<TSettings> Keys)
{
    for (const TSettingsKey<TSettings> &key : Keys)
        key.Clamp(Settings);
}

// Every key of the table from Section, each held to its range.
template <class TSettings>
void LoadSettingsKeys(TCustomIniFile &Ini, const QString &Section, TSettings &Settings, TSettingsKeysOf<TSettings> Keys)
{
    ReadSettingsKeys(Ini, Section, Settings, Keys);
    ClampSettingsKeys(Settings, Keys);
}

template <class TSettings>
void SaveSettingsKeys(TCustomIniFile &Ini, const QString &Section, const TSettings &Settings,
                      TSettingsKeysOf<TSettings> Keys)
{
    for (const TSettingsKey<TSettings> &key : Keys)
        key.Write(Ini, Section, Settings);
}

// The row of Field; a field without a row is a fault of the table.
template <class TSettings, class TField>
const TSettingsKey<TSettings> &SettingsKeyOf(TSettingsKeysOf<TSettings> Keys, TField TSettings::*Field)
{
    for (const TSettingsKey<TSettings> &key : Keys)
        if (key.Holds(Field))
            return key;
    std::abort();
}
