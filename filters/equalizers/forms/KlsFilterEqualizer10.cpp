/*
 * Wraps TEqualizer10Form as a filter through its descriptor, with FormCreate last, after name and
 * title are set.
 */
#include "filters/equalizers/forms/KlsFilterEqualizer10.h"

#include "filters/equalizers/EqualizerFilters.h"

TEqualizerFilter10::TEqualizerFilter10(QWidget *Owner)
    : TEqualizerFilterOf(Owner, Equalizer10FilterDescriptor())
{
    setObjectName(QStringLiteral("EqualizerFilter10"));
    setWindowTitle(QStringLiteral("#Caption"));
    FormCreate();
}
