#pragma once
// The track processor: a wizard on the editor's track page that takes one
// recording (or several joined, or separate files), cuts it into tracks and
// walks its pages. The editor holds the track marks; this window keeps its
// own track records (settings, chain) and maps their ranges to the marks.

#include "editor/forms/EditorTrackProcessor.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QTabWidget;
class QTimer;
class TTrackProcessorBatchCfg;
struct TTrackProcessorBatchCfgProcessParams;
class TTrackProcessorBatchWizard;
class TTrackProcessorCDBurnPage;
class TTrackProcessorFilterPage;
class TTrackProcessorImportCDROMinfo;
class TTrackProcessorPreprocessPage;
class TTrackProcessorProcessPage;
class TTrackProcessorOutputPages;
class TTrackProcessorSessionFiles;
class TTrackProcessorSessionListPage;
class TTrackProcessorSongInfoPage;
class TTrackProcessorScan;
class TTrackProcessorRun;
class TTxtRscAdapter;
class TVclxButton;
class TVclxSpinEdit;
class TWavEditor;
struct TWav;

// Pages in their walking order, then those reached only from the welcome page.
enum TTrackProcessorPage : int {
    tpWelcome = 0,
    tpUser,
    tpScan,
    tpTrack,
    tpParams,
    tpPreProcessing,
    tpTarget,
    tpSongInfo,
    tpPrepare,
    tpReadyForStart,
    tpProcess,
    tpDone,
    tpSessionList,
    tpSessionListInfo,
    tpBatchWizard,
    tpPageCount
};

class TTrackProcessorForm : public QWidget, public TEditorTrackProcessor {
public:
    TTrackProcessorForm(TWavEditor *Editor, QWidget *Page);
    ~TTrackProcessorForm() override;

    // ---- what the editor asks
    QWidget *Window() override { return this; }
    // A session the editor starts over an audio CD takes the CD's tracks.
    void StartSession(int Method) override;
    void NotifyTrackPage() override;
    void FocusNextButton() override;
    void CurrentTrackChanged(int Index) override;
    void TracksChanged() override;
    void FreeTrackSplit() override;
    int MethodNumber() const override { return Method; }
    bool IsLoadingSession() const override { return FLoadingSession; }
    bool IsBusy() const override;
    bool IsTrackPageActive() const override;
    QString CaptionText() const override { return windowTitle(); }
    void SetProcessorEnabled(bool On) override;
    bool CloseQuery() override;
    void Close() override;

    // ---- session
    void StartSession(int AMethod, const TTrackProcessorImportCDROMinfo *CDInfo);
    void SetMethod(int M);
    void ResetSession();
    bool QuerySaveSession();
    void MarkModified();
    void MarkTracksChanged();
    // The options record into the window's controls (not the per-track
    // fields: the tracks keep theirs).
    void ApplyOptions();

    // ---- pages
    QWidget *Page(int Index) const { return FPages[size_t(Index)]; }
    int GetPageIndex() const;
    void GotoPage(int Index);
    void SetPageEnabled(int Index, bool On);
    bool IsPageEnabled(int Index) const;
    bool pgcChanging();
    void pgcChange();
    // The owner's word before the pages change or the window closes while
    // the recording plays: it stops the playing. Without it the page stays.
    std::function<void()> OnPageChange;
    void BtnPrevClick();
    void BtnNextClick();
    void SetTopLabel(int Index, const QString &Text);
    // The status lines' words before a session has begun (the welcome
    // page's); the process page says what START does instead.
    QString StartHint() const;
    void ShowTrackCount();
    // The scan mode chosen when Next is pressed on the scan page without
    // tracks: 1 scan, 2 one track, 3 to the editor, 0 none. Tests script it.
    std::function<int()> ChooseScanMode;
    int ChooseScanModeDialog();

    // ---- tracks
    int TrackCount() const { return int(Tracks.size()) - 1; }
    TTrackProcessorTrack *Track(int N) const;
    void ClearTracks();
    void SetTrackCount(int N);
    int GetSelectedTrack() const;
    void SelectTrack(int N);
    // The selected line's handlers run again (the pages refill from it).
    void RefreshTrackSelection();
    void SetTrackRange(int N, int32_t Start, int32_t Stop);
    void GetTrackRange(int N, int32_t &Start, int32_t &Stop) const;
    void DeleteTrack(int N);
    void ShowTrackRangeInEditor(int N);
    bool CheckTimeGrid(bool Ask);

    // ---- the track list page
    void RebuildTrackList();
    void UpdateTrackListLine(int N);
    void lboxTrackListClick();
    // The track list's own keys: Delete removes the selected track.
    void lboxTrackListKeyUp(int Key);
    void edTrackPrefixChange();
    void BtnTrackDeleteClick();
    void BtnClearListClick();
    void BtnOnlyOneTrackClick();
    // The only-one-track command after a running scan was stopped.
    void OnlyOneTrack();
    void BtnGotoEditor1Click();
    void BtnGotoEditor2Click();
    void BtnPreviewClick();
    void cbTriggerLevelAutoClick();
    void RequestScanViewPaint();
    void BtnScanClick();
    // The scan button's caption of text Key, padded with blanks to the
    // width of BtnOnlyOneTrack's caption.
    QString ScanButtonCaption(const QString &Key) const;

    // ---- loading the recording
    bool LoadFilesForScan();
    // The files chosen in the file order dialog (its add button asks the
    // file dialog); tests may script it.
    std::function<QStringList()> ChooseFilesToJoin;
    bool LoadRecording(const QString &FileName);
    bool JoinRecordings(const QStringList &Files);
    QStringList JoinedFiles() const { return FJoinedFiles; }
    // An audio CD as the recording: "cdrom:" + drive|frames|volume in
    // percent|title, as session files name it. False at once when malformed.
    bool LoadCDAudioSource(const QString &Source);
    // A CD import: the CD's tracks, names and tags become the session's.
    void ApplyCDImportInfo();
    // The open dialog of the recordings and of files mode's Add: several
    // files, the folder kept under "TrkProFiles". Empty when cancelled.
    QStringList ChooseSourceFiles(const QString &Title);
    // Files mode: the chosen files become tracks, each once.
    void BtnAddClick();
    void AddSourceFiles(const QStringList &Files);
    // Whether the window may close now. A running scan is stopped first on
    // request and the window closes once it has ended (WantCloseTimer).
    // While the computer shuts down it asks nothing and agrees.
    bool FormCloseQuery();
    // Stops a run, a session list or a scan; an idle window ends the session
    // as Close on the Done page does.
    void BtnCancelClick();
    QTimer *WantCloseTimer = nullptr;
    // [Trackprocessor] UseAsDefault: the session's settings become the
    // defaults when processing starts.
    bool UseParamsAsDefault = false;
    // Shows Session.Preprocess on its page at the start of a session.
    std::function<void()> OnApplyPreprocessSettings;

    // ---- the session the pages edit
    // The session-wide settings (output, target folder, pre-processing,
    // song-info switches); its Tracks stay empty here, the window's tracks
    // live in Tracks above.
    TTrackProcessorSession Session;
    // The whole session as the run and the session files take it: Session
    // with a copy of every track and the recordings in use.
    TTrackProcessorSession SessionForRun() const;

    // ---- state
    // 1-based; entry 0 holds no track.
    std::vector<TTrackProcessorTrackPtr> Tracks;
    int Method = -1;
    bool FilesMode = false;
    bool Modified = false;
    bool Done = false;
    bool StopRequested = false;
    // The batch wizard drives the window: its runs ask nobody.
    bool BatchLinkActive = false;
    bool KeepRecording = false;
    // The file that holds the unsaved session since the computer began to go
    // off (empty again after the next edit).
    QString KeptSessionFile;
    bool CDImport = false;
    QString CDTitle;
    QStringList HelpLines;
    // Presses START on the process page, and saves the session; both live
    // with the run and the session files.
    std::function<void()> OnStartProcessing;
    // True when the session was saved.
    std::function<bool()> OnSaveSession;

    // ---- controls
    TTxtRscAdapter *Texts = nullptr;
    QLabel *LTopLabel = nullptr, *MTopLabel = nullptr, *RTopLabel = nullptr;
    QTabWidget *pgc = nullptr;
    QPlainTextEdit *HelpMemo = nullptr, *StatusMemo = nullptr;
    TVclxButton *BtnPrev = nullptr, *BtnNext = nullptr, *BtnCancel = nullptr;
    TVclxButton *BtnScan = nullptr, *BtnOnlyOneTrack = nullptr, *BtnGotoEditor1 = nullptr;
    TVclxSpinEdit *sedTrigger = nullptr, *sedMinTrackLen = nullptr, *sedPause = nullptr;
    QCheckBox *cbTriggerLevelAuto = nullptr;
    QWidget *ScanViewPanel = nullptr, *LPaintBox = nullptr, *RPaintBox = nullptr;
    QProgressBar *ScanGauge = nullptr;
    QListWidget *lboxTrackList = nullptr;
    QWidget *TrackButtonPanel = nullptr;
    TVclxButton *BtnAdd = nullptr, *BtnTrackDelete = nullptr, *BtnClearList = nullptr, *BtnGotoEditor2 = nullptr,
                *BtnPreview = nullptr;
    QLineEdit *edTrackPrefix = nullptr;
    TVclxSpinEdit *sedTrackStartNr = nullptr, *sedFromTrack = nullptr, *sedToTrack = nullptr;
    QLabel *NoTracksSelectedLabel = nullptr;
    TVclxButton *BtnStart = nullptr;
    QTimer *PostBtnNextTimer = nullptr, *PaintBoxPaintTimer = nullptr, *WaitForEndOfTogglePeaksTimer = nullptr;

    QString Text(const QString &Key) const;

    // ---- the pages of the run: filter chain, pre-processing, and Prepare,
    // Ready for start, Process and Done with START
    TTrackProcessorFilterPage *FilterPage = nullptr;
    TTrackProcessorPreprocessPage *PreprocessPage = nullptr;
    TTrackProcessorProcessPage *ProcessPage = nullptr;
    // The burner choices on Prepare and the Burn button on Done.
    TTrackProcessorCDBurnPage *CDBurnPage = nullptr;
    // ---- song info, output, session files and the session list
    TTrackProcessorSongInfoPage *SongInfoPage = nullptr;
    TTrackProcessorOutputPages *OutputPages = nullptr;
    TTrackProcessorSessionFiles *SessionFiles = nullptr;
    TTrackProcessorSessionListPage *SessionListPage = nullptr;
    TWavEditor *Editor() const { return FEditor; }

    // ---- the batch wizard (methods 5 and 6): the window processes every
    // file of a batch with the tracks, tags and chain the wizard hands over
    void BtnBatchWizardNewClick();
    void BtnBatchWizardLoadClick();
    void OpenBatchWizard(bool ForLoad);
    void BatchWizardClosed();
    // One file of the batch: its tracks into the list, its run on the
    // Process page, then back to the wizard's page.
    void ProcessBatchFile(TTrackProcessorBatchCfgProcessParams &Params);
    void CancelBatchFile();
    TTrackProcessorBatchWizard *BatchWizard() const { return FBatchWizard; }
    TVclxButton *BtnBatchWizardNew = nullptr, *BtnBatchWizardLoad = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void FormCreate();
    QWidget *MakePage(int Index, const char *Name);
    void BuildScanPage();
    void BuildTrackPage();
    void BuildParamsPage();
    void BuildProcessPage();
    void BuildSessionPages();
    int ShowMessage(const QString &Text, int Buttons, int Icon = 1);
    void PaintScanView(QWidget *Box, int Channel);
    // The track list (and, unless Narrow, its buttons) moves onto Page.
    void PlaceTrackList(QWidget *Page, bool Narrow = false);
    // Line N of the track list for the session's tracks: the name a
    // template makes, else the prefix and number (files mode: the number
    // and the file), followed by the title where the line does not show it.
    QString TrackListLine(int N, const TTrackProcessorSession &Run) const;
    // The scan view beside the list on the track page, beside the scan
    // parameters on the scan page.
    void PlaceScanView(int Index);
    // The keyboard's way through Page and the buttons below it.
    void OrderTabs(QWidget *Page);
    // The document took a new recording: editor and scan view follow.
    void RecordingLoaded();
    TWav *Doc() const;
    bool PageActive(int Index) const { return GetPageIndex() == Index; }

    TWavEditor *FEditor = nullptr;
    std::vector<QWidget *> FPages;
    std::unique_ptr<TTrackProcessorImportCDROMinfo> FCDInfo;
    // The audio CD the recording is read from, as a session file names it
    // (empty when it is none).
    QString FCDSource;
    std::unique_ptr<TTrackProcessorScan> FScan;
    QStringList FJoinedFiles;
    QString FSavedEditorCaption;
    int FLastSelected = -1;
    bool FRangeUpdates = true;
    bool FScanning = false;
    bool FLoadingSession = false;
    bool FLoadingFile = false;
    bool FJoining = false;
    bool FEditorLink = true;
    bool FClosing = false;
    bool FCloseAgreed = false;
    QString FLoadFolder;
    QString FSavedDocName;
    // The batch link: the wizard is a window of its own (the main window is
    // disabled meanwhile) and goes with this window.
    void BuildBatchWizardPage();
    TTrackProcessorBatchWizard *FBatchWizard = nullptr;
    std::shared_ptr<TTrackProcessorBatchCfg> FBatchCfg;
    QStringList FBatchFormats;
    QWidget *FBatchDisabledWindow = nullptr;
    // The batch file's run while it goes.
    TTrackProcessorRun *FBatchRun = nullptr;
};

// Installs the maker of the track processor that the editor calls.
void InstallTrackProcessor();
