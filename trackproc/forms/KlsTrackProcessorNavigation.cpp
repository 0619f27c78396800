// The walk through the window's pages: which pages are open, what each
// shows when it comes up (the track list and the scan view move between
// them), the help lines, the tab order, and the Back and Next buttons with
// the checks that keep a page from being left.
#include "trackproc/forms/KlsTrackProcessorForm.h"

#include "trackproc/forms/KlsTrackProcessorCDBurnPage.h"
#include "trackproc/forms/KlsTrackProcessorFilterPage.h"
#include "trackproc/forms/KlsTrackProcessorPreprocessPage.h"
#include "trackproc/forms/KlsTrackProcessorProcessPage.h"
#include "trackproc/forms/KlsTrackProcessorSessionFiles.h"

#include "editor/forms/WavEditor.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "wavedata/core/formats/WavFile.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

const char *const HelpKeys[tpPageCount] = {
    "HelpMemoWelcome", "HelpMemoUser",   "HelpMemoScan",    "HelpMemoTrack",         "HelpMemoParams",
    "HelpMemoPreProcessing", "HelpMemoTarget", "HelpMemoSongInfo", "HelpMemoPrepare", "HelpMemoReadyForStart",
    "HelpMemoRun",     "???",            "HelpMemoSessionList", "???",             "HelpMemoBatchWizard"};

} // namespace

int TTrackProcessorForm::GetPageIndex() const
{
    return pgc->currentIndex();
}

// A page is closed by a mark on its widget, -1 for closed and 0 for open; the tab itself is not
// touched. Index is not checked here, so it must be a valid page.
void TTrackProcessorForm::SetPageEnabled(int Index, bool On)
{
    FPages[size_t(Index)]->setProperty("Tag", On ? 0 : -1);
}

// A page that never got a mark counts as open, because a missing property reads as 0. An index out
// of range counts as closed.
bool TTrackProcessorForm::IsPageEnabled(int Index) const
{
    return Index >= 0 && Index < tpPageCount && FPages[size_t(Index)]->property("Tag").toInt() >= 0;
}

// Moves without asking whether the current page may be left: BtnPrevClick and BtnNextClick call
// pgcChanging before they come here.
void TTrackProcessorForm::GotoPage(int Index)
{
    if (Index < 0 || Index >= tpPageCount)
        return;
    pgc->setCurrentIndex(Index);
    pgcChange();
}

// Tells whether the current page may be left. It can have effects of its own: it may have playback
// stopped through OnPageChange, and it runs the time grid check on the track page.
bool TTrackProcessorForm::pgcChanging()
{
    // The recording plays: its owner stops it first, or the page stays.
    if (FEditor && FEditor->IsPlaying()) {
        if (!OnPageChange)
            return false;
        OnPageChange();
        // Asked again because the handler may not have stopped the playback; then the page stays.
        if (FEditor && FEditor->IsPlaying())
            return false;
    }
    // A run, a paused run or a scan holds the user on the page, and so does a Method below 0,
    // which means that none is chosen yet.
    if (BtnStart->Down() || (ProcessPage && ProcessPage->BtnPause->Down()) || FScanning || Method < 0)
        return false;
    if (PageActive(tpTrack) && !CheckTimeGrid(true))
        return false;
    return true;
}

// There is one track list and one button panel for several pages, so the pages take turns at
// owning them. This moves both to Page. Narrow hides the buttons and gives the list no stretch,
// which leaves the spare width to the page's own controls.
void TTrackProcessorForm::PlaceTrackList(QWidget *Page, bool Narrow)
{
    // Its buttons serve the pages that edit the list itself.
    TrackButtonPanel->setVisible(!Narrow);
    // The list sits either directly on the page or one level down in its left panel. In both cases
    // nothing needs to move, and the buttons already have their new visibility.
    if (lboxTrackList->parentWidget() == Page || lboxTrackList->parentWidget()->parentWidget() == Page)
        return;
    auto *column = qobject_cast<QBoxLayout *>(Page->layout());
    if (!column)
        return;
    // A page laid out in a row takes list and buttons directly; another
    // page gets a left row of its own for them, before its own controls.
    QBoxLayout *row = column;
    // A page that made a left panel keeps it, also once it is laid out in
    // a row.
    auto *left = Page->findChild<QWidget *>(Page->objectName() + QStringLiteral("LeftPanel"), Qt::FindDirectChildrenOnly);
    if (left || column->direction() != QBoxLayout::LeftToRight) {
        if (!left) {
            left = new QWidget(Page);
            left->setObjectName(Page->objectName() + QStringLiteral("LeftPanel"));
            auto *l = new QHBoxLayout(left);
            l->setContentsMargins(0, 0, 0, 0);
            column->insertWidget(0, left, 1);
        }
        row = qobject_cast<QBoxLayout *>(left->layout());
        if (lboxTrackList->parentWidget() == left)
            return;
    }
    row->insertWidget(0, lboxTrackList, Narrow ? 0 : 1);
    row->insertWidget(1, TrackButtonPanel);
    // Shown now, not once the events run: the page is laid out with them.
    lboxTrackList->show();
    // Qt hides a widget when it gets a new parent, so the visibility set at the top has to be set
    // once more after the move.
    TrackButtonPanel->setVisible(!Narrow);
}

// Moves the one scan view to the given page: into row 0, column 1 of a grid, or to the end of a
// row with stretch 3. With another kind of layout it stays with its old parent.
void TTrackProcessorForm::PlaceScanView(int Index)
{
    QWidget *page = FPages[size_t(Index)];
    if (ScanViewPanel->parentWidget() != page) {
        if (auto *grid = qobject_cast<QGridLayout *>(page->layout()))
            grid->addWidget(ScanViewPanel, 0, 1);
        else if (auto *row = qobject_cast<QBoxLayout *>(page->layout()))
            row->addWidget(ScanViewPanel, 3);
    }
    ScanViewPanel->setVisible(Method < 3);
    RequestScanViewPaint();
}

// Brings the window in line with the page now shown: captions, help lines, shared widgets, buttons
// and tab order. It reads Method, Done, FilesMode and the track count, so code that changes one of
// these must do so before the call or set the affected buttons itself, as BtnPrevClick does.
void TTrackProcessorForm::pgcChange()
{
    const int page = GetPageIndex();
    // On a closed page nothing is updated. The welcome page passes even when closed, since
    // BtnNextClick closes it on leaving.
    if (!IsPageEnabled(page) && page != tpWelcome)
        return;
    SetTopLabel(0, Text(FPages[size_t(page)]->objectName()));
    HelpLines.clear();
    if (QLatin1String(HelpKeys[page]) != QLatin1String("???"))
        for (int i = 1; i <= 9; ++i) {
            const QString line = Text(QLatin1String(HelpKeys[page]) + QString::number(i));
            // Texts that are empty or begin with a question mark are left out, so a page may have
            // fewer than nine lines and gaps between the numbers close up.
            if (!line.startsWith(QLatin1Char('?')) && !line.isEmpty())
                HelpLines << line;
        }
    HelpMemo->setPlainText(HelpLines.join(QLatin1Char('\n')));
    SetTopLabel(1, Text(QStringLiteral("HintStatusPage") + QString::number(page)));
    const TWav *doc = Doc();
    const bool frames = doc && doc->NumSamples > 0;
    // A run needs at least one track and a range that is not reversed: from 3 to 2 keeps Start
    // disabled, from 3 to 3 allows it.
    const bool startable = !FPages.empty() && TrackCount() > 0 && sedToTrack->Value() >= sedFromTrack->Value();
    switch (page) {
    case tpScan:
        BtnScan->setEnabled(frames);
        BtnOnlyOneTrack->setEnabled(frames);
        PlaceScanView(tpScan);
        break;
    case tpUser:
        PlaceTrackList(FPages[tpUser]);
        lboxTrackList->setEnabled(TrackCount() > 0);
        BtnAdd->setVisible(true);
        BtnPreview->setVisible(false);
        BtnGotoEditor2->setVisible(!FilesMode);
        BtnTrackDelete->setEnabled(TrackCount() > 0);
        BtnClearList->setEnabled(TrackCount() > 0);
        break;
    case tpTrack:
        PlaceTrackList(FPages[tpTrack]);
        PlaceScanView(tpTrack);
        BtnGotoEditor2->setVisible(true);
        lboxTrackList->setEnabled(TrackCount() > 0);
        BtnAdd->setVisible(FilesMode);
        BtnPreview->setVisible(!FilesMode);
        BtnStart->setEnabled(!BtnStart->Down() && startable);
        break;
    case tpParams: {
        const bool tracks = TrackCount() > 0;
        NoTracksSelectedLabel->setVisible(!tracks);
        // Only the page's own controls: what the filter page shows or hides
        // inside its panel keeps its state.
        for (QWidget *w : FPages[tpParams]->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w != NoTracksSelectedLabel)
                w->setVisible(tracks);
        // Files mode keeping the source names has no prefix to edit.
        const bool prefix = tracks && !(FilesMode && Session.TrackFileMode != TTrackFileMode::NewTracks);
        edTrackPrefix->setVisible(prefix);
        if (auto *label = FPages[tpParams]->findChild<QLabel *>(QStringLiteral("LabelTrackPrefix")))
            label->setVisible(prefix);
        // Tracks count from 1 and 0 stands for no selection; the page then starts with the first
        // track instead of with none.
        if (tracks && GetSelectedTrack() == 0)
            SelectTrack(1);
        break;
    }
    case tpSongInfo:
        // Each track is chosen and named on this page.
        PlaceTrackList(FPages[tpSongInfo], true);
        lboxTrackList->setEnabled(TrackCount() > 0);
        break;
    case tpProcess:
        BtnStart->setEnabled(!BtnStart->Down() && startable);
        break;
    default: break;
    }
    // Back is enabled as soon as one open page is found below this one, the same search
    // BtnPrevClick makes to choose its target.
    bool before = false;
    for (int i = page - 1; i >= 0 && !before; --i)
        before = IsPageEnabled(i);
    BtnPrev->setEnabled(before);
    bool next;
    if (page >= tpDone)
        next = false;
    else if (page == tpParams && NoTracksSelectedLabel->isVisibleTo(FPages[tpParams]))
        next = false;
    else if (page > tpProcess)
        next = Done;
    else
        next = Method >= 0 || Done;
    BtnNext->setEnabled(next);
    if (page == tpParams && FilterPage)
        FilterPage->PageShown();
    if (ProcessPage)
        ProcessPage->PageChanged(page);
    if (!FScanning && !BtnStart->Down())
        NotifyTrackPage();
    // Comes after the page's controls were moved, shown and hidden, because OrderTabs leaves
    // hidden ones out and sorts by position.
    OrderTabs(FPages[size_t(page)]);
    if (FEditor && FEditor->pgc && FEditor->TabTrkPro && isVisible())
        FEditor->pgc->setCurrentWidget(FEditor->TabTrkPro);
}

void TTrackProcessorForm::OrderTabs(QWidget *Page)
{
    // Tab goes from Next to the page's controls in reading order, and from
    // Close through the buttons below to Next.
    QList<QWidget *> controls;
    // Gathers the controls that take Tab. A control that does is not searched further, so its
    // inner parts get no place of their own; a plain container is searched for its children.
    std::function<void(QWidget *)> collect = [&](QWidget *W) {
        for (QWidget *c : W->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!c->isVisibleTo(Page))
                continue;
            if (c->focusPolicy() & Qt::TabFocus)
                controls << c;
            else if (c->focusProxy())
                controls << c->focusProxy();
            else
                collect(c);
        }
    };
    // Positions are compared below, so a pending layout has to be carried out first.
    if (QLayout *l = Page->layout())
        l->activate();
    collect(Page);
    auto at = [Page](QWidget *W) { return W->mapTo(Page, QPoint(0, 0)); };
    // Sorts by top edge, then by left edge: controls at (10, 40), (200, 40) and (10, 20) come out
    // as third, first, second. Tops must be equal to count as one line.
    std::stable_sort(controls.begin(), controls.end(), [&](QWidget *A, QWidget *B) {
        const QPoint a = at(A), b = at(B);
        return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
    });
    QList<QWidget *> order{BtnCancel, ProcessPage ? ProcessPage->BtnHelp : nullptr,
                           ProcessPage ? ProcessPage->BtnQuickHelp : nullptr, BtnPrev, BtnNext};
    order.removeAll(nullptr);
    order << controls;
    // setTabOrder links two widgets at a time, so the chain is built from neighbouring pairs.
    for (int i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

void TTrackProcessorForm::BtnPrevClick()
{
    if (!pgcChanging())
        return;
    const int page = GetPageIndex();
    // These two pages return straight to the welcome page. pgcChange runs first, then both buttons
    // are set by hand over its result, and Method is set to the choice that leads back to the page
    // just left.
    if (page == tpBatchWizard || page == tpSessionList) {
        SetPageEnabled(tpWelcome, true);
        pgc->setCurrentIndex(tpWelcome);
        pgcChange();
        BtnPrev->setEnabled(false);
        BtnNext->setEnabled(true);
        Method = page == tpBatchWizard ? 5 : 4;
        return;
    }
    if (page == 0 || BtnStart->Down() || FScanning)
        return;
    for (int i = page - 1; i >= 0; --i)
        if (IsPageEnabled(i)) {
            GotoPage(i);
            return;
        }
}

void TTrackProcessorForm::BtnNextClick()
{
    PostBtnNextTimer->stop();
    const int page = GetPageIndex();
    switch (page) {
    case tpScan:
        // Without tracks Next stays on the scan page and asks how to get them: 1 scans, 2 takes
        // the recording as one track, 3 goes to the editor. Another answer does nothing.
        // ChooseScanMode, when set, replaces the dialog.
        if (TrackCount() == 0) {
            const int mode = ChooseScanMode ? ChooseScanMode() : ChooseScanModeDialog();
            if (mode == 1)
                BtnScanClick();
            else if (mode == 2)
                BtnOnlyOneTrackClick();
            else if (mode == 3)
                BtnGotoEditor1Click();
            return;
        }
        break;
    case tpWelcome:
        // Methods 1 and 2 need their files or session loaded first; if that fails the welcome page
        // stays as it was.
        if (Method == 1 && !LoadFilesForScan())
            return;
        if (Method == 2 && !(SessionFiles && SessionFiles->LoadSession(QString())))
            return;
        break;
    case tpProcess:
        // Until the work is done, Next acts as Start. The button is held down during the call,
        // which makes pgcChanging refuse a change of page meanwhile, and the page stays when the
        // call returns.
        if (!Done) {
            BtnStart->SetDown(true);
            if (OnStartProcessing)
                OnStartProcessing();
            BtnStart->SetDown(false);
            return;
        }
        break;
    case tpDone: return;
    case tpPreProcessing:
        if (PreprocessPage && !PreprocessPage->ConfirmVolumeScaleAfterPreprocess())
            return;
        break;
    case tpPrepare:
        if ((CDBurnPage && !CDBurnPage->LeavePreparePage()) || !ProcessPage->LeavePreparePage())
            return;
        break;
    default: break;
    }
    // The choice on the welcome page decides which pages are open. Method 3, for example, closes
    // Welcome, Scan and Track, opens User, Params and Process, hides the scan view and goes to
    // User.
    if (page == tpWelcome) {
        SetPageEnabled(tpWelcome, false);
        SetPageEnabled(tpUser, Method == 3);
        ScanViewPanel->setVisible(Method < 3);
        SetPageEnabled(tpScan, Method >= 0 && Method <= 2 && !CDImport);
        SetPageEnabled(tpTrack, Method >= 0 && Method <= 2 && !CDImport);
        SetPageEnabled(tpParams, Method >= 0);
        SetPageEnabled(tpProcess, Method >= 0);
        int target = tpWelcome;
        switch (Method) {
        case 0: target = tpScan; break;
        case 1: target = tpTrack; break;
        case 3: target = tpUser; break;
        case 4: target = tpSessionList; break;
        case 5: target = tpBatchWizard; break;
        default: break;
        }
        if (target == tpSessionList || target == tpBatchWizard)
            SetPageEnabled(target, true);
        // A Method without a case above keeps the welcome page as target, so the page closed a
        // moment ago is opened again.
        if (target == tpWelcome)
            SetPageEnabled(tpWelcome, true);
        pgc->setCurrentIndex(target);
        // An import from CD goes to the parameters at once, since the scan and track pages were
        // closed for it above. pgcChange follows last and shows the final page.
        if (CDImport) {
            pgc->setCurrentIndex(tpParams);
            ApplyCDImportInfo();
        }
        pgcChange();
        return;
    }
    if (!pgcChanging())
        return;
    if (page >= tpDone || BtnStart->Down() || FScanning)
        return;
    // Closed pages are stepped over, and the search ends at tpDone. If none is open the page
    // stays.
    for (int i = page + 1; i <= tpDone; ++i)
        if (IsPageEnabled(i)) {
            GotoPage(i);
            return;
        }
}
