/*
 * Runs the track processor window, which sits on a wave editor's document and walks its user
 * through hidden tab pages from scanning a recording to processing its tracks. Construction builds
 * the plain pages first, then the page helpers that work on them, and the session pages last.
 * StartSession clears the state, loads the stored options into the session and the controls, then
 * opens the batch wizard or lets a timer press Next. Track records count from 1 and take their
 * ranges from the editor's marks, with a link flag that stops the two sides from answering each
 * other. Closing is refused while work runs and retried from a timer; once agreed, the editor gets
 * its title and editing back before the window is freed.
 */
#include "trackproc/forms/KlsTrackProcessorForm.h"

#include "trackproc/forms/KlsTrackProcessorBatchLookupLink.h"
#include "trackproc/forms/KlsTrackProcessorFilterPage.h"
#include "trackproc/forms/KlsTrackProcessorPreprocessPage.h"
#include "trackproc/forms/KlsTrackProcessorCDBurnPage.h"
#include "trackproc/forms/KlsTrackProcessorProcessPage.h"
#include "trackproc/forms/KlsTrackProcessorOutputPage.h"
#include "trackproc/forms/KlsTrackProcessorSessionFiles.h"
#include "trackproc/forms/KlsTrackProcessorSessionListPage.h"
#include "trackproc/forms/KlsTrackProcessorSongInfoPage.h"
#include "trackproc/core/KlsTrackProcessorCDSource.h"
#include "trackproc/core/KlsTrackProcessorImportCD.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "trackproc/core/KlsTrackProcessorPreprocess.h"
#include "trackproc/core/KlsTrackProcessorScan.h"

#include "editor/forms/WavEditor.h"
#include "editor/core/EditorTrackList.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsShutdownComputer.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/ui/ChkMsgBox.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by the tp page constants, so the order here must match theirs. A name does triple duty:
// object name of the page, stem of its scroll area's name and key of its text.
const char *const PageNames[tpPageCount] = {
    "TabWelcome", "TabUser",       "TabScan",         "TabTrack",          "TabParams",
    "TabPreProcessing", "TabTarget", "TabSongInfo",   "TabPrepare",        "TabReadyForStart",
    "TabProcess", "TabDone",       "TabSessionList",  "TabSessionListInfo", "TabBatchWizard"};

TVclxButton *makeButton(QWidget *Parent, const char *Name)
{
    auto *b = new TVclxButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->setMinimumHeight(26);
    return b;
}

// The range goes in before the value, and no OnChange handler is attached yet, so the starting
// value is not taken for a user's change.
TVclxSpinEdit *makeSpin(QWidget *Parent, const char *Name, int Min, int Max, int Value)
{
    auto *s = new TVclxSpinEdit(Parent);
    s->setObjectName(QLatin1String(Name));
    s->SetMinValue(Min);
    s->SetMaxValue(Max);
    s->SetValue(Value);
    return s;
}

// Expects the bare button constant: a value with an icon flag mixed in matches no case and ends as
// a lone OK button. That is why ShowMessage takes the icon as an argument of its own.
kls::MsgButtons msgButtons(int Buttons)
{
    switch (Buttons) {
    case BoxOkCancel: return kls::MsgButtons::OkCancel;
    case BoxAbortRetryIgnore: return kls::MsgButtons::AbortRetryIgnore;
    case BoxYesNoCancel: return kls::MsgButtons::YesNoCancel;
    case BoxYesNo: return kls::MsgButtons::YesNo;
    case BoxRetryCancel: return kls::MsgButtons::RetryCancel;
    default: return kls::MsgButtons::Ok;
    }
}

} // namespace

// ---- creation ------------------------------------------------------------------------------------

TTrackProcessorForm::TTrackProcessorForm(TWavEditor *Editor, QWidget *Page)
    : QWidget(Page), FEditor(Editor)
{
    setObjectName(QStringLiteral("TrackProcessorForm"));
    FormCreate();
    InstallBatchLookupLink();
}

// Defined here, after the includes, because destroying smart pointer members such as FCDInfo needs
// the complete type they point to.
TTrackProcessorForm::~TTrackProcessorForm() = default;

QString TTrackProcessorForm::Text(const QString &Key) const
{
    return Texts->GetText(Key);
}

// The tab added is the scroll area, while FPages keeps the inner widget that layouts are put on.
// addTab appends, and pages are later chosen with setCurrentIndex(tp...), so the calls must come
// in ascending order of Index, starting at 0.
QWidget *TTrackProcessorForm::MakePage(int Index, const char *Name)
{
    // A page scrolls where the window is lower or narrower than its
    // controls need: nothing is squeezed, and the buttons below the pages
    // stay in sight.
    auto *scroll = new QScrollArea(pgc);
    scroll->setObjectName(QLatin1String(Name) + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *page = new QWidget(scroll);
    page->setObjectName(QLatin1String(Name));
    scroll->setWidget(page);
    pgc->addTab(scroll, Text(QLatin1String(Name)));
    FPages[size_t(Index)] = page;
    return page;
}

void TTrackProcessorForm::FormCreate()
{
    // The texts come first: the pages and buttons below ask for their captions while they are
    // being made.
    Texts = new TTxtRscAdapter(this);
    Texts->SetLanguage(GetProgramLanguage());
    Texts->SetFileName(ProgramFolder() + QLatin1String(TrackProcessorTextFile));
    // Entry 0 is a placeholder, so that Tracks[i] is track number i as shown and as the editor
    // counts its marks. Loops over the tracks start at 1.
    Tracks.resize(1);

    auto *column = new QVBoxLayout(this);
    auto *top = new QHBoxLayout();
    LTopLabel = new QLabel(this);
    LTopLabel->setObjectName(QStringLiteral("LTopLabel"));
    QFont bold = LTopLabel->font();
    bold.setBold(true);
    LTopLabel->setFont(bold);
    MTopLabel = new QLabel(this);
    MTopLabel->setObjectName(QStringLiteral("MTopLabel"));
    RTopLabel = new QLabel(this);
    RTopLabel->setObjectName(QStringLiteral("RTopLabel"));
    top->addWidget(LTopLabel);
    top->addWidget(MTopLabel, 1);
    top->addWidget(RTopLabel);
    column->addLayout(top);

    pgc = new QTabWidget(this);
    pgc->setObjectName(QStringLiteral("pgc"));
    // Without the tab bar the user cannot jump between pages; changes go through the buttons and
    // the code.
    pgc->tabBar()->hide();
    // Sized before the loop, as MakePage stores its page by index and does not grow the list.
    FPages.assign(tpPageCount, nullptr);
    for (int i = 0; i < tpPageCount; ++i)
        MakePage(i, PageNames[i]);
    for (QWidget *p : FPages)
        p->setProperty("Tag", 0);
    column->addWidget(pgc, 1);

    // The pages that later work fills keep their name and their place in
    // the walk.
    for (int i : {int(tpUser), int(tpPreProcessing), int(tpTarget), int(tpSongInfo), int(tpPrepare),
                  int(tpReadyForStart), int(tpDone), int(tpSessionListInfo), int(tpBatchWizard)}) {
        auto *l = new QVBoxLayout(FPages[size_t(i)]);
        auto *caption = new QLabel(Text(QLatin1String(PageNames[i])), FPages[size_t(i)]);
        caption->setObjectName(QLatin1String(PageNames[i]) + QStringLiteral("Caption"));
        l->addWidget(caption);
        l->addStretch();
    }
    {
        auto *l = new QVBoxLayout(FPages[tpWelcome]);
        StatusMemo = new QPlainTextEdit(FPages[tpWelcome]);
        StatusMemo->setObjectName(QStringLiteral("StatusMemo"));
        StatusMemo->setReadOnly(true);
        l->addWidget(StatusMemo);
    }
    {
        // The session list keeps its own keys: nothing of the track list's.
        auto *l = new QVBoxLayout(FPages[tpSessionList]);
        auto *list = new QListWidget(FPages[tpSessionList]);
        list->setObjectName(QStringLiteral("lbxSessionList"));
        l->addWidget(list);
    }
    BuildScanPage();
    BuildTrackPage();
    BuildParamsPage();
    BuildProcessPage();
    // The helpers are handed this window and therefore come after the pages built above. The
    // process page also takes the pre-processing page, which fixes the order of those two.
    FilterPage = new TTrackProcessorFilterPage(*this);
    PreprocessPage = new TTrackProcessorPreprocessPage(*this);
    ProcessPage = new TTrackProcessorProcessPage(*this, PreprocessPage);
    CDBurnPage = new TTrackProcessorCDBurnPage(*this);

    HelpMemo = new QPlainTextEdit(this);
    HelpMemo->setObjectName(QStringLiteral("HelpMemo"));
    HelpMemo->setReadOnly(true);
    HelpMemo->setMaximumHeight(70);
    column->addWidget(HelpMemo);

    auto *buttons = new QHBoxLayout();
    BtnCancel = makeButton(this, "BtnCancel");
    BtnCancel->SetCaption(Text(QStringLiteral("BtnCancel")));
    BtnPrev = makeButton(this, "BtnPrev");
    BtnPrev->SetCaption(Text(QStringLiteral("BtnPrev")));
    BtnNext = makeButton(this, "BtnNext");
    BtnNext->SetCaption(Text(QStringLiteral("BtnNext")));
    // Measured after the captions are set. A caption 60 pixels wide gives the minimum of 100, one
    // of 90 pixels gives 114.
    for (TVclxButton *b : {BtnCancel, BtnPrev, BtnNext})
        b->setMinimumWidth(std::max(100, b->fontMetrics().horizontalAdvance(b->Caption()) + 24));
    buttons->addWidget(BtnCancel);
    buttons->addStretch();
    buttons->addWidget(BtnPrev);
    buttons->addWidget(BtnNext);
    column->addLayout(buttons);
    ProcessPage->BuildHelpButtons();
    BtnPrev->OnClick = [this](QObject *) { BtnPrevClick(); };
    BtnNext->OnClick = [this](QObject *) { BtnNextClick(); };
    BtnCancel->OnClick = [this](QObject *) { BtnCancelClick(); };

    // Presses Next once, 10 ms after it is started, so the first step of a session runs from the
    // event loop when StartSession has already returned.
    PostBtnNextTimer = new QTimer(this);
    PostBtnNextTimer->setSingleShot(true);
    PostBtnNextTimer->setInterval(10);
    connect(PostBtnNextTimer, &QTimer::timeout, this, [this] {
        BtnNext->setFocus();
        BtnNextClick();
    });
    // Gathers repaint requests: RequestScanViewPaint restarts this single shot, and the view is
    // painted when 110 ms have passed without a further request.
    PaintBoxPaintTimer = new QTimer(this);
    PaintBoxPaintTimer->setSingleShot(true);
    PaintBoxPaintTimer->setInterval(110);
    connect(PaintBoxPaintTimer, &QTimer::timeout, this, [this] {
        const TWav *doc = Doc();
        // The right channel's view is hidden only for a mono recording that has samples; without a
        // recording both views stay. eventFilter applies the same test when the panel is shown or
        // resized.
        RPaintBox->setVisible(!doc || doc->NumSamples <= 0 || doc->Stereo);
        LPaintBox->update();
        RPaintBox->update();
    });
    // Repeats, unlike the two timers above: a tick that finds the window busy just returns and the
    // next one looks again 100 ms later.
    WantCloseTimer = new QTimer(this);
    WantCloseTimer->setInterval(100);
    connect(WantCloseTimer, &QTimer::timeout, this, [this] {
        // The timer may fire from the running scan's own event loop: it waits
        // until the scan or run has really ended.
        if (IsBusy())
            return;
        // Stopped before Close, which may ask the user something. Left running, it would ask again
        // on the next tick after a refusal.
        WantCloseTimer->stop();
        Close();
    });
    // Polls the editor's peak work every 500 ms and repaints the scan view on each tick, the last
    // included. It also stops when FEditor is null, which is the state Close leaves behind.
    WaitForEndOfTogglePeaksTimer = new QTimer(this);
    WaitForEndOfTogglePeaksTimer->setInterval(500);
    connect(WaitForEndOfTogglePeaksTimer, &QTimer::timeout, this, [this] {
        if (!FEditor || FEditor->ProcessPeaks())
            WaitForEndOfTogglePeaksTimer->stop();
        RequestScanViewPaint();
    });
    BuildSessionPages();
    BuildBatchWizardPage();
    ClearTracks();
}

// The controls start from the options held at this moment. ApplyOptions fills them again at the
// start of a session, once the stored options have been read.
void TTrackProcessorForm::BuildScanPage()
{
    QWidget *page = FPages[tpScan];
    auto *grid = new QGridLayout(page);
    auto *left = new QVBoxLayout();
    BtnScan = makeButton(page, "BtnScan");
    BtnScan->SetCaption(Text(QStringLiteral("BtnScan")));
    BtnOnlyOneTrack = makeButton(page, "BtnOnlyOneTrack");
    BtnOnlyOneTrack->SetCaption(Text(QStringLiteral("BtnOnlyOneTrack")));
    BtnGotoEditor1 = makeButton(page, "BtnGotoEditor1");
    BtnGotoEditor1->SetCaption(Text(QStringLiteral("BtnGotoEditor")));
    for (TVclxButton *b : {BtnScan, BtnOnlyOneTrack, BtnGotoEditor1})
        left->addWidget(b);
    const TTrackProcessorOptions &o = TrackProcessorOptions();
    cbTriggerLevelAuto = new QCheckBox(Text(QStringLiteral("cbTriggerLevelAuto")), page);
    cbTriggerLevelAuto->setObjectName(QStringLiteral("cbTriggerLevelAuto"));
    cbTriggerLevelAuto->setChecked(o.ScanTriggerAuto);
    sedTrigger = makeSpin(page, "sedTrigger", -90, -5, o.ScanTriggerDB);
    sedMinTrackLen = makeSpin(page, "sedMinTrackLen", 1, 999, o.ScanMinTrackLen);
    sedPause = makeSpin(page, "sedPause", 500, 9999, o.ScanPause);
    sedPause->SetIncrement(100);
    // Each parameter beside its label: the page stays readable in a low
    // editor window.
    auto *rows = new QGridLayout();
    auto addRow = [&](const char *Key, QWidget *W) {
        auto *l = new QLabel(Text(QLatin1String(Key)), page);
        l->setObjectName(QLatin1String(Key));
        // Read once and before the label is added: adding the label already raises rowCount, and a
        // second reading would put the control one row below its label.
        const int row = rows->rowCount();
        rows->addWidget(l, row, 0);
        rows->addWidget(W, row, 1);
    };
    addRow("LabelTrigger", sedTrigger);
    rows->addWidget(cbTriggerLevelAuto, rows->rowCount(), 0, 1, 2);
    addRow("LabelMinTrackLen", sedMinTrackLen);
    addRow("LabelPause", sedPause);
    left->addLayout(rows);
    left->addStretch();
    grid->addLayout(left, 0, 0);

    ScanViewPanel = new QWidget(page);
    ScanViewPanel->setObjectName(QStringLiteral("ScanViewPanel"));
    auto *view = new QVBoxLayout(ScanViewPanel);
    view->setContentsMargins(0, 0, 0, 0);
    view->setSpacing(2);
    LPaintBox = new QWidget(ScanViewPanel);
    LPaintBox->setObjectName(QStringLiteral("LPaintBox"));
    RPaintBox = new QWidget(ScanViewPanel);
    RPaintBox->setObjectName(QStringLiteral("RPaintBox"));
    for (QWidget *b : {LPaintBox, RPaintBox}) {
        b->setMinimumHeight(40);
        // The two views are plain widgets with no paint code of their own; eventFilter catches
        // their paint events and calls PaintScanView.
        b->installEventFilter(this);
        view->addWidget(b, 1);
    }
    ScanViewPanel->installEventFilter(this);
    ScanGauge = new QProgressBar(ScanViewPanel);
    ScanGauge->setObjectName(QStringLiteral("ScanGauge"));
    ScanGauge->setRange(0, 100);
    ScanGauge->hide();
    view->addWidget(ScanGauge);
    grid->addWidget(ScanViewPanel, 0, 1);
    grid->setColumnStretch(1, 1);

    BtnScan->OnClick = [this](QObject *) { BtnScanClick(); };
    BtnOnlyOneTrack->OnClick = [this](QObject *) { BtnOnlyOneTrackClick(); };
    BtnGotoEditor1->OnClick = [this](QObject *) { BtnGotoEditor1Click(); };
    // clicked is emitted for the user's clicks but not for setChecked. Code that sets the box
    // therefore has to call the handler itself, as the next line and ApplyOptions do.
    connect(cbTriggerLevelAuto, &QCheckBox::clicked, this, [this] { cbTriggerLevelAutoClick(); });
    cbTriggerLevelAutoClick();
}

void TTrackProcessorForm::BuildTrackPage()
{
    QWidget *page = FPages[tpTrack];
    auto *row = new QHBoxLayout(page);
    lboxTrackList = new QListWidget(page);
    lboxTrackList->setObjectName(QStringLiteral("lboxTrackList"));
    lboxTrackList->setMinimumWidth(160);
    // Key releases in the list reach lboxTrackListKeyUp through eventFilter.
    lboxTrackList->installEventFilter(this);
    row->addWidget(lboxTrackList);
    TrackButtonPanel = new QWidget(page);
    TrackButtonPanel->setObjectName(QStringLiteral("TrackButtonPanel"));
    auto *buttons = new QVBoxLayout(TrackButtonPanel);
    BtnAdd = makeButton(TrackButtonPanel, "BtnAdd");
    BtnAdd->SetCaption(Text(QStringLiteral("BtnAdd")));
    BtnAdd->SetHint(Text(QStringLiteral("HintBtnAdd")));
    BtnTrackDelete = makeButton(TrackButtonPanel, "BtnTrackDelete");
    BtnTrackDelete->SetCaption(Text(QStringLiteral("BtnTrackDelete")));
    BtnClearList = makeButton(TrackButtonPanel, "BtnClearList");
    BtnClearList->SetCaption(Text(QStringLiteral("BtnClearList")));
    BtnGotoEditor2 = makeButton(TrackButtonPanel, "BtnGotoEditor2");
    BtnGotoEditor2->SetCaption(Text(QStringLiteral("BtnGotoEditor")));
    BtnPreview = makeButton(TrackButtonPanel, "BtnPreview");
    BtnPreview->SetCaption(Text(QStringLiteral("BtnPreview")));
    // Two passes: the first finds the widest caption, the second gives that width plus 24 pixels
    // to the five buttons, so the column lines up in whatever language the captions are.
    int width = 0;
    for (TVclxButton *b : {BtnAdd, BtnTrackDelete, BtnClearList, BtnGotoEditor2, BtnPreview})
        width = std::max(width, b->fontMetrics().horizontalAdvance(b->Caption()) + 24);
    for (TVclxButton *b : {BtnAdd, BtnTrackDelete, BtnClearList, BtnGotoEditor2, BtnPreview}) {
        b->setMinimumWidth(width);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    row->addWidget(TrackButtonPanel);
    row->setStretch(0, 1);

    // currentRowChanged also fires when code moves the row, not just on a click, so the handler
    // runs during a rebuild or a selection made by the program too.
    connect(lboxTrackList, &QListWidget::currentRowChanged, this, [this] { lboxTrackListClick(); });
    BtnTrackDelete->OnClick = [this](QObject *) { BtnTrackDeleteClick(); };
    BtnClearList->OnClick = [this](QObject *) { BtnClearListClick(); };
    BtnGotoEditor2->OnClick = [this](QObject *) { BtnGotoEditor2Click(); };
    BtnPreview->OnClick = [this](QObject *) { BtnPreviewClick(); };
    BtnAdd->OnClick = [this](QObject *) { BtnAddClick(); };
}

void TTrackProcessorForm::BuildParamsPage()
{
    QWidget *page = FPages[tpParams];
    auto *l = new QGridLayout(page);
    NoTracksSelectedLabel = new QLabel(Text(QStringLiteral("NoTracksSelectedLabel")), page);
    NoTracksSelectedLabel->setObjectName(QStringLiteral("NoTracksSelectedLabel"));
    auto *prefix = new QLabel(Text(QStringLiteral("LabelTrackPrefix")), page);
    prefix->setObjectName(QStringLiteral("LabelTrackPrefix"));
    // The stored prefix is passed to the constructor, ahead of the textChanged connection below,
    // so it does not run the change handler.
    edTrackPrefix = new QLineEdit(TrackProcessorOptions().TrackPrefix, page);
    edTrackPrefix->setObjectName(QStringLiteral("edTrackPrefix"));
    auto *start = new QLabel(Text(QStringLiteral("LabelTrackStartNr")), page);
    start->setObjectName(QStringLiteral("LabelTrackStartNr"));
    sedTrackStartNr = makeSpin(page, "sedTrackStartNr", 1, 99, 1);
    l->addWidget(NoTracksSelectedLabel, 0, 0, 1, 2);
    l->addWidget(prefix, 1, 0);
    l->addWidget(edTrackPrefix, 1, 1);
    l->addWidget(start, 2, 0);
    l->addWidget(sedTrackStartNr, 2, 1);
    l->setRowStretch(3, 1);
    connect(edTrackPrefix, &QLineEdit::textChanged, this, [this] { edTrackPrefixChange(); });
    // The track list is rebuilt because the start number has changed, and the session then counts
    // as modified. StartSession has to clear Modified after ApplyOptions for this reason.
    sedTrackStartNr->OnChange = [this](QObject *) {
        RebuildTrackList();
        MarkTracksChanged();
    };
}

void TTrackProcessorForm::BuildProcessPage()
{
    QWidget *page = FPages[tpProcess];
    auto *l = new QGridLayout(page);
    // Both spin edits begin with the range 1 to 1, the smallest one that is valid before there are
    // tracks.
    sedFromTrack = makeSpin(page, "sedFromTrack", 1, 1, 1);
    sedToTrack = makeSpin(page, "sedToTrack", 1, 1, 1);
    BtnStart = makeButton(page, "BtnStart");
    BtnStart->SetCaption(Text(QStringLiteral("BtnStart")));
    l->addWidget(sedFromTrack, 0, 0);
    l->addWidget(sedToTrack, 0, 1);
    l->addWidget(BtnStart, 1, 0, 1, 2);
    l->setRowStretch(2, 1);
    // The run itself is behind a hook; while none is set, a click does nothing.
    BtnStart->OnClick = [this](QObject *) {
        if (OnStartProcessing)
            OnStartProcessing();
    };
}

void TTrackProcessorForm::BuildSessionPages()
{
    // Built last: the pages chain their own checks onto the window's
    // buttons and spin edits.
    OutputPages = new TTrackProcessorOutputPages(*this);
    SongInfoPage = new TTrackProcessorSongInfoPage(*this);
    // The lambda reads OutputPages when it is called, not now, and so follows the output settings
    // as they are at that time.
    SongInfoPage->IsTagsSupported = [this] { return OutputPages->TagsSupported(); };
    SessionFiles = new TTrackProcessorSessionFiles(*this);
    // A loaded session changes the Session record behind the pages' backs; they have to show it
    // again or their controls would keep the former values.
    SessionFiles->OnSessionLoaded = [this] {
        OutputPages->ShowSession();
        SongInfoPage->ShowSongInfo();
        if (CDBurnPage)
            CDBurnPage->ShowSession();
    };
    SessionListPage = new TTrackProcessorSessionListPage(*this);
    // QuerySaveSession calls this hook on a Yes. Its false, for a save that did not happen, keeps
    // the window from going on.
    OnSaveSession = [this] { return SessionFiles->SaveSession(); };
}

// Null without an editor and from the moment Close lets go of it. Callers test the result, and the
// sample count as well, since a document can be there with no recording in it.
TWav *TTrackProcessorForm::Doc() const
{
    return FEditor ? FEditor->Wav : nullptr;
}

// Icon 2 is a question and 3 a warning; other values show the error icon. The answer comes back as
// the int of a kls::MsgResult, which is what callers compare with.
int TTrackProcessorForm::ShowMessage(const QString &Message, int Buttons, int Icon)
{
    const kls::MsgIcon icon = Icon == 2 ? kls::MsgIcon::Question : Icon == 3 ? kls::MsgIcon::Warning : kls::MsgIcon::Error;
    // Icon 1 adds the word for an error to the title. StartSession leaves the title empty outside
    // a CD import, and trimmed() then removes the leading blank.
    const QString caption = Icon == 1 ? (windowTitle() + QLatin1Char(' ') + Text(QStringLiteral("Error"))).trimmed()
                                      : windowTitle();
    return int(kls::messageBox(Message, caption, msgButtons(Buttons), icon, 0, this));
}

// ---- what the editor asks ------------------------------------------------------------------------

void TTrackProcessorForm::NotifyTrackPage()
{
    // The editor lets the marks be edited while the track list shows.
    if (FEditor)
        FEditor->TrackProcessorEditEnable(PageActive(tpTrack));
}

void TTrackProcessorForm::FocusNextButton()
{
    if (PageActive(tpTrack))
        BtnNext->setFocus();
}

// The editor reports a new current mark, counted from 1; an index outside 1 to TrackCount is
// ignored. FEditorLink is off during SelectTrack, so a report that comes back from the selection
// ends at the first test instead of going round.
void TTrackProcessorForm::CurrentTrackChanged(int Index)
{
    if (!FEditorLink || Index < 1 || Index > TrackCount())
        return;
    FEditorLink = false;
    SelectTrack(Index);
    FEditorLink = true;
}

// The editor's marks lead here and the records follow. Nothing happens while the link or range
// updates are off, or in files mode, where tracks are not ranges of one recording.
void TTrackProcessorForm::TracksChanged()
{
    // The marks were edited in the editor: the records follow their ranges.
    if (!FEditorLink || !FRangeUpdates || !FEditor || FilesMode)
        return;
    const TEditorTrackList &marks = *FEditor->Tracks;
    const int n = marks.Count();
    const int selected = GetSelectedTrack();
    if (n != TrackCount()) {
        const TTrackProcessorOptions &o = TrackProcessorOptions();
        // Records are dropped and added at the end, then the ranges are copied by number. With 4
        // records and 3 marks left, record 4 goes and records 1 to 3 take the ranges of marks 1 to
        // 3; whatever else a record holds stays with its number.
        while (TrackCount() > n)
            Tracks.pop_back();
        while (TrackCount() < n)
            Tracks.push_back(InitTrack(nullptr, o));
    }
    for (int i = 1; i <= n; ++i) {
        const TEditorTrackMark m = marks.Get(i);
        Tracks[size_t(i)]->Start = m.Start;
        Tracks[size_t(i)]->Stop = m.Stop;
    }
    // The link is off during the rebuild and the selection, so that calls they cause from the
    // editor do not enter this method again.
    FEditorLink = false;
    RebuildTrackList();
    // Keeps the selection inside the new list: with track 4 selected and 3 marks left, track 3 is
    // chosen, and with no marks left 0, which selects none.
    SelectTrack(std::min(selected, n));
    FEditorLink = true;
    ShowTrackCount();
    RequestScanViewPaint();
}

void TTrackProcessorForm::FreeTrackSplit()
{
    if (FScan)
        FScan->Forget();
}

// True while a scan, a file load, a join, a session load, a run or a session list is under way.
// The start button's Down state covers more than ProcessPage->Running(), including the moments
// just before and after a run. The null tests allow calls before the pages are built.
bool TTrackProcessorForm::IsBusy() const
{
    return FScanning || FLoadingFile || FJoining || FLoadingSession || (BtnStart && BtnStart->Down())
           || (SessionListPage && SessionListPage->SessionListRunning);
}

bool TTrackProcessorForm::IsTrackPageActive() const
{
    return PageActive(tpTrack);
}

void TTrackProcessorForm::SetProcessorEnabled(bool On)
{
    setEnabled(On);
}

void TTrackProcessorForm::BtnCancelClick()
{
    // Cancel stops what runs and the window stays, showing how far it got;
    // only an idle window ends the session with it.
    if (ProcessPage->Running()) {
        ProcessPage->BtnProcessClick();
        return;
    }
    // Between two sessions of a list: Yes ends the list now.
    if (SessionListPage && SessionListPage->SessionListRunning) {
        // The timer is checked after the question has been answered: it may have run out while the
        // question was open, and then the next session is no longer waiting to be called off.
        if (ProcessPage->QueryCancel() && SessionListPage->SessionListTimer->isActive())
            SessionListPage->StopSessionList();
        return;
    }
    if (BtnStart->Down())
        return; // the run is about to start or has just ended
    if (FScanning) {
        StopRequested = true;
        return;
    }
    // A session on the editor's own document leaves the editor; otherwise
    // the editor goes, and its own save question decides about the
    // recording (and takes this window along).
    QPointer<QWidget> frame = FEditor ? FEditor->Frame() : nullptr;
    if (KeepRecording || !frame) {
        Close();
        return;
    }
    // Queued, because closing the frame can take this window along and the click handler of its
    // Cancel button is still running.
    QMetaObject::invokeMethod(frame, &QWidget::close, Qt::QueuedConnection);
}

// Answers whether the window may go now. For a scan or run that the user agrees to stop the answer
// is still false: WantCloseTimer is started and comes back through Close when the work has ended.
bool TTrackProcessorForm::FormCloseQuery()
{
    // An agreement already given is not asked for twice. After a shutdown request Close may have
    // to wait for a job, and its later call passes here without another question.
    if ((FEditor && FEditor->Closing) || FCloseAgreed)
        return true;
    // The window may take the recording with it: it is not played meanwhile.
    if (FEditor && FEditor->IsPlaying() && OnPageChange)
        OnPageChange();
    // The computer is going off: nobody is there to answer, and a refusal
    // would hold the shutdown up. What runs is stopped, unsaved changes are
    // kept in a file of their own (QuerySaveSession), and the window agrees;
    // it is freed only once its job has unwound (Close).
    if (ComputerShuttingDown()) {
        StopRequested = true;
        if (BtnStart->Down())
            ProcessPage->StopProcessing();
        QuerySaveSession();
        FCloseAgreed = true;
        return true;
    }
    // A running session list stops after the session in hand; the window
    // stays and shows what ran and what is left.
    if (SessionListPage && SessionListPage->SessionListRunning) {
        StopRequested = true;
        return false;
    }
    // A scan or a run is stopped on request; the window closes once it has
    // ended, from the timer: closing under it would free what it works on.
    if (BtnStart->Down()) {
        if (ProcessPage->QueryCancel())
            WantCloseTimer->start();
        else
            ProcessPage->BringFilterWindowToFront();
        return false;
    }
    if (FScanning) {
        if (ShowMessage(Text(QStringLiteral("AskCancelProcess")), BoxYesNo, 2) == int(kls::MsgResult::Yes)) {
            StopRequested = true;
            WantCloseTimer->start();
        }
        return false;
    }
    // The save question is asked only of an idle window that has tracks and changes of its own.
    // Without these the window agrees at once.
    bool allowed = !IsBusy();
    if (allowed && TrackCount() > 0 && Modified)
        allowed = QuerySaveSession();
    StopRequested = StopRequested || allowed;
    FCloseAgreed = allowed;
    return allowed;
}

bool TTrackProcessorForm::CloseQuery()
{
    // The editor may still refuse for its document: then this window stays
    // as it was, and its next close asks again.
    const bool allowed = FormCloseQuery();
    FCloseAgreed = false;
    return allowed;
}

// May be called repeatedly: by Cancel, by the timer and from outside. FClosing marks the point of
// no return, after which further calls do nothing; up to there, a return leaves the window usable.
void TTrackProcessorForm::Close()
{
    if (FClosing)
        return;
    if (FEditor && FEditor->Closing && IsBusy()) {
        StopRequested = true;
        return;
    }
    if (!FormCloseQuery())
        return;
    // Agreed during a shutdown while a job still unwinds: the window goes
    // once it has, never under it.
    if (IsBusy()) {
        WantCloseTimer->start();
        return;
    }
    WantCloseTimer->stop();
    FClosing = true;
    StopRequested = true;
    // The member is cleared before the editor is called below. Calls that come back from it, such
    // as TracksChanged, find no editor and return without touching records of a window on its way
    // out.
    TWavEditor *editor = FEditor;
    FEditor = nullptr;
    if (editor && !editor->Closing) {
        TWav *doc = editor->Wav;
        if (!KeepRecording && doc && doc->Tmp) {
            // The recording was the session's own: the editor is left empty.
            // Closing the store also frees a CD loader it reads from.
            doc->Modified = false;
            if (CDImport) {
                doc->Tmp->Close();
                doc->Tmp->Open(QString(), nullptr, true);
            }
            // Store length, sample count and position are reset together. Readers such as
            // PaintScanView go by NumSamples and would otherwise ask the store for frames it no
            // longer has.
            doc->Tmp->Truncate(0);
            doc->NumSamples = 0;
            doc->Position = 0;
        }
        // An empty saved caption means that StartSession has not changed the editor's title, so
        // there is nothing to put back.
        if (!FSavedEditorCaption.isEmpty())
            editor->Frame()->setWindowTitle(FSavedEditorCaption);
        editor->SetEditEnabled(true);
        editor->TrackProcessorClosed();
        if (!KeepRecording) {
            // Nothing of the session's recording stays: its marks go, and the
            // document takes back the name it had.
            if (doc)
                doc->FileName = FSavedDocName;
            editor->ClearTracks();
            editor->TracksChanged();
            editor->WavChanged();
            if (editor->OnLengthChange)
                editor->OnLengthChange(editor);
        }
        // Files joined for the session made the editor's document: the
        // editor goes with the window, once this close has returned.
        if (!FJoinedFiles.isEmpty()) {
            if (doc)
                doc->Modified = false;
            QMetaObject::invokeMethod(editor->Frame(), &QWidget::close, Qt::QueuedConnection);
        }
    } else if (editor) {
        // The editor is closing by itself: its document, title and marks are left alone and just
        // its pointer to this window is cleared.
        editor->TrackProcessor = nullptr;
    }
    hide();
    // Deletion waits for the event loop, since Close is often called from a timer or button that
    // belongs to this window and must still return.
    deleteLater();
}

// ---- session --------------------------------------------------------------------------------------

void TTrackProcessorForm::StartSession(int Method)
{
    // The editor's TrackCDInfo decides whether this is a CD import; null means it is not.
    StartSession(Method, FEditor ? FEditor->TrackCDInfo : nullptr);
}

// Can run more than once in the same window. With samples in the document AMethod matters only as
// 5 or 6, because the recording is already there; with none it is handed to SetMethod.
void TTrackProcessorForm::StartSession(int AMethod, const TTrackProcessorImportCDROMinfo *CDInfo)
{
    // An empty saved caption also marks the first session. The name must be stored ahead of the
    // caption: the other way round this test would fail and Close would have no name to give back.
    // Later sessions keep the first values.
    if (const TWav *doc = Doc(); doc && FSavedEditorCaption.isEmpty())
        FSavedDocName = doc->FileName;
    if (FEditor && FSavedEditorCaption.isEmpty()) {
        FSavedEditorCaption = FEditor->Frame()->windowTitle();
        FEditor->Frame()->setWindowTitle(Text(QStringLiteral("caption")));
    }
    setWindowTitle(CDInfo ? QStringLiteral("CDROM: ") + CDInfo->Album : QString());
    HelpLines.clear();
    for (int i = 0; i < 3; ++i)
        SetTopLabel(i, QString());
    CDImport = CDInfo != nullptr;
    // The window holds a copy of its own, because ApplyCDImportInfo reads the names, ranges and
    // tags after this call.
    FCDInfo.reset(CDInfo ? CDInfo->Clone(nullptr) : nullptr);
    CDTitle = CDInfo ? CDInfo->Album : QString();
    FCDSource.clear();
    // FCDSource is filled only if the document's store really reads from a CD. Otherwise it stays
    // empty and SessionForRun names the document's file as the source.
    if (TTrackProcessorCDSource cd; CDInfo && Doc() && Doc()->Tmp && CDAudioSourceOfStore(*Doc()->Tmp, CDTitle, cd))
        FCDSource = CDAudioSourceText(cd);
    // Pages up to tpDone make up the normal walk. The session list, its info page and the batch
    // wizard come after it in the order and start out disabled.
    for (int i = 0; i < tpPageCount; ++i)
        SetPageEnabled(i, i <= tpDone);
    pgc->setCurrentIndex(tpWelcome);
    pgcChange();
    Modified = false;
    Done = false;
    FRangeUpdates = true;
    SelectTrack(0);
    const TWav *doc = Doc();
    if (!doc || doc->NumSamples <= 0) {
        SetMethod(AMethod);
        KeepRecording = false;
    } else {
        // A recording is already in the editor, so no method for getting one is needed;
        // SetMethod(0) still enables Next because there are samples.
        SetMethod(0);
        if (!CDImport)
            WaitForEndOfTogglePeaksTimer->start();
        // Decides what Close does with the recording: the user's own stays in the editor, while
        // one imported from CD for this session is emptied out.
        KeepRecording = !CDImport;
    }
    // The folders the dialogs start in and the target folder come from the
    // program settings.
    if (TCfg *cfg = FEditor ? FEditor->Cfg : nullptr) {
        FLoadFolder = cfg->LoadPath;
        Session.TargetDir = cfg->SavePath;
    }
    ReadWriteTrackProcessorOptions({}, false);
    {
        TIniFile ini(CfgIniFileName());
        UseParamsAsDefault = TrackProcessorUseAsDefault(ini);
        if (auto *box = findChild<QCheckBox *>(QStringLiteral("cbUseParamsAsDefault"))) {
            // The box shows a stored value here; with its signals blocked this does not pass for a
            // user's change.
            const QSignalBlocker quiet(box);
            box->setChecked(UseParamsAsDefault);
        }
        ReadPreprocessOptions(ini, TrackProcessorPreprocessSection(), Session.Preprocess);
    }
    // The stored defaults into the controls: the run's first window was
    // built before they were read.
    ApplyOptions();
    if (OnApplyPreprocessSettings)
        OnApplyPreprocessSettings();
    // The burner in use stands beside the burn box's caption.
    if (CDBurnPage)
        CDBurnPage->ShowBurner(FEditor && FEditor->Cfg ? FEditor->Cfg->CDBurnTyp : -1);
    // Cleared a second time: filling the controls in ApplyOptions can run change handlers, such as
    // the start number's, that mark the session as modified.
    Modified = false;
    Done = false;
    // Methods 5 and 6 open the batch wizard, new or with a session to load.
    if (AMethod == 5 || AMethod == 6)
        OpenBatchWizard(AMethod == 6);
    else
        PostBtnNextTimer->start();
}

// Chooses how the session gets its recording. If unsaved changes are pending and the user cancels,
// Method becomes -1 and nothing else changes. Method 3 works on separate files, so the document is
// emptied and loses its file name.
void TTrackProcessorForm::SetMethod(int M)
{
    Method = M;
    if (Modified && !QuerySaveSession()) {
        Method = -1;
        return;
    }
    FilesMode = false;
    if (M == 3) {
        FilesMode = true;
        if (TWav *doc = Doc(); doc && doc->Tmp) {
            doc->Tmp->Truncate(0);
            doc->NumSamples = 0;
            doc->Position = 0;
            doc->FileName.clear();
            if (FEditor) {
                FEditor->WavChanged();
                if (FEditor->OnLengthChange)
                    FEditor->OnLengthChange(FEditor);
            }
        }
    }
    const TWav *doc = Doc();
    // Next needs a chosen method or a recording. Method 0 with samples enables it, method 0 with
    // an empty document does not.
    BtnNext->setEnabled(Method > 0 || (doc && doc->NumSamples > 0));
}

void TTrackProcessorForm::ResetSession()
{
    ClearTracks();
    // A new recording keeps the target folder and the pre-processing chosen
    // for the session.
    const QString targetDir = Session.TargetDir;
    const TWavEditorPreProcessSettings preprocess = Session.Preprocess;
    InitTrackProcessorSession(Session, TrackProcessorOptions());
    Session.TargetDir = targetDir;
    Session.Preprocess = preprocess;
    setWindowTitle(QString());
    // Left filled, the old names would be listed as sources by SessionForRun, and Close would shut
    // the editor because of them.
    FJoinedFiles.clear();
    StatusMemo->setPlainText(StartHint());
    BtnAdd->setEnabled(true);
}

// Builds the complete session as a copy, taking in what lives in controls and in the window's own
// members; Session itself is not changed.
TTrackProcessorSession TTrackProcessorForm::SessionForRun() const
{
    TTrackProcessorSession s = Session;
    // The prefix and start number live in the track page's controls.
    s.TrackPrefix = edTrackPrefix->text();
    s.TrackStartNr = sedTrackStartNr->Value();
    s.FilesMode = FilesMode;
    s.Modified = Modified;
    if (SongInfoPage)
        s.NameReplaceChar = QChar(SongInfoPage->LookupReplaceChar);
    // Sources in order of strength: a CD source replaces the list, then come joined files, and the
    // document's own file is named only when the list is still empty. In files mode neither the CD
    // nor the document is added.
    s.SampleFiles = FJoinedFiles;
    if (CDImport && !FCDSource.isEmpty() && !FilesMode)
        s.SampleFiles = QStringList{FCDSource};
    if (s.SampleFiles.isEmpty() && !FilesMode)
        if (const TWav *doc = Doc(); doc && !doc->FileName.isEmpty())
            s.SampleFiles << doc->FileName;
    s.Tracks.clear();
    s.Tracks.reserve(Tracks.size());
    // Skips the placeholder, so track 1 becomes entry 0 of the session's list, which counts from
    // 0.
    for (size_t i = 1; i < Tracks.size(); ++i)
        s.Tracks.push_back(*Tracks[i]);
    return s;
}

// True means that the caller may go on: nothing to save, saved, or changes given up. Cancel,
// closing the box or a failed save gives false.
bool TTrackProcessorForm::QuerySaveSession()
{
    const TWav *doc = Doc();
    if (!(Modified || (doc && doc->Modified)) || TrackCount() == 0)
        return true;
    // The computer goes off: nobody can answer, so the changes are kept.
    if (ComputerShuttingDown()) {
        if (ProcessPage)
            ProcessPage->KeepUnsavedSession();
        return true;
    }
    const int answer = ShowMessage(Text(QStringLiteral("AskSaveSession")), BoxYesNoCancel, 2);
    if (answer == int(kls::MsgResult::Yes))
        return OnSaveSession && OnSaveSession();
    if (answer != int(kls::MsgResult::No))
        return false;
    // After a No the changes count as dropped, so a following check does not ask about them again.
    // The document's own Modified flag is not touched.
    Modified = false;
    return true;
}

// A change undoes what was reached before it: the session is no longer done, and the note of a
// kept session file is dropped.
void TTrackProcessorForm::MarkModified()
{
    Modified = true;
    Done = false;
    KeptSessionFile.clear();
}

// For changes to the tracks themselves, which the burn page must hear of as well. The null test
// covers calls made while the window is still being built.
void TTrackProcessorForm::MarkTracksChanged()
{
    MarkModified();
    if (CDBurnPage)
        CDBurnPage->TracksChanged();
}

// Copies the options into the session record and the controls, then has the pages show the result.
// It overwrites choices made in the session and therefore belongs at its start, after the options
// have been read.
void TTrackProcessorForm::ApplyOptions()
{
    const TTrackProcessorOptions &o = TrackProcessorOptions();
    Session.TrackFormat = o.FileFormat;
    Session.ResampleFrequency = o.ResampleFrequency;
    Session.ResampleBits = o.ResampleBits;
    Session.ResampleStereo = o.ResampleStereo;
    Session.Resample = o.Resample;
    Session.SongInfoSyncID3v1v2 = o.SongInfoSyncID3v1v2;
    Session.SongInfoTrackEnum = o.SongInfoTrackEnum;
    Session.UseOutputFormat = o.UseOutputFormat;
    Session.TrackFileMode = o.TrackFileMode;
    Session.KCDDriveIndex = o.KCDDriveIndex;
    Session.KCDBurn = o.KCDBurn;
    Session.KCDSimulation = o.KCDSimulation;
    // KCDNoPause brings KCDDiskAtOnce with it: options with the first on and the second off still
    // give a session with both on.
    Session.KCDDiskAtOnce = o.KCDDiskAtOnce || o.KCDNoPause;
    Session.KCDNoPause = o.KCDNoPause;
    Session.KCDAutoStart = o.KCDAutoStart;
    Session.KCDSpeed = o.KCDSpeed;
    // A value outside a spin edit's range is left out.
    auto spin = [](TVclxSpinEdit *S, int V) {
        // A stored pause of 200, for example, is below the spin edit's minimum of 500, and the
        // control keeps the value it had.
        if (V >= S->MinValue() && V <= S->MaxValue())
            S->SetValue(V);
    };
    spin(sedTrackStartNr, o.TrackStartNr);
    edTrackPrefix->setText(o.TrackPrefix);
    spin(sedPause, o.ScanPause);
    spin(sedMinTrackLen, o.ScanMinTrackLen);
    spin(sedTrigger, o.ScanTriggerDB);
    cbTriggerLevelAuto->setChecked(o.ScanTriggerAuto);
    cbTriggerLevelAutoClick();
    ProcessPage->cbLogFile->setChecked(o.LogFile);
    ProcessPage->cbShutDown->setChecked(o.Shutdown);
    OutputPages->ShowSession();
    SongInfoPage->ShowSongInfo();
    if (CDBurnPage)
        CDBurnPage->ShowSession();
}

QString TTrackProcessorForm::StartHint() const
{
    return Text(QStringLiteral("HintStartProcessor1")) + QLatin1Char('\n') + Text(QStringLiteral("HintStartProcessor2"));
}

// ---- labels ---------------------------------------------------------------------------------------

void TTrackProcessorForm::SetTopLabel(int Index, const QString &Value)
{
    // 0 is the left label, 1 the middle one, and other values go to the right one, which also
    // carries the track count.
    QLabel *l = Index == 0 ? LTopLabel : Index == 1 ? MTopLabel : RTopLabel;
    l->setText(Value);
}

void TTrackProcessorForm::ShowTrackCount()
{
    SetTopLabel(2, QString::number(TrackCount()) + QLatin1Char(' ') + Text(QStringLiteral("Tracks")));
}

// Does nothing unless the session came from a CD. The CD info counts its tracks from 0 and the
// records from 1, hence the i + 1 below.
void TTrackProcessorForm::ApplyCDImportInfo()
{
    if (!CDImport || !FCDInfo)
        return;
    // The CD's tracks become the session's tracks, named and tagged as the
    // import window had them.
    const TTrackProcessorImportCDROMinfo &cd = *FCDInfo;
    SetTrackCount(cd.Count);
    for (int i = 0; i < cd.Count; ++i) {
        TTrackProcessorTrack *t = Track(i + 1);
        t->FileNameOut = cd.GetTrackFileName(i);
        // Stop is the last sample that belongs to the track, not the one after it: a start of 1000
        // with a length of 500 gives 1000 to 1499.
        SetTrackRange(i + 1, int32_t(cd.GetTrackStart(i)), int32_t(cd.GetTrackStart(i) + cd.GetTrackLength(i) - 1));
        const QString year = cd.Year > 0 ? QString::number(cd.Year) : QString();
        // A generic lambda, because the two tags are separate members that may differ in type but
        // take the same setters. A year of 0 or less is written as empty text.
        auto tag = [&](auto &Tag) {
            Tag.SetEnabled(true);
            Tag.SetTitle(cd.GetTrackTitle(i));
            Tag.SetArtist(cd.Artist);
            Tag.SetAlbum(cd.Album);
            Tag.SetYear(year);
            Tag.SetComment(cd.ExtendedData);
        };
        tag(*t->ID3v1);
        tag(*t->ID3v2);
    }
    RebuildTrackList();
    for (int i = 1; i <= TrackCount(); ++i)
        UpdateTrackListLine(i);
    // The tracks as they come from the CD are the starting state, not a change the user would have
    // to save.
    Modified = false;
}

// Offers the scan page's three buttons in a small dialog, with their present captions and enabled
// states. Returns 1 for BtnScan, 2 for BtnOnlyOneTrack, 3 for BtnGotoEditor1 and 0 when the dialog
// is dismissed; carrying out the choice is left to the caller.
int TTrackProcessorForm::ChooseScanModeDialog()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SelectScanMode"));
    dialog.setWindowTitle(Text(QStringLiteral("SelectScanMode")));
    auto *l = new QVBoxLayout(&dialog);
    int result = 0;
    int n = 0;
    for (TVclxButton *source : {BtnScan, BtnOnlyOneTrack, BtnGotoEditor1}) {
        // A copy for this pass of the loop: a handler that referred to n itself would report 3 for
        // all three buttons. Capturing result and dialog by reference is fine, as exec() returns
        // before they go out of scope.
        const int number = ++n;
        auto *b = makeButton(&dialog, "ScanModeButton");
        b->SetCaption(source->Caption());
        b->setEnabled(source->isEnabled());
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->Caption()) + 24);
        b->OnClick = [&dialog, &result, number](QObject *) {
            result = number;
            dialog.accept();
        };
        l->addWidget(b);
    }
    dialog.adjustSize();
    // Puts the dialog's lower right corner on the upper right corner of Next. With that corner at
    // 900, 700 and a dialog of 200 by 120 it opens at 700, 580. adjustSize has to come first to
    // give the size used here.
    dialog.move(BtnNext->mapToGlobal(QPoint(BtnNext->width(), 0)) - QPoint(dialog.width(), dialog.height()));
    return dialog.exec() == QDialog::Accepted ? result : 0;
}

// ---- time grid ------------------------------------------------------------------------------------

bool TTrackProcessorForm::CheckTimeGrid(bool Ask)
{
    // True means that the caller may go on, also when the user has chosen to leave the tracks off
    // the grid. Without program settings a grid of 75 is used; a grid below 1 turns the check off.
    TCfg *cfg = FEditor ? FEditor->Cfg : nullptr;
    const TWav *doc = Doc();
    const int grid = cfg ? cfg->TimeGrid : 75;
    if (FilesMode || TrackCount() == 0 || grid < 1 || !doc)
        return true;
    const int32_t last = doc->NumSamples - 1;
    if (TracksOnTimeGrid(Tracks, doc->Frequency, grid, last))
        return true;
    // Snapping is the default: with Ask false, or once the question has been switched off, the
    // tracks are moved without a word.
    bool snap = true;
    if (Ask && cfg && cfg->TimeGridQuery) {
        bool checked = false;
        QString message = Text(QStringLiteral("AskCorrTimeGrid"));
        // The 10 is the length of the placeholder, which the text under AskCorrTimeGrid has to
        // contain.
        message.replace(message.indexOf(QStringLiteral("<timegrid>")), 10, QString::number(grid));
        message += QStringLiteral("\n\n\n") + Text(QStringLiteral("TimeGridInfo"));
        const int answer = MessageBoxWithCheck(this, message, Text(QStringLiteral("Warning")), BoxYesNo | BoxIconWarning,
                                               Text(QStringLiteral("DontShowThisWarningAgain")), checked);
        snap = answer == int(kls::MsgResult::Yes);
        // The tick makes the answer permanent. After a Yes later tracks are snapped silently;
        // after a No the grid is stored as 0, which the test at the top takes as no check at all.
        if (checked) {
            cfg->TimeGridQuery = false;
            if (!snap)
                cfg->TimeGrid = 0;
            WriteCfg(*cfg);
        }
    }
    if (!snap)
        return true;
    SnapTracksToTimeGrid(Tracks, doc->Frequency, grid, last);
    // The records already hold the snapped values. Passing them through SetTrackRange sends them
    // the same way as other range changes, such as those of a CD import.
    for (int i = 1; i <= TrackCount(); ++i)
        SetTrackRange(i, Tracks[size_t(i)]->Start, Tracks[size_t(i)]->Stop);
    // Checked again instead of assumed, so the caller gets false if a track is still off the grid
    // after snapping.
    return TracksOnTimeGrid(Tracks, doc->Frequency, grid, last);
}

// ---- scan view ------------------------------------------------------------------------------------

bool TTrackProcessorForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if ((Watched == LPaintBox || Watched == RPaintBox) && Event->type() == QEvent::Paint) {
        PaintScanView(static_cast<QWidget *>(Watched), Watched == LPaintBox ? 0 : 1);
        // True ends the event here: the view has been painted and the widget's own paint handling
        // is skipped.
        return true;
    }
    // A mono recording's one channel takes the view's whole height.
    if (Watched == ScanViewPanel && (Event->type() == QEvent::Show || Event->type() == QEvent::Resize)) {
        const TWav *doc = Doc();
        const bool stereo = !doc || doc->NumSamples <= 0 || doc->Stereo;
        // isVisibleTo tells whether the view would show along with its panel, which isVisible
        // cannot while the panel itself is still hidden. Setting it only on a difference avoids a
        // new layout, and with it another resize event, each time.
        if (RPaintBox->isVisibleTo(ScanViewPanel) != stereo)
            RPaintBox->setVisible(stereo);
    }
    if (Watched == lboxTrackList && Event->type() == QEvent::KeyRelease) {
        lboxTrackListKeyUp(static_cast<QKeyEvent *>(Event)->key());
        // False lets the list handle the key as well; the window merely listens in.
        return false;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TTrackProcessorForm::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    RequestScanViewPaint();
}

// Restarting the timer puts the paint off: requests at 0, 50 and 100 ms lead to one repaint at
// about 210 ms. Dragging the window's edge thus does not read the recording again at every step.
void TTrackProcessorForm::RequestScanViewPaint()
{
    PaintBoxPaintTimer->stop();
    PaintBoxPaintTimer->start();
}

// Paints one channel, 0 for left and 1 for right, straight from the sample store. Without a
// recording, or for the right channel of a mono one, the box stays black.
void TTrackProcessorForm::PaintScanView(QWidget *Box, int Channel)
{
    QPainter p(Box);
    const QRect r = Box->rect();
    p.fillRect(r, QColor(0, 0, 0));
    TWav *doc = Doc();
    if (!doc || !doc->Tmp || doc->NumSamples <= 0 || r.width() < 2) {
        p.end();
        return;
    }
    if (Channel == 1 && !doc->Stereo) {
        p.end();
        return;
    }
    // Samples per pixel column, kept as a fraction so that rounding does not add up across the
    // width. A million samples on 500 pixels give 2000.
    const double perPixel = double(doc->NumSamples) / r.width();
    // Track bands behind the wave, alternating like the editor's.
    for (int i = 1; i <= TrackCount(); ++i) {
        const int x0 = int(Tracks[size_t(i)]->Start / perPixel);
        const int x1 = int(Tracks[size_t(i)]->Stop / perPixel);
        // At 2000 samples per pixel a track from 200000 to 399999 covers columns 100 to 199, 100
        // pixels in all. The minimum of 1 keeps a very short track visible.
        p.fillRect(QRect(x0, 0, std::max(1, x1 - x0 + 1), r.height()),
                   i % 2 ? QColor(40, 60, 100) : QColor(60, 90, 140));
    }
    p.setPen(QColor(0, 220, 0));
    const int mid = r.height() / 2;
    constexpr int Probes = 32;
    TStereoFrame f;
    for (int x = 0; x < r.width(); ++x) {
        const int32_t first = int32_t(x * perPixel);
        // For the last column (x + 1) * perPixel reaches NumSamples, one past the last frame, so
        // the end is capped.
        const int32_t last = std::min<int32_t>(doc->NumSamples - 1, int32_t((x + 1) * perPixel));
        // Looks at a sample of the frames, not the whole column, to keep the cost tied to the
        // width and not to the recording's length. A column of 2000 samples gets a step of 62 and
        // 33 reads. A peak between two probes is not drawn.
        const int32_t step = std::max<int32_t>(1, (last - first) / Probes);
        // Starting both at 0 makes the line include the middle, so silence still shows as a thin
        // line and the wave has no gaps there.
        float lo = 0, hi = 0;
        for (int32_t i = first; i <= last; i += step) {
            doc->Tmp->ReadFrame(i, f);
            const float v = Channel == 0 ? f.Left : f.Right;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        // Screen rows count downwards, hence the minus. With the middle at 100, a high of 0.5 is
        // drawn up to row 50 and a low of -0.25 down to row 125; a value of 1.0 reaches the upper
        // edge.
        p.drawLine(x, mid - int(hi * mid), x, mid - int(lo * mid));
    }
    p.end();
}
