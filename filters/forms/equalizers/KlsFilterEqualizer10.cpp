/*
 * Passes the 10-band equalizer's descriptor to the shared filter form, names the window and runs
 * FormCreate.
 */
#include "filters/forms/equalizers/KlsFilterEqualizer10.h"

#include "filters/core/equalizers/EqualizerFilters.h"

TEqualizerFilter10::TEqualizerFilter10(QWidget *Owner)
    : TEqualizerFilterOf(Owner, Equalizer10FilterDescriptor())
{
    setObjectName(QStringLiteral("EqualizerFilter10"));
    setWindowTitle(QStringLiteral("#Caption"));
    FormCreate();
}
