/*
 * Puts a settings record back to the defaults of TBurnSettings.
 */
#include "cdengine/core/CDBurnTypes.h"

void SetDefaultBurnSettings(TBurnSettings &Settings) { Settings = TBurnSettings(); }
