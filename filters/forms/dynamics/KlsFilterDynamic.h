#pragma once
// The dynamics processor as an offline filter: the settings of a profile
// (or the current ones) run over the selection, the output written back by
// the look-ahead so the selection is not shifted.

#include "filters/forms/framework/ProcessorFilterForm.h"

class TKlsDynamicFilterForm : public TProcessorFilterForm {
    Q_OBJECT
public:
    explicit TKlsDynamicFilterForm(QWidget *Owner = nullptr);

protected:
    std::unique_ptr<TProcessorForm> NewWindow() override;
};
