#pragma once
// The recorder window: a compact recorder panel that stays on top. It edits
// the main window's configuration record in place (audio format, target,
// file format, base name, live wave display, overwrite question) and hands
// its buttons to the main window as commands; the main window tells it back
// whether a recording runs, is paused or stopped.

#include "devices/forms/KlsRecorderSettingsForm.h"

#include <functional>

class QCheckBox;

enum TKlsRecorderWizardCommand {
    rwzNone = 0,
    rwzExtended = 1,
    rwzMixer = 2,
    rwzLevel = 3,
    rwzStart = 4,
    rwzStop = 5,
    rwzPause = 6,
};

class TKlsRecorderWizardForm : public TKlsRecorderSettingsForm {
    Q_OBJECT
public:
    // Frees itself when closed.
    explicit TKlsRecorderWizardForm(QWidget *Owner = nullptr);

    // Attaches the record (kept by reference) and shows its values.
    void SetCfg(TCfg &Cfg);
    // The time in TimeLabel, written only when the whole seconds changed.
    void ShowTime(qint64 Ms);
    void ShowRecording();
    void ShowPaused();
    void ShowStopped();

    // The record was changed and must be written.
    bool CfgChanged = false;
    std::function<void(QObject *Sender)> OnCloseNotify;
    std::function<void(QObject *Sender, TKlsRecorderWizardCommand Command)> OnCommand;

    QLabel *lblTargetFileName = nullptr;
    QLabel *TimeLabel = nullptr;
    QLabel *HeaderImage = nullptr;
    QCheckBox *cbLiveWaveDisplay = nullptr;
    QCheckBox *cbQueryOverwrite = nullptr;
    TVclxButton *BtnStart = nullptr;
    TVclxButton *BtnStop = nullptr;
    TVclxButton *BtnPause = nullptr;
    TVclxButton *BtnLevel = nullptr;
    TVclxButton *BtnMixer = nullptr;
    QTimer *FileNameChangedTimer = nullptr;

    void BtnStartClick();
    void BtnStopClick();
    void RecorderImageClick();
    void FileNameChangedTimerTimer();
    void FileNameEdited() override;

protected:
    void MarkChanged() override { CfgChanged = true; }
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
    // Escape in any control closes the window.
    void reject() override;

private:
    void Command(TKlsRecorderWizardCommand C);
    void EnableSettings(bool Enabled);
    qint64 FShownSeconds = -1;
};
