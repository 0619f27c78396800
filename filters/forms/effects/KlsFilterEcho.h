#pragma once
// The echo as an offline filter: the settings of a profile (or the current
// ones) run over the selection; a stereo document needs both channels
// selected.

#include "filters/forms/framework/ProcessorFilterForm.h"

class TKlsEchoFilterForm : public TProcessorFilterForm {
    Q_OBJECT
public:
    explicit TKlsEchoFilterForm(QWidget *Owner = nullptr);

protected:
    std::unique_ptr<TProcessorForm> NewWindow() override;
};
