/*
 * Ties four effects to the filter framework: a descriptor per effect turns a settings value into
 * either an offline job or a real-time processor. Both ways begin in EffectWith, so the same
 * settings configure the effect whether it plays live or is applied to a document. The offline way
 * then wraps the effect in an engine and the engine in a block job, ownership moving inwards with
 * each step. The descriptors are built on first request and shared by reference.
 */
#include "filters/core/effects/EffectFilters.h"

#include "filters/core/effects/Echo.h"
#include "filters/core/effects/EffectFilterEngine.h"
#include "filters/core/effects/Reverb.h"
#include "filters/core/effects/StereoExpander.h"
#include "filters/core/effects/VibratoTremolo.h"
#include "filters/core/framework/FilterJob.h"
#include "filters/core/framework/RealTimeProcessor.h"

namespace {

// Applies the settings to a newly made effect. The stream's rate and stereo flag are left to
// whoever runs it, as TEffectFilterEngine::Start does offline.
template <class TEffect, class TSettings>
std::unique_ptr<TEffect> EffectWith(const TSettings &Settings)
{
    auto effect = std::make_unique<TEffect>();
    effect->SetSettings(Settings);
    return effect;
}

// The effect run offline with its channel choice; Align: its latency taken
// back.
template <class TEffect, class TSettings>
std::unique_ptr<TFilterJob> EffectJob(const TSettings &Settings, bool Align)
{
    // This engine turns the format's channel choice into a range for the effect: left only gives
    // 0..0, right only 1..1, and neither the empty range 1..0.
    return std::make_unique<TBlockFilterJob>(
        std::make_unique<TEffectFilterEngine>(EffectWith<TEffect>(Settings), Align));
}

// The effect run offline on the whole frame; Align as above.
template <class TEffect, class TSettings>
std::unique_ptr<TFilterJob> ProcessorJob(const TSettings &Settings, bool Align)
{
    return std::make_unique<TBlockFilterJob>(
        std::make_unique<TRealTimeFilterEngine>(EffectWith<TEffect>(Settings), Align));
}

class TStereoExpanderDescriptor final : public TFilterDescriptorOf<TStereoExpanderSettings> {
public:
    TStereoExpanderDescriptor()
        : TFilterDescriptorOf({"fiStereoExpander", TFilterCategory::Effect, TStereoExpanderSettings::Section,
                               "klsfilterstereoexpander.txr", {"Processing"}, true, true, true})
    {
    }
    std::unique_ptr<TFilterJob> NewJob(const TStereoExpanderSettings &Settings) const override
    {
        // With true the engine reports the effect's own delay, so that the runner can shift the
        // result back by it.
        return EffectJob<TStereoExpander>(Settings, true);
    }
    std::unique_ptr<TRealTimeProcessor> NewRealTime(const TStereoExpanderSettings &Settings) const override
    {
        // The caller owns the bare effect. Its delay stays in the sound and can be asked for
        // through GetSampleDelay.
        return EffectWith<TStereoExpander>(Settings);
    }
};

// The built-in presets: the text key, then the keys that differ from the
// defaults (-1 keeps a default).
struct TVibratoPresetRow {
    const char *Key;
    // Vibrato and Tremolo take 0 or 1, so 0 is a real value and only a negative one can mean the
    // default. The tremolo period has no column, as no preset changes it.
    int Vibrato, VibratoDepth, VibratoPeriod, Tremolo, TremoloDepth;
};
const TVibratoPresetRow VibratoPresetRows[] = {
    {"PresetVibratoSmall", 1, 10, -1, 0, -1},
    {"PresetVibratoMedium", 1, 20, -1, 0, -1},
    {"PresetVibratoBig", 1, 30, -1, 0, -1},
    {"PresetVibratoCrazy", 1, 200, 100, 0, -1},
    {"PresetVibratoTremoloSmall", 1, 10, -1, 1, 25},
    {"PresetVibratoTremoloBig", 1, 30, -1, 1, 80},
    {"PresetVibratoTremoloMedium", 1, 20, -1, 1, 50},
    {"PresetTremoloSmall", 0, -1, -1, 1, 25},
    {"PresetTremoloMedium", 0, -1, -1, 1, 50},
    {"PresetTremoloBig", 0, -1, -1, 1, 80},
};

class TVibratoTremoloDescriptor final : public TFilterDescriptorOf<TVibratoTremoloSettings> {
public:
    TVibratoTremoloDescriptor()
        : TFilterDescriptorOf({"fiVibratoTremolo", TFilterCategory::Effect, TVibratoTremoloSettings::Section,
                               "klsfiltervibratotremolo.txr", {"Processing"}, false, true})
    {
        // Every key of a preset is set: a preset never mixes with stored values.
        const TVibratoTremoloSettings d;
        // PresetVibratoCrazy becomes Vibrato 1, depth 200, period 100 and Tremolo 0, with the
        // tremolo depth and period taken from the default settings.
        for (const TVibratoPresetRow &p : VibratoPresetRows) {
            const auto value = [](int V, int Default) { return QString::number(V < 0 ? Default : V); };
            FPresets.push_back({p.Key,
                                {{"Vibrato", value(p.Vibrato, d.Vibrato)},
                                 {"VibratoDepth", value(p.VibratoDepth, d.VibratoDepth)},
                                 {"VibratoPeriod", value(p.VibratoPeriod, d.VibratoPeriod)},
                                 {"Tremolo", value(p.Tremolo, d.Tremolo)},
                                 {"TremoloDepth", value(p.TremoloDepth, d.TremoloDepth)},
                                 {"TremoloPeriod", value(-1, d.TremoloPeriod)}}});
        }
    }
    // A view of the member vector, which is filled in the constructor and must not change later,
    // or spans already handed out would dangle.
    std::span<const TFilterPreset> Presets() const override { return FPresets; }
    std::unique_ptr<TFilterJob> NewJob(const TVibratoTremoloSettings &Settings) const override
    {
        return EffectJob<TVibratoTremolo>(Settings, true);
    }
    std::unique_ptr<TRealTimeProcessor> NewRealTime(const TVibratoTremoloSettings &Settings) const override
    {
        return EffectWith<TVibratoTremolo>(Settings);
    }

private:
    std::vector<TFilterPreset> FPresets;
};

// The echo and the reverb run offline over both channels of a stereo
// document; each block goes back where it was read (the dry part is not
// delayed).
class TEchoDescriptor final : public TFilterDescriptorOf<TEchoSettings> {
public:
    TEchoDescriptor()
        : TFilterDescriptorOf({"fiEcho", TFilterCategory::Effect, TEchoSettings::Section, "klsfilterecho.txr",
                               {"Processing"}, true, true})
    {
    }
    std::unique_ptr<TFilterJob> NewJob(const TEchoSettings &Settings) const override
    {
        // The echo's ProcessStereo does not look at a channel range, so the engine without one
        // fits.
        return ProcessorJob<TEchoProcessor>(Settings, false);
    }
    std::unique_ptr<TRealTimeProcessor> NewRealTime(const TEchoSettings &Settings) const override
    {
        return EffectWith<TEchoProcessor>(Settings);
    }
};

class TReverbDescriptor final : public TFilterDescriptorOf<TReverbSettings> {
public:
    TReverbDescriptor()
        : TFilterDescriptorOf({"fiReverb", TFilterCategory::Effect, TReverbSettings::Section, "klsfilterreverb.txr",
                               {"Processing"}, true, true})
    {
    }
    std::unique_ptr<TFilterJob> NewJob(const TReverbSettings &Settings) const override
    {
        // The reverb does report a delay, but its dry part has none; taking the delay back would
        // move the dry sound too early by that much.
        return ProcessorJob<TReverbProcessor>(Settings, false);
    }
    std::unique_ptr<TRealTimeProcessor> NewRealTime(const TReverbSettings &Settings) const override
    {
        return EffectWith<TReverbProcessor>(Settings);
    }
};

} // namespace

const TFilterDescriptorOf<TStereoExpanderSettings> &StereoExpanderFilterDescriptor()
{
    // A local static is built on the first call, once even if several threads arrive together, and
    // lives until the program ends, so callers may keep the reference.
    static const TStereoExpanderDescriptor descriptor;
    return descriptor;
}

const TFilterDescriptorOf<TVibratoTremoloSettings> &VibratoTremoloFilterDescriptor()
{
    // The preset list is built here too, on the first call.
    static const TVibratoTremoloDescriptor descriptor;
    return descriptor;
}

const TFilterDescriptorOf<TEchoSettings> &EchoFilterDescriptor()
{
    static const TEchoDescriptor descriptor;
    return descriptor;
}

const TFilterDescriptorOf<TReverbSettings> &ReverbFilterDescriptor()
{
    static const TReverbDescriptor descriptor;
    return descriptor;
}
