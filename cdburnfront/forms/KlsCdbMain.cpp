// The front end's window: start, pages, the track list and its list files,
// the command line and the remote commands.
#include "cdburnfront/forms/KlsCdbMain.h"

#include "cdengine/core/CDBurnListFile.h"
#include "cdengine/core/CdBurnCommands.h"
#include "cdengine/core/CdBurnRemote.h"
#include "cdengine/core/CdBurnTrack.h"
#include "cdengine/core/CdBurnUtils.h"
#include "cdburnfront/core/KlsCdbCmdLine.h"
#include "cdburnfront/core/KlsCdbWrapLibburn.h"
#include "cdburnfront/core/LibburnWrap.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <utility>

namespace {

// Used three ways: as the minimum size, as the starting size, and in PlaceWindow both to centre a
// window without a stored position and as the lower limit for stored sizes.
constexpr int DesignWidth = 640;
constexpr int DesignHeight = 480;
// 74 minutes: the gauge's full CD.
constexpr int FullCdSeconds = 4440;

// The timer is handed back stopped and fires once per start. Starting it while it runs begins the
// interval anew, which is what lets a burst of resize events end in one save.
QTimer *MakeTimer(QObject *Owner, int Ms)
{
    auto *t = new QTimer(Owner);
    t->setInterval(Ms);
    t->setSingleShot(true);
    return t;
}

QPushButton *MakeButton(QWidget *Owner, const char *Name)
{
    auto *b = new QPushButton(Owner);
    b->setObjectName(QLatin1String(Name));
    return b;
}

// Makes the folder on demand and returns it with a closing slash, so a file name can be appended
// directly.
QString FrontDataFolder()
{
    const QString folder = CfgFolder() + QStringLiteral("CDBurn/");
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// The order matters. Text needs FTxr, so the texts come before any caption. The pages exist before
// BtnNewClick, which clears the grid and the edit fields, and the timers exist before
// StartCommandLine, which may start one. The command line comes after BtnNewClick, as otherwise
// the list it loads would be cleared again.
TMainForm::TMainForm(const QStringList &Arguments, QWidget *Owner) : QMainWindow(Owner)
{
    setObjectName(QStringLiteral("MainForm"));
    setMinimumSize(DesignWidth, DesignHeight);
    resize(DesignWidth, DesignHeight);

    // The main program's settings through its own rows, with the front end's
    // defaults: no language and no device of its own. Language: the suite's
    // when it has one, else the window's own, else German.
    TIniFile suite(SuiteIniFileName());
    const QString base = QFileInfo(ProgramFileName()).completeBaseName();
    FIni = std::make_unique<TIniFile>(FrontDataFolder() + base + QStringLiteral(".ini"));
    // A value of -1 stands for "not set" and passes the choice on to the next source.
    int language = ReadCfgKey(suite, &TCfg::Language, -1);
    if (language < 0)
        language = FIni->ReadInteger(QStringLiteral("General"), QStringLiteral("Language"), -1);
    if (language < 0)
        language = 0;
    FLanguage = language;
    FPlaybackDevice = ReadCfgKey(suite, &TCfg::PlaybackDevice, -1);
    FDriverMode = ReadCfgKey(suite, &TCfg::DriverMode);
    // Only read here; showEvent carries it over to the menu item.
    FFullFileName = FIni->ReadInteger(QStringLiteral("General"), QStringLiteral("FullFileName"), 0) != 0;
    FTxr = new TTxtRscAdapter(this);
    FTxr->SetLanguage(language);
    FTxr->SetFileName(ProgramFolder() + base + QStringLiteral(".txr"));
    setWindowTitle(Text("KlarisonicCDBurn"));

    // The library learns the window's language and, with CD-TEXT, the CD's
    // title and artist (set before each burn).
    FWrapper = new TCDBurnWrapperLibburn(this);
    FWrapper->Language = language;
    BindWrapper();

    pgc = new QTabWidget(this);
    pgc->setObjectName(QStringLiteral("pgc"));
    setCentralWidget(pgc);
    tsInfo = new QWidget;
    tsInfo->setObjectName(QStringLiteral("tsInfo"));
    auto *info = new QVBoxLayout(tsInfo);
    auto *request = new QLabel(Text("InfoRequesta") + QLatin1Char(' ') + Text("InfoRequestb"), tsInfo);
    auto *important = new QLabel(Text("InfoImportanta") + QLatin1Char(' ') + Text("InfoImportantb"), tsInfo);
    for (QLabel *l : {request, important})
        l->setWordWrap(true);
    info->addWidget(request);
    info->addWidget(important);
    info->addStretch(1);
    BuildTrackPage();
    BuildBurnPage();
    pgc->addTab(tsInfo, Text("tsInfo"));
    pgc->addTab(tsTracks, Text("tsAudioTracks"));
    pgc->addTab(tsBurn, Text("tsBurn"));
    // Connected after the tabs are added: adding the first tab makes it current and emits this
    // signal, and the handler uses AutoGotoTrackTimer, which is created further down.
    connect(pgc, &QTabWidget::currentChanged, this, [this](int Index) {
        // Any page change ends the pending jump to the track page, so a user who has moved on is
        // not pulled back.
        AutoGotoTrackTimer->stop();
        if (pgc->widget(Index) == tsBurn)
            StopPlayback();
        // An empty device list is the sign that the library has not delivered its drives yet. The
        // page is locked and shows the notice panel until then.
        if (pgc->widget(Index) == tsBurn && cbxDevices->count() == 0) {
            BurnPanel->setEnabled(false);
            InitCDBurnModulePanel->setVisible(true);
            // A library starting in the background fills the page when it is ready.
            if (!FLibraryStart.joinable())
                InitialTimer->start();
        }
    });

    // These timers all fire once per start. Whatever has to repeat, such as the wait for a busy
    // window in CheckChangesTimerTimer, starts its timer again itself.
    InitialTimer = MakeTimer(this, 1000);
    AutoGotoTrackTimer = MakeTimer(this, 3000);
    ProcessCommandLineTimer = MakeTimer(this, 100);
    AutoStartTimer = MakeTimer(this, 500);
    AutoStartTimer2 = MakeTimer(this, 500);
    ShutDownTimer = MakeTimer(this, 500);
    SaveWinPosTimer = MakeTimer(this, 500);
    CheckChangesTimer = MakeTimer(this, 1000);
    connect(SaveWinPosTimer, &QTimer::timeout, this, [this] { SaveWindowPlacement(); });
    connect(CheckChangesTimer, &QTimer::timeout, this, [this] { CheckChangesTimerTimer(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState State) {
        if (State == Qt::ApplicationActive)
            ApplicationActivate();
    });
    connect(InitialTimer, &QTimer::timeout, this, [this] { InitialTimerTimer(); });
    connect(AutoGotoTrackTimer, &QTimer::timeout, this, [this] { pgc->setCurrentWidget(tsTracks); });
    connect(ProcessCommandLineTimer, &QTimer::timeout, this, [this] { ExecuteSwitches(); });
    // An automatic start takes two steps: after 500 ms the burn page is shown, and another 500 ms
    // later the burn button's code runs, so about one second passes in all.
    connect(AutoStartTimer, &QTimer::timeout, this, [this] {
        ShowBurnPage();
        AutoStartTimer2->start();
    });
    connect(AutoStartTimer2, &QTimer::timeout, this, [this] { BtnBurnClick(); });
    connect(ShutDownTimer, &QTimer::timeout, this, [this] { ScheduleShutdown(); });

    // Gives the window its empty list: one blank row, no project file, not modified.
    BtnNewClick();
    StartCommandLine(Arguments);
    UpdateTotalLength();
}

// The widgets are children of the window and are deleted by the base class after this body, so the
// thread, the player and the wrapper still find them while they finish. The join has to come
// first, because the thread works with the wrapper that is deleted below.
TMainForm::~TMainForm()
{
    if (FLibraryStart.joinable())
        FLibraryStart.join(); // the library's start uses the wrapper
    FPlay.reset(); // the device stops before the window's parts go
    delete FWrapper; // gives the library back before the window's parts go
    FWrapper = nullptr;
}

QString TMainForm::Text(const char *Key) const { return FTxr->GetText(QLatin1String(Key)); }

QString TMainForm::OwnIni(const char *Section, const char *Key, const QString &Default) const
{
    return FIni->ReadString(QLatin1String(Section), QLatin1String(Key), Default);
}

// A value is dropped without notice while FSettingsWritesAllowed is not set. showEvent sets it
// after placing the window, so the sizes that occur during construction do not overwrite the
// stored ones.
void TMainForm::WriteOwnIni(const char *Section, const char *Key, const QString &Value)
{
    if (FSettingsWritesAllowed)
        FIni->WriteString(QLatin1String(Section), QLatin1String(Key), Value);
}

// The widgets are created first and put into the layout at the end; grid and PlayPanel therefore
// have to be set by BuildGrid and BuildPlayPanel before the layout is made.
void TMainForm::BuildTrackPage()
{
    tsTracks = new QWidget;
    tsTracks->setObjectName(QStringLiteral("tsTracks"));
    edCDTitle = new QLineEdit(tsTracks);
    edCDTitle->setObjectName(QStringLiteral("edCDTitle"));
    edCDArtist = new QLineEdit(tsTracks);
    edCDArtist->setObjectName(QStringLiteral("edCDArtist"));
    // textEdited reports typing but not setText or clear, so loading a list or starting a new one
    // does not mark it as modified through these fields.
    for (QLineEdit *e : {edCDTitle, edCDArtist})
        connect(e, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    auto *form = new QFormLayout;
    form->addRow(Text("CDTitle"), edCDTitle);
    form->addRow(Text("CDArtist"), edCDArtist);

    auto *buttons = new QHBoxLayout;
    // Pairs the address of each button member with its name. The loop fills the member through
    // that address and uses the name both as object name and as the key of the caption, so a new
    // button needs a text under the same key.
    const std::pair<QPushButton **, const char *> all[] = {{&BtnNew, "BtnNew"},   {&BtnLoad, "BtnLoad"},
                                                           {&BtnSave, "BtnSave"}, {&BtnAdd, "BtnAdd"},
                                                           {&BtnRemove, "BtnRemove"}, {&BtnUp, "BtnUp"},
                                                           {&BtnDown, "BtnDown"}, {&BtnPlay, "BtnPlay"}};
    for (const auto &[button, name] : all) {
        *button = MakeButton(tsTracks, name);
        (*button)->setText(Text(name));
        buttons->addWidget(*button);
    }
    buttons->addStretch(1);
    connect(BtnNew, &QPushButton::clicked, this, [this] { BtnNewClick(); });
    connect(BtnLoad, &QPushButton::clicked, this, [this] { BtnLoadClick(); });
    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(BtnAdd, &QPushButton::clicked, this, [this] { BtnAddClick(); });
    connect(BtnRemove, &QPushButton::clicked, this, [this] { BtnRemoveClick(); });
    connect(BtnUp, &QPushButton::clicked, this, [this] { BtnUpClick(); });
    connect(BtnDown, &QPushButton::clicked, this, [this] { BtnDownClick(); });
    connect(BtnPlay, &QPushButton::clicked, this, [this] { BtnPlayClick(); });

    BuildGrid();
    BuildPlayPanel();

    ProjectLabel = new QLabel(tsTracks);
    ProjectLabel->setObjectName(QStringLiteral("ProjectLabel"));
    SizeLabel = new QLabel(tsTracks);
    SizeLabel->setObjectName(QStringLiteral("SizeLabel"));
    SizeGauge = new QProgressBar(tsTracks);
    SizeGauge->setObjectName(QStringLiteral("SizeGauge"));
    // The gauge counts in percent of a full CD; UpdateTotalLength caps the value at 100.
    SizeGauge->setRange(0, 100);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ProjectLabel, 1);
    bottom->addWidget(SizeLabel);
    bottom->addWidget(SizeGauge);

    auto *layout = new QVBoxLayout(tsTracks);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(grid, 1);
    layout->addWidget(PlayPanel);
    layout->addLayout(bottom);
}

// Qt calls this at every show, also after the window was hidden, so FShown limits the rest to the
// first time. PlaceWindow runs before the writes are allowed, because its own resize would
// otherwise start a save of the placement.
void TMainForm::showEvent(QShowEvent *Event)
{
    QMainWindow::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    PlaceWindow();
    MnuFullFileName->setChecked(FFullFileName);
    FSettingsWritesAllowed = true;
    // The switches themselves were parsed in the constructor; the timer lets the window appear
    // before they are carried out.
    if (FCommandLine.Any())
        ProcessCommandLineTimer->start();
    // Once the window stands, the library starts; the burn page is then
    // ready when the user gets there.
    QTimer::singleShot(0, this, [this] { StartLibraryInBackground(); });
}

// Accepts at once when a shutdown is pending, so no question can hold it up. Otherwise a running
// job refuses the close, and then the user may cancel at the question about unsaved changes.
// Playback stops and the placement is saved after both tests, so a refused close leaves everything
// running.
void TMainForm::closeEvent(QCloseEvent *Event)
{
    if (FShutdownPending) {
        Event->accept();
        return;
    }
    if (FBurning || FErasing || FReadingLengths) {
        kls::messageBox(Text("MsgBoxBusy"), windowTitle(), kls::MsgButtons::Ok, kls::MsgIcon::Information, 0, this);
        Event->ignore();
        return;
    }
    if (!QuerySaveChanges()) {
        Event->ignore();
        return;
    }
    StopPlayback();
    SaveWindowPlacement();
    Event->accept();
}

// Positions are kept relative to the corner of the available screen area, not of the whole
// desktop. SaveWindowPlacement subtracts that corner and the setGeometry call here adds it again;
// both have to change together.
void TMainForm::PlaceWindow()
{
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1024, 768);
    // Without a stored value the window is centred: on a screen 1920 wide, Left becomes 1920 / 2 -
    // 640 / 2 = 640. The limits keep the corner at least 20 pixels inside, so a stored 3000 from a
    // larger screen becomes 1900, and a negative value becomes 0.
    auto place = [this](const char *Key, int ScreenSize, int DesignSize) {
        int value = FIni->ReadInteger(QStringLiteral("General"), QLatin1String(Key), ScreenSize / 2 - DesignSize / 2);
        return std::min(std::max(value, 0), ScreenSize - 20);
    };
    const int left = place("Left", screen.width(), DesignWidth);
    const int top = place("Top", screen.height(), DesignHeight);
    const int width = std::max(DesignWidth, FIni->ReadInteger(QStringLiteral("General"), QStringLiteral("Width"), DesignWidth));
    const int height =
        std::max(DesignHeight, FIni->ReadInteger(QStringLiteral("General"), QStringLiteral("Height"), DesignHeight));
    setGeometry(screen.left() + left, screen.top() + top, width, height);
    // Set after the geometry, which thus remains the size the window returns to when it is no
    // longer maximized.
    if (FIni->ReadInteger(QStringLiteral("General"), QStringLiteral("Maximized"), 0) != 0)
        setWindowState(windowState() | Qt::WindowMaximized);
}

// Reached from the timer and directly from closeEvent; stopping the timer spares a second save
// right after the first.
void TMainForm::SaveWindowPlacement()
{
    SaveWinPosTimer->stop();
    if (!FSettingsWritesAllowed)
        return;
    const bool maximized = windowState() & Qt::WindowMaximized;
    // A maximized or minimized window keeps the stored position and size of its last normal state.
    // Only the Maximized flag is written then.
    if (!maximized && !(windowState() & Qt::WindowMinimized)) {
        const QRect g = geometry();
        // Without a primary screen the empty rectangle has its corner at 0, 0, so the position is
        // stored as it stands.
        const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                              : QRect();
        WriteOwnIni("General", "Left", QString::number(g.left() - screen.left()));
        WriteOwnIni("General", "Top", QString::number(g.top() - screen.top()));
        WriteOwnIni("General", "Width", QString::number(g.width()));
        WriteOwnIni("General", "Height", QString::number(g.height()));
    }
    WriteOwnIni("General", "Maximized", maximized ? QStringLiteral("1") : QStringLiteral("0"));
}

// Dragging the edge sends many of these events. Each restarts the timer, so the placement is
// written 500 ms after the last one.
void TMainForm::resizeEvent(QResizeEvent *Event)
{
    QMainWindow::resizeEvent(Event);
    if (FSettingsWritesAllowed)
        SaveWinPosTimer->start();
}

// Returning true keeps an event from its target. The grid's keys and mouse buttons leave that
// decision to their own handlers; the branches without a return fall through to the base class, so
// the widget still gets the event. Focus leaving the grid for a cell's own editor is not taken as
// leaving it, hence the test of GridEditing.
bool TMainForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == tsTracks && Event->type() == QEvent::Resize)
        TrackResizeTimer->start();
    else if (Watched == grid && Event->type() == QEvent::KeyPress)
        return GridKeyDown(static_cast<QKeyEvent *>(Event));
    else if (Watched == grid && Event->type() == QEvent::FocusOut && !GridEditing() &&
             IsTrackRow(grid->currentRow()))
        ValidatePauseCell(grid->currentRow()); // leaving the grid
    else if (Watched == grid->viewport() &&
             (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonRelease))
        return GridMouseEvent(Event);
    else if (Watched == PlayPosTrackBar && Event->type() == QEvent::MouseButtonPress)
        PlayPosTrackBarMouseDown();
    else if (Watched == PlayPosTrackBar && Event->type() == QEvent::MouseButtonRelease) {
        // The bar takes the release first, so that it stands where it was let go.
        PlayPosTrackBar->removeEventFilter(this);
        // The filter is off during this call, as the event would otherwise come straight back here
        // and be sent again without end.
        QCoreApplication::sendEvent(PlayPosTrackBar, Event);
        PlayPosTrackBar->installEventFilter(this);
        PlayPosTrackBarMouseUp();
        // The bar has had its release already; passing the event on would deliver it twice.
        return true;
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// ---- list file watching ------------------------------------------------------

qint64 TMainForm::ListFileTimeStamp(const QString &FileName) const
{
    // The result is in milliseconds, with 0 for a file that does not exist. An empty name gives 0
    // too, which LoadProject relies on when it has cleared FProjectFile.
    const QFileInfo info(FileName);
    return info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
}

void TMainForm::ApplicationActivate() { CheckChangesTimer->start(); }

// Runs one second after the program becomes active, the moment a list changed in another program
// is likely to matter. A list without a file, or whose file is gone, raises no question.
void TMainForm::CheckChangesTimerTimer()
{
    CheckChangesTimer->stop();
    if (FProjectFile.isEmpty() || !QFileInfo::exists(FProjectFile))
        return;
    // A list in use by a burn stays as it is until the burn ends.
    if (FBurning || FErasing || FReadingLengths) {
        // The busy state is looked at again every second until the job is over.
        CheckChangesTimer->start();
        return;
    }
    // Any difference counts, not just a later time, so an older copy put in place of the list is
    // noticed as well.
    const qint64 stamp = ListFileTimeStamp(FProjectFile);
    if (stamp == FFileTimeStamp)
        return;
    if (kls::messageBox(FProjectFile + QStringLiteral("\n\n") + Text("QueryReloadFile"), windowTitle(),
                        kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0, this) == kls::MsgResult::Yes) {
        StopPlayback();
        if (!LoadProject(FProjectFile))
            FFileTimeStamp = stamp; // refused once, not asked again for the same change
    } else {
        // Taking over the new time on a "no" keeps the question from coming back at the next
        // activation; a further change of the file asks again.
        FFileTimeStamp = stamp;
    }
}

void TMainForm::SetModified(bool Value) { FModified = Value; }

// Counts up to the last row that has a number in column 0. The grid carries a blank row below the
// tracks, so three tracks mean a rowCount of 4 and a result of 3. Other methods read the cells of
// these rows without testing them, so a numbered row has to have all six cells.
int TMainForm::TrackRows() const
{
    int rows = 0;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0) && !grid->item(r, 0)->text().trimmed().isEmpty())
            rows = r + 1;
    return rows;
}

// The columns are number, pause, length, file, title and artist. The length stays empty here and
// is filled in by ReadTrackLengths. The row has to exist before the call. FFilling is set while
// code, not the user, writes the cells.
void TMainForm::FillRow(int Row, int PauseMs, const QString &File, const QString &Title, const QString &Artist)
{
    FFilling = true;
    const QString cells[] = {QString::number(Row + 1), MsToTimeText(PauseMs), QString(), File, Title, Artist};
    for (int c = 0; c < 6; ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        // Number, length and file follow from the position and the file itself, so the user cannot
        // edit them.
        if (c == 0 || c == 2 || c == 3)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        if (c == 3)
            item->setToolTip(File); // the hint over the file column: the full path
        grid->setItem(Row, c, item);
    }
    FFilling = false;
}

// True means the caller may go on and replace or close the list; false means it has to stop. A
// list that has a file is saved under its name without a dialog, while a new one asks for a name.
// Cancelling that dialog makes SaveProject return false.
bool TMainForm::QuerySaveChanges()
{
    const QString name = FProjectFile.isEmpty() ? Text("NewProject") : FProjectFile;
    return CDBurnQuerySaveChanges(FModified,
                                  name + QStringLiteral("\n\n") + Text("ProjectHasBeenModified") +
                                      QStringLiteral("\n\n") + Text("QuerySaveChanges"),
                                  windowTitle(), this,
                                  [this] { return SaveProject(FProjectFile, FProjectFile.isEmpty()); });
}

// Passes the question and the clearing as two separate steps to CDBurnNewProject.
void TMainForm::BtnNewClick()
{
    CDBurnNewProject([this] { return QuerySaveChanges(); },
                     [this] {
                         StopPlayback();
                         FFilling = true;
                         grid->clearContents();
                         // The one blank row that stands below the tracks also stands alone in an
                         // empty list.
                         grid->setRowCount(1);
                         edCDTitle->clear();
                         edCDArtist->clear();
                         FFilling = false;
                         FProjectFile.clear();
                         FFileTimeStamp = 0;
                         FPreviousRow = -1;
                         ProjectLabel->setText(Text("NewProject"));
                         SetModified(false);
                         UpdateTotalLength();
                     });
}

void TMainForm::BtnLoadClick()
{
    // A changed list is not dropped without asking.
    if (!QuerySaveChanges())
        return;
    kls::FileDialogRequest request;
    request.Caption = Text("TitleLoadProject");
    request.Folder = OwnIni("Path", "LoadProject", QString());
    request.FileName = QStringLiteral("*.kcd");
    request.Filter = Text("KlarisonicCDBurnProject") + QStringLiteral(" (*.kcd)");
    const QString file = kls::dialogs().openFileName(request);
    if (file.isEmpty())
        return;
    // Playback goes on until a file has really been chosen; a cancelled dialog disturbs nothing.
    StopPlayback();
    // Stored before the list is read, so the folder is remembered even when LoadProject refuses
    // the file.
    WriteOwnIni("Path", "LoadProject", QFileInfo(file).absolutePath() + QLatin1Char('/'));
    LoadProject(file);
}

// The button asks for a name every time, with the present file as the suggestion; the save from
// QuerySaveChanges goes without the dialog when there is a file.
void TMainForm::BtnSaveClick() { SaveProject(FProjectFile, true); }

void TMainForm::BtnAddClick()
{
    kls::FileDialogRequest request;
    request.Caption = Text("TitleLoadAudio");
    request.Folder = OwnIni("Path", "LoadAudio", QString());
    request.FileName = QStringLiteral("*.wav;*.mp3");
    request.Filter = Text("SupportedAudioFormats") +
                     QStringLiteral(" (wav mp3) (*.wav *.mp3);;Microsoft RIFF (wav) (*.wav);;MPEG Layer III (mp3) (*.mp3)");
    const QStringList files = kls::dialogs().openFileNames(request);
    if (files.isEmpty())
        return;
    WriteOwnIni("Path", "LoadAudio", QFileInfo(files.first()).absolutePath() + QLatin1Char('/'));
    AddFiles(files);
}

// Appends behind the last track, writing over the blank row first. With 3 tracks in 4 rows, two
// new files go to rows 3 and 4, the grid ends with 6 rows, the lengths of rows 3 to 4 are read and
// row 4 becomes current. Files must not be empty, since the last lines address row - 1.
void TMainForm::AddFiles(const QStringList &Files)
{
    int row = TrackRows();
    const int first = row;
    for (const QString &file : Files) {
        if (grid->rowCount() <= row)
            grid->setRowCount(row + 1);
        TCDBurnAudioTrack track;
        // Supplies the title and artist for the row. The file is listed whether or not it can be
        // read; when its length cannot be found, ReadTrackLengths shows question marks.
        track.Open(file);
        FillRow(row, DefaultPauseMs, file, track.Title, track.Artist);
        ++row;
    }
    grid->setRowCount(row + 1);
    SetModified(true);
    ReadTrackLengths(first, row - 1);
    grid->setCurrentCell(row - 1, 1);
}

void TMainForm::BtnRemoveClick()
{
    const int row = grid->currentRow();
    // This also protects the blank row below the tracks, which has no number.
    if (row < 0 || row >= TrackRows())
        return;
    grid->removeRow(row);
    FFilling = true;
    // The number shows the position, so the rows after the removed one have to be counted anew.
    for (int r = 0; r < TrackRows(); ++r)
        grid->item(r, 0)->setText(QString::number(r + 1));
    FFilling = false;
    if (grid->rowCount() == 0)
        grid->setRowCount(1);
    UpdateTotalLength();
    SetModified(true);
}

// A is the row that moves and B its new place; the current cell goes to B, so repeated clicks
// carry the same track further. Column 0 is left out because the number belongs to the position.
void TMainForm::SwapRows(int A, int B)
{
    FFilling = true;
    for (int c = 1; c < 6; ++c) {
        // takeItem hands the cell over without deleting it. Calling setItem on a cell that is
        // still filled would delete the item there before it could be moved.
        QTableWidgetItem *a = grid->takeItem(A, c);
        QTableWidgetItem *b = grid->takeItem(B, c);
        grid->setItem(A, c, b);
        grid->setItem(B, c, a);
    }
    FFilling = false;
    grid->setCurrentCell(B, grid->currentColumn() < 0 ? 1 : grid->currentColumn());
    SetModified(true);
}

void TMainForm::BtnUpClick()
{
    const int row = grid->currentRow();
    if (row > 0 && row < TrackRows())
        SwapRows(row, row - 1);
}

void TMainForm::BtnDownClick()
{
    const int row = grid->currentRow();
    // The last track cannot move down, as that would swap it with the blank row.
    if (row >= 0 && row + 1 < TrackRows())
        SwapRows(row, row + 1);
}

namespace {

// The file's own length as its loader reads it, frames over its rate; -1
// when it is no .wav or .mp3 file or does not open.
int FileLengthMs(const QString &FileName)
{
    const QFileInfo info(FileName);
    const QString ext = info.suffix().toLower();
    if (!info.isFile() || (ext != QLatin1String("wav") && ext != QLatin1String("mp3")))
        return -1;
    TWav wav;
    TWavLoad *loader = nullptr;
    const int opened = OpenAudioFileByExtension(nullptr, FileName, wav, loader);
    // Takes the loader over directly after the call, so every return below frees it.
    const std::unique_ptr<TWavLoad> owned(loader);
    if (opened != oaOpened || !owned)
        return -1;
    const int rate = owned->Frequency();
    // A file that opens but names no rate counts as length 0, which also avoids the division by
    // zero. Example: 441000 frames at 44100 per second give 10000 ms.
    return rate < 1 ? 0 : int(std::lrint(double(owned->NumSamples()) * 1000.0 / rate));
}

} // namespace

void TMainForm::ReadTrackLengths(int FirstRow, int LastRow)
{
    // Messages are handled between files: closing and page changes wait.
    FReadingLengths = true;
    // The pages are locked because processEvents below lets user input through, and a row removed
    // or moved meanwhile would put a length into the wrong row.
    pgc->setEnabled(false);
    // Both ends are included. LastRow may lie before FirstRow, as for an empty list with 0 and -1,
    // and then nothing is read.
    for (int r = FirstRow; r <= LastRow && r < grid->rowCount(); ++r) {
        if (!grid->item(r, 3))
            continue;
        const int ms = FileLengthMs(grid->item(r, 3)->text());
        FFilling = true;
        // -1 from FileLengthMs becomes question marks, which keeps an unreadable file apart from
        // one of length 0.
        grid->item(r, 2)->setText(ms >= 0 ? MsToTimeText(ms) : QStringLiteral("??:??:??"));
        FFilling = false;
        UpdateTotalLength();
        // Keeps the window painted during a long list. FReadingLengths makes closeEvent,
        // CheckChangesTimerTimer, ExecuteSwitches and RemoteLoadList hold back if they are reached
        // from here.
        QCoreApplication::processEvents();
    }
    UpdateTotalLength();
    pgc->setEnabled(true);
    FReadingLengths = false;
}

// Adds the pause and the length of every track. A missing cell, or one the strict reading turns
// down with a negative result, adds nothing, so the total can be asked for while lengths are still
// being read.
void TMainForm::UpdateTotalLength()
{
    int64_t total = 0;
    for (int r = 0; r < TrackRows(); ++r) {
        for (int c : {1, 2}) {
            const int ms = grid->item(r, c) ? TimeTextToMsStrict(grid->item(r, c)->text().left(15)) : -1;
            if (ms >= 0)
                total += ms;
        }
    }
    SizeLabel->setText(Text("TotalLength") + QStringLiteral(" = ") + MsToTimeText(int(total)));
    // 37 minutes are 2220 s, and 2220 / 4440 gives 50 percent. 4500 s give 101 after rounding: the
    // bar stops at 100 and turns red, as the colour goes by the value before the cap.
    const int percent = int(std::lrint(double(total) / 1000.0 / FullCdSeconds * 100.0));
    SizeGauge->setValue(std::min(percent, 100));
    // A style sheet of its own would draw the percentage in the top left corner.
    SizeGauge->setStyleSheet(QStringLiteral("QProgressBar { text-align: center; } QProgressBar::chunk { background: ")
                             + (percent > 100 ? QStringLiteral("red; }") : QStringLiteral("#3060D0; }")));
}

bool TMainForm::LoadProject(const QString &FileName)
{
    // Read into a list of its own, so a failure is known before anything in the window changes.
    TCDBurnList list;
    const TCDBurnListError error = ReadCDBurnList(FileName, list);
    // A hand-over list serves one burn, whatever it held.
    if (CDBurnListIsHandOver(FileName))
        QFile::remove(FileName);
    // A file that is no list (or none at all) is refused with its name: shown
    // as the project, a save would overwrite it. The list in the window stays.
    if (error != TCDBurnListError::None) {
        kls::messageBox(Text(error == TCDBurnListError::CannotRead ? "MsgListCannotRead" : "MsgListNotAList") +
                            QStringLiteral("\n\n") + FileName,
                        windowTitle(), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        return false;
    }
    // Nothing of the list before goes on playing.
    if (Playing())
        StopPlayback();
    // Unsaved edits are replaced without a question from here on; callers that want to keep them
    // call QuerySaveChanges first.
    FFilling = true;
    edCDTitle->setText(list.Title);
    edCDArtist->setText(list.Artist);
    grid->clearContents();
    grid->setRowCount(std::max(2, int(list.Tracks.size()) + 1));
    FFilling = false;
    int row = 0;
    for (const TCDBurnListEntry &e : list.Tracks)
        FillRow(row++, e.Pause, e.File, e.Title, e.Artist);
    // Leaves exactly one blank row below the tracks. An empty list got two rows above and ends
    // with one.
    grid->setRowCount(row + 1);
    ReadTrackLengths(0, row - 1);
    // A temporary list is shown as a new project without a file, so that saving it asks for a name
    // instead of writing to the temporary one.
    if (CDBurnListIsTemporary(FileName)) {
        ProjectLabel->setText(Text("NewProject"));
        FProjectFile.clear();
    } else {
        ProjectLabel->setText(FileName);
        FProjectFile = FileName;
    }
    // Taken after every load, as otherwise CheckChangesTimerTimer would compare with the time of
    // the list before.
    FFileTimeStamp = ListFileTimeStamp(FProjectFile);
    grid->setCurrentCell(0, 1);
    SetModified(false);
    return true;
}

// Returns true only when the list has been written; a cancelled dialog and a failed write both
// give false, which keeps QuerySaveChanges from letting the list go. An empty name opens the
// dialog even if Ask is false.
bool TMainForm::SaveProject(const QString &FileName, bool Ask)
{
    QString file = FileName;
    if (file.isEmpty() || Ask) {
        kls::FileDialogRequest request;
        request.Caption = Text("TitleSaveProject");
        request.Folder = file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
        request.FileName = file.isEmpty() ? QString() : QFileInfo(file).fileName();
        request.Filter = Text("KlarisonicCDBurnProject") + QStringLiteral(" (*.kcd)");
        file = kls::dialogs().saveFileName(request);
        if (file.isEmpty())
            return false;
    }
    TCDBurnList list;
    list.Title = edCDTitle->text();
    list.Artist = edCDArtist->text();
    for (int r = 0; r < TrackRows(); ++r) {
        TCDBurnListEntry e;
        e.Number = r + 1;
        e.File = grid->item(r, 3)->text();
        e.Title = grid->item(r, 4)->text();
        e.Artist = grid->item(r, 5)->text();
        e.Pause = TimeTextToMsStrict(grid->item(r, 1)->text());
        list.Tracks.append(e);
    }
    // The file name, its time and the modified mark change only after a successful write, so after
    // a failure the list still counts as unsaved.
    if (!WriteCDBurnList(file, list, true))
        return false;
    FProjectFile = file;
    // Without the new time, the program's own save would look like a change from outside at the
    // next activation.
    FFileTimeStamp = ListFileTimeStamp(file);
    ProjectLabel->setText(file);
    SetModified(false);
    return true;
}

// ---- command line ----------------------------------------------------------

void TMainForm::StartCommandLine(const QStringList &Arguments)
{
    // Runs inside the constructor, before the window is shown. The answers come first; method,
    // speed and automatic start wait for ExecuteSwitches after the first show.
    FCommandLine.Parse(Arguments);
    // Called directly rather than through its timer, because the devices have to be in the list
    // before the answer is written below.
    if (!FCommandLine.GetSwitchValue(QStringLiteral("devicelist")).isEmpty() && cbxDevices->count() == 0)
        InitialTimerTimer();
    WriteDeviceListAnswer();
    if (FCommandLine.time || FCommandLine.HasSwitch(QStringLiteral("speedlist"))) {
        if (cbxDevices->count() == 0)
            InitialTimerTimer();
        // Free time and speeds belong to the chosen drive, so the choice comes before both
        // answers.
        SelectDeviceSwitch();
    }
    WriteTimeAnswer();
    WriteEmptyAnswer();
    WriteDiskAnswer();
    WriteSpeedListAnswer();
    // A command line that just asks for answers ends here: no list is loaded and no remote
    // commands are listened for.
    FHalted = FCommandLine.AnswersOnly();
    if (FHalted)
        return;
    if (!FCommandLine.ListFile.isEmpty() && QFileInfo::exists(FCommandLine.ListFile)) {
        LoadProject(FCommandLine.ListFile);
        // With autostart the burn page is about to be shown, so no jump to the tracks is planned.
        if (TrackRows() > 0 && !FCommandLine.autostart)
            AutoGotoTrackTimer->start();
    }
    FRemote = new TCDBurnRemote(this);
    FRemote->OnCommandLine = [this](const QString &Text) { return RemoteCommandLine(Text); };
    FRemote->OnLoadList = [this](const QString &File) { return RemoteLoadList(File); };
    // Comes last, when the window has its list and both handlers are set.
    FRemote->Listen(QLatin1String(CDBurnFrontWindowClass));
}

void TMainForm::WriteDeviceListAnswer()
{
    WriteCDBurnSwitchAnswer(FCommandLine, QStringLiteral("devicelist"), [this]() -> std::optional<QStringList> {
        QStringList lines;
        // Trimmed as SelectDeviceSwitch trims, so a line of this answer can come back as the
        // device switch and match its drive whole.
        for (int i = 0; i < cbxDevices->count(); ++i)
            lines << cbxDevices->itemText(i).trimmed();
        return lines;
    });
}

void TMainForm::WriteTimeAnswer()
{
    // What the disc in the chosen drive holds; an unreadable or missing
    // disc has no free time.
    WriteCDBurnSwitchAnswer(FCommandLine, QStringLiteral("time"), [this]() -> std::optional<QStringList> {
        const int blocks = cbxDevices->currentIndex() >= 0 ? libburnwGetFreeBlocks(cbxDevices->currentIndex()) : -1;
        // The limit at 0 comes before the conversion: -1 as an unsigned number would become
        // 4294967295 free blocks.
        return QStringList{TCDBurnCommandLine::FreeTimeText(uint32_t(std::max(blocks, 0)))};
    });
}

void TMainForm::WriteEmptyAnswer()
{
    // The answer is fixed and needs no drive, so it can be given during a burn as well. The same
    // goes for the disk switch below.
    WriteCDBurnSwitchAnswer(FCommandLine, QStringLiteral("empty"), [] { return CDBurnFlagAnswer(true); });
}

void TMainForm::WriteDiskAnswer()
{
    WriteCDBurnSwitchAnswer(FCommandLine, QStringLiteral("disk"), [] { return CDBurnFlagAnswer(true); });
}

void TMainForm::WriteSpeedListAnswer()
{
    WriteCDBurnSwitchAnswer(FCommandLine, QStringLiteral("speedlist"), [this]() -> std::optional<QStringList> {
        QStringList lines;
        for (int i = 0; i < cbxSpeed->count(); ++i)
            lines << cbxSpeed->itemText(i);
        return lines;
    });
}

void TMainForm::SelectDeviceSwitch()
{
    const QString value = FCommandLine.GetSwitchValue(QStringLiteral("device"));
    if (value.isEmpty())
        return;
    // The line of the drive list the main program got names its drive whole
    // (drives of one maker share their first letters); a text that names no
    // drive whole goes by its first letter, the last such drive winning.
    int match = -1;
    for (int i = 0; i < cbxDevices->count() && match < 0; ++i)
        if (cbxDevices->itemText(i).trimmed().compare(value.trimmed(), Qt::CaseInsensitive) == 0)
            match = i;
    const bool whole = match >= 0;
    // Example with the drives "Drive 1" and "Drive 2": the value "drive 1" matches the first whole
    // and skips this loop, while "D:" matches both by its letter and ends at the second, since the
    // loop does not stop at a hit.
    for (int i = 0; i < cbxDevices->count() && !whole; ++i)
        if (!cbxDevices->itemText(i).isEmpty() && cbxDevices->itemText(i)[0].toUpper() == value[0].toUpper())
            match = i;
    if (match >= 0) {
        cbxDevices->setCurrentIndex(match);
        // Called by hand because the combo box reports nothing when the index was already the
        // current one.
        cbxDevicesChange();
    }
}

// Picks the highest speed on offer that does not exceed the wanted one. With 8x, 16x and 24x on
// offer, 20 leads to 16x, while 4 finds none and leaves the present speed as it is.
void TMainForm::SelectSpeedSwitch()
{
    const int wanted = TCDBurnCommandLine::SpeedValue(FCommandLine.GetSwitchValue(QStringLiteral("speed")));
    if (wanted <= 0)
        return;
    int best = -1, bestSpeed = 0;
    for (int i = 0; i < cbxSpeed->count(); ++i) {
        // The number is what stands before the "x". An entry without a readable number gives 0 and
        // is passed over.
        QString item = cbxSpeed->itemText(i).toLower();
        if (item.contains(QLatin1Char('x')))
            item = item.left(item.indexOf(QLatin1Char('x')));
        const int speed = item.trimmed().toInt();
        if (speed > 0 && speed <= wanted && speed > bestSpeed) {
            best = i;
            bestSpeed = speed;
        }
    }
    if (best >= 0) {
        cbxSpeed->setCurrentIndex(best);
        // The wrapper gets the plain number directly, next to the choice in the box.
        FWrapper->Speed = bestSpeed;
    }
}

void TMainForm::ExecuteSwitches()
{
    // Reads the flag and clears it in one step, so it holds for a single repeat and the command
    // line after that gets its answers.
    const bool answered = std::exchange(FSwitchAnswersWritten, false);
    // Noted before the answers are written, because writing them may fill the device list.
    const bool initNeeded = cbxDevices->count() == 0;
    // A running burn or erase holds the drive (a burn on this very thread,
    // whose wait for the library lets this command in): the drive is not
    // asked again meanwhile. Its choice stays, and the free time, which only
    // the drive can tell, is not answered.
    const bool job = FBurning || FErasing;
    if (!answered)
        WriteSwitchAnswers(job, initNeeded);
    // Lengths being read keep the grid busy: the rest of the command line
    // waits for them. Its answers are out already, as their sender reads
    // them once its message returns; they are not written twice.
    if (FReadingLengths) {
        // The timer calls this method again after 100 ms, and keeps doing so until the lengths are
        // read.
        FSwitchAnswersWritten = true;
        ProcessCommandLineTimer->start();
        return;
    }
    // A running burn or erase keeps its settings and list: a command line
    // that arrives meanwhile only gets its answers.
    if (job)
        return;
    ExecuteSwitchChoices();
}

// The drive is chosen between the device list and the other answers: the choice needs the filled
// list, and time and speeds depend on the chosen drive. During a job the choice and the free time
// are left out, while the remaining switches are still answered.
void TMainForm::WriteSwitchAnswers(bool Job, bool InitNeeded)
{
    const bool job = Job, initNeeded = InitNeeded;
    if (!FCommandLine.GetSwitchValue(QStringLiteral("devicelist")).isEmpty()) {
        if (cbxDevices->count() == 0)
            InitialTimerTimer();
        WriteDeviceListAnswer();
    }
    if (FCommandLine.device && !job) {
        if (cbxDevices->count() == 0 && initNeeded)
            InitialTimerTimer();
        SelectDeviceSwitch();
    }
    if (FCommandLine.time && !job)
        WriteTimeAnswer();
    if (FCommandLine.empty)
        WriteEmptyAnswer();
    if (FCommandLine.disk)
        WriteDiskAnswer();
    // Asked by its value rather than a flag, like the device list: without a value the switch
    // gives no answer here.
    if (!FCommandLine.GetSwitchValue(QStringLiteral("speedlist")).isEmpty()) {
        if (cbxDevices->count() == 0)
            InitialTimerTimer();
        WriteSpeedListAnswer();
    }
}

// Sets method, recording mode and speed before the list is loaded and the start is planned, so an
// automatic burn finds all of its settings in place.
void TMainForm::ExecuteSwitchChoices()
{
    // Chosen as by hand: the library's start, which reads the stored
    // choices, keeps them.
    ChooseMethod(FCommandLine.simulation ? rbSimulation : rbBurn);
    if (FCommandLine.dao) {
        cbDAO->setChecked(true);
        // setChecked does not emit clicked, so the handler is called by hand to make the choice
        // count.
        cbDAOClick();
        // Looked at inside the dao branch, so nopause without dao has no effect here.
        if (FCommandLine.nopause) {
            cbNoPause->setChecked(true);
            cbNoPauseClick();
        }
    }
    SelectSpeedSwitch();
    if (!FCommandLine.ListFile.isEmpty() && QFileInfo::exists(FCommandLine.ListFile)) {
        LoadProject(FCommandLine.ListFile);
        if (TrackRows() > 0 && !FCommandLine.autostart)
            AutoGotoTrackTimer->start();
    }
    UpdateTotalLength();
    // Planned last; the two timers bring up the burn page and then press the button, after
    // LoadProject has returned.
    if (FCommandLine.autostart)
        AutoStartTimer->start();
}

qint64 TMainForm::RemoteCommandLine(const QString &Text)
{
    // A new command line: its own answers are still to be written.
    FSwitchAnswersWritten = false;
    FCommandLine.Parse(TCDBurnCommandLine::SplitCommandLine(Text));
    // Carried out before returning, not through the timer, because the sender reads the answers as
    // soon as its message comes back.
    if (FCommandLine.Any())
        ExecuteSwitches();
    return 0;
}

// Returns 0 when the list was taken and -1 when it was refused. The tests run from left to right:
// a busy window refuses before any question is shown, and the file is not read until the user has
// settled the unsaved changes.
qint64 TMainForm::RemoteLoadList(const QString &FileName)
{
    if (FBurning || FErasing || FReadingLengths || !QuerySaveChanges() || !LoadProject(FileName))
        return -1;
    pgc->setCurrentWidget(tsTracks);
    // Started after the page change above, whose handler stops this timer.
    if (TrackRows() > 0 && !FCommandLine.autostart)
        AutoGotoTrackTimer->start();
    UpdateTotalLength();
    return 0;
}
