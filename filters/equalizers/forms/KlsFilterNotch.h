#pragma once
// The notch filter's dialog: the band around the mains-hum frequency
// (10 to 150 Hz) and how many of its harmonics go too, with profiles, and
// the run over the selection.

#include "filters/framework/forms/KlsFilterForm.h"

class QComboBox;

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
    TVclxButton *BtnCfgOk = nullptr;
    TVclxButton *BtnCfgCancel = nullptr;
    TVclxButton *BtnCfgDefault = nullptr;
    QWidget *UserProfilePanel = nullptr;
    QLabel *lblUserProfile = nullptr;
    QComboBox *coBoxUserCfg = nullptr;
    TVclxButton *BtnUserCfgSave = nullptr;
    TVclxButton *BtnUserCfgDelete = nullptr;

    QString ProcessingText;

    QString GetSectionName() const override;
    void LoadSettings(TCustomIniFile &Ini, const QString &Section) override;
    void SaveSettings(TCustomIniFile &Ini, const QString &Section) override;
    bool Configure() override;
    bool Process() override;

    void Btn50Click();
    void Btn60Click();

protected:
    void FormCreate() override;

private:
    void FrequencyChange();
};
