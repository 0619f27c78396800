/*
 * Resets burn settings by assigning a freshly constructed TBurnSettings over them.
 */
#include "cdburner/core/CDBurnTypes.h"

void SetDefaultBurnSettings(TBurnSettings &Settings) { Settings = TBurnSettings(); }
