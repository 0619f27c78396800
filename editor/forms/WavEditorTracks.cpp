// Track mode: the track processor on the track page, the marks in the view
// edited with the mouse, the context menu and the track assistant, and the
// list of marks kept in step with the view, the track processor and the
// assistant.
#include "editor/forms/WavEditor.h"

#include "editor/forms/EditorFormHelpers.h"
#include "editor/forms/EditorTrackProcessor.h"
#include "editor/forms/KlsEditSetTrackStartStop.h"
#include "editor/forms/KlsEditorTrackAssistent.h"
#include "editor/core/EditorTrackList.h"
#include "editor/forms/views/WavSubEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/ChkMsgBox.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/store/KlsUndoManager.h"
#include "wavedata/core/store/WavTmp.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>

#include <cmath>

using namespace editorform;

// Creates the track processor inside the given page. It may be unset: OpenTrackProcessor then
// enters track mode without one and lets the marks be edited directly.
std::function<TEditorTrackProcessor *(TWavEditor *, QWidget *)> TWavEditor::TrackProcessorFactory;

namespace {

// Rounds to the nearest millisecond: 66150 frames at 44100 Hz are 1500 ms. A rate of 0, as without
// a document, gives 0 instead of a division by zero.
qint64 framesToMs(int32_t Frames, int Frequency)
{
    return Frequency > 0 ? qint64(std::nearbyint(double(Frames) * 1000.0 / Frequency)) : 0;
}

} // namespace

void TWavEditor::BuildTrackControls()
{
    Tracks = std::make_unique<TEditorTrackList>();
    connect(pgc, &QTabWidget::currentChanged, this, [this] { FitTrackProcessorPage(); });
    // The signal fires on later page changes, so the page shown now is fitted by a direct call.
    FitTrackProcessorPage();
    BtnTrackMode->OnClick = [this](QObject *) { BtnTrackModeClick(); };
    BtnTrackAssi->OnClick = [this](QObject *) { BtnTrackAssiClick(); };

    TrkProPopup = makeMenu(this, "TrkProPopup");
    MnuTrkProDisable = makeItem(TrkProPopup, "MnuTrkProDisable");
    MnuTrkProClose = makeItem(TrkProPopup, "MnuTrkProClose");
    connect(MnuTrkProDisable, &QAction::triggered, this, [this] { MnuTrkProDisableClick(); });
    connect(MnuTrkProClose, &QAction::triggered, this, [this] { MnuTrkProCloseClick(); });

    TrackAssiPopupMenu = makeMenu(this, "TrackAssiPopupMenu");
    MnuTrackStart = makeItem(TrackAssiPopupMenu, "MnuTrackStart");
    MnuTrackStop = makeItem(TrackAssiPopupMenu, "MnuTrackStop");
    MnuTrackSplit = makeItem(TrackAssiPopupMenu, "MnuTrackSplit");
    TrackAssiPopupMenu->addSeparator();
    MnuDeleteTrack = makeItem(TrackAssiPopupMenu, "MnuDeleteTrack");
    MnuEraseTracks = makeItem(TrackAssiPopupMenu, "MnuEraseTracks");
    TrackAssiPopupMenu->addSeparator();
    MnuOpenTrackAssistent = makeItem(TrackAssiPopupMenu, "MnuOpenTrackAssistent");
    MnuBackToTrackProcessor = makeItem(TrackAssiPopupMenu, "MnuBackToTrackProcessor");
    // The boundary items act at the point where the menu popped up.
    auto menuPoint = [this] { return TrackAssiPopupMenu->pos(); };
    connect(MnuTrackStart, &QAction::triggered, this, [=, this] { SetTrackStartAt(menuPoint().x(), menuPoint().y()); });
    connect(MnuTrackStop, &QAction::triggered, this, [=, this] { SetTrackStopAt(menuPoint().x(), menuPoint().y()); });
    // Splits at the cursor without asking, so no screen point is needed.
    connect(MnuTrackSplit, &QAction::triggered, this, [this] { SplitTrackAt(SubEditor->Position()); });
    // The remaining items take the same path as the assistant's buttons. A null sender makes
    // AssistantCommandPoint fall back to the screen centre.
    connect(MnuDeleteTrack, &QAction::triggered, this, [this] { TrackAssistantCommand(nullptr, tacDelete, 0); });
    connect(MnuEraseTracks, &QAction::triggered, this, [this] { TrackAssistantCommand(nullptr, tacClear, 0); });
    connect(MnuOpenTrackAssistent, &QAction::triggered, this, [this] { ShowTrackAssistant(true); });
    connect(MnuBackToTrackProcessor, &QAction::triggered, this, [this] { TrackAssistantCommand(nullptr, tacBack, 0); });

    // Clicks arrive relative to the clicked widget, but the question window is placed in screen
    // coordinates.
    auto at = [this](QObject *Box, int X, int Y) {
        auto *w = qobject_cast<QWidget *>(Box);
        return w ? w->mapToGlobal(QPoint(X, Y)) : QPoint();
    };
    SubEditor->OnCtrlClick = [=, this](QObject *Box, int X, int Y) {
        const QPoint p = at(Box, X, Y);
        SetTrackStartAt(p.x(), p.y());
    };
    SubEditor->OnShiftClick = [=, this](QObject *Box, int X, int Y) {
        const QPoint p = at(Box, X, Y);
        SetTrackStopAt(p.x(), p.y());
    };
    // The mark buttons ask their question at the screen centre.
    auto screenCentre = [] {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry().center() : QPoint();
    };
    // The two mark buttons serve both modes: outside mark editing they move an end of the ordinary
    // selection to the cursor, otherwise they set the boundary of a track.
    SubEditor->OnMarkStart = [=, this](QObject *) {
        if (!EditingTrackMarks())
            return MarkSelectionAtCursor(true);
        const QPoint p = screenCentre();
        SetTrackStartAt(p.x(), p.y());
    };
    SubEditor->OnMarkStop = [=, this](QObject *) {
        if (!EditingTrackMarks())
            return MarkSelectionAtCursor(false);
        const QPoint p = screenCentre();
        SetTrackStopAt(p.x(), p.y());
    };
}

// ---- entering and leaving -------------------------------------------------------------------------

void TWavEditor::StartTrackMode(int Method)
{
    // Stored before the button handler runs, because OpenTrackProcessor passes it on to
    // StartSession.
    TrackMethod = Method;
    BindWav(false);
    // Acts as a click would: the handler reads the button's state, so it has to be down first.
    BtnTrackMode->SetDown(true);
    BtnTrackModeClick();
}

void TWavEditor::StartTrackModeCD(const TTrackProcessorImportCDROMinfo *Info)
{
    // The caller keeps ownership. The pointer is held for the length of StartTrackMode, which also
    // starts the session, and is then cleared.
    TrackCDInfo = Info;
    StartTrackMode(0);
    TrackCDInfo = nullptr;
}

// Covers three cases: entering track mode, returning to a detached track processor, and a click
// while the processor is attached, which opens its menu instead of leaving the mode.
void TWavEditor::BtnTrackModeClick()
{
    if (!BtnTrackMode->Down()) {
        // A toggle that stays down: a click offers the track processor's menu.
        if (!TrackMode && !TrackProcessor)
            return;
        // The click has just lifted the button, but the mode goes on, and EditingTrackMarks
        // depends on the button being down.
        BtnTrackMode->SetDown(true);
        if (!TrackProcessorDetached) {
            TrkProPopup->popup(BtnTrackMode->mapToGlobal(QPoint(0, BtnTrackMode->height())));
            return;
        }
    }
    BtnSelectAll->setEnabled(false);
    // ClearUndo below discards the undo steps, so the user is asked first. Any answer but Yes
    // lifts the button and leaves the mode as it was.
    if (UndoManager->CanUndo()) {
        bool checked = false;
        const int answer = MessageBoxWithCheckIni(
            this, Text(QStringLiteral("MsgWarningSwitchBackToEditMode")), Text(QStringLiteral("caption")),
            BoxYesNo | BoxIconWarning, Text(QStringLiteral("DontShowThisAgain")), CfgIniFileName(),
            QStringLiteral("Editor"), QStringLiteral("QueryCanNotUndo2"), int(kls::MsgResult::Yes), true, checked);
        if (answer != int(kls::MsgResult::Yes)) {
            BtnTrackMode->SetDown(false);
            UpdateControls(true);
            return;
        }
    }
    ViewSetChannelSelected(0, true);
    ViewSetChannelSelected(1, true);
    SubEditor->SetSelectButtonsVisible(false);
    ClearUndo();
    // TrackMode still set means the processor was detached, not closed: its session and the marks
    // are kept and shown again. Otherwise a new session is opened.
    if (TrackMode) {
        // TrackPageEntered hides the other pages when this flag is off, so it is reset before the
        // page is switched.
        TrackProcessorDetached = false;
        BtnTrackAssi->setEnabled(true);
        SwitchPage(TabTrkPro);
        if (TrackProcessor)
            TrackProcessor->NotifyTrackPage();
    } else {
        OpenTrackProcessor();
        pgc->setCurrentWidget(TabTrkPro);
    }
    // Replaces the title that MnuTrkProDisableClick put on the tab.
    pgc->setTabText(pgc->indexOf(TabTrkPro), Text(QStringLiteral("TabTrkPro")));
    ViewSetSelection(-1, -1);
    SubEditor->SelectEnabled = false;
    if (TrackProcessor)
        TrackProcessor->SetProcessorEnabled(true);
    ShowRangeEdits();
    TrackProcessorDetached = false;
    UpdateControls(true);
}

// Enters track mode and starts a session. The mode and its pages come first, then the processor's
// window is created and shown, then the frame grows around it, and the session starts last in the
// finished window.
void TWavEditor::OpenTrackProcessor()
{
    // The tool is ended through its own handler, since SetTrackMode is about to hide its button.
    if (BtnManualClick->Down()) {
        BtnManualClick->SetDown(false);
        BtnManualClickClick();
    }
    // Closed before it is deleted, so that its OnClose handler ends split mode and clears its
    // marks. Both must happen before track mode begins, because the two modes share one list of
    // marks.
    if (SplitAssistant)
        SplitAssistant->close();
    delete SplitAssistant;
    SplitAssistant = nullptr;
    SetTrackMode(true);
    if (OnTrackModeStart)
        OnTrackModeStart(this);
    // The track page and the editor page are the two that stay visible in track mode.
    for (int i = 0; i < pgc->count(); ++i)
        pgc->setTabVisible(i, pgc->widget(i) == TabTrkPro || pgc->widget(i) == TabEditor);
    pgc->setCurrentWidget(TabTrkPro);
    ShowStatus();
    pgcChange();
    // Lets pending layout and paint events run before the processor is built into the page.
    QApplication::processEvents();
    // A processor that already exists is used again; StartSession gives it a new session.
    if (!TrackProcessor && TrackProcessorFactory)
        TrackProcessor = TrackProcessorFactory(this, TabTrkPro);
    if (TrackProcessor) {
        TrackProcessor->Window()->show();
        GrowForTrackProcessor();
        QApplication::processEvents();
        TrackProcessor->StartSession(TrackMethod);
        QApplication::processEvents();
    }
    SetPosition(0);
    if (OnPositionChange)
        OnPositionChange(this, 0);
    // Without a track processor nobody else would allow editing the marks.
    TrackProcessorEditing = !TrackProcessor;
    TrackProcessorDetached = false;
    UpdateControlsQuiet(true);
}

void TWavEditor::FitTrackProcessorPage()
{
    // A page control sizes itself to its tallest page: only the page shown
    // counts, or the tallest one (the track processor's, the wizard's) would
    // leave the waveform a sliver below an empty band of the editor page.
    const bool trackProcessor = pgc->currentWidget() == TabTrkPro;
    for (int i = 0; i < pgc->count(); ++i) {
        QWidget *page = pgc->widget(i);
        const bool counts = page == pgc->currentWidget();
        // A page with the Ignored policy adds nothing to the height of the page control.
        page->setSizePolicy(QSizePolicy::Preferred, counts ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    // On the track page the tabs take all the height and the waveform is hidden; on the others
    // they keep the height of their page and the waveform gets the rest.
    pgc->setSizePolicy(QSizePolicy::Preferred, trackProcessor ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    SubEditor->setVisible(!trackProcessor);
    pgc->updateGeometry();
}

// Enlarges the document window so that the processor fits. A maximised or minimised window is left
// alone, as is an editor without a frame in a document area.
void TWavEditor::GrowForTrackProcessor()
{
    if (!FFrame || !FFrame->mdiArea() || FFrame->isMaximized() || FFrame->isMinimized() || !TrackProcessor)
        return;
    // Brings the page's size up to date before it is compared.
    if (QLayout *l = TabTrkPro->layout())
        l->activate();
    const QSize want = TrackProcessor->Window()->sizeHint();
    // Only what is missing in each direction: wanted 900 x 600 on a page of 700 x 650 gives 200 x
    // 0.
    const QSize more = (want - TabTrkPro->size()).expandedTo(QSize(0, 0));
    const QRect room(QPoint(0, 0), FFrame->mdiArea()->viewport()->size());
    // Growth is limited to the document area, but a window that is already larger keeps its size.
    QRect frame(FFrame->pos(), (FFrame->size() + more).boundedTo(room.size()).expandedTo(FFrame->size()));
    // Moved, not cut: the whole window stays in the document area.
    if (frame.right() > room.right())
        frame.moveRight(room.right());
    if (frame.bottom() > room.bottom())
        frame.moveBottom(room.bottom());
    // Done last, so that a window larger than the area keeps its left and top edge, and with it
    // the title bar, in view.
    frame.moveTopLeft(QPoint(std::max(frame.left(), 0), std::max(frame.top(), 0)));
    FFrame->setGeometry(frame);
}

// The view and the list get the same grid; with different ones a mark would snap to another place
// than the view shows. 0 switches the grid off.
void TWavEditor::SetTrackGrid(bool On)
{
    const int grid = Cfg ? Cfg->TimeGrid : 75;
    SubEditor->TimeGrid = On ? grid : 0;
    Tracks->SetGrid(Wav ? Wav->Frequency : 0, On ? grid : 0);
}

// Switches buttons, view and marks between normal and track mode. The first part runs on a real
// change alone; the visibility of the pages at the end is refreshed at every call.
void TWavEditor::SetTrackMode(bool On)
{
    if (TrackMode != On) {
        TrackMode = On;
        BtnManualClick->setVisible(!On);
        BtnFilter->setVisible(!On);
        BtnScan->setVisible(!On);
        BtnTrackAssi->setVisible(On);
        BtnTrackAssi->setEnabled(On);
        BtnTrackMode->SetDown(On);
        if (!On) {
            // Marks do not survive the mode: leaving it empties both the list and the view.
            Tracks->Clear();
            CurrentTrack = 0;
            SubEditor->ClearTracks();
        }
        SubEditor->SelectEnabled = !On;
        SubEditor->AllowDoubleClick = !On;
        if (On && CurrentTrack > 0)
            SelectTrack(CurrentTrack);
        if (isVisible())
            UpdateControls(true);
        if (On) {
            ViewSetChannelSelected(0, true);
            ViewSetChannelSelected(1, true);
        }
        // The channel buttons need a stereo document and the normal mode; track mode works on both
        // channels, which were selected just above.
        SubEditor->SetSelectButtonsVisible(!On && Wav && Wav->Stereo);
        if (!On)
            UpdateCaption(); // the track processor's session names the window while it runs
        SetTrackGrid(On);
    }
    // The filter page also needs a selection to work on. All three depend on whether the matching
    // part of the editor is present.
    pgc->setTabVisible(pgc->indexOf(TabFilter), !TrackMode && HasSelection() && TWavEditorParts::FilterChooser);
    pgc->setTabVisible(pgc->indexOf(TabVolCtrl), !TrackMode && TWavEditorParts::Volume);
    pgc->setTabVisible(pgc->indexOf(TabWizard), !TrackMode && TWavEditorParts::Wizard);
    FitTrackProcessorPage();
}

void TWavEditor::DropTrackScan()
{
    if (TrackProcessor)
        TrackProcessor->FreeTrackSplit();
}

void TWavEditor::TrackProcessorEditEnable(bool On)
{
    TrackProcessorEditing = On;
    UpdateControlsQuiet(On);
    // The marks are edited while the track processor shows its track list;
    // on its other pages the editor page stays closed (greyed, not hidden).
    if (TrackMode && !TrackProcessorDetached)
        pgc->setTabEnabled(pgc->indexOf(TabEditor), On);
}

void TWavEditor::MnuTrkProCloseClick()
{
    // Stays down until TrackProcessorClosed, the common end of both paths below, lifts it.
    BtnTrackMode->SetDown(true);
    if (TrackAssistant)
        TrackAssistant->close();
    if (TrackProcessor)
        TrackProcessor->Close(); // it calls TrackProcessorClosed
    else
        TrackProcessorClosed();
}

// Takes back everything that entering track mode changed. The processor calls it while closing;
// MnuTrkProCloseClick calls it directly when there is none.
void TWavEditor::TrackProcessorClosed()
{
    // Only forgotten, not deleted. It is cleared first so that the steps below, some of which test
    // the pointer, no longer reach a processor that is closing.
    TrackProcessor = nullptr;
    pgc->setTabVisible(pgc->indexOf(TabTrkPro), false);
    // TrackProcessorEditEnable may have greyed this page, so it is shown and enabled before it
    // becomes the current one.
    pgc->setTabVisible(pgc->indexOf(TabEditor), true);
    pgc->setTabEnabled(pgc->indexOf(TabEditor), true);
    pgc->setCurrentWidget(TabEditor);
    BtnTrackMode->SetDown(false);
    SetTrackMode(false);
    if (OnTrackModeEnd)
        OnTrackModeEnd(this);
    if (OnControlsEnable)
        OnControlsEnable(this, true);
    TrackProcessorEditing = false;
    TrackProcessorDetached = false;
    SubEditor->setEnabled(true);
    UpdateControls(true);
}

// Detaches the track processor for normal editing without ending the session. TrackMode and the
// marks stay, but with the button up EditingTrackMarks is false, so selecting no longer moves a
// boundary. Pressing the button again leads back.
void TWavEditor::MnuTrkProDisableClick()
{
    TrackProcessorDetached = true;
    SubEditor->SetSelectButtonsVisible(Wav && Wav->Stereo);
    BtnTrackMode->SetDown(false);
    BtnTrackAssi->setEnabled(false);
    if (TrackAssistant)
        TrackAssistant->close();
    // A busy processor cannot be detached: the button, the flag and the assistant's button go back
    // to their former state. The assistant itself stays closed.
    if (TrackProcessor && TrackProcessor->IsBusy()) {
        BtnTrackMode->SetDown(true);
        TrackProcessorDetached = false;
        BtnTrackAssi->setEnabled(true);
        return;
    }
    ViewSetSelection(-1, -1);
    SubEditor->SelectEnabled = true;
    pgc->setTabVisible(pgc->indexOf(TabEditor), true);
    pgc->setTabEnabled(pgc->indexOf(TabEditor), true);
    pgc->setTabText(pgc->indexOf(TabTrkPro), Text(QStringLiteral("TabTrkProDisabled")));
    if (TrackProcessor)
        TrackProcessor->SetProcessorEnabled(false);
    ShowRangeEdits();
    pgc->setTabVisible(pgc->indexOf(TabVolCtrl), TWavEditorParts::Volume);
    pgc->setCurrentWidget(TabEditor);
    UpdateControls(true);
    ShowStatus();
    pgcChange();
}

// ---- the marks ------------------------------------------------------------------------------------

void TWavEditor::ClearTracks()
{
    // Empties list and view without telling the processor or the assistant. EraseTracks is the
    // variant that does.
    Tracks->Clear();
    CurrentTrack = 0;
    SubEditor->ClearTracks();
}

// Writes one mark, counted from 1, to list and view. Nobody else is told, so a scan can report
// many marks without refilling the assistant each time.
void TWavEditor::SetTrack(int Index, int32_t Start, int32_t Stop)
{
    Tracks->Set(Index, Start, Stop);
    SubEditor->SetTrack(Index, Start, Stop);
}

int TWavEditor::SplitTrackCount() const
{
    // Marks of the track processor do not count here.
    return SplitMode ? Tracks->Count() : 0;
}

// Copies the list to everything that shows it: the view, the processor and the assistant of the
// current mode. Code that edits Tracks directly has to call this afterwards, or the view keeps the
// old marks.
void TWavEditor::TracksChanged()
{
    SubEditor->ClearTracks();
    // The count is set before the marks, which are then written one by one.
    SubEditor->SetTrackCount(Tracks->Count());
    for (int i = 1; i <= Tracks->Count(); ++i) {
        const TEditorTrackMark m = Tracks->Get(i);
        SubEditor->SetTrack(i, m.Start, m.Stop);
    }
    // After a deletion the number may be too high: with 5 tracks and the fifth deleted, the fourth
    // becomes current. An empty list gives 0, which means no track.
    if (CurrentTrack > Tracks->Count())
        CurrentTrack = Tracks->Count();
    if (TrackProcessor)
        TrackProcessor->TracksChanged();
    if (SplitMode)
        FillSplitAssistant();
    else
        FillTrackAssistant();
    ViewRedraw();
}

void TWavEditor::SelectTrack(int Index)
{
    // A number outside the list, 0 included, means no current track; the selection is then
    // cleared.
    CurrentTrack = (Index >= 1 && Index <= Tracks->Count()) ? Index : 0;
    // SelectRange may move both selection and cursor. The guard makes TrackCursorMoved and
    // TrackSelectionChanged ignore that, so choosing a mark does not edit it or choose another.
    FTrackGuard = true;
    if (CurrentTrack > 0) {
        const TEditorTrackMark m = Tracks->Get(CurrentTrack);
        SelectRange(m.Start, m.Stop, false);
    } else {
        SetSelection(-1, -1);
    }
    FTrackGuard = false;
    if (TrackProcessor)
        TrackProcessor->CurrentTrackChanged(CurrentTrack);
    if (TKlsEditorTrackAssistentForm *a = SplitMode ? SplitAssistant : TrackAssistant)
        a->SelectTrack(CurrentTrack);
}

void TWavEditor::SetProcessorTrack(int Index, int32_t Start, bool Select, int32_t Stop)
{
    // A detached processor has no say over the marks, so its calls are ignored while the button is
    // up.
    if (!((TrackMode && BtnTrackMode->Down()) || SplitMode))
        return;
    Tracks->Set(Index, Start, Stop);
    // The selection follows the new boundaries before the list is passed on, but for the current
    // track alone; changes to other marks leave the view where it is.
    if (Index == CurrentTrack && Select)
        SelectTrack(Index);
    TracksChanged();
}

void TWavEditor::TrackCursorMoved()
{
    if (FTrackGuard || !((TrackMode && BtnTrackMode->Down()) || SplitMode))
        return;
    // Between two marks the result is 0 and the current track stays chosen.
    const int k = Tracks->IndexAt(SubEditor->Position());
    if (k > 0)
        SelectTrack(k);
}

// Turns a changed selection into new boundaries of the current mark. Returns true when it did so
// and has already reported the change; false means the selection is an ordinary one and the caller
// goes on with it.
bool TWavEditor::TrackSelectionChanged()
{
    if (FTrackGuard || !EditingTrackMarks() || CurrentTrack <= 0)
        return false;
    // A mark cannot be dragged over its neighbours, so the marks stay in order.
    const TEditorTrackMark m = Tracks->LimitToNeighbours(CurrentTrack, ViewSelStart(), ViewSelStop());
    Tracks->Set(CurrentTrack, m.Start, m.Stop);
    FTrackGuard = true;
    // The view may show more than the limit allowed. It is set back to the limited range, under
    // the guard so that this does not come in here again.
    ViewSetSelection(m.Start, m.Stop);
    FTrackGuard = false;
    TracksChanged();
    if (OnSelectionChange)
        OnSelectionChange(this);
    return true;
}

void TWavEditor::SetTrackStartAt(int ScreenX, int ScreenY)
{
    SetBoundaryAt(true, ScreenX, ScreenY);
}

void TWavEditor::SetTrackStopAt(int ScreenX, int ScreenY)
{
    SetBoundaryAt(false, ScreenX, ScreenY);
}

// The marks can be edited with the track processor attached, which the pressed button stands for,
// or in split mode.
bool TWavEditor::EditingTrackMarks() const
{
    return (TrackMode && BtnTrackMode->Down()) || SplitMode;
}

// Moves one end of the ordinary selection to the cursor and keeps the other where that makes a
// valid range.
void TWavEditor::MarkSelectionAtCursor(bool Start)
{
    const int32_t cursor = GetPosition();
    if (Start) {
        // A stop before the cursor gives way to the document's end.
        const int32_t stop = ViewSelStop() < cursor ? (Wav ? Wav->NumSamples - 1 : -1) : ViewSelStop();
        // With 1000 to 3000 selected in a document of 100000 samples, a start at 5000 selects 5000
        // to 99999.
        SelectRange(cursor, stop, false);
    } else if (ViewSelStart() >= 0 && ViewSelStart() < cursor) {
        // With 1000 to 3000 selected, a stop at 5000 selects 1000 to 5000. Without a start before
        // the cursor the selection is cleared.
        SelectRange(ViewSelStart(), cursor, false);
    } else {
        SelectRange(-1, -1, false);
    }
    UpdateControlsQuiet(true);
}

// Common to the mouse, the menu, the buttons and the assistant. Inside a mark the user chooses
// between moving its boundary and splitting it; outside all marks a new one is added. The screen
// point merely places the question, the cursor gives the position.
void TWavEditor::SetBoundaryAt(bool Start, int ScreenX, int ScreenY)
{
    if (!EditingTrackMarks())
        return;
    // Snapped first, so that the test for a mark and the change itself use the same position.
    const int32_t c = Tracks->Snap(SubEditor->Position());
    if (Tracks->IndexAt(c) > 0) {
        const int choice = TKlsEditSetTrackStartStopForm::Ask(this, Start, QPoint(ScreenX, ScreenY));
        if (choice == 0) {
            // The result is the number of the changed mark, or 0 when nothing was moved and
            // nothing has to be refreshed.
            const int k = Start ? Tracks->MoveStartTo(c) : Tracks->MoveStopTo(c);
            if (k > 0) {
                TracksChanged();
                // The selection shows the current mark's range, so it is renewed when that mark
                // has changed.
                if (k == CurrentTrack)
                    SelectTrack(k);
            }
        } else if (choice == 1) {
            SplitTrackAt(c);
        }
    } else {
        // The point becomes the start of the new mark, or its stop when a stop was asked for.
        AddTrackAt(c, !Start);
    }
    ShowStatus();
}

void TWavEditor::SplitTrackAt(int32_t P)
{
    const int k = Tracks->SplitAt(P);
    // 0 means that no split took place; list and selection then stay as they are.
    if (k == 0)
        return;
    TracksChanged();
    SelectTrack(k);
}

void TWavEditor::AddTrackAt(int32_t P, bool AsStop)
{
    // The document's length is passed on as the limit for the new mark, 0 without a document.
    const int k = Tracks->AddAt(P, AsStop, Wav ? Wav->NumSamples : 0);
    if (k == 0)
        return;
    TracksChanged();
    SelectTrack(k);
    FillTrackAssistant();
}

void TWavEditor::DeleteCurrentTrack()
{
    // Applies to track mode on the editor page with the processor attached. Split mode is not
    // covered, since TrackMode is off there.
    if (!TrackMode || !ControlsEnabled || !BtnTrackMode->Down() || !IsEditorPageActive())
        return;
    TrackAssistantCommand(nullptr, tacDelete, 0);
}

void TWavEditor::EraseTracks()
{
    Tracks->Clear();
    // Reset before the selection is cleared: with no current track TrackSelectionChanged returns
    // at once instead of writing to the emptied list.
    CurrentTrack = 0;
    SetSelection(-1, -1);
    TracksChanged();
}

// ---- the track assistant --------------------------------------------------------------------------

void TWavEditor::PlaceInsideScreen(QWidget *Window) const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect s = screen->geometry();
    QPoint p = Window->pos();
    // The right edge is applied first and the left one last, so a window wider than the screen
    // still shows its left side. On a screen 1920 wide, a window of 400 at x = 1800 moves to 1519.
    p.setX(std::max(s.left(), std::min(p.x(), s.right() - Window->width())));
    p.setY(std::max(s.top(), std::min(p.y(), s.bottom() - Window->height())));
    Window->move(p);
}

// Creates the assistant on first use. Without Force it is shown when its own auto-show setting
// asks for it, but it is filled either way.
void TWavEditor::ShowTrackAssistant(bool Force)
{
    if (!TrackMode)
        return;
    QWidget *focus = QApplication::activeWindow();
    if (!TrackAssistant) {
        TrackAssistant = new TKlsEditorTrackAssistentForm(this);
        TrackAssistant->OnCommand = [this](QObject *Sender, int Command, int Index) {
            TrackAssistantCommand(Sender, Command, Index);
        };
    }
    PlaceInsideScreen(TrackAssistant);
    if (Force || TrackAssistant->IsAutoShow())
        TrackAssistant->show();
    FillTrackAssistant();
    // The window active before gets its place in front back.
    if (focus)
        focus->raise();
}

void TWavEditor::BtnTrackAssiClick()
{
    if (TrackAssistant && TrackAssistant->isVisible())
        TrackAssistant->close();
    else
        ShowTrackAssistant(true);
}

void TWavEditor::FillTrackAssistant()
{
    FillAssistantList(TrackAssistant);
}

// Serves both assistants, which differ in their handlers but show the same list. A null pointer is
// allowed, so callers need not know whether one is open.
void TWavEditor::FillAssistantList(TKlsEditorTrackAssistentForm *Assistant)
{
    if (!Assistant)
        return;
    const int frequency = Wav ? Wav->Frequency : 0;
    Assistant->SetTrackCount(Tracks->Count());
    for (int i = 1; i <= Tracks->Count(); ++i) {
        const TEditorTrackMark m = Tracks->Get(i);
        // The last millisecond the track reaches: a track of N frames lasts
        // N / rate, to the millisecond, and the next one starts behind it.
        Assistant->SetTrack(i, framesToMs(m.Start, frequency), framesToMs(m.Stop + 1, frequency) - 1);
    }
    Assistant->SelectTrack(CurrentTrack);
}

QPoint TWavEditor::AssistantCommandPoint(QObject *Sender) const
{
    // A little inside the top left corner of the window the command came from, so the question
    // appears beside the button that was pressed.
    if (auto *w = qobject_cast<QWidget *>(Sender))
        return w->window()->frameGeometry().topLeft() + QPoint(10, 30);
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().center() : QPoint();
}

// The one place where commands of both assistants and of the context menu are carried out. Index
// is used by the selection and by nothing else here; the others work on the current track or the
// cursor.
void TWavEditor::TrackAssistantCommand(QObject *Sender, int Command, int Index)
{
    const QPoint at = AssistantCommandPoint(Sender);
    switch (Command) {
    case tacStart:
        SetTrackStartAt(at.x(), at.y());
        break;
    case tacStop:
        SetTrackStopAt(at.x(), at.y());
        break;
    case tacSplit:
        SplitTrackAt(SubEditor->Position());
        break;
    case tacDelete:
        if (Tracks->Delete(CurrentTrack)) {
            TracksChanged();
            // The same number now stands for the track that followed the deleted one. After the
            // last track was deleted it is the new last one, and 0 when none is left.
            SelectTrack(std::min(CurrentTrack, Tracks->Count()));
        }
        break;
    case tacClear:
        EraseTracks();
        break;
    case tacBack:
        // In split mode Back ends the split instead of going to the track page. It returns at
        // once, because closing the assistant updates the controls itself.
        if (SplitMode)
            return SplitAssistantCommand(Sender, Command, Index);
        SwitchPage(TabTrkPro);
        if (TrackAssistant)
            TrackAssistant->close();
        break;
    case tacSelect:
        SelectTrack(Index);
        break;
    default:
        break;
    }
    UpdateControls(true);
}

// Runs when the track page is shown: puts the assistant away, since it edits marks in the waveform
// that is hidden here, and prepares view and tabs for the processor.
void TWavEditor::TrackPageEntered()
{
    if (TrackAssistant)
        TrackAssistant->close();
    // A disabled processor window cannot be used, so the user is sent back to the page he came
    // from. Without a known previous page the track page stays open.
    if (TrackProcessor && !TrackProcessor->Window()->isEnabled() && FPreviousPage) {
        SwitchPage(FPreviousPage);
        return;
    }
    ViewZoomOutFull();
    // Passes on the present state, so that entering the page does not enable controls that are
    // locked.
    UpdateControlsQuiet(ControlsEnabled);
    ShowStatus();
    if (TrackMode && !TrackProcessorDetached) {
        // Detaching may have shown further pages; attached again, the track page and the editor
        // page alone remain.
        for (int i = 0; i < pgc->count(); ++i)
            pgc->setTabVisible(i, pgc->widget(i) == TabTrkPro || pgc->widget(i) == TabEditor);
        if (TrackProcessor && TrackProcessor->Window()->isEnabled())
            TrackProcessor->FocusNextButton();
    }
}
