#include "filters/equalizers/forms/KlsFilterEqualizer10.h"

TEqualizerFilter10::TEqualizerFilter10(QWidget *Owner)
    : TEqualizerFilterOf(Owner)
{
    setObjectName(QStringLiteral("EqualizerFilter10"));
    setWindowTitle(QStringLiteral("#Caption"));
    FormCreate();
}
