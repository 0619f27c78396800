#pragma once
// The vibrato and tremolo dialog: each effect switched on with its depth and
// frequency, the built-in presets, and the run over the selection with the
// vibrato's latency taken back.

#include "filters/effects/VibratoTremolo.h"
#include "filters/framework/forms/KlsFilterForm.h"

class QCheckBox;
class QComboBox;
class TVclxSpinEdit;
class TVclxSpinEditDouble;

class TVibratoTremoloFilterForm : public TFilterForm {
    Q_OBJECT
public:
    explicit TVibratoTremoloFilterForm(QWidget *Owner = nullptr);

    QWidget *CfgPanel = nullptr;
    QCheckBox *cbVibrato = nullptr;
    QLabel *lblVibratoDepth = nullptr;
    TVclxSpinEditDouble *sedVibratoDepth = nullptr;
    QLabel *lblVibratoFrequency = nullptr;
    TVclxSpinEditDouble *sedVibratoFrequency = nullptr;
    QCheckBox *cbTremolo = nullptr;
    QLabel *lblTremoloDepth = nullptr;
    TVclxSpinEdit *sedTremoloDepth = nullptr;
    QLabel *lblTremoloFrequency = nullptr;
    TVclxSpinEditDouble *sedTremoloFrequency = nullptr;
    QWidget *UserProfilePanel = nullptr;
    QLabel *lblUserProfile = nullptr;
    QComboBox *coBoxUserCfg = nullptr;
    TVclxButton *BtnUserCfgSave = nullptr;
    TVclxButton *BtnUserCfgDelete = nullptr;
    TVclxButton *BtnCfgDefault = nullptr;
    TVclxButton *BtnCfgOk = nullptr;
    TVclxButton *BtnCfgCancel = nullptr;

    // The status text of a run.
    QString ProcessingText;

    // The settings the controls show.
    TVibratoTremoloSettings Settings() const;

    QString GetSectionName() const override;
    void LoadSettings(TCustomIniFile &Ini, const QString &Section) override;
    void SaveSettings(TCustomIniFile &Ini, const QString &Section) override;
    bool Configure() override;
    bool Process() override;

protected:
    void FormCreate() override;

private:
    void ShowSettings(const TVibratoTremoloSettings &S);
    void ControlChange();
};
