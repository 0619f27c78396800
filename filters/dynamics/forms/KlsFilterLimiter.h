#pragma once
// The limiter's window: its two settings (threshold and saturation, percent
// of full scale) with profiles, the offline run over a selection, and the
// real-time processing of an effects rack, which shows it hosted with a
// minimize button.

#include "filters/dynamics/Limiter.h"
#include "filters/framework/forms/KlsFilterForm.h"
#include "filters/framework/forms/ProcessorWindowEvents.h"

class QComboBox;
class TVclxSpinEdit;

class TLimiterFilterForm : public TFilterForm {
    Q_OBJECT
public:
    explicit TLimiterFilterForm(QWidget *Owner = nullptr);

    QWidget *CfgPanel = nullptr;
    QLabel *lblLimit = nullptr;
    QLabel *lblSaturation = nullptr;
    TVclxSpinEdit *sedLimit = nullptr;
    TVclxSpinEdit *sedSaturation = nullptr;
    TVclxButton *BtnCfgOk = nullptr;
    TVclxButton *BtnCfgCancel = nullptr;
    TVclxButton *BtnCfgDefault = nullptr;
    TVclxButton *BtnMinimize = nullptr;
    QWidget *UserProfilePanel = nullptr;
    QLabel *lblUserProfile = nullptr;
    QComboBox *coBoxUserCfg = nullptr;
    TVclxButton *BtnUserCfgSave = nullptr;
    TVclxButton *BtnUserCfgDelete = nullptr;

    QString ProcessingText;
    TCloseEvent OnClose;
    TNotifyEvent OnMinimize;

    QString GetSectionName() const override;
    void LoadSettings(TCustomIniFile &Ini, const QString &Section) override;
    void SaveSettings(TCustomIniFile &Ini, const QString &Section) override;
    // The settings dialog: OK saves the settings, Cancel puts back those the
    // dialog opened with.
    bool Configure() override;
    bool Process() override;

    // Real time, with the settings the controls show.
    void SetStereo(bool Value) override;
    void SetFrequency(int Hz) override;
    void ResetState() { FLimiter.ResetState(); }
    void ProcessStereo(TStereoFrame *Frames, int Count) { FLimiter.ProcessStereo(Frames, Count); }
    void ProcessMono(float *Samples, int Count) { FLimiter.ProcessMono(Samples, Count); }
    int GetSampleDelay() override { return FLimiter.GetSampleDelay(); }
    const TLimiter &Limiter() const { return FLimiter; }

    // Shown by a host at Left, Top with the minimize button.
    void ShowHosted(int Left, int Top);

protected:
    void FormCreate() override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    // The engine takes the controls' values.
    void Recompute();
    void BtnCfgOkClick();

    TLimiter FLimiter;
    bool FConfiguring = false;
    bool FHosted = false;
};
