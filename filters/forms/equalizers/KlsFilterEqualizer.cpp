/*
 * Passes the equalizer's descriptor to the shared filter form, names the window and then runs
 * FormCreate.
 */
#include "filters/forms/equalizers/KlsFilterEqualizer.h"

#include "filters/core/equalizers/EqualizerFilters.h"

TEqualizerFilter::TEqualizerFilter(QWidget *Owner)
    : TEqualizerFilterOf(Owner, EqualizerFilterDescriptor())
{
    setObjectName(QStringLiteral("EqualizerFilter"));
    setWindowTitle(QStringLiteral("#Caption"));
    FormCreate();
}
