#include "trackproc/batch/forms/KlsTrackProcessorBatchWizard.h"

#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElement.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchPreview.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchProcessForm.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchPreviewFile.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchRunSteps.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSongInfo.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"
#include "trackproc/core/KlsTrackProcessorRun.h"

#include "foundation/core/config/CacheIniFile.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsEndSignal.h"
#include "foundation/core/text/Txtrsc.h"
#include "foundation/forms/ui/TxtRscAdapt.h"
#include "platform/core/DialogService.h"
#include "wavedata/forms/dialogs/WavOpenDialog.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int ShutdownSeconds = 60;

QPushButton *makeButton(QWidget *Parent, const char *Name, const char *Key)
{
    auto *b = new QPushButton(QLatin1Char('#') + QLatin1String(Key), Parent);
    b->setObjectName(QLatin1String(Name));
    return b;
}

// "desc|pattern|desc|pattern" as the classic dialogs take it, into Qt's form.
QString QtFilter(const QString &Pairs)
{
    const QStringList parts = Pairs.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1].trimmed();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i].trimmed() + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace

TTrackProcessorBatchWizard::TTrackProcessorBatchWizard(QWidget *Owner)
    : QWidget(Owner, Qt::Window), FChecks(std::make_unique<TTrackProcessorBatchRunChecks>(*this)),
      FSession(std::make_unique<TTrackProcessorBatchWizardSession>(*this))
{
    FormCreate();
}

TTrackProcessorBatchWizard::~TTrackProcessorBatchWizard()
{
    // The pages stop their threads while the configuration still exists.
    if (FRunView) {
        FRunView->ReleaseFile();
        delete FRunView;
        FRunView = nullptr;
    }
    ClearList();
}

void TTrackProcessorBatchWizard::FormCreate()
{
    setObjectName(QStringLiteral("TTrackProcessorBatchWizard"));
    setWindowTitle(QStringLiteral("#CaptionBatchWizard"));
    auto texts = std::make_unique<TTxtRsc>();
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QStringLiteral("klstrackprocessorbatchwizard.txr"));
    FTexts = std::move(texts);

    ListPanel = new QWidget(this);
    ListPanel->setObjectName(QStringLiteral("ListPanel"));
    ListLabel = new QLabel(QStringLiteral("#BatchListOfAudioFiles"), ListPanel);
    cbBatchList = new QListWidget(ListPanel);
    cbBatchList->setObjectName(QStringLiteral("cbBatchList"));
    ListLabel->setBuddy(cbBatchList);
    cbBatchList->installEventFilter(this);
    BtnAdd = makeButton(ListPanel, "BtnAdd", "Add");
    BtnInsert = makeButton(ListPanel, "BtnInsert", "Insert");
    BtnDelete = makeButton(ListPanel, "BtnDelete", "Delete");
    BtnClear = makeButton(ListPanel, "BtnClear", "Clear");
    BtnUp = makeButton(ListPanel, "BtnUp", "Up");
    BtnDown = makeButton(ListPanel, "BtnDown", "Down");
    BtnSelectAll = makeButton(ListPanel, "BtnSelectAll", "SelectAll");
    BtnSelectNone = makeButton(ListPanel, "BtnSelectNone", "SelectNone");
    BtnSave = makeButton(ListPanel, "BtnSave", "Save");
    auto *listButtons = new QGridLayout;
    const QList<QPushButton *> grid{BtnAdd, BtnInsert, BtnDelete, BtnClear, BtnUp,
                                    BtnDown, BtnSelectAll, BtnSelectNone, BtnSave};
    for (int i = 0; i < grid.size(); ++i)
        listButtons->addWidget(grid[i], i / 2, i % 2);
    auto *listColumn = new QVBoxLayout(ListPanel);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->addWidget(ListLabel);
    listColumn->addWidget(cbBatchList, 1);
    listColumn->addLayout(listButtons);

    SettingsLabel = new QLabel(QStringLiteral("#SettingsForSelectedFile"), this);
    SettingsLabel->setObjectName(QStringLiteral("SettingsLabel"));
    SettingsPanel = new QWidget(this);
    SettingsPanel->setObjectName(QStringLiteral("SettingsPanel"));
    auto *settingsLayout = new QVBoxLayout(SettingsPanel);
    settingsLayout->setContentsMargins(0, 0, 0, 0);
    ShutDownPanel = new QWidget(this);
    ShutDownPanel->setObjectName(QStringLiteral("ShutDownPanel"));
    ShutDownPanel->setAutoFillBackground(true);
    ShutDownPanel->setStyleSheet(QStringLiteral("#ShutDownPanel { background: red; }"));
    auto *shutdownTitle = new QLabel(QStringLiteral("#ShutdownComputer"), ShutDownPanel);
    ShutdownLabel = new QLabel(QString::number(ShutdownSeconds), ShutDownPanel);
    ShutdownLabel->setObjectName(QStringLiteral("ShutdownLabel"));
    QFont big = ShutdownLabel->font();
    big.setPointSize(28);
    big.setBold(true);
    ShutdownLabel->setFont(big);
    BtnCancelShutdown = makeButton(ShutDownPanel, "BtnCancelShutdown", "Cancel");
    auto *shutdownColumn = new QVBoxLayout(ShutDownPanel);
    shutdownColumn->addWidget(shutdownTitle, 0, Qt::AlignHCenter);
    shutdownColumn->addStretch();
    shutdownColumn->addWidget(ShutdownLabel, 0, Qt::AlignHCenter);
    shutdownColumn->addSpacing(30);
    shutdownColumn->addWidget(BtnCancelShutdown, 0, Qt::AlignHCenter);
    shutdownColumn->addSpacing(80);
    ShutDownPanel->hide();

    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    cbShutDown = new QCheckBox(QStringLiteral("#ShutdownComputer"), ButtonPanel);
    cbShutDown->setObjectName(QStringLiteral("cbShutDown"));
    BtnHelp = makeButton(ButtonPanel, "BtnHelp", "Help");
    BtnPreview = makeButton(ButtonPanel, "BtnPreview", "Preview");
    BtnTrackScan = makeButton(ButtonPanel, "BtnTrackScan", "BtnTrackScan");
    BtnProcess = makeButton(ButtonPanel, "BtnProcess", "BtnProcess");
    BtnCancel = makeButton(ButtonPanel, "BtnCancel", "Cancel");
    // The run buttons stand as a block at the right: track scan and Cancel
    // above, the start button under both and twice as high. The end panel
    // of a run covers that block and needs its room.
    auto *buttons = new QGridLayout(ButtonPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(cbShutDown, 0, 0, 2, 1, Qt::AlignVCenter);
    buttons->setColumnStretch(1, 1);
    buttons->addWidget(BtnHelp, 0, 2);
    buttons->addWidget(BtnPreview, 0, 3);
    buttons->addWidget(BtnTrackScan, 0, 4);
    buttons->addWidget(BtnCancel, 0, 5);
    buttons->addWidget(BtnProcess, 1, 4, 1, 2);
    for (QPushButton *b : {BtnTrackScan, BtnCancel})
        b->setMinimumWidth(120);
    BtnProcess->setMinimumHeight(2 * BtnProcess->sizeHint().height());

    EndOfProcessPanel = new QWidget(this);
    EndOfProcessPanel->setObjectName(QStringLiteral("EndOfProcessPanel"));
    EndOfProcessPanel->setAutoFillBackground(true);
    EndOfProcessPanel->setStyleSheet(QStringLiteral("#EndOfProcessPanel { background: lime; }"));
    EndOfProcessLabel = new QLabel(QStringLiteral("#InfoTextEndOfProcess"), EndOfProcessPanel);
    EndOfProcessLabel->setWordWrap(true);
    BtnEndOfProcess = makeButton(EndOfProcessPanel, "BtnEndOfProcess", "Ok");
    EndOfProcessPanel->hide();

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);

    auto *right = new QVBoxLayout;
    right->addWidget(SettingsLabel);
    right->addWidget(SettingsPanel, 1);
    right->addWidget(ShutDownPanel, 1);
    auto *top = new QHBoxLayout;
    top->addWidget(ListPanel, 0);
    top->addLayout(right, 1);
    auto *column = new QVBoxLayout(this);
    column->addLayout(top, 1);
    column->addWidget(ButtonPanel);
    column->addWidget(StatusBar);

    LocalizeComponent(FTexts.get(), this, true);
    StatusBar->showMessage(Text(QStringLiteral("NewSession")));
    AddTag = -1;

    auto timer = [this](int Ms, bool Single) {
        auto *t = new QTimer(this);
        t->setInterval(Ms);
        t->setSingleShot(Single);
        return t;
    };
    LoadTimer = timer(100, true);
    CloseTimer = timer(100, true);
    ZOrderTimer = timer(500, false);
    EndOfProcessTimer = timer(300, true);
    ShutdownTimer = timer(1000, true);
    FScheduleTimer = timer(100, true);
    connect(LoadTimer, &QTimer::timeout, this, [this] { LoadTimerTimer(); });
    connect(CloseTimer, &QTimer::timeout, this, [this] { CloseTimerTimer(); });
    connect(ZOrderTimer, &QTimer::timeout, this, [this] { ZOrderTimerTimer(); });
    connect(EndOfProcessTimer, &QTimer::timeout, this, [this] { EndOfProcessTimerTimer(); });
    connect(ShutdownTimer, &QTimer::timeout, this, [this] { ShutdownTimerTimer(); });
    connect(FScheduleTimer, &QTimer::timeout, this, [this] { StartScheduledFile(); });

    const QList<std::pair<QPushButton *, void (TTrackProcessorBatchWizard::*)()>> clicks{
        {BtnAdd, &TTrackProcessorBatchWizard::BtnAddClick},
        {BtnInsert, &TTrackProcessorBatchWizard::BtnInsertClick},
        {BtnDelete, &TTrackProcessorBatchWizard::BtnDeleteClick},
        {BtnClear, &TTrackProcessorBatchWizard::BtnClearClick},
        {BtnUp, &TTrackProcessorBatchWizard::BtnUpClick},
        {BtnDown, &TTrackProcessorBatchWizard::BtnDownClick},
        {BtnSelectAll, &TTrackProcessorBatchWizard::BtnSelectAllClick},
        {BtnSelectNone, &TTrackProcessorBatchWizard::BtnSelectNoneClick},
        {BtnSave, &TTrackProcessorBatchWizard::BtnSaveClick},
        {BtnHelp, &TTrackProcessorBatchWizard::BtnHelpClick},
        {BtnPreview, &TTrackProcessorBatchWizard::BtnPreviewClick},
        {BtnTrackScan, &TTrackProcessorBatchWizard::BtnTrackScanClick},
        {BtnProcess, &TTrackProcessorBatchWizard::BtnProcessClick},
        {BtnCancel, &TTrackProcessorBatchWizard::BtnCancelClick},
        {BtnEndOfProcess, &TTrackProcessorBatchWizard::BtnEndOfProcessClick},
        {BtnCancelShutdown, &TTrackProcessorBatchWizard::BtnCancelShutdownClick}};
    for (const auto &[button, handler] : clicks)
        connect(button, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
    connect(cbBatchList, &QListWidget::currentRowChanged, this, [this] { cbBatchListClick(); });

    resize(980, 640);
    CentreWindow();
    UpdateControls();
}

void TTrackProcessorBatchWizard::SetCfg(TTrackProcessorBatchCfg *Cfg)
{
    FCfg = Cfg;
}

QString TTrackProcessorBatchWizard::Text(const QString &Key) const
{
    return FTexts ? FTexts->GetText(Key) : Key;
}

// ---- the list ----------------------------------------------------------------------------------------

int TTrackProcessorBatchWizard::Count() const
{
    return cbBatchList->count();
}

TTrackProcessorBatchElement *TTrackProcessorBatchWizard::Page(int Index) const
{
    const QListWidgetItem *item = cbBatchList->item(Index);
    return item ? static_cast<TTrackProcessorBatchElement *>(item->data(Qt::UserRole).value<void *>()) : nullptr;
}

bool TTrackProcessorBatchWizard::Ticked(int Index) const
{
    const QListWidgetItem *item = cbBatchList->item(Index);
    return item && item->checkState() == Qt::Checked;
}

void TTrackProcessorBatchWizard::SetTicked(int Index, bool On)
{
    if (QListWidgetItem *item = cbBatchList->item(Index))
        item->setCheckState(On ? Qt::Checked : Qt::Unchecked);
}

int TTrackProcessorBatchWizard::Selected() const
{
    return cbBatchList->currentRow();
}

void TTrackProcessorBatchWizard::Select(int Index)
{
    cbBatchList->setCurrentRow(Index);
    cbBatchListClick();
}

void TTrackProcessorBatchWizard::AppendEntry(TTrackProcessorBatchElement *Page, int At, bool IsTicked)
{
    auto *item = new QListWidgetItem(QFileInfo(Page->FileName()).fileName());
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(IsTicked ? Qt::Checked : Qt::Unchecked);
    item->setData(Qt::UserRole, QVariant::fromValue<void *>(Page));
    const QSignalBlocker quiet(cbBatchList);
    if (At < 0 || At > cbBatchList->count())
        cbBatchList->addItem(item);
    else
        cbBatchList->insertItem(At, item);
}

void TTrackProcessorBatchWizard::ShowPage(TTrackProcessorBatchElement *Page)
{
    if (Page == FShownPage)
        return;
    if (FShownPage)
        FShownPage->hide();
    FShownPage = Page;
    if (Page)
        Page->show();
}

int TTrackProcessorBatchWizard::NewSessionID() const
{
    for (;;) {
        const int id = int(QRandomGenerator::global()->bounded(10000, 100000));
        bool used = false;
        for (int i = 0; i < Count() && !used; ++i)
            used = Page(i)->SessionID() == id;
        if (!used)
            return id;
    }
}

TTrackProcessorBatchElement *TTrackProcessorBatchWizard::CreatePage(int SessionID, const QString &FileName)
{
    auto *page = new TTrackProcessorBatchElement(SettingsPanel);
    page->hide();
    page->OnDefaultLayout = [this](QObject *) { ResetWindowLayout(); };
    // The page's questions go through the program's dialogs; during a run
    // nobody is there to answer, so the page keeps what it has and its
    // errors go into the run's log.
    page->OnQuestion = [this](const QString &Caption, const QString &Text) {
        if (FRunView)
            return false;
        return kls::messageBox(Text, Caption, kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0, this)
            == kls::MsgResult::Yes;
    };
    page->OnError = [this](const QString &Caption, const QString &Text) {
        if (FRunView)
            FRunView->AddLog(Caption + QStringLiteral(": ") + Text);
        else
            kls::messageBox(Text, Caption, kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
    };
    page->SetPages([this] {
        std::vector<TTrackProcessorBatchElement *> pages;
        for (int i = 0; i < Count(); ++i)
            pages.push_back(Page(i));
        return pages;
    });
    page->Bind(this, FTexts.get(), FileName, SessionID, FCfg);
    if (!FileName.isEmpty() && !page->FileLoadOk()) {
        kls::messageBox(FileName + QStringLiteral("\n\n") + page->FileInfo(), Text(QStringLiteral("Error")),
                        kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        delete page;
        return nullptr;
    }
    page->setAutoFillBackground(true);
    SettingsPanel->layout()->addWidget(page);
    return page;
}

int TTrackProcessorBatchWizard::AddFile(const QString &FileName, int Offset, int InsertAt)
{
    TTrackProcessorBatchElement *page = CreatePage(NewSessionID(), FileName);
    if (!page)
        return -1;
    const int at = InsertAt >= 0 ? std::min(InsertAt + Offset, Count()) : Count();
    AppendEntry(page, at, true);
    return at;
}

void TTrackProcessorBatchWizard::ClearList()
{
    ShowPage(nullptr);
    const QSignalBlocker quiet(cbBatchList);
    while (cbBatchList->count() > 0) {
        TTrackProcessorBatchElement *page = Page(0);
        delete cbBatchList->takeItem(0);
        if (page) {
            page->StopActivity(true);
            delete page;
        }
    }
}

void TTrackProcessorBatchWizard::UpdateControls()
{
    const bool r = FRunView != nullptr;
    const int n = Count();
    const int s = Selected();
    cbBatchList->setEnabled(!r);
    BtnAdd->setEnabled(!r);
    BtnUp->setEnabled(n > 1 && !r && s >= 0);
    BtnDown->setEnabled(n > 1 && !r && s >= 0);
    for (QPushButton *b : {BtnClear, BtnDelete, BtnSelectAll, BtnSelectNone, BtnSave, BtnTrackScan, BtnProcess,
                           BtnPreview})
        b->setEnabled(n > 0 && !r);
    BtnInsert->setEnabled(n > 0 && !r && s >= 0);
}

void TTrackProcessorBatchWizard::cbBatchListClick()
{
    UpdateControls();
    if (FRunView)
        return;
    ShowPage(Page(Selected()));
}

bool TTrackProcessorBatchWizard::cbBatchListKeyDown(int Key, Qt::KeyboardModifiers Modifiers)
{
    const bool shift = Modifiers & Qt::ShiftModifier;
    if (shift && Key == Qt::Key_Up)
        BtnUpClick();
    else if (shift && Key == Qt::Key_Down)
        BtnDownClick();
    else if (Key == Qt::Key_Insert)
        BtnInsertClick();
    else if (Key == Qt::Key_Delete)
        BtnDeleteClick();
    else
        return false;
    return true;
}

bool TTrackProcessorBatchWizard::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == cbBatchList && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (cbBatchListKeyDown(key->key(), key->modifiers()))
            return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TTrackProcessorBatchWizard::BtnUpClick()
{
    const int s = Selected();
    if (s <= 0 || FRunView)
        return;
    const QSignalBlocker quiet(cbBatchList);
    cbBatchList->insertItem(s - 1, cbBatchList->takeItem(s));
    cbBatchList->setCurrentRow(s - 1);
    UpdateControls();
}

void TTrackProcessorBatchWizard::BtnDownClick()
{
    const int s = Selected();
    if (s < 0 || s >= Count() - 1 || FRunView)
        return;
    const QSignalBlocker quiet(cbBatchList);
    cbBatchList->insertItem(s + 1, cbBatchList->takeItem(s));
    cbBatchList->setCurrentRow(s + 1);
    UpdateControls();
}

void TTrackProcessorBatchWizard::BtnDeleteClick()
{
    const int s = Selected();
    if (s < 0 || FRunView)
        return;
    TTrackProcessorBatchElement *page = Page(s);
    {
        const QSignalBlocker quiet(cbBatchList);
        delete cbBatchList->takeItem(s);
        cbBatchList->setCurrentRow(std::min(s, Count() - 1));
    }
    cbBatchListClick();
    if (FShownPage == page)
        ShowPage(nullptr);
    if (page) {
        page->StopActivity(true);
        delete page;
    }
}

void TTrackProcessorBatchWizard::BtnClearClick()
{
    if (FRunView)
        return;
    ClearList();
    UpdateControls();
}

void TTrackProcessorBatchWizard::BtnSelectAllClick()
{
    for (int i = 0; i < Count(); ++i)
        SetTicked(i, true);
}

void TTrackProcessorBatchWizard::BtnSelectNoneClick()
{
    for (int i = 0; i < Count(); ++i)
        SetTicked(i, false);
}

void TTrackProcessorBatchWizard::BtnInsertClick()
{
    AddTag = Selected();
    BtnAddClick();
    AddTag = -1;
}

void TTrackProcessorBatchWizard::BtnAddClick()
{
    if (!FCfg || FRunView)
        return;
    QString filter = FCfg->OpenFilter;
    if (!filter.isEmpty()) {
        const QStringList parts = filter.split(QLatin1Char('|'));
        // Each pattern once: the program's list may have its own "all" entry.
        QStringList all;
        for (int i = 1; i < parts.size(); i += 2)
            for (const QString &pattern : parts[i].split(QLatin1Char(';'), Qt::SkipEmptyParts))
                if (!all.contains(pattern.trimmed()))
                    all << pattern.trimmed();
        filter = Text(QStringLiteral("AllSupportedAudioFormats")) + QLatin1Char('|') + all.join(QLatin1Char(';'))
               + QLatin1Char('|') + filter.trimmed();
    }
    TWavOpenDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.SetLanguage(GetProgramLanguage());
    dialog.SetOnLoadFromThread([](QObject *, const QString &FileName, TWavLoad *&Loader) {
        Loader = OpenDialogLoadFromThread(FileName);
    });
    dialog.SetAutoPlay(FCfg->AutoPlay);
    dialog.SetDevNr(FCfg->PlaybackDevice);
    dialog.SetAudioDriverMode(FCfg->DriverMode);
    dialog.ClearUserPaths();
    const std::pair<QString, const char *> paths[] = {{FCfg->LoadPath, "SynonymLoadPath"},
                                                      {FCfg->SavePath, "SynonymSavePath"},
                                                      {FCfg->RecorderPath, "SynonymRecorderPath"},
                                                      {FCfg->FilesFolder, "SynonymLastPath"}};
    for (const auto &[path, key] : paths)
        if (!path.isEmpty())
            dialog.AddUserPath(path, Text(QLatin1String(key)));
    QStringList history;
    QString unused;
    ReadDialogPath(QStringLiteral("TrkProFiles"), &history, unused);
    dialog.PathHistory() = history;
    dialog.SetPathHistoryAutoUpdate(true);
    dialog.SetPathHistorySize(10);
    dialog.SetOptions(TFileDialogEx::ofAllowMultiSelect | TFileDialogEx::ofFileMustExist
                      | TFileDialogEx::ofPathMustExist);
    if (!filter.isEmpty()) {
        dialog.SetFilter(QtFilter(filter));
        dialog.SetFilterIndex(1);
    }
    // Where this window's add dialog was last; the first time, the load folder.
    dialog.SetInitialDir(!FAddDialogFileName.isEmpty() ? QFileInfo(FAddDialogFileName).path()
                                                       : QFileInfo(FCfg->LoadPath).path());
    dialog.SetFileName(filter.isEmpty() ? QStringLiteral("*.*") : QString());
    const bool chosen = dialog.Execute();
    FCfg->AutoPlay = dialog.AutoPlay();
    if (!chosen)
        return;
    FAddDialogFileName = dialog.FileName();
    FCfg->FilesFolder = QFileInfo(dialog.FileName()).absolutePath();
    WriteDialogPath(QStringLiteral("TrkProFiles"), dialog.FileName(), &dialog.PathHistory());
    int last = -1;
    const QStringList files = dialog.Files();
    for (int i = 0; i < files.size(); ++i)
        last = AddFile(files[i], i, AddTag);
    // The last file's entry, or none when that one could not be added.
    Select(last);
}

TWavLoad *TTrackProcessorBatchWizard::OpenDialogLoadFromThread(const QString &FileName)
{
    QObject owner;
    TWav probe;
    InitWav(probe, FileName, 44100, 16, true, TWavFileType::Riff, TWavFileFormat::PCM, false);
    TWavLoad *loader = nullptr;
    if (OpenAudioFileByExtension(&owner, FileName, probe, loader) != oaOpened || !loader) {
        delete loader;
        return nullptr;
    }
    loader->setParent(nullptr);
    return loader;
}

void TTrackProcessorBatchWizard::OpenForLoad()
{
    LoadTimer->start();
    show();
}

void TTrackProcessorBatchWizard::LoadTimerTimer()
{
    LoadTimer->stop();
    LoadSession(QString());
}

void TTrackProcessorBatchWizard::BtnSaveClick()
{
    SaveSession();
}

// ---- the window ------------------------------------------------------------------------------------

QPoint TTrackProcessorBatchWizard::CentreWindow()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return pos();
    const QRect area = screen->availableGeometry();
    int left = area.left() + area.width() / 2 - (width() + 230) / 2;
    left = std::min(left, area.left() + area.width() - width());
    int top = area.top() + area.height() / 2 - (height() + 210) / 2 + 210;
    top = std::min(top, area.top() + area.height() - height());
    const QPoint at(std::max(left, 0), std::max(top, 0));
    move(at);
    return at;
}

void TTrackProcessorBatchWizard::ResetWindowLayout()
{
    if (FCfg && FCfg->Ini)
        FCfg->Ini->EraseSection(BatchWindowSection(*FCfg));
    // The page places its floating windows beside the window next. Where
    // the window is there already, the centring's report comes as no move
    // for them to follow; where it gets there only later, they are placed
    // again then.
    const QPoint at = CentreWindow();
    if (pos() == at)
        FLastPos = at;
    else
        FLayoutMovePending = true;
}

void TTrackProcessorBatchWizard::SaveWindowRect()
{
    if (!FCfg || !FCfg->Ini || !isVisible() || isMinimized() || isMaximized())
        return;
    const QRect g = geometry();
    WriteIniRect(*FCfg->Ini, BatchWindowSection(*FCfg), QStringLiteral("Wizard"),
                 TCfgRect{g.left(), g.top(), g.right() + 1, g.bottom() + 1});
}

void TTrackProcessorBatchWizard::FormShow()
{
    if (FCfg)
        if (auto *main = qobject_cast<QWidget *>(FCfg->MainWindow)) {
            FMainWindowState = main->windowState();
            main->setWindowState(main->windowState() | Qt::WindowMinimized);
        }
    BtnAdd->setFocus();
    UpdateControls();
    if (FCfg && FCfg->Ini) {
        TCfgRect r;
        ReadIniRect(*FCfg->Ini, BatchWindowSection(*FCfg), QStringLiteral("Wizard"), r);
        if (r.Right - r.Left > 30 && r.Bottom - r.Top > 30)
            move(r.Left, r.Top);
    }
    FLastPos = pos();
    ZOrderTimer->start();
}

void TTrackProcessorBatchWizard::FormClose()
{
    SaveWindowRect();
    ZOrderTimer->stop();
    if (FCfg)
        if (auto *main = qobject_cast<QWidget *>(FCfg->MainWindow))
            main->setWindowState(FMainWindowState);
    if (FCfg && FCfg->OnClose && !FCloseHeldBack)
        FCfg->OnClose(this);
}

bool TTrackProcessorBatchWizard::FormCloseQuery()
{
    for (int i = 0; i < Count(); ++i)
        Page(i)->StopActivity(true);
    return true;
}

void TTrackProcessorBatchWizard::closeEvent(QCloseEvent *Event)
{
    if (FClosing) {
        Event->accept();
        return;
    }
    if (!ShuttingDown && !FormCloseQuery()) {
        Event->ignore();
        return;
    }
    FClosing = true;
    Event->accept();
    QWidget::closeEvent(Event);
    FormClose();
}

void TTrackProcessorBatchWizard::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    // Shown by the program (not restored from the task bar): however it
    // was opened, new or for a session.
    if (!Event->spontaneous())
        FormShow();
}

void TTrackProcessorBatchWizard::moveEvent(QMoveEvent *Event)
{
    QWidget::moveEvent(Event);
    const QPoint now = pos();
    const QPoint d = now - FLastPos;
    FLastPos = now;
    FMovedSinceRect = true;
    if (FLayoutMovePending && !d.isNull()) {
        FLayoutMovePending = false;
        QTimer::singleShot(0, this, [this] {
            if (FShownPage)
                FShownPage->PlaceFloatingWindows();
        });
        return;
    }
    // The floating windows of the shown page follow, once the move is done.
    if (!d.isNull())
        QTimer::singleShot(0, this, [this, d] {
            if (FShownPage)
                FShownPage->MoveFloatingWindows(d.x(), d.y());
        });
}

void TTrackProcessorBatchWizard::ZOrderTimerTimer()
{
    if (FMovedSinceRect) {
        FMovedSinceRect = false;
        FRectPending = true;
    } else if (FRectPending) {
        FRectPending = false;
        SaveWindowRect();
    }
    // The group from the bottom up: main window, wizard, the shown page's
    // assistant, zoom and scan windows.
    QList<QWidget *> group;
    if (FCfg)
        if (auto *main = qobject_cast<QWidget *>(FCfg->MainWindow); main && main->isVisible())
            group << main;
    group << this;
    if (FShownPage)
        for (QWidget *w : {FShownPage->TrackAssistantWindow(), FShownPage->ZoomWindow(), FShownPage->ScanWindow()})
            if (w && w->isVisible())
                group << w;
    for (int i = group.size() - 2; i >= 0; --i)
        group[i]->stackUnder(group[i + 1]);
}

void TTrackProcessorBatchWizard::BtnHelpClick()
{
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QApplication::postEvent(this, new QKeyEvent(type, Qt::Key_F1, Qt::NoModifier));
}

void TTrackProcessorBatchWizard::CloseTimerTimer()
{
    CloseTimer->stop();
    // The close hook may free this window: it runs once the close is over.
    const bool wasClosed = FClosing;
    FCloseHeldBack = true;
    const bool closed = close();
    FCloseHeldBack = false;
    if (closed && !wasClosed && FCfg && FCfg->OnClose)
        FCfg->OnClose(this);
}

namespace {

// A file page as the preview plays it.
class TPagePreviewFile : public TTrackProcessorBatchPreviewFile {
public:
    explicit TPagePreviewFile(TTrackProcessorBatchElement *Page) : FPage(Page) { FPage->CopyMarksToTracks(); }
    QString DisplayName() const override { return QFileInfo(FPage->FileName()).fileName(); }
    TTrackProcessorBatchWaveFormData *WaveFormData() override { return FPage->WaveFormData(); }
    double SpeedRatio() const override { return FPage->SpeedRatio(); }
    int TrackCount() const override { return FPage->NumTracks(); }
    int32_t TrackStart(int Index) const override { return Data(Index).Start; }
    int32_t TrackStop(int Index) const override { return Data(Index).Stop; }
    QString TrackFileName(int Index) const override { return FPage->File().Track(Index)->FileName(); }
    void Release() override
    {
        FPage->StopActivity(true);
        FPage->FreeIdleLoader();
    }
    bool Reopen() override { return FPage->ReopenFile(); }

private:
    const TTrackProcessorTrackData &Data(int Index) const { return FPage->File().Track(Index)->TrackData(); }
    TTrackProcessorBatchElement *FPage;
};

} // namespace

void TTrackProcessorBatchWizard::BtnPreviewClick()
{
    if (!CheckScanModesSet() || !CheckTracksDefined())
        return;
    std::vector<std::unique_ptr<TPagePreviewFile>> files;
    std::vector<TTrackProcessorBatchPreviewFile *> list;
    for (int i = 0; i < Count(); ++i)
        if (Ticked(i)) {
            files.push_back(std::make_unique<TPagePreviewFile>(Page(i)));
            list.push_back(files.back().get());
        }
    TTrackProcessorBatchPreviewForm preview(this);
    preview.Bind(FTexts.get(), FCfg, list);
    preview.adjustSize();
    const QPoint button = BtnPreview->mapToGlobal(QPoint(BtnPreview->width() / 2, 0));
    preview.move(std::max(0, button.x() - preview.width() / 2), std::max(0, button.y() - 10 - preview.height()));
    if (OnPreview)
        OnPreview(preview);
    else
        preview.exec();
    if (TTrackProcessorBatchElement *page = Page(Selected()))
        page->ReopenFile();
}

void TTrackProcessorBatchWizard::BtnProcessClick()
{
    if (FRunView)
        return;
    if (!CheckScanModesSet() || !CheckTargetFoldersExist() || !CheckDuplicateTargetNames() || !ConfirmOverwrite())
        return;
    QueryUnscannedFiles();
}

void TTrackProcessorBatchWizard::BtnTrackScanClick()
{
    if (FRunView)
        return;
    if (CheckScanModesSet())
        StartBatch(true, false);
}

// ---- the run ---------------------------------------------------------------------------------------------

namespace {

int NextTicked(const TTrackProcessorBatchWizard &Wizard, int After)
{
    for (int i = After + 1; i < Wizard.Count(); ++i)
        if (Wizard.Ticked(i))
            return i;
    return -1;
}

} // namespace

void TTrackProcessorBatchWizard::StartBatch(bool Scan, bool Process)
{
    CancelRequested = false;
    const BatchRun::TPasses passes = BatchRun::PassesFor(Scan, Process);
    ScanOnly = passes.ScanOnly;
    SelectedCount = 0;
    for (int i = 0; i < Count(); ++i)
        SelectedCount += Ticked(i) ? 1 : 0;
    if (SelectedCount == 0) {
        kls::messageBox(Text(QStringLiteral("MsgBoxNoFilesSelected")), Text(QStringLiteral("Information")),
                        kls::MsgButtons::Ok, kls::MsgIcon::Information, 0, this);
        return;
    }
    if (FCfg && FCfg->OnBatchStart)
        FCfg->OnBatchStart(this);
    FPageBeforeRun = FShownPage;
    ShowPage(nullptr);
    FirstPass = passes.First;
    LastPass = passes.Last;
    Pass = FirstPass;
    FRunView = new TTrackProcessorBatchProcessForm(SettingsPanel);
    FRunView->Bind(FTexts.get(), FCfg);
    FRunView->OnFileDone = [this](QObject *) { BatchFileDone(); };
    SettingsPanel->layout()->addWidget(FRunView);
    FRunView->show();
    FRunView->ClearLog();
    SettingsLabel->setText(Text(QStringLiteral("ProcessCaption")));
    UpdateControls();
    FilesDone = 0;
    ScheduleFile(NextTicked(*this, -1));
}

void TTrackProcessorBatchWizard::ScheduleFile(int Index)
{
    FScheduled = Index;
    {
        const QSignalBlocker quiet(cbBatchList);
        cbBatchList->setCurrentRow(Index);
    }
    FScheduleTimer->start();
}

void TTrackProcessorBatchWizard::StartScheduledFile()
{
    FScheduleTimer->stop();
    TTrackProcessorBatchElement *page = Page(FScheduled);
    if (!FRunView || !page)
        return;
    FRunView->StartFile(page, Pass, (LastPass - FirstPass + 1) * SelectedCount, FilesDone);
}

void TTrackProcessorBatchWizard::BatchFileDone()
{
    if (!FRunView)
        return;
    ++FilesDone;
    FRunView->ReleaseFile();
    const int next = NextTicked(*this, FScheduled);
    if (!CancelRequested && next >= 0) {
        ScheduleFile(next);
        return;
    }
    if (!CancelRequested && Pass < LastPass) {
        ++Pass;
        ScheduleFile(NextTicked(*this, -1));
        return;
    }
    FRunView->LogFinished();
    // A cancelled run counts down too: whoever cancelled it is there to
    // cancel the count-down as well.
    if (!cbShutDown->isChecked() || ScanOnly) {
        // Over the run buttons: from the track-scan button's top left to
        // Cancel's right edge and the start button's bottom edge.
        const QRect scan = BtnTrackScan->geometry();
        const QRect area(scan.topLeft(), QPoint(BtnCancel->geometry().right(), BtnProcess->geometry().bottom()));
        EndOfProcessPanel->setGeometry(QRect(ButtonPanel->mapTo(this, area.topLeft()), area.size()));
        BtnEndOfProcess->adjustSize();
        const QSize ok = BtnEndOfProcess->size();
        BtnEndOfProcess->move((area.width() - ok.width()) / 2, area.height() - 10 - ok.height());
        EndOfProcessLabel->setGeometry(4, 2, area.width() - 8, BtnEndOfProcess->y() - 4);
        EndOfProcessPanel->show();
        EndOfProcessPanel->raise();
        BtnEndOfProcess->setFocus();
        if (FCfg && FCfg->OnBatchEnd)
            FCfg->OnBatchEnd(this);
        if (FCfg && FCfg->EndSignal)
            PlayEndSignal();
        return;
    }
    EndRunView(true);
    if (FCfg && FCfg->OnBatchEnd)
        FCfg->OnBatchEnd(this);
    StartShutdownCountdown();
}

bool TTrackProcessorBatchWizard::EndPanelShown() const
{
    return EndOfProcessPanel->isVisible();
}

void TTrackProcessorBatchWizard::BtnEndOfProcessClick()
{
    if (FRunView)
        EndOfProcessTimer->start();
}

void TTrackProcessorBatchWizard::EndOfProcessTimerTimer()
{
    EndOfProcessTimer->stop();
    EndOfProcessPanel->hide();
    EndRunView(false);
    if (!isVisible())
        return;
    QPushButton *focus = ScanOnly ? BtnTrackScan : BtnProcess;
    if (focus->isEnabled())
        focus->setFocus();
}

void TTrackProcessorBatchWizard::EndRunView(bool AllowShutdown)
{
    (void)AllowShutdown;
    SettingsLabel->setText(Text(QStringLiteral("SettingsForSelectedFile")));
    if (!FRunView)
        return;
    TTrackProcessorBatchProcessForm *view = FRunView;
    FRunView = nullptr;
    view->ReleaseFile();
    view->hide();
    // It may be deep in its own handler now.
    view->deleteLater();
    const int index = FPageBeforeRun ? [this] {
        for (int i = 0; i < Count(); ++i)
            if (Page(i) == FPageBeforeRun)
                return i;
        return -1;
    }()
                                     : -1;
    {
        const QSignalBlocker quiet(cbBatchList);
        cbBatchList->setCurrentRow(index);
    }
    ShowPage(index >= 0 ? FPageBeforeRun : nullptr);
    FPageBeforeRun = nullptr;
    UpdateControls();
}

void TTrackProcessorBatchWizard::BtnCancelClick()
{
    if (FRunView && !EndPanelShown()) {
        CancelRequested = true;
        FRunView->CancelFile();
        return;
    }
    if (FRunView)
        return;
    CloseTimer->start();
}

// ---- the shutdown count-down --------------------------------------------------------------------------

void TTrackProcessorBatchWizard::StartShutdownCountdown()
{
    ShutdownCount = ShutdownSeconds;
    ShutdownLabel->setText(QString::number(ShutdownCount));
    SettingsPanel->hide();
    ShutDownPanel->show();
    FCountdownCancelled = false;
    FCountdownRunning = true;
    // The count-down runs from the message loop, not inside the last file's handlers.
    ShutdownTimer->start();
}

void TTrackProcessorBatchWizard::ShutdownTimerTimer()
{
    ShutdownTimer->stop();
    // The seconds on the program's clock; the window stays answerable in
    // between. The timer's first second is the first of the count: the
    // computer goes off ShutdownSeconds after the count-down showed.
    const bool asked = RunShutdownCountdown(
        ShutdownSeconds - 1,
        [this](int Left) {
            ShutdownCount = Left;
            ShutdownLabel->setText(QString::number(Left));
            QApplication::processEvents();
        },
        [this] {
            QApplication::processEvents();
            return FCountdownCancelled;
        },
        [this] {
            ShutdownCount = 0;
            ShuttingDown = true;
        });
    FCountdownRunning = false;
    (void)asked;
}

bool TTrackProcessorBatchWizard::ShutdownCountdownRunning() const
{
    return FCountdownRunning;
}

void TTrackProcessorBatchWizard::BtnCancelShutdownClick()
{
    FCountdownCancelled = true;
    ShutdownTimer->stop();
    ShutDownPanel->hide();
    SettingsPanel->show();
}
