#pragma once
// The gap filter's dialog: its settings (the flatness tolerance in dB and
// the shortest gap in tenths of a millisecond) with profiles, and the run
// over the selection, channel by channel. A cancel keeps the gaps repaired
// so far, and the run still counts as done (callers look at Cancelled).

#include "filters/forms/framework/KlsFilterForm.h"

class TFilterSettingsPanel;
class TVclxSpinEdit;
struct TGapFilterSettings;

class TGapFilterForm : public TFilterForm {
    Q_OBJECT
public:
    explicit TGapFilterForm(QWidget *Owner = nullptr);

    QWidget *CfgPanel = nullptr;
    QLabel *lblGapDetectLimit = nullptr;
    QLabel *lblDb = nullptr;
    TVclxSpinEdit *sedGapLimit = nullptr;
    QLabel *lblMinGapWidth = nullptr;
    QLabel *lblMs = nullptr;
    TVclxSpinEdit *sedGapWidth = nullptr;
    TFilterSettingsPanel *SettingsPanel = nullptr;

    // Sizes of the last run, in frames: the blends at both ends of a gap
    // (2 ms), the compared stretch of the period search (5 ms), the longest
    // period (50 ms).
    int32_t CrossFade = 0;
    int32_t CompareLength = 0;
    int32_t MaxSearch = 0;
    // The status texts of a run, for channel 0 and channel 1.
    QString ProcessingText[2];

    // The settings the form edits.
    TGapFilterSettings &Settings();
    bool Configure() override;
    // True also after a cancel; false when the run could not start or the
    // store failed.
    bool Process() override;
    // The run's status names the channel it works on.
    QString RunStatus(int Channel) override { return ProcessingText[Channel & 1]; }
    // The sizes of the run, and a moment with the full gauge after the
    // channels, also after a cancel.
    void JobEnded(TFilterJob &Job, TFilterRunResult Result) override;

    void sedGapLimitChange();
    void sedGapWidthChange();

protected:
    void FormCreate() override;
    void SettingsToControls() override;
    void ControlsToSettings() override;

private:
    bool FRan = false; // the last run's job ended done or cancelled
};
