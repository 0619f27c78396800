#pragma once
// The DC offset filter's dialog: its settings (the corner frequency, 5 to
// 100 Hz) with profiles, and the run over the selection, which needs both
// channels of a stereo document.

#include "filters/forms/framework/KlsFilterForm.h"

class TFilterSettingsPanel;
class TVclxSpinEdit;
struct TDCOffsetSettings;

class TDCOffsetFilter : public TFilterForm {
    Q_OBJECT
public:
    explicit TDCOffsetFilter(QWidget *Owner = nullptr);

    QWidget *CfgPanel = nullptr;
    QLabel *lblFrequency = nullptr;
    QLabel *lblHz = nullptr;
    TVclxSpinEdit *sedFrequency = nullptr;
    TFilterSettingsPanel *SettingsPanel = nullptr;

    QString ProcessingText;

    // The settings the form edits.
    TDCOffsetSettings &Settings();
    bool Configure() override;

protected:
    void FormCreate() override;
    void SettingsToControls() override;
    void ControlsToSettings() override;
};
