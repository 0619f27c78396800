#pragma once
// The stereo expander's dialog: the width bar (mono, stereo, wide) with
// profiles, and the run over the selection, which needs a stereo document with both channels.

#include "filters/framework/forms/KlsFilterForm.h"

class QComboBox;
class TVclxHTrackBar;

class TStereoExpanderFilter : public TFilterForm {
    Q_OBJECT
public:
    explicit TStereoExpanderFilter(QWidget *Owner = nullptr);

    QWidget *CfgPanel = nullptr;
    TVclxHTrackBar *TrackBar = nullptr;
    QLabel *lblMono = nullptr;
    QLabel *lblStereo = nullptr;
    QLabel *lblWide = nullptr;
    QWidget *UserProfilePanel = nullptr;
    QLabel *lblUserProfile = nullptr;
    QComboBox *coBoxUserCfg = nullptr;
    TVclxButton *BtnUserCfgSave = nullptr;
    TVclxButton *BtnUserCfgDelete = nullptr;
    TVclxButton *BtnCfgDefault = nullptr;
    TVclxButton *CfgBtnOk = nullptr;
    TVclxButton *CfgBtnCancel = nullptr;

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
