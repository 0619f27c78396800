#pragma once
// The CD burner's main window: the track grid of one audio CD, the drive
// and the disc in it, and the commands around a burn. One class across
// files by concern: CdBurnForm.cpp (start, settings, close, about),
// CdBurnFormTracks.cpp (the grid, its editing, list files), CdBurnFormDrive.cpp
// (drive and disc state, eject, erase, burn), CdBurnFormPreview.cpp (the
// preview player).
//
// The burnt order is the shown order: moving rows, by the buttons or by
// dragging, moves the track objects with them. A changed list is not
// dropped without asking (New, Open, closing).

#include "cdengine/core/CDBurnTypes.h"
#include "cdengine/core/SCSITypes.h"
#include "cdengine/core/CdBurnCmdLine.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QTableWidget;
class QTimer;
class TCDBurnAudioTracks;
class TCDBurnDevice;
class TCDBurnDevices;
class TCDBurnRemote;
class TIniFile;
class TKlsBurnProcessForm;
class TKlsBurnShutdownForm;
class TMenuStylerXP;
class TTxtRscAdapter;
class TVclxButton;
class TVclxHTrackBar;
class TWavOutAlsa;

class TKlsCDBurnForm : public QMainWindow {
    Q_OBJECT
public:
    // Arguments: the program's command line without the program name.
    explicit TKlsCDBurnForm(const QStringList &Arguments, QWidget *Owner = nullptr);
    ~TKlsCDBurnForm() override;

    // Track list editing.
    void BtnNewClick();
    void BtnLoadClick();
    void BtnSaveClick();
    void MnuFileSaveAsClick();
    void BtnAddClick();
    // Adds the files as the Add dialog would (after its answer).
    void AddFiles(const QStringList &Files);
    void BtnRemoveClick();
    void BtnUpClick();
    void BtnDownClick();
    // Moves a row (1..tracks) to another place, the track objects following.
    void MoveRow(int From, int To);
    // The pause editor for a row (2..tracks).
    void EditPause(int Row);
    bool LoadProject(const QString &FileName);
    bool SaveProject(const QString &FileName, bool Ask);
    bool Modified() const { return FModified; }
    // Called once each burn has ended, its window still open (the program
    // for tests writes its simulated disc out there).
    std::function<void()> AfterBurn;

    // Drive and disc.
    void cbxDeviceChange();
    void DiscPresent();
    void NoDisc();
    void UpdateDiscStatus();
    // DiscPresent or NoDisc, by the selected drive's current profile.
    void RefreshDiscState();
    void BtnEjectClick();
    void BtnInfoClick();
    void MnuCdromResetClick();
    void MnuCdromEraseQuickClick();
    void MnuCdromEraseFullClick();
    void BtnBurnClick();
    void StartBurn();
    void BurnResult(TScsiError Error);
    void BurnFinished(QWidget *BurnWindow);
    void EraseResult(TScsiError Error);
    void ScheduleShutdown();
    void ShutdownCancelled();

    // The controls for a burn or an erase (from its start until its window
    // has reported the result) or for none; the state holds until changed
    // here, whatever else refreshes the window meanwhile.
    void SetControlsBusy(bool Burning, bool Erasing);
    bool JobRunning() const { return FJobBurning || FJobErasing; }
    void ShowAbout(bool AutoClose);
    void ShowSelectedTrack(int Row);
    void UpdateCDSize();
    void SaveWindowPlacement();
    void ExecuteSwitches();
    // Command line: the start (answers, and whether the program ends at
    // once), the answers, the drive and speed switches, a remote line.
    void StartCommandLine(const QStringList &Arguments);
    bool Halted() const { return FHalted; }
    void WriteDeviceListAnswer();
    void WriteTimeAnswer();
    void WriteEmptyAnswer();
    void WriteDiskAnswer();
    void WriteSpeedListAnswer();
    // Selects the drive the "device" switch names; while a job runs the
    // selection stays with the job's drive and only the answers go to the
    // drive named.
    void SelectDeviceSwitch();
    // The drive the answers are about.
    TCDBurnDevice *AnswerDevice() const;
    // A drive as the drive-list answer names it: letter, ":", vendor and
    // product ("D: KLSVEND SIM-RW 52X"); "-device" is matched against it.
    QString DriveLine(int Index) const;
    void SelectSpeedSwitch();
    qint64 RemoteCommandLine(const QString &Text);

    // Preview.
    void BtnPlayClick();
    void PlayTimerTimer();
    void PlayPosTrackBarChange();
    void PlayRestartTimerTimer();
    bool Previewing() const { return FOutput != nullptr; }

    TCDBurnAudioTracks *Tracks() const { return FTracks.get(); }
    TCDBurnDevice *SelectedDevice() const;
    TTxtRscAdapter *Txr() const { return FTxr; }
    const TBurnSettings &BurnSettings() const { return FBurnSettings; }
    int TotalMs() const { return FTotalMs; }
    int FreeTimeMs() const { return FFreeTimeMs; }
    QString StatusPanel(int Index) const;
    TKlsBurnProcessForm *BurnWindow() const;
    TKlsBurnShutdownForm *ShutdownWindow() const;

    // Controls.
    TVclxButton *BtnNew, *BtnLoad, *BtnSave, *BtnAdd, *BtnRemove, *BtnUp, *BtnDown, *BtnPlay;
    QComboBox *cbxDevice;
    TVclxButton *BtnEject, *BtnInfo, *BtnErase, *BtnBurn;
    QTableWidget *grid;
    QProgressBar *CDSizeGauge, *CDSizeGaugeOverBurn;
    QLabel *CDSizeLabel, *SelectedTrackLabel;
    QWidget *PlayPanel;
    QLabel *PlayPosLabel, *PlaySizeLabel;
    TVclxHTrackBar *PlayPosTrackBar;
    QMenu *MnuFile, *MnuTrack, *MnuCdrom, *MnuHelp, *EraseMenu;
    QAction *MnuFileNew, *MnuFileOpen, *MnuFileSave, *MnuFileSaveAs, *MnuFileExit;
    QAction *MnuTrackAdd, *MnuTrackRemove, *MnuTrackUp, *MnuTrackDown, *MnuTrackPlay;
    QAction *MnuCdromInfo, *MnuCdromEject, *MnuCdromReset, *MnuCdromEraseQuick, *MnuCdromEraseFull, *MnuCdromBurn;
    QAction *MnuHelpAbout, *EraseQuick, *EraseFull;
    QTimer *ResizeTimer, *PlayTimer, *PlayRestartTimer, *ProcessCommandLineTimer, *AutostartTimer, *ShutdownTimer;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void BuildControls();
    void BuildMenus();
    void ConnectGrid();
    void FormShow();
    void ReadPlacement();
    QString Text(const char *Key) const;
    // What the drive box and the status bar say when no drive is chosen:
    // that there is none, or to choose one.
    QString NoDriveText() const;
    QString OwnIni(const char *Section, const char *Key, const QString &Default) const;
    void WriteOwnIni(const char *Section, const char *Key, const QString &Value);
    void SetStatusPanel(int Index, const QString &Text);
    // The grid from the track list.
    // The preview panel over the top bar, 8 pixels right of the Play button.
    void PlacePlayPanel();
    void FillRow(int Row, const QString &Pause, const QString &File, const QString &Title, const QString &Artist);
    void Renumber();
    int TrackRows() const;
    // Where a file dialog starts: Last, else the folder stored under [Path]
    // Key, else the user's home folder.
    QString StartFolder(const QString &Last, const char *Key) const;
    void SetModified(bool Value);
    // Asks before a changed list is dropped; false when the user cancels.
    bool QuerySaveChanges();
    void ResizeColumns();
    void StartErase(int EraseType, const QString &Caption);
    int DiscTimeMs(uint32_t Blocks) const;
    void ClosePreview();
    void OpenPreview(bool Restart);
    void ReportSkipped(const QStringList &Lines);

    std::unique_ptr<TCDBurnAudioTracks> FTracks;
    TCDBurnDevices *FDevices = nullptr;
    TTxtRscAdapter *FTxr = nullptr;
    std::unique_ptr<TIniFile> FIni;
    TMenuStylerXP *FMenuStyler = nullptr;
    QLabel *FPanels[4] = {};
    TBurnSettings FBurnSettings;
    TCDBurnCommandLine FCommandLine;
    TCDBurnRemote *FRemote = nullptr;
    bool FHalted = false;
    bool FDiscPresent = false;
    int FFreeTimeMs = 0;
    int FTotalMs = 0;
    bool FSettingsWritesAllowed = false;
    bool FShutdownPending = false;
    bool FJobBurning = false;
    bool FJobErasing = false;
    TCDBurnDevice *FAnswerDevice = nullptr; // named by "device" while a job runs
    bool FShown = false;
    bool FModified = false;
    bool FLoadNext = true; // the eject button loads next when no disc is in
    bool FFillingGrid = false;
    QString FAudioFilter;
    QString FLastAudioFolder, FLastProjectFolder, FLastSaveFolder;
    QPointer<TKlsBurnProcessForm> FBurnWindow;
    QPointer<TKlsBurnShutdownForm> FShutdownWindow;

    // Preview.
    TWavOutAlsa *FOutput = nullptr;
    QByteArray FPlayBuffer;
    int FPlayBufferLen = 0;
    int FPreviewRow = -1;
    int FStartOffsetMs = 0;
    bool FRestartPending = false;
    bool FNewRowPending = false;
    bool FMovingTrackBar = false;
};
