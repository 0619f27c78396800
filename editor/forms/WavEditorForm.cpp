// The controls of the editor window: the page control with its eight pages,
// the edit tool bar and the status line, the popup menus and the timers.
// Captions and hints starting with "#" are keys of "klseditor.txr".
#include "editor/forms/WavEditor.h"
#include "editor/forms/views/WavSubEditor.h"

#include "editor/forms/EditorFormHelpers.h"
#include "editor/forms/EditorPageFit.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace editorform;

// Creates the controls in dependency order: the empty pages first, then the waveform, then the
// builders that fill the pages. Clicks, menu actions and timer signals are connected separately in
// BindHandlers, which needs all of these objects to exist.
void TWavEditor::BuildForm()
{
    resize(760, 420);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    pgc = new QTabWidget(this);
    pgc->setObjectName(QStringLiteral("pgc"));
    TabWizard = makePage(pgc, "TabWizard");
    TabEditor = makePage(pgc, "TabEditor");
    TabFilter = makePage(pgc, "TabFilter");
    TabVolCtrl = makePage(pgc, "TabVolCtrl");
    TabFmtCvt = makePage(pgc, "TabFmtCvt");
    TabFmtSpeed = makePage(pgc, "TabFmtSpeed");
    TabExtra = makePage(pgc, "TabExtra");
    TabTrkPro = makePage(pgc, "TabTrkPro");
    // The pages keep the height they ask for, and the waveform below, added with a stretch of 1,
    // takes whatever height is left.
    pgc->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(pgc);

    SubEditor = new TWavSubEditor(this);
    SubEditor->setObjectName(QStringLiteral("SubEditor"));
    // What the mouse selects in the waveform is the editor's selection.
    SubEditor->OnSelectionChanged = [this](QObject *) {
        // TrackSelectionChanged returns true when OnSelectionChange need not be called again; the
        // test below keeps listeners from hearing of one change twice.
        const bool told = TrackSelectionChanged();
        ShowRangeEdits();
        if (ControlsUpdateAllowed)
            UpdateControls(true);
        if (!told && OnSelectionChange)
            OnSelectionChange(this);
    };
    SubEditor->OnPositionChanged = [this](QObject *) {
        // The editor's own cursor is brought up to date first, because the track code and the
        // position listeners called next may ask for it.
        FCursor = SubEditor->Position();
        TrackCursorMoved();
        if (OnPositionChange)
            OnPositionChange(this, GetPosition());
    };
    SubEditor->OnChannelSelect = [this](QObject *, int Channel, bool Selected) { ViewChannelSelect(Channel, Selected); };
    SubEditor->OnBeforeMouseDown = [this](QObject *) {
        // A click in the waveform moves the keyboard focus to the start field, but not while that
        // field is disabled.
        if (edFrom->isEnabled())
            edFrom->setFocus();
    };
    SubEditor->OnDoubleClick = [this](QObject *) {
        // A double click selects everything under the same condition as the button, so it does
        // nothing while the button is disabled.
        if (BtnSelectAll->isEnabled())
            BtnSelectAllClick();
    };
    SubEditor->OnColorsChanged = [this](QObject *) {
        if (OnColorsChange)
            OnColorsChange(this);
    };
    SubEditor->OnRightClick = [this](QObject *Box, int X, int Y) { ViewRightClick(qobject_cast<QWidget *>(Box), X, Y); };
    column->addWidget(SubEditor, 1);

    StatusBar = makeLabel(this, "StatusBar", QString());
    StatusBar->setFrameShape(QFrame::Panel);
    StatusBar->setFrameShadow(QFrame::Sunken);
    StatusBar->setFixedHeight(20);
    // Plain text keeps a caption or name containing "<" from being read as markup by the label.
    StatusBar->setTextFormat(Qt::PlainText);
    column->addWidget(StatusBar);

    // The builders write into pages and members made above, so they cannot move before the
    // makePage calls. The sideways scrolling is added once the pages have their contents.
    BuildEditorPage();
    BuildOtherPages();
    BuildMenus();
    BuildTrackControls();
    BuildTrackSplitPage();
    // Pages wider than the editor's designed width scroll sideways where the
    // editor is narrower; the edit tool bar wraps instead.
    for (QWidget *page : {TabWizard, TabFmtCvt, TabFmtSpeed, TabExtra})
        ScrollPageSideways(page);

    ChkTimer = new QTimer(this);
    ChkTimer->setObjectName(QStringLiteral("ChkTimer"));
    ChkTimer->setInterval(1000);
    // Created but not started here. RunFilterForm starts and stops it around each form run; at 100
    // ms the cursor follows the filter about ten times a second.
    TmrFollowFilter = new QTimer(this);
    TmrFollowFilter->setObjectName(QStringLiteral("TmrFollowFilter"));
    TmrFollowFilter->setInterval(100);
}

// Stacks three parts on the editor page: the tool bar, the click repair panel, which starts
// hidden, and EditPanel, which takes the remaining height. The buttons are created first and
// sorted into wrapping groups afterwards.
void TWavEditor::BuildEditorPage()
{
    auto *column = new QVBoxLayout(TabEditor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    EditControlPanel = makePanel(TabEditor, "EditControlPanel");
    auto *bar = new QHBoxLayout(EditControlPanel);
    bar->setContentsMargins(3, 3, 3, 3);
    bar->setSpacing(2);
    // The second string is given apart from the object name so that buttons can share it:
    // BtnSelectAll2 on the filter page reuses that of BtnSelectAll, and the repair buttons use
    // "itmLeft", "itmRight" and "itmBoth".
    BtnUndo = makeButton(EditControlPanel, "BtnUndo", "BtnUndo", 52);
    BtnRedo = makeButton(EditControlPanel, "BtnRedo", "BtnRedo", 52);
    BtnDeleteUndoBoard = makeButton(EditControlPanel, "BtnDeleteUndoBoard", "BtnDeleteUndoBoard", 26);
    BtnCut = makeButton(EditControlPanel, "BtnCut", "BtnCut", 52);
    BtnCopy = makeButton(EditControlPanel, "BtnCopy", "BtnCopy", 52);
    BtnPaste = makeButton(EditControlPanel, "BtnPaste", "BtnPaste", 52);
    BtnSpecialPaste = makeButton(EditControlPanel, "BtnSpecialPaste", "BtnSpecialPaste", 26);
    BtnDelete = makeButton(EditControlPanel, "BtnDelete", "BtnDelete", 52);
    BtnDeleteClipBoard = makeButton(EditControlPanel, "BtnDeleteClipBoard", "BtnDeleteClipBoard", 26);
    BtnSelectAll = makeButton(EditControlPanel, "BtnSelectAll", "BtnSelectAll", 60);
    lblFrom = makeLabel(EditControlPanel, "lblFrom", QStringLiteral("#lblFrom"));
    edFrom = new QLineEdit(EditControlPanel);
    edFrom->setObjectName(QStringLiteral("edFrom"));
    edFrom->setFixedWidth(80);
    lblTo = makeLabel(EditControlPanel, "lblTo", QStringLiteral("#lblTo"));
    edTo = new QLineEdit(EditControlPanel);
    edTo->setObjectName(QStringLiteral("edTo"));
    edTo->setFixedWidth(80);
    BtnAxis = makeButton(EditControlPanel, "BtnAxis", "BtnAxis", 26);
    BtnScan = makeButton(EditControlPanel, "BtnScan", "BtnScan", 26);
    BtnFilter = makeButton(EditControlPanel, "BtnFilter", "BtnFilter", 26);
    BtnManualClick = makeButton(EditControlPanel, "BtnManualClick", "BtnManualClick", 26);
    // A group index together with "all up" makes the button a switch that stays down until it is
    // clicked again. Manual click and track mode have different indexes, 31 and 32, so pressing
    // one does not release the other through the grouping.
    BtnManualClick->SetGroupIndex(31);
    BtnManualClick->SetAllowAllUp(true);
    BtnTrackMode = makeButton(EditControlPanel, "BtnTrackMode", "BtnTrackMode", 26);
    BtnTrackMode->SetGroupIndex(32);
    BtnTrackMode->SetAllowAllUp(true);
    // In track mode it stands where the manual click repair button stood.
    BtnTrackAssi = makeButton(EditControlPanel, "BtnTrackAssi", "BtnTrackAssi", 110);
    // It stays hidden until track mode needs it, but is already placed in the last group below,
    // right after BtnManualClick, so that swapping the two does not shift the other tools.
    BtnTrackAssi->hide();
    BtnToolBarAutoScale = makeButton(EditControlPanel, "BtnToolBarAutoScale", "BtnToolBarAutoScale", 26);
    BtnToolBarFadeIn = makeButton(EditControlPanel, "BtnToolBarFadeIn", "BtnToolBarFadeIn", 26);
    BtnToolBarFadeOut = makeButton(EditControlPanel, "BtnToolBarFadeOut", "BtnToolBarFadeOut", 26);
    BtnToolBarSilence = makeButton(EditControlPanel, "BtnToolBarSilence", "BtnToolBarSilence", 26);
    BtnToolBarInsertSilence = makeButton(EditControlPanel, "BtnToolBarInsertSilence", "BtnToolBarInsertSilence", 26);
    BtnAlign = makeButton(EditControlPanel, "BtnAlign", "BtnAlign", 26);
    // The groups of tools wrap onto a further line where the editor is
    // narrower than all of them; the alignment button keeps the right edge.
    auto *groups = new QWidget(EditControlPanel);
    groups->setObjectName(QStringLiteral("EditControlGroups"));
    auto *flow = new TToolFlowLayout(groups, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Each group is one widget to the flow layout, so a line break can fall only between groups
    // and never inside one. Adding a button to the inner layout also makes the group widget its
    // parent, in place of EditControlPanel.
    const auto group = [groups, flow](std::initializer_list<QWidget *> Members) {
        auto *g = new QWidget(groups);
        auto *line = new QHBoxLayout(g);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(2);
        for (QWidget *w : Members)
            line->addWidget(w);
        flow->addWidget(g);
    };
    group({BtnUndo, BtnRedo, BtnDeleteUndoBoard});
    group({BtnCut, BtnCopy, BtnPaste, BtnSpecialPaste, BtnDelete, BtnDeleteClipBoard});
    group({BtnSelectAll, lblFrom, edFrom, lblTo, edTo, BtnAxis});
    group({BtnScan, BtnFilter, BtnManualClick, BtnTrackAssi, BtnTrackMode, BtnToolBarAutoScale, BtnToolBarFadeIn,
           BtnToolBarFadeOut, BtnToolBarSilence, BtnToolBarInsertSilence});
    bar->addWidget(groups, 1);
    // Aligned to the top so that the button stays level with the first line when the groups wrap
    // onto a second one.
    bar->addWidget(BtnAlign, 0, Qt::AlignTop);
    // The volume buttons join the tool bar with the volume page.
    for (QWidget *w : std::initializer_list<QWidget *>{BtnToolBarAutoScale, BtnToolBarFadeIn, BtnToolBarFadeOut,
                                                       BtnToolBarSilence, BtnToolBarInsertSilence})
        w->hide();

    ManualClickRepairPanel = makePanel(TabEditor, "ManualClickRepairPanel");
    // The 6 pixels are the top and bottom margins of 3 set below, which leaves exactly the button
    // height for the row.
    ManualClickRepairPanel->setFixedHeight(ButtonHeight + 6);
    auto *repair = new QHBoxLayout(ManualClickRepairPanel);
    repair->setContentsMargins(3, 3, 3, 3);
    BtnClickRepairL = makeButton(ManualClickRepairPanel, "BtnClickRepairL", "itmLeft", 60);
    BtnClickRepairR = makeButton(ManualClickRepairPanel, "BtnClickRepairR", "itmRight", 60);
    BtnClickRepairLR = makeButton(ManualClickRepairPanel, "BtnClickRepairLR", "itmBoth", 60);
    lblManualClickTooMuchPoints = makeLabel(ManualClickRepairPanel, "lblManualClickTooMuchPoints", QString());
    lblManualClickTooMuchPoints->setStyleSheet(QStringLiteral("color: red"));
    for (QWidget *w : std::initializer_list<QWidget *>{BtnClickRepairL, BtnClickRepairR, BtnClickRepairLR,
                                                       lblManualClickTooMuchPoints})
        repair->addWidget(w);
    repair->addStretch(1);
    ManualClickRepairPanel->hide();

    EditPanel = makePanel(TabEditor, "EditPanel");
    auto *view = new QVBoxLayout(EditPanel);
    view->setContentsMargins(0, 0, 0, 0);

    column->addWidget(EditControlPanel);
    column->addWidget(ManualClickRepairPanel);
    column->addWidget(EditPanel, 1);
}

// Fills the remaining pages and then decides which tabs can be seen. The filter and extra pages
// are built here; the wizard, volume, format and speed pages have builders of their own.
void TWavEditor::BuildOtherPages()
{
    // Filter page: the chooser takes the room of the no-selection note.
    {
        // This row is also the layout that CreateFilterDialog later looks up to add the chooser,
        // so it has to remain a box layout; with another kind the chooser would not be added to
        // it.
        QHBoxLayout *line = row(TabFilter);
        TabFilterNoSelectLabel = makeLabel(TabFilter, "TabFilterNoSelectLabel", QStringLiteral("#TabFilterNoSelectLabel"));
        BtnSelectAll2 = makeButton(TabFilter, "BtnSelectAll2", "BtnSelectAll", 90);
        line->addWidget(TabFilterNoSelectLabel);
        line->addWidget(BtnSelectAll2);
        line->addStretch(1);
    }

    BuildWizardPage();
    BuildVolumePage();

    BuildFormatPage();
    BuildSpeedPage();

    // Extra page.
    {
        // The extra page holds a second tab control, with one inner page for each tool.
        auto *column = new QVBoxLayout(TabExtra);
        pgcExtra = new QTabWidget(TabExtra);
        pgcExtra->setObjectName(QStringLiteral("pgcExtra"));
        TabxTrackSplit = makePage(pgcExtra, "TabxTrackSplit");
        TabxDataCorrection = makePage(pgcExtra, "TabxDataCorrection");
        TabxSplitChannels = makePage(pgcExtra, "TabxSplitChannels");
        TabxFlipChannels = makePage(pgcExtra, "TabxFlipChannels");
        TabxInsOvl = makePage(pgcExtra, "TabxInsOvl");
        column->addWidget(pgcExtra);

        QHBoxLayout *dc = row(TabxDataCorrection);
        BtnDCOffset = makeButton(TabxDataCorrection, "BtnDCOffset", "BtnDCOffset", 160);
        dc->addWidget(BtnDCOffset);
        dc->addStretch(1);

        QHBoxLayout *split = row(TabxSplitChannels);
        BtnSplitLR = makeButton(TabxSplitChannels, "BtnSplitLR", "BtnSplitLR", 160);
        // Both boxes are only read at the moment of the click, when BtnSplitLRClick passes them on
        // to OnSplitChannels.
        cbSplitLRStereo = makeCheck(TabxSplitChannels, "cbSplitLRStereo");
        cbSplitLRMonoDiff = makeCheck(TabxSplitChannels, "cbSplitLRMonoDiff");
        for (QWidget *w : std::initializer_list<QWidget *>{BtnSplitLR, cbSplitLRStereo, cbSplitLRMonoDiff})
            split->addWidget(w);
        split->addStretch(1);

        QHBoxLayout *flip = row(TabxFlipChannels);
        BtnFlipChannels = makeButton(TabxFlipChannels, "BtnFlipChannels", "BtnFlipChannels", 160);
        flip->addWidget(BtnFlipChannels);
        flip->addStretch(1);

        QHBoxLayout *insert = row(TabxInsOvl);
        // The two radio buttons share a parent, so Qt lets only one of them be checked at a time.
        // Checking the first one below makes sure that a mode is chosen from the start.
        rbInsertFadeData = makeRadio(TabxInsOvl, "rbInsertFadeData");
        rbOverlayFadeData = makeRadio(TabxInsOvl, "rbOverlayFadeData");
        BtnInsOvlFile = makeButton(TabxInsOvl, "BtnInsOvlFile", "BtnInsOvlFile", 100);
        BtnInsOvlEditor = makeButton(TabxInsOvl, "BtnInsOvlEditor", "BtnInsOvlEditor", 100);
        BtnInsOvlClipBoard = makeButton(TabxInsOvl, "BtnInsOvlClipBoard", "BtnInsOvlClipBoard", 100);
        for (QWidget *w : std::initializer_list<QWidget *>{rbInsertFadeData, rbOverlayFadeData, BtnInsOvlFile,
                                                           BtnInsOvlEditor, BtnInsOvlClipBoard})
            insert->addWidget(w);
        insert->addStretch(1);
        rbInsertFadeData->setChecked(true);
    }

    // Pages of later work stay hidden until their tools exist.
    using P = TWavEditorParts;
    // Tabs are hidden rather than removed. Their pages and buttons exist either way, so
    // BindHandlers and other code can use the members without asking which parts are switched on.
    // The index is looked up by page, so the order of the tabs may change without touching these
    // lines.
    pgc->setTabVisible(pgc->indexOf(TabWizard), P::Wizard);
    // The track page shows only in track mode.
    pgc->setTabVisible(pgc->indexOf(TabTrkPro), false);
    pgcExtra->setTabVisible(pgcExtra->indexOf(TabxTrackSplit), P::TrackProcessor);
    pgcExtra->setTabVisible(pgcExtra->indexOf(TabxFlipChannels), P::FlipChannels);
    pgcExtra->setTabVisible(pgcExtra->indexOf(TabxInsOvl), P::InsertOverlay);
}

// Creates the popup menus and their items; what the items do is connected in BindHandlers.
void TWavEditor::BuildMenus()
{
    CopyCutPastePopupMenu = makeMenu(this, "CopyCutPastePopupMenu");
    PopMnuCut = makeItem(CopyCutPastePopupMenu, "PopMnuCut");
    PopMnuCopy = makeItem(CopyCutPastePopupMenu, "PopMnuCopy");
    PopMnuPaste = makeItem(CopyCutPastePopupMenu, "PopMnuPaste");
    PopMnuDelete = makeItem(CopyCutPastePopupMenu, "PopMnuDelete");
    CopyCutPastePopupMenu->addSeparator();
    PopMnuSaveAs1 = makeItem(CopyCutPastePopupMenu, "PopMnuSaveAs1");
    // This item needs a name of its own because SaveAsPopupMenu has a PopMnuSaveAs too, so its
    // caption key is set by hand to give both the same text.
    PopMnuSaveAs1->setText(QStringLiteral("#PopMnuSaveAs"));

    SaveAsPopupMenu = makeMenu(this, "SaveAsPopupMenu");
    PopMnuSaveAs = makeItem(SaveAsPopupMenu, "PopMnuSaveAs");

    pgcPopupMenu = makeMenu(this, "pgcPopupMenu");
    MnuTabAlignTop = makeItem(pgcPopupMenu, "MnuTabAlignTop");
    MnuTabAlignBottom = makeItem(pgcPopupMenu, "MnuTabAlignBottom");

    AxisPopupMenu = makeMenu(this, "AxisPopupMenu");
    // An action group allows one checked action by default. Time or sample and percent or decibel
    // sit in separate groups, so the choice for one axis leaves the other alone.
    auto *units = new QActionGroup(AxisPopupMenu);
    MnuAxisTime = makeItem(AxisPopupMenu, "MnuAxisTime");
    MnuAxisSample = makeItem(AxisPopupMenu, "MnuAxisSample");
    for (QAction *a : {MnuAxisTime, MnuAxisSample}) {
        a->setCheckable(true);
        units->addAction(a);
    }
    AxisPopupMenu->addSeparator();
    auto *levels = new QActionGroup(AxisPopupMenu);
    MnuAxisPercent = makeItem(AxisPopupMenu, "MnuAxisPercent");
    MnuAxisDB = makeItem(AxisPopupMenu, "MnuAxisDB");
    for (QAction *a : {MnuAxisPercent, MnuAxisDB}) {
        a->setCheckable(true);
        levels->addAction(a);
    }
}

// Connects controls to methods and must run after BuildForm, since it uses the buttons, menus,
// fields and timers without testing them for null.
void TWavEditor::BindHandlers()
{
    // The buttons report through a plain callback rather than a Qt signal. The method pointer is
    // captured by value, because the callback outlives this helper call.
    auto click = [this](TVclxButton *Button, void (TWavEditor::*Handler)()) {
        Button->OnClick = [this, Handler](QObject *) { (this->*Handler)(); };
    };
    click(BtnCut, &TWavEditor::BtnCutClick);
    click(BtnCopy, &TWavEditor::BtnCopyClick);
    click(BtnPaste, &TWavEditor::BtnPasteClick);
    click(BtnSpecialPaste, &TWavEditor::BtnSpecialPasteClick);
    click(BtnDelete, &TWavEditor::BtnDeleteClick);
    click(BtnUndo, &TWavEditor::BtnUndoClick);
    click(BtnRedo, &TWavEditor::BtnRedoClick);
    click(BtnDeleteClipBoard, &TWavEditor::BtnDeleteClipBoardClick);
    click(BtnDeleteUndoBoard, &TWavEditor::BtnDeleteUndoBoardClick);
    click(BtnSelectAll, &TWavEditor::BtnSelectAllClick);
    click(BtnSelectAll2, &TWavEditor::BtnSelectAll2Click);
    click(BtnScan, &TWavEditor::BtnScanClick);
    click(BtnDCOffset, &TWavEditor::BtnDCOffsetClick);
    click(BtnSplitLR, &TWavEditor::BtnSplitLRClick);
    BuildChannelTools();
    click(BtnAlign, &TWavEditor::BtnAlignClick);
    click(BtnAxis, &TWavEditor::BtnAxisClick);

    connect(PopMnuCut, &QAction::triggered, this, [this] { BtnCutClick(); });
    connect(PopMnuCopy, &QAction::triggered, this, [this] { BtnCopyClick(); });
    connect(PopMnuPaste, &QAction::triggered, this, [this] { BtnPasteClick(); });
    connect(PopMnuDelete, &QAction::triggered, this, [this] { BtnDeleteClick(); });
    // The editor has no save dialog of its own here: it triggers the action named "MnuFileSaveAs"
    // in the window it sits in. In a window without such an action the two menu items do nothing.
    auto saveAs = [this] {
        if (QAction *a = window()->findChild<QAction *>(QStringLiteral("MnuFileSaveAs")))
            a->trigger();
    };
    connect(PopMnuSaveAs, &QAction::triggered, this, saveAs);
    connect(PopMnuSaveAs1, &QAction::triggered, this, saveAs);
    // The number tells the handler the side: 0 for the top, 1 for the bottom.
    connect(MnuTabAlignTop, &QAction::triggered, this, [this] { MnuTabAlignClick(0); });
    connect(MnuTabAlignBottom, &QAction::triggered, this, [this] { MnuTabAlignClick(1); });
    // The menu's own signal covers all four axis items, and the handler tells them apart by the
    // action it receives.
    connect(AxisPopupMenu, &QMenu::triggered, this, [this](QAction *Item) { MnuAxisClick(Item); });

    // Unlike textEdited, textChanged also fires when code sets a different text, so the two
    // handlers run for values the editor writes itself as well as for typing.
    connect(edFrom, &QLineEdit::textChanged, this, [this] { edFromChange(); });
    connect(edTo, &QLineEdit::textChanged, this, [this] { edToChange(); });

    // Without this policy Qt does not send customContextMenuRequested. The position arrives
    // relative to the tab bar, while popup expects screen coordinates, hence the mapping.
    pgc->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pgc->tabBar(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &At) { pgcPopupMenu->popup(pgc->tabBar()->mapToGlobal(At)); });
    connect(pgc, &QTabWidget::currentChanged, this, [this] { PageChanged(); });

    BindVolumeHandlers();
    BindInsOvlHandlers();

    // Connecting does not start the timers; a connected timer stays idle until its start is
    // called.
    connect(ChkTimer, &QTimer::timeout, this, &TWavEditor::ChkTimerTimer);
    connect(TmrFollowFilter, &QTimer::timeout, this, &TWavEditor::TmrFollowFilterTimer);
}
