#pragma once
// What the filter windows of real-time effects share: a settings panel
// (CfgPanel) with profiles and OK/Cancel, shown modally by Configure for an
// offline run, or hosted by the effects rack with a minimize button while
// the effect processes the playing signal. Hosted, OK saves the settings and
// minimizes (or closes), Cancel closes; closing tells the host.

#include "filters/forms/framework/KlsFilterForm.h"
#include "foundation/forms/controls/VclxTypes.h"
#include "filters/core/framework/GuardedProcessor.h"

#include <mutex>
#include <optional>

class TFilterSettingsPanel;
class TRealTimeProcessor;

class TEffectFilterForm : public TFilterForm {
    Q_OBJECT
public:
    explicit TEffectFilterForm(QWidget *Owner = nullptr);

    QWidget *CfgPanel = nullptr;
    TFilterSettingsPanel *SettingsPanel = nullptr;
    TVclxButton *BtnMinimize = nullptr;

    TCloseEvent OnClose;
    TNotifyEvent OnMinimize;

    // The settings dialog: OK saves the settings, Cancel puts back those
    // stored.
    bool Configure() override;
    // Shown by a host at Left, Top with the minimize button.
    void ShowHosted(int Left, int Top);
    bool Hosted() const { return FHosted; }

    // Real time through the effect, with the settings the controls show,
    // on the window's thread (what the effect shows is shown at once).
    void SetStereo(bool Value) override;
    void SetFrequency(int Hz) override;
    int GetSampleDelay() override;
    void ResetState();
    void ProcessStereo(TStereoFrame *Frames, int Count);
    void ProcessMono(float *Samples, int Count);
    // The effect as hosts that chain processors run it, on any thread: the
    // engine under the window's lock, nothing of the window.
    TRealTimeProcessor &RealTimeProcessor();

protected:
    // The engine the window edits and hosts run; the window never runs it
    // but through RealTimeProcessor.
    virtual TRealTimeProcessor &Processor() = 0;
    // After a block the window ran itself, on its thread: what the engine
    // has new to show.
    virtual void Processed() {}
    // Held while the window changes the effect: a block runs on the old
    // settings or the new ones, never half of each.
    std::unique_lock<std::recursive_mutex> Hold() const { return std::unique_lock(FLock); }

    // Makes CfgPanel (Width x Height) with the profile controls at
    // ProfileTop and the buttons at ButtonsTop; a derived form adds its
    // controls above them.
    void CreateCfgPanel(int Width, int Height, int ProfileTop, int ButtonsTop);
    void FormCreate() override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool FConfiguring = false;
    bool FHosted = false;
    mutable std::recursive_mutex FLock;
    // Made on first use, once the derived window's engine exists.
    std::optional<TGuardedProcessor> FGuarded;
};
