#pragma once
// The dynamic noise reduction's dialog: the low-pass degree, the trigger
// level that opens it, its attack and release, with profiles, and the run
// over the selection.

#include "filters/forms/framework/KlsFilterForm.h"

class TFilterSettingsPanel;
class TVclxSpinEditDouble;
struct TDNRFilterSettings;

class TDNRFilter : public TFilterForm {
    Q_OBJECT
public:
    explicit TDNRFilter(QWidget *Owner = nullptr);

    QWidget *CfgPanel = nullptr;
    QLabel *lblDegree = nullptr;
    TVclxSpinEdit *sedFiltergrad = nullptr;
    QLabel *lblTriggerLevel = nullptr;
    TVclxSpinEditDouble *sedTriggerLevel = nullptr; // percent of full scale
    QLabel *lblAttackTime = nullptr;
    TVclxSpinEdit *sedAttackTime = nullptr;
    QLabel *lblReleaseTime = nullptr;
    TVclxSpinEdit *sedDecayTime = nullptr;
    TFilterSettingsPanel *SettingsPanel = nullptr;

    QString ProcessingText;

    // The settings the form edits.
    TDNRFilterSettings &Settings();
    bool Configure() override;

protected:
    void FormCreate() override;
    void SettingsToControls() override;
    void ControlsToSettings() override;
};
