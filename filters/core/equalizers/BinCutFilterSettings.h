#pragma once
// Settings of the rumble and notch filters with their ranges, defaults and
// ini sections, shared by the engines and the dialogs.
#include <span>

class QString;
class TCustomIniFile;
template <class TSettings>
class TSettingsKey;

struct TRumbleFilterSettings {
    static constexpr const char *Section = "RumblingFilter";
    static constexpr int MinFrequency = 5, MaxFrequency = 300;

    int Frequency = 30; // Hz: everything below is cut

    static std::span<const TSettingsKey<TRumbleFilterSettings>> Keys();
    void Normalize();
    void Load(TCustomIniFile &Ini, const QString &SectionName);
    void Save(TCustomIniFile &Ini, const QString &SectionName) const;
};

struct TNotchFilterSettings {
    static constexpr const char *Section = "NotchFilter";
    static constexpr int MinFrequency = 10, MaxFrequency = 150;
    static constexpr int MaxHarmonics = 99;

    int LoFrequency = 45; // Hz, lower edge of the notch
    int HiFrequency = 55; // Hz, upper edge
    int Harmonics = 1;    // harmonics notched besides the fundamental

    static std::span<const TSettingsKey<TNotchFilterSettings>> Keys();
    // Values held to their ranges; the upper edge at least one above the lower.
    void Normalize();
    void Load(TCustomIniFile &Ini, const QString &SectionName);
    void Save(TCustomIniFile &Ini, const QString &SectionName) const;
};
