/*
 * Shows a disc search site in a web view beside a tree of the discs found on the current page, and
 * writes the chosen disc to the result file. A timer loads the home page; the page's signals then
 * lead from the loading state to a script call that fetches the body's HTML, and ScanDocument
 * fills FRecords and the tree from it. Each disc's root node holds its index into FRecords, which
 * BtnOkClick uses, so records and tree must be replaced together. The window's placement is kept
 * in an INI file, and a message from the main program brings a running tool to the front.
 */
#include "freedblookup/forms/KlarisonicProSpurixFREEDBMain.h"

#include "freedblookup/core/KlsProspFreedbResult.h"
#include "freedblookup/link/LookupResultFile.h"

#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/Folders.h"
#include "platform/core/IniFile.h"
#include "platform/ipc/IpcWindow.h"

#include "foundation/forms/controls/VclxButton.h"
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <climits>

#include <unistd.h>

namespace {

// The site users search; only its role is fixed, so the tool's settings
// may name another (section [Web], key Home).
const char DefaultHomeUrl[] = "https://gnudb.org/";
const char ProgramVersion[] = "6.40";

// Images of the result tree: 0 no result, 1 loading, 2 disc, 3 track,
// 4 disc id, 5 genre, 6 year, 7 total time, 8 tracks.
QIcon TreeImage(int Index)
{
    // One colour for each image number from 0 to 8; the clamp below keeps other numbers inside the
    // table.
    static const QColor colours[] = {QColor(160, 160, 160), QColor(230, 160, 20), QColor(30, 90, 200),
                                     QColor(60, 150, 60),   QColor(120, 80, 160), QColor(200, 60, 60),
                                     QColor(40, 140, 140),  QColor(140, 110, 40), QColor(90, 90, 90)};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colours[std::clamp(Index, 0, 8)]);
    if (Index == 2)
        p.drawEllipse(1, 1, 14, 14);
    else
        p.drawRoundedRect(3, 3, 10, 10, 2, 2);
    return QIcon(pixmap);
}

// One frame of the wait animation: a ring with one bright segment.
QPixmap WaitImage(int Index)
{
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 4; ++i) {
        p.setPen(QPen(i == Index ? QColor(30, 90, 200) : QColor(190, 190, 190), 3));
        // Qt counts angles in sixteenths of a degree, negative ones clockwise. Segment 1 starts at
        // 0, the three o'clock position, and runs 80 degrees on, which leaves a gap of 10 before
        // segment 2.
        p.drawArc(3, 3, 12, 12, (90 - i * 90) * 16, -80 * 16);
    }
    return pixmap;
}

// Climbs to the top-level node, so a click on a track or a genre line counts for its disc. Null
// stays null.
QTreeWidgetItem *RootOf(QTreeWidgetItem *Item)
{
    while (Item && Item->parent())
        Item = Item->parent();
    return Item;
}

// With a null Parent the node belongs to nobody yet; the caller must give it to the tree with
// addTopLevelItem.
QTreeWidgetItem *AddNode(QTreeWidgetItem *Parent, const QString &Text, int Image)
{
    auto *item = new QTreeWidgetItem(Parent, QStringList{Text});
    item->setIcon(0, TreeImage(Image));
    item->setData(0, TMainForm::ImageRole, Image);
    return item;
}

// Rows as high as their text needs at the width the tree gives it: the
// tree itself measures a row as one line, however narrow the panel.
class TWrappingDelegate final : public QStyledItemDelegate {
public:
    explicit TWrappingDelegate(QTreeView *Tree) : QStyledItemDelegate(Tree), FTree(Tree) {}

    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        int depth = 0;
        for (QModelIndex parent = Index.parent(); parent.isValid(); parent = parent.parent())
            ++depth;
        QStyleOptionViewItem option = Option;
        // With an indentation of 20, a child of a root in a decorated tree starts at 20 * (1 + 1)
        // = 40, so a viewport of 240 leaves 200 for its text.
        const int indent = FTree->indentation() * (depth + (FTree->rootIsDecorated() ? 1 : 0));
        // The base class wraps the text to this rectangle's width. The lower limit of 1 keeps the
        // width positive in a very narrow panel.
        option.rect = QRect(0, 0, std::max(1, FTree->viewport()->width() - indent), 1);
        return QStyledItemDelegate::sizeHint(option, Index);
    }

private:
    QTreeView *FTree;
};

// Under this role a disc's root remembers which record it shows.
constexpr int RecordRole = TMainForm::ImageRole + 1;

} // namespace

// Must run before the first web view is made, as the engine reads the variable when it starts. A
// value the user has set stays.
void PrepareFreeDBBrowserEngine()
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// CreateControls comes first because FormCreate already sizes and fills the controls, and
// FLanguage must be known before FormCreate loads the texts.
TMainForm::TMainForm(const QString &ProgramFile, const QStringList &Arguments, QWidget *Parent)
    : QWidget(Parent), FProgramFile(ProgramFile)
{
    setObjectName(QStringLiteral("MainForm"));
    // This program's buttons go down at the press and toggle at once on
    // Enter and Space.
    TVclxCustomButton::SetBehaviour(TVclxButtonBehaviour::ToggleAtPress);
    // The tool keeps to itself: without the switch its language is 0.
    FLanguage = FreeDBLanguageSwitch(Arguments, 0);
    CreateControls();
    FormCreate();
}

// The web view is a child widget and goes only in the base class destructor, when this class's
// members no longer exist. Its signals are therefore cut off here.
TMainForm::~TMainForm()
{
    // The page's pending replies must not reach a half-destroyed window.
    if (WebBrowser)
        WebBrowser->page()->disconnect(this);
    WebBrowser->disconnect(this);
}

// Before FormCreate has made the adapter, the key itself comes back.
QString TMainForm::Text(const char *Key) const
{
    return FTxr ? FTxr->GetText(QString::fromLatin1(Key)) : QString::fromLatin1(Key);
}

// Builds the controls and connects their signals. It loads no page and reads no settings;
// FormCreate and the timers do that later.
void TMainForm::CreateControls()
{
    setMinimumSize(800, 600);
    resize(1000, 750);

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    auto *main = new QHBoxLayout;
    top->addLayout(main, 1);

    auto *left = new QVBoxLayout;
    main->addLayout(left, 1);
    URLPanel = new QWidget(this);
    URLPanel->setObjectName(QStringLiteral("URLPanel"));
    URLPanel->setFixedHeight(30);
    auto *urlRow = new QHBoxLayout(URLPanel);
    // The 30 pixels kept free on the right are for the wait images, which are 18 wide and are
    // placed there by eventFilter.
    urlRow->setContentsMargins(0, 0, 30, 0);
    const auto naviButton = [this, urlRow](const char *Name, QStyle::StandardPixmap Icon, const char *Hint) {
        auto *b = new QToolButton(URLPanel);
        b->setObjectName(QString::fromLatin1(Name));
        b->setIcon(style()->standardIcon(Icon));
        b->setToolTip(QLatin1Char('#') + QString::fromLatin1(Hint));
        b->setAutoRaise(true);
        urlRow->addWidget(b);
        return b;
    };
    BtnNaviPrev = naviButton("BtnNaviPrev", QStyle::SP_ArrowBack, "HintPrev");
    BtnNaviNext = naviButton("BtnNaviNext", QStyle::SP_ArrowForward, "HintNext");
    BtnNaviHome = naviButton("BtnNaviHome", QStyle::SP_DirHomeIcon, "HintHome");
    BtnNaviRefresh = naviButton("BtnNaviRefresh", QStyle::SP_BrowserReload, "HintRefresh");
    URLLabel = new QLabel(URLPanel);
    URLLabel->setObjectName(QStringLiteral("URLLabel"));
    URLLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    urlRow->addWidget(URLLabel, 1);
    // The images are in no layout and lie on top of each other; WaitSymbolTimerTimer shows one at
    // a time.
    for (int i = 0; i < 4; ++i) {
        WaitImages[i] = new QLabel(URLPanel);
        WaitImages[i]->setPixmap(WaitImage(i));
        WaitImages[i]->resize(18, 18);
        WaitImages[i]->hide();
    }
    URLPanel->installEventFilter(this);
    left->addWidget(URLPanel);

    WebBrowser = new QWebEngineView(this);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    left->addWidget(WebBrowser, 1);
    // The engine's own error pages speak the engine's language; the tool
    // shows its own in its place.
    WebBrowser->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    ErrorPage = new QLabel(this);
    ErrorPage->setObjectName(QStringLiteral("ErrorPage"));
    ErrorPage->setWordWrap(true);
    ErrorPage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ErrorPage->setMargin(24);
    // Rich text means that whatever goes in must be escaped first, as WebBrowserLoadFailed does.
    ErrorPage->setTextFormat(Qt::RichText);
    // Its words can be copied, to search for them or to pass them on.
    ErrorPage->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ErrorPage->setBackgroundRole(QPalette::Base);
    ErrorPage->setAutoFillBackground(true);
    ErrorPage->hide();
    // Takes the same place and stretch as the web view. A hidden widget needs no room in a layout,
    // so showing one and hiding the other swaps them.
    left->addWidget(ErrorPage, 1);

    InfoPanel = new QWidget(this);
    InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    InfoPanel->setFixedWidth(DefaultInfoWidth);
    auto *info = new QVBoxLayout(InfoPanel);
    info->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    ResultsLabel = new QLabel(QStringLiteral("#Results"), InfoPanel);
    ResultsLabel->setObjectName(QStringLiteral("ResultsLabel"));
    QFont bold = ResultsLabel->font();
    bold.setBold(true);
    ResultsLabel->setFont(bold);
    head->addWidget(ResultsLabel, 1);
    BtnBigInfo = new QToolButton(InfoPanel);
    BtnBigInfo->setObjectName(QStringLiteral("BtnBigInfo"));
    BtnBigInfo->setText(QStringLiteral("<<"));
    BtnBigInfo->setToolTip(QStringLiteral("#HintBtnBigInfo"));
    BtnSmallInfo = new QToolButton(InfoPanel);
    BtnSmallInfo->setObjectName(QStringLiteral("BtnSmallInfo"));
    BtnSmallInfo->setText(QStringLiteral(">>"));
    BtnSmallInfo->setToolTip(QStringLiteral("#HintBtnSmallInfo"));
    head->addWidget(BtnBigInfo);
    head->addWidget(BtnSmallInfo);
    info->addLayout(head);
    TreeView = new QTreeWidget(InfoPanel);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    // The panel is narrow: a line longer than it goes on below, not cut off.
    TreeView->setWordWrap(true);
    TreeView->setItemDelegate(new TWrappingDelegate(TreeView));
    // eventFilter lays the rows out again when the viewport changes its width.
    TreeView->viewport()->installEventFilter(this);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    info->addWidget(TreeView, 1);
    Memo = new QPlainTextEdit(InfoPanel);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo->setFixedHeight(90);
    info->addWidget(Memo);
    main->addWidget(InfoPanel);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    BtnCancel = new QPushButton(QStringLiteral("#Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnOk = new QPushButton(QStringLiteral("#Start"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    bottom->addWidget(BtnCancel);
    bottom->addWidget(BtnOk);
    top->addLayout(bottom);
    BtnCancel->installEventFilter(this);
    BtnOk->installEventFilter(this);

    // This timer repeats, but WebTimerTimer stops it at its first tick, so each start gives one
    // call.
    WebTimer = new QTimer(this);
    WebTimer->setInterval(200);
    StartTimer = new QTimer(this);
    StartTimer->setInterval(200);
    StartTimer->setSingleShot(true);
    WaitSymbolTimer = new QTimer(this);
    WaitSymbolTimer->setInterval(200);

    connect(WebTimer, &QTimer::timeout, this, &TMainForm::WebTimerTimer);
    connect(StartTimer, &QTimer::timeout, this, &TMainForm::StartTimerTimer);
    connect(WaitSymbolTimer, &QTimer::timeout, this, &TMainForm::WaitSymbolTimerTimer);
    connect(BtnNaviPrev, &QToolButton::clicked, this, &TMainForm::BtnNaviPrevClick);
    connect(BtnNaviNext, &QToolButton::clicked, this, &TMainForm::BtnNaviNextClick);
    connect(BtnNaviHome, &QToolButton::clicked, this, &TMainForm::BtnNaviHomeClick);
    connect(BtnNaviRefresh, &QToolButton::clicked, this, &TMainForm::BtnNaviRefreshClick);
    connect(BtnBigInfo, &QToolButton::clicked, this, &TMainForm::BtnBigInfoClick);
    connect(BtnSmallInfo, &QToolButton::clicked, this, &TMainForm::BtnSmallInfoClick);
    connect(BtnOk, &QPushButton::clicked, this, &TMainForm::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TMainForm::BtnCancelClick);
    // A click, the keys and expanding or collapsing all make the node the
    // current one, and the current node is the chosen result.
    connect(TreeView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *Item) { TreeViewClick(Item); });
    // A click on the node that is already current changes no current item, so it needs this signal
    // of its own.
    connect(TreeView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *Item) { TreeViewClick(Item); });
    const auto select = [this](QTreeWidgetItem *Item) { TreeView->setCurrentItem(Item); };
    connect(TreeView, &QTreeWidget::itemExpanded, this, select);
    connect(TreeView, &QTreeWidget::itemCollapsed, this, select);

    QWebEnginePage *page = WebBrowser->page();
    // A load runs through these handlers: loadStarted resets the display, urlChanged shows the
    // address, loadFinished fetches the content.
    connect(page, &QWebEnginePage::loadStarted, this, &TMainForm::WebBrowserBeforeNavigate2);
    connect(page, &QWebEnginePage::urlChanged, this,
            [this](const QUrl &Url) { WebBrowserNavigateComplete2(Url.toString()); });
    // The result flag is not used, as a failed load finishes too; loadingChanged reports the
    // failure and ScanDocument looks at FLoadFailed.
    connect(page, &QWebEnginePage::loadFinished, this,
            [this](bool) { WebBrowserDocumentComplete(WebBrowser->url().toString()); });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &Info) {
        if (Info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            WebBrowserLoadFailed(Info.url().toString(), int(Info.errorDomain()), Info.errorCode());
    });
    for (const QWebEnginePage::WebAction action : {QWebEnginePage::Back, QWebEnginePage::Forward})
        connect(page->action(action), &QAction::changed, this, &TMainForm::UpdateNaviButtons);
    // The actions report only changes, so the buttons' first state is fetched here.
    UpdateNaviButtons();
}

void TMainForm::FormCreate()
{
    // The program's name without its last suffix names both the text file beside the program and
    // the settings file in the data folder.
    const QString base = QFileInfo(FProgramFile).completeBaseName();
    FTxr = new TTxtRscAdapter(this);
    FTxr->SetLanguage(FLanguage);
    FTxr->SetFileName(kls::withTrailingSlash(QFileInfo(FProgramFile).absolutePath()) + base + QStringLiteral(".txr"));
    setWindowTitle(QStringLiteral("Klarisonic - FREEDB ") + Text("InternetQuery") + QStringLiteral(" - Version ") +
                   QString::fromLatin1(ProgramVersion));

    FDataFolder = FreeDBDataFolder();
    kls::createFolders(FDataFolder);
    FResultFile = FDataFolder + QString::fromLatin1(klslookup::ResultFileName);
    URLLabel->clear();
    // Makes the first tick of WebTimer, which FormShow starts, load the home page.
    FHomePending = true;

    FSettingsFile = FDataFolder + base + QStringLiteral(".ini");
    FIni = std::make_unique<TIniFile>(FSettingsFile);
    const QString window = QStringLiteral("Window");
    // Stored sizes below the window's minimum of 800 by 600 are raised to it.
    const int width = std::max(FIni->ReadInteger(window, QStringLiteral("Width"), 1000), 800);
    const int height = std::max(FIni->ReadInteger(window, QStringLiteral("Height"), 750), 600);
    resize(width, height);
    // INT_MIN stands for a missing key, since negative positions are possible on a desktop with
    // several screens. The window is moved only when both values are there.
    const int leftPos = FIni->ReadInteger(window, QStringLiteral("Left"), INT_MIN);
    const int topPos = FIni->ReadInteger(window, QStringLiteral("Top"), INT_MIN);
    if (leftPos != INT_MIN && topPos != INT_MIN)
        move(leftPos, topPos);
    // Set after the normal size, so that the window has that size to go back to when it is no
    // longer maximized.
    if (FIni->ReadBool(window, QStringLiteral("Maximized"), false))
        setWindowState(windowState() | Qt::WindowMaximized);
    SetInfoWidth(FIni->ReadInteger(window, QStringLiteral("InfoPanel"), DefaultInfoWidth));
    FHomeUrl = FIni->ReadString(QStringLiteral("Web"), QStringLiteral("Home"), QString::fromLatin1(DefaultHomeUrl));

    FClassWindow = new kls::IpcWindow(this);
    // The main program's lookup link asks a running tool to come to the front
    // with the system command "restore" instead of starting a second one.
    FClassWindow->OnMessage = [this](quint32 Msg, qint64 Param1, qint64) -> qint64 {
        // The low four bits of a system command's parameter are for the system's own use, so the
        // mask drops them: 0xF122 counts as 0xF120.
        constexpr quint32 WmSysCommand = 0x0112;
        constexpr qint64 ScRestore = 0xF120;
        if (Msg == WmSysCommand && (Param1 & 0xFFF0) == ScRestore) {
            // Clears only the minimized flag, so a maximized window comes back maximized.
            setWindowState(windowState() & ~Qt::WindowMinimized);
            show();
            raise();
            activateWindow();
        }
        return 0;
    };
    // A second tool running keeps the name; this one still works for its user.
    FClassWindow->Listen(QString::fromLatin1(klslookup::WindowClass));
}

// Spontaneous show events come from the window system, for instance when a minimized window
// returns; only a show by the program itself runs FormShow.
void TMainForm::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    if (!Event->spontaneous())
        FormShow();
}

void TMainForm::FormShow()
{
    // When the window is shown again with no home page pending, the tick does nothing.
    WebTimer->start();
    if (!FStarted)
        StartTimer->start();
}

// Runs 200 ms after the first show. Until then resizeEvent stores nothing, so the sizes a window
// goes through while it opens do not replace the stored placement.
void TMainForm::StartTimerTimer()
{
    FStarted = true;
}

// FRecords still holds the last page's discs at this point. The loading node has no RecordRole, so
// BtnOkClick cannot apply one of them through it.
void TMainForm::ShowLoading()
{
    Memo->setPlainText(Text("LoadingDoc"));
    TreeView->clear();
    TreeView->addTopLevelItem(AddNode(nullptr, Text("LoadingDoc"), 1));
}

void TMainForm::WebTimerTimer()
{
    WebTimer->stop();
    // FHomePending is set by FormCreate and the home button and cleared once the view reports a
    // new address.
    if (!FHomePending)
        return;
    BtnOk->setText(Text("Apply"));
    BtnOk->setEnabled(false);
    ShowLoading();
    WebBrowser->load(QUrl(FHomeUrl));
}

// Runs at the start of each load, whether it came from a button, a link or the timer, and takes
// back what the last page left: the error page, the failure mark and the results.
void TMainForm::WebBrowserBeforeNavigate2()
{
    FBusy = true;
    FLoadFailed = false;
    ShowBrowser();
    BtnOk->setEnabled(false);
    ShowLoading();
    // From 0 the first tick of the animation shows image 0.
    FWaitCounter = 0;
    WaitSymbolTimer->start();
}

void TMainForm::WebBrowserNavigateComplete2(const QString &URL)
{
    FHomePending = false;
    URLLabel->setText(URL);
}

void TMainForm::WebBrowserDocumentComplete(const QString &URL)
{
    FBusy = false;
    URLLabel->setText(URL);
    // The script answers later. If another page has finished by then, the serial has moved on, say
    // from 5 to 6, and the reply for 5 is dropped.
    const quint64 serial = ++FDocumentSerial;
    // The reply may also come after the window is gone; the guarded pointer is then null.
    QPointer<TMainForm> self(this);
    WebBrowser->page()->runJavaScript(
        QStringLiteral("document.body ? document.body.innerHTML : ''"), [self, serial](const QVariant &Result) {
            if (!self || serial != self->FDocumentSerial)
                return;
            self->ScanDocument(Result.toString());
        });
}

// Puts the tool's own error page in the place of the web view. It stays until the next load starts
// and ShowBrowser swaps them back.
void TMainForm::WebBrowserLoadFailed(const QString &URL, int Domain, int Code)
{
    QString reason;
    switch (QWebEngineLoadingInfo::ErrorDomain(Domain)) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
        reason = Text("LoadFailedOffline");
        break;
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        reason = Text("LoadFailedCertificate");
        break;
    default:
        reason = Text("LoadFailedOther").arg(Code);
        break;
    }
    FLoadFailed = true;
    // Kept for the refresh button, which loads this address again.
    FFailedUrl = URL;
    // The address and the texts go into rich text, so "<" and "&" in them must be escaped to show
    // as characters and not act as markup.
    const auto paragraph = [](const QString &Line) {
        return QStringLiteral("<p>") + Line.toHtmlEscaped() + QStringLiteral("</p>");
    };
    ErrorPage->setText(QStringLiteral("<h3>") + Text("LoadFailed").toHtmlEscaped() + QStringLiteral("</h3>") +
                       paragraph(URL) + paragraph(reason) + paragraph(Text("HomePageSetting").arg(FSettingsFile)));
    WebBrowser->hide();
    ErrorPage->show();
    // The status box names the failure; the page says why and what to do.
    Memo->setPlainText(Text("LoadFailed"));
}

void TMainForm::ShowBrowser()
{
    ErrorPage->hide();
    WebBrowser->show();
}

// The engine's own Back and Forward actions know whether there is a page to go to; the buttons
// copy their state.
void TMainForm::UpdateNaviButtons()
{
    QWebEnginePage *page = WebBrowser->page();
    BtnNaviPrev->setEnabled(page->action(QWebEnginePage::Back)->isEnabled());
    BtnNaviNext->setEnabled(page->action(QWebEnginePage::Forward)->isEnabled());
}

// Takes the body's HTML of a finished page. The records are read before the tree is built, as the
// tree's nodes hold indexes into FRecords.
void TMainForm::ScanDocument(const QString &Html)
{
    // Every record starts empty, so nothing of an earlier page shows through.
    ScanResultPage(Html, FRecords);
    ++FScanCount;
    BuildTree();
    StopWaitAnimation();
    // Once the page is there the status says what it holds.
    if (FLoadFailed)
        Memo->setPlainText(Text("LoadFailed"));
    else if (!FRecords.isEmpty())
        Memo->setPlainText(Text("PleaseSelectResult"));
    else
        Memo->setPlainText(Text("NoDiscsOnPage"));
}

void TMainForm::BuildTree()
{
    // Without the block, clearing and filling could call TreeViewClick, which changes the status
    // text and the Apply button though nobody chose a node.
    TreeView->blockSignals(true);
    TreeView->clear();
    if (FRecords.isEmpty()) {
        // This node has no RecordRole, so choosing it leaves Apply disabled.
        TreeView->addTopLevelItem(AddNode(nullptr, Text("NoInfoFound"), 0));
    } else {
        for (qsizetype i = 0; i < FRecords.size(); ++i) {
            const TFreeDBDiscRecord &r = FRecords[i];
            QTreeWidgetItem *root = AddNode(nullptr, r.Album, 2);
            // The index holds until the next ScanDocument, which replaces the records and the
            // nodes together.
            root->setData(0, RecordRole, int(i));
            TreeView->addTopLevelItem(root);
            AddNode(root, QStringLiteral("Disc-ID: ") + r.DiscIdText, 4);
            AddNode(root, QStringLiteral("Genre: ") + r.Genre, 5);
            AddNode(root, QStringLiteral("Year: ") + r.Year, 6);
            AddNode(root, QStringLiteral("Total: ") + r.TotalTime, 7);
            // The tracks get a branch of their own: a disc with 12 tracks has five lines under its
            // root, and the last of them has 12.
            QTreeWidgetItem *tracks = AddNode(root, QStringLiteral("Tracks: ") + QString::number(r.TrackCount), 8);
            for (int t = 0; t < std::min(r.TrackCount, int(TFreeDBDiscRecord::MaxTracks)); ++t)
                AddNode(tracks, FreeDBTrackText(t + 1, r.Tracks[t]), 3);
        }
    }
    TreeView->blockSignals(false);
}

void TMainForm::StopWaitAnimation()
{
    WaitSymbolTimer->stop();
    for (QLabel *image : WaitImages)
        image->hide();
}

void TMainForm::WaitSymbolTimerTimer()
{
    for (QLabel *image : WaitImages)
        image->hide();
    // Runs 1, 2, 3, 4 and again 1: from 4, 4 % 4 + 1 is 1. The image's index is one less.
    FWaitCounter = FWaitCounter % 4 + 1;
    WaitImages[FWaitCounter - 1]->show();
}

// Called for the current node and for clicks. Without a node, as when the tree has no current
// item, Apply is switched off.
void TMainForm::TreeViewClick(QTreeWidgetItem *Item)
{
    QTreeWidgetItem *root = RootOf(Item);
    if (!root) {
        BtnOk->setEnabled(false);
        return;
    }
    Memo->setPlainText(Text("SelectedResult") + QStringLiteral(":\n") + root->text(0));
    // Apply has something to write only when the node is a disc.
    BtnOk->setEnabled(root->data(0, RecordRole).isValid());
}

void TMainForm::BtnOkClick()
{
    // The node is looked up afresh, and all that follows is checked again, so the method does not
    // rely on the button's state.
    QTreeWidgetItem *root = RootOf(TreeView->currentItem());
    if (!root || FRecords.isEmpty())
        return;
    // The disc of the chosen node itself: two discs may share an album text.
    bool ok = false;
    // A root without RecordRole, such as the loading node, gives ok as false and ends here.
    const int index = root->data(0, RecordRole).toInt(&ok);
    if (!ok || index < 0 || index >= FRecords.size())
        return;
    // The user sees that the disc went to the main program, or why not.
    if (WriteFreeDBResult(FResultFile, FRecords[index]))
        Memo->setPlainText(Text("ResultApplied") + QStringLiteral(":\n") + FRecords[index].Album);
    else
        Memo->setPlainText(Text("ResultNotWritten") + QStringLiteral(":\n") + FResultFile);
}

// The load is stopped before closing; closeEvent stops it as well, for a window closed in another
// way.
void TMainForm::BtnCancelClick()
{
    WebBrowser->stop();
    close();
}

void TMainForm::BtnNaviPrevClick()
{
    WebBrowser->back();
}

void TMainForm::BtnNaviNextClick()
{
    WebBrowser->forward();
}

void TMainForm::BtnNaviHomeClick()
{
    // Goes through the timer like the first load, so WebTimerTimer stays the one place that opens
    // the home page.
    FHomePending = true;
    WebTimer->start();
}

void TMainForm::BtnNaviRefreshClick()
{
    BtnOk->setEnabled(false);
    ShowLoading();
    // The error page is still visible here, as it is hidden only when the load starts. The failed
    // address is loaded by name, because reload() works on the page the view holds.
    if (ErrorPage->isVisible() && !FFailedUrl.isEmpty())
        WebBrowser->load(QUrl(FFailedUrl));
    else
        WebBrowser->reload();
}

// Every change of the panel's width goes through here after CreateControls, so a small value from
// the settings file is raised to MinInfoWidth too.
void TMainForm::SetInfoWidth(int Width)
{
    InfoPanel->setFixedWidth(std::max(Width, int(MinInfoWidth)));
}

void TMainForm::BtnBigInfoClick()
{
    // The panel gets 400 pixels, or less where that would leave under 50 for the rest: a width of
    // 430 would give 380.
    const int width = std::min(400, this->width() - 50);
    if (width > 50)
        SetInfoWidth(width);
}

void TMainForm::BtnSmallInfoClick()
{
    // A panel narrower than 180 keeps its width.
    if (InfoPanel->width() >= 180)
        SetInfoWidth(DefaultInfoWidth);
}

// Sets the given keys in the section [Window] and keeps its other keys and the other sections.
// Names are compared without regard to letter case, so an entry written differently is updated and
// not doubled.
void TMainForm::StoreWindowKeys(const QList<std::pair<QString, int>> &Keys)
{
    if (!FIni)
        return;
    // One rewrite of the file for all keys: a resize comes many times a second.
    FIni->UpdateAll([&](QList<TIniSection> &Sections) {
        const QString name = QStringLiteral("Window");
        auto section = std::find_if(Sections.begin(), Sections.end(), [&](const TIniSection &S) {
            return TIniFile::StoredText(S.Name).compare(name, Qt::CaseInsensitive) == 0;
        });
        if (section == Sections.end()) {
            Sections.append(TIniSection{name, {}});
            // Appending may move the list's elements, so the iterator is taken anew and points to
            // the new last section.
            section = Sections.end() - 1;
        }
        for (const auto &[key, value] : Keys) {
            auto it = std::find_if(section->Keys.begin(), section->Keys.end(), [&](const auto &K) {
                return TIniFile::StoredText(K.first).compare(key, Qt::CaseInsensitive) == 0;
            });
            if (it == section->Keys.end())
                section->Keys.append({key, QString::number(value)});
            else
                it->second = QString::number(value);
        }
    });
}

// Collects the placement for StoreWindowKeys. FormCreate reads the same keys at the next start.
void TMainForm::StorePlacement(bool WithInfoWidth)
{
    QList<std::pair<QString, int>> keys;
    const bool maximized = isMaximized();
    // While the window is maximized or minimized, the stored position and size stay, so the normal
    // ones are there for the next start.
    if (!maximized && !isMinimized())
        keys << std::pair{QStringLiteral("Left"), x()} << std::pair{QStringLiteral("Top"), y()}
             << std::pair{QStringLiteral("Width"), width()} << std::pair{QStringLiteral("Height"), height()};
    keys << std::pair{QStringLiteral("Maximized"), maximized ? 1 : 0};
    // SetInfoWidth fixes the width, which sets the maximum as well, so this is the width asked for
    // even if the layout has not applied it yet.
    if (WithInfoWidth)
        keys << std::pair{QStringLiteral("InfoPanel"), InfoPanel->maximumWidth()};
    StoreWindowKeys(keys);
}

// A move alone stores nothing; the new position is written with the next resize or on closing.
void TMainForm::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    if (FStarted && !FClosing)
        StorePlacement(false);
}

void TMainForm::closeEvent(QCloseEvent *Event)
{
    // Set first, so that a resize during closing does not store the placement again.
    FClosing = true;
    WebBrowser->stop();
    // The panel's width is stored only here, not at each resize.
    StorePlacement(true);
    QWidget::closeEvent(Event);
}

// Watches the tree's viewport, the address panel and the two bottom buttons. The resize events are
// only observed and go on to their widgets.
bool TMainForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == TreeView->viewport() && Event->type() == QEvent::Resize) {
        // The rows keep the heights of the width they were laid out at: a
        // wrapped line takes its new height once laid out again.
        QMetaObject::invokeMethod(TreeView, [tree = QPointer<QTreeWidget>(TreeView)] {
            if (tree)
                tree->doItemsLayout();
        }, Qt::QueuedConnection);
    } else if (Watched == URLPanel && Event->type() == QEvent::Resize) {
        // The wait images stand at the panel's right edge.
        for (QLabel *image : WaitImages)
            image->move(URLPanel->width() - image->width() - 1, (URLPanel->height() - image->height()) / 2);
    } else if ((Watched == BtnOk || Watched == BtnCancel) && Event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape) {
        // Escape on either button acts like a click on Cancel. Returning true keeps the key from
        // the button itself.
        BtnCancelClick();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}
