// The main window's start, settings, placement, busy state, close and about.
#include "cdburner/forms/CdBurnForm.h"

#include "cdengine/core/CdBurnDevice.h"
#include "cdengine/core/CdBurnLog.h"
#include "cdengine/core/CdBurnTrack.h"
#include "cdburner/forms/CdBurnAboutForm.h"
#include "cdburner/forms/CdBurnProcessForm.h"
#include "foundation/forms/ui/CdBurnShutdownForm.h"
#include "devices/core/WavOutAlsa.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/ui/MenuStylerXP.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/formats/MP3File.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The size used when the settings file holds none. The smallest height is derived from it as 520 -
// 100 = 420.
constexpr int DesignWidth = 760;
constexpr int DesignHeight = 520;

// The timer is returned stopped and belongs to Owner, which deletes it. A repeating timer is the
// default.
QTimer *MakeTimer(QObject *Owner, int Ms, bool SingleShot = false)
{
    auto *t = new QTimer(Owner);
    t->setInterval(Ms);
    t->setSingleShot(SingleShot);
    return t;
}

// Caption and Hint are text keys at this point, marked by "#"; the real texts come with the
// localisation in the constructor. Widths must therefore not be measured here.
TVclxButton *MakeButton(QWidget *Owner, const char *Name, const char *Caption, const char *Hint)
{
    auto *b = new TVclxButton(Owner);
    b->setObjectName(QLatin1String(Name));
    b->SetCaption(QLatin1String(Caption));
    b->SetHint(QLatin1String(Hint));
    b->setMinimumHeight(26);
    return b;
}

// A bare bar in percent without a number of its own, as a label beside the two gauges has room for
// text.
QProgressBar *SizeGauge(QWidget *Owner, const char *Name, const char *Colour)
{
    auto *g = new QProgressBar(Owner);
    g->setObjectName(QLatin1String(Name));
    g->setRange(0, 100);
    g->setValue(0);
    g->setTextVisible(false);
    g->setFixedHeight(14);
    g->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }").arg(QLatin1String(Colour)));
    return g;
}

} // namespace

// The order of the steps matters. Controls and menus must exist before they are localised, the
// localised captions are needed for the button widths and the minimum size, and ReadPlacement
// limits the stored size by that minimum. Until the window is first shown, FShown and
// FSettingsWritesAllowed keep drive changes from being handled and settings from being written;
// FormShow completes the start.
TKlsCDBurnForm::TKlsCDBurnForm(const QStringList &Arguments, QWidget *Owner)
    : QMainWindow(Owner), FTracks(std::make_unique<TCDBurnAudioTracks>())
{
    setObjectName(QStringLiteral("KlsCDBurnForm"));
    setWindowTitle(QStringLiteral("#Caption"));
    BuildControls();
    BuildMenus();

    // 2. Settings: the language of the suite (read through the main
    // program's row, with the burner's default 0), the window's own file; the
    // MP3 decoder for MP3 tracks.
    TIniFile suite(SuiteIniFileName());
    const int language = ReadCfgKey(suite, &TCfg::Language, 0);
    // The program's language: its message boxes' buttons and the shared
    // windows speak it too, not only its own texts.
    KlsCfgFlags.LanguageIndex = language;
    // A program named CDBurn reads its settings from cdburn.ini in the data folder, but its texts
    // from CDBurn.txr beside the program: the first name is lowered, the second keeps its case.
    const QString base = QFileInfo(ProgramFileName()).completeBaseName();
    FIni = std::make_unique<TIniFile>(CDBurnDataFolder() + base.toLower() + QStringLiteral(".ini"));
    LoadMp3DecLibrary();

    // 3. Texts: the program's own file beside it; the window is localised.
    FTxr = new TTxtRscAdapter(this);
    FTxr->SetLanguage(language);
    FTxr->SetFileName(ProgramFolder() + base + QStringLiteral(".txr"));
    // Measured now that the captions are in the chosen language; the extra 18 pixels are room
    // around the text.
    for (TVclxButton *b : {BtnNew, BtnLoad, BtnSave, BtnAdd, BtnRemove, BtnUp, BtnDown, BtnPlay, BtnEject, BtnInfo,
                           BtnErase, BtnBurn})
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->Caption()) + 18);

    // 4. The menus' look.
    FMenuStyler = new TMenuStylerXP(this);
    TMenuStylerColors &colors = FMenuStyler->Layout()->Colors;
    colors.BkColorMain = palette().color(QPalette::Button);
    colors.BkColor = QColor(245, 245, 245);
    colors.Select1 = QColor(223, 230, 247);
    colors.Select2 = QColor(137, 163, 223);
    FMenuStyler->StyleMainMenu(menuBar());
    // This menu hangs on a button and not in the menu bar, so styling the main menu does not reach
    // it.
    FMenuStyler->StylePopupMenu(EraseMenu);

    // 5. Grid headers.
    grid->setHorizontalHeaderLabels({Text("gridTrack"), Text("gridPause"), Text("gridLength"), Text("gridFile"),
                                     Text("gridTitle"), Text("gridArtist")});
    CDSizeLabel->clear();

    // 6. Drives.
    FDevices = new TCDBurnDevices(this);
    // Each drive by its name and its device; the drive letter the main
    // program knows it by (DriveLine) stays on the command line.
    for (int i = 0; i < FDevices->Count(); ++i) {
        const TCDBurnerInfo &a = FDevices->GetDevice(i)->Address();
        // Items are added in the order of FDevices, so an index in the box is also the index of
        // the drive. SelectedDevice relies on this; sorting or filtering the box would select the
        // wrong drive.
        cbxDevice->addItem(a.DisplayName.trimmed() + QStringLiteral(" (") + QString::fromStdString(a.DevicePath) +
                           QLatin1Char(')'));
    }
    // 7. The drive of the last run; a stored index beyond the list selects none.
    const int index = OwnIni("CDBurner", "DeviceIndex", QStringLiteral("0")).toInt();
    // A first run has no stored index and takes the first drive. With two drives, a stored 3 or -2
    // becomes -1, as does 0 when the list is empty.
    cbxDevice->setCurrentIndex(index >= 0 && index < cbxDevice->count() ? index : -1);
    // Set after the box is filled, because NoDriveText chooses its message by the number of items.
    cbxDevice->setPlaceholderText(NoDriveText());
    // Each drive's name and device whole, and the word shown while none is
    // chosen (or none was found): the box grows for them.
    QStringList shown = {cbxDevice->placeholderText(), cbxDevice->currentText()};
    for (int i = 0; i < cbxDevice->count(); ++i)
        shown << cbxDevice->itemText(i);
    int widest = 0;
    for (const QString &text : shown)
        widest = std::max(widest, cbxDevice->fontMetrics().horizontalAdvance(text));
    // The style adds its own frame and arrow to the widest text, which differ from one desktop
    // style to the next.
    QStyleOptionComboBox box;
    box.initFrom(cbxDevice);
    const QSize needed = cbxDevice->style()->sizeFromContents(
        QStyle::CT_ComboBox, &box, QSize(widest, cbxDevice->fontMetrics().height()), cbxDevice);
    cbxDevice->setMinimumWidth(std::max(200, needed.width()));
    // 1. The design size is the least the window may shrink to, or more where
    // the buttons' captions in this language and the drive box need it: a
    // set minimum size would otherwise let the window squeeze them below
    // their own.
    setMinimumSize(std::max(DesignWidth, minimumSizeHint().width()), DesignHeight - 100);

    // 8., 9. Burn settings and placement.
    SetDefaultBurnSettings(FBurnSettings);
    ReadPlacement();

    // 10. Command line; the splash unless switched off.
    StartCommandLine(Arguments);
    // A halted start shows no splash. The splash is modal, so the constructor returns after it has
    // closed; the main window is not visible yet, and ShowAbout leaves it hidden.
    if (!FHalted && !FCommandLine.HasSwitch(QStringLiteral("nosplash")))
        ShowAbout(true);
}

TKlsCDBurnForm::~TKlsCDBurnForm()
{
    ClosePreview();
    // The drives (with any job's thread) go before the tracks they read.
    delete FDevices;
    // SelectedDevice tests this pointer, so from here on it gives null and not a deleted drive.
    FDevices = nullptr;
}

// Creates, arranges and connects the widgets while their texts are still keys. The handlers look
// up members when they run and not when they are set, so the erase button may name EraseMenu
// although BuildMenus creates it later.
void TKlsCDBurnForm::BuildControls()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *top = new QWidget(central);
    top->setObjectName(QStringLiteral("TopBar"));
    BtnNew = MakeButton(top, "BtnNew", "#New", "#HintNew");
    BtnLoad = MakeButton(top, "BtnLoad", "#Open", "#HintOpen");
    BtnSave = MakeButton(top, "BtnSave", "#Save", "#HintSave");
    BtnAdd = MakeButton(top, "BtnAdd", "#Add", "#HintAdd");
    BtnRemove = MakeButton(top, "BtnRemove", "#Remove", "#HintRemove");
    BtnUp = MakeButton(top, "BtnUp", "#Up", "#HintUp");
    BtnDown = MakeButton(top, "BtnDown", "#Down", "#HintDown");
    BtnPlay = MakeButton(top, "BtnPlay", "#Play", "#HintPlay");
    cbxDevice = new QComboBox(top);
    cbxDevice->setObjectName(QStringLiteral("cbxDevice"));
    cbxDevice->setMinimumWidth(200);
    BtnEject = MakeButton(top, "BtnEject", "#Eject", "#HintEject");
    BtnInfo = MakeButton(top, "BtnInfo", "#Info", "#HintInfo");
    BtnErase = MakeButton(top, "BtnErase", "#Erase", "#HintErase");
    BtnBurn = MakeButton(top, "BtnBurn", "#Burn", "#HintBurn");
    auto *bar = new QHBoxLayout(top);
    bar->setContentsMargins(4, 4, 4, 4);
    for (TVclxButton *b : {BtnNew, BtnLoad, BtnSave, BtnAdd, BtnRemove, BtnUp, BtnDown, BtnPlay})
        bar->addWidget(b);
    bar->addSpacing(8);
    bar->addWidget(cbxDevice, 1);
    for (TVclxButton *b : {BtnEject, BtnInfo, BtnErase, BtnBurn})
        bar->addWidget(b);

    // Over the top bar beside the Play button while a track is previewed.
    PlayPanel = new QWidget(top);
    // The panel lies over other buttons and must be opaque, or they would show through. It is in
    // no layout of the top bar; PlacePlayPanel positions it.
    PlayPanel->setAutoFillBackground(true);
    PlayPanel->setObjectName(QStringLiteral("PlayPanel"));
    PlayPosLabel = new QLabel(QStringLiteral("00:00.00"), PlayPanel);
    PlayPosLabel->setObjectName(QStringLiteral("PlayPosLabel"));
    PlaySizeLabel = new QLabel(PlayPanel);
    PlaySizeLabel->setObjectName(QStringLiteral("PlaySizeLabel"));
    PlayPosTrackBar = new TVclxHTrackBar(PlayPanel);
    PlayPosTrackBar->setObjectName(QStringLiteral("PlayPosTrackBar"));
    PlayPosTrackBar->setMinimumWidth(300);
    auto *play = new QHBoxLayout(PlayPanel);
    play->setContentsMargins(8, 0, 8, 0);
    play->addWidget(PlayPosLabel);
    play->addWidget(PlayPosTrackBar, 1);
    play->addWidget(PlaySizeLabel);
    PlayPanel->hide();

    // The six columns must match the six header texts in the constructor and the six widths in
    // ResizeColumns.
    grid = new QTableWidget(1, 6, central);
    grid->setObjectName(QStringLiteral("grid"));
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->verticalHeader()->setSectionsMovable(true);
    grid->verticalHeader()->setVisible(true);
    // The row header is the handle rows are dragged by: its items are empty,
    // so it keeps a width the mouse can find.
    grid->verticalHeader()->setMinimumWidth(14);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    grid->horizontalHeader()->setStretchLastSection(false);

    CDSizeGauge = SizeGauge(central, "CDSizeGauge", "#30B030");
    CDSizeGaugeOverBurn = SizeGauge(central, "CDSizeGaugeOverBurn", "#D03030");
    CDSizeLabel = new QLabel(central);
    CDSizeLabel->setObjectName(QStringLiteral("CDSizeLabel"));
    CDSizeLabel->setMinimumWidth(70);
    SelectedTrackLabel = new QLabel(central);
    SelectedTrackLabel->setObjectName(QStringLiteral("SelectedTrackLabel"));
    auto *sizes = new QHBoxLayout;
    // The gauges share the free width 74 to 6: of 800 pixels the first gets about 740 and the
    // second 60. The label has no stretch and keeps the width it needs.
    sizes->addWidget(CDSizeGauge, 74);
    sizes->addWidget(CDSizeGaugeOverBurn, 6);
    sizes->addWidget(CDSizeLabel);

    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(top);
    layout->addWidget(grid, 1);
    layout->addWidget(SelectedTrackLabel);
    layout->addLayout(sizes);

    for (int i = 0; i < 4; ++i) {
        FPanels[i] = new QLabel(this);
        FPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // The last panel takes the remaining width of the status bar; the other three stay at the
        // width of their text, with a minimum set below.
        statusBar()->addWidget(FPanels[i], i == 3 ? 1 : 0);
        FPanels[i]->setMinimumWidth(i == 3 ? 200 : 110);
    }

    // Apart from PlayTimer, which repeats every 10 ms, these timers fire once for each start. None
    // of them is started here.
    ResizeTimer = MakeTimer(this, 100, true);
    PlayTimer = MakeTimer(this, 10);
    PlayRestartTimer = MakeTimer(this, 500, true);
    ProcessCommandLineTimer = MakeTimer(this, 10, true);
    AutostartTimer = MakeTimer(this, 1000, true);
    ShutdownTimer = MakeTimer(this, 500, true);
    connect(ResizeTimer, &QTimer::timeout, this, [this] { ResizeColumns(); });
    connect(PlayTimer, &QTimer::timeout, this, [this] { PlayTimerTimer(); });
    connect(PlayRestartTimer, &QTimer::timeout, this, [this] { PlayRestartTimerTimer(); });
    connect(ProcessCommandLineTimer, &QTimer::timeout, this, [this] { ExecuteSwitches(); });
    connect(AutostartTimer, &QTimer::timeout, this, [this] { StartBurn(); });
    connect(ShutdownTimer, &QTimer::timeout, this, [this] { ScheduleShutdown(); });

    BtnNew->OnClick = [this](QObject *) { BtnNewClick(); };
    BtnLoad->OnClick = [this](QObject *) { BtnLoadClick(); };
    BtnSave->OnClick = [this](QObject *) { BtnSaveClick(); };
    BtnAdd->OnClick = [this](QObject *) { BtnAddClick(); };
    BtnRemove->OnClick = [this](QObject *) { BtnRemoveClick(); };
    BtnUp->OnClick = [this](QObject *) { BtnUpClick(); };
    BtnDown->OnClick = [this](QObject *) { BtnDownClick(); };
    BtnPlay->OnClick = [this](QObject *) { BtnPlayClick(); };
    BtnEject->OnClick = [this](QObject *) { BtnEjectClick(); };
    BtnInfo->OnClick = [this](QObject *) { BtnInfoClick(); };
    BtnBurn->OnClick = [this](QObject *) { BtnBurnClick(); };
    // Opens the menu at the button's lower left corner, converted to screen coordinates as popup
    // expects them.
    BtnErase->OnClick = [this](QObject *) { EraseMenu->popup(BtnErase->mapToGlobal(QPoint(0, BtnErase->height()))); };
    // Filling the box and choosing the stored drive in the constructor also change the index.
    // Those changes are passed over, and FormShow handles the final choice once.
    connect(cbxDevice, &QComboBox::currentIndexChanged, this, [this] {
        if (FShown)
            cbxDeviceChange();
    });
    PlayPosTrackBar->OnChange = [this](QObject *) { PlayPosTrackBarChange(); };
    ConnectGrid();
}

void TKlsCDBurnForm::BuildMenus()
{
    // Creates one menu entry and connects it to Run. An empty key sequence leaves the entry
    // without a shortcut. The window is the context of the connection, so the connection ends with
    // it and the captured pointer is not used afterwards.
    auto action = [this](QMenu *Menu, const char *Name, const char *Caption, const QKeySequence &Keys,
                         std::function<void()> Run) {
        QAction *a = Menu->addAction(QLatin1String(Caption));
        a->setObjectName(QLatin1String(Name));
        if (!Keys.isEmpty())
            a->setShortcut(Keys);
        connect(a, &QAction::triggered, this, [Run] { Run(); });
        return a;
    };
    MnuFile = menuBar()->addMenu(QStringLiteral("#MnuFile"));
    MnuFile->setObjectName(QStringLiteral("MnuFile"));
    MnuFileNew = action(MnuFile, "MnuFileNew", "#MnuNew", QKeySequence(QStringLiteral("Ctrl+N")), [this] { BtnNewClick(); });
    MnuFileOpen = action(MnuFile, "MnuFileOpen", "#MnuOpen", QKeySequence(QStringLiteral("Ctrl+O")), [this] { BtnLoadClick(); });
    MnuFileSave = action(MnuFile, "MnuFileSave", "#MnuSave", QKeySequence(QStringLiteral("Ctrl+S")), [this] { BtnSaveClick(); });
    MnuFileSaveAs = action(MnuFile, "MnuFileSaveAs", "#MnuSaveAs", {}, [this] { MnuFileSaveAsClick(); });
    MnuFile->addSeparator();
    MnuFileExit = action(MnuFile, "MnuFileExit", "#MnuExit", QKeySequence(QStringLiteral("Ctrl+Q")), [this] { close(); });
    MnuTrack = menuBar()->addMenu(QStringLiteral("#MnuTrack"));
    MnuTrack->setObjectName(QStringLiteral("MnuTrack"));
    MnuTrackAdd = action(MnuTrack, "MnuTrackAdd", "#MnuAdd", QKeySequence(Qt::Key_Insert), [this] { BtnAddClick(); });
    MnuTrackRemove = action(MnuTrack, "MnuTrackRemove", "#MnuRemove", QKeySequence(Qt::Key_Delete), [this] { BtnRemoveClick(); });
    MnuTrackUp = action(MnuTrack, "MnuTrackUp", "#MnuUp", {}, [this] { BtnUpClick(); });
    MnuTrackDown = action(MnuTrack, "MnuTrackDown", "#MnuDown", {}, [this] { BtnDownClick(); });
    MnuTrackPlay = action(MnuTrack, "MnuTrackPlay", "#MnuPlay", QKeySequence(QStringLiteral("Ctrl+P")), [this] { BtnPlayClick(); });
    MnuCdrom = menuBar()->addMenu(QStringLiteral("#MnuCdrom"));
    MnuCdrom->setObjectName(QStringLiteral("MnuCdrom"));
    MnuCdromInfo = action(MnuCdrom, "MnuCdromInfo", "#MnuInfo", QKeySequence(QStringLiteral("Ctrl+I")), [this] { BtnInfoClick(); });
    MnuCdromEject = action(MnuCdrom, "MnuCdromEject", "#MnuEject", QKeySequence(QStringLiteral("Ctrl+J")), [this] { BtnEjectClick(); });
    MnuCdromReset = action(MnuCdrom, "MnuCdromReset", "#MnuReset", {}, [this] { MnuCdromResetClick(); });
    QMenu *erase = MnuCdrom->addMenu(QStringLiteral("#MnuErase"));
    erase->setObjectName(QStringLiteral("MnuCdromErase"));
    MnuCdromEraseQuick = action(erase, "MnuCdromEraseQuick", "#MnuEraseQuick", {}, [this] { MnuCdromEraseQuickClick(); });
    MnuCdromEraseFull = action(erase, "MnuCdromEraseFull", "#MnuEraseFull", {}, [this] { MnuCdromEraseFullClick(); });
    MnuCdromBurn = action(MnuCdrom, "MnuCdromBurn", "#MnuBurn", QKeySequence(QStringLiteral("Ctrl+B")), [this] { BtnBurnClick(); });
    MnuHelp = menuBar()->addMenu(QStringLiteral("#MnuHelp"));
    MnuHelp->setObjectName(QStringLiteral("MnuHelp"));
    MnuHelpAbout = action(MnuHelp, "MnuHelpAbout", "#MnuAbout", {}, [this] { ShowAbout(false); });
    // A separate menu for the erase button with the same two commands as the submenu above. Both
    // call the same methods, so a change to an erase command belongs there and not in one of the
    // menus.
    EraseMenu = new QMenu(this);
    EraseMenu->setObjectName(QStringLiteral("EraseMenu"));
    EraseQuick = action(EraseMenu, "EraseQuick", "#MnuEraseQuick", {}, [this] { MnuCdromEraseQuickClick(); });
    EraseFull = action(EraseMenu, "EraseFull", "#MnuEraseFull", {}, [this] { MnuCdromEraseFullClick(); });
}

// Tells apart a system without a writer and one where none has been chosen. The answer holds only
// once the box has been filled.
QString TKlsCDBurnForm::NoDriveText() const
{
    return Text(cbxDevice->count() == 0 ? "MsgNoWriter" : "MsgChooseWriter");
}

// Gives an empty text until the constructor has created FTxr.
QString TKlsCDBurnForm::Text(const char *Key) const { return FTxr ? FTxr->GetText(QLatin1String(Key)) : QString(); }

QString TKlsCDBurnForm::OwnIni(const char *Section, const char *Key, const QString &Default) const
{
    return FIni->ReadString(QLatin1String(Section), QLatin1String(Key), Default);
}

// Drops the value without notice until FormShow allows writing, so nothing done during
// construction can overwrite what the last run stored.
void TKlsCDBurnForm::WriteOwnIni(const char *Section, const char *Key, const QString &Value)
{
    if (FSettingsWritesAllowed)
        FIni->WriteString(QLatin1String(Section), QLatin1String(Key), Value);
}

// Index runs from 0 to 3 and is not checked.
void TKlsCDBurnForm::SetStatusPanel(int Index, const QString &Text) { FPanels[Index]->setText(Text); }

QString TKlsCDBurnForm::StatusPanel(int Index) const { return FPanels[Index]->text(); }

TKlsBurnProcessForm *TKlsCDBurnForm::BurnWindow() const { return FBurnWindow; }

TKlsBurnShutdownForm *TKlsCDBurnForm::ShutdownWindow() const { return FShutdownWindow; }

// With no drive chosen the box gives -1 as the index. Callers have to expect a null result and
// test it before use.
TCDBurnDevice *TKlsCDBurnForm::SelectedDevice() const
{
    return FDevices ? FDevices->GetDevice(cbxDevice->currentIndex()) : nullptr;
}

// Restores size and position from the settings file. Each missing value falls back to a default,
// and the results are limited so that the window can be reached on the present screen.
void TKlsCDBurnForm::ReadPlacement()
{
    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                       : QRect(0, 0, 1024, 768);
    auto number = [this](const char *Key, int Default) { return OwnIni("General", Key, QString::number(Default)).toInt(); };
    // A stored width below the minimum is raised to it. With a minimum of 820 the default of 760
    // becomes 820, and on a screen 1920 wide the window is then centred at 960 - 410 = 550.
    const int width = std::max(number("Width", DesignWidth), minimumWidth());
    const int height = std::max(number("Height", DesignHeight), minimumHeight());
    // Centred by the size it gets, which the captions may have widened.
    int left = number("Left", screen.width() / 2 - width / 2);
    int top = number("Top", screen.height() / 2 - height / 2);
    // Keeps at least 20 pixels on the screen: on a width of 1920 a stored left of 5000 becomes
    // 1900, and a negative one becomes 0. The inner max keeps the upper limit from falling below
    // the lower one, which std::clamp does not allow.
    left = std::clamp(left, 0, std::max(0, screen.width() - 20));
    top = std::clamp(top, 0, std::max(0, screen.height() - 20));
    setGeometry(left, top, width, height);
    // Set after the normal geometry, so that leaving the maximised state returns to that size.
    if (OwnIni("General", "Maximized", QStringLiteral("0")).toInt() != 0)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TKlsCDBurnForm::SaveWindowPlacement()
{
    if (!FSettingsWritesAllowed)
        return;
    // The geometry of a maximised or minimised window is not its normal one. Nothing is written
    // then, and the values stored earlier remain for the next start.
    if (!isMinimized() && !isMaximized()) {
        WriteOwnIni("General", "Left", QString::number(geometry().left()));
        WriteOwnIni("General", "Top", QString::number(geometry().top()));
        WriteOwnIni("General", "Width", QString::number(width()));
        WriteOwnIni("General", "Height", QString::number(height()));
    }
    WriteOwnIni("General", "Maximized", isMaximized() ? QStringLiteral("1") : QStringLiteral("0"));
}

void TKlsCDBurnForm::showEvent(QShowEvent *Event)
{
    QMainWindow::showEvent(Event);
    // The window can be shown more than once, for example when ShowAbout hides it and brings it
    // back. FShown is set before the call, so the start work is done a single time.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// Completes the start once the window is on screen: it handles the chosen drive, permits settings
// to be written, sets the controls and the disc display, and leaves the command line to a timer.
void TKlsCDBurnForm::FormShow()
{
    // Double semicolons separate the entries of a Qt file dialog filter. The first entry covers
    // all three formats and is the one with a translated name.
    FAudioFilter = Text("AllFormats") + QStringLiteral(" (*.wav *.mp3 *.kls);;Microsoft RIFF (wav) (*.wav);;"
                                                       "MPEG Layer III (mp3) (*.mp3);;Klarisonic Format (kls) (*.kls)");
    SelectedTrackLabel->clear();
    // Called directly, because the box's own signal was passed over while FShown was false.
    cbxDeviceChange();
    SetStatusPanel(3, Text("NewProject"));
    FSettingsWritesAllowed = true;
    SetControlsBusy(false, false);
    UpdateDiscStatus();
    // The disc state is read back from the text of the first panel. That text must stay the
    // literal NONE and must not be translated, or this test would fail. Any other text counts as a
    // disc, provided a drive is selected.
    if (StatusPanel(0) == QLatin1String("NONE"))
        NoDisc();
    else if (SelectedDevice())
        DiscPresent();
    UpdateCDSize();
    ResizeColumns();
    // The switches run from the event loop shortly afterwards, so that showing the window is
    // finished before a command acts on it.
    if (FCommandLine.Any())
        ProcessCommandLineTimer->start();
}

// Sets which controls work during a job. A burn locks the track list, the menu bar and the project
// buttons as well as the drive; an erase locks the drive's commands alone, so tracks can still be
// edited meanwhile. With both arguments false it sets the idle state, which still depends on a
// drive and a disc being present.
void TKlsCDBurnForm::SetControlsBusy(bool Burning, bool Erasing)
{
    // The state is kept in fields, so it can be looked up after this call has set the controls.
    FJobBurning = Burning;
    FJobErasing = Erasing;
    grid->setEnabled(!Burning);
    menuBar()->setEnabled(!Burning);
    const bool idle = !Burning && !Erasing;
    // Without a drive nothing of the drive can work: its commands are off.
    const bool drive = SelectedDevice() != nullptr;
    MnuCdrom->setEnabled(idle);
    cbxDevice->setEnabled(idle && cbxDevice->count() > 0);
    BtnEject->setEnabled(idle && drive);
    // These two entries need no idle test of their own, because the menu that holds them is
    // disabled as a whole during a job.
    MnuCdromEject->setEnabled(drive && FDiscPresent);
    MnuCdromReset->setEnabled(drive);
    BtnInfo->setEnabled(idle && FDiscPresent);
    BtnErase->setEnabled(idle && FDiscPresent);
    BtnBurn->setEnabled(idle && FDiscPresent);
    for (TVclxButton *b : {BtnNew, BtnLoad, BtnSave, BtnAdd, BtnRemove, BtnUp, BtnDown, BtnPlay})
        b->setEnabled(!Burning);
}

// Decides whether the window may close. The tests run from the one that allows no choice to the
// one that asks the user, and nothing is stopped or saved until all of them have passed.
void TKlsCDBurnForm::closeEvent(QCloseEvent *Event)
{
    // A pending shutdown must not be held up, so this way out asks nothing and does not store the
    // placement.
    if (FShutdownPending) {
        Event->accept();
        return;
    }
    TCDBurnDevice *device = SelectedDevice();
    // A running job comes before the question about unsaved changes, as the user would otherwise
    // answer it for a close that is refused anyway.
    if (device && device->Busy()) {
        kls::messageBox(Text("MsgBusy"), Text("Error"), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        Event->ignore();
        return;
    }
    // A false result keeps the window open with the preview and the project untouched.
    if (!QuerySaveChanges()) {
        Event->ignore();
        return;
    }
    ClosePreview();
    SaveWindowPlacement();
    Event->accept();
}

void TKlsCDBurnForm::resizeEvent(QResizeEvent *Event)
{
    QMainWindow::resizeEvent(Event);
    PlacePlayPanel();
    // Each start begins the 100 ms wait anew, so while the border is dragged the columns are
    // fitted once, after the last change, and not at every step.
    ResizeTimer->start();
}

// Lays the preview panel over the buttons to the right of Play. With the bar 760 wide and Play at
// x = 500 with a width of 60, the panel starts at 568 and is 188 wide, which leaves 4 pixels at
// the right edge. A bar too narrow for it gives width 0 instead of a negative one.
void TKlsCDBurnForm::PlacePlayPanel()
{
    const QRect play = BtnPlay->geometry();
    const int left = play.x() + play.width() + 8;
    PlayPanel->setGeometry(left, play.y(), std::max(0, PlayPanel->parentWidget()->width() - left - 4), play.height());
    // The panel shares its parent with the buttons it covers and has to be on top of them.
    PlayPanel->raise();
}

void TKlsCDBurnForm::ResizeColumns()
{
    // The fixed columns as wide as their texts need in the font in use.
    const QFontMetrics fm = grid->fontMetrics();
    const int timeWidth = std::max(50, fm.horizontalAdvance(QStringLiteral("00:00.00")) + 12);
    // The first three columns are fixed by their texts. The last three begin at one pixel and
    // share what is left.
    int widths[6] = {std::max(35, fm.horizontalAdvance(QStringLiteral("No.99")) + 8), timeWidth, timeWidth, 1, 1, 1};
    const int room = grid->viewport()->width() - 12;
    const int fifth = grid->viewport()->width() / 5;
    auto sum = [&widths] { return widths[0] + widths[1] + widths[2] + widths[3] + widths[4] + widths[5]; };
    // The three text columns grow together until title and artist reach a fifth of the view; the
    // file column takes the rest. With a view of 700 and fixed columns of 175 in total, all three
    // reach 140, and the file column goes on to 233, where the sum meets the room of 688. A pass
    // may add up to three pixels, and the 12 left out of the room absorb an overshoot.
    while (sum() < room) {
        const int before = sum();
        ++widths[3];
        if (widths[4] < fifth)
            ++widths[4];
        if (widths[5] < fifth)
            ++widths[5];
        if (sum() == before)
            break;
    }
    for (int i = 0; i < 6; ++i)
        grid->setColumnWidth(i, widths[i]);
}

// Runs the about window modally, as the splash when AutoClose is set. It lives on the stack, so it
// is gone when this method returns.
void TKlsCDBurnForm::ShowAbout(bool AutoClose)
{
    // The about window stands alone: the main window, when shown, steps
    // aside while it is open.
    const bool visible = isVisible();
    if (visible)
        hide();
    TKlsCDBurnAboutForm about(this);
    about.SetTxr(FTxr);
    // Started before exec, whose event loop then delivers the timeout.
    if (AutoClose)
        about.AutoCloseTimer->start();
    about.exec();
    // A window that was hidden before, as at the splash, stays hidden. Showing it again raises
    // another show event, which FShown keeps from repeating the start work.
    if (visible)
        show();
}
