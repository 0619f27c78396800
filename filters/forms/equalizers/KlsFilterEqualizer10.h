#pragma once
// The 10-band equalizer as an offline filter (filter id "fiEqu10").

#include "filters/forms/equalizers/EqualizerFilterForm.h"
#include "filters/forms/equalizers/KlsEqualizer10.h"

class TEqualizerFilter10 final : public TEqualizerFilterOf<TEqualizer10Form> {
    Q_OBJECT
public:
    explicit TEqualizerFilter10(QWidget *Owner = nullptr);
};
