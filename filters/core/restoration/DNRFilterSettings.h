#pragma once
// Settings of the dynamic noise reduction with their ranges, defaults and
// ini keys, shared by the engine and its dialog.

#include <span>

class QString;
class TCustomIniFile;
template <class TSettings>
class TSettingsKey;

struct TDNRFilterSettings {
    static constexpr const char *Section = "DNRFilter";
    static constexpr int MinFiltergrad = 1, MaxFiltergrad = 20;
    static constexpr int MinTriggerLevel = 1, MaxTriggerLevel = 500; // per mille of full scale
    static constexpr int MinAttackTime = 0, MaxAttackTime = 50;       // ms
    static constexpr int MinDecayTime = 10, MaxDecayTime = 1000, DecayTimeStep = 10;

    int Filtergrad = 10;    // degree of the low-pass
    int TriggerLevel = 50;  // per mille of full scale
    int AttackTime = 1;     // ms
    int DecayTime = 100;    // ms

    double TriggerFraction() const { return TriggerLevel / 1000.0; }

    static std::span<const TSettingsKey<TDNRFilterSettings>> Keys();
    void Normalize();
    // Each key with its default when missing or unreadable; a trigger level
    // above 999 reads as 50, above 500 as 500, 0 or below as 1.
    void Load(TCustomIniFile &Ini, const QString &SectionName);
    void Save(TCustomIniFile &Ini, const QString &SectionName) const;
};
