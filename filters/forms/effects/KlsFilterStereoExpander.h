#pragma once
// The stereo expander's dialog: the width bar (mono, stereo, wide) with
// profiles, and the run over the selection, which needs a stereo document with both channels.

#include "filters/core/effects/StereoExpander.h"
#include "filters/core/framework/GuardedProcessor.h"
#include "filters/forms/framework/KlsFilterForm.h"

#include <mutex>

class TFilterSettingsPanel;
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
    // OK and Cancel are named "CfgBtnOk" and "CfgBtnCancel" here.
    TFilterSettingsPanel *SettingsPanel = nullptr;

    // The status text of a run.
    QString ProcessingText;

    // The settings the form edits.
    TStereoExpanderSettings &Settings();
    bool Configure() override;
    // Stereo documents only.
    bool ReadyToRun() override;

protected:
    void FormCreate() override;
    void SettingsToControls() override;
    void ControlsToSettings() override;
};

// The stereo expander of the effects rack and the recorder filters: the
// settings panel alone, every bar change saved at once, and the expander run
// on the playing signal (stereo only: a host skips it for mono). OK saves
// and minimizes when a host listens for that, else closes; Cancel closes.
class TStereoExpanderRealTime : public TStereoExpanderFilter {
    Q_OBJECT
public:
    explicit TStereoExpanderRealTime(QWidget *Owner = nullptr);

    TVclxButton *BtnMinimize = nullptr;
    // The minimize button shows only while OnMinimize is assigned.
    TNotifyEvent OnClose;
    TNotifyEvent OnMinimize;

    void SetStereo(bool Value) override;
    void SetFrequency(int Hz) override;
    int GetSampleDelay() override { return 0; }
    void ResetState();
    void ProcessStereo(TStereoFrame *Frames, int Count);
    const TStereoExpander &Expander() const { return FExpander; }
    // The expander as hosts that chain processors run it, on any thread:
    // under the window's lock, nothing of the window.
    TRealTimeProcessor &RealTimeProcessor() { return FGuarded; }

protected:
    // A profile loaded moves the bar without a change event: the expander
    // takes the bar's value here too.
    void SettingsToControls() override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    // The bar's value into the expander, between blocks.
    void TakeWidth();
    TStereoExpander FExpander;
    std::recursive_mutex FLock;
    TGuardedProcessor FGuarded{FExpander, FLock};
};
