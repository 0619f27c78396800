#pragma once
// The FFT noise filter's dialog: its settings with profiles and presets, and
// the run in two passes over the selection: the noise profile is learned from
// the range, shown, optionally confirmed (for the range or the whole
// document), and subtracted.

#include "filters/forms/framework/KlsFilterForm.h"
#include "filters/core/restoration/FFTNoiseFilterSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class TFilterSettingsPanel;
class TVclxHTrackBar;
class TVclxSpinEditDouble;

class TFFTNoiseFilterForm : public TFilterForm {
    Q_OBJECT
public:
    explicit TFFTNoiseFilterForm(QWidget *Owner = nullptr);
    ~TFFTNoiseFilterForm() override;

    QWidget *CfgPanel = nullptr;
    TVclxHTrackBar *ReductionFactorTrackBar = nullptr;
    TVclxSpinEdit *sedReductionFactor = nullptr;
    QComboBox *coBoxFFTSize = nullptr;
    TVclxSpinEdit *sedAvgNoiseProfile = nullptr;
    TVclxSpinEdit *sedLowpass = nullptr;
    TVclxSpinEdit *sedNoiseLimit = nullptr;
    TVclxSpinEdit *sedMinNoise = nullptr;
    TVclxSpinEdit *sedDynamicFloor = nullptr;
    TVclxSpinEdit *sedNotchLoFrequency = nullptr;
    TVclxSpinEdit *sedNotchHiFrequency = nullptr;
    TVclxSpinEdit *sedRumbleLoFrequency = nullptr;
    TVclxSpinEditDouble *sedNoChangeLoFrequency = nullptr;
    TVclxSpinEditDouble *sedInterpolationFrequency = nullptr;
    TVclxSpinEditDouble *sedProfileLoFrequency = nullptr;
    TVclxSpinEditDouble *sedProfileHiFrequency = nullptr;
    QCheckBox *cbLowPass = nullptr;
    QCheckBox *cbNoiseLimit = nullptr;
    QCheckBox *cbDynamicFloor = nullptr;
    QCheckBox *cbNoChangeLoFrequency = nullptr;
    QCheckBox *cbInterpolateLoFrequency = nullptr;
    QCheckBox *cbExtractNoise = nullptr;
    QCheckBox *cbQuery = nullptr;
    QCheckBox *cbNotch = nullptr;
    QCheckBox *cbRumble = nullptr;
    QWidget *NotchPanel = nullptr;
    TVclxButton *BtnNotch50 = nullptr;
    TVclxButton *BtnNotch60 = nullptr;
    QWidget *RumblePanel = nullptr;
    // OK and Cancel are named "CfgBtnOk" and "CfgBtnCancel" here.
    TFilterSettingsPanel *SettingsPanel = nullptr;
    QWidget *InteractivePanel = nullptr;
    TVclxButton *BtnApply = nullptr;
    TVclxButton *BtnApplyAll = nullptr;

    // Set by the query panel's buttons.
    bool ApplyRegion = false;
    bool ApplyAll = false;
    // Why the last run did not complete; empty when it did.
    QString ErrorText;
    // Seed of the profile pass's random block choice; empty: from the clock.
    std::optional<uint32_t> Seed;

    void SetQuickParams(int Rumble, int Notch) override;
    bool Configure() override;
    // A range too short to learn from is refused.
    bool ReadyToRun() override;
    std::unique_ptr<TFilterJob> NewRunJob() override;
    bool ShowJob(std::unique_ptr<TFilterJob> Job) override;
    // The learned profile in the display; with "Query" the panel asks
    // whether to apply it to the range or to the whole document.
    void NoiseProfileLearned(TFilterJob &Job) override;
    bool AskNoiseProfile(int32_t &First, int32_t &Last) override;
    void JobEnded(TFilterJob &Job, TFilterRunResult Result) override;

    // The settings the form edits.
    TFFTNoiseFilterSettings &Settings();
    // The learned profile as the display draws it (level per bin, per channel),
    // empty before the first run.
    const std::array<std::vector<double>, 2> &ProfileLevels() const { return FProfileLevel; }

    void BtnNotch50Click();
    void BtnNotch60Click();
    void BtnApplyAllClick();

protected:
    void FormCreate() override;
    void SettingsToControls() override;
    void ControlsToSettings() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    // The profile pass names the channel and the threshold it works with.
    QString RunStatus(int Stage) override;
    bool ShrinkWhileRunning() const override { return false; }

private:
    void UpdateEnabled();
    void Changed();
    void PaintDisplay();
    bool WaitForQuery();
    QString Text(const char *Key) const;

    TTxtRscAdapter *FTexts = nullptr;
    bool FCoupling = false;
    std::array<std::vector<double>, 2> FProfileLevel;
    std::vector<double> FMask;
    int FProfileSize = 0;
    int FNoiseLimitDb = 0;
};
