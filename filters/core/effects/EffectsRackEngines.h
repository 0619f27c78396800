#pragma once
// The engines of the effects rack's places, each made by its filter's
// descriptor with the settings of the place's section of the program ini.
// The rack runs them with no window; a place's window is made only when the
// user opens its set-up.

#include <memory>

class QString;
class TCustomIniFile;
class TRealTimeProcessor;

// The engine of place Index (TEffectsChain's order) with its settings from
// Ini, prepared for Rate; null for unknown indexes.
std::unique_ptr<TRealTimeProcessor> CreateEffectsRackEngine(int Index, TCustomIniFile &Ini, int Rate);
// The place (TEffectsChain's order) whose engine the filter FilterId is;
// -1 for a filter the rack does not run.
int EffectsRackPlaceOf(const QString &FilterId);
