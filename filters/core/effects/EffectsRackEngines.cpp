#include "filters/core/effects/EffectsRackEngines.h"

#include "filters/core/effects/EffectsChain.h"
#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterRegistry.h"
#include "filters/core/framework/RealTimeProcessor.h"

#include <QString>

namespace {

// The built-in filter of each place, in TEffectsChain's order.
constexpr const char *PlaceFilters[TEffectsChain::ItemCount] = {
    "fiEqu10", "fiEqu", "fiReverb", "fiEcho", "fiStereoExpander", "fiVibratoTremolo", "fiDynamic",
    "fiMultiBandDynamic", "fiLimiter", "fiDeEsser", "fiFFTDNR",
};

} // namespace

std::unique_ptr<TRealTimeProcessor> CreateEffectsRackEngine(int Index, TCustomIniFile &Ini, int Rate)
{
    const char *section = TEffectsChain::Section(Index);
    if (!section || !PlaceFilters[Index])
        return nullptr;
    const TFilterDescriptor *descriptor = FindFilterDescriptor(QLatin1String(PlaceFilters[Index]));
    if (!descriptor)
        return nullptr;
    const std::unique_ptr<TFilterSetup> setup = descriptor->NewSetup();
    setup->Load(Ini, QString::fromLatin1(section));
    std::unique_ptr<TRealTimeProcessor> engine = setup->NewRealTime();
    if (engine)
        engine->SetFrequency(Rate);
    return engine;
}

int EffectsRackPlaceOf(const QString &FilterId)
{
    for (int i = 0; i < TEffectsChain::ItemCount; ++i)
        if (FilterId == QLatin1String(PlaceFilters[i]))
            return i;
    return -1;
}
