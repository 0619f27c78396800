#pragma once
// The main program's MDI frame window: the table of 100 document slots, the
// playback transport, the status bar and control state, the keyboard hook
// and the start stages that run before the window is shown. One class in
// files by concern:
//   KlsMain.cpp           creation, start stages, messages, closing
//   KlsMainForm.cpp       the controls and menus of the window
//   KlsMainOpen.cpp       opening files into slots, Open, history, drops
//   KlsMainStream.cpp     HTTP streams as documents that grow while they load
//   KlsMainTransport.cpp  playing and seeking, the play chain of the session
//   KlsMainPlayFile.cpp   playing into a file
//   KlsMainButtons.cpp    transport buttons and the Run menu
//   KlsMainStatus.cpp     status bar, time display, control state, check timer
//   KlsMainKeys.cpp       keyboard hook and application events
//   KlsMainIdle.cpp       the application's idle work
//   KlsMainEditors.cpp    editors bound to slots, their notifications, splits
//   KlsMainCommands.cpp   New, edit mode, the Edit menu, the save question
//   KlsMainRemote.cpp     commands other programs send (remote control)
//   KlsMainRemoteRecord.cpp  the remote RECORD command
//   KlsMainRecord.cpp     recording, level monitoring, the level meters
//   KlsMainMaster.cpp     master panel: mixer volume, speed and pitch
//   KlsMainRecorder.cpp   the recorder window, the start dialog before a recording
//   KlsMainDisplays.cpp   the live display windows, their commands and feeds
//   KlsMainSignalDesk.cpp the specials window (test signals) and its binding
//   KlsMainMixer.cpp      the mixer dialog
//   KlsMainSettings.cpp   the settings command and taking its result over
//   KlsMainDevices.cpp    device buttons, mixer sides, recorder filter buttons,
//                         storing the configuration, the time-grid check
//   KlsMainTools.cpp      speed and pitch inputs, effects items, song information
//   KlsMainViewCommands.cpp  View and Window commands, default position, tray
//   KlsMainAbout.cpp      the about box
//   KlsMainToolWindows.cpp  the tool dock and the tool windows' binding
//   KlsMainHelp.cpp       the Help button and its popup menu
//   KlsMainDialogDefaults.cpp  the file dialogs' defaults, the open dialog
//   KlsMainWelcome.cpp    the splash, the welcome sound, the memory advice,
//                         restoring the last work and the display windows
//   KlsMainLayout.cpp     the control bar's layout, the bottom panels, the
//                         level meter's panel and menus, the Window menu,
//                         the tag lines and the progress window's place
//
// Private messages to itself are posted as TMainFormMessage events and
// dispatched by name (TMainMessage, Perform), so that the start stages and
// the staged jobs run from the event loop.

#include "foundation/core/config/WavFileKind.h"
#include "mainwindow/forms/KlsMainControls.h"
#include "mainwindow/forms/KlsMainFormParts.h"
#include "mainwindow/core/KlsPlayPace.h"

#include <QDateTime>
#include <QEvent>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QBoxLayout;
class QDialog;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class THtmlHelp;
class TImageList;
class TKlsRecorderWizardForm;
class TApplicationIdle;
class TKlsWizardForm;
class TKlsClipBoard;
class TKlsTimer;
struct TKlsTimerNotifyInfo;
class TKlsControlBar;
class TKlsMainToolDockPanel;
class TToolDockSplitter;
class TMainBackground;
class TKlsMainWindowLink;
class TKlsStatusBar;
class TKlsTimePanel;
class TMainDisplays;
class TSpecialsForm;
class TMenuStylerXP;
class TPlayFileTarget;
class TPluginListForm;
class TProgressBarForm;
class TRangeProgressWindow;
class TTrackSplit;
class TTxtRscAdapter;
class TTransport;
class TKlsLiveChain;
class TDocumentTable;
class TRecordingSession;
struct TPlayThroughSetup;
struct TInputFormat;
enum class TRecordStop;
class TKlsSession;
class TKlsRemoteDispatcher;
class TMainSessionHost;
class TMainPlayChain;
class TKlsRecordMonitor;
struct TRemoteRecordTarget;
class TVclxAudioLevelVolumePanel;
class TVclxButton;
class TVclxHTrackBar;
class TAudioMixer;
class TAudioMixerControl;
class TWavEditor;
class TCDPlayerForm;
class TSongListForm;
class TWavInp;
class TWavOut;
class TEffectsForm;
class TWavLoad;
class TWavLoadStream;
class TWavSaveDialog;
class TWavSaveDialogMP3Data;
class TWavOpenDialog;
class TWavSave;
class TRealTimeProcessor;
struct TStereoFrame;
struct TWav;
class TImportCDROMForm;
struct WAVEFORMATEXTENSIBLE;
struct TWaveSaveOptions;
class QProgressBar;
class TAudioMixer;
class TDlgAbout;
struct TCfg;
struct TCfgEditorHistoryItem;
struct TCfgRect;
class TWelcomeSound;

class TMainForm : public QMainWindow, public TMainFormControls {
    Q_OBJECT
    friend class TMainSessionHost;
    friend class TMainPlayChain;
    // The window's parts in files of their own.
    friend class TMainDisplays;
    friend class TRemoteWindowCommand;
public:
    // What the program, its tests and its benchmarks use of the window.
    static constexpr int SlotCount = 100;
    // Creates the hidden window and posts the first start stage.
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;
    // Posts a message to this window; Perform runs its handler now and
    // returns the handler's result.
    void PostMessage(TMainMessage Msg, qint64 Param1 = 0, qint64 Param2 = 0);
    qint64 Perform(TMainMessage Msg, qint64 Param1 = 0, qint64 Param2 = 0);
    void SetPriority(int Level);
    void TmrCloseTimer();
    // Ends the process for WMHalt and for a close that hangs; tests replace it.
    static std::function<void(int ExitCode)> HaltProcess;
    // Starts a detached program (the restart after a settings change); tests replace it.
    static std::function<bool(const QString &Program, const QStringList &Arguments)> StartDetached;
    bool OpenFileIntoSlot(const QString &FileName, bool ShowErrors, bool AskClipboard, float CDVolume);
    int FindTargetSlot();
    bool LoadIntoEditMode();
    void UpdateFileHistoryMenu(const QString &FileName);
    // The open dialog; true when a file was chosen.
    bool BtnLoadClick();
    void WMDropFiles(const QStringList &Files);
    TSongListForm *SongListForm = nullptr; // nullptr while closed
    void OpenSongList(const QString &ListFileName);
    void PlayWaitStreamTimerTimer();
    // The current loader when it is a stream loader; else nullptr.
    TWavLoadStream *CurrentStreamLoader() const;
    int32_t TimeToSample(qint64 Ms);
    qint64 SampleToTime(int64_t Frame);
    // The session's start from the event loop; one requested by a remote
    // command shows no box when it cannot start.
    void RequestPlay(bool PlayBackward, int Speed);
    void StopPlayback();
    void StopAll();
    void SetSpeedNumber(int N);
    void PlayProcTimerTimer();
    void UpdatePlayPosition();
    void SeekTimerTimer();
    bool IsRecording() const;
    TProgressBarForm *PlayFileProgress = nullptr;
    void MnuRunPlayEndlessLoopClick();
    void BtnPauseClick();
    void BtnLoopClick();
    TEffectsForm *EffectsForm = nullptr;
    void BtnEffectsClick();
    QWidget *MasterEffectsHSplitPanel = nullptr;
    QWidget *MasterEffectsPanel = nullptr;
    QLabel *MasterEffectsVSplitPanel1 = nullptr; // "Effects"
    QLabel *MasterEffectsVSplitPanel2 = nullptr; // "Plugins"
    int32_t SnapToGrid(int32_t Frame);
    void UpdatePositionDisplay(bool ToEditor = true, bool ShowMs = true);
    void UpdateStatusBar(bool ToEditor = true, bool ShowMs = true);
    bool UpdateControls(bool Enabled);
    // Always: the marks are set even when nothing they show seems to have
    // changed (after a command; the check timer asks without it).
    void RequestMenuRefresh(bool Always = true);
    void WMRefreshMenus();
    // Everything the menus' check marks show, in a fixed order.
    std::vector<int> MenuMarkInputs();
    TWavLoad *CurrentCDLoader();
    QString CDTrackText();
    void FillCDPlayerMenu();
    // The CD player window in the master panel's CD sub-panel, created or freed.
    void ShowCDPlayer(bool Visible);
    // The mixer dialog: shown at (X, Y), or at its default place when either
    // is negative, on Page (a TAudioMixerDialogPage) when both are at least
    // -1; or hidden.
    void ShowMixerDialog(bool Show, int X, int Page, int Y);
    void MnuFileOpenCDROMClick();
    void TmrCheckTimer();
    // The text panel 4 shows for Free bytes on Drive.
    static QString FreeSpaceText(const QString &Drive, qint64 Free, const QString &FreeWord);
    void SelectSlot(int Index);
    void SplitIntoTracks(TWavEditor *Editor, TTrackSplit *TrackSplit);
    void SplitChannels(TWavEditor *Editor, bool Stereo, bool MonoDiff);
    // The current slot's editor, or nullptr.
    TWavEditor *CurrentEditor() const;
    void BtnNewClick();
    void BtnEditClick();
    void BtnSaveClick();
    void MnuFileSaveAsClick();
    void MnuEditOpenClick();
    void MnuEditCloseClick();
    bool SaveDocument(bool AskName, bool WholeDocument);
    // Yes, No or Cancel (the classic results) about saving the current
    // document's changes. While nobody can answer (a remote command, a timer
    // recording, after a shutdown request) a modified document is kept: Cancel.
    int QuerySaveModified();
    // Before New, Open and the history replace a document in player mode:
    // false when the user cancelled.
    bool AskBeforeReplacing();
    // Runs one command text another program sent and returns its result
    // code (STATUS: the value asked for).
    qint64 ExecuteRemoteCommand(const QByteArray &Command);
    TKlsTimer *RecordingTimer = nullptr;
    QLabel *AudioTimerStatusPanel = nullptr;
    // This program's link id for the streamer.
    qint64 StreamerLinkId() { return WMInstanceHash(); }
    void BtnAudioTimerClick();
    void StopRecording();
    bool CreateRecorderFile(bool AskCreate, bool AskOverwrite);
    // Who asked for a recording: the button, the Run menu (which shows the
    // start dialog) or the streamer's record command.
    enum class TRecordAsk { Button, RunMenu, Stream };
    void BtnRecordClick(TRecordAsk Ask = TRecordAsk::Button);
    void MnuRunRecordClick();
    void MnuRunRecordLevelClick();
    void BtnRecordLevelClick();
    void StopLevelMonitoring();
    void RecordProcTimerTimer();
    void MonitorLevels();
    TKlsRecorderWizardForm *RecorderWindow = nullptr; // nullptr while closed
    void MnuFileRecorderClick();
    void ShowRecorderWindow();
    // Command: a TKlsRecorderWizardCommand of the recorder window.
    void RecorderWindowCommand(QObject *Window, int Command);
    // The start wizard. FromMenu: chosen by the user (the tool windows close
    // first) rather than shown at start. True when the chooser was
    // confirmed; its choice runs 100 ms later.
    bool ShowStartWizard(bool FromMenu);
    // Choice: a TKlsMainWizardCommand.
    void RunStartChoice(int Choice);
    TKlsWizardForm *StepWizard = nullptr; // nullptr while closed
    QMenu *BtnWizardPopupMenu = nullptr;
    void BtnSetupClick();
    // The settings dialog on a copy of the record: StartPage 0 normal, 1 the
    // folders, 2 the recorder; the Allow flags let the user change the main
    // and the audio page. True when OK was pressed.
    bool RunSettings(int StartPage, bool AllowMainPageChange, bool AllowAudioPageChange);
    // The pages the settings dialog showed last.
    int SetupMainPage = -1, SetupAudioPage = -1, SetupCodecPage = -1;
    // The settings asked for at start were cancelled: the program ends.
    bool SettingsRefused = false;
    // The spectrum window (an MDI child) or the current editor below or
    // above the recorder window, where there is more room.
    void PlaceFFTBelowRecorder(QWidget *Spectrum);
    // The mixer dialog as the recorder window asks for it: at (X, Y) on Page
    // (-1 each: its default place), offering its level wizard or not.
    std::function<void(int X, int Page, int Y, bool AllowLevelWizard)> ShowRecorderMixer;
    QWidget *SessionTimePanel = nullptr;
    QLabel *SessionTimeLabel = nullptr;
    QLabel *DayTimeLabel = nullptr;
    void MnuViewMasterClick();
    // Binds the volume and mute controls of the active side's line; the
    // error text (empty when all went well).
    QString BindMixerMaster();
    void MasterVolumeTrackBarChange();
    void MixerMuteImageClick();
    void MixerLineMenuClick(int Line);
    // The held pitch chosen or not (the button shows it) and applied.
    void SetHoldPitch(bool On);
    // Makes or drops the held pitch's transposer for the chosen state and
    // the speed, restarting what plays.
    void ApplyHoldPitch();
    TAudioMixer *Mixer = nullptr;
    // Gone with their device when the mixer dialog switches it.
    QPointer<TAudioMixerControl> MixerVolumeControl;
    QWidget *MasterSpacePanel = nullptr;
    QWidget *MasterAudioDevicePanel = nullptr;
    QWidget *FFTMiniPaintBox = nullptr; // the mini spectrum
    // The meters' frames to the mini spectrum (none: its levels drop to 0).
    void FeedMiniSpectrum(const TStereoFrame *Frames, int Count);
    // Lit rows of a band of the mini spectrum.
    int MiniSpectrumLevel(int Band) const;
    TVclxHTrackBar *MasterVolumeTrackBar = nullptr;
    TVclxHTrackBar *MasterVolumePanTrackBar = nullptr;
    TVclxHTrackBar *MasterSpeedTrackBar = nullptr;
    TVclxHTrackBar *MasterPitchTrackBar = nullptr;
    QLabel *MasterPitchLabel = nullptr;
    QLabel *MixerMuteImage = nullptr;
    TVclxButton *BtnMixerPlay = nullptr, *BtnMixerRecord = nullptr, *BtnMixerSelectChannel = nullptr;
    TVclxButton *BtnMasterSpeedTranspose = nullptr;
    // The mixer's binding failed: the button over the volume bar says why,
    // its picture (the first of MixerErrorImageList) blinking every 500 ms
    // while the master panel shows; a click offers the mixer wizard.
    TVclxButton *MixerErrorButton = nullptr;
    QTimer *MixerErrorTimer = nullptr;
    TImageList *MixerErrorImageList = nullptr;
    void MixerErrorTimerTimer();
    QMenu *MasterVolumeTrackBarPopupMenu = nullptr;
    TSpecialsForm *Specials = nullptr;
    // Mode < 0 closes the window, otherwise it is opened and bound.
    void ShowSpecials(int Mode);
    TMainDisplays *Displays = nullptr;
    QWidget *ToolDockPanel = nullptr;
    TToolDockSplitter *ToolDockPanelTopSplitter = nullptr;
    TKlsMainToolDockPanel *ToolDock = nullptr;
    // Points every tool window at the current slot: speed and pitch, the
    // displays' rate, the specials and disco windows, both racks.
    void BindToolWindows();
    void AudioMixerSetDialogPageTimerTimer();
    int MixerPageFollowSuppress = 0;
    TTimer *AudioMixerSetDialogPageTimer = nullptr;
    QMenu *BtnMixerPlayPopupMenu = nullptr, *BtnMixerRecordPopupMenu = nullptr;
    QWidget *RecordFiltersPanel = nullptr;
    std::array<TVclxButton *, 3> BtnRecordFilter{};
    TVclxButton *BtnRecordFiltersClose = nullptr;
    QLabel *SaveCfgInfoPanel = nullptr;
    // The right edge of the master area with the racks' place (0 while the
    // master panel is hidden).
    int GetMasterAreaRight() const;
    // The audio configuration wizard on a configuration (true: OK); tests
    // put their own in its place, and without one the command is disabled.
    static std::function<bool(QWidget *Owner, TCfg &Cfg)> ShowAudioConfigWizard;
    // The desktop's own CD player (Tools menu); tests replace it.
    static std::function<bool()> StartSystemCDPlayer;
    void MnuToolsEffectsOffClick();
    void ArrangeIcons();
    // The default window position on a work area (right and bottom
    // exclusive): at most 1000 x 750, centred, the top at most 50 down.
    static TCfgRect DefaultPositionRect(TCfgRect WorkArea);
    void WMTrayIcon();
    bool ArrangeIconsPending = false;
    QObject *TrayIcon = nullptr; // a QSystemTrayIcon while shown
    // Where no tray exists the program is minimized in place of hidden.
    static std::function<bool()> TrayAvailable;
    // The level meter's panel: a drag at its right edge changes its width,
    // at its top or bottom edge its height in whole rows.
    void LEDPanelMouseDown(Qt::MouseButton Button, int X, int Y);
    void LEDPanelMouseMove(int X, int Y);
    void LEDPanelMouseUp();
    void UpdateWindowMenu();
    // Where the progress window goes (inclusive edges, screen coordinates).
    void GetProgressRect(QRect &Rect);
    TVclxButton *BtnHelp = nullptr;
    QMenu *HelpPopupMenu = nullptr;
    // The [MP3Encoder] settings into Data, and back (stored when one changed).
    void GetMP3Defaults(TWavSaveDialogMP3Data &Data) const;
    void StoreMP3Defaults(const TWavSaveDialogMP3Data &Data);
    // The 40-byte PCM format of [Default] Frequency, Bits, ExtensibleFormat, Stereo.
    void GetPCMDefaults(WAVEFORMATEXTENSIBLE &Format) const;
    // The open dialog's information thread: a loader for FileName, or none.
    void DlgOpenLoadFromThread(QObject *Sender, const QString &FileName, TWavLoad *&Loader);
    // Stage 3 starts WelcomeTimer; it shows the splash and starts the
    // welcome sound at its first tick and runs AfterWelcomeScreen once no
    // splash is up.
    void WelcomeTimerTimer();
    TTimer *WelcomeTimer = nullptr;
    QPointer<TDlgAbout> Splash;
    QPointer<TWelcomeSound> WelcomeSound;
    QLabel *ID3v1Panel = nullptr;
    QLabel *ID3v2Panel = nullptr;
    TMainBackground *Background = nullptr;
    void ApplicationIdle(bool &Done);
    // Milliseconds of one frame of the screen the window shows on; asks the
    // screen at most once a second.
    int DisplayFrameMs();
    // The play timer's interval by what it has to do now (PlayPace).
    void PacePlayTimer();
    // Whether the idle step looks at the device's played time now (Now:
    // the clock's milliseconds).
    bool PlayLookDue(qint64 Now);
    // The text of a key of "klsmain.txr" in the program language.
    QString Text(const QString &Key) const;
    // Document slots: the documents and the active one; their editors here.
    TDocumentTable *Documents = nullptr;
    std::array<TWavEditor *, SlotCount> Editors{};
    bool ControlsEnabled = false;
    bool Busy = false;
    bool Closing = false;
    bool RestartRequested = false;
    bool SoundOutputAvailable = false;
    bool MixerAllowed = false;
    bool ForceStereo = false;
    int ChildWindowState = 0;
    QDateTime StartTime;
    bool PanelsResized = false;
    std::array<QString, SlotCount> CDTrackNames;
    bool WindowShown = false;
    bool StartupComplete = false;
    // Files of the command line play in turn; any transport command ends that.
    bool CommandLinePlay = false;
    // True while any slot has an editor.
    bool HasEditors() const;
private:
    std::unique_ptr<TCfg> FCfgRecord;
public:
    // The program's settings, held here for the whole run.
    TCfg &Cfg;
    // Devices: the playing one is the session's (Session->Output()), the
    // capture device its recording engine's (RecordingSession->Input()).
    TKlsClipBoard *ClipBoard = nullptr;
    TPluginListForm *PluginRack = nullptr; // a child while open
    // Tools > Plugins: the rack's items, then these two while it is open.
    QMenu *MnuToolsPlugins = nullptr;
    bool DraggingTimeBar = false;
    // The operations on the documents, which the remote control runs too;
    // the session owns what plays and records (the output device, the
    // transport, the recording session, the remote commands' dispatcher) and
    // the player's loader, knows a command at work and holds the documents'
    // mode; the window reads them here.
    TKlsSession *Session;
    // The session's transport: the play pump, position, range, direction
    // and speed.
    TTransport *const Transport;
    // The session's live chain: the speed and pitch engines the master panel
    // makes and tunes, and the chains the racks put their processors into.
    TKlsLiveChain *const LiveChain;
    // The session's recording session (target, format, pump, recorder file,
    // state); the window has its side of a recording.
    TRecordingSession *const RecordingSession;
    // The waveform of a recording straight into a file (no editor shows it).
    std::unique_ptr<TKlsRecordMonitor> RecordMonitor;
    // Level meters.
    int MeterFeeds = 0;
    TTimer *RecordProcTimer = nullptr;
    TTimer *VolumeLevelProcTimer = nullptr;
    // The menu item or popup item of that object name (nullptr when none).
    QAction *Item(const QString &Name) const;

private:
    // Start stages and messages (KlsMain.cpp).
    void WMStartupStage1();
    void WMStartupStage2();
    void WMStartupStage3();
    // TextHash of this instance's lower-cased current folder: other
    // instances compare it with their own to find one in the same folder.
    qint64 WMInstanceHash();
    // Ends the program at once: no close query, no ini writing, no clean-up.
    void WMHalt();
    bool CheckFolders();
    void ReleaseStores();
    // Deletes this process's own temporary files in Folder (names "kls" or
    // "~kls" followed by its process number, ending in ".tmp"); others'
    // files stay.
    static void DeleteOwnTempFiles(const QString &Folder);

    // Opening (KlsMainOpen.cpp).
    void WMOpenFile(qint64 Param1, qint64 Param2);
    bool ReopenCurrentStore(TWavLoad *Loader);
    void CloseCurrentStore(bool Clipboard, bool AskClipboard);
    void ClosePlayerDocument();
    void PlayNextCommandLineFile();
    void MnuFileHistoryClick(QAction *Item);

    // Song-list mode (KlsMainSongList.cpp).
    QString SongListReturnFile;            // the document song-list mode returns to
    void BindSongListCommands();
    // Song-list mode on (the list window opens) or off (the document
    // before it comes back).
    void SetSongListMode(bool On);
    // The session's mode as the button shows it.
    void ShowSongListMode(bool On);
    void SongListModeOff();
    // New and Open replace the document: song-list mode ends first.
    void LeaveSongListMode();
    void SongListClosed();
    void SongListSelect(QObject *Form, const QString &FileName);
    void SongListPlay();
    void SongListStop();
    // Panel 0 while the window is open; true when the song's panels are filled.
    bool SongListStatusText(QString &Panel0);
    // Rewind and End with the window open: the previous or next title.
    void SongListStep(bool Forward);
    // The end of a song in song-list mode: the next one plays; false outside it.
    bool SongListPlayNext();

    // HTTP streams (KlsMainStream.cpp).
    void MnuFileOpenHttpClick();
    void BtnCancelLoadingStreamClick();
    // The check timer's step: the document follows the stream as it grows.
    void UpdateStreamLoading();
    // The transport's step: playback that has caught up with the stream
    // plays silence until enough has arrived.
    void WaitForStreamData();

    // Transport (KlsMainTransport.cpp).
    // The rack's equalizer with a large transform needs much processor
    // time: with [Flags] WarnHighCpuConsumption the user is asked first.
    bool ConfirmEqualizerLoad();
    void WMStopPlay(qint64 Param1);
    void UpdateSpeedLabel();
    // The transport bound to the current document, its player and the output.
    TTransport &BoundTransport();
    // The transport's state and position shown on the controls.
    void ShowTransportState(bool Playing);
    void ShowTransportPosition(qint64 PlayedMs);
    void StartPlayTimerTimer();

    // Playing into a file (KlsMainPlayFile.cpp). Run > Play into file is
    // checked for the next playback.
    bool PlayToFileArmed() const;
    // Run > Play into file and its popup twin: both marks follow Sender's;
    // set, playback starts.
    void MnuRunPlayFileClick(QAction *Sender);
    // Asks for the target through the save dialog and opens it: a file output
    // writing into it, with its progress window shown; nullptr when the user
    // cancelled or the file cannot be written (after an error box).
    TWavOut *CreatePlayToFileOutput(int Frequency, int Channels);
    // The start: the file output takes the device's place and the loop is
    // locked; false (playback stopped) when there is no file output.
    bool BeginPlayToFile(int Frequency, int Channels);
    // The stop: the file is finished and put in place, the device comes back
    // and the loop as it was.
    void EndPlayToFile();
    // The progress window follows the position; its Cancel stops playing.
    void ShowPlayToFileProgress();
    // Frames of the range not yet read into the file.
    int64_t PlayToFileFramesLeft();
    TPlayFileTarget *PlayFile = nullptr;

    // Transport buttons and Run menu (KlsMainButtons.cpp).
    void BtnPlayClick();
    void MnuRunPlayClick();
    void MnuRunPlayBackwardClick();
    void MnuRunStopClick();
    void MnuRunPlaySpeedClick(int Speed);
    void BtnRewindClick();
    // The current editor while it previews its tracks, else none.
    TWavEditor *PreviewingEditor() const;
    // Rewind and End on an audio CD: to the previous or next track's start.
    void StepCDTrack(bool Forward);
    void BtnEndPosClick();
    void BtnBackwardMouseDown();
    void BtnForwardMouseDown();
    void BtnForwardMouseUp();
    void BtnBackwardClick();
    void BtnForwardClick();
    // One step of 1 % of the length towards the end or the start, kept
    // inside the selection.
    void StepPosition(bool Forward);
    void OnTimeTrackBarChange();

    // The real-time effects rack (KlsMainRacks.cpp).
    // Opens or closes the effects rack; its button follows.
    void ShowEffectsRack(bool Show);
    // Switches the rack's effect of filter FilterId on or off as its Tools
    // menu item does, Mode 1 for a command without a user; false when it
    // would have to change and the rack cannot take it now.
    bool SwitchRackEffect(const QString &FilterId, bool On);
    void ToggleRackEffect(int Index, int Mode);
    void EffectsRackClosed();
    // The rack follows the current document and the playing stream.
    void BindEffectsRack();
    void RestartPlaybackIfPlaying();
    void EffectsChangedWhilePlaying();
    // KeepPlaces: each shrinks from where it stands before it moves in.
    void KeepEditorsInSight(bool KeepPlaces = false);
    // Cascades the documents' windows inside their area: each keeps its
    // place in the cascade and gives up what would reach past the area.
    void CascadeChildren();
    // The real-time plug-in rack (KlsMainPluginRack.cpp).
    void BtnPluginsClick();
    void MnuToolsPluginsClick();
    void PluginRackClosed();
    void ClosePluginRack();
    // A plug-in switched on or off, or the rack closed: playback goes on,
    // restarted only when the output's channels change with it.
    void PluginRackChanged();
    // Points the rack at the current document and the playback format.
    void BindPluginRack();
    // Opens the racks at start that were open at the last end.
    void RestoreRacks();
    // Both racks off, as before a recording.
    void SwitchOffRacks();
    // The racks a recording switched off open again once it is over.
    void ReopenRacksAfterRecording();
    bool EffectsOffForRecording = false, PluginsOffForRecording = false;
    // The display windows were put away for a recording; they open again after it.
    bool DisplaysOffForRecording = false;
    // [Flags] EffectsOn or PluginsOn, kept for the next start.
    void StoreRackFlag(bool TCfg::*Flag, const char *Key, bool On);
    // The racks' place right of the master panel: shown with a rack while
    // the master panel is, each rack under its caption bar.
    void BuildMasterEffectsArea(QBoxLayout *Row);
    void ShowMasterEffectsArea(bool Show);
    void ArrangeMasterEffectsArea();
    // A checked "Pseudostereo" in the rack plays mono documents in stereo.
    bool PluginRackPseudoStereo() const;

    // Status bar, time display and control state (KlsMainStatus.cpp).
    void SetStatusText(int Index, const QString &Text);
    void FitStatusPanels(int W);
    void UpdateSizeDisplay(bool ShowMs = true);
    void FillDeviceButtons();
    void UpdateCDPlayerMenu();
    void CDPlayerDriveChanged(QObject *Form, bool Changed);
    void MnuToolsCDPlayerClick(int Tag);
    void BindCDPlayerMenu();
    // The mixer dialog (KlsMainMixer.cpp).
    void MnuToolsMixerClick();
    // Starts the CD burner program of the settings without a list.
    void MnuToolsCDBurnClick();
    // ---- audio CD import (KlsMainCDImport.cpp)
    bool ImportCDToTrackProcessor(TImportCDROMForm *Form, bool Always);
    bool ImportCDAsOneFile(TImportCDROMForm *Form);
    void ImportCDTracksToEditors(TImportCDROMForm *Form);
    void ImportCDTracksToFiles(TImportCDROMForm *Form);
    // The track processor: its button (a two-entry menu in edit mode), a new
    // session after the welcome dialogs, and a session on the current document.
    void BtnTrackProcessorClick();
    void MnuTrkProNewClick();
    void MnuTrkProEditClick();
    // Tools > Track processor: a submenu of both commands in edit mode.
    void RefreshTrackProcessorSubmenu();
    void BindMixerHandlers();
    bool MixerDialogVisible() const;

    // Editors (KlsMainEditors.cpp).
    void OpenEditor();
    // The controls, the tool windows and the transport's length follow the
    // active document.
    void ShowActiveDocument();
    void WMAskClearClipboard(qint64 Param1);
    // Peak work of the editors, one step each in turn; true when all are done.
    bool ProcessEditorPeaks(int TimeLimitMs);
    // The active MDI child when it is the current slot's editor, or nullptr.
    TWavEditor *ActiveEditor() const;
    // The slot an editor is bound to, or -1.
    int SlotOfEditor(const TWavEditor *Editor) const;
    // Notifications of the editors.
    void EditorClose(TWavEditor *Editor);
    void EditorChannelSelect(int Channel, bool Selected);
    void EditorLengthChange(TWavEditor *Editor);
    void EditorPositionChange(TWavEditor *Editor, int32_t Frame);
    void EditorControlsEnable(bool Enabled);
    void EditorDisableMainWindow();
    void EditorEnableMainWindow();
    void EditorBeginExclusiveWork(TWavEditor *Editor);
    void EditorEndExclusiveWork();
    void EditorActivate(TWavEditor *Editor);
    void EditorCloseQuery(TWavEditor *Editor, bool &Cancel, bool &KeepModified);
    void EditorSaveOnClose(TWavEditor *Editor, bool &Saved);
    void EditorColorsChange(TWavEditor *Editor);

    // File and edit commands (KlsMainCommands.cpp).
    // A new empty document: in edit mode in a free slot with its editor, else
    // in place of the player's; MayOpenEditor lets [Options] NewOpenEditor
    // open an editor for it.
    void NewDocument(bool MayOpenEditor);
    // Edit mode on (the current document in an editor) or off (every editor
    // closed; one that keeps its unsaved document keeps edit mode on).
    void SetEditMode(bool On);
    // The Edit menu's commands for the active editor (Undo, Redo, Cut, Copy,
    // Paste, SpecialPaste, SelectAll).
    void MnuEditClick(void (TWavEditor::*Command)());
    // Saving (KlsMainSave.cpp).
    // The save target through the save dialog (empty: cancelled). The dialog
    // starts with the type of FileType and FileFormat and the choices Options
    // carry; the chosen filter and option page give back file type, format
    // and Options. Frequency is the document's rate (MP3 resampling above
    // 48 kHz). The one place the save dialog is asked; CaptionSuffix (when
    // given) follows its title after " - ".
    QString AskSaveTarget(const QString &DefaultName, TWavFileType &FileType, TWavFileFormat &FileFormat,
                          int32_t Frequency, TWaveSaveOptions &Options, const QString &CaptionSuffix = QString());
    // The save dialog, made on first use with its filters and the last
    // compression format.
    TWavSaveDialog *SaveDialog();

    // Remote control (KlsMainRemote.cpp).
    // The user's close question without closing; false when it was refused.
    bool QueryClose();
    // The recorder carries out the session's start and stop: a start (the
    // remote RECORD, the recording timer) records into a new document or
    // into the file named, and tells whether it runs (KlsMainRemoteRecord.cpp).
    void BindRemoteRecord();
    bool RemoteRecord(const TRemoteRecordTarget &Target);
    // The window follows the session's state: buttons, recorder window.
    void RecordingStateChanged();
    // Timer recording (KlsMainTimer.cpp).
    void CreateRecordingTimer();
    void TimerRecordingStart(const TKlsTimerNotifyInfo &Info);
    // The streamer (KlsMainStreamer.cpp): the Tools command and the recording
    // input fed by the streamer.
    void BindStreamerCommands();
    void MnuToolsStreamerClick();
    void MnuRunRecordStreamClick();
    // Asks for the stream address below the Record button; false when cancelled.
    bool RunRecorderStartStreamDialog(QString &Address);
    // The Tools command's check mark: this program's streamer runs.
    void FollowStreamerWindow();
    void UseStreamerInput();
    void CloseStreamerInput();
    void TimerRecordingStop();
    void ShowTimerStatus();
    // The check timer's part: the button's state and blinking, the panel.
    void FollowRecordingTimer();
    // Recording, level monitoring and the level meters (KlsMainRecord.cpp).
    void BindRecordHandlers();
    void ResetRecorderSettings();
    void StartRecording(qint64 StartMs, bool Ask);
    // $47B: stops the recording; lParam 12345678 then shuts the computer down.
    void WMStopRecord(qint64 Param2);
    // The recording engine takes the recorder filters of the settings and
    // plays through to the playback device of the settings.
    void SetRecordFilterNames();
    TPlayThroughSetup PlayThroughSetup();
    // Opens or closes the input for the level meters; the button follows.
    void SetLevelMonitoring(bool On);
    // The input is made ready ahead of a recording (armed by the recording
    // engine) while the recorder window waits for its Start, a start
    // question waits for the user or a timer entry from the sound card is
    // about to start. Nothing is written and no meter is fed meanwhile.
    static constexpr qint64 ArmLeadMs = 5000; // ahead of a timer entry
    // The check timer's part: asks the engine to arm or disarm as the
    // situation asks, and to drop what an armed input holds beyond its last
    // seconds.
    void FollowInputArm();
    // The format the next recording takes, and its input buffer in bytes.
    void RecordFormat(int &Rate, int &Bits, bool &Stereo) const;
    int RecordBufferBytes(int Rate, int BytesPerFrame) const;
    TInputFormat RecordInputFormat(int Rate, int Bits, bool Stereo) const;
    // Final: the recording ends and the device's last part block is taken too.
    void ProcessRecording(bool Final = false);
    // The capture device's recorded time as the window may read it now.
    qint64 RecordedInputMs();
    // The pump stopped on a refused write or split file: stop with a box.
    void RecordingFailed(TRecordStop Stop);
    // The engine's report from its thread (a TRecordStop).
    void RecordPumpStopped(int Why);
    void VolumeLevelProcTimerTimer();
    void CheckRecordAutoStop(float Level);
    void FollowRecordingInEditor();
    // The waveform window of a recording into a file, over the documents.
    void CreateRecordMonitor(qint64 StartMs);
    void FeedMeters(const TStereoFrame *Frames, int Count, bool Reset, qint64 Time);
    // A block of monitored input to the meters and the displays.
    void FeedMonitorDisplays(const TStereoFrame *Frames, int Count);
    void ResetMeterRate();
    // The recorder window and the record commands (KlsMainRecorder.cpp).
    void BindRecorderHandlers();
    // The audio configuration wizard on a copy of the program's
    // configuration, taken over and stored after Save.
    bool RunAudioConfigWizard();
    // The owner of a dialog the main window opens: the recorder window while
    // it shows (it stays above the main window's windows, and a dialog goes
    // above its owner), else the main window.
    QWidget *DialogOwner();
    void RecorderWindowClosed();
    // The recorder window follows the recorder: stopped, recording, paused.
    void ShowRecorderState();
    void ShowRecorderTime(qint64 Ms);
    // Writes the settings the recorder window changed.
    void SaveRecorderSettings();

    // The start wizard (KlsMainStartWizard.cpp).
    void BindStartWizard();
    void MnuFileWizardClick();
    void BtnWizardClick();
    void WizardStartPlay();
    void WizardStartEdit();
    void WizardStartCD();
    void WizardStartTrack();
    // The step wizard's requests (its OnAction) and its close notification.
    void WizardAction(QObject *Sender, int Code, bool &Result, int Param);
    void StepWizardClosed();

    // The settings command (KlsMainSettings.cpp).
    void MnuRecordSettingsClick();
    void StartRecorderWindowRecording();
    // The start dialog before a recording; false when it was cancelled. It
    // goes just below the Record button, or over Over when given.
    bool RunRecorderStartDialog(const QWidget *Over = nullptr);
    // Runs Dialog modally 5 pixels below the Record button (or over Over),
    // kept inside the work area; the dialog's result.
    int ExecBelowRecordButton(QDialog &Dialog, const QWidget *Over = nullptr);
    // The spectrum window, when it is open as a document, below the
    // recorder window (while that is open).
    void PlaceOpenSpectrumBelowRecorder();
    void PlaceEditorBelowRecorder();
    void PlaceBelowRecorder(QWidget *Window, bool MdiChild);

    // The master panel (KlsMainMaster.cpp): the mixer's master volume, pan
    // and mute, the mini spectrum's place, the CD player, speed and pitch.
    void BuildMasterPanel();
    // The session time and the time of day at the master panel's foot;
    // without [Flags] SessionTime a 5-pixel strip with blank labels.
    void ApplySessionTime();
    void ShowSessionTime();
    // The space sub-panel's inner layout: the mini spectrum at the bottom,
    // the mixer's bars around the level meter's area above it.
    void MasterSpacePanelResize();
    void PlaceMixerErrorButton();
    void BtnMasterClick();
    void ReleaseMixerControls();
    void SelectMixerDevice(int &DevNr);
    void SelectMixerByName(const QString &DeviceName, bool RecordSide);
    void ShowMasterVolume();
    void ShowMixerMute();
    void ColorDeviceButtons();
    void MasterSpeedTrackBarChange();
    void MasterPitchTrackBarChange();
    void UpdateSpeedResampler();
    void UpdateHoldPitchShifter();
    void UpdatePitchShifter();
    bool StereoPlayback() const;
    QPointer<TAudioMixerControl> MixerMuteControl;
    bool MixerBinding = false;
    bool MonitoringBeforeMixerWizard = false; // level monitoring ran when the mixer's level wizard began
    void BindMixerEvents();
    void UnbindMixerEvents();
    void MixerDeviceChanged();
    void MixerWizardBegins();
    void MixerWizardEnds();
    bool MixerShowingValues = false;
    QWidget *MasterSpeedPanel = nullptr;
    QWidget *MasterPitchPanel = nullptr;
    void MixerErrorButtonClick();
    // The specials window (KlsMainSignalDesk.cpp); nullptr while closed.
    void BtnSpecialClick();
    void SpecialsClosed();
    // Points the window at the open spectrum and oscilloscope windows.
    void BindSpecialsDisplays();

    // The tool dock at the bottom edge and the tool windows' binding
    // (KlsMainToolWindows.cpp).
    void BuildToolDock();
    // Shows the dock with its splitter when hidden and adds Form as a column.
    void DockToolWindow(QWidget *Form);
    // Takes Form out; an empty dock hides with its splitter.
    void UndockToolWindow(QWidget *Form);
    void ToolDockPanelResize();
    // Only the current document's length to both racks.
    void UpdateRackLengths();

    // Device buttons, the mixer's sides, the recorder's filter buttons and
    // the configuration commands (KlsMainDevices.cpp).
    void BindDeviceCommands();
    // Runs Handler when the menu item of that name is chosen.
    void BindItem(const char *Name, std::function<void()> Handler);
    void BtnPlayDevClick(TVclxButton *Button);
    void BtnRecDevClick(TVclxButton *Button);
    void SelectPlaybackMixer();
    void SelectRecordingMixer();
    void SelectSideMixer(int &Device, int Page);
    // The mixer dialog shows Page (a TAudioMixerDialogPage) 100 ms later; the
    // check timer leaves the side alone meanwhile.
    void ScheduleMixerDialogPage(int Page);
    // The check timer's step: the master volume takes the side of the
    // dialog's page.
    void FollowMixerDialogPage();
    // The side the master volume controls: playback or recording; Page
    // (-1: none) opens the mixer dialog on that page.
    void MnuPrepareVolumeClick(bool Record, int Page = -1);
    // After a recording or level monitoring: the mixer back on its playback side.
    void ShowPlaybackMixerAfterInput();
    // Shown while monitoring with recorder filters, one button per filter.
    void ShowRecordFiltersPanel(bool Show);
    void BtnRecordFilterClick(int Tag);
    // Writes Data with the "#SaveCfgInfo" panel shown meanwhile.
    void StoreConfigWithNotice(const TCfg &Data);

    // Speed, pitch, effects and song information (KlsMainTools.cpp).
    void BindToolCommands();
    void MnuRunPlayVarioSpeedClick();
    void MnuRunPlayVarioSpeed100Click();
    void MnuRunPlayPitchClick();
    // Effect Index of the effects rack on or off (Sender: the menu item, or null).
    void MnuToolsEffectsClick(QObject *Sender, int Index);
    // The effect items again under Tools > Effects > Configure, with Tag 1.
    void FillEffectsConfigureMenu();
    void RefreshEffectMarks();
    void AddEffectMarkInputs(std::vector<int> &Inputs) const;
    void MnuEditSongInfoClick();

    // View, window and help commands and the tray (KlsMainViewCommands.cpp).
    void BindViewCommands();
    void MnuViewCloseAllClick();
    void MnuWindowCloseAllClick();
    void MnuWindowCascadeClick();
    void MnuWindowTileClick(bool Horizontal);
    void MnuWindowMinimizeClick();
    void MnuWindowArrangeClick();
    void MnuViewDefaultPosClick();
    void HideToTray();
    void AddTrayIcon();
    void RemoveTrayIcon();
    void WMBringToFront(QWidget *Window);
    void ExitImage1Click();

    // The window's surface (KlsMainLayout.cpp).
    // $46B: one step of the control bar's layout chain. Param1: 0 start, 1
    // step, 2 end; Param2: mode (0 from the configuration, else the default
    // layout) in the high word, the step in the low word.
    void WMControlBarLayout(qint64 Param1, qint64 Param2);
    // A band the user moved: its rectangle into its [Window] key.
    void ControlBarBandMove(QWidget *Control);
    void MainPanelResize();
    void ControlBarResize();
    // The position band's controls at the band's width.
    void LayOutPlayPosiPanel();
    // The check timer's step: bands smaller than designed grow back.
    void EnsureDesignedBandSizes();
    // From the bottom edge up: status bar, control panel (when at the
    // bottom), the other bottom panels.
    void ArrangeBottomPanels();
    void AlignControlPanelTop();
    void AlignControlPanelBottom();
    // The level meter's range and LED size items (View menu and popup).
    void MnuVolumeLevelClick(QAction *Item);
    void MnuVolumeLevelLEDSizeClick(QAction *Item);
    void MnuWindowMdiChildXClick(int Number);
    void MnuWindowMdiChildSelectClick();
    void StoreMDIChildMaximized();
    // The ID3v1 and ID3v2 lines under the documents.
    void UpdateTagPanels(bool Show);
    // View > Default: a request the check timer carries out
    // (RestoreDefaultLayout) on its next tick.
    void MnuViewDefaultClick();
    void RestoreDefaultLayout();
    int RestoreLayoutCount = 0;
    // The Help button and its popup menu (KlsMainHelp.cpp).
    void BuildHelpButton();
    void BtnHelpClick();
    // The file dialogs' defaults and the open dialog (KlsMainDialogDefaults.cpp).
    // The open dialog at Folder with its folder History (updated); the chosen files.
    QStringList RunOpenDialog(const QString &Folder, QStringList &History);
    TWavOpenDialog *DlgOpen = nullptr;
    // Help > About (KlsMainAbout.cpp).
    void MnuHelpAboutClick();
    // The welcome screen and restoring the last work (KlsMainWelcome.cpp).
    void AfterWelcomeScreen();
    void AfterWelcomeScreenTimer();
    void BindWelcome();
    // The memory advice about temporary files; false when it was cancelled
    // (the program then ends).
    bool CheckTempFileMode();
    // Closes the window and ends the program (unless a close question keeps it).
    void EndProgram();
    // Ends the run without questions and without storing anything.
    void EndProgramAtOnce();
    bool EndingAtOnce = false;
    void ReloadLastFile();
    void RestoreEditors();
    // Editors in their normal state are moved and shrunk into the document
    // area: after the start the restored ones fit it as it then is (the dock
    // with the reopened displays takes its part of the height).
    void FitEditorsIntoArea();
    void SaveEditorHistory();
    void AddEditorHistoryEntry(TWavEditor *Editor, QList<TCfgEditorHistoryItem> &History);
    void RequestDisplayReopen();
    void WMReopenDisplays(qint64 Param1);
    void SaveDisplayWindows();
    // The specials window always, the displays when they are documents.
    void CloseToolWindowsForRecording();
    // EditorRects into [MDI] "00".."99".
    void WriteEditorRects();
    // Ends the welcome sound at once (the program is closing).
    void StopWelcomeSound();
    void CloseSplash();
    // Frees the splash without its close event (the program is closing).
    void FreeSplash();
    TTimer *CloseStartupInfoBoxTimer = nullptr;
    // The bands as designed (TCfgRect each):
    std::unique_ptr<std::array<TCfgRect, 6>> DesignedBands; // MainPanel, CtrlPanel, OptionsPanel, ExtraPanel, LEDPanel, PlayPosiPanel
    std::array<QPointer<QMdiSubWindow>, 9> WindowMenuChildren;
    // What the Window menu's list shows (UpdateWindowMenu) and its items.
    struct TWindowMenuShown {
        QPointer<QAction> Separator, Select;
        std::array<QPointer<QAction>, 9> Children;
        qsizetype Count = -1;
        QMdiSubWindow *Active = nullptr;
        QStringList Captions;
    } WindowMenuShown;
    // The Tools menu's streamer item and where this program's streamer
    // window has its socket, for the working folder it was worked out for.
    struct TStreamerShown {
        QPointer<QAction> Item;
        QString Folder, Socket;
    } StreamerShown;

    // The application's idle work (KlsMainIdle.cpp): a play step once a
    // frame of the screen or a record step, the editors' peaks, then the CPU
    // limit while there is more to do.
    void BindIdle();
    // The screen's frame time, asked at most once a second (DisplayFrameMs).
    int FrameMs = 0;
    qint64 FrameMsAsked = 0; // clock time FrameMs was asked
    TApplicationIdle *AppIdle = nullptr;
    qint64 LastPlayStep = -1; // clock time of the last idle play step
    qint64 LastPlayStepTime = -1; // the device's played time at that step
    TPlayPace PlayPace;
    bool RecordStepDue = true; // cleared by an idle step: the next record tick runs none
    int64_t RecordBlocksShown = 0; // the engine's blocks read at the last show

    // Keyboard hook and application events (KlsMainKeys.cpp).
    bool AppMessage(QObject *Target, QEvent *Event);
    void HandleSeekKey(bool KeyDown, int Key);
    void AppActivate();


    std::array<QRect, SlotCount> EditorRects;
    QRect EditorRestoreBounds;
    bool ReopeningEditors = false;

    // Mode flags (the session's own ones are bound below).
    // The edit mode asked for: ahead of EditMode while a switch is under way.
    // The Edit button shows it.
    bool EditModeWanted = false;
    // The input runs for the level meters only; the level button shows it.
    bool LevelMonitoring = false;
    bool MetersEnabled = false;
    QString PendingFileName;
    // The command line as the start stages and the command-line play use it.
    QStringList CommandLineFiles;
    QStringList CommandLineSwitches;
    bool CommandLineSwitch(const QString &Switch) const;
    // The open dialog's filter and its last file.
    QString DlgOpenFilter;
    QString DlgOpenFileName;
    // The save dialog (SaveDialog makes it) and its filter: the fixed types,
    // then the codec plug-ins that write.
    TWavSaveDialog *DlgSave = nullptr;
    QString DlgSaveFilter;
    int KeyIdleTicks = 0;

    // Control state and housekeeping.
    bool MainWindowDisabled = false;
    bool ExclusiveWork = false;
    bool EditorFollowsControls = false;
    bool LastControlsState = false;
    bool MixerOpened = false;
    bool SongListFailed = false;
    bool MenuRefreshPending = false;
    bool MenuRefreshAlways = false;
    std::vector<int> MenuMarksShown;
    bool WindowVisible = false;
    bool MainFormActive = false;
    QMdiSubWindow *LastActiveChild = nullptr;
    int LastChildCount = 0;
    QKeySequence CDPlayerShortCut;
    QKeySequence TrackProcessorShortCut;
    qint64 ShownPositionMs = -1;

    // Start-up completion.
    bool LayoutReady = false;

    // The device lists of the start (the settings, the device buttons, the
    // output check) from one listing, made while the window is built.
    std::shared_ptr<void> StartDeviceLists;
    // The two track-processor commands, for the button's menu and the submenu.
    void AddTrackProcessorCommands(QMenu *Menu, QKeySequence EditShortcut);

    QAction *PluginRackSeparator = nullptr, *PluginRackSwitchOff = nullptr;
    bool SongChangePending = false;
    // When the end of the range was first reached with an echo or reverb
    // ringing on (-1: not yet).
    qint64 EndWaitStamp = -1;
    bool ResumeAfterDrag = false;
    qint64 LastDragMs = 0;
    qint64 PauseStartMs = -1;

    TWavLoad *&PlayLoader;
    bool &RemoteCommandActive;
    bool &EditMode, &NewFileMode, &StreamLoading, &TimerRecordingActive, &ShutdownRequested;
    bool AutoStopTriggered = false;
    qint64 SilenceSince = 0;
    qint64 LastFollowMs = 0;
    qint64 LastCursorMs = 0;
    int MeterRate = 50;
    qint64 LastMeterMs = 0;
    std::vector<TStereoFrame> MeterFrames;
    std::vector<TStereoFrame> MeterFeedFrames; // the frames of one feed, kept from feed to feed

    // ---- Controls (built in KlsMainForm.cpp) ----
    QWidget *CDPlayerPanel = nullptr;
    TImageList *ButtonImages = nullptr;
    TMenuStylerXP *MenuStyler = nullptr;

    QMenu *PlayPopupMenu = nullptr;
    QMenu *MnuToolsCDPlayer = nullptr;

    // Other processes find this window by its class "KlarisonicMainWindow"
    // through the link and ask it.
    TKlsMainWindowLink *MainWindowLink = nullptr;

    // Progress of the clipboard's operations.
    std::unique_ptr<TRangeProgressWindow> ClipBoardProgress;
    int PeakSlot = 0;
    qint64 LastPeakStep = 0;

    // The caption names the program once, at its end.
    void NameProgramOnce();
protected:
    bool event(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    mutable QHash<QString, QPointer<QAction>> FItems; // the window's actions by name, for Item
    // The play-speed items of the menu refresh, looked up once: it asks for
    // ten names of which five exist, and each miss walks every object of the
    // window.
    std::array<QPointer<QAction>, 10> FSpeedItems;
    bool FSpeedItemsFound = false;

    void BindLayout();
    // The transport's hooks (speed and pitch, the racks) and its signals.
    void BindTransport();

    void FormCreate();
    void BuildForm();
    void BuildMenus();
    void BuildControlBar();
    void BindHandlers();
    void FormCloseQuery(bool &CanClose);
    void FormClose();
    void FormDestroy();
    void LocalizeTimeDisplay();
    // The state of the seek and drag controls at a transport command.
    int32_t SelectionStartFrame() const;
    int32_t SelectionEndFrame() const;
    void ShowInfoPanel(QLabel *Panel);
    // Opens an HTTP address into Wav through a new stream loader.
    int OpenStream(const QString &URL, TWav &Wav, TWavLoad *&Loader);
    void ShowStreamProgress(bool Visible);

    TTxtRscAdapter *Texts = nullptr;
    THtmlHelp *HtmlHelp = nullptr; // context help, hot keys and the help menu
    bool FormClosed = false;
    bool FormDestroyed = false;
    bool SwitchingEditMode = false;
    // The window's side of the session.
    std::unique_ptr<TMainSessionHost> SessionHost;
    std::unique_ptr<TMainPlayChain> PlayChain;
};
