/*
 * Describes the four dynamics filters to the filter framework. Each descriptor turns a settings
 * record either into a job that works through blocks or into a real-time processor. Three of the
 * filters use the same processor class for both, wrapped by ProcessorJob for the job; the
 * multiband compressor's job has its own engine, because rate and stereo flag must be set before
 * the settings. The multiband and de-esser descriptors also offer presets, the first by number,
 * the second as lists of key values.
 */
#include "filters/core/dynamics/DynamicFilters.h"

#include "filters/core/dynamics/DeEsser.h"
#include "filters/core/dynamics/DeEsserSettings.h"
#include "filters/core/dynamics/DynamicProcessor.h"
#include "filters/core/dynamics/Limiter.h"
#include "filters/core/dynamics/MultiBandDynamicCompressor.h"
#include "filters/core/framework/FilterJob.h"
#include "filters/core/framework/FilterProfileStore.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/text/Txtrsc.h"

namespace {

// Ownership moves inwards: the processor goes into the engine and the engine into the job, so the
// caller holds only the job.
std::unique_ptr<TFilterJob> ProcessorJob(std::unique_ptr<TRealTimeProcessor> Processor)
{
    return std::make_unique<TBlockFilterJob>(std::make_unique<TRealTimeFilterEngine>(std::move(Processor)));
}

class TDynamicDescriptor final : public TFilterDescriptorOf<TDynamicSettings> {
public:
    TDynamicDescriptor()
        : TFilterDescriptorOf({"fiDynamic", TFilterCategory::Effect, "DynamicCompressor", "klsfilterdynamic.txr",
                               {"Processing"}, false, true})
    {
    }
    std::unique_ptr<TFilterJob> NewJob(const TDynamicSettings &Settings) const override
    {
        return ProcessorJob(NewRealTime(Settings));
    }
    std::unique_ptr<TRealTimeProcessor> NewRealTime(const TDynamicSettings &Settings) const override
    {
        auto processor = std::make_unique<TDynamicProcessor>();
        // Sizes the delay lines for the rate the processor has at this point; a later SetFrequency
        // sizes them again.
        processor->SetSettings(Settings);
        return processor;
    }
};

// The compressor is built for the run's rate and stereo flag before it takes
// its settings, as its window builds it.
class TMultiBandEngine final : public TFilterEngine {
public:
    explicit TMultiBandEngine(const TMultiBandDynamicSettings &Settings) : FSettings(Settings) {}

    void Start(const TFilterFormat &Format) override
    {
        FCompressor.SetStereo(Format.Stereo);
        FCompressor.SetFrequency(Format.Frequency);
        FSettings.ApplyTo(FCompressor);
        // The reset comes last, once the format and the settings are both in place.
        FCompressor.ResetState();
    }
    void ProcessBlock(TStereoFrame *Frames, int Count) override { FCompressor.ProcessStereo(Frames, Count); }
    int SampleDelay() const override { return FCompressor.GetSampleDelay(); }

private:
    // A copy made at construction, because the settings can be applied only in Start, when the
    // run's format is known.
    TMultiBandDynamicSettings FSettings;
    TMultiBandDynamicCompressor FCompressor;
};

// Adds presets to the usual pattern. A preset can be picked through a section name in Load or a
// profile name in LoadProfile; both are resolved by PresetOf, and both store only the preset's
// number in the settings.
class TMultiBandDescriptor final : public TFilterDescriptorOf<TMultiBandDynamicSettings> {
public:
    TMultiBandDescriptor()
        : TFilterDescriptorOf({"fiMultiBandDynamic", TFilterCategory::Effect, TMultiBandDynamicSettings::Section,
                               "klsfiltermultibanddynamic.txr", {"Processing"}, false, true})
    {
    }
    // The compressor window's names of its presets; a missing one is empty.
    QStringList PresetNames() const override
    {
        TTxtRsc texts;
        texts.SetLanguage(GetProgramLanguage());
        texts.SetFileName(ProgramFolder() + QStringLiteral("MultiBandDynamicCompressorDialog.txr"));
        QStringList names;
        for (int k = 0; k < TMultiBandDynamicSettings::PresetCount; ++k) {
            const QString name = texts.GetText(QStringLiteral("Preset") + QString::number(k));
            // A text that starts with '?' counts as missing. It still takes its place in the list
            // as an empty string, so that the index stays equal to the preset number.
            names << (name.startsWith(QLatin1Char('?')) ? QString() : name);
        }
        return names;
    }
    // A section named after a preset ("<Section>.<preset>") means the preset.
    void Load(TCustomIniFile &Ini, const QString &Section, TMultiBandDynamicSettings &Settings) const override
    {
        const int preset = PresetOf(Section);
        if (preset >= 0) {
            // The ini file is not read in this case, and the other fields of Settings stay as the
            // caller passed them.
            Settings.Preset = preset;
            return;
        }
        Settings.Load(Ini, Section);
    }
    // A preset by its name, else a user profile or the current settings.
    QString LoadProfile(TFilterSetup &Setup, const QString &Profile) const override
    {
        const QString name = TFilterProfileStore::NormalizeProfileName(Profile);
        // PresetOf compares whole section names, so the profile name gets the section and a dot in
        // front. An empty name skips the search and goes to the base class.
        const int preset = name.isEmpty() ? -1 : PresetOf(Section() + QLatin1Char('.') + name);
        if (preset >= 0) {
            SettingsOf<TMultiBandDynamicSettings>(Setup).Preset = preset;
            // Gives the name as the text file spells it, which may differ in case from what was
            // asked for.
            return PresetNames()[preset];
        }
        return TFilterDescriptor::LoadProfile(Setup, Profile);
    }
    std::unique_ptr<TFilterJob> NewJob(const TMultiBandDynamicSettings &Settings) const override
    {
        return std::make_unique<TBlockFilterJob>(std::make_unique<TMultiBandEngine>(Settings));
    }
    std::unique_ptr<TRealTimeProcessor> NewRealTime(const TMultiBandDynamicSettings &Settings) const override
    {
        // Only the settings go in here; rate and stereo flag keep the compressor's defaults until
        // they are set on it, unlike in TMultiBandEngine::Start.
        auto compressor = std::make_unique<TMultiBandDynamicCompressor>();
        Settings.ApplyTo(*compressor);
        return compressor;
    }

private:
    // Returns the number of the preset whose "<Section>.<name>" equals Section, ignoring case, or
    // -1. The names are read anew on each call in the current program language, so a section that
    // matches in one language may not match in another.
    int PresetOf(const QString &Section) const
    {
        const QStringList names = PresetNames();
        for (int k = 0; k < names.size(); ++k)
            if (!names[k].isEmpty() &&
                Section.compare(this->Section() + QLatin1Char('.') + names[k], Qt::CaseInsensitive) == 0)
                return k;
        return -1;
    }
};

class TLimiterDescriptor final : public TFilterDescriptorOf<TLimiterSettings> {
public:
    TLimiterDescriptor()
        : TFilterDescriptorOf({"fiLimiter", TFilterCategory::Effect, TLimiterSettings::Section,
                               "klsfilterlimiter.txr", {"Processing"}, false, true})
    {
    }
    std::unique_ptr<TFilterJob> NewJob(const TLimiterSettings &Settings) const override
    {
        return ProcessorJob(NewRealTime(Settings));
    }
    std::unique_ptr<TRealTimeProcessor> NewRealTime(const TLimiterSettings &Settings) const override
    {
        // The limiter takes its settings in the constructor, so there is no separate step to apply
        // them.
        return std::make_unique<TLimiter>(Settings);
    }
};

// The built-in presets: the text key, then depth, slope, release and the
// automatic trigger (-1 keeps what the profile holds).
struct TDeEsserPresetRow {
    const char *Key;
    int Depth, Slope, Soft, AutoOffset;
};
const TDeEsserPresetRow DeEsserPresetRows[] = {
    {"PresetLight", 10, 6, -1, -1},  {"PresetLightSoft", 10, 6, 500, 0},   {"PresetMedium", 15, 9, -1, -1},
    {"PresetMediumSoft", 15, 9, 500, 0}, {"PresetStrong", 50, 12, -1, -1}, {"PresetStrongSoft", 50, 12, 500, 0}};

class TDeEsserDescriptor final : public TFilterDescriptorOf<TDeEsserSettings> {
public:
    TDeEsserDescriptor()
        : TFilterDescriptorOf({"fiDeEsser", TFilterCategory::Effect, TDeEsserSettings::Section,
                               "klsfilterdeesser.txr", {"Processing"}, false, true})
    {
        for (const TDeEsserPresetRow &p : DeEsserPresetRows) {
            // The keys are spelled as in the table of TDeEsserSettings and have to stay so.
            // "PresetLight" sets just Depth 10 and dBperOctave 6; "PresetLightSoft" adds Soft 500
            // and AutoOffset 0.
            TFilterPreset preset{p.Key, {{"Depth", QString::number(p.Depth)}, {"dBperOctave", QString::number(p.Slope)}}};
            if (p.Soft >= 0)
                preset.Values.push_back({"Soft", QString::number(p.Soft)});
            if (p.AutoOffset >= 0)
                preset.Values.push_back({"AutoOffset", QString::number(p.AutoOffset)});
            FPresets.push_back(std::move(preset));
        }
    }
    std::span<const TFilterPreset> Presets() const override { return FPresets; }
    std::unique_ptr<TFilterJob> NewJob(const TDeEsserSettings &Settings) const override
    {
        return NewDeEsserJob(Settings, false);
    }
    std::unique_ptr<TRealTimeProcessor> NewRealTime(const TDeEsserSettings &Settings) const override
    {
        auto deEsser = std::make_unique<TDeEsserStereo>();
        Settings.ApplyTo(*deEsser);
        return deEsser;
    }

private:
    // Filled in the constructor and not changed afterwards, since Presets hands out a span that
    // points into it.
    std::vector<TFilterPreset> FPresets;
};

} // namespace

std::unique_ptr<TFilterJob> NewDeEsserJob(const TDeEsserSettings &Settings, bool ByPass)
{
    auto deEsser = std::make_unique<TDeEsserStereo>();
    Settings.ApplyTo(*deEsser);
    // ApplyTo does not touch the bypass, so it is set here on its own.
    deEsser->SetBypass(ByPass);
    return ProcessorJob(std::move(deEsser));
}

const TFilterDescriptorOf<TDynamicSettings> &DynamicFilterDescriptor()
{
    // Built on the first call, once even if several threads call together, and alive until the
    // program ends, so callers may keep the reference.
    static const TDynamicDescriptor descriptor;
    return descriptor;
}

const TFilterDescriptorOf<TMultiBandDynamicSettings> &MultiBandDynamicFilterDescriptor()
{
    static const TMultiBandDescriptor descriptor;
    return descriptor;
}

const TFilterDescriptorOf<TLimiterSettings> &LimiterFilterDescriptor()
{
    static const TLimiterDescriptor descriptor;
    return descriptor;
}

const TFilterDescriptorOf<TDeEsserSettings> &DeEsserFilterDescriptor()
{
    static const TDeEsserDescriptor descriptor;
    return descriptor;
}
