#include "filters/equalizers/forms/KlsFilterEqualizer.h"

TEqualizerFilter::TEqualizerFilter(QWidget *Owner)
    : TEqualizerFilterOf(Owner)
{
    setObjectName(QStringLiteral("EqualizerFilter"));
    setWindowTitle(QStringLiteral("#Caption"));
    FormCreate();
}
