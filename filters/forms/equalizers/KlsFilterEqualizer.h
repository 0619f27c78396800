#pragma once
// The graphic equalizer as an offline filter (filter id "fiEqu").

#include "filters/forms/equalizers/EqualizerFilterForm.h"
#include "filters/forms/equalizers/KlsEqualizer.h"

class TEqualizerFilter final : public TEqualizerFilterOf<TEqualizerForm> {
    Q_OBJECT
public:
    explicit TEqualizerFilter(QWidget *Owner = nullptr);
};
