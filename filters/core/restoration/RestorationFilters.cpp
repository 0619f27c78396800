/*
 * Ties each restoration filter's settings type to its texts, its presets and the job that runs it.
 * A caller takes a descriptor by reference from one of the accessor functions, may offer its
 * presets, and passes settings to NewJob, which builds a new job from them. Engines that read
 * around their position go into a range job, those that work block by block into TBlockFilterJob,
 * and the FFT noise filter has a job class of its own. The descriptor classes here hold nothing
 * that changes during a run, so one instance of each is enough.
 */
#include "filters/core/restoration/RestorationFilters.h"

#include "filters/core/restoration/ClickFilterEngine.h"
#include "filters/core/restoration/DCOffsetEngine.h"
#include "filters/core/restoration/DNRFilterSettings.h"
#include "filters/core/restoration/FFTDNRRealTime.h"
#include "filters/core/restoration/FFTNoiseFilterJob.h"
#include "filters/core/restoration/GapFilterEngine.h"
#include "filters/core/restoration/RangeFilterJob.h"
#include "filters/core/restoration/Wavdnr.h"

#include <iterator>

namespace {

class TClickDescriptor final : public TFilterDescriptorOf<TClickFilterSettings> {
public:
    // The last two texts are the job's status lines. A run reports its stage as a number and each
    // engine numbers its own stages, so their order has to follow the engine's numbering.
    TClickDescriptor()
        : TFilterDescriptorOf({"fiClickPop", TFilterCategory::Repair, TClickFilterSettings::Section,
                               "klsfilterclick.txr",
                               {"RemovingClicks", "ExtractingClicks"}})
    {
        // The presets are kept as typed values in ClickFilterPresets and become key and value
        // pairs here. The keys are plain strings, so the compiler does not notice when one no
        // longer matches its setting.
        for (const TClickFilterPreset &p : ClickFilterPresets)
            FPresets.push_back({p.Name,
                                {{"ClickDetect", p.ClickDetect},
                                 {"ClickLevel", p.ClickLevel},
                                 {"PopDetect", p.PopDetect},
                                 {"PopLevel", p.PopLevel}}});
    }
    // The span only views FPresets, so it is valid as long as the descriptor lives.
    std::span<const TFilterPreset> Presets() const override { return FPresets; }
    std::unique_ptr<TFilterJob> NewJob(const TClickFilterSettings &Settings) const override
    {
        // The range job passes the settings to its engine in its constructor, before any run, and
        // a cancelled run leaves in the store what it had written.
        return std::make_unique<TRangeFilterJob<TClickFilterEngine>>(Settings);
    }

private:
    // Filled in the constructor and left alone afterwards; a later change could invalidate spans
    // already handed out.
    std::vector<TFilterPreset> FPresets;
};

class TGapDescriptor final : public TFilterDescriptorOf<TGapFilterSettings> {
public:
    // A run reports the channel it works on as its stage.
    TGapDescriptor()
        : TFilterDescriptorOf({"fiGap", TFilterCategory::Repair, TGapFilterSettings::Section, "klsfiltergap.txr",
                               {"processing1", "processing2"}})
    {
    }
    std::unique_ptr<TFilterJob> NewJob(const TGapFilterSettings &Settings) const override
    {
        return std::make_unique<TRangeFilterJob<TGapFilterEngine>>(Settings);
    }
};

// The mean is taken per channel, but a stereo document is only ever freed of
// its offset as a whole.
class TDCOffsetDescriptor final : public TFilterDescriptorOf<TDCOffsetSettings> {
public:
    TDCOffsetDescriptor()
        : TFilterDescriptorOf({"fiDCOffs", TFilterCategory::Repair, TDCOffsetSettings::Section,
                               "klsfilterdcoffset.txr", {"Processing"}, true})
    {
    }
    std::unique_ptr<TFilterJob> NewJob(const TDCOffsetSettings &Settings) const override
    {
        // This engine takes its settings in the constructor, so it can be handed over in one step;
        // the job owns it from then on.
        return std::make_unique<TBlockFilterJob>(std::make_unique<TDCOffsetEngine>(Settings));
    }
};

// Values are text, and each preset names only the keys it sets: the first has 13, the other two
// five each. All three set DynamicFloor, DynamicFloorEnabled and ProfileHiFrequency, so these do
// not carry over from one preset to the next; Lowpass, for example, is set by the first alone.
const TFilterPreset FFTNoisePresets[] = {
    {"PresetGrammophone",
     {{"Lowpass", "8"},
      {"NoiseLimitEnabled", "1"},
      {"NoiseLimit", "-10"},
      {"AvgNoiseProfile", "10"},
      {"NoChangeLoFrequencyEnabled", "1"},
      {"NoChangeLoFrequency", "500"},
      {"InterpolationFrequency", "1500"},
      {"ProfileLoFrequency", "2000"},
      {"ProfileHiFrequency", "6000"},
      {"DynamicFloor", "3"},
      {"DynamicFloorEnabled", "1"},
      {"Rumbling", "1"},
      {"RumblingFrequency", "150"}}},
    {"PresetVinyl",
     {{"DynamicFloor", "0"},
      {"DynamicFloorEnabled", "0"},
      {"ProfileHiFrequency", "15000"},
      {"Rumbling", "1"},
      {"RumblingFrequency", "30"}}},
    {"PresetTape",
     {{"NoiseLimitEnabled", "1"},
      {"NoiseLimit", "-25"},
      {"DynamicFloor", "3"},
      {"DynamicFloorEnabled", "1"},
      {"ProfileHiFrequency", "10000"}}},
};

class TFFTNoiseDescriptor final : public TFilterDescriptorOf<TFFTNoiseFilterSettings> {
public:
    // Seven stages, and the position in this list is what links a text to a stage number;
    // inserting one in the middle shifts those after it.
    TFFTNoiseDescriptor()
        : TFilterDescriptorOf({"fiFFTNoise", TFilterCategory::Noise, TFFTNoiseFilterSettings::Section,
                               "klsfilterfftnoise.txr",
                               {"ProgressVolume", "ProgressRandom", "ProgressOptimize", "ProgressNoise",
                                "ProgressProfile", "ProgressReduce", "ProgressExtract"}})
    {
    }
    std::span<const TFilterPreset> Presets() const override { return FFTNoisePresets; }
    std::unique_ptr<TFilterJob> NewJob(const TFFTNoiseFilterSettings &Settings) const override
    {
        return std::make_unique<TFFTNoiseFilterJob>(Settings);
    }
};

class TFFTDNRDescriptor final : public TFilterDescriptorOf<TFFTDNRFilterSettings> {
public:
    // The one descriptor here that sets the last flag, and also the one that overrides
    // NewRealTime.
    TFFTDNRDescriptor()
        : TFilterDescriptorOf({"fiFFTDNR", TFilterCategory::Noise, TFFTDNRFilterSettings::Section,
                               "klsfilterfftdnr.txr",
                               {"Processing"}, false, true})
    {
    }
    std::unique_ptr<TFilterJob> NewJob(const TFFTDNRFilterSettings &Settings) const override
    {
        // A job made through the descriptor always filters; bypass can only be had by calling
        // NewFFTDNRJob directly.
        return NewFFTDNRJob(Settings, false);
    }
    std::unique_ptr<TRealTimeProcessor> NewRealTime(const TFFTDNRFilterSettings &Settings) const override
    {
        // Held by its concrete type until the settings are in, then converted to the base pointer
        // on return.
        auto processor = std::make_unique<TFFTDNRRealTime>();
        processor->SetSettings(Settings);
        return processor;
    }
};

class TDNRDescriptor final : public TFilterDescriptorOf<TDNRFilterSettings> {
public:
    TDNRDescriptor()
        : TFilterDescriptorOf({"fiDNR", TFilterCategory::Noise, TDNRFilterSettings::Section, "klsfilterdnr.txr",
                               {"Processing"}})
    {
    }
    std::unique_ptr<TFilterJob> NewJob(const TDNRFilterSettings &Settings) const override
    {
        // The engine only stores the settings here. It normalizes a copy of them when the run
        // starts, so values out of range may be passed in.
        auto engine = std::make_unique<TDNREngine>();
        engine->SetSettings(Settings);
        return std::make_unique<TBlockFilterJob>(std::move(engine));
    }
};

} // namespace

// ByPass is a member of the concrete engine, so it has to be set before the engine moves into the
// job, which sees only the base type.
std::unique_ptr<TFilterJob> NewFFTDNRJob(const TFFTDNRFilterSettings &Settings, bool ByPass)
{
    auto engine = std::make_unique<TFFTDNRFilter>();
    engine->SetSettings(Settings);
    engine->ByPass = ByPass;
    return std::make_unique<TBlockFilterJob>(std::move(engine));
}

// The descriptor is built on the first call and lives until the program ends, so callers may keep
// the reference. Returning the base type lets the concrete class stay private to the unnamed
// namespace. The other accessors work the same way.
const TFilterDescriptorOf<TClickFilterSettings> &ClickFilterDescriptor()
{
    static const TClickDescriptor descriptor;
    return descriptor;
}

const TFilterDescriptorOf<TGapFilterSettings> &GapFilterDescriptor()
{
    static const TGapDescriptor descriptor;
    return descriptor;
}

const TFilterDescriptorOf<TDCOffsetSettings> &DCOffsetFilterDescriptor()
{
    static const TDCOffsetDescriptor descriptor;
    return descriptor;
}

const TFilterDescriptorOf<TFFTNoiseFilterSettings> &FFTNoiseFilterDescriptor()
{
    static const TFFTNoiseDescriptor descriptor;
    return descriptor;
}

const TFilterDescriptorOf<TFFTDNRFilterSettings> &FFTDNRFilterDescriptor()
{
    static const TFFTDNRDescriptor descriptor;
    return descriptor;
}

const TFilterDescriptorOf<TDNRFilterSettings> &DNRFilterDescriptor()
{
    static const TDNRDescriptor descriptor;
    return descriptor;
}
