// Creation, the three start stages, the private messages, closing and
// destruction of the main window.
#include "mainwindow/forms/KlsMain.h"
#include "mainwindow/forms/KlsRecordMonitor.h"

#include "foundation/core/config/KlsCfgDevices.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsRemoteDispatcher.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/forms/KlsMainSessionHost.h"
#include "mainwindow/core/KlsTransport.h"

#include "devices/core/AudioMixer.h"
#include "devices/core/MMDevices.h"
#include "devices/core/WavIOFactory.h"
#include "devices/core/WavInp.h"
#include "devices/core/WavOut.h"
#include "devices/core/SndPortLoader.h"
#include "devices/forms/KlsRecorderSettingsForm.h"
#include "editor/forms/WavEditor.h"
#include "filters/forms/effects/KlsMainEffects.h"
#include "filters/core/tools/WavTransposeBase.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCmdLine.h"
#include "foundation/core/config/KlsEndSignal.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/controls/VclxAudioLevelVolumePanel.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/help/HtmlHelp.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "foundation/forms/ui/KlsWarning.h"
#include "foundation/forms/ui/KlsWebBrowser.h"
#include "foundation/forms/ui/MenuStylerXP.h"
#include "foundation/forms/ui/KlsCfgConverter.h"
#include "mainwindow/forms/KlsEndSignalSound.h"
#include "mainwindow/forms/KlsMainBackground.h"
#include "mainwindow/forms/KlsHelpSetup.h"
#include "mainwindow/forms/KlsMainDisplays.h"
#include "trackproc/core/KlsCDBurnerLink.h"
#include "mainwindow/forms/KlsMainSupport.h"
#include "mainwindow/forms/KlsMainWindowLink.h"
#include "mainwindow/forms/KlsStatusBar.h"
#include "platform/core/DialogService.h"
#include "platform/core/ProcessPriority.h"
#include "settings/forms/KlsSetup.h"
#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "wavedata/forms/dialogs/RangeProgressWindow.h"
#include "wavedata/core/dsp/WavResample.h"
#include "wavedata/core/formats/KlsPluginManager.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/store/KlsUndoManager.h"
#include "wavedata/core/store/WavTmpPeaks.h"
#include "wavedata/core/store/WavTmp.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

#include <unistd.h>

// The number is registered on the first call and kept in the static, so the event that PostMessage
// builds and the comparison in event() use the same type. Registering on each call would give a
// different number every time and no message would be recognised.
QEvent::Type TMainFormMessage::EventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// A null component and one that never had a "Tag" both give 0, because an unset property converts
// to 0. A caller cannot tell these cases from a tag that was set to 0.
int ComponentTag(const QObject *Component)
{
    return Component ? Component->property("Tag").toInt() : 0;
}

void SetComponentTag(QObject *Component, int Tag)
{
    if (Component)
        Component->setProperty("Tag", Tag);
}

// _Exit ends the process on the spot: no destructors, no exit handlers, no flushing of buffered
// output. Whatever must survive has to be written before this is called. As a replaceable function
// object it can be exchanged without touching its callers.
std::function<void(int)> TMainForm::HaltProcess = [](int ExitCode) { std::_Exit(ExitCode); };

// The started program is detached, so it goes on running after this process has ended; FormDestroy
// relies on that for a restart.
std::function<bool(const QString &, const QStringList &)> TMainForm::StartDetached =
    [](const QString &Program, const QStringList &Arguments) { return QProcess::startDetached(Program, Arguments); };

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent), Documents(new TDocumentTable(this)), FCfgRecord(std::make_unique<TCfg>()),
      Cfg(*FCfgRecord), Session(new TKlsSession(*Documents, Cfg, this)), Transport(&Session->Transport),
      LiveChain(&Session->Live),
      RecordingSession(&Session->Recording),
      DesignedBands(std::make_unique<std::array<TCfgRect, 6>>()), PlayLoader(Session->PlayLoader),
      RemoteCommandActive(Session->RemoteCommandActive), EditMode(Session->State.EditMode),
      NewFileMode(Session->State.NewFileMode), StreamLoading(Session->State.StreamLoading),
      TimerRecordingActive(Session->State.TimerRecordingActive), ShutdownRequested(Session->State.ShutdownRequested),
      SessionHost(std::make_unique<TMainSessionHost>(*this)),
      PlayChain(std::make_unique<TMainPlayChain>(*this))
{
    // The window asks the user for the session, and its racks, speed and
    // pitch join the session's play start.
    Session->SetHost(SessionHost.get());
    Session->SetRemoteWindow(SessionHost.get());
    Session->SetPlayChain(PlayChain.get());
    // Held from here until the second start stage resets it, so that the steps of the start in
    // between work under the same hold.
    StartDeviceLists = HoldMMDeviceNames();
    // Editors open the track processor on their track page.
    InstallTrackProcessor();
    // The order matters: BindHandlers works on the buttons, timers and menus of the built form,
    // and FormCreate styles a popup menu of Displays, which BindHandlers creates.
    BuildForm();
    BindHandlers();
    FormCreate();
    // The menus' marks follow the documents opened and closed for editing.
    connect(Documents, &TDocumentTable::documentAdded, this, [this] { RequestMenuRefresh(); });
    connect(Documents, &TDocumentTable::documentClosed, this, [this] { RequestMenuRefresh(); });
}

TMainForm::~TMainForm()
{
    // The recording's thread works on this window's devices and filters.
    RecordingSession->HaltPump();
    // The mixer is a child and goes after this window has stopped being
    // one; its dialog, closing with it, must not call back in here.
    UnbindMixerEvents();
    // From here on FormDestroyed is set, and event() drops the private messages that are still
    // queued.
    FormDestroy();
    // The background's event filter reads the configuration record, which
    // goes with the members, while Qt hides the window's children after
    // them: the filter goes first.
    delete Background;
    Background = nullptr;
}

// Only queues the message and returns at once; Qt owns the event from here and deletes it after
// delivery. The start stages use this to hand over to one another through the event loop, each
// beginning after the one before has returned.
void TMainForm::PostMessage(TMainMessage Msg, qint64 Param1, qint64 Param2)
{
    QCoreApplication::postEvent(this, new TMainFormMessage(Msg, Param1, Param2));
}

// Runs the handler directly, before returning, for queued messages as well as for direct callers.
// InstanceHash is the one message with a result of its own; the others give 0. Which parameter
// counts depends on the message: StopPlay reads the first, StopRecord the second.
qint64 TMainForm::Perform(TMainMessage Msg, qint64 Param1, qint64 Param2)
{
    using enum TMainMessage;
    switch (Msg) {
    case StartupStage1: WMStartupStage1(); break;
    case StartupStage2: WMStartupStage2(); break;
    case StartupStage3: WMStartupStage3(); break;
    case InstanceHash: return WMInstanceHash();
    case StopPlay: WMStopPlay(Param1); break;
    case StopRecord: WMStopRecord(Param2); break;
    case AskClearClipboard: WMAskClearClipboard(Param1); break;
    case RefreshMenus: WMRefreshMenus(); break;
    case OpenFile: WMOpenFile(Param1, Param2); break;
    case ControlBarLayout: WMControlBarLayout(Param1, Param2); break;
    case Halt: WMHalt(); break;
    case TrayIcon: WMTrayIcon(); break;
    // The window id is looked up among this process's widgets; an id that belongs to none of them,
    // such as the 0 that FormCreate may post, reaches the handler as null.
    case BringToFront: WMBringToFront(QWidget::find(WId(Param1))); break;
    case HideQuiet: HideToTray(); break;
    case ReopenDisplays: WMReopenDisplays(Param1); break;
    }
    return 0;
}

bool TMainForm::event(QEvent *Event)
{
    // Messages can still be queued when the window is taken down. They count as handled but are
    // not carried out then, since their handlers would reach objects that FormDestroy has deleted.
    if (Event->type() == TMainFormMessage::EventType()) {
        const auto *m = static_cast<TMainFormMessage *>(Event);
        if (!FormDestroyed)
            Perform(m->Msg, m->Param1, m->Param2);
        return true;
    }
    if (Event->type() == QEvent::WindowTitleChange)
        NameProgramOnce();
    return QMainWindow::event(Event);
}

// With the name "Abc", the title "Abc - [Take 1]" becomes "[Take 1] - Abc": the prefix has 7
// characters, and cutting 6 keeps the opening bracket. Setting the title raises another title
// change and leads back here, but the new title no longer starts with the prefix, so the second
// pass changes nothing.
void TMainForm::NameProgramOnce()
{
    // A maximized document window puts its caption after the program's name
    // ("name - [document]"); the desktop adds the program's name after every
    // caption that does not end with it, so the name goes last.
    const QString name = ProductName();
    const QString prefix = name + QStringLiteral(" - [");
    const QString title = windowTitle();
    if (title.startsWith(prefix) && title.endsWith(QLatin1Char(']')))
        setWindowTitle(title.mid(prefix.size() - 1) + QStringLiteral(" - ") + name);
}

// Texts is created in the first start stage. Before that a key such as "Help" comes back as
// "?(Help)", so a caller gets a visible placeholder instead of a crash.
QString TMainForm::Text(const QString &Key) const
{
    return Texts ? Texts->GetText(Key) : QStringLiteral("?(") + Key + QLatin1Char(')');
}

// Ties the controls, menu actions and timers to their methods, then lets the separate parts of the
// window bind their own. It needs the finished form and is meant to run once: a second run would
// connect the actions and timers twice and carry out each command twice.
void TMainForm::BindHandlers()
{
    // A button holds one OnClick function, so binding it again replaces the earlier handler,
    // whereas connecting an action adds one more.
    auto click = [this](TVclxButton *Button, void (TMainForm::*Handler)()) {
        Button->OnClick = [this, Handler](QObject *) { (this->*Handler)(); };
    };
    // An action that the form does not have is skipped without a message, so a misspelt name shows
    // only as a menu entry that does nothing.
    auto action = [this](const char *Name, auto Handler) {
        if (QAction *a = Item(QLatin1String(Name)))
            connect(a, &QAction::triggered, this, Handler);
    };
    click(BtnPlay, &TMainForm::BtnPlayClick);
    click(BtnPlugins, &TMainForm::BtnPluginsClick);
    action("MnuToolsPlugins", [this] { MnuToolsPluginsClick(); });
    action("MnuToolsMixer", [this] { MnuToolsMixerClick(); });
    click(BtnCDBurn, &TMainForm::MnuToolsCDBurnClick);
    click(BtnTrackProcessor, &TMainForm::BtnTrackProcessorClick);
    action("MnuToolsTrackProcessor", [this] { BtnTrackProcessorClick(); });
    action("MnuToolsCDBurn", [this] { MnuToolsCDBurnClick(); });
    click(BtnAudioCD, &TMainForm::MnuFileOpenCDROMClick);
    action("MnuFileOpenCDROM", [this] { MnuFileOpenCDROMClick(); });
    click(BtnSpecial, &TMainForm::BtnSpecialClick);
    action("MnuToolsGenerator", [this] { ShowSpecials(1); });
    click(BtnStop, &TMainForm::StopAll);
    click(BtnPause, &TMainForm::BtnPauseClick);
    click(BtnRewind, &TMainForm::BtnRewindClick);
    click(BtnEndPos, &TMainForm::BtnEndPosClick);
    click(BtnBackward, &TMainForm::BtnBackwardClick);
    click(BtnForward, &TMainForm::BtnForwardClick);
    click(BtnLoop, &TMainForm::BtnLoopClick);
    click(BtnEffects, &TMainForm::BtnEffectsClick);
    BtnLoad->OnClick = [this](QObject *) { BtnLoadClick(); };
    click(BtnNew, &TMainForm::BtnNewClick);
    click(BtnEdit, &TMainForm::BtnEditClick);
    click(BtnSave, &TMainForm::BtnSaveClick);
    click(BtnCancelLoadingStream, &TMainForm::BtnCancelLoadingStreamClick);
    click(BtnSetup, &TMainForm::BtnSetupClick);
    action("MnuFileSetup", [this] { BtnSetupClick(); });
    action("MnuRecordSettings", [this] { MnuRecordSettingsClick(); });
    // The recorder start dialog opens the settings on its own record.
    TKlsRecorderSettingsForm::RunSetupDialog = RunRecorderSetupDialog;
    for (TVclxButton *b : {BtnBackward, BtnForward})
        b->installEventFilter(this);
    TimeTrackBar->OnChange = [this](QObject *) { OnTimeTrackBarChange(); };
    TimeTrackBar->installEventFilter(this);

    action("MnuFileOpen", [this] { BtnLoadClick(); });
    action("MnuFileNew", [this] { BtnNewClick(); });
    action("MnuFileSave", [this] { BtnSaveClick(); });
    action("MnuFileSaveAs", [this] { MnuFileSaveAsClick(); });
    action("MnuEditOpen", [this] { MnuEditOpenClick(); });
    action("MnuEditClose", [this] { MnuEditCloseClick(); });
    action("MnuEditUndo", [this] { MnuEditClick(&TWavEditor::EditUndo); });
    action("MnuEditRedo", [this] { MnuEditClick(&TWavEditor::EditRedo); });
    action("MnuEditCut", [this] { MnuEditClick(&TWavEditor::EditCut); });
    action("MnuEditCopy", [this] { MnuEditClick(&TWavEditor::EditCopy); });
    action("MnuEditPaste", [this] { MnuEditClick(&TWavEditor::EditPaste); });
    action("MnuEditSpecialPaste", [this] { MnuEditClick(&TWavEditor::EditSpecialPaste); });
    action("MnuEditSelectAll", [this] { MnuEditClick(&TWavEditor::EditSelectAll); });
    action("MnuFileOpenHttp", [this] { MnuFileOpenHttpClick(); });
    BindCDPlayerMenu();
    action("MnuFileExit", [this] { close(); });
    action("MnuHelpContent", [this] { if (HtmlHelp) HtmlHelp->ShowContent(); });
    action("MnuHelpIndex", [this] { if (HtmlHelp) HtmlHelp->ShowIndex(); });
    action("MnuHelpSearch", [this] { if (HtmlHelp) HtmlHelp->ShowSearch(); });
    // The handler gets the action itself, as the nine history entries share one method and it has
    // to know which of them was chosen.
    for (int i = 1; i <= 9; ++i)
        if (QAction *a = Item(QStringLiteral("MnuFileHistory%1").arg(i)))
            connect(a, &QAction::triggered, this, [this, a] { MnuFileHistoryClick(a); });
    // The position in this array is the level handed to SetPriority, where 0 is idle, 2 high and 3
    // realtime. Reordering the names without changing that method would put the wrong priority
    // behind an entry.
    const char *const priorities[4] = {"MnuFilePriorityIdle", "MnuFilePriorityNormal", "MnuFilePriorityHigh",
                                       "MnuFilePriorityRealtime"};
    for (int level = 0; level < 4; ++level)
        action(priorities[level], [this, level] { SetPriority(level); });
    for (const char *name : {"MnuRunPlay", "MnuPopupRunPlay"})
        action(name, [this] { MnuRunPlayClick(); });
    for (const char *name : {"MnuRunPlayBackward", "MnuPopupRunPlayBackward"})
        action(name, [this] { MnuRunPlayBackwardClick(); });
    for (const char *name : {"MnuRunStop", "MnuPopupRunStop"})
        action(name, [this] { MnuRunStopClick(); });
    for (int n = 1; n <= 5; ++n)
        action(QStringLiteral("MnuRunPlay%1").arg(n).toLatin1().constData(), [this, n] { MnuRunPlaySpeedClick(n); });
    action("MnuRunPlayEndlessLoop", [this] { MnuRunPlayEndlessLoopClick(); });
    for (const char *name : {"MnuRunPlayFile", "MnuPopupRunPlayFile"})
        if (QAction *a = Item(QLatin1String(name)))
            connect(a, &QAction::triggered, this, [this, a] { MnuRunPlayFileClick(a); });

    connect(TmrClose, &QTimer::timeout, this, &TMainForm::TmrCloseTimer);
    connect(TmrCheck, &QTimer::timeout, this, &TMainForm::TmrCheckTimer);
    connect(SeekTimer, &QTimer::timeout, this, &TMainForm::SeekTimerTimer);
    connect(PlayProcTimer, &QTimer::timeout, this, &TMainForm::PlayProcTimerTimer);
    connect(StartPlayTimer, &QTimer::timeout, this, &TMainForm::StartPlayTimerTimer);
    connect(PlayWaitStreamTimer, &QTimer::timeout, this, &TMainForm::PlayWaitStreamTimerTimer);
    BindRecordHandlers();
    BuildMasterPanel();
    BindRemoteRecord();
    BindRecorderHandlers();
    BindStartWizard();
    BindMixerHandlers();
    // Has to exist before FormCreate runs, which passes its popup menu to the menu styler.
    Displays = new TMainDisplays(*this);
    BindDeviceCommands();
    BindToolCommands();
    BindViewCommands();
    BindSongListCommands();
    BindStreamerCommands();
    BindLayout();
    BindIdle();
    BuildHelpButton();
    BindWelcome();
    BindTransport();
}

void TMainForm::BindTransport()
{
    connect(Transport, &TTransport::stateChanged, this, &TMainForm::ShowTransportState);
    connect(Transport, &TTransport::positionChanged, this,
            [this](qint64, qint64 PlayedMs) { ShowTransportPosition(PlayedMs); });
    // Overloads may be reported again while the panel is already up; the check shows it once, and
    // it stays until the transport reports that it has caught up.
    connect(Transport, &TTransport::overloaded, this, [this] {
        if (!AppOverloadInfoPanel->isVisible())
            ShowInfoPanel(AppOverloadInfoPanel);
    });
    connect(Transport, &TTransport::caughtUp, AppOverloadInfoPanel, &QWidget::hide);
    // The loop is the session's: the button and the menu show it.
    connect(Session, &TKlsSession::loopChanged, this, [this](bool On) {
        BtnLoop->SetDown(On);
        RequestMenuRefresh();
    });
}

// Reads the settings and prepares what the start stages need, then queues the first stage. The
// order counts: old settings files are converted before the record is read, and priority,
// background and menu styling follow the reading because they depend on it or on the form.
void TMainForm::FormCreate()
{
    // The keyboard hook and the application's events.
    qApp->installEventFilter(this);
    // Long jobs of every window end with the program's sound.
    kls::setEndSignalPlayer(&EndSignalSound());

    // Settings files of earlier versions are moved first; refusing ends the program.
    if (TKlsCfgConverterForm::HasOldFilesIn(ProgramFolder())) {
        TKlsCfgConverterForm converter;
        // Ends with exit code 1 before any setting is read, so a refused conversion leaves no
        // settings written by this run.
        if (converter.exec() != QDialog::Accepted)
            HaltProcess(1);
    }
    CheckCfgVersion();
    ReadCfg(Cfg);
    SetWavTempSettings(Cfg);
    ChildWindowState = ReadMDIChildMaximized() ? 2 : 0;
    // The idle priority of the settings (the record is read only now).
    SetPriority(Cfg.Priority);

    // The stored colour has red in the lowest byte, then green, then blue. 0xFF8000 therefore
    // gives red 0x00, green 0x80 and blue 0xFF, the reverse of the order usual in Qt's own colour
    // values.
    const QColor background = Cfg.BkColorSystem ? palette().color(QPalette::Dark)
                                                 : QColor(Cfg.BkColor & 0xFF, (Cfg.BkColor >> 8) & 0xFF,
                                                          (Cfg.BkColor >> 16) & 0xFF);
    MdiArea->setBackground(background);

    MenuStyler = new TMenuStylerXP(this);
    MenuStyler->UseSuiteLook(palette());
    MenuStyler->StyleMainMenu(menuBar());
    for (QMenu *popup : {PlayPopupMenu, findChild<QMenu *>(QStringLiteral("AudioVolumeLevelPanelPopupMenu")),
                         Displays->ExtraDisplayPopupMenu, HelpPopupMenu, MasterVolumeTrackBarPopupMenu,
                         BtnMixerPlayPopupMenu, BtnMixerRecordPopupMenu})
        MenuStyler->StylePopupMenu(popup);

    CommandLineFiles = CmdLineFiles();
    CommandLineSwitches = CmdLineSwitches();
    // Opening files in editors needs a visible window, so "-E" wins over "-Q". Removing the switch
    // from the list makes later tests for it fail too.
    if (CommandLineSwitches.contains(QStringLiteral("-E")))
        CommandLineSwitches.removeAll(QStringLiteral("-Q"));
    if (CommandLineSwitch(QStringLiteral("-Q"))) {
        // Hidden in the tray; the window that had the foreground keeps it.
        PostMessage(TMainMessage::HideQuiet);
        const QWidget *active = QApplication::activeWindow();
        PostMessage(TMainMessage::BringToFront, qint64(active ? active->winId() : 0));
    }

    // Another instance starting asks for this one's folder (message 1137);
    // $2B0F ends the program. Without the link the program runs unfound.
    MainWindowLink = new TKlsMainWindowLink(this);
    MainWindowLink->OnInstanceHash = [this] { return WMInstanceHash(); };
    MainWindowLink->OnHalt = [this] { WMHalt(); };
    // A remote command goes straight to the session's dispatcher.
    MainWindowLink->OnRemoteCommand = [Dispatcher = &Session->Dispatcher()](const QByteArray &Command) {
        return Dispatcher->Execute(Command);
    };
    if (!MainWindowLink->Listen())
        qWarning("Other programs cannot find this window: %s", qPrintable(MainWindowLink->ErrorText()));

    BuildToolDock();
    BtnPause->hide();
    CDPlayerShortCut = Item(QStringLiteral("MnuToolsCDPlayer1"))->shortcut();
    TrackProcessorShortCut = Item(QStringLiteral("MnuToolsTrackProcessor"))->shortcut();

    UpdateControls(false);
    // The rest of the start runs only when the event loop gets to this message, after the
    // constructor has returned and the object is complete.
    PostMessage(TMainMessage::StartupStage1);
}

// Whole switches are compared, not beginnings: "-L0" does not count as "-L", so choosing a
// language does not turn on the song-list mode.
bool TMainForm::CommandLineSwitch(const QString &Switch) const
{
    return CommandLineSwitches.contains(Switch);
}

// First stage: brings the texts, language, help, documents and audio devices into their starting
// state while the window is hidden, then queues the second stage. Later stages and handlers take
// these objects for granted, so nothing here can move behind the final message without checking
// its users.
void TMainForm::WMStartupStage1()
{
    StartTime = QDateTime::currentDateTime();
    hide();
    setAcceptDrops(true);

    if (!Cfg.MainControlPanelAlignTop) {
        auto *column = static_cast<QVBoxLayout *>(centralWidget()->layout());
        // The panel is taken out before the status bar's index is asked for. With the panel at 0,
        // a middle part at 1 and the status bar at 2, removal moves the bar to 1; inserting there
        // puts the panel directly above it. An index taken earlier would be one too high.
        column->removeWidget(TopControlPanel);
        column->insertWidget(column->indexOf(StatusBar), TopControlPanel);
    }

    Texts = new TTxtRscAdapter(this);
    Texts->SetLanguage(GetProgramLanguage());
    Texts->SetFileName(ProgramFolder() + QStringLiteral("klsmain.txr"));

    // Driver mode 1 needs the SndPort library. If it cannot be loaded the record itself falls back
    // to 0, which must happen before the recording input is made from this value further down.
    if (Cfg.DriverMode == 1 && !LoadSndPortLibrary())
        Cfg.DriverMode = 0;
    // The texts keep the configured language; "-L0" and "-L1" change the rest.
    if (CommandLineSwitch(QStringLiteral("-L0"))) {
        Cfg.Language = 0;
        SetProgramLanguage(0);
    } else if (CommandLineSwitch(QStringLiteral("-L1"))) {
        Cfg.Language = 1;
        SetProgramLanguage(1);
    }
    // Created after the language switches have been applied, so the help folder follows "-L0" or
    // "-L1" even though the caption keeps the configured language.
    HtmlHelp = new THtmlHelp(this);
    // The caption comes from the texts loaded above, in their language.
    SetupProgramHelp(HtmlHelp, GetProgramLanguage(), Texts->GetText(QStringLiteral("Help")));
    HtmlHelp->MainForm = this;
    THtmlHelpHandler *help = HtmlHelp->Handler();
    help->ContextFile = QStringLiteral("../klarisonic.hcx");
    help->BkImage = QStringLiteral("../helpimages/bkgnd.jpg");
    help->ButtonFont = help->ComboBoxFont = QFont(QStringLiteral("Tahoma"), 8);
    help->StayOnTop = Cfg.HelpOnTop;
    HtmlHelp->HookApplication();
    FillEffectsConfigureMenu();

    BtnPause->setGeometry(BtnPlay->geometry());
    BtnPause->hide();
    setWindowTitle(ProductName());

    Documents->SetActive(0);
    Editors.fill(nullptr);
    // All document slots start empty but with the format from the settings, so a slot has valid
    // frequency, bits and channels before a file is loaded into it.
    for (TWav &wav : Documents->Wavs)
        InitWav(wav, QString(), Cfg.Frequency, Cfg.Bits, Cfg.Stereo, Cfg.FileType, Cfg.FileFormat, true);
    Transport->PositionMs = Transport->TotalMs = 0;
    Transport->SpeedNumber = 1;
    Transport->PlayChannels = {true, true};

    // The device window is set before the output is first asked for, so the output can find it
    // there.
    Session->SetDeviceWindow(this);
    Session->Output();
    RecordingSession->MakeInput(Cfg.DriverMode, this);
    PlayLoader = nullptr;
    EditMode = NewFileMode = StreamLoading = Closing = RestartRequested = false;
    ForceStereo = MetersEnabled = CommandLinePlay = false;
    EditorFollowsControls = true;

    FillDeviceButtons();
    FillCDPlayerMenu();
    CreateRecordingTimer();

    AudioLevelPanel->SetLEDSize(std::clamp(Cfg.VolumeLevelLEDSize, 0, 3));
    AudioLevelPanel->SetDBRange(Cfg.VolumeLevelRange);
    for (const QString &prefix : {QStringLiteral("MnuVolumeLevel"), QStringLiteral("MnuViewVolumeLevel")}) {
        // The action's name is put together from the setting: a range of 60 marks
        // "MnuVolumeLevel60dB" and its twin in the view menu. If no entry exists for the stored
        // range, none is marked.
        if (QAction *a = Item(prefix + QString::number(Cfg.VolumeLevelRange) + QStringLiteral("dB")))
            a->setChecked(true);
        // Uses the same limit as the panel above. A stored size of 7 shows as 3 and marks the
        // entry ending in "LEDSize3", so menu and display agree.
        if (QAction *a = Item(prefix + QStringLiteral("LEDSize") + QString::number(std::clamp(Cfg.VolumeLevelLEDSize, 0, 3))))
            a->setChecked(true);
    }
    PostMessage(TMainMessage::StartupStage2);
}

// Second stage: looks at the sound devices and switches, builds the file dialogs' filters from the
// plug-ins, restores the racks and asks the start-up question, then queues the third stage. It
// relies on the texts, help and menus made in the first.
void TMainForm::WMStartupStage2()
{
    MenuStyler->StyleMainMenu(menuBar());
    PurgePeakCacheFiles(Cfg.PeakPath, QStringLiteral("KLARISONICPEAKS"));
    // Asked while the device lists from the constructor are still held; they are let go directly
    // afterwards.
    SoundOutputAvailable = !MMOutputDeviceNames().isEmpty();
    // Later readers see the devices as they are then.
    StartDeviceLists.reset();
    MixerAllowed = true;

    KlsCfgFlags.HelpDebugMode = CommandLineSwitch(QStringLiteral("-HELPDEBUG"));
    KlsCfgFlags.DebugMode = CommandLineSwitch(QStringLiteral("-DEBUG")) || KlsCfgFlags.HelpDebugMode;
    // At most one of these three switches takes effect, tested in this order: with "-M -S" the
    // sound output stays as it was found.
    if (CommandLineSwitch(QStringLiteral("-M"))) {
        MixerAllowed = false;
    } else if (CommandLineSwitch(QStringLiteral("-S"))) {
        SoundOutputAvailable = false;
    } else if (CommandLineSwitch(QStringLiteral("-X"))) {
        // Help and pages without the browser control.
        WebBrowserAllowed = false;
        HtmlHelp->Handler()->CanActiveX = false;
    }

    UpdateControls(false);
    ClipBoard = new TKlsClipBoard(this);
    ClipBoardProgress = std::make_unique<TRangeProgressWindow>();
    ClipBoard->SetProgress(ClipBoardProgress->Receiver());

    // Enabled codec plug-ins add their types; those that read or write get
    // their numbers among the open or save filters.
    QStringList patterns{QStringLiteral("*.wav"), QStringLiteral("*.kls"), QStringLiteral("*.mp3"), QStringLiteral("*.avi")};
    QStringList pluginFilters;
    QStringList saveFilters{QStringLiteral("Microsoft RIFF PCM (*.wav)"),
                            QStringLiteral("Microsoft Audio Compression Manager (*.wav)"),
                            QStringLiteral("MPEG Layer III Encoder Intern (*.mp3)"),
                            QStringLiteral("MPEG Layer III Encoder Extern (*.mp3)"),
                            QStringLiteral("Klarisonic Audio Compressor (*.kls)"),
                            QStringLiteral("Klarisonic ADPCM 4-Bit (*.kls)"), QStringLiteral("Klarisonic PCM (*.kls)")};
    TKlsPluginManager *plugins = GetPluginManager();
    int openIndex = 8, saveIndex = 8;
    for (int i = 0; i < plugins->GetCount(); ++i) {
        TKlsPluginManagerInfo *info = plugins->GetInfo(i);
        if (!info->Enabled())
            continue;
        const QString pattern = QStringLiteral("*.") + info->FileExtension;
        const QString description = info->FileDescription.isEmpty() ? info->Description : info->FileDescription;
        // Seven built-in save filters come first, so the first enabled encoder takes number 8, its
        // place counted from one, and the next takes 9. Adding a built-in save filter means
        // raising the starting number as well.
        if (!info->Encoder.isEmpty()) {
            info->SaveFilterIndex = saveIndex++;
            saveFilters << description + QStringLiteral(" (") + pattern + QLatin1Char(')');
        }
        // A plug-in that only encodes is already in the save list and stops here; without a
        // decoder or a file extension there is nothing to offer for opening.
        if (info->Decoder.isEmpty() || info->FileExtension.isEmpty())
            continue;
        info->OpenFilterIndex = openIndex++;
        patterns << pattern;
        pluginFilters << description + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    // Qt's file dialogs expect filters separated by ";;" and, within one filter's brackets,
    // patterns separated by spaces. The first open filter uses this to cover every supported type
    // at once.
    DlgSaveFilter = saveFilters.join(QStringLiteral(";;"));
    DlgOpenFilter = (QStringList{Text(QStringLiteral("SupportedWaveFormats")) + QStringLiteral(" (") + patterns.join(' ')
                                     + QLatin1Char(')'),
                                 QStringLiteral("Microsoft RIFF (*.wav)"), QStringLiteral("MPEG Layer III (*.mp3)"),
                                 QStringLiteral("Klarisonic Formats (*.kls)"),
                                 QStringLiteral("Microsoft AVI Video (Audio Track Import) (*.avi)")}
                     + pluginFilters)
                        .join(QStringLiteral(";;"));

    UpdateControls(true);
    UpdateStatusBar();
    // FormClose writes the settings only once this is set, so a program that ends during the
    // earlier stages leaves the stored settings as they were.
    LayoutReady = true;
    UpdateFileHistoryMenu(QString());
    PostMessage(TMainMessage::ControlBarLayout, 0, 0);
    ApplySessionTime();
    if (Cfg.MasterPanel) {
        // The handler is called directly and not through a click, so the button's tag and pressed
        // state are set by hand beforehand.
        SetComponentTag(BtnMaster, 1);
        BtnMaster->SetDown(true);
        BtnMasterClick();
    }
    RestoreRacks();

    // The window stays hidden until the start's questions are through
    // (KlsMainWelcome.cpp): nothing typed into it can be lost under them.
    // It takes its place already, so that they come up where it will show.
    PlaceMainWindow(*this);
    if (!KlsCfgFlags.CfgWritesBlocked && Cfg.StartupWarning) {
        AudioLevelPanel->ResetLevels();
        // False from the form stores the warning as switched off. When writing settings is blocked
        // the question is not asked, since the answer could not be kept.
        if (!ShowStartupWarningForm())
            WriteStartupWarning(Cfg, false);
    }
    PostMessage(TMainMessage::StartupStage3);
}

// Last stage: applies the zoom switch, deals with files from the command line and starts the
// welcome timer, which shows the window. A missing folder that the user does not put right closes
// the program from here.
void TMainForm::WMStartupStage3()
{
    TmrCheck->start();
    UpdateStatusBar();

    // Numbers are tried upwards, so the smallest wins if several are given. "-Z50" sets the
    // divisor to 50; "-Z100" and "-Z05" match nothing and leave it alone.
    for (int zoom = 1; zoom <= 99; ++zoom) {
        if (CommandLineSwitch(QStringLiteral("-Z") + QString::number(zoom))) {
            KlsCfgFlags.ViewDivisor = zoom;
            break;
        }
    }

    if (CommandLineSwitch(QStringLiteral("-L"))) {
        // Song-list mode: the first file names the list to open.
        if (!CheckFolders()) {
            close();
            return;
        }
        // Without a file, value(0) gives an empty string instead of failing. The list is cleared
        // afterwards because its files have been dealt with, and playing is started a second later
        // by the timer.
        OpenSongList(CommandLineFiles.value(0));
        CommandLineFiles.clear();
        StartPlayTimer->start(1000);
    } else if (!CommandLineFiles.isEmpty() && !KlsCfgFlags.DebugMode) {
        if (!CheckFolders()) {
            close();
            return;
        }
        const bool askClipboard = true;
        if (CommandLineSwitch(QStringLiteral("-E"))) {
            // Each file into its own editor.
            for (const QString &file : CommandLineFiles)
                if (OpenFileIntoSlot(file, false, askClipboard, 1.0f) && !EditMode) {
                    SetEditMode(true);
                }
        } else if (CommandLineSwitch(QStringLiteral("-Y"))) {
            if (Cfg.Wizard)
                ShowStartWizard(false);
        } else if (OpenFileIntoSlot(CommandLineFiles.first(), false, askClipboard, 1.0f)) {
            CommandLinePlay = Cfg.AutoCloseCommandLine || CommandLineSwitch(QStringLiteral("-A"));
            MetersEnabled = true;
            RequestPlay(false, 1);
        } else if (Cfg.Wizard) {
            ShowStartWizard(false);
        }
    }
    // Also reached by a start without files, which has not checked the folders yet.
    if (!CheckFolders()) {
        close();
        return;
    }
    MetersEnabled = true;
    AudioLevelPanel->ResetLevels();
    // The welcome timer shows the window (KlsMainWelcome.cpp); its first
    // tick comes at once, so that a start without a splash waits for nothing.
    WelcomeTimer->Tag = 0;
    WelcomeTimer->start();
    // The queued call replaces the first tick. It runs only while the timer is active and its tag
    // is still 0, so if a regular tick has moved the welcome on in the meantime, the step is not
    // done twice.
    QMetaObject::invokeMethod(
        this, [this] { if (WelcomeTimer->isActive() && WelcomeTimer->Tag == 0) WelcomeTimerTimer(); },
        Qt::QueuedConnection);
}

// The first folder that does not exist opens the settings, and their answer is the result; the
// remaining folders are not looked at in that call. True without a dialog means all five exist.
bool TMainForm::CheckFolders()
{
    for (const QString *folder : {&Cfg.LoadPath, &Cfg.SavePath, &Cfg.RecorderPath, &Cfg.TempPath, &Cfg.PeakPath})
        if (!FolderExists(*folder))
            return RunSettings(1, true, true);
    return true;
}

// The working directory counts here, not the place of the program file. Lower case makes "/Music"
// and "/music" give the same hash.
qint64 TMainForm::WMInstanceHash()
{
    return TextHash(QDir::currentPath().toLower());
}

void TMainForm::WMHalt()
{
    HaltProcess(0);
}

// Levels run from 0 to 3; 1 and any number outside the range mean normal priority. The system is
// asked to change only if the class differs, but the menu marks are refreshed either way.
void TMainForm::SetPriority(int Level)
{
    using kls::PriorityClass;
    const PriorityClass wanted = Level == 0   ? PriorityClass::Idle
                                 : Level == 2 ? PriorityClass::High
                                 : Level == 3 ? PriorityClass::Realtime
                                              : PriorityClass::Normal;
    if (kls::processPriorityClass() != wanted)
        kls::setProcessPriorityClass(wanted);
    RequestMenuRefresh();
}

// Lets go of clipboard, undo data and temporary files while the window and its documents stay. The
// clipboard pointer is cleared because FormDestroy deletes it again, which does nothing on null.
// Documents without a temporary file are skipped.
void TMainForm::ReleaseStores()
{
    delete ClipBoard;
    ClipBoard = nullptr;
    for (TWavEditor *editor : Editors)
        if (editor)
            editor->ClearUndo();
    for (TWav &wav : Documents->Wavs)
        if (wav.Tmp)
            wav.Tmp->Close();
}

// FormClose stores the settings and removes temporary files, so it runs only after the query has
// agreed. A refusal ignores the event and the window stays open.
void TMainForm::closeEvent(QCloseEvent *Event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        Event->ignore();
        return;
    }
    FormClose();
    Event->accept();
}

// Decides whether the window may close, asking about unsaved work on the way. It can run several
// times for one ending, because the close timer calls close() again, so its steps must bear
// repeating.
void TMainForm::FormCloseQuery(bool &CanClose)
{
    // An immediate end asks nothing and stores no editor history or window places, and it stops
    // the close timer so that no further attempt follows.
    if (EndingAtOnce) {
        StopAll();
        Closing = true;
        CanClose = true;
        FreeSplash();
        TmrCheck->stop();
        TmrClose->stop();
        setAcceptDrops(false);
        return;
    }
    // The tag adds up the milliseconds spent on repeated attempts. An attempt made while the timer
    // is not running counts as a new one and starts from 0.
    if (TmrClose->isActive())
        TmrClose->Tag += TmrClose->interval();
    else
        TmrClose->Tag = 0;
    TmrClose->stop();

    // Every editor is asked first, as its window would be; one that keeps
    // its document open keeps the program open.
    for (TWavEditor *editor : Editors)
        if (editor && !RestartRequested && !editor->CanClose()) {
            CanClose = false;
            // A refusal is the user's decision and not a hanging close, so the time counted so far
            // is dropped and TmrCloseTimer will not end the process.
            TmrClose->Tag = 0;
            return;
        }
    // What the start restored is stored again; before that nothing is, so
    // an early end keeps the last run's work.
    if (WindowShown && Cfg.ReloadLastEditors)
        SaveEditorHistory();
    if (Cfg.SaveMDIPositions) {
        for (int slot = 0; slot < SlotCount; ++slot)
            if (TWavEditor *editor = Editors[size_t(slot)])
                if (!editor->Frame()->isMinimized() && !editor->Frame()->isMaximized())
                    EditorRects[size_t(slot)] = editor->Frame()->geometry();
        if (WindowShown)
            WriteEditorRects();
    }
    if (WindowShown)
        SaveDisplayWindows();
    if (RestartRequested) {
        CanClose = true;
    } else if (ControlsEnabled) {
        StopAll();
        CanClose = true;
        // In edit mode the editors have already been asked above. Otherwise Cancel keeps the
        // program open, Yes lets it close only if saving succeeds, and No closes without saving.
        if (!EditMode && (Documents->ActiveWav().Modified || Documents->ActiveWav().TagsModified)) {
            const int answer = QuerySaveModified();
            if (answer == int(kls::MsgResult::Cancel))
                CanClose = false;
            else if (answer == int(kls::MsgResult::Yes))
                CanClose = SaveDocument(false, false);
        }
        if (CanClose) {
            Closing = true;
            qApp->setProperty("Tag", 0x12345678);
            StopWelcomeSound();
            StopEndSignal();
        }
    } else {
        CanClose = false; // start-up has not finished
    }

    if (CanClose) {
        FreeSplash();
        TmrCheck->stop();
        // Started as a fallback: if the program is still running when the timer fires, closing is
        // tried again.
        TmrClose->start();
        setAcceptDrops(false);
    } else {
        TmrClose->Tag = 0;
    }
}

// With an interval of 500 ms and every attempt agreed to, the tag reaches 5500 at the eleventh
// tick, passes 5000 and the process is ended. The test comes after close(), so a refusal there has
// already set the tag back to 0.
void TMainForm::TmrCloseTimer()
{
    StopAll();
    close();
    if (TmrClose->Tag > 5000)
        HaltProcess(0);
}

void TMainForm::FormClose()
{
    // The close timer can bring several close events; only the first one stores the settings and
    // deletes files.
    if (FormClosed)
        return;
    if (StartupComplete) {
        // The position is taken only from a window in its normal state, so a maximized one keeps
        // the last normal place to return to.
        if (!isMinimized() && !isMaximized()) {
            Cfg.Position = StoredPosition(*this);
        }
        Cfg.Maximized = isMaximized();
    }
    if (LayoutReady && !EndingAtOnce)
        WriteCfg(Cfg);
    DeleteOwnTempFiles(Cfg.TempPath);
    FormClosed = true;
}

// The process number is part of the names, so files of other running instances stay. Process 48879
// is BEEF in hexadecimal and gives "kls0000BEEF*.tmp" and "~kls0000BEEF*.tmp". Hidden files are
// included.
void TMainForm::DeleteOwnTempFiles(const QString &Folder)
{
    const QString pid = QStringLiteral("%1").arg(uint32_t(::getpid()), 8, 16, QLatin1Char('0')).toUpper();
    const QDir dir(Folder);
    const QStringList names = dir.entryList(
        {QStringLiteral("kls") + pid + QStringLiteral("*.tmp"), QStringLiteral("~kls") + pid + QStringLiteral("*.tmp")},
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        QFile::remove(dir.filePath(name));
}

// Takes apart what the window works with, once. The flag is set first so that messages arriving
// meanwhile are dropped, and the application's event filter goes before the objects its events
// could reach.
void TMainForm::FormDestroy()
{
    if (FormDestroyed)
        return;
    FormDestroyed = true;
    qApp->removeEventFilter(this);
    PlayProcTimer->stop();
    // Nothing plays on from here: the racks and the device go.
    Transport->Halt();
    if (EffectsForm) {
        // Cleared first so that deleting the form cannot call back into a window that is being
        // taken down.
        EffectsForm->OnClose = nullptr;
        delete EffectsForm;
        EffectsForm = nullptr;
    }
    // The device is stopped and closed before the loader and the documents are released, so that
    // playing cannot read from data already gone.
    if (Session->HasOutput()) {
        Session->Output()->SetStart(false);
        Session->Output()->SetOpen(false);
    }
    delete PlayLoader;
    PlayLoader = nullptr;
    // An empty document is assigned to each slot, which drops what the slot held while the table
    // itself stays usable.
    for (TWav &wav : Documents->Wavs)
        wav = TWav{};
    delete ClipBoard;
    ClipBoard = nullptr;
    // Done last, when the sound device is closed and the documents are released, so the new
    // instance does not start while this one still holds them.
    if (RestartRequested)
        StartDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("-NOCHECKMULTI")});
}

void TMainForm::MnuToolsCDBurnClick() { RunCDBurner(Cfg.CDBurnTyp, {}, {}, true); }
