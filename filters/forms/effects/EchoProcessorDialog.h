#pragma once
// The echo's window: for each of the two echoes its delay, feedback and
// left and right volume, the routing (normal, linked, stereo) and the -6 dB
// master switch, with profiles; it holds the echo that the effects rack and
// the recorder filters run, and its invisible instance runs the offline
// filter.

#include "filters/core/effects/Echo.h"
#include "filters/forms/framework/ProcessorForm.h"

class QCheckBox;
class QRadioButton;
class TVclxHTrackBar;

class TEchoProcessorForm : public TProcessorForm {
    Q_OBJECT
public:
    explicit TEchoProcessorForm(QWidget *Owner = nullptr);

    QWidget *CfgPanel = nullptr;
    TVclxHTrackBar *DelayTrackBar1 = nullptr, *DelayTrackBar2 = nullptr;
    TVclxHTrackBar *FeedBackTrackBar1 = nullptr, *FeedbackTrackBar2 = nullptr;
    TVclxHTrackBar *LVolumeTrackBar1 = nullptr, *LVolumeTrackBar2 = nullptr;
    TVclxHTrackBar *RVolumeTrackBar1 = nullptr, *RVolumeTrackBar2 = nullptr;
    QLabel *DelayPanel1 = nullptr, *DelayPanel2 = nullptr;
    QLabel *FeedbackPanel1 = nullptr, *FeedbackPanel2 = nullptr;
    QLabel *LVolumePanel1 = nullptr, *LVolumePanel2 = nullptr;
    QLabel *RVolumePanel1 = nullptr, *RVolumePanel2 = nullptr;
    QRadioButton *rbNormal = nullptr, *rbLink = nullptr, *rbStereo = nullptr;
    QCheckBox *cbVolume = nullptr;

    // The settings the controls show.
    TEchoSettings Settings() const;
    const TEchoProcessor &Echo() const { return FEcho; }
    TRealTimeProcessor &Processor() override { return FEcho; }

protected:
    void LoadSettings(TCustomIniFile &Ini, const QString &Section) override;
    void SaveSettings(TCustomIniFile &Ini, const QString &Section) override;

private:
    void ShowValues();
    void ControlChange();

    TEchoProcessor FEcho;
    // False while loaded settings go into the controls: the handlers then
    // only show the values.
    bool FReady = false;
};
