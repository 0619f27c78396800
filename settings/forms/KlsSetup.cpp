/*
 * Builds the settings dialog from nested tab controls filled with pages, and drives the pages
 * through one common set of calls. Construction makes the tabs, the pages and then the texts;
 * showing loads the pages' controls and may start a one-shot timer that opens a wanted tab. A tab
 * change by the user goes through PageControlChange, which can turn it back or activate the pages
 * that came into view. OK asks the pages before it lets them store, and both buttons end in done,
 * which refuses while a page is busy. FActivating marks tab changes made by the code itself.
 */
#include "settings/forms/KlsSetup.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "settings/forms/SetupAudioDevicesPage.h"
#include "settings/forms/SetupAudioOptionsPage.h"
#include "settings/forms/SetupCDBurnerPage.h"
#include "settings/forms/SetupCodecPluginsPage.h"
#include "settings/forms/SetupCommonPage.h"
#include "settings/forms/SetupEditorPage.h"
#include "settings/forms/SetupExMp3Page.h"
#include "settings/forms/SetupFilterPage.h"
#include "settings/forms/SetupGeneralPage.h"
#include "settings/forms/SetupMp3Page.h"
#include "settings/forms/SetupOtherOptionsPage.h"
#include "settings/forms/SetupPage.h"
#include "settings/forms/SetupPathPage.h"
#include "settings/forms/SetupRecorderExtPage.h"
#include "settings/forms/SetupRecorderFilterPage.h"
#include "settings/forms/SetupRecorderFormatPage.h"
#include "settings/forms/SetupRecorderOptionsPage.h"
#include "settings/forms/SetupUacPage.h"
#include "settings/forms/SetupVstPage.h"
#include "settings/forms/SetupWindowPage.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

bool DirExists(const QString &Path)
{
    return !Path.isEmpty() && QFileInfo(Path).isDir();
}

QString GetPersonalFolder()
{
    QString folder = QDir::homePath();
    // A home folder that is named but does not exist counts as none; the current folder then
    // stands in.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::currentPath();
    return AddTrailingBackslash(folder);
}

void NormalizeFolder(QString &Path)
{
    Path = AddTrailingBackslash(Path);
}

bool RunRecorderSetupDialog(QWidget *Owner, TCfg &Cfg)
{
    TDlgSetup dialog(Owner);
    dialog.InitialPage = TDlgSetup::InitialPageRecorder;
    // These two locks hold the user on the recorder's tab; the tabs inside it stay free, since
    // PageChangeAllowed tests only pgcMain and pgcAudio.
    dialog.AllowMainPageChange = false;
    dialog.AllowAudioPageChange = false;
    // The dialog works on its own copy, set before exec because showing the dialog loads the
    // controls. The caller's Cfg changes only after OK.
    dialog.Cfg = Cfg;
    if (dialog.exec() != mrOk)
        return false;
    Cfg = dialog.Cfg;
    return true;
}

namespace {

QString TempFolder()
{
    const QString tmp = qEnvironmentVariable("TMPDIR");
    return AddTrailingBackslash(tmp.isEmpty() ? QStringLiteral("/tmp") : tmp);
}

QTimer *OneShot(QObject *Owner, const char *Name, int Interval)
{
    auto *timer = new QTimer(Owner);
    timer->setObjectName(QLatin1String(Name));
    timer->setSingleShot(true);
    timer->setInterval(Interval);
    return timer;
}

} // namespace

TDlgSetup::TDlgSetup(QWidget *Owner) : QDialog(Owner)
{
    FormCreate();
}

TDlgSetup::~TDlgSetup() = default;

QString TDlgSetup::Text(const QString &Key) const
{
    // The pages are made before Texts, so a call from a page's constructor gets the key itself
    // back.
    return Texts ? Texts->GetText(Key) : Key;
}

QWidget *TDlgSetup::NewTab(QTabWidget *Control, const char *Name, const QString &Caption)
{
    auto *tab = new QWidget;
    tab->setObjectName(QLatin1String(Name));
    // PlacePage and NewPageControl add to the tab's layout without a test, so a tab must have one
    // from the start.
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(6, 6, 6, 6);
    Control->addTab(tab, Caption);
    return tab;
}

QTabWidget *TDlgSetup::NewPageControl(QWidget *Tab, const char *Name)
{
    auto *control = new QTabWidget(Tab);
    control->setObjectName(QLatin1String(Name));
    control->setUsesScrollButtons(false);
    Tab->layout()->addWidget(control);
    // Remembers the last accepted tab of this control, the one to return to when a change is
    // refused; -1 stands until there is a tab. The first tab added makes Qt report index 0, which
    // PageControlChange then notes here.
    FShownIndex.emplace_back(control, -1);
    connect(control, &QTabWidget::currentChanged, this,
            [this, control](int Index) { PageControlChange(control, Index); });
    return control;
}

void TDlgSetup::FormCreate()
{
    setObjectName(QStringLiteral("DlgSetup"));
    setWindowTitle(QStringLiteral("#Caption"));
    setModal(true);
    WinTempFolder = TempFolder();
    // Pages made and activated here run no page-change handlers.
    FActivating = true;

    auto *root = new QVBoxLayout(this);
    // The dialog takes the size its contents ask for and cannot be resized by hand.
    root->setSizeConstraint(QLayout::SetFixedSize);
    auto *main = new QWidget(this);
    main->setLayout(new QVBoxLayout);
    main->layout()->setContentsMargins(0, 0, 0, 0);
    root->addWidget(main);
    pgcMain = NewPageControl(main, "pgcMain");
    TabGeneral = NewTab(pgcMain, "TabGeneral", QStringLiteral("#TabGeneral"));
    TabPath = NewTab(pgcMain, "TabPath", QStringLiteral("#TabPath"));
    TabAudio = NewTab(pgcMain, "TabAudio", QStringLiteral("#TabAudio"));

    pgcAudio = NewPageControl(TabAudio, "pgcAudio");
    TabAudioDevices = NewTab(pgcAudio, "TabAudioDevices", QStringLiteral("#TabAudioDevices"));
    TabAudioEditor = NewTab(pgcAudio, "TabAudioEditor", QStringLiteral("#TabAudioEditor"));
    TabAudioRecorder = NewTab(pgcAudio, "TabAudioRecorder", QStringLiteral("#TabAudioRecorder"));
    pgcAudioRecorder = NewPageControl(TabAudioRecorder, "pgcAudioRecorder");
    TabAudioRecorderFormat = NewTab(pgcAudioRecorder, "TabAudioRecorderFormat", QStringLiteral("#TabAudioRecorderFormat"));
    TabAudioRecorderOptions =
        NewTab(pgcAudioRecorder, "TabAudioRecorderOptions", QStringLiteral("#TabAudioRecorderOptions"));
    TabAudioRecorderExtOptions =
        NewTab(pgcAudioRecorder, "TabAudioRecorderExtOptions", QStringLiteral("#TabAudioRecorderExtOptions"));
    TabAudioRecorderFilter = NewTab(pgcAudioRecorder, "TabAudioRecorderFilter", QStringLiteral("#TabAudioRecorderFilter"));
    TabAudioOptions = NewTab(pgcAudio, "TabAudioOptions", QStringLiteral("#TabAudioOptions"));
    TabAudioFilter = NewTab(pgcAudio, "TabAudioFilter", QStringLiteral("#TabAudioFilter"));
    TabAudioCodecs = NewTab(pgcAudio, "TabAudioCodecs", QStringLiteral("#TabAudioCodecs"));
    pgcCodecs = NewPageControl(TabAudioCodecs, "pgcCodecs");
    TabMP3 = NewTab(pgcCodecs, "TabMP3", QStringLiteral("Intern MP3 Encoder"));
    TabExMp3 = NewTab(pgcCodecs, "TabExMp3", QStringLiteral("Extern MP3 Encoder"));
    TabUAC = NewTab(pgcCodecs, "TabUAC", QStringLiteral("KLS Audio Compressor"));
    TabPlugins = NewTab(pgcAudio, "TabPlugins", QStringLiteral("#TabPlugins"));
    TabVstPlugins = NewTab(pgcAudio, "TabVstPlugins", QStringLiteral("#TabVstPlugins"));

    auto *buttons = new QHBoxLayout;
    cbMarventisFullAccess = new QCheckBox(QStringLiteral("Voller Zugriff"), this);
    cbMarventisFullAccess->setObjectName(QStringLiteral("cbMarventisFullAccess"));
    cbMarventisFullAccess->hide();
    OKBtn = new TVclxButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->SetCaption(QStringLiteral("#OKBtn"));
    OKBtn->SetDefault(true);
    CancelBtn = new TVclxButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->SetCaption(QStringLiteral("#CancelBtn"));
    CancelBtn->SetCancel(true);
    for (TVclxButton *b : {OKBtn, CancelBtn})
        b->setMinimumSize(90, 26);
    buttons->addWidget(cbMarventisFullAccess);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    root->addLayout(buttons);
    OKBtn->OnClick = [this](QObject *) { OKBtnClick(); };
    CancelBtn->OnClick = [this](QObject *) { CancelBtnClick(); };

    InitialPathPageTimer = OneShot(this, "InitialPathPageTimer", 220);
    InitialSetPageIndexTimer = OneShot(this, "InitialSetPageIndexTimer", 55);
    InitialAudioRecorderPageTimer = OneShot(this, "InitialAudioRecorderPageTimer", 220);
    connect(InitialPathPageTimer, &QTimer::timeout, this, &TDlgSetup::InitialPathPageTimerTimer);
    connect(InitialSetPageIndexTimer, &QTimer::timeout, this, &TDlgSetup::InitialSetPageIndexTimerTimer);
    connect(InitialAudioRecorderPageTimer, &QTimer::timeout, this, &TDlgSetup::InitialAudioRecorderPageTimerTimer);

    ReadEditorColors(EditorColors);
    // Must come before the start tabs are chosen below, because pgcCommon and its tabs are made in
    // there.
    CreatePages();

    // The pages exist: the texts localise every caption.
    Texts = new TTxtRscAdapter(this);
    Texts->SetLanguage(GetProgramLanguage());
    Texts->SetFileName(ProgramFolder() + QStringLiteral("klssetup.txr"));

    // Chosen while FActivating is still set, so no page gets Activated here; a page that builds
    // its contents on the first visit stays empty until then.
    pgcMain->setCurrentWidget(TabGeneral);
    pgcAudio->setCurrentWidget(TabAudioDevices);
    pgcAudioRecorder->setCurrentWidget(TabAudioRecorderFormat);
    pgcCodecs->setCurrentWidget(TabMP3);
    pgcCommon->setCurrentWidget(TabCommon);
    FActivating = false;
    // The plug-in page shows only while codec plug-ins exist.
    pgcAudio->setTabVisible(pgcAudio->indexOf(TabPlugins), false);
    // The start tabs count as accepted, so the first refused change leads back to them.
    for (auto &[control, index] : FShownIndex)
        index = control->currentIndex();
}

void TDlgSetup::CreatePages()
{
    AddPage(TabGeneral, new TSetupGeneralPage(*this));
    // Added after the general page, so this inner tab control comes below it in the layout of
    // TabGeneral.
    pgcCommon = NewPageControl(TabGeneral, "pgcCommon");
    TabCommon = NewTab(pgcCommon, "TabCommon", QStringLiteral("#TabCommon"));
    TabOtherOptions = NewTab(pgcCommon, "TabOtherOptions", QStringLiteral("#TabOtherOptions"));
    TabWindowSettings = NewTab(pgcCommon, "TabWindowSettings", QStringLiteral("#TabWindowSettings"));
    AddPage(TabCommon, new TSetupCommonPage(*this));
    AddPage(TabOtherOptions, new TSetupOtherOptionsPage(*this));
    AddPage(TabWindowSettings, new TSetupWindowPage(*this));
    // The devices tab: the device settings come above the CD burner choice.
    TSetupAudioDevicesPage *audioDevices = AddPage(TabAudioDevices, new TSetupAudioDevicesPage(*this));
    AddPage(TabAudioDevices, new TSetupCDBurnerPage(*this));
    AddPage(TabAudioEditor, new TSetupEditorPage(*this));
    // The format page shows the file format before the extended options
    // page looks at it.
    AddPage(TabAudioRecorderFormat, new TSetupRecorderFormatPage(*this));
    audioDevices->PlaceRecorderButtons(TabAudioRecorderFormat);
    AddPage(TabAudioRecorderOptions, new TSetupRecorderOptionsPage(*this));
    AddPage(TabAudioRecorderExtOptions, new TSetupRecorderExtPage(*this));
    AddPage(TabAudioRecorderFilter, new TSetupRecorderFilterPage(*this));
    AddPage(TabAudioOptions, new TSetupAudioOptionsPage(*this));
    AddPage(TabAudioFilter, new TSetupFilterPage(*this));
    AddPage(TabMP3, new TSetupMp3Page(*this));
    AddPage(TabExMp3, new TSetupExMp3Page(*this));
    AddPage(TabUAC, new TSetupUacPage(*this));
    AddPage(TabPlugins, new TSetupCodecPluginsPage(*this));
    AddPage(TabVstPlugins, new TSetupVstPage(*this));
    // The folders are checked on OK after the recorder's split time.
    AddPage(TabPath, new TSetupPathPage(*this));
}

void TDlgSetup::PlacePage(QWidget *Tab, TSetupPage *Page)
{
    // The tab becomes the page's parent and deletes it; FPages only points to it.
    Page->setParent(Tab);
    Tab->layout()->addWidget(Page);
    // The order of placing is the order in which the pages are later loaded, asked and stored.
    FPages.push_back(Page);
}

void TDlgSetup::showEvent(QShowEvent *Event)
{
    if (!FPlaced) {
        // Centred on the opener's window while it shows, else on the screen.
        FPlaced = true;
        // The size must be final before the centre of rect() is used below.
        adjustSize();
        QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
        QRect area = owner && owner->isVisible() ? owner->frameGeometry() : QRect();
        if (area.isEmpty())
            if (QScreen *screen = QGuiApplication::primaryScreen())
                area = screen->availableGeometry();
        // An opener at (200, 100) of 800 x 600 has its centre at (599, 399) and a dialog of 400 x
        // 300 has its own at (199, 149), so the dialog moves to (400, 250).
        if (!area.isEmpty())
            move(area.center() - rect().center());
    }
    QDialog::showEvent(Event);
    FormShow();
}

void TDlgSetup::ShowRecord()
{
    // False until the last page has loaded, so that a half-filled dialog can be told from a ready
    // one.
    FControlsReady = false;
    for (TSetupPage *page : FPages)
        page->LoadControls();
    FControlsReady = true;
}

void TDlgSetup::FormShow()
{
    ShowRecord();
    // A named start page wins over the page indexes, and a negative index means no wish. The
    // timers let the dialog appear first and change the tab afterwards.
    if (InitialPage == InitialPagePath)
        InitialPathPageTimer->start();
    else if (InitialPage == InitialPageRecorder)
        InitialAudioRecorderPageTimer->start();
    else if (MainPageIndex >= 0 || AudioPageIndex >= 0 || CodecPageIndex >= 0)
        InitialSetPageIndexTimer->start();
}

bool TDlgSetup::PageIsCurrent(const QWidget *Page) const
{
    // A QTabWidget keeps its tabs in a QStackedWidget, so each stack on the way up must show the
    // branch that holds Page. A page on the current tab of pgcAudio still gives false while
    // pgcMain shows TabGeneral. Only the chosen tabs count, not whether the dialog is on the
    // screen.
    for (const QWidget *w = Page; w && w != this; w = w->parentWidget()) {
        const auto *stack = qobject_cast<const QStackedWidget *>(w->parentWidget());
        if (stack && stack->currentWidget() != w)
            return false;
    }
    return true;
}

void TDlgSetup::ActivatePage(QWidget *Tab)
{
    // The old value is put back at the end instead of false, so a call made while the flag is
    // already set does not clear it too early.
    const bool was = FActivating;
    FActivating = true;
    // From the outermost page control inwards.
    std::vector<std::pair<QTabWidget *, QWidget *>> path;
    // Climbs from the inside out. For TabMP3 this collects pgcCodecs with TabMP3, pgcAudio with
    // TabAudioCodecs and pgcMain with TabAudio, and the loop below switches them in reverse. With
    // FActivating set the change passes the locks on page changes and no page gets Activated.
    for (QWidget *w = Tab; w && w != this; w = w->parentWidget())
        if (auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget()))
            if (auto *control = qobject_cast<QTabWidget *>(stack->parentWidget()))
                path.emplace_back(control, w);
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        it->first->setCurrentWidget(it->second);
    FActivating = was;
}

void TDlgSetup::ShowPageOf(QWidget *Page)
{
    ActivatePage(Page);
}

bool TDlgSetup::AnyPageBusy() const
{
    for (TSetupPage *page : FPages)
        if (page->Busy())
            return true;
    return false;
}

void TDlgSetup::CancelPageJobs()
{
    for (TSetupPage *page : FPages)
        page->CancelJobs();
}

bool TDlgSetup::PageChangeAllowed(QTabWidget *Control) const
{
    // A disabled OK button blocks tab changes just as a busy page does, in the inner tab controls
    // too.
    if (!OKBtn->isEnabled() || AnyPageBusy())
        return false;
    if (Control == pgcMain)
        return AllowMainPageChange;
    if (Control == pgcAudio)
        return AllowAudioPageChange;
    return true;
}

void TDlgSetup::PageControlChange(QTabWidget *Control, int Index)
{
    // Qt reports the change after it has been made, so a refusal can only switch back to the noted
    // index.
    auto shown = std::find_if(FShownIndex.begin(), FShownIndex.end(),
                              [Control](const auto &e) { return e.first == Control; });
    if (FActivating || shown == FShownIndex.end()) {
        // A change made by the code is noted but neither tested nor passed on to the pages.
        if (shown != FShownIndex.end())
            shown->second = Index;
        return;
    }
    // Comes before the test, so that AnyPageBusy sees the pages after they were told to cancel.
    if (Control == pgcAudio)
        CancelPageJobs();
    if (!PageChangeAllowed(Control)) {
        // Switching back makes Qt report a change again. With the flag set that nested call only
        // notes the old index; otherwise it would be tested and refused in its turn.
        FActivating = true;
        Control->setCurrentIndex(shown->second);
        FActivating = false;
        return;
    }
    shown->second = Index;
    QWidget *tab = Control->widget(Index);
    // The new tab may hold further tab controls, so only pages on their current tabs are
    // activated: a change to TabAudio reaches the pages of the audio tab that shows, not those
    // behind it.
    for (TSetupPage *page : FPages)
        if (tab && tab->isAncestorOf(page) && PageIsCurrent(page))
            page->Activated();
}

void TDlgSetup::InitialPathPageTimerTimer()
{
    InitialPathPageTimer->stop();
    // Opens the tab even when AllowMainPageChange is false, and before the question, so that the
    // folders are in view when it is asked.
    ActivatePage(TabPath);
    if (auto *paths = Page<TSetupPathPage>())
        paths->AskForFolders();
}

void TDlgSetup::InitialSetPageIndexTimerTimer()
{
    InitialSetPageIndexTimer->stop();
    FActivating = true;
    // The indexes come from outside or from an earlier close, so one that is negative or too large
    // leaves its control as it is. For pgcAudio a hidden tab is passed over as well.
    if (MainPageIndex >= 0 && MainPageIndex < pgcMain->count())
        pgcMain->setCurrentIndex(MainPageIndex);
    if (AudioPageIndex >= 0 && AudioPageIndex < pgcAudio->count() && pgcAudio->isTabVisible(AudioPageIndex))
        pgcAudio->setCurrentIndex(AudioPageIndex);
    if (CodecPageIndex >= 0 && CodecPageIndex < pgcCodecs->count())
        pgcCodecs->setCurrentIndex(CodecPageIndex);
    FActivating = false;
    // A page brought up this way shows what it would show after a visit
    // (the VST list, the filter chooser).
    QWidget *audio = pgcAudio->currentWidget();
    // PageIsCurrent looks at pgcMain too, so nothing is activated here while another main tab than
    // TabAudio shows.
    for (TSetupPage *page : FPages)
        if (audio && audio->isAncestorOf(page) && PageIsCurrent(page))
            page->Activated();
}

void TDlgSetup::InitialAudioRecorderPageTimerTimer()
{
    InitialAudioRecorderPageTimer->stop();
    // Lets both changes through although RunRecorderSetupDialog has locked the two controls for
    // the user.
    FActivating = true;
    pgcMain->setCurrentWidget(TabAudio);
    pgcAudio->setCurrentWidget(TabAudioRecorder);
    FActivating = false;
}

void TDlgSetup::OKBtnClick()
{
    // Every page is asked before the first one stores, so a page that says no leaves nothing half
    // stored.
    for (TSetupPage *page : FPages)
        if (!page->ConfirmOk())
            return;
    for (TSetupPage *page : FPages)
        page->StoreOnOk();
    done(mrOk);
}

void TDlgSetup::CancelBtnClick()
{
    // Must come before done, which refuses to close while a page is still busy.
    CancelPageJobs();
    done(mrCancel);
}

void TDlgSetup::StorePageIndexes()
{
    // These are the fields FormShow reads, so a later show without a named start page opens the
    // same tabs.
    MainPageIndex = pgcMain->currentIndex();
    AudioPageIndex = pgcAudio->currentIndex();
    CodecPageIndex = pgcCodecs->currentIndex();
}

bool TDlgSetup::FormCloseQuery(int Result)
{
    // Tested before anything is changed: a refusal here leaves indexes and jobs alone.
    if (AnyPageBusy())
        return false;
    StorePageIndexes();
    // Reaches work that a page does not report as busy.
    CancelPageJobs();
    // The first page that refuses keeps the dialog open. The pages learn whether it closes with
    // OK, since the answer may differ for a cancel.
    for (TSetupPage *page : FPages)
        if (!page->CanClose(Result == mrOk))
            return false;
    return true;
}

void TDlgSetup::done(int Result)
{
    // QDialog also leads Escape and the window's close button here, so the query covers them as
    // well as the two buttons.
    if (!FormCloseQuery(Result))
        return;
    // A dialog closed within the 55 or 220 ms of a timer would otherwise still change tabs or ask
    // for folders afterwards.
    for (QTimer *timer : {InitialPathPageTimer, InitialSetPageIndexTimer, InitialAudioRecorderPageTimer})
        timer->stop();
    QDialog::done(Result);
}
