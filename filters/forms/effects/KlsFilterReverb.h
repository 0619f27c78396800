#pragma once
// The reverb as an offline filter: the settings of a profile (or the
// current ones) run over the selection, each block written back where it
// was read; a stereo document needs both channels selected.

#include "filters/forms/framework/ProcessorFilterForm.h"

class TKlsReverbFilterForm : public TProcessorFilterForm {
    Q_OBJECT
public:
    explicit TKlsReverbFilterForm(QWidget *Owner = nullptr);

protected:
    std::unique_ptr<TProcessorForm> NewWindow() override;
};
