// The player window: start, settings, controls and the user's actions.
#include "streamer/forms/KlarisonicStreamerMain.h"

#include "streamer/core/KlarisonicStreamerBase.h"
#include "streamer/core/KlarisonicStreamerCheckType.h"
#include "streamer/core/KlarisonicStreamerFFT.h"
#include "streamer/forms/KlarisonicStreamerAbout.h"
#include "streamer/forms/KlarisonicStreamerEdit.h"
#include "streamer/forms/KlarisonicStreamerSkin.h"
#include "streamer/forms/KlarisonicStreamerUrlLabel.h"

#include "devices/core/MMDevices.h"
#include "devices/core/WavOutAlsa.h"
#include "foundation/forms/ui/MenuStylerXP.h"
#include "foundation/core/config/IniControlKey.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/Clock.h"
#include "platform/core/IniFile.h"
#include "platform/mpg123/Mp3Dec.h"

#include "foundation/forms/controls/VclxButton.h"
#include <QAbstractItemView>
#include <QActionGroup>
#include <QApplication>
#include <QWindow>
#include <QBackingStore>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

// The window has a fixed size, and CreateControls places the controls by absolute coordinates
// within it.
constexpr int FormWidth = 380;
constexpr int FormHeight = 166;

// TLabel may be a label type of its own, such as TStreamerUrlLabel, as long as it takes its owner
// in the constructor and offers QLabel's setters.
template <class TLabel = QLabel>
TLabel *MakeLabel(QWidget *Owner, const char *Name, const QRect &Rect, const QString &Style)
{
    auto *l = new TLabel(Owner);
    l->setObjectName(QLatin1String(Name));
    // Titles and URLs come from outside: never read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(Rect);
    l->setStyleSheet(Style);
    return l;
}

QPushButton *MakeButton(QWidget *Owner, const char *Name, const QRect &Rect, const QString &Caption,
                        const char *HintKey)
{
    auto *b = new QPushButton(Caption, Owner);
    b->setObjectName(QLatin1String(Name));
    b->setGeometry(Rect);
    // A click does not take the keyboard focus away, so keys keep going to the station box or the
    // address field.
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(QLatin1Char('#') + QLatin1String(HintKey));
    b->setStyleSheet(QStringLiteral("QPushButton{color:white;background:#2b3f7a;border:1px solid #6d84c8;"
                                    "border-radius:3px}QPushButton:hover{background:#3b55a0}"
                                    "QPushButton:disabled{color:#7080a0}"));
    return b;
}

// The timer is returned stopped; whoever needs it starts it. Unless SingleShot is set it repeats
// until stopped.
QTimer *MakeTimer(QObject *Owner, const char *Name, int Ms, bool SingleShot = false)
{
    auto *t = new QTimer(Owner);
    t->setObjectName(QLatin1String(Name));
    t->setInterval(Ms);
    t->setSingleShot(SingleShot);
    return t;
}

// Section names of the settings file. The table below keeps pointers to these strings, so they
// must live as long as the table.
const QString Window = QStringLiteral("Window"), Audio = QStringLiteral("Audio"), Current = QStringLiteral("Current");

} // namespace

// In the order of TSettingKeyId.
const TIniControlKey<TMainForm> TMainForm::SettingKeys[] = {
    // The position as read: the command line and the desktop have the last word.
    {&Window,
     {"Main.X",
      [](const TMainForm &F) { return F.x(); },
      [](TMainForm &F, int V) { F.FStartPos.setX(V); },
      IniControlConstant<20>}},
    {&Window,
     {"Main.Y",
      [](const TMainForm &F) { return F.y(); },
      [](TMainForm &F, int V) { F.FStartPos.setY(V); },
      IniControlConstant<20>}},
    {&Window,
     {"TopMost",
      [](const TMainForm &F) { return F.MnuTopMost->isChecked() ? 1 : 0; },
      [](TMainForm &F, int V) { F.FTopMost = V != 0; },
      IniControlConstant<0>}},
    // The device chosen in the menu; the one in use until the next start is
    // the one read.
    {&Audio,
     {"Device",
      [](const TMainForm &F) {
          // The ticked menu entry is what gets stored. With no working device the menu is empty,
          // and the index read at the start is written back.
          for (const QAction *a : F.MnuSoundcard->actions())
              if (a->isChecked())
                  return a->data().toInt();
          return F.FDeviceIndex;
      },
      [](TMainForm &F, int V) { F.FDeviceIndex = V; },
      IniControlConstant<-1>}},
    {&Audio,
     {"Sound",
      [](const TMainForm &F) { return F.FSoundOn ? 1 : 0; },
      [](TMainForm &F, int V) { F.FSoundOn = V != 0; },
      IniControlConstant<1>}},
    {&Audio,
     {"AutoGain",
      [](const TMainForm &F) { return F.MnuAutoVolume->isChecked() ? 1 : 0; },
      [](TMainForm &F, int V) { F.MnuAutoVolume->setChecked(V != 0); },
      IniControlConstant<1>}},
    {&Current,
     {"OpenURL",
      [](const TMainForm &F) { return F.edURL->text().trimmed(); },
      [](TMainForm &F, const QString &V) { F.edURL->setText(V); },
      [](const TMainForm &) { return QString(); }}},
};

// The id is used directly as the position in the table, so a new setting needs its id and its
// entry at the same place. The assertion compares only the number of entries with the last id,
// OpenURL; it does not notice two entries in swapped order.
const TIniControlKey<TMainForm> &TMainForm::SettingKey(TSettingKeyId Id)
{
    static_assert(std::size(SettingKeys) == size_t(TSettingKeyId::OpenURL) + 1);
    return SettingKeys[int(Id)];
}

// Builds the window in a fixed order: controls first, since reading settings writes into menus and
// fields, then the settings file, the texts, the start settings and the station list. The link and
// the timers come last, when everything their callbacks use exists.
TMainForm::TMainForm(const TStreamerParams &Params, const QString &ProgramName, QWidget *Owner)
    : QWidget(Owner, Qt::Window | Qt::FramelessWindowHint), FParams(Params)
{
    setObjectName(QStringLiteral("MainForm"));
    // This program's buttons go down at the press and toggle at once on
    // Enter and Space.
    TVclxCustomButton::SetBehaviour(TVclxButtonBehaviour::ToggleAtPress);
    setFixedSize(FormWidth, FormHeight);
    FDecode.assign(65536, 0);
    FFFT = std::make_unique<TKlarisonicStreamerFFT>();
    CreateControls();
    CheckMp3Decoder();

    FIniPath = StreamerSettingsPath(ProgramName);
    FIni = OpenStreamerSettings(FIniPath, FParams.RemoteMode);
    // FIniTime is the file's time as of the last access from here; WriteSetting renews it after
    // each write, so that the program's own changes are already counted in.
    FIniTime = IniFileTime();

    // The main program's language, as it shows it.
    FTxr = new TTxtRscAdapter(this);
    FTxr->SetLanguage(ReadSuiteLanguage());
    FTxr->SetFileName(ProgramFolder() + QFileInfo(ProgramName).completeBaseName() + QStringLiteral(".txr"));
    setWindowTitle(Text("AppTitle"));
    // The frame shows a window's title and, unless the title ends with it,
    // the program's name after it: one name, in the window's language.
    QGuiApplication::setApplicationDisplayName(windowTitle());

    ReadStartSettings();
    SetStatusKey("offline");
    for (QLabel *l : std::initializer_list<QLabel *>{lblTitle, lblURL, lblStreamURL, lblStreamTitle, lblBitrate})
        l->clear();
    lblBitrate->hide();

    TStationList stations;
    LoadStationList(*FIni, stations);
    // No station is selected yet; StartupTimerTimer looks for the stored one a moment later.
    LoadStations(stations, -1);
    SettingKey(TSettingKeyId::OpenURL).Read(*FIni, *this);

    FLink = new TKlarisonicStreamerLink(FParams.StreamerId, this);
    FLink->OnUserMessage = [this](TKlarisonicStreamerLink::TMessage &m) { LinkUserMessage(m); };
    FLink->OnCopyData = [this](TKlarisonicStreamerLink::TMessage &m, const QByteArray &d) { LinkCopyData(m, d); };
    FLink->OnClose = [this](TKlarisonicStreamerLink::TMessage &m) { LinkClose(m); };

    // Matches the 13 rows of cells that DrawSpectrumLevels has for each band.
    FFFT->MaxLevel = 13;
    // Comes after ReadStartSettings and the station list, so the controls already show their
    // values when they are disabled.
    if (FParams.RemoteMode)
        ApplyRemoteMode();
    StartupTimer->start();
    ObserveIniFileChangeTimer->start();
}

TMainForm::~TMainForm()
{
    Disconnect();
}

QString TMainForm::Text(const char *Key) const
{
    return FTxr ? FTxr->GetText(QLatin1String(Key)) : QLatin1String(Key);
}

// Creates all child controls, menus and timers and connects them. Texts that begin with # are keys
// for the text resources. No timer is started here.
void TMainForm::CreateControls()
{
    const QString plain = QStringLiteral("color:#c8d2f0;background:transparent");
    lblTitle = MakeLabel(this, "lblTitle", {34, 4, 256, 18}, QStringLiteral("color:white;font-weight:bold"));
    lblURL = MakeLabel<TStreamerUrlLabel>(this, "lblURL", {10, 25, 360, 15}, QStringLiteral("color:#8fa0d0"));
    lblStatus = MakeLabel(this, "lblStatus", {10, 42, 330, 17}, plain);
    for (int i = 0; i < 6; ++i) {
        static const char *const names[6] = {"NetImage0", "NetImage1", "NetImage2",
                                             "NetImage3", "NetImage4", "NetImage5"};
        static const char *const colours[6] = {"#404a66", "#2f9e44", "#37b24d", "#40c057", "#51cf66", "#f59f00"};
        // Drawn once, on its piece of the window's background: showing
        // another picture repaints only the label, from its picture.
        const QRect place(352, 45, 14, 12);
        QPixmap picture(place.size());
        {
            QPainter p(&picture);
            // The skin is drawn as for the whole window but shifted by the label's position,
            // (-352,-45), so that the piece behind the dot lines up with the window's own
            // background.
            PaintSkinBackground(p, QRect(-place.topLeft(), QSize(FormWidth, FormHeight)));
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(QLatin1String(colours[i])));
            p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(place.size())), 6, 6);
        }
        NetImage[i] = new QLabel(this);
        NetImage[i]->setObjectName(QLatin1String(names[i]));
        NetImage[i]->setGeometry(place);
        NetImage[i]->setPixmap(picture);
        NetImage[i]->setAttribute(Qt::WA_OpaquePaintEvent);
        // The six pictures lie on the same spot, and ShowNetImage keeps exactly one of them
        // visible.
        NetImage[i]->setVisible(i == 0);
    }
    lblStreamTitle = MakeLabel(this, "lblStreamTitle", {10, 61, 360, 19},
                               QStringLiteral("color:#ffe066;font-weight:bold"));
    lblStreamURL =
        MakeLabel<TStreamerUrlLabel>(this, "lblStreamURL", {10, 82, 256, 15}, QStringLiteral("color:#8fa0d0"));
    lblBitrate = MakeLabel(this, "lblBitrate", {10, 99, 200, 15}, plain);
    // The gauge lies over the bitrate label's place and stays hidden until there is progress to
    // show.
    PreparePlayGauge = new QProgressBar(this);
    PreparePlayGauge->setObjectName(QStringLiteral("PreparePlayGauge"));
    PreparePlayGauge->setGeometry(10, 101, 200, 10);
    PreparePlayGauge->setRange(0, 100);
    PreparePlayGauge->setTextVisible(false);
    PreparePlayGauge->hide();
    RecordImage = MakeLabel(this, "RecordImage", {214, 99, 46, 15},
                            QStringLiteral("color:white;background:#c92a2a;border-radius:3px"));
    RecordImage->setAlignment(Qt::AlignCenter);
    RecordImage->setText(QStringLiteral("REC"));
    RecordImage->hide();
    FFTPaintBox = new QWidget(this);
    FFTPaintBox->setObjectName(QStringLiteral("FFTPaintBox"));
    FFTPaintBox->setGeometry(272, 84, 96, 26);
    // It paints all of itself: a repaint of its cells never repaints the
    // window's background behind them.
    FFTPaintBox->setAttribute(Qt::WA_OpaquePaintEvent);
    // The box is a plain widget without a paint method of its own: eventFilter catches its paint
    // events and draws the spectrum.
    FFTPaintBox->installEventFilter(this);
    Mp3NotAvailableLabel = MakeLabel(this, "Mp3NotAvailableLabel", {10, 116, 360, 15}, QStringLiteral("color:red"));
    Mp3NotAvailableLabel->setText(QStringLiteral("#Mp3NotAvailable"));
    Mp3NotAvailableLabel->hide();

    BtnAppOptions = MakeButton(this, "BtnAppOptions", {8, 4, 22, 18}, QStringLiteral("\u2261"), "HintBtnAppOptions");
    BtnMinimize = MakeButton(this, "BtnMinimize", {326, 4, 22, 18}, QStringLiteral("_"), "HintBtnMinimize");
    BtnClose = MakeButton(this, "BtnClose", {350, 4, 22, 18}, QStringLiteral("\u00d7"), "HintBtnClose");

    coboxURL = new QComboBox(this);
    coboxURL->setObjectName(QStringLiteral("coboxURL"));
    coboxURL->setGeometry(10, 136, 196, 24);
    coboxURL->installEventFilter(this);
    BtnStart = MakeButton(this, "BtnStart", {210, 136, 30, 24}, QStringLiteral("\u25b6"), "HintBtnStart");
    BtnDisconnect = MakeButton(this, "BtnDisconnect", {242, 136, 30, 24}, QStringLiteral("\u25a0"), "HintBtnDisconnect");
    BtnPlay = MakeButton(this, "BtnPlay", {274, 136, 30, 24}, QStringLiteral("\u266a"), "HintBtnPlay");
    // Lies exactly over BtnPlay. FSoundOn decides which of the two is visible: BtnPlay while the
    // sound is on, BtnStop while it is off.
    BtnStop = MakeButton(this, "BtnStop", {274, 136, 30, 24}, QStringLiteral("\u2205"), "HintBtnStop");
    BtnStop->hide();
    BtnOpen = MakeButton(this, "BtnOpen", {310, 136, 28, 24}, QStringLiteral("URL"), "HintBtnOpen");
    BtnEdit = MakeButton(this, "BtnEdit", {340, 136, 30, 24}, QStringLiteral("\u270e"), "HintBtnEdit");

    OpenURLPanel = new QWidget(this);
    OpenURLPanel->setObjectName(QStringLiteral("OpenURLPanel"));
    OpenURLPanel->setGeometry(10, 136, 360, 24);
    // It lies over the station row: it paints the window's background behind
    // its field and button, so nothing of the row shows between them.
    OpenURLPanel->setAttribute(Qt::WA_OpaquePaintEvent);
    OpenURLPanel->installEventFilter(this);
    edURL = new QLineEdit(OpenURLPanel);
    edURL->setObjectName(QStringLiteral("edURL"));
    edURL->setGeometry(0, 0, 322, 24);
    edURL->installEventFilter(this);
    BtnOpenURL = MakeButton(OpenURLPanel, "BtnOpenURL", {326, 0, 34, 24}, QStringLiteral("OK"), "HintBtnOpenURL");
    OpenURLPanel->hide();

    OptionsPopupMenu = new QMenu(this);
    OptionsPopupMenu->setObjectName(QStringLiteral("OptionsPopupMenu"));
    MnuTopMost = OptionsPopupMenu->addAction(QStringLiteral("#MnuTopMost"));
    MnuTopMost->setObjectName(QStringLiteral("MnuTopMost"));
    MnuTopMost->setCheckable(true);
    MnuAutoVolume = OptionsPopupMenu->addAction(QStringLiteral("#MnuAutoVolume"));
    MnuAutoVolume->setObjectName(QStringLiteral("MnuAutoVolume"));
    MnuAutoVolume->setCheckable(true);
    MnuSoundcard = new QMenu(QStringLiteral("#MnuSoundcard"), OptionsPopupMenu);
    MnuSoundcard->setObjectName(QStringLiteral("MnuSoundcard"));
    MnuSoundcardItem = OptionsPopupMenu->addMenu(MnuSoundcard);
    MnuSoundcardSeparator = OptionsPopupMenu->addSeparator();
    MnuSettings = OptionsPopupMenu->addAction(QStringLiteral("#MnuSettings"));
    MnuSettings->setObjectName(QStringLiteral("MnuSettings"));
    MnuAbout = OptionsPopupMenu->addAction(QStringLiteral("#MnuAbout"));
    MnuAbout->setObjectName(QStringLiteral("MnuAbout"));
    OptionsPopupMenu->addSeparator();
    MnuExit = OptionsPopupMenu->addAction(QStringLiteral("#MnuExit"));
    MnuExit->setObjectName(QStringLiteral("MnuExit"));
    MnuExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // The action is added to the window too, because a shortcut that exists only in a popup menu
    // would not work while the window has the focus.
    addAction(MnuExit);
    // The options menu looks like the menus of the suite's other programs.
    MenuStyler = new TMenuStylerXP(this);
    MenuStyler->UseSuiteLook(palette());
    MenuStyler->StylePopupMenu(OptionsPopupMenu);

    // Only the startup timer fires once; the others repeat until they are stopped.
    StartupTimer = MakeTimer(this, "StartupTimer", 100, true);
    StreamTimer = MakeTimer(this, "StreamTimer", StreamTickMs);
    StreamTypeQueryCheckedTimer = MakeTimer(this, "StreamTypeQueryCheckedTimer", 1000);
    ReconnectTimer = MakeTimer(this, "ReconnectTimer", 200);
    DelayedConnectTimer = MakeTimer(this, "DelayedConnectTimer", 3000);
    ObserveIniFileChangeTimer = MakeTimer(this, "ObserveIniFileChangeTimer", 1000);
    ReConnectAfterIniFileChangedTimer = MakeTimer(this, "ReConnectAfterIniFileChangedTimer", 100);

    connect(StartupTimer, &QTimer::timeout, this, [this] { StartupTimerTimer(); });
    connect(StreamTimer, &QTimer::timeout, this, [this] { StreamTimerTimer(); });
    connect(StreamTypeQueryCheckedTimer, &QTimer::timeout, this, [this] { StreamTypeQueryCheckedTimerTimer(); });
    connect(ReconnectTimer, &QTimer::timeout, this, [this] { ReconnectTimerTimer(); });
    connect(DelayedConnectTimer, &QTimer::timeout, this, [this] { DelayedConnectTimerTimer(); });
    connect(ObserveIniFileChangeTimer, &QTimer::timeout, this, [this] { ObserveIniFileChangeTimerTimer(); });
    connect(ReConnectAfterIniFileChangedTimer, &QTimer::timeout, this,
            [this] { ReConnectAfterIniFileChangedTimerTimer(); });

    connect(BtnStart, &QPushButton::clicked, this, [this] { BtnStartClick(); });
    connect(BtnDisconnect, &QPushButton::clicked, this, [this] { BtnDisconnectClick(); });
    connect(BtnPlay, &QPushButton::clicked, this, [this] { BtnPlayClick(); });
    connect(BtnStop, &QPushButton::clicked, this, [this] { BtnStopClick(); });
    connect(BtnOpen, &QPushButton::clicked, this, [this] { BtnOpenClick(); });
    connect(BtnOpenURL, &QPushButton::clicked, this, [this] { BtnOpenURLClick(); });
    connect(edURL, &QLineEdit::returnPressed, this, [this] { BtnOpenURLClick(); });
    connect(BtnEdit, &QPushButton::clicked, this, [this] { BtnEditClick(); });
    connect(MnuSettings, &QAction::triggered, this, [this] { BtnEditClick(); });
    connect(MnuAbout, &QAction::triggered, this, [this] { MnuAboutClick(); });
    // triggered comes only from the user and not from setChecked, so ticking the entries while the
    // settings are read writes nothing back.
    connect(MnuAutoVolume, &QAction::triggered, this, [this] { MnuAutoVolumeClick(); });
    connect(MnuTopMost, &QAction::triggered, this, [this] { MnuTopMostClick(); });
    connect(MnuExit, &QAction::triggered, this, [this] { close(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] {
        HideOpenURLPanel();
        close();
    });
    connect(BtnMinimize, &QPushButton::clicked, this, [this] {
        HideOpenURLPanel();
        showMinimized();
    });
    BtnAppOptions->installEventFilter(this);
    connect(BtnAppOptions, &QPushButton::clicked, this, [this] {
        HideOpenURLPanel();
        OptionsPopupMenu->popup(BtnAppOptions->mapToGlobal(QPoint(0, BtnAppOptions->height())));
    });
    // activated also comes when the user picks the entry that is already selected. The property
    // kls_last holds the selection last dealt with, and every place here that sets the index in
    // code updates it or goes on to coboxURLChange.
    connect(coboxURL, &QComboBox::activated, this, [this](int) {
        // Only a real change of the station ends the connection.
        if (coboxURL->currentIndex() != coboxURL->property("kls_last").toInt())
            coboxURLChange();
    });
}

void TMainForm::CheckMp3Decoder()
{
    // The library is looked for beside the program first, then on the system's path.
    Mp3NotAvailableLabel->setVisible(!TMp3DecLibrary::Load(QStringLiteral("MP3DEC.DLL")));
}

// Applies position, top-most state, sound device and automatic gain, in that order. The device
// part must settle FDeviceIndex and FDeviceWorks before the output and the soundcard menu are made
// from them.
void TMainForm::ReadStartSettings()
{
    // Position: the stored one unless the command line gives one, kept on the desktop.
    SettingKey(TSettingKeyId::MainX).Read(*FIni, *this);
    SettingKey(TSettingKeyId::MainY).Read(*FIni, *this);
    int x = FStartPos.x(), y = FStartPos.y();
    // A negative start coordinate means that the command line gave none; each axis is decided for
    // itself.
    if (FParams.StartLeft >= 0)
        x = FParams.StartLeft;
    if (FParams.StartTop >= 0)
        y = FParams.StartTop;
    if (const QScreen *screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // QRect::right is the last pixel inside, hence the + 1. On an area 1920 wide, a stored
        // 1800 becomes 1920 - 380 = 1540. The lower bound is applied last, so on a screen that is
        // too small the left edge stays visible.
        x = std::max(0, std::min(x, area.right() + 1 - width()));
        y = std::max(0, std::min(y, area.bottom() + 1 - height()));
    }
    move(x, y);
    // Keeps the position actually used; closeEvent compares with it to see whether the window was
    // moved.
    FStartPos = QPoint(x, y);

    // The top-most setting is read from the file itself, also in remote mode.
    TIniFile file(FIniPath);
    SettingKey(TSettingKeyId::TopMost).Read(file, *this);
    // Either the command line or the stored setting is enough to switch it on.
    FTopMost = FParams.StartTopMost || FTopMost;
    if (FTopMost)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    MnuTopMost->setChecked(FTopMost);

    // Playback device: the stored one, else device 0; sound only with a working one.
    SettingKey(TSettingKeyId::Device).Read(*FIni, *this);
    FDeviceWorks = TestSoundDevice(FDeviceIndex);
    // Falls back to device 0 only when another one failed; a stored 0 is not tried twice.
    if (!FDeviceWorks && FDeviceIndex != 0) {
        FDeviceIndex = 0;
        FDeviceWorks = TestSoundDevice(0);
    }
    SettingKey(TSettingKeyId::Sound).Read(*FIni, *this);
    // Without a working device the sound stays off, whatever the file says.
    FSoundOn = FDeviceWorks && FSoundOn;
    BtnPlay->setVisible(FSoundOn);
    BtnStop->setVisible(!FSoundOn);
    auto *out = new TWavOutAlsa(this);
    out->SetWindow(this);
    out->SetDevNr(FDeviceIndex);
    FOutput = out;
    BuildSoundcardMenu();

    SettingKey(TSettingKeyId::AutoGain).Read(*FIni, *this);
}

// Tries a device by opening and briefly starting it. This is a separate object that is closed
// again before returning, so the device is free when the real output needs it.
bool TMainForm::TestSoundDevice(int Index)
{
    TWavOutAlsa device;
    device.SetWindow(this);
    device.SetDevNr(Index);
    device.SetBufferSize(32768);
    device.SetOpen(true);
    bool works = false;
    if (device.Open()) {
        device.SetStart(true);
        works = device.Start();
        device.SetStart(false);
    }
    device.SetOpen(false);
    return works;
}

// Lists the output devices, each action carrying its device number as data; -1 stands for the
// WaveMapper entry and is also the default of the Device setting. With no working device the
// submenu and its separator are hidden.
void TMainForm::BuildSoundcardMenu()
{
    MnuSoundcard->clear();
    MnuSoundcardItem->setVisible(FDeviceWorks);
    MnuSoundcardSeparator->setVisible(FDeviceWorks);
    if (!FDeviceWorks)
        return;
    const QStringList names = MMOutputDeviceNames();
    // The group makes the entries exclusive, so the Device setting finds at most one of them
    // ticked.
    auto *group = new QActionGroup(MnuSoundcard);
    auto add = [&](const QString &Name, int Tag) {
        QAction *a = MnuSoundcard->addAction(Name);
        a->setCheckable(true);
        a->setData(Tag);
        a->setChecked(Tag == FDeviceIndex);
        group->addAction(a);
    };
    if (!names.isEmpty())
        add(Text("WaveMapper"), -1);
    for (int i = 0; i < names.size(); ++i)
        add(names[i], i);
    connect(MnuSoundcard, &QMenu::triggered, this, [this](QAction *a) { SoundcardMenuClick(a); });
}

void TMainForm::SoundcardMenuClick(QAction *Item)
{
    Item->setChecked(true);
    // The device in use keeps its index: the choice counts from the next start.
    WriteSetting(TSettingKeyId::Device);
}

// Nothing is written until StartupTimerTimer has set FStartupDone, so changes made while the
// window is being set up cannot overwrite stored values.
void TMainForm::WriteSetting(const std::function<void(TCustomIniFile &)> &Write)
{
    if (!FStartupDone)
        return;
    Write(*FIni);
    FIniTime = IniFileTime();
}

// Stores the present value of one setting, fetched from the window by the getter in the table.
void TMainForm::WriteSetting(TSettingKeyId Id)
{
    WriteSetting([this, Id](TCustomIniFile &Ini) { SettingKey(Id).Write(Ini, *this); });
}

void TMainForm::ApplyRemoteMode()
{
    for (QWidget *w : std::initializer_list<QWidget *>{BtnOpen, BtnEdit, BtnPlay, BtnStop, BtnOpenURL, BtnStart,
                                                        BtnDisconnect, coboxURL, edURL, BtnClose, BtnAppOptions})
        w->setEnabled(false);
}

// Replaces the station list and the box entries together, so that box index i is FStations[i].
void TMainForm::LoadStations(const TStationList &List, int Selection)
{
    FStations = List;
    coboxURL->clear();
    for (const TStreamConnectionInfo &s : FStations)
        coboxURL->addItem(s.Name);
    // The drop-down shows between 1 and 30 rows: 45 stations give 30, an empty list gives 1.
    coboxURL->setMaxVisibleItems(std::max(1, std::min(int(FStations.size()), 30)));
    // Adding the first entry to an empty box selects it by itself, so the selection is set
    // afterwards, also when it is -1. Setting it in code does not send activated and so does not
    // end a connection.
    coboxURL->setCurrentIndex(Selection);
    coboxURL->setProperty("kls_last", Selection);
}

int TMainForm::SelectedStation() const
{
    return coboxURL->currentIndex();
}

// Returns null for an index outside the list, such as -1 for a free address. The pointer goes into
// FStations and is valid only until that list changes.
const TStreamConnectionInfo *TMainForm::Station(int Index) const
{
    return Index >= 0 && Index < FStations.size() ? &FStations[Index] : nullptr;
}

// Selects the station used last, without connecting to it. The stored entry must agree in both
// name and address with one in the list; its position may differ, as after a reordering. If
// several agree, the last one is selected.
void TMainForm::StartupTimerTimer()
{
    const int index = ReadCurrentStation(*FIni);
    // An address the main program sent, or a connection already begun,
    // stands: the stored station would otherwise take its place.
    if (index >= 0 && !FLinkUrlReceived && !FProbing && !FSource) {
        const TStreamConnectionInfo stored = ReadStoredStation(*FIni, index);
        const QString &name = stored.Name, &url = stored.URL;
        if (!name.isEmpty() && !url.isEmpty())
            for (int i = 0; i < FStations.size(); ++i)
                if (FStations[i].URL == url && FStations[i].Name == name) {
                    coboxURL->setCurrentIndex(i);
                    coboxURL->setProperty("kls_last", i);
                    lblTitle->setText(name);
                    lblURL->setText(url);
                }
    }
    // Set on every path, also when no station was found, since WriteSetting and BtnOpenURLClick
    // refuse to work until then.
    FStartupDone = true;
}

// Ends the connection and stores the position, but only if the user really moved a visible,
// normal-sized window. A position given on the command line is not stored, nor is one from before
// the startup finished.
void TMainForm::closeEvent(QCloseEvent *Event)
{
    Disconnect();
    if (FStartupDone && isVisible() && windowState() == Qt::WindowNoState && FParams.StartLeft < 0 &&
        FParams.StartTop < 0 && pos() != FStartPos) {
        SettingKey(TSettingKeyId::MainX).Write(*FIni, *this);
        SettingKey(TSettingKeyId::MainY).Write(*FIni, *this);
    }
    Event->accept();
    // The main window closed ends the program, also when it was never shown.
    QCoreApplication::quit();
}

void TMainForm::SetStatus(const QString &Text)
{
    if (lblStatus->text() != Text)
        lblStatus->setText(Text);
}

void TMainForm::SetStatusKey(const char *Key)
{
    SetStatus(Text(Key));
}

// Shows a text as an error, in the form of the word for ERROR, a colon and the message, both from
// the text resources.
void TMainForm::ShowError(const char *Key)
{
    SetStatus(Text("ERROR") + QStringLiteral(": ") + Text(Key));
}

// Shows picture 0 to 5 directly. Any other number, such as -1, moves the animation on by one step:
// 1, 2, 3, 4 and back to 1, starting at 1 from picture 0 or 5.
void TMainForm::ShowNetImage(int N)
{
    if (N < 0 || N > 5) {
        const int64_t now = QDateTime::currentMSecsSinceEpoch();
        // A step comes at most every 300 ms, however often the method is called; a call that is
        // too early changes nothing.
        if (now - FNetAnimateMs < 300)
            return;
        FNetAnimateMs = now;
        N = FNetImage >= 1 && FNetImage < 4 ? FNetImage + 1 : 1;
    }
    if (N == FNetImage)
        return;
    FNetImage = N;
    for (int i = 0; i < 6; ++i)
        NetImage[i]->setVisible(i == N);
}

// User controls.

void TMainForm::BtnStartClick()
{
    Connect(true);
}

void TMainForm::BtnDisconnectClick()
{
    FReconnectMode = false;
    Disconnect();
}

// Run after every change of the selection, by the user or by code. It ends the old connection,
// shows the new station and stores the index but does not connect. An index of -1 stands for a
// free address, and FFreeURL then serves as both title and address.
void TMainForm::coboxURLChange()
{
    Disconnect();
    const int i = SelectedStation();
    coboxURL->setProperty("kls_last", i);
    if (const TStreamConnectionInfo *s = Station(i)) {
        lblTitle->setText(s->Name);
        lblURL->setText(s->URL);
    } else {
        lblTitle->setText(FFreeURL);
        lblURL->setText(FFreeURL);
    }
    WriteSetting([i](TCustomIniFile &Ini) { WriteCurrentStation(Ini, i); });
}

void TMainForm::BtnOpenClick()
{
    OpenURLPanel->show();
    // The panel covers the station row, so it has to be above those controls to be seen and to get
    // the clicks.
    OpenURLPanel->raise();
    edURL->setFocus();
    // The last address, all of it: a typed one takes its place.
    edURL->selectAll();
}

void TMainForm::HideOpenURLPanel()
{
    OpenURLPanel->hide();
}

// Plays a typed address. FFreeURL has to be set before coboxURLChange, which shows it because the
// selection is -1. Setting the index in code sends no activated signal, so that method is called
// directly.
void TMainForm::BtnOpenURLClick()
{
    HideOpenURLPanel();
    FFreeURL = edURL->text().trimmed();
    if (!FStartupDone || FFreeURL.isEmpty())
        return;
    WriteSetting(TSettingKeyId::OpenURL);
    coboxURL->setCurrentIndex(-1);
    coboxURLChange();
    Connect(true);
}

// Switches the sound off: this button is the one visible while it is on. The connection is not
// touched; the spectrum is cleared and repainted so that no old levels stay behind.
void TMainForm::BtnPlayClick()
{
    FSoundOn = false;
    BtnPlay->hide();
    BtnStop->show();
    StopOutput();
    FFFT->Clear();
    FFTPaintBox->update();
    WriteSetting(TSettingKeyId::Sound);
}

void TMainForm::BtnStopClick()
{
    if (!FDeviceWorks)
        return;
    FSoundOn = true;
    // The start stamp is renewed only when the output is not running yet.
    if (!FOutput->Start())
        FStartStamp = QDateTime::currentSecsSinceEpoch();
    BtnStop->hide();
    BtnPlay->show();
    WriteSetting(TSettingKeyId::Sound);
}

// Puts the editor above the edit button if there is room, else below it, and then keeps it on the
// screen. With the button at 900 and an editor 400 high it goes to 500; with the button at 300 it
// opens below, at 324, the button being 24 high.
void TMainForm::PlaceEditor(QWidget *Editor)
{
    const QScreen *screen = QApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QPoint at = BtnEdit->mapToGlobal(QPoint(0, 0));
    int x = std::min(at.x(), area.right() + 1 - Editor->width());
    int y = at.y() - area.top() < Editor->height() ? at.y() + BtnEdit->height() : at.y() - Editor->height();
    // The left and top edges win over the right and bottom ones, so an editor larger than the
    // screen still shows its upper left corner.
    x = std::max(area.left(), x);
    y = std::max(area.top(), std::min(y, area.bottom() + 1 - Editor->height()));
    Editor->move(x, y);
}

// Edits copies of the stations, so cancelling changes nothing and leaves the connection running.
// After OK the connection is ended, and the new list is loaded and saved if it changed.
void TMainForm::BtnEditClick()
{
    TEditForm editor(this);
    const int before = SelectedStation();
    editor.SetStations(FTxr, FStations, before);
    // PlaceEditor works with the width and height, so the size must be final before it is called.
    editor.adjustSize();
    PlaceEditor(&editor);
    if (editor.exec() != QDialog::Accepted)
        return;
    Disconnect();
    TStationList stations;
    const int selection = editor.GetStations(stations);
    LoadStations(stations, selection >= 0 ? selection : -1);
    if (editor.Changed())
        SaveStationList(*FIni, FStations);
    if (selection != before)
        WriteSetting([selection](TCustomIniFile &Ini) { WriteCurrentStation(Ini, selection); });
    // SaveStationList above does not go through WriteSetting, so the file time is taken anew here.
    FIniTime = IniFileTime();
    // Called even if the selected index is the same, because the station behind it may have a new
    // name or address.
    coboxURLChange();
}

void TMainForm::MnuAutoVolumeClick()
{
    const bool on = MnuAutoVolume->isChecked();
    WriteSetting(TSettingKeyId::AutoGain);
    if (on)
        ResetAutoVolume();
}

void TMainForm::MnuTopMostClick()
{
    const bool on = MnuTopMost->isChecked();
    // Changing a window flag hides a window that is shown, so its visibility is noted first and
    // restored afterwards.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown)
        show();
    WriteSetting(TSettingKeyId::TopMost);
}

void TMainForm::MnuAboutClick()
{
    TAboutForm about(this);
    about.Localize(FTxr);
    about.exec();
}

void TMainForm::keyPressEvent(QKeyEvent *Event)
{
    const bool ctrl = Event->modifiers() & Qt::ControlModifier;
    if (ctrl && Event->key() == Qt::Key_E)
        BtnEditClick();
    else if (ctrl && Event->key() == Qt::Key_O)
        BtnOpenClick();
    else if (Event->key() == Qt::Key_Escape) {
        // Escape works in two stages: it closes the open address panel first, and only without one
        // does it end the connection.
        if (OpenURLPanel->isVisible())
            HideOpenURLPanel();
        else
            Disconnect();
    } else
        QWidget::keyPressEvent(Event);
}

// Handles events of child controls on behalf of the window: painting for two plain widgets, and
// keys, focus and double clicks for others. Returning true ends the handling, so the control
// itself never sees the event.
bool TMainForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FFTPaintBox && Event->type() == QEvent::Paint) {
        FFTPaintBoxPaint(static_cast<QPaintEvent *>(Event)->rect());
        return true;
    }
    if (Watched == OpenURLPanel && Event->type() == QEvent::Paint) {
        QPainter p(OpenURLPanel);
        // Shifted back by the panel's position, so that the background continues the window's own
        // without a visible seam.
        PaintSkinBackground(p, QRect(-OpenURLPanel->pos(), size()));
        return true;
    }
    if (Watched == coboxURL && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        // With the station box focused, these keys switch the connection instead of opening the
        // drop-down list.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) {
            if (FPlaying)
                Disconnect();
            else if (coboxURL->currentText().trimmed().toLower() != lblTitle->text())
                Connect(true);
            return true;
        }
        // The box has the focus and would use up these keys, so the window's shortcuts are passed
        // on by hand.
        if (key->modifiers() & Qt::ControlModifier || key->key() == Qt::Key_Escape) {
            keyPressEvent(key);
            return true;
        }
    }
    if (Watched == BtnAppOptions && Event->type() == QEvent::MouseButtonDblClick) {
        close();
        return true;
    }
    // Leaving the field closes the panel, except with the mouse over the OK button: hiding the
    // panel then would take the button away before its click arrives.
    if (Watched == edURL && Event->type() == QEvent::FocusOut && !BtnOpenURL->underMouse())
        HideOpenURLPanel();
    if (Watched == edURL && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape) {
        // The event stops here. If it went on to the window, the panel would already be hidden and
        // Escape would end the connection too.
        HideOpenURLPanel();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

// The window has no frame: it is dragged by its background, labels and
// spectrum, which pass their clicks on to it.
void TMainForm::mousePressEvent(QMouseEvent *Event)
{
    HideOpenURLPanel();
    if (Event->button() == Qt::RightButton) {
        // Also in remote mode, where the options button is disabled.
        OptionsPopupMenu->popup(Event->globalPosition().toPoint());
        return;
    }
    if (Event->button() != Qt::LeftButton)
        return;
    FDragging = true;
    // Screen coordinates are used because positions relative to the window would shift while the
    // window itself is moving.
    FDragPoint = Event->globalPosition().toPoint();
    FDragWindow = pos();
    FPressOnLogo = LogoRect().contains(Event->position().toPoint());
}

void TMainForm::mouseMoveEvent(QMouseEvent *Event)
{
    // Always worked out from the start of the drag, not from the last event, so that rounding or
    // skipped events do not add up.
    if (FDragging)
        move(FDragWindow + Event->globalPosition().toPoint() - FDragPoint);
}

void TMainForm::mouseReleaseEvent(QMouseEvent *Event)
{
    if (!FDragging || Event->button() != Qt::LeftButton)
        return;
    const QPoint moved = Event->globalPosition().toPoint() - FDragPoint;
    move(FDragWindow + moved);
    FDragging = false;
    // A click on the logo, not the end of a drag. The box opens once the
    // release has been handled.
    if (FPressOnLogo && moved.isNull())
        QMetaObject::invokeMethod(this, [this] { MnuAboutClick(); }, Qt::QueuedConnection);
    FPressOnLogo = false;
}

void TMainForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    PaintSkinBackground(p, rect());
    p.setPen(QColor(80, 100, 170));
    // The outline is drawn one pixel beyond the given width and height, so the rectangle is made
    // one smaller to keep its right and bottom lines inside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // A border of two pixels around the spectrum in its background colour; the box covers the rest
    // itself.
    p.fillRect(FFTPaintBox->geometry().adjusted(-2, -2, 2, 2), QColor(16, 20, 48));
    PaintSkinLogo(p, LogoRect());
}

// Brings FSpectrumImage up to the present levels and adds what changed to FSpectrumDirty.
// FPaintedLevels holds the level drawn last for each band, with -1 for a column not drawn yet. It
// sends nothing to the screen itself.
void TMainForm::DrawSpectrumLevels()
{
    // The whole box as one picture whose cells are rewritten only where a
    // level changed; the rectangle around those cells is what the next
    // paint copies (one rectangle: sending it costs the same as sending
    // each cell, and a region of many costs more to build).
    const QSize size = FFTPaintBox->size();
    const QRgb background = qRgb(16, 20, 48), lit = qRgb(255, 255, 255), unlit = qRgb(100, 100, 220);
    // A new picture holds no cells, so all columns are marked as not drawn and are built up
    // completely below.
    if (FSpectrumImage.size() != size) {
        FSpectrumImage = QImage(size, QImage::Format_RGB32);
        FSpectrumImage.fill(background);
        FPaintedLevels.fill(-1);
    }
    const int h = size.height();
    for (int j = 0; j < TKlarisonicStreamerFFT::BandCount; ++j) {
        const int level = std::clamp(FFFT->GetLevel(j), 0, 13);
        int &painted = FPaintedLevels[size_t(j)];
        if (level == painted)
            continue;
        // Only the rows between the old and the new level change colour.
        const int from = painted < 0 ? 0 : std::min(level, painted), to = painted < 0 ? 13 : std::max(level, painted);
        int top = h;
        for (int i = from; i < to && h - 2 * i - 1 >= 0; ++i) {
            // Cells sit on every second row from the bottom: in a box 26 high, cell 0 is row 25
            // and cell 12 is row 1. If a level rises from 3 to 5, cells 3 and 4 in rows 19 and 17
            // are lit; if it falls back, the same two are set to unlit.
            top = h - 2 * i - 1;
            QRgb *row = reinterpret_cast<QRgb *>(FSpectrumImage.scanLine(top));
            // Each band takes four pixels, three coloured and one left as a gap; the width test
            // keeps the bands inside the picture.
            for (int x = 4 * j; x < 4 * j + 3 && x < size.width(); ++x)
                row[x] = i < level ? lit : unlit;
        }
        painted = level;
        // Covers the rows just changed: for the step from 3 to 5, top is 17 and the height 26 - 6
        // - 17 = 3, which is rows 17 to 19.
        if (top < h)
            FSpectrumDirty |= QRect(4 * j, top, 3, h - 2 * from - top);
    }
}

// Answers a paint event of the box, which can come at any time, for example when the window is
// uncovered; so the picture is brought up to date first.
void TMainForm::FFTPaintBoxPaint(const QRect &Area)
{
    DrawSpectrumLevels();
    QPainter p(FFTPaintBox);
    p.drawImage(Area.topLeft(), FSpectrumImage, Area);
    FSpectrumDirty = QRect();
}

void TMainForm::RepaintSpectrum()
{
    // A level meter reads well at about twelve pictures a second, and a
    // column whose level stands still needs none.
    const int64_t now = kls::clock().now();
    // The second condition lets a repaint through when the clock was set back; otherwise the
    // spectrum would stand still until the old time was reached again.
    if (now - FSpectrumPaintMs < SpectrumPaintMs && now >= FSpectrumPaintMs)
        return;
    FSpectrumPaintMs = now;
    DrawSpectrumLevels();
    if (FSpectrumDirty.isEmpty())
        return;
    // Copied straight into the window's backing store and sent, here and
    // now within the tick: a small opaque box on top needs none of the
    // widget repaint's bookkeeping, events or painter set-up.
    QBackingStore *store = backingStore();
    // The direct way needs an exposed window and a store of the window's size. Otherwise a normal
    // repaint is made at once, which comes back through eventFilter to FFTPaintBoxPaint, where the
    // dirty area is cleared.
    if (!store || !FFTPaintBox->isVisible() || !windowHandle() || !windowHandle()->isExposed() ||
        store->size() != size()) {
        FFTPaintBox->repaint(FSpectrumDirty);
        return;
    }
    // From box to window coordinates: with the box at (272,84), a change at (8,17) lies at
    // (280,101) in the store.
    const QRect area = FSpectrumDirty.translated(FFTPaintBox->mapTo(this, QPoint()));
    // The store must be opened for painting before its paint device is used and closed again
    // before it is flushed.
    store->beginPaint(area);
    // Rows copied as they are where the store is a picture of 32-bit opaque
    // pixels (the spectrum's are all opaque), else drawn.
    QPaintDevice *device = store->paintDevice();
    auto *image = device && device->devType() == QInternal::Image ? static_cast<QImage *>(device) : nullptr;
    // Rows can be copied only if a pixel of the box is exactly one pixel of the store, the area
    // lies fully inside, and both use four bytes per pixel. Any other store is painted through
    // QPainter.
    const bool copy = image && image->devicePixelRatio() == 1 && image->rect().contains(area) &&
                      (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32 ||
                       image->format() == QImage::Format_ARGB32_Premultiplied);
    if (copy) {
        // Source and target have different left edges and line lengths, so each row is found anew
        // and only the changed width is copied.
        for (int y = 0; y < area.height(); ++y)
            std::memcpy(reinterpret_cast<QRgb *>(image->scanLine(area.top() + y)) + area.left(),
                        reinterpret_cast<const QRgb *>(FSpectrumImage.constScanLine(FSpectrumDirty.top() + y)) +
                            FSpectrumDirty.left(),
                        size_t(area.width()) * sizeof(QRgb));
    } else {
        QPainter p(device);
        p.drawImage(area.topLeft(), FSpectrumImage, FSpectrumDirty);
    }
    store->endPaint();
    store->flush(area, windowHandle());
    FSpectrumDirty = QRect();
}
