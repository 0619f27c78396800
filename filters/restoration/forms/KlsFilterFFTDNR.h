#pragma once
// The FFT dynamic noise reduction's dialog: the low-pass frequency, the
// attack, release and hold of the level detector, the noise floor, the noise
// extraction and the bypass, with profiles, and the run over the selection.

#include "filters/framework/forms/KlsFilterForm.h"

#include <memory>

class QCheckBox;
class QComboBox;
class TFFTDNRRealTime;
class TVclxSpinEditDouble;

class TFFTDNRFilterForm : public TFilterForm {
    Q_OBJECT
public:
    explicit TFFTDNRFilterForm(QWidget *Owner = nullptr);
    ~TFFTDNRFilterForm() override;

    QWidget *CfgPanel = nullptr;
    QLabel *lblLowpass = nullptr;
    TVclxSpinEditDouble *sedLowpass = nullptr; // kHz
    QLabel *lblAttackTime = nullptr;
    TVclxSpinEditDouble *sedAttackTime = nullptr; // ms
    QLabel *lblReleaseTime = nullptr;
    TVclxSpinEditDouble *sedDecayTime = nullptr; // ms
    QLabel *lblHoldTime = nullptr;
    TVclxSpinEditDouble *sedHoldTime = nullptr; // ms
    QLabel *lblMinNoise = nullptr;
    TVclxSpinEdit *sedMinNoise = nullptr; // dB
    QCheckBox *cbExtractNoise = nullptr;
    // Gives out the input as it was (not stored).
    QCheckBox *cbBypass = nullptr;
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
    int GetSampleDelay() override;
    bool Configure() override;
    bool Process() override;

    // Real time (the recorder's filters): a reset takes the settings the
    // controls show, the rate and the stereo flag; the blocks follow.
    void ResetState();
    void ProcessStereo(TStereoFrame *Frames, int Count);

protected:
    void FormCreate() override;

private:
    std::unique_ptr<TFFTDNRRealTime> FRealTime;
};
