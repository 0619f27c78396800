/*
 * Builds one engine for a place in the effects chain, filled from that place's ini section and set
 * to the stream's rate. The index is first turned into a section name, then the switch picks the
 * engine type and its way of loading. Engines with a separate settings record share the
 * withSettings template, while the dynamic processors read the ini themselves. The caller owns the
 * result and must be ready for null.
 */
#include "filters/effects/EffectsRackEngines.h"

#include "filters/dynamics/DynamicProcessor.h"
#include "filters/dynamics/MultiBandDynamicCompressor.h"
#include "filters/effects/Echo.h"
#include "filters/effects/EffectsChain.h"
#include "filters/effects/Reverb.h"
#include "filters/effects/StereoExpander.h"
#include "filters/effects/VibratoTremolo.h"
#include "filters/equalizers/Equalizer.h"
#include "filters/equalizers/Equalizer10.h"
#include "filters/restoration/FFTDNRRealTime.h"

#include <QString>

namespace {

// An engine whose settings record loads itself.
template <class TEngine, class TSettings>
std::unique_ptr<TRealTimeProcessor> withSettings(TCustomIniFile &Ini, const QString &Section)
{
    // The record is only a carrier: it is filled from the ini, handed to the engine and dropped on
    // return. TSettings must offer Load, and TEngine must offer SetSettings and derive from
    // TRealTimeProcessor for the returned pointer to convert.
    TSettings settings;
    settings.Load(Ini, Section);
    auto engine = std::make_unique<TEngine>();
    engine->SetSettings(settings);
    return engine;
}

} // namespace

std::unique_ptr<TRealTimeProcessor> CreateEffectsRackEngine(int Index, TCustomIniFile &Ini, int Rate)
{
    const char *name = TEffectsChain::Section(Index);
    if (!name)
        return nullptr;
    const QString section = QString::fromLatin1(name);
    std::unique_ptr<TRealTimeProcessor> engine;
    switch (Index) {
    case TEffectsChain::Equalizer10:
        engine = withSettings<TEqualizer10, TEqualizer10Settings>(Ini, section);
        break;
    case TEffectsChain::Equalizer: {
        // Does not go through withSettings because its record loads in two steps: the mode, which
        // is read without the section name, and then the curve, which needs both the section and
        // the rate.
        TEqualizerSettings settings;
        settings.LoadMode(Ini);
        settings.LoadCurve(Ini, section, Rate);
        auto e = std::make_unique<TEqualizer>();
        e->SetSettings(settings);
        engine = std::move(e);
        break;
    }
    case TEffectsChain::Reverb:
        engine = withSettings<TReverbProcessor, TReverbSettings>(Ini, section);
        break;
    case TEffectsChain::Echo:
        engine = withSettings<TEchoProcessor, TEchoSettings>(Ini, section);
        break;
    case TEffectsChain::StereoExpander:
        engine = withSettings<TStereoExpander, TStereoExpanderSettings>(Ini, section);
        break;
    case TEffectsChain::VibratoTremolo:
        engine = withSettings<TVibratoTremolo, TVibratoTremoloSettings>(Ini, section);
        break;
    case TEffectsChain::Dynamic: {
        auto e = std::make_unique<TDynamicProcessor>();
        e->LoadSettings(Ini, section);
        engine = std::move(e);
        break;
    }
    case TEffectsChain::MultiBandDynamic: {
        auto e = std::make_unique<TMultiBandDynamicCompressor>();
        e->LoadSettings(Ini, section, false);
        engine = std::move(e);
        break;
    }
    case TEffectsChain::FFTDNRFilter: {
        TFFTDNRFilterSettings settings;
        settings.Load(Ini, section);
        auto e = std::make_unique<TFFTDNRRealTime>();
        e->SetSettings(settings);
        engine = std::move(e);
        break;
    }
    // A place can have a section name and still end here, as the limiter and the de-esser do.
    // Returning at once also keeps the SetFrequency call below from running on a null engine.
    default:
        return nullptr;
    }
    // Common to every case, so a new case only has to create its engine and load the settings.
    engine->SetFrequency(Rate);
    return engine;
}
