#pragma once
// The notch filter's dialog: the band around the mains-hum frequency
// (10 to 150 Hz) and how many of its harmonics go too, with profiles, and
// the run over the selection.

#include "filters/forms/framework/KlsFilterForm.h"

class TFilterSettingsPanel;
struct TNotchFilterSettings;

class TNotchFilterForm : public TFilterForm {
    Q_OBJECT
public:
    explicit TNotchFilterForm(QWidget *Owner = nullptr);

    QWidget *CfgPanel = nullptr;
    QLabel *lblFrequency = nullptr;
    TVclxSpinEdit *sedLoFrequency = nullptr;
    TVclxSpinEdit *sedHiFrequency = nullptr;
    QLabel *lblHarmonics = nullptr;
    TVclxSpinEdit *sedHarmonics = nullptr;
    TVclxButton *Btn50 = nullptr;
    TVclxButton *Btn60 = nullptr;
    TFilterSettingsPanel *SettingsPanel = nullptr;

    QString ProcessingText;

    // The settings the form edits.
    TNotchFilterSettings &Settings();
    bool Configure() override;

    void Btn50Click();
    void Btn60Click();

protected:
    void FormCreate() override;
    void SettingsToControls() override;
    void ControlsToSettings() override;

private:
    void FrequencyChange();
};
