#pragma once
// The multiband compressor: FIR band filters split each channel into one to
// five bands, each band runs through its own curve compressor, and the bands
// are summed and scaled by a master gain. The bands' settings live in a
// cache (an in-memory ini, one section per band) from which the bands are
// built again whenever the rate, the stereo flag, the band count, the filter
// order or a crossover changes; a snapshot of the whole setting lets a
// dialog's Cancel go back.

#include "filters/core/dynamics/DynamicCompressor.h"
#include "filters/core/framework/RealTimeProcessor.h"

#include <QString>

#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "filters/core/framework/StoredSections.h"

class TFaltung;
class TMemIniFile;
template <class TSettings>
class TSettingsKey;

// The compressor's own keys in its section, as one table with their ranges
// and defaults (the band sections keep theirs), for the dialog's controls
// too.
struct TMultiBandMainSettings {
    int NumBands = 3;
    // The master gain in millionths; missing, -1 dB per band, so the summed
    // bands leave room.
    int Gain = 1000000;
    bool IndividualBands = false;
    int FilterOrder = 2;

    static std::span<const TSettingsKey<TMultiBandMainSettings>> Keys();
    void Load(TCustomIniFile &Ini, const QString &Section);
    void Save(TCustomIniFile &Ini, const QString &Section) const;
};

// The multiband compressor's settings as a profile holds them: a built-in
// preset, or the compressor's section and its band sections ("k.<section>")
// as stored, which the compressor reads itself.
struct TMultiBandDynamicSettings {
    static constexpr const char *Section = "MultiBandDynamicCompressor";
    static constexpr int PresetCount = 10;
    // A built-in preset (0..9), or -1 for the stored sections.
    int Preset = -1;
    TStoredSections Stored;

    void Load(TCustomIniFile &Ini, const QString &SectionName);
    void Save(TCustomIniFile &Ini, const QString &SectionName) const;
    // The settings into Compressor (taken at its rate and stereo flag).
    void ApplyTo(class TMultiBandDynamicCompressor &Compressor) const;
};

class TMultiBandDynamicCompressor final : public TRealTimeProcessor {
public:
    static constexpr int MaxBands = 5;
    static constexpr int MaxFilterOrder = 16;

    TMultiBandDynamicCompressor();
    ~TMultiBandDynamicCompressor() override;

    // Both rebuild when the value changes; a stereo engine gives the right
    // channel's bands the left channel's settings.
    void SetFrequency(int Rate) override;
    void SetStereo(bool Value) override;
    // Levels, look-ahead lines and band filters start from silence.
    void ResetState() override;
    void ProcessStereo(TStereoFrame *Frames, int Count) override;
    // The first band's look-ahead, plus the band filters' delay when the
    // signal is split; 0 without bands.
    int GetSampleDelay() const override;

    int NumBands() const { return FNumBands; }
    // 1..5; a new count takes the default crossovers for that count.
    void SetNumBands(int N);
    int FilterOrder() const { return FFilterOrder; }
    // 1..16: each band edge falls off by 6 dB per octave and order step.
    void SetFilterOrder(int N);
    // Crossover K (Hz) between bands K and K + 1; 0 outside the bands.
    int GetBandFrequency(int K) const;
    void SetBandFrequency(int K, int Hz);
    float MasterGain() const { return FMasterGain; }
    void SetMasterGain(float Gain)
    {
        const std::lock_guard hold(FLock);
        FMasterGain = Gain;
    }
    bool IndividualBands() const { return FIndividual; }
    void SetIndividualBands(bool Value)
    {
        const std::lock_guard hold(FLock);
        FIndividual = Value;
    }
    // Band Band of channel row Row (0 left, 1 right in stereo); null outside.
    // Whoever changes or reads a band while blocks run holds Hold meanwhile.
    TDynamicCompressor *GetBand(int Row, int Band);
    // Every call here takes it too: a block runs on the settings before a
    // change or after it, never on half of it.
    std::unique_lock<std::recursive_mutex> Hold() const { return std::unique_lock(FLock); }
    int Rows() const { return int(FRows.size()); }

    // Reads Section and its band sections "k.Section" (the bands into the
    // cache), rebuilds, and with TakeSnapshot keeps the result for Cancel.
    void LoadSettings(TCustomIniFile &Ini, const QString &Section, bool TakeSnapshot);
    void SaveSettings(TCustomIniFile &Ini, const QString &Section) const;
    // The left channel's bands into the cache.
    void StoreBandsToCache();
    void TakeSnapshot();
    void RestoreSnapshot();
    // Built-in preset Number (0..9): three bands, master gain -3 dB, the
    // bands' curve shape chosen by the number.
    void LoadPreset(int Number, bool TakeSnapshot);

    static std::vector<int> DefaultFrequencies(int Bands);
    // The 64 gains from 0 Hz to half the rate of a band filter with the
    // lower edge Lower and the upper edge Upper (Hz; 0 for none).
    static std::vector<float> BandResponse(int Rate, int Order, int Lower, int Upper);

private:
    struct TRow {
        std::vector<TDynamicCompressor> Bands;
        std::vector<std::unique_ptr<TFaltung>> Filters;
    };
    // Builds rows, filters and bands again; KeepBands first saves the
    // current bands into the cache, so they come back as they were.
    void Rebuild(bool KeepBands);
    void ProcessRow(TRow &Row, float *Samples, int Count);

    int FNumBands = 3;
    int FFilterOrder = 8;
    float FMasterGain = 1.0f;
    bool FIndividual = false;
    std::vector<int> FBandFrequency;
    std::vector<TRow> FRows;
    std::unique_ptr<TMemIniFile> FCache;
    std::unique_ptr<TMemIniFile> FSnapshot;
    // Work buffers of one chunk: a channel, one band of it, the sum, the
    // bands' levels.
    std::vector<float> FChannel, FBand, FSum, FWork;
    mutable std::recursive_mutex FLock;
};
