#pragma once
// The recorder's options: when a recording stops (never, after a time, or
// after a stretch of silence) and whether the computer then shuts down;
// playback loops, the waveform display, the start dialog and the question
// before recording.

#include "settings/forms/SetupPage.h"

class QRadioButton;
class TVclxSpinEdit;

class TSetupRecorderOptionsPage : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupRecorderOptionsPage(TDlgSetup &Dialog);

    QRadioButton *rbRecNoStop, *rbRecStopAfter, *rbRecStopAuto;
    QWidget *RecStopAfterPanel, *RecAutoStopPanel;
    TVclxSpinEdit *sedRecStopAfter, *sedRecAutoStopDB, *sedRecAutoStopSeconds;
    QCheckBox *cbShutdownAfterRecord, *cbPlayBackLoopRecordPreview, *cbPlaybackLoopRecord, *cbRecWaveFormDisplay,
        *cbRecStartDialog, *cbQueryRecord;

    void LoadControls() override;
    // 0 no stop, 1 after a time, 2 automatic.
    void StopModeClick(int Mode);
};
