#pragma once
// The dynamic noise reduction's dialog: the low-pass degree, the trigger
// level that opens it, its attack and release, with profiles, and the run
// over the selection.

#include "filters/framework/forms/KlsFilterForm.h"

class QComboBox;
class TVclxSpinEditDouble;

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

protected:
    void FormCreate() override;
};
