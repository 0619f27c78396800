#pragma once
// The batch wizard: a ticked list of recordings on the left, the settings
// page of the selected one on the right. It adds, inserts, removes and
// orders the files, keeps the whole list with every file's settings and
// tracks in a batch session file (.ktb; its own unit), and runs a track
// scan or the processing of every ticked file after the checks before a run
// (their own unit); each file is processed by its job over the track
// processor's run. While it is open the main window stays minimised.

#include "trackproc/batch/forms/KlsTrackProcessorBatchRunChecks.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWizardSession.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QDialog;
class QLabel;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTimer;
class TCustomIniFile;
class TTrackProcessorBatchCfg;
class TTrackProcessorBatchElement;
class TTrackProcessorBatchProcessForm;
class TTxtRscAbstract;
class TWavLoad;

class TTrackProcessorBatchWizard : public QWidget {
public:
    explicit TTrackProcessorBatchWizard(QWidget *Owner = nullptr);
    ~TTrackProcessorBatchWizard() override;

    // Given by the track processor before the wizard is shown; not owned.
    void SetCfg(TTrackProcessorBatchCfg *Cfg);
    TTrackProcessorBatchCfg *Cfg() const { return FCfg; }
    // The wizard's text table in the program's language
    // ("klstrackprocessorbatchwizard.txr"); every page, its windows, the
    // preview and the run view get it.
    TTxtRscAbstract *Texts() const { return FTexts.get(); }
    QString Text(const QString &Key) const;

    // ---- the list
    int Count() const;
    TTrackProcessorBatchElement *Page(int Index) const;
    bool Ticked(int Index) const;
    void SetTicked(int Index, bool On);
    int Selected() const;
    void Select(int Index);
    // The page in the settings area (none while a run view is there).
    TTrackProcessorBatchElement *ShownPage() const { return FShownPage; }

    // ---- own operations
    // Shows the window and then asks for a session file to load.
    void OpenForLoad();
    // Reads a session; without a usable FileName the session dialog asks
    // for one. False when the dialog was cancelled or the file was refused
    // (then the list is as it was).
    bool LoadSession(const QString &FileName) { return FSession->LoadSession(FileName); }
    // The whole list into Ini in the session format.
    void WriteSession(TCustomIniFile &Ini) const { FSession->WriteSession(Ini); }
    // Asks for a file name and writes the session there; false when cancelled or not written.
    bool SaveSession() { return FSession->SaveSession(); }
    // A page for the file, appended (InsertAt < 0) or inserted at
    // InsertAt + Offset and ticked; its index, or -1 when the file cannot be opened.
    int AddFile(const QString &FileName, int Offset, int InsertAt);
    // A new page (nullptr after an error box when the given file cannot be opened).
    TTrackProcessorBatchElement *CreatePage(int SessionID, const QString &FileName);
    // A random id 10000..99999 that no page of the list has.
    int NewSessionID() const;
    void UpdateControls();
    void ClearList();
    QPoint CentreWindow();
    void ResetWindowLayout();
    void SaveWindowRect();

    // ---- handlers
    void FormShow();
    void FormClose();
    bool FormCloseQuery();
    void BtnAddClick();
    void BtnInsertClick();
    void BtnDeleteClick();
    void BtnClearClick();
    void BtnUpClick();
    void BtnDownClick();
    void BtnSelectAllClick();
    void BtnSelectNoneClick();
    void cbBatchListClick();
    // True when the key was one of the list's commands (and consumed).
    bool cbBatchListKeyDown(int Key, Qt::KeyboardModifiers Modifiers);
    void BtnSaveClick();
    void BtnPreviewClick();
    void BtnHelpClick();
    void LoadTimerTimer();
    void CloseTimerTimer();
    void ZOrderTimerTimer();
    // The add dialog's preview opens a file on the dialog's thread: a loader
    // owned by the caller, nullptr when the file cannot be read.
    static TWavLoad *OpenDialogLoadFromThread(const QString &FileName);

    // ---- the run
    void BtnProcessClick();
    void BtnTrackScanClick();
    void BtnCancelClick();
    void BtnEndOfProcessClick();
    void EndOfProcessTimerTimer();
    void ShutdownTimerTimer();
    void BtnCancelShutdownClick();
    void StartBatch(bool Scan, bool Process);
    void ScheduleFile(int Index);
    void StartScheduledFile();
    void BatchFileDone();
    void EndRunView(bool AllowShutdown);
    bool CheckScanModesSet() { return FChecks->CheckScanModesSet(); }
    bool CheckTracksDefined() { return FChecks->CheckTracksDefined(); }
    bool CheckTargetFoldersExist() { return FChecks->CheckTargetFoldersExist(); }
    bool CheckDuplicateTargetNames() { return FChecks->CheckDuplicateTargetNames(); }
    bool ConfirmOverwrite() { return FChecks->ConfirmOverwrite(); }
    // Song information typed for a ticked file whose format holds no tags
    // (WAV): asked once whether to go on, as the single run asks; a ticked
    // "do not show again" is kept with the single run's. True to go on.
    void QueryUnscannedFiles() { FChecks->QueryUnscannedFiles(); }

    // Run state.
    TTrackProcessorBatchProcessForm *RunView() const { return FRunView; }
    bool ScanOnly = false;
    int FirstPass = 1, LastPass = 2, Pass = 1;
    int SelectedCount = 0;
    int FilesDone = 0;
    bool CancelRequested = false;
    // Set when the count-down reached 0: closing needs no more checks.
    bool ShuttingDown = false;
    // The count-down's seconds left (60 when it starts).
    int ShutdownCount = 0;
    bool ShutdownCountdownRunning() const;
    bool EndPanelShown() const;

    // ---- controls
    QListWidget *cbBatchList = nullptr;
    QLabel *ListLabel = nullptr, *SettingsLabel = nullptr;
    QWidget *ListPanel = nullptr, *SettingsPanel = nullptr, *ButtonPanel = nullptr;
    QPushButton *BtnAdd = nullptr, *BtnInsert = nullptr, *BtnDelete = nullptr, *BtnClear = nullptr,
                *BtnUp = nullptr, *BtnDown = nullptr, *BtnSelectAll = nullptr, *BtnSelectNone = nullptr,
                *BtnSave = nullptr, *BtnPreview = nullptr, *BtnHelp = nullptr,
                *BtnTrackScan = nullptr, *BtnProcess = nullptr, *BtnCancel = nullptr;
    QCheckBox *cbShutDown = nullptr;
    QStatusBar *StatusBar = nullptr;
    QWidget *EndOfProcessPanel = nullptr, *ShutDownPanel = nullptr;
    QLabel *EndOfProcessLabel = nullptr, *ShutdownLabel = nullptr;
    QPushButton *BtnEndOfProcess = nullptr, *BtnCancelShutdown = nullptr;
    QTimer *LoadTimer = nullptr, *CloseTimer = nullptr, *ZOrderTimer = nullptr, *EndOfProcessTimer = nullptr,
           *ShutdownTimer = nullptr;
    // Runs the preview window in place of its modal loop (tests script it).
    std::function<void(QDialog &Preview)> OnPreview;
    // The add button's place for new files: -1 appends.
    int AddTag = -1;

protected:
    void closeEvent(QCloseEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void moveEvent(QMoveEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    friend class TTrackProcessorBatchRunChecks;
    friend class TTrackProcessorBatchWizardSession;

    void FormCreate();
    void ShowPage(TTrackProcessorBatchElement *Page);
    void AppendEntry(TTrackProcessorBatchElement *Page, int At, bool Ticked);
    void StartShutdownCountdown();

    TTrackProcessorBatchCfg *FCfg = nullptr;
    std::unique_ptr<TTxtRscAbstract> FTexts;
    TTrackProcessorBatchElement *FShownPage = nullptr;
    TTrackProcessorBatchElement *FPageBeforeRun = nullptr;
    TTrackProcessorBatchProcessForm *FRunView = nullptr;
    int FScheduled = -1;
    QTimer *FScheduleTimer = nullptr;
    Qt::WindowStates FMainWindowState;
    bool FMovedSinceRect = false;
    bool FRectPending = false;
    QPoint FLastPos;
    // The default layout moved the window: the move, when it is reported,
    // places the floating windows beside it anew.
    bool FLayoutMovePending = false;
    bool FClosing = false;
    bool FCloseHeldBack = false;
    bool FCountdownCancelled = false;
    bool FCountdownRunning = false;
    bool FSessionDialogUsed = false;
    // The file last chosen in the add dialog of this window.
    QString FAddDialogFileName;
    // The wizard's concerns, each a unit of its own.
    std::unique_ptr<TTrackProcessorBatchRunChecks> FChecks;
    std::unique_ptr<TTrackProcessorBatchWizardSession> FSession;
};
