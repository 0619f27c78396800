#pragma once
// The graphic equalizer as an offline filter (filter id "fiEqu").

#include "filters/equalizers/forms/EqualizerFilterForm.h"
#include "filters/equalizers/forms/KlsEqualizer.h"

class TEqualizerFilter final : public TEqualizerFilterOf<TEqualizerForm> {
    Q_OBJECT
public:
    explicit TEqualizerFilter(QWidget *Owner = nullptr);
};
