#pragma once
// The rumble filter's dialog: the frequency below which everything is cut
// (5 to 300 Hz) with profiles, and the run over the selection.

#include "filters/forms/framework/KlsFilterForm.h"

class TFilterSettingsPanel;
struct TRumbleFilterSettings;

class TRumbleFilterForm : public TFilterForm {
    Q_OBJECT
public:
    explicit TRumbleFilterForm(QWidget *Owner = nullptr);

    QWidget *CfgPanel = nullptr;
    QLabel *lblLoFrequency = nullptr;
    TVclxSpinEdit *sedLoFrequency = nullptr;
    TFilterSettingsPanel *SettingsPanel = nullptr;

    QString ProcessingText;

    // The settings the form edits.
    TRumbleFilterSettings &Settings();
    bool Configure() override;

protected:
    void FormCreate() override;
    void SettingsToControls() override;
    void ControlsToSettings() override;
};
