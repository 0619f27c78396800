#pragma once
// The front end's only window: an information page, the track page with
// the CD list being edited, and the burn page with the drive, speed,
// options, log and progress of the burning library. One class across two
// files: KlsCdbMain.cpp (start, pages, track list, list files, command line),
// KlsCdbGrid.cpp (the grid's columns, drawing, keys, editing and row
// dragging), KlsCdbPlay.cpp (preview playback) and KlsCdbBurn.cpp (library
// start, drives, burn, erase, shutdown).

#include "cdengine/core/CdBurnCmdLine.h"

#include <QMainWindow>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class QCheckBox;
class QKeyEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QWidget;
class TCDBurnRemote;
class TCDBurnWrapperLibburn;
class TIniFile;
class TTxtRscAdapter;
class TVclxHTrackBar;
struct TFrontPlayback;

// Frees the preview playback where its parts are known.
struct TFrontPlaybackDeleter {
    void operator()(TFrontPlayback *Playback) const;
};

class TMainForm : public QMainWindow {
public:
    static constexpr int DefaultPauseMs = 2000;

    // Arguments: the program's command line without the program name.
    explicit TMainForm(const QStringList &Arguments, QWidget *Owner = nullptr);
    ~TMainForm() override;

    bool Halted() const { return FHalted; }
    TCDBurnWrapperLibburn *Wrapper() const { return FWrapper; }

    // Track list.
    void BtnNewClick();
    void BtnLoadClick();
    void BtnSaveClick();
    void BtnAddClick();
    void AddFiles(const QStringList &Files);
    void BtnRemoveClick();
    void BtnUpClick();
    void BtnDownClick();
    bool LoadProject(const QString &FileName);
    bool SaveProject(const QString &FileName, bool Ask);
    bool QuerySaveChanges();
    bool Modified() const { return FModified; }
    void ReadTrackLengths(int FirstRow, int LastRow);
    void UpdateTotalLength();
    int TrackRows() const;
    bool IsTrackRow(int Row) const;
    // True while a cell's editor is open.
    bool GridEditing() const;
    void ValidatePauseCell(int Row);
    void gridRowMoved(int FromRow, int ToRow);
    void MoveRow(int FromRow, int ToRow);
    void AutoSizeColumn(int Column);
    // Width of a column's header text with the header's margins.
    int HeaderTextWidth(int Column) const;
    void MnuAutoAdjust1Click();
    void MnuFullFileNameClick();
    bool FullFileName() const { return FFullFileName; }
    // Column 3 as drawn: the file name only unless full names are on.
    QString ShownFileText(const QString &Path) const;
    void TrackResizeTimerTimer();
    void SaveWindowPlacement();

    // List file watching.
    void ApplicationActivate();
    void CheckChangesTimerTimer();

    // Preview playback.
    void BtnPlayClick();
    void StopPlayback();
    void PlayTimerTimer();
    void PlayNextTimerTimer();
    void PlayPosTrackBarMouseDown();
    void PlayPosTrackBarMouseUp();
    bool Playing() const;
    // The played position in ms (device time and start offset); 0 when idle.
    int64_t PlayPositionMs() const;

    // Burn page.
    void InitialTimerTimer();
    void cbxDevicesChange();
    void FillSpeedList();
    void BtnBurnClick();
    void BtnCancelClick();
    void BtnEjectCDClick();
    void BtnLoadCDClick();
    void BtnEraseCDRWClick();
    // Starts the burning library on a thread of its own, so that the burn
    // page is ready when the user gets there; once only.
    void StartLibraryInBackground();
    void ShowBurnPage();
    void CheckLibraryVersion();
    // The library's question for an image file: Buffer (BufferSize bytes)
    // gets the chosen name; false for cancel or a name that does not fit.
    bool WrapperSaveImage(char *Buffer, int BufferSize);

    // Command line (shared grammar with the CD burner program).
    void StartCommandLine(const QStringList &Arguments);
    void ExecuteSwitches();
    // The answer files of the command line, written at once; then the
    // choices, the list and the start it asks for.
    void WriteSwitchAnswers(bool Job, bool InitNeeded);
    void ExecuteSwitchChoices();
    void WriteDeviceListAnswer();
    void WriteTimeAnswer();
    void WriteEmptyAnswer();
    void WriteDiskAnswer();
    void WriteSpeedListAnswer();
    void SelectDeviceSwitch();
    void SelectSpeedSwitch();
    qint64 RemoteCommandLine(const QString &Text);
    qint64 RemoteLoadList(const QString &FileName);

    QString Text(const char *Key) const;
    // The window's language: 0 German, else English.
    int Language() const { return FLanguage; }
    // The main program's playback device and driver model the preview uses.
    int PlaybackDevice() const { return FPlaybackDevice; }
    int DriverMode() const { return FDriverMode; }

    QTabWidget *pgc = nullptr;
    QWidget *tsInfo = nullptr, *tsTracks = nullptr, *tsBurn = nullptr;
    QLineEdit *edCDTitle = nullptr, *edCDArtist = nullptr;
    QPushButton *BtnNew = nullptr, *BtnLoad = nullptr, *BtnSave = nullptr, *BtnAdd = nullptr, *BtnRemove = nullptr,
                *BtnUp = nullptr, *BtnDown = nullptr;
    QTableWidget *grid = nullptr;
    QMenu *GridMenu = nullptr;
    QAction *MnuAutoAdjust1 = nullptr, *MnuFullFileName = nullptr;
    QPushButton *BtnPlay = nullptr, *BtnPlayClose = nullptr;
    QWidget *PlayPanel = nullptr;
    QLabel *PlayFileLabel = nullptr, *PlayLengthLabel = nullptr, *PlayPosLabel = nullptr;
    TVclxHTrackBar *PlayPosTrackBar = nullptr;
    QLabel *ProjectLabel = nullptr, *SizeLabel = nullptr;
    QProgressBar *SizeGauge = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QWidget *BurnPanel = nullptr;
    QComboBox *cbxDevices = nullptr, *cbxSpeed = nullptr;
    QRadioButton *rbSimulation = nullptr, *rbSimulationBurn = nullptr, *rbBurn = nullptr;
    QCheckBox *cbSpeedTest = nullptr, *cbBup = nullptr, *cbCDText = nullptr, *cbEject = nullptr, *cbDAO = nullptr,
              *cbNoPause = nullptr;
    QPushButton *BtnBurn = nullptr, *BtnCancel = nullptr, *BtnEjectCD = nullptr, *BtnLoadCD = nullptr,
                *BtnEraseCDRW = nullptr;
    QLabel *InitCDBurnModulePanel = nullptr, *PleaseInsertCDLabel = nullptr, *MajorPhaseLabel = nullptr,
           *PhaseLabel = nullptr;
    QProgressBar *Gauge = nullptr;
    QTimer *InitialTimer = nullptr, *AutoGotoTrackTimer = nullptr, *ProcessCommandLineTimer = nullptr,
           *AutoStartTimer = nullptr, *AutoStartTimer2 = nullptr, *ShutDownTimer = nullptr,
           *TrackResizeTimer = nullptr, *SaveWinPosTimer = nullptr, *GridFocusTimer = nullptr, *PlayTimer = nullptr,
           *PlayNextTimer = nullptr, *CheckChangesTimer = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildTrackPage();
    void BuildBurnPage();
    void BuildGrid();
    void BuildPlayPanel();
    void PlaceWindow();
    bool GridMouseEvent(QEvent *Event);
    bool GridKeyDown(QKeyEvent *Event);
    qint64 ListFileTimeStamp(const QString &FileName) const;
    void BindWrapper();
    void SetModified(bool Value);
    void FillRow(int Row, int PauseMs, const QString &File, const QString &Title, const QString &Artist);
    void SwapRows(int A, int B);
    // The method, disc-at-once and no-pause choices as a click makes them
    // (the command line's too): marked, stored, and no pause only with
    // disc-at-once.
    void ChooseMethod(QRadioButton *Button);
    void cbDAOClick();
    void cbNoPauseClick();
    void SetBurning(bool Burning);
    // The chosen method's caption bold, the others normal.
    void MarkMethod();
    void ReadOptions();
    void StoreOption(const char *Key, bool Value);
    uint8_t BurnOptions() const;
    bool RefuseBurn(const QString &Message);
    // The log: the page shows the window's own lines; its file keeps the
    // burning library's lines as well.
    void AddLogLine(const QString &Text);
    void AddLibraryLine(const QString &Text);
    void ClearLog();
    void LibraryStarted();
    void SaveLog();
    void ScheduleShutdown();
    QString OwnIni(const char *Section, const char *Key, const QString &Default) const;
    void WriteOwnIni(const char *Section, const char *Key, const QString &Value);

    TCDBurnWrapperLibburn *FWrapper = nullptr;
    TTxtRscAdapter *FTxr = nullptr;
    std::unique_ptr<TIniFile> FIni;
    TCDBurnRemote *FRemote = nullptr;
    TCDBurnCommandLine FCommandLine;
    std::unique_ptr<TFrontPlayback, TFrontPlaybackDeleter> FPlay;
    int FPlaybackDevice = -1;
    int FDriverMode = 0;
    qint64 FFileTimeStamp = 0; // the loaded list's, 0 when none
    int FPreviousRow = -1;
    int FDragRow = -1; // the row whose number cell was pressed
    bool FFullFileName = false;
    bool FTrackBarHeld = false;
    bool FReadingLengths = false;
    // The command line's answers went out while lengths were read; the rest
    // of it waits on ProcessCommandLineTimer.
    bool FSwitchAnswersWritten = false;
    QString FProjectFile; // empty for a new list
    QString FErrorLog;
    QString FImageFolder; // of the previous image file
    bool FHalted = false;
    bool FModified = false;
    bool FFilling = false;
    bool FShown = false;
    bool FSettingsWritesAllowed = false;
    bool FBurning = false;
    std::atomic<bool> FErasing{false};
    bool FCancelRequested = false;
    bool FShutdownPending = false;
    int FLanguage = 0;
    QStringList FLogLines; // the log file's lines
    // The library started in the background: its thread, its answer, and
    // the library's lines it gave meanwhile (taken over by the main thread).
    std::thread FLibraryStart;
    bool FLibraryStartTried = false;
    std::atomic<bool> FLibraryStartOk{false};
    std::mutex FPendingLock;
    QStringList FPendingLibraryLines;
};
