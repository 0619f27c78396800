#pragma once
// The click filter's dialog: its settings (both thresholds, which detections
// run, the rescan after repairs, the question before each repair, extract
// mode) with four built-in presets and user profiles; the run over the
// selection through the click filter engine, with counters of the repaired
// clicks and pops, the accept panel that asks before each repair, and the
// plot of the last repair. A cancel, also from the accept panel, answers
// false and leaves the range as it was.

#include "filters/forms/framework/KlsFilterForm.h"

#include <memory>

class QCheckBox;
class TClickFilterEngine;
class TFilterSettingsPanel;
class TTxtRscAdapter;
class TVclxSpinEditDouble;
struct TClickEvent;
struct TClickFilterSettings;
enum class TClickAnswer;
template <class TEngine>
class TRangeFilterJob;

class TClickFilter : public TFilterForm {
    Q_OBJECT
public:
    explicit TClickFilter(QWidget *Owner = nullptr);
    ~TClickFilter() override;

    // The counters at the bottom of InfoPanel.
    QWidget *ClickStatusPanel = nullptr;
    QLabel *PosPanel = nullptr;
    QLabel *ChannelPanel = nullptr;
    QLabel *ClickCountPanel = nullptr;
    QLabel *PopCountPanel = nullptr;
    TVclxButton *BtnDetails = nullptr;

    // The settings, shown only by Configure.
    QWidget *CfgPanel = nullptr;
    QCheckBox *cbQuery = nullptr;
    QCheckBox *cbMultiPass = nullptr;
    QCheckBox *cbClickDetect = nullptr;
    TVclxSpinEditDouble *sedClickLevel = nullptr;
    QCheckBox *cbPopDetect = nullptr;
    TVclxSpinEditDouble *sedPopLevel = nullptr;
    QCheckBox *cbExtractClicks = nullptr;
    // OK and Cancel are named "CfgBtnOk" and "CfgBtnCancel" here.
    TFilterSettingsPanel *SettingsPanel = nullptr;

    // The question before a repair, below the counters while Query is on.
    QWidget *AcceptPanel = nullptr;
    QLabel *lblAcceptClick = nullptr;
    TVclxButton *BtnAll = nullptr;
    TVclxButton *BtnYes = nullptr;
    TVclxButton *BtnNo = nullptr;
    TVclxButton *BtnCan = nullptr;

    // Mirrors cbMultiPass.
    bool MultiPass = true;
    // Set by the accept buttons while a question waits.
    bool AnswerAll = false, AnswerYes = false, AnswerNo = false, AnswerCancel = false;
    // The status text of the run: removing or extracting clicks.
    QString ProcessingText;
    // The height the plot adds to the form.
    static constexpr int DetailsHeight = 128;

    int ClickCount() const;
    int PopCount() const;
    // The plot of the last repair is shown (BtnDetails' state).
    bool DetailsShown() const { return FDetailsShown; }

    // The settings the form edits.
    TClickFilterSettings &Settings();
    bool Configure() override;
    void SetQuickParams(int A, int B) override;
    bool ShowJob(std::unique_ptr<TFilterJob> Job) override;
    // The question before a repair in the accept panel.
    TClickAnswer AskClick(const TClickEvent &Event) override;
    void ClickStatusChanged() override;
    void ClickRepaired() override;

    // ---- handlers
    void sedClickLevelChange();
    void sedPopLevelChange();
    void cbClickDetectClick();
    void cbPopDetectClick();
    void cbMultiPassClick();
    void cbQueryClick();
    void cbExtractClicksClick();
    void BtnAllClick();
    void BtnYesClick();
    void BtnNoClick();
    // Serves both cancel buttons: the base's cancel, and the answer Cancel
    // to a waiting question.
    void BtnCancelClick();
    void BtnDetailsClick();
    void InfoPaintBoxPaint();
    // Redraws the plot, scaled again to the traces.
    void BtnAutoScaleClick();

protected:
    QString RunStatus(int) override { return ProcessingText; }
    bool ShrinkWhileRunning() const override { return false; }
    void FormCreate() override;
    void SettingsToControls() override;
    void ControlsToSettings() override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetLevelEdits();
    // Shows or hides the plot; the form grows or shrinks by its height.
    void SetDetailsShown(bool Shown);
    // The plot, the counters and the accept panel stacked in InfoPanel.
    void LayoutInfo();
    void SetAcceptButtonsEnabled(bool Enabled);
    void UpdateStatus();
    TClickAnswer Query(const TClickEvent &Event);

    // The engine whose counters and plot show: the running or last job's, or
    // an idle one's.
    std::unique_ptr<TRangeFilterJob<TClickFilterEngine>> FIdleJob;
    const TClickFilterEngine &Engine() const;
    TTxtRscAdapter *FTexts = nullptr;
    bool FDetailsShown = false;
    // The last position the run reported.
    int32_t FPosition = 0;
};
