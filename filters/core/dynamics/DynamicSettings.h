#pragma once
// The settings a curve compressor keeps in an ini section: attack, hold
// ("Sustain") and decay times, the curve shape ("Index") and, for the
// user-defined shape, the ten points. The dynamics processor and every band
// of the multiband compressor read and write them alike.

#include "filters/core/dynamics/DynamicCurve.h"

#include <span>

template <class TSettings>
class TSettingsKey;

class TDynamicSettings {
public:
    // The ranges of the settings' controls.
    static constexpr int MinAttack = 1, MaxAttack = 100;
    static constexpr int MinHold = 1, MaxHold = 100;
    static constexpr int MinDecay = 10, MaxDecay = 1000;

    int Attack = 5; // ms
    int Hold = 10;  // ms
    int Decay = 100; // ms
    int Index = 4;  // curve shape
    TDynamicCurve Curve;

    TDynamicSettings() { Curve.SetShape(Index); }

    // The three times' keys and the curve shape's with their ranges
    // ("Sustain" holds the hold time); the points follow their own rules.
    static std::span<const TSettingsKey<TDynamicSettings>> Keys();

    // Chooses the curve shape: the points follow it unless it is the
    // user-defined one.
    void SetIndex(int Shape);
    // Every key with its default (the points keep theirs), values out of
    // their control's range brought into it.
    void Load(TCustomIniFile &Ini, const QString &Section);
    void Save(TCustomIniFile &Ini, const QString &Section) const;
};
