#pragma once
// The reverb's window: dry and reverb levels, feedback, pre-delay, the room
// and the mono reverb switch, with profiles; it holds the reverb that the
// effects rack and the recorder filters run, and its invisible instance
// runs the offline filter.

#include "filters/core/effects/Reverb.h"
#include "filters/forms/framework/ProcessorForm.h"

class QCheckBox;
class QRadioButton;
class TVclxHTrackBar;

class TReverbProcessorForm : public TProcessorForm {
    Q_OBJECT
public:
    explicit TReverbProcessorForm(QWidget *Owner = nullptr);

    QWidget *CfgPanel = nullptr;
    TVclxHTrackBar *OrgLevelTrackBar = nullptr;
    TVclxHTrackBar *ReverbLevelTrackBar = nullptr;
    TVclxHTrackBar *FeedBackTrackBar = nullptr;
    TVclxHTrackBar *DelayTimeTrackBar = nullptr;
    QLabel *OrgLevelLabel = nullptr;
    QLabel *ReverbLevelLabel = nullptr;
    QLabel *FeedbackLabel = nullptr;
    QLabel *DelayTimeLabel = nullptr;
    QRadioButton *rb1 = nullptr;
    QRadioButton *rb2 = nullptr;
    QRadioButton *rb3 = nullptr;
    QCheckBox *cbMonoReverb = nullptr;

    // The settings the controls show.
    TReverbSettings Settings() const;
    const TReverbProcessor &Reverb() const { return FReverb; }
    TRealTimeProcessor &Processor() override { return FReverb; }

protected:
    void LoadSettings(TCustomIniFile &Ini, const QString &Section) override;
    void SaveSettings(TCustomIniFile &Ini, const QString &Section) override;

private:
    void ControlChange();

    TReverbProcessor FReverb;
};
