#pragma once
// The track processor's pages around the run: Prepare (saving the session), Ready for start (where every track will be written), Process
// (START, pause, the track range, the status lines, the log file and the
// shutdown box) and Done. START hands the window's session to a processing
// run and shows what it reports; after a finished run with shutdown ticked
// the Done page counts down to switching the computer off.

#include "foundation/config/WavFileKind.h"

#include <QObject>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QWidget;
class TTrackProcessorForm;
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
    void SetProgress(int Percent);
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

    // The run's answer to its questions and the song-info warning; tests
    // script them. Default: message boxes.
    std::function<bool(const QString &Text)> AskYesNo;
    // Called at each track's start (0-based index in the run's session).
    std::function<void(int Index)> OnTrackStarted;

    // Prepare
    TVclxButton *BtnSaveSession = nullptr;
    QCheckBox *cbUseParamsAsDefault = nullptr;
    // Ready for start
    QPlainTextEdit *TargetFilesMemo = nullptr;
    // Process
    QWidget *ProcessPanel = nullptr;
    TVclxButton *BtnPause = nullptr;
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
    bool FPaused = false;
};
