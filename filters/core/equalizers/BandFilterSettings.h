#pragma once
// Settings of the band filter family (band-pass, low-pass, high-pass,
// band-stop) with their ranges, defaults and ini sections, shared by the
// engine and the dialogs. Which cut-offs a member has is its kind's.
#include <span>

class QString;
class TCustomIniFile;
template <class TSettings>
class TSettingsKey;

enum class TBandFilterKind { BandPass, LowPass, HighPass, BandStop };

struct TBandFilterSettings {
    static constexpr int MinFrequency = 100, MaxFrequency = 22000; // Hz (0.1..22.0 kHz)
    static constexpr int MinFiltergrad = 1, MaxFiltergrad = 30;

    TBandFilterKind Kind = TBandFilterKind::BandPass;
    int FrequencyLo = 100;   // Hz, low cut-off
    int FrequencyHi = 16000; // Hz, high cut-off
    int Filtergrad = 10;     // 6 dB per octave per degree

    // The ini section of a kind: "BandPassFilter", "LowPassFilter",
    // "HighPassFilter", "BandStopFilter".
    static const char *SectionOf(TBandFilterKind Kind);
    // The cut-offs a kind has: a low one (all but the low-pass), a high one
    // (all but the high-pass).
    static bool HasLoCut(TBandFilterKind Kind) { return Kind != TBandFilterKind::LowPass; }
    static bool HasHiCut(TBandFilterKind Kind) { return Kind != TBandFilterKind::HighPass; }

    static std::span<const TSettingsKey<TBandFilterSettings>> Keys();
    // Values held to their ranges; a cut-off the kind does not have is 0.
    void Normalize();
    // The three keys, each with its default when missing or unreadable.
    void Load(TCustomIniFile &Ini, const QString &SectionName);
    void Save(TCustomIniFile &Ini, const QString &SectionName) const;
};
