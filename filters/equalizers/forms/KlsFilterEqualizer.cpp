/*
 * Sets up the filter window with its descriptor and calls FormCreate last, after name and title
 * are set.
 */
#include "filters/equalizers/forms/KlsFilterEqualizer.h"

#include "filters/equalizers/EqualizerFilters.h"

TEqualizerFilter::TEqualizerFilter(QWidget *Owner)
    : TEqualizerFilterOf(Owner, EqualizerFilterDescriptor())
{
    setObjectName(QStringLiteral("EqualizerFilter"));
    setWindowTitle(QStringLiteral("#Caption"));
    FormCreate();
}
