#pragma once
// The rumble filter's dialog: the frequency below which everything is cut
// (5 to 300 Hz) with profiles, and the run over the selection.

#include "filters/framework/forms/KlsFilterForm.h"

class QComboBox;

class TRumpelFilter : public TFilterForm {
    Q_OBJECT
public:
    explicit TRumpelFilter(QWidget *Owner = nullptr);

    QWidget *CfgPanel = nullptr;
    QLabel *lblLoFrequency = nullptr;
    TVclxSpinEdit *sedLoFrequency = nullptr;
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
