#pragma once
// The DC offset filter's dialog: its settings (the corner frequency, 5 to
// 100 Hz) with profiles, and the run over the selection, which needs both
// channels of a stereo document.

#include "filters/framework/forms/KlsFilterForm.h"

class QComboBox;
class TVclxSpinEdit;

class TDCOffsetFilter : public TFilterForm {
    Q_OBJECT
public:
    explicit TDCOffsetFilter(QWidget *Owner = nullptr);

    QWidget *CfgPanel = nullptr;
    QLabel *lblFrequency = nullptr;
    QLabel *lblHz = nullptr;
    TVclxSpinEdit *sedFrequency = nullptr;
    TVclxButton *BtnCfgOk = nullptr;
    TVclxButton *BtnCfgCancel = nullptr;
    TVclxButton *BtnCfgDefault = nullptr;
    QWidget *UserProfilePanel = nullptr;
    QLabel *lblUserProfile = nullptr;
    QComboBox *coBoxUserCfg = nullptr;
    TVclxButton *BtnUserCfgSave = nullptr;
    TVclxButton *BtnUserCfgDelete = nullptr;

    // The status text of a run.
    QString ProcessingText;

    QString GetSectionName() const override;
    void LoadSettings(TCustomIniFile &Ini, const QString &Section) override;
    void SaveSettings(TCustomIniFile &Ini, const QString &Section) override;
    bool Configure() override;
    bool Process() override;

protected:
    void FormCreate() override;
};
