#pragma once
// The base of every filter dialog, real-time effect form and plug-in host
// form: the progress display (gauge, status, position, time left, the
// animated figure, an optional separate progress window and the percentage in
// the application title), pause and cancel, the channel choice, the binding
// to a frame range of a document's wave store, the settings profiles and a
// ten-second preview that plays the filtered copy in a loop.
//
// How a caller runs a filter: create the form, SetFrequency, SetStereo (and
// Unattended when no user is present); optionally SetProgressBarMode(true)
// when the form stays hidden; set WavTmp, StartFrame, EndFrame, NumSamples,
// SetChannelSelected for channels 0 and 1; show the form if wanted; call
// Process. It answers true when the whole range was processed; false when it
// was cancelled (the range then holds its frames of before), when the channel
// choice does not suit the filter, or when the filter could not run.
// Cancelled tells a cancel apart, Modified whether the store was changed.
//
// A derived form builds its own controls in its constructor, then calls
// FormCreate (which calls this base's FormCreate first).

#include "devices/core/WavType.h"
#include "filters/core/framework/FilterJobPrompt.h"
#include "foundation/forms/controls/VclxTypes.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class TCustomIniFile;
class TFilterCfgManager;
class TFilterDescriptor;
class TFilterEngine;
class TFilterJob;
class TFilterSetup;
struct TFilterFormat;
enum class TFilterRunResult;
class TGauge;
class THandleManPanel;
class TProgressBarForm;
class TTxtRscAdapter;
class TVclxButton;
class TVclxSpinEdit;
class TWavTmp;

using TTFilterFormProgressEvent = std::function<void(QObject *Sender, int Progress)>;
using TCancelQueryEvent = std::function<void(QObject *Sender, bool &CanClose)>;

// A form answers its filter job's questions with its own panels (the
// answers of an absent user while Unattended) and shows the job's state.
class TFilterForm : public QDialog, public TFilterJobPrompt {
    Q_OBJECT
public:
    explicit TFilterForm(QWidget *Owner = nullptr);
    ~TFilterForm() override;

    // ---- layout (names fixed; derived forms add their panels inside InfoPanel)
    // The height of ProgressBarPanel while it shows (its geometry says 0
    // while it is hidden).
    static constexpr int ProgressBarHeight = 62;
    QWidget *DesktopPanel = nullptr;
    QWidget *InfoPanel = nullptr;
    QWidget *InfoPaintBox = nullptr;
    // Bitmap sources of the progress figure only; never shown.
    QLabel *imgtape0 = nullptr, *imgtape1 = nullptr, *imgtape2 = nullptr, *imgtape3 = nullptr;
    QLabel *imgMan = nullptr;
    QWidget *ProgressBarPanel = nullptr;
    TGauge *ProgressGauge = nullptr;
    TVclxButton *BtnPause = nullptr;
    TVclxButton *BtnCancel = nullptr;
    QLabel *StatusPanel = nullptr;
    QLabel *ETAPanel = nullptr;
    QLabel *PositionPanel = nullptr;

    // ---- state
    THandleManPanel *HandManPanel = nullptr;
    QString StatusText;
    int32_t Frequency = 44100;
    bool Stereo = true;
    bool ChannelSelected[2] = {true, true};
    bool AnimationStarted = false;
    bool Paused = false;
    bool Cancelled = false;
    // Set by callers that run a filter without a user: no questions then.
    bool Unattended = false;
    bool CancelOnClose = true;
    int32_t PercentLow = 0, PercentHigh = 100;
    uint32_t LastEtaTime = 0;
    double LastEtaPercent = 0;
    uint32_t StartTime = 0, LastStatusTime = 0, LastPercentTime = 0;
    bool PreviewPlaying = false, PreviewPreparing = false;
    QString PreviewText;
    int32_t CurrentPosition = 0;
    QString EtaCaption;
    bool SettingsPending = true;
    bool ProgressWindowMode = false;
    TProgressBarForm *ProgressWindow = nullptr;
    int32_t FirstChannel = 0, LastChannel = 1;
    QString UserProfile;
    TFilterCfgManager *CfgManager = nullptr;
    int32_t BlockSize = 0;
    TTFilterFormProgressEvent OnProgress;
    TNotifyEvent OnApplyAll;
    TNotifyEvent OnPauseChange;
    TCancelQueryEvent OnCancelQuery;
    // First and last frame (inclusive) to process, and the document length.
    int32_t StartFrame = 0, EndFrame = -1, NumSamples = 0;
    TWavTmp *WavTmp = nullptr; // not owned
    bool Modified = false;

    // ---- the filter's own operations
    // Reads the filter's settings from one section, each key with its
    // default. A form of a described filter loads its settings and shows
    // them.
    virtual void LoadSettings(TCustomIniFile &Ini, const QString &Section);
    // A form of a described filter takes the controls' values into its
    // settings and writes them.
    virtual void SaveSettings(TCustomIniFile &Ini, const QString &Section);
    // The filter's ini section, for example "DCOffsetFilter"; a described
    // filter's by default.
    virtual QString GetSectionName() const;
    // Playback block size for real-time use.
    virtual void SetBlockSize(int Frames);
    virtual void SetStereo(bool Value);
    virtual void SetFrequency(int Hz);
    // Processing delay in frames.
    virtual int GetSampleDelay();
    // The settings dialog; true when it was left with OK.
    virtual bool Configure();
    virtual void FillProfiles(QStringList &Strings, bool WithPresets);
    virtual void SetQuickParams(int A, int B);
    // Runs the filter over StartFrame..EndFrame of WavTmp; a form of a
    // described filter runs the job its descriptor makes from the settings
    // (ReadyToRun, NewRunJob, ShowJob).
    virtual bool Process();

    // ---- a described filter's run: the form edits the settings and views
    // the job that runs them
    // The settings as the controls show them (or as the filter's own window
    // keeps them); null for a form that edits no described filter.
    virtual TFilterSetup *EditedSetup();
    // A run can start with this document and channel choice; false after
    // telling the user why not.
    virtual bool ReadyToRun();
    // The job of the edited settings (after EditedSetup), made by the
    // filter's descriptor.
    virtual std::unique_ptr<TFilterJob> NewRunJob();
    // Runs Job over the bound range, showing its progress and answering its
    // questions. The form keeps the job, so its results stay in view.
    virtual bool ShowJob(std::unique_ptr<TFilterJob> Job);
    TFilterJob *LastJob() const { return FLastJob.get(); }

    // ---- the job's questions, as an absent user answers them (a form with
    // panels for them asks its user)
    TClickAnswer AskClick(const TClickEvent &Event) override;
    bool AskNoiseProfile(int32_t &First, int32_t &Last) override;

    // ---- the described filter the form edits and runs (none for the
    // plug-in hosts and the forms that are no filters)
    const TFilterDescriptor *Descriptor() const { return FDescriptor; }
    TFilterSetup *Setup() const { return FSetup.get(); }

    // ---- progress, pause, cancel
    // The progress step of every processing loop. An empty Status with a
    // Position at or before StartFrame resets: 0 (or more) starts a run, -1
    // ends it.
    void FilterProgress(const QString &Status, int32_t Position);
    void SetProgress(int Percent);
    void SetProgressRange(uint8_t Low, uint8_t High);
    void SetProgressBarMode(bool Value);
    void CancelProcess();
    void SetPaused(bool Value);

    // ---- channels and the store
    void SetChannelSelected(int Channel, bool Selected);
    bool GetChannelSelected(int Channel) const;
    void UpdateChannelRange();
    // Writes one processed frame: in mono the right sample becomes the left
    // one; unless both channels are selected only the selected ones replace
    // the stored samples.
    void WriteFrame(int32_t Index, const TStereoFrame &Frame);
    void ShowChannelSelectionError();
    // Runs Ask, a question of a run, in view: a form whose progress shows in
    // a separate window comes up for it and goes again after the answer.
    void AskInView(const std::function<void()> &Ask);

    // ---- placement
    void CenterOnScreen();
    void SetFormPosition(bool Designed);

    // ---- preview
    // Plays ten seconds from StartFrame through output device Device, the
    // filtered copy in a loop, inside the form shown modally; Cancel ends it.
    // Frames at or past NumSamples are not the document's: silence stands
    // for them.
    void Preview(int32_t StartFrame, int Device);
    void StopPreview();
    // The preview itself (runs inside the modal form).
    void FilterPreview(int Device, int32_t FirstFrame);

    // ---- settings through the profile manager
    void LoadUserCfg();
    void SaveUserCfg();
    void LoadDefaultCfg();
    void ClearUserProfile();
    void SetUserProfile(const QString &Name);
    QString GetUserProfile() const { return UserProfile; }
    int AddPreset(const QString &Name);
    void SetPresetValue(int Index, const QString &Key, const QString &Value);
    bool IsLoadingCfg() const;

    // ---- handlers
    void BtnCancelClick();
    void BtnPauseClick();
    // Esc (27) cancels at once; Enter (13) or a letter asks first.
    void FormKeyPress(int Key);
    bool FormCloseQuery();

    // Controls as the forms place them: named, captioned (a "#" caption is
    // a text key) and at a fixed place on Parent.
    static QLabel *NewLabel(QWidget *Parent, const char *Name, const QString &Caption, const QRect &Geometry);
    static TVclxButton *NewButton(QWidget *Parent, const char *Name, const QString &Caption, const QRect &Geometry);
    // A whole-number edit of a settings panel, Min to Max, at most three
    // characters, showing Value.
    static TVclxSpinEdit *NewSpinEdit(QWidget *Parent, const char *Name, int Min, int Max, int Value,
                                      const QRect &Geometry);
    // A check box captioned by the text key of its name ("#" + Name).
    static QCheckBox *NewCheckBox(QWidget *Parent, const char *Name, const QRect &Geometry);
    // A sunken text panel, as those of the progress area.
    static QLabel *NewPanel(QWidget *Parent, const char *Name, const QString &Caption, const QRect &Geometry);

protected:
    // A filter form's constructor names its filter before FormCreate: the
    // form then edits that filter's settings (in Setup()), loads and saves
    // them through the profiles with the filter's presets, and runs the
    // filter's job.
    void SetDescriptor(const TFilterDescriptor &Descriptor);
    // The controls show the settings (after a load); the settings take the
    // controls' values (before a save or a run).
    virtual void SettingsToControls() {}
    virtual void ControlsToSettings() {}
    // The status text of a stage of the filter's job.
    QString StageText(int Stage) const;
    // The status text of a stage of a shown job (the filter's stage text
    // unless the form words it itself).
    virtual QString RunStatus(int Stage) { return StageText(Stage); }
    // A shown job's run hides InfoPanel (the run shows nothing of it).
    virtual bool ShrinkWhileRunning() const { return true; }

    // Creates the manager, the figure and the start state; a derived form's
    // own FormCreate calls it first.
    virtual void FormCreate();
    // The steps every Process shares around the run itself: Modified
    // cleared, the form shrunk to its progress when Shrink (the run shows
    // nothing of InfoPanel) and centred, the progress from the start, Run,
    // the finish. Run gets the format of the run (rate, stereo, chosen
    // channels), reports through FilterProgress, polls Cancelled, sets
    // Modified and tells how it ended; a run that stopped has put the range
    // back. True when the whole range was processed.
    bool ProcessRun(bool Shrink, const std::function<TFilterRunResult(const TFilterFormat &Format)> &Run);
    // ProcessRun with a block engine over the range, shrunk to the progress.
    bool ProcessWithEngine(TFilterEngine &Engine, const QString &Status);
    // Hides InfoPanel and takes its height off the form (true), or undoes it.
    void ShrinkToProgress(bool Shrink);
    // The modal part every Configure shares: the stored settings loaded, the
    // dialog shown; OK saves the settings, anything else loads them again
    // (dropping the edits). True for OK.
    bool ShowSettingsModal();
    // Configure for a form whose settings panel Panel fills the form: the
    // progress hidden, the form sized to Panel, ShowSettingsModal, then the
    // size and panels of before. True for OK.
    bool ShowSettingsPanel(QWidget *Panel);
    // The texts of the file of that name in the program folder, in the
    // program's language; the form's "#" captions take them (owned by the
    // form).
    TTxtRscAdapter *NewTexts(const QString &FileName);

    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

    void resizeEvent(QResizeEvent *e) override;

private:
    void LayoutPanels();
    void StopAnimation();
    void FreeProgressWindow();
    void RestoreApplicationTitle();

    int FShrunkBy = 0;
    const TFilterDescriptor *FDescriptor = nullptr;
    std::unique_ptr<TFilterSetup> FSetup;
    std::unique_ptr<TFilterJob> FLastJob;
    QStringList FStageTexts;
};
