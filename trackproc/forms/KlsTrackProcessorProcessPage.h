#pragma once
// The track processor's pages around the run: Prepare (saving the session,
// the song-list export, the defaults), Ready for start (where every track
// will be written), Process (START, pause, the filter windows, the track
// range, the status lines, the log file and the shutdown box) and Done; and
// the help buttons of the window's bottom bar. START hands the window's session to a processing
// run and shows what it reports; after a finished run with shutdown ticked
// the Done page counts down to switching the computer off.

#include "foundation/core/config/WavFileKind.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QTimer;
class TFilterForm;
class QPlainTextEdit;
class QProgressBar;
class QWidget;
class TTrackProcessorForm;
struct TTrackProcessorOptions;
class TTrackProcessorPreprocessPage;
class TTrackProcessorRun;
class TTxtRscAdapter;
class TVclxButton;

class TTrackProcessorProcessPage : public QObject {
public:
    TTrackProcessorProcessPage(TTrackProcessorForm &Form, TTrackProcessorPreprocessPage *Preprocess);
    ~TTrackProcessorProcessPage() override;

    // The window shows Page now.
    void PageChanged(int Page);

    // START: starts a run, or while one goes asks whether to stop it.
    void BtnProcessClick();
    void RunProcessing();
    void StopProcessing();
    bool Running() const { return FRun != nullptr; }
    void BtnPauseClick();
    void sedFromTrackChange();
    void BtnCloseClick();
    // The gauge, and the program's title while no filter window shows it.
    void SetProgress(int Percent);
    // The filter at work in the run, shown in its own window while
    // BtnShowFilterWindows is down.
    void FilterStarted(const QString &Id, const QString &Text, int32_t Frames);
    void FilterProgress(int32_t Position);
    void FilterEnded();
    void BtnShowFilterWindowsClick();
    void ProcessFilterPositionTimerTimer();
    void BringFilterWindowToFront();
    // The filter window's pause button moves the page's.
    void SyncPauseButton();
    // The help topic of the window (F1), and the quick help of the page
    // beside its button.
    void BtnHelpClick();
    void BtnQuickHelpClick();
    // Puts Help and Quick help into the window's bottom bar, behind Cancel
    // (the window calls it once the bar exists).
    void BuildHelpButtons();
    // "Stop processing?"; true (and the run asked to stop) on Yes.
    bool QueryCancel();
    // Sixty seconds on the program's clock, then the power-off unless the
    // red label was clicked; true when the computer was asked to power off.
    bool ShutdownCountdown();
    // Nobody can answer the save question any more (the computer goes
    // off): the session's unsaved changes go into a file of their own, and
    // the log says where. Returns that file, empty when nothing was unsaved.
    QString KeepUnsavedSession();
    // Adds a status line (date and time in front) to the memo and the log.
    void AddStatusLine(const QString &Text);

    // ---- Prepare: the song list, the defaults, leaving the page
    // Every track's target file name goes into a song list of the main
    // window, appended or replacing it; a file the list holds already is
    // asked about.
    void BtnSongListExportClick();
    // The window's settings become the program's defaults, or the built-in
    // defaults come back (after a question) into the ini and the window.
    void BtnSaveDefaultsClick();
    void BtnResetDefaultsClick();
    // The window's settings as options; false without a selected track,
    // which gives the per-track fields (the chain always comes from track 1).
    bool OptionsFromWindow(TTrackProcessorOptions &Options) const;
    // Next on the Prepare page: the unsaved session asked about (with the
    // "use as default" box); false to stay. With the box ticked the
    // defaults are stored.
    bool LeavePreparePage();
    // The song list chosen (name, new, appended rather than replaced);
    // false when cancelled. Tests script it; default: the chooser.
    std::function<bool(QString &Name, bool &NewList, bool &Append)> ChooseSongList;
    // Every track's target file name, in order.
    QStringList TargetFileNames() const;

    // The run's answer to its questions and the song-info warning; tests
    // script them. Default: message boxes.
    std::function<bool(const QString &Text)> AskYesNo;
    // Called at each track's start (0-based index in the run's session).
    std::function<void(int Index)> OnTrackStarted;

    // Prepare
    TVclxButton *BtnSaveSession = nullptr, *BtnSongListExport = nullptr, *BtnSaveDefaults = nullptr,
                *BtnResetDefaults = nullptr;
    QCheckBox *cbUseParamsAsDefault = nullptr;
    // Ready for start
    QPlainTextEdit *TargetFilesMemo = nullptr;
    // Process
    QWidget *ProcessPanel = nullptr;
    TVclxButton *BtnPause = nullptr, *BtnShowFilterWindows = nullptr;
    QTimer *ProcessFilterPositionTimer = nullptr;
    // The window of the filter at work; none while no filter runs or while
    // the filter windows are not shown.
    TFilterForm *CurrentFilter = nullptr;
    // The bottom bar's help buttons.
    TVclxButton *BtnHelp = nullptr, *BtnQuickHelp = nullptr;
    QProgressBar *ProGauge = nullptr;
    QCheckBox *cbLogFile = nullptr, *cbShutDown = nullptr;
    // Done
    QWidget *DonePanel = nullptr, *DoneBottomPanel = nullptr;
    QLabel *DoneLabel = nullptr, *ShutdownLabel = nullptr;
    TVclxButton *BtnClose = nullptr;

    QString Text(const QString &Key) const;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildPreparePage();
    void BuildReadyPage();
    void BuildProcessControls();
    void BuildDonePage();
    void ShowFilterWindow();
    void HideFilterWindow();
    void FillTargetFiles();
    void EnableRunControls(bool On);
    bool SongInfoWarning(TWavFileType FileType, int From, int To);
    int ShowMessage(const QString &Text, int Buttons, int Icon);
    void PlaceStatusMemo(QWidget *Page, int At);

    TTrackProcessorForm &FForm;
    TTrackProcessorPreprocessPage *FPreprocess = nullptr;
    TTxtRscAdapter *FTexts = nullptr;
    TTrackProcessorRun *FRun = nullptr;
    QString FLogFileName;
    bool FStopCountdown = false;
    // The filter at work: its id, step text and length; empty id: none.
    QString FFilterId, FFilterText;
    int32_t FFilterFrames = 0, FFilterPosition = 0;
    bool FPaused = false;
};
