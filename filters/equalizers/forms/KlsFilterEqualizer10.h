#pragma once
// The 10-band equalizer as an offline filter (filter id "fiEqu10").

#include "filters/equalizers/forms/EqualizerFilterForm.h"
#include "filters/equalizers/forms/KlsEqualizer10.h"

class TEqualizerFilter10 final : public TEqualizerFilterOf<TEqualizer10Form> {
    Q_OBJECT
public:
    explicit TEqualizerFilter10(QWidget *Owner = nullptr);
};
