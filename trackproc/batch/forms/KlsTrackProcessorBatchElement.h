#pragma once
// The settings page of one file of the batch: its name and format, the
// overview with the track marks, the first track number, speed correction,
// output resampling, format, target folder and filter template, and the
// track list with one song-information panel per track. It owns the file's
// shared wave-form data, the overview sampler and the editor bar (with its
// zoom and scan windows), keeps the file's track-scan state, reads and
// writes its entry of a batch session file, and runs the file's scan and
// processing step of a batch run. Each of these concerns is a unit of its
// own (the page's helpers below); the page holds the controls and the
// track list.

#include "trackproc/batch/core/KlsTrackProcessorBatchFileState.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementApply.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementEditorBar.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementOverview.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementRun.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementSessionEntry.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementSongInfo.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPoint;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class TApplySettingsForm;
class TCopySongInfoDialog;
class TCustomIniFile;
class TMemIniFile;
class TTrackProcessorBatchCfg;
class TTrackProcessorBatchElement;
class TTrackProcessorBatchNoTracksForm;
class TTrackProcessorBatchTrack;
class TTrackProcessorBatchWaveFormData;
class TTrackProcessorBatchWaveFormEditor;
class TTrackProcessorBatchWaveFormThread;
class TTxtRscAbstract;
struct TBatchLookupResult;

// The pages of the batch the wizard holds, in list order (this page among
// them); the commands that apply a setting to every file go through it.
using TBatchElementPages = std::function<std::vector<TTrackProcessorBatchElement *>()>;

class TTrackProcessorBatchElement : public QWidget {
public:
    // Scan modes: not set, scan with unknown count, scan with a fixed
    // count, tracks set by hand (or by the run), scanned.
    enum : int { smNone = 0, smUnknown = 1, smFixAuto = 2, smFixHand = 8, smScanned = 9 };

    explicit TTrackProcessorBatchElement(QWidget *Owner = nullptr);
    ~TTrackProcessorBatchElement() override;

    // Keeps window, texts and configuration, takes SessionID, localises the
    // page and opens the file once to read its format (the loader is closed
    // again).
    void Bind(QWidget *WizardWindow, const TTxtRscAbstract *Texts, const QString &FileName, int SessionID,
              TTrackProcessorBatchCfg *Cfg);
    // Through this the page reaches the other files' pages.
    void SetPages(TBatchElementPages Pages) { FPages = std::move(Pages); }

    bool OpenFile(const QString &FileName, bool KeepLoader, bool RestartOverview);
    bool ReopenFile();
    void ShowFileInfo();

    // The page's entry of a session file and its track sections.
    void ReadEntry(TCustomIniFile &Ini, int SessionID) { FEntry->ReadEntry(Ini, SessionID); }
    void WriteEntry(TCustomIniFile &Ini) { FEntry->WriteEntry(Ini); }

    void SetNumTracks(int N);
    // The no-tracks panel's choice, when one is picked, as Continue takes
    // it: a person who picked an option has chosen.
    void TakeNoTracksChoice();
    void SelectTrack(int Index);
    void DeleteTrack(int Index);
    void SetWholeFileTrack();
    void CopyMarksToTracks();

    void StartOverview() { FOverview->StartOverview(); }
    void StopOverview() { FOverview->StopOverview(); }
    void EnsureEditor() { FBar->EnsureEditor(); }
    void ResetEditor() { FBar->ResetEditor(); }
    void HideEditor();
    void StopActivity(bool StopWaveForm);
    void FreeIdleLoader();
    void MoveFloatingWindows(int Dx, int Dy);
    void PlaceFloatingWindows();

    // ---- the batch run
    // Opens the file when needed and starts the editor's scan with
    // BatchScan set; the end arrives in ScanFinished.
    void StartBatchScan() { FRun->StartBatchScan(); }
    // Processes the file from the message loop (StartProcessTimer); errors
    // go into LogLines, which must outlive the step.
    void StartProcess(QStringList *LogLines) { FRun->StartProcess(LogLines); }
    void CancelRun() { FRun->CancelRun(); }
    // The editor's end of a scan (complete or not).
    void ScanFinished() { FRun->ScanFinished(); }
    // The rate the speed choice plays the file at (the file's own without one).
    int GetSpeedTargetRate() const;

    // ---- published properties
    const TTrackProcessorBatchFileState &File() const { return FFile; }
    int SessionID() const { return FSessionID; }
    const QString &FileName() const { return FFile.FileName; }
    bool FileLoadOk() const { return FFile.LoadOk; }
    QString FileInfo() const;
    QString TargetPath() const;
    int ScanMode() const { return FFile.Scan.ScanMode; }
    bool ScanOk() const { return FFile.Scan.ScanMode > 7; }
    bool ScanModeAdjusted() const { return FFile.Scan.ScanMode > 0; }
    int ScanFailMode() const { return FFile.Scan.ScanFailMode; }
    int FixedNumTracks() const { return FFile.Scan.FixedNumTracks; }
    int NumTracks() const;
    // "1 track", "5 tracks".
    QString TrackCountText() const;
    bool Scanning() const;
    int ScanProgress() const;
    bool WaveForming() const;
    TTrackProcessorBatchWaveFormData *WaveFormData() const { return FData.get(); }
    int32_t SampleRate() const { return FFile.SampleRate; }
    int32_t FrameCount() const { return FFile.FrameCount; }
    int Bits() const { return FFile.Bits; }
    int Channels() const { return FFile.Channels; }
    double SpeedRatio() const { return FFile.SpeedRatio; }
    int FirstTrack() const;
    int NextLookupTrack() const { return FFile.NextLookupTrack; }
    bool LookupUsed() const { return FFile.LookupUsed; }
    bool OverviewComplete() const { return FOverviewComplete; }
    bool BatchScan() const { return FFile.BatchScan; }
    bool CancelFlag() const { return FFile.CancelFlag; }
    // The track panel of track Index (0-based), nullptr outside the list.
    TTrackProcessorBatchTrack *Track(int Index) const;
    // The combo text of the filter template as stored and handed to the run.
    QString TemplateChoice() const;
    // The file's private "(user)" chain, nullptr without one.
    TMemIniFile *PrivateTemplate() const { return FPrivateTemplate.get(); }
    TTrackProcessorBatchWaveFormEditor *Editor() const { return FEditor; }
    TTrackProcessorBatchNoTracksForm *NoTracksForm() const { return FNoTracksForm; }
    // The editor's floating windows for the wizard's stacking (nullptr when absent).
    QWidget *ZoomWindow() const;
    QWidget *ScanWindow() const;
    QWidget *TrackAssistantWindow() const;
    // The open "apply to all files" bubble, nullptr when none is shown.
    TApplySettingsForm *ApplySettingsBubble() const;
    TCopySongInfoDialog *CopySongInfoDialog() const { return FCopyDialog; }

    // ---- events (the wizard and the run view set them)
    std::function<void(QObject *Sender)> OnNumTracksCorrected;
    std::function<void(QObject *Sender)> OnScanDone;
    std::function<void(QObject *Sender)> OnProcessDone;
    std::function<void(QObject *Sender, int Kind, int Track)> OnAction;
    std::function<void(QObject *Sender, int Percent)> OnProgress;
    std::function<void(QObject *Sender, const QString &Text)> OnLog;
    std::function<void(QObject *Sender)> OnDefaultLayout;
    // Asked before a change needs the user's Yes (the message box by default):
    // Caption and Text are the box's; true for Yes.
    std::function<bool(const QString &Caption, const QString &Text)> OnQuestion;
    // An error box (the message box by default).
    std::function<void(const QString &Caption, const QString &Text)> OnError;

    // ---- controls
    QLabel *FileNameLabel, *FileInfoLabel, *NumTracksLabel;
    QWidget *WaveFormPanel, *WaveFormPaintBox;
    QProgressBar *WaveFormGauge;
    QWidget *TrackScanProgressPanel;
    QProgressBar *TrackScanGauge;
    QWidget *MainPanel;
    QSpinBox *sedFirstTrackNumber;
    QComboBox *coboxSpeed;
    QLabel *SpeedUserSourcePanel, *SpeedArrowLabel, *SpeedHzLabel;
    QSpinBox *sedSpeedUserDestination;
    QListWidget *TrackListBox;
    QWidget *TrackDetailsPanel;
    QLabel *TrackDetailsLabel, *TrackDetailsExLabel;
    QPushButton *BtnCopySongInfo, *BtnSongInfoCDDB;
    QCheckBox *cbResample;
    QWidget *ResamplePanel;
    QComboBox *coBoxResampleFrequency, *coboxResampleBits;
    QCheckBox *cbResampleStereo;
    QComboBox *coboxAudioFormat;
    QLineEdit *edTargetDir;
    QPushButton *BtnTargetDir;
    QComboBox *coboxFilterTemplate;
    QPushButton *BtnFilterTemplate;
    QTimer *RepaintWaveFormTimer, *WaveFormCursorTimer, *StartProcessTimer;

    // ---- handlers
    void coboxSpeedChange();
    void sedSpeedUserDestinationChange();
    void cbResampleClick();
    void ApplyResampleSettingsToAllFilesClick() { FApply->ApplyResampleSettingsToAllFilesClick(); }
    void ApplyTargetDirToAllFilesClick() { FApply->ApplyTargetDirToAllFilesClick(); }
    void ApplyOutputFormatToAllFilesClick() { FApply->ApplyOutputFormatToAllFilesClick(); }
    void ApplyFiltersToAllFilesClick() { FApply->ApplyFiltersToAllFilesClick(); }
    void TrackListBoxClick();
    void MnuDeleteTrackClick();
    void MnuDeleteAllTracksClick();
    void BtnTargetDirClick();
    void sedFirstTrackNumberChange();
    void coBoxResampleFrequencyChange();
    void coboxResampleBitsChange();
    void coboxAudioFormatChange();
    void coboxFilterTemplateChange();
    void BtnFilterTemplateClick();
    void RepaintWaveFormTimerTimer() { FOverview->RepaintWaveFormTimerTimer(); }
    void WaveFormCursorTimerTimer() { FOverview->WaveFormCursorTimerTimer(); }
    void MnuTrackScanZoomClick();
    void StartProcessTimerTimer() { FRun->StartProcessTimerTimer(); }
    void BtnCopySongInfoClick() { FSongInfo->BtnCopySongInfoClick(); }
    void BtnSongInfoCDDBClick() { FSongInfo->BtnSongInfoCDDBClick(); }
    // The import of a lookup's result once the lookup window said OK.
    void ImportLookupResult(const TBatchLookupResult &Result) { FSongInfo->ImportLookupResult(Result); }

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    friend class TTrackProcessorBatchElementApply;
    friend class TTrackProcessorBatchElementEditorBar;
    friend class TTrackProcessorBatchElementOverview;
    friend class TTrackProcessorBatchElementRun;
    friend class TTrackProcessorBatchElementSessionEntry;
    friend class TTrackProcessorBatchElementSongInfo;

    QString Text(const char *Key) const;
    void FillTemplateList();
    void UpdateNoTracksForm();
    void NoTracksChosen();
    void TrackCountChosen(int N);
    bool ConfirmTrackCountChange(int N);
    TTrackProcessorBatchTrack *NewTrackPage(int Index);
    void RenumberTracks();
    // The selected track's name above its song information.
    void ShowTrackHeader();
    void SpreadMarks(int N);
    void SetMark(int Index, int32_t Start, int32_t Stop);
    void SetFileLoadOk(bool Ok);
    // The list lost track Index: numbers, selection and counts follow.
    void TracksRemoved(int Index);
    // Takes track Index off the list, its panel and its song information.
    void RemoveTrack(int Index);

    struct TPrivate;
    std::unique_ptr<TPrivate> d;
    std::unique_ptr<TTrackProcessorBatchWaveFormData> FData;
    std::unique_ptr<TMemIniFile> FPrivateTemplate;
    TTrackProcessorBatchWaveFormEditor *FEditor = nullptr;
    TTrackProcessorBatchNoTracksForm *FNoTracksForm = nullptr;
    TCopySongInfoDialog *FCopyDialog = nullptr;
    TBatchElementPages FPages;
    int FSessionID = 0;
    // What belongs to the file, not to the page.
    TTrackProcessorBatchFileState FFile;
    int FCursorX = 0;
    bool FOverviewComplete = false;
    // Set when the default layout is taken: the wizard's own centring
    // arrives as a move then and must not shift the windows just placed.
    QDeadlineTimer FIgnoreMovesUntil;
    // The page's concerns, each a unit of its own.
    std::unique_ptr<TTrackProcessorBatchElementEditorBar> FBar;
    std::unique_ptr<TTrackProcessorBatchElementOverview> FOverview;
    std::unique_ptr<TTrackProcessorBatchElementSongInfo> FSongInfo;
    std::unique_ptr<TTrackProcessorBatchElementSessionEntry> FEntry;
    std::unique_ptr<TTrackProcessorBatchElementApply> FApply;
    std::unique_ptr<TTrackProcessorBatchElementRun> FRun;
};
