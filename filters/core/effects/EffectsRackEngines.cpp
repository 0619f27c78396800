/*
 * Builds the processor of a rack place from stored settings, going from the place to its ini
 * section and filter descriptor, then through a loaded setup to the engine.
 */
#include "filters/core/effects/EffectsRackEngines.h"

#include "filters/core/effects/EffectsChain.h"
#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterRegistry.h"
#include "filters/core/framework/RealTimeProcessor.h"

#include <QString>

std::unique_ptr<TRealTimeProcessor> CreateEffectsRackEngine(int Index, TCustomIniFile &Ini, int Rate)
{
    const char *section = TEffectsChain::Section(Index);
    if (!section)
        return nullptr;
    const TFilterDescriptor *descriptor = FindFilterDescriptor(RackPlaceFilterId(Index));
    if (!descriptor)
        return nullptr;
    const std::unique_ptr<TFilterSetup> setup = descriptor->NewSetup();
    setup->Load(Ini, QString::fromLatin1(section));
    // The setup is destroyed on return, so the engine must not refer back to it.
    std::unique_ptr<TRealTimeProcessor> engine = setup->NewRealTime();
    if (engine)
        engine->SetFrequency(Rate);
    return engine;
}

int EffectsRackPlaceOf(const QString &FilterId)
{
    return FilterRackPlace(FilterId);
}
