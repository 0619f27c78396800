#pragma once
// The de-esser's settings as its window keeps them in section
// "DeHissFilter": the crossover, the slope, the depth, the detector's gain
// and trigger offset (or automatic ones), the depth's release ("Soft") and
// extraction of what is removed.

#include <span>

class QString;
class TCustomIniFile;
class TDeEsserStereo;
template <class TSettings>
class TSettingsKey;

struct TDeEsserSettings {
    static constexpr const char *Section = "DeHissFilter";
    // The offset moves in steps of 1/40 of its range (its bar's steps).
    static constexpr int OffsetSteps = 40;
    static constexpr int MinSlope = 6, MaxSlope = 12;

    int CutFrequency = 4000; // Hz
    int Depth = 15;          // dB
    bool ExtractHiss = false;
    bool AutoGain = true;
    bool AutoOffset = true;
    int Gain = 30;           // dB
    int Offset = 0;          // percent
    int Soft = 150;          // ms, the depth's release
    int Slope = 9;           // dB per octave ("dBperOctave")

    static std::span<const TSettingsKey<TDeEsserSettings>> Keys();
    void Load(TCustomIniFile &Ini, const QString &SectionName);
    void Save(TCustomIniFile &Ini, const QString &SectionName) const;
    // The offset as its bar holds it, 0..OffsetSteps.
    int OffsetStep() const;
    // Every setting into the de-esser (the bypass stays as it is).
    void ApplyTo(TDeEsserStereo &DeEsser) const;
};
