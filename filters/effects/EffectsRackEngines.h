#pragma once
// The engines of the effects rack's places whose settings an engine reads
// itself, each made by its filter's descriptor with the settings of the
// place's section of the program ini. The rack runs them where the effect's
// window does not carry its own processor.

#include <memory>

class TCustomIniFile;
class TRealTimeProcessor;

// The engine of place Index (TEffectsChain's order) with its settings from
// Ini, prepared for Rate; null for the limiter and the de-esser (only their
// windows read their settings) and for unknown indexes.
std::unique_ptr<TRealTimeProcessor> CreateEffectsRackEngine(int Index, TCustomIniFile &Ini, int Rate);
