// Which controls and pages are enabled or shown (one rule table), the status
// line, page changes, the view's context menu, the one-second check of the
// modified mark and the paste buttons, and the layout commands.
#include "editor/forms/WavEditor.h"

#include "filters/forms/framework/DlgFilter.h"

#include "editor/forms/EditorRadioGroup.h"
#include "editor/forms/EditorTrackProcessor.h"
#include "editor/core/EditorTrackList.h"
#include "editor/forms/views/WavSubEditor.h"
#include "editor/forms/EditorRangeText.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/store/KlsUndoManager.h"
#include "wavedata/core/store/WavTmp.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A blank, the bullet and a blank: between the parts of the status line.
const QString Separator = QStringLiteral(" \u2022 ");

void enable(std::initializer_list<QWidget *> Controls, bool On)
{
    for (QWidget *c : Controls)
        c->setEnabled(On);
}

// Hides the tab but leaves the page in the tab widget, so indexOf still finds it when it is to be
// shown again.
void setTabShown(QTabWidget *Tabs, QWidget *Page, bool On)
{
    Tabs->setTabVisible(Tabs->indexOf(Page), On);
}

} // namespace

bool TWavEditor::ClipBoardHasData() const
{
    return ClipBoard && ClipBoard->Count() > 0;
}

// Looks through the windows of the same MDI area for another one that holds an editor. An editor
// without a frame or area has no neighbours and gets false.
bool TWavEditor::HasOtherEditor() const
{
    const QMdiArea *area = FFrame ? FFrame->mdiArea() : nullptr;
    if (!area)
        return false;
    const QList<QMdiSubWindow *> windows = area->subWindowList();
    return std::any_of(windows.cbegin(), windows.cend(), [this](const QMdiSubWindow *W) {
        return W != FFrame && qobject_cast<const TWavEditor *>(W->widget());
    });
}

// Reads both edits as sample positions and leaves -1 for one that can't be read. In sample mode
// the end must lie after the start, so 500 and 200 fail here; in time mode they pass, and
// UpdateControls compares the order itself.
bool TWavEditor::RangeEditsValid(int64_t &From, int64_t &To) const
{
    const int frequency = Wav ? Wav->Frequency : 0;
    // Edits that show the selection stand for its exact ends: read back from
    // milliseconds, a selection that ends on the last sample could land past
    // the end of the document.
    auto read = [&](const QLineEdit *Edit, int32_t Selected) -> std::optional<int64_t> {
        if (Selected >= 0 && Edit->text() == FormatRangeEdit(Selected, TimeMode, frequency))
            return Selected;
        return ParseRangeEdit(Edit->text(), TimeMode, frequency);
    };
    // Without a selection, -1 makes the lambda skip the comparison and parse the text.
    const bool selected = ViewSelStart() >= 0;
    const std::optional<int64_t> from = read(edFrom, selected ? ViewSelStart() : -1);
    const std::optional<int64_t> to = read(edTo, selected ? ViewSelStop() : -1);
    From = from.value_or(-1);
    To = to.value_or(-1);
    if (!from || !to)
        return false;
    return TimeMode || From < 0 || To < 0 || To > From;
}

// Derives the state of the controls from the document, the modes, the page and the range edits.
// The steps build on each other: the range check sets w and RangeError before the tool rules use
// them, and the click repair buttons copy the state of buttons set just above them.
void TWavEditor::UpdateControls(bool Enabled)
{
    // Leaves before ControlsEnabled is stored, so a call made while updates are held back has no
    // effect and must be repeated later.
    if (!ControlsUpdateAllowed)
        return;
    using P = TWavEditorParts;
    // Kept so that page changes, axis changes and the check timer can apply the rules again with
    // the same state.
    ControlsEnabled = Enabled;
    const int32_t n = Wav ? Wav->NumSamples : 0;
    const bool stereo = Wav && Wav->Stereo;
    const bool onEditor = IsEditorPageActive();
    const bool busy = SplitMode || TrackProcessor;
    int64_t from = -1, to = -1;
    const bool editsValid = RangeEditsValid(from, to);

    // 1. Conversions.
    const bool convert = Enabled && !TrackMode;
    enable({BtnFmtCvtStart, rgDesFrequency, rgDesBits, rgDesSound}, convert && P::FormatConversion);
    enable({BtnFmtSpeedStart, BtnFmtVinyl, BtnFmtSpeed, BtnFmtPitch}, convert && P::SpeedPitch);
    BtnFmtSpeedPreview->setEnabled(convert && P::SpeedPitch);

    // 2. Tools that a split or a track processor keeps away.
    const bool free = Enabled && !busy;
    TabExtra->setEnabled(free);
    TabWizard->setEnabled(free);
    enable({BtnInsOvlFile, rbInsertFadeData, rbOverlayFadeData}, free && P::InsertOverlay);
    BtnInsOvlEditor->setEnabled(free && P::InsertOverlay && HasOtherEditor()); // its menu lists them
    BtnInsOvlClipBoard->setEnabled(free && P::InsertOverlay && ClipBoardHasData());
    enable({BtnSplitLR, cbSplitLRStereo, cbSplitLRMonoDiff}, free && stereo && n > 0);
    BtnDCOffset->setEnabled(free && n > 0);
    enable({BtnInsertSilence, BtnToolBarInsertSilence, sedSilenceTime}, free && P::Volume);
    enable({rbZeroSamples, rb80dbNoise}, Enabled && P::Volume);

    // 3. The axis menu.
    const bool axisPage = onEditor || pgc->currentWidget() == TabVolCtrl || pgc->currentWidget() == TabExtra;
    for (QAction *a : {MnuAxisTime, MnuAxisSample, MnuAxisPercent, MnuAxisDB})
        a->setEnabled(Enabled && axisPage);
    BtnAxis->setEnabled(Enabled && axisPage);

    // 4. A valid range in the edits.
    const bool v = from >= 0 && to >= 0 && from < to;

    // 5. Pages.
    bool r = !SplitMode, t = r;
    // In track mode the volume and filter pages stay only when the processor is detached, and the
    // extra page goes in any case. Split mode needs no case here, since hideAll covers it.
    if (TrackMode) {
        r = false;
        t = TrackProcessorDetached;
    }
    const bool hideAll = DisplayOnly || SplitMode;
    setTabShown(pgc, TabExtra, r && !hideAll);
    setTabShown(pgc, TabVolCtrl, t && !hideAll && P::Volume);
    setTabShown(pgc, TabFilter, t && !hideAll && P::FilterChooser);
    setTabShown(pgc, TabFmtCvt, !TrackMode && !hideAll && P::FormatConversion);
    setTabShown(pgc, TabFmtSpeed, !TrackMode && !hideAll && P::SpeedPitch);
    setTabShown(pgc, TabWizard, !SplitMode && !TrackMode && !hideAll && P::Wizard);

    // 6. The notes shown instead of the range tools.
    TabFilterNoSelectLabel->setVisible(!v);
    BtnSelectAll2->setVisible(!v);
    // The filter dialog is made when its page is entered, so it may not exist yet.
    if (FilterDialog)
        FilterDialog->setVisible(v);
    VolScaleNoSelectPanel->setVisible(!v);
    VolScaleShowToolBarPanel->setVisible(!v);
    pgcVol->setVisible(v);

    // 7. Does the range fit the document?
    bool w = editsValid;
    const int32_t selStart = ViewSelStart(), selStop = ViewSelStop();
    // With a selection, the view's range and the typed range must both fit. For n = 1000, a
    // selection of 998 to 999 passes and 999 to 999 fails, because at least two samples are
    // required. This is also where reversed times are caught; without a selection, only the
    // readability of the edits and their order in sample mode count.
    if (selStart >= 0) {
        w = w && selStart < selStop && selStart < n - 1 && selStop < n;
        if (from >= 0 && to >= 0)
            w = w && from < to && from < n && to < n;
    }
    if (!w)
        RangeErrorText = QStringLiteral("ErrInvalidRange");
    // The processor's own method counts while one exists, otherwise the editor's stored choice.
    const int method = TrackProcessor ? TrackProcessor->MethodNumber() : TrackMethod;
    const bool loading = TrackProcessor && TrackProcessor->IsLoadingSession();
    // Overlapping tracks are an error for method 0 alone, and not while a session is loading, when
    // the track list may be half filled.
    if (w && TrackMode && method == 0 && !loading && Tracks->Count() > 1 && Tracks->Overlapping()) {
        RangeErrorText = QStringLiteral("ErrOverlayedTracks");
        w = false;
    }
    if (TrackProcessor)
        TrackProcessor->SetProcessorEnabled(w && BtnTrackMode->Down());
    // The old state is needed to refresh the line once more when an error clears; otherwise its
    // text would stay. With no error before or after, the status line is left alone, so a running
    // progress text survives.
    const bool wasError = RangeError;
    RangeError = !w;
    if (RangeError || wasError)
        ShowStatus();

    // 8. The tools.
    const bool a = Enabled && w;
    // The conditions narrow step by step: a needs enabled controls and a fitting range, b also the
    // editor page, c also clipboard data and no track mode.
    const bool b = a && onEditor;
    const bool c = b && ClipBoardHasData() && !TrackMode;
    const bool s = SplitMode;
    // Selecting in the view belongs to the editor page, in every mode.
    SubEditor->SelectEnabled = onEditor && (!TrackMode || TrackProcessorDetached) && !s;
    // Outside track and split mode the enabled state of the view is not touched here.
    if (TrackMode || s)
        SubEditor->setEnabled(!TrackMode || TrackProcessorEditing || TrackProcessorDetached);
    edFrom->setEnabled(onEditor);
    edTo->setEnabled(onEditor);
    BtnCut->setEnabled(b && v && !TrackMode && n > 0 && !s);
    // Copies the state just set for cutting, so a new condition for BtnCut applies to copying as
    // well.
    BtnCopy->setEnabled(BtnCut->isEnabled());
    BtnDelete->setEnabled(b && v && !TrackMode && !s);
    BtnPaste->setEnabled(c && !s);
    BtnSpecialPaste->setEnabled(c && !s && P::InsertOverlay);
    BtnDeleteClipBoard->setEnabled(c && !s);
    BtnUndo->setEnabled(b && UndoManager->CanUndo() && !s);
    BtnRedo->setEnabled(b && UndoManager->CanRedo() && !s);
    BtnDeleteUndoBoard->setEnabled(b && (UndoManager->CanUndo() || (UndoManager->CanRedo() && !s)));
    BtnSelectAll->setEnabled(b && !(TrackMode && BtnTrackMode->Down()) && n > 0 && !s);
    BtnScan->setEnabled(b && !TrackMode && n > 0);
    BtnFilter->setEnabled(v && a && n > 0 && (!TrackMode || TrackProcessorDetached) && !s && P::FilterChooser);
    BtnManualClick->setEnabled(b && !TrackMode && n > 0 && !s && P::ManualClickRepair);
    // The limit counts both ends: 0 to 4095 is 4096 samples and still allowed, 0 to 4096 is not.
    BtnClickRepairL->setEnabled(BtnManualClick->isEnabled() && v && to - from + 1 <= 4096);
    // R needs everything L needs plus a stereo document, and LR follows R, so these three lines
    // must keep their order.
    BtnClickRepairR->setEnabled(BtnClickRepairL->isEnabled() && stereo);
    BtnClickRepairLR->setEnabled(BtnClickRepairR->isEnabled());
    const bool volume = a && v && n > 0 && !s && P::Volume;
    enable({BtnAutoScale, BtnToolBarAutoScale, BtnFadeIn, BtnToolBarFadeIn, BtnFadeOut, BtnToolBarFadeOut, BtnSilence,
            BtnToolBarSilence, sedFadeIn, sedFadeOut, cbFadeLog},
           volume);
    BtnTrackMode->setEnabled(Enabled && !SpeedPreviewRunning() && P::TrackProcessor);
    BtnTrackAssi->setEnabled(TrackMode && !TrackProcessorDetached);

    // 9.
    if (DisplayOnly)
        pgc->setCurrentWidget(TabEditor);
    ViewSetZoomEnabled(IsEditorPageActive() && !SpeedPreviewRunning());

    // 10.
    if (FireControlsEvent && OnControlsEnable)
        OnControlsEnable(this, Enabled);
}

// Applies the rules without raising OnControlsEnable. The former flag is put back instead of true,
// so that a quiet call inside another quiet one does not switch the event on too early.
void TWavEditor::UpdateControlsQuiet(bool Enabled)
{
    const bool fire = FireControlsEvent;
    FireControlsEvent = false;
    UpdateControls(Enabled);
    FireControlsEvent = fire;
}

// Zoom is set after UpdateControls and so replaces the page-dependent value that its step 9 chose.
void TWavEditor::SetEditEnabled(bool Enabled)
{
    UpdateControls(Enabled);
    ViewSetZoomEnabled(Enabled);
}

// Deletes the progress window only if ShowStatus created it. One that was opened elsewhere keeps
// running and belongs to its opener.
void TWavEditor::CloseStatusProgress()
{
    if (!ProgressFromStatus)
        return;
    delete ProgressWindow;
    ProgressWindow = nullptr;
    ProgressFromStatus = false;
}

// A range error outranks any text or progress. A given text is shown as it is, and an empty one
// asks for a line built from the current state. FStatusFromEmptyText records that last case, so
// that the check timer refreshes built lines and does not overwrite messages. A hidden editor
// shows nothing.
void TWavEditor::ShowStatus(const QString &Text, int Percent)
{
    if (!isVisible())
        return;
    if (RangeError) {
        // The parameter Text hides the method of that name, hence the explicit this.
        StatusBar->setText(this->Text(RangeErrorText));
        FStatusFromEmptyText = false;
        return;
    }
    const QString text = Text.trimmed();
    if (!text.isEmpty()) {
        StatusBar->setText(text);
        FStatusFromEmptyText = false;
        // 1 to 99 show progress; 0 and 100 both close the window, so a finished run needs no
        // separate call.
        if (Percent > 0 && Percent < 100) {
            // A window that is already open is reused without claiming it, so CloseStatusProgress
            // will leave it alone.
            if (!ProgressWindow) {
                ProgressWindow = new TProgressBarForm();
                ProgressWindow->show();
                ProgressFromStatus = true;
            }
            ProgressWindow->SetCaption(text);
            ProgressWindow->SetProgress(Percent);
        } else {
            CloseStatusProgress();
        }
        return;
    }
    CloseStatusProgress();
    if (BtnManualClick->Down())
        ShowManualClickStatus();
    else
        StatusBar->setText(StatusLine());
    FStatusFromEmptyText = true;
}

// Picks the line by mode and page: track hints first, then the wizard caption, then levels and
// sizes on the editor page. Other pages, or an editor without a document, get an empty line.
QString TWavEditor::StatusLine() const
{
    if (TrackMode) {
        const bool enabled = TrackProcessor ? TrackProcessor->Window()->isEnabled() : !TrackProcessorDetached;
        if (pgc->currentWidget() == TabTrkPro) {
            const QString caption = TrackProcessor ? TrackProcessor->CaptionText() : QString();
            return Text(QStringLiteral("TrkProActive")) + (caption.isEmpty() ? QString() : QStringLiteral(" - ") + caption);
        }
        if (IsEditorPageActive() && enabled)
            return Text(QStringLiteral("HintEditorSetTracks"));
    }
    if (pgc->currentWidget() == TabWizard)
        return Text(QStringLiteral("Wizard"));
    if (!IsEditorPageActive() || !Wav)
        return QString();
    const QString unit = VolumeMode == 1 ? QStringLiteral("dB") : QStringLiteral("%");
    double wave[2], selection[2];
    // Fills the levels of the document and of the selection in one call; the second array is used
    // only if there is a selection.
    ViewLevels(wave, selection);
    // Builds one part, such as a caption followed by L=, R= and N= for stereo, or a single level
    // after = for mono.
    auto levels = [&](const QString &Caption, const double Level[2], int64_t Frames) {
        QString part = Caption;
        if (Wav->Stereo)
            part += QStringLiteral(" L=") + FormatLevel(Level[0], VolumeMode) + unit + QStringLiteral(" R=")
                    + FormatLevel(Level[1], VolumeMode) + unit;
        else
            part += QLatin1Char('=') + FormatLevel(Level[0], VolumeMode) + unit;
        return part + QStringLiteral(" N=") + QString::number(Frames) + QLatin1Char(' ') + Text(QStringLiteral("Samples"));
    };
    QString line = levels(Text(QStringLiteral("Total")), wave, Wav->NumSamples);
    if (HasSelection())
        line += Separator + levels(Text(QStringLiteral("Selection")), selection, int64_t(ViewSelStop()) - ViewSelStart() + 1);
    line += Separator + Text(QStringLiteral("Zoom")) + QLatin1Char(' ') + FormatZoomFactor(ViewZoomFactor())
            + QStringLiteral(" :1");
    // The visible sample count is added only when the view shows less than the whole document.
    // Both ends are inclusive, hence the + 1.
    if (ViewStart() > 0 || ViewStop() < Wav->NumSamples - 1)
        line += QStringLiteral(" N=") + QString::number(int64_t(ViewStop()) - ViewStart() + 1) + QLatin1Char(' ')
                + Text(QStringLiteral("Samples"));
    return line;
}

// ---- pages

bool TWavEditor::pgcChanging()
{
    // Playing, recording or a speed preview keep the page.
    if (FPlaying || SpeedPreviewRunning())
        return false;
    // The track processor's marks are edited on the editor page only once it
    // has reached its track page.
    return !(FCurrentPage == TabTrkPro && TrackProcessor && TrackProcessor->Window()->isEnabled()
             && !TrackProcessor->IsTrackPageActive());
}

// Asks pgcChanging first, so a refused switch never touches the tab widget. The page is compared
// again at the end because pgcChange can send the user back, for example from a page that needs a
// selection.
bool TWavEditor::SwitchPage(QWidget *Page)
{
    if (pgc->currentWidget() == Page)
        return true;
    if (!pgcChanging())
        return false;
    pgc->setCurrentWidget(Page);
    return pgc->currentWidget() == Page;
}

// The tab widget has already changed when this runs, so a refusal has to be carried out by putting
// the old page back. FPageGuard keeps that step back from being handled as a page change of its
// own.
void TWavEditor::PageChanged()
{
    if (FPageGuard)
        return;
    QWidget *page = pgc->currentWidget();
    // FCurrentPage is null before the first page is recorded, and that first one is accepted
    // without asking.
    if (FCurrentPage && page != FCurrentPage && !pgcChanging()) {
        FPageGuard = true;
        pgc->setCurrentWidget(FCurrentPage);
        FPageGuard = false;
        return;
    }
    // Both fields must be moved on before pgcChange, which reads FPreviousPage to see where the
    // user came from and where to return.
    FPreviousPage = FCurrentPage;
    FCurrentPage = page;
    pgcChange();
}

void TWavEditor::pgcChange()
{
    QWidget *page = pgc->currentWidget();
    ViewSetZoomEnabled(page == TabEditor && !SpeedPreviewRunning());
    // The selection event is raised on entering or leaving the editor page, not on a change
    // between two other pages.
    if ((page == TabEditor || FPreviousPage == TabEditor) && page != FPreviousPage && OnSelectionChange)
        OnSelectionChange(this);
    ShowStatus();
    // Entering the track page is handled by TrackPageEntered alone; the steps below, including the
    // control update, are skipped.
    if (page == TabTrkPro) {
        TrackPageEntered();
        return;
    }
    if (page == TabEditor && TrackMode && !TrackProcessorDetached)
        ShowTrackAssistant(false);
    // Only these pages are of use without a selection; any other is left
    // again. The restoration wizard selects the whole document itself, and
    // the step wizard opens an editor on it before anything is selected.
    const bool rangePage = page == TabFmtCvt || page == TabFmtSpeed || page == TabEditor || page == TabVolCtrl
                           || page == TabExtra || page == TabWizard;
    // Going back runs through SwitchPage and so may handle a whole page change inside this one.
    // The return keeps the rest of this call from acting on the page already left.
    if (!rangePage && !HasSelection() && FPreviousPage) {
        SwitchPage(FPreviousPage);
        return;
    }
    if (page == TabExtra)
        TabExtraResize();
    if (page == TabWizard)
        WizardPageEntered();
    if (page == TabFilter)
        CreateFilterDialog();
    // Values outside the list are pulled in, so a stored 7 selects entry 3.
    if (page == TabFmtSpeed && Cfg) {
        // The quality another window or the settings chose meanwhile.
        const int quality = std::clamp(int(Cfg->TransposerQuality), 0, 3);
        FmtCbxTransposerQuality->setCurrentIndex(quality);
        FmtCbxTransposerQuality->setProperty("Tag", quality);
    }
    // The Tag is a one-time request: 0 means nothing to do, any other value resets the controls,
    // and 2 also presses BtnFmtSpeed first. It is cleared at the end so that later visits keep
    // what the user entered.
    if (page == TabFmtSpeed && pgcSpeed->property("Tag").toInt() != 0) {
        // First visit, or the rate changed: the speed controls start afresh.
        if (pgcSpeed->property("Tag").toInt() == 2)
            BtnFmtSpeed->SetDown(true);
        BtnFmtSpeedClick();
        if (Wav)
            sedFmtSpeedSource->SetValue(Wav->Frequency);
        pgcSpeed->setProperty("Tag", 0);
    }
    // Repeats the last state without OnControlsEnable, since a page change does not alter whether
    // the editor is enabled.
    UpdateControlsQuiet(ControlsEnabled);
}

void TWavEditor::TabExtraResize()
{
    // The layout keeps the sub-pages inside the tab with equal margins.
}

// ---- context menu and the check timer

void TWavEditor::ViewRightClick(QWidget *PaintBox, int X, int Y)
{
    // Without a paint box the menu opens in the middle of the primary screen.
    QPoint at;
    if (PaintBox)
        at = PaintBox->mapToGlobal(QPoint(X, Y));
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        at = screen->geometry().center();
    // While tracks are being edited the track menu replaces the clipboard menu altogether.
    if (TrackMode && !TrackProcessorDetached) {
        TrackAssiPopupMenu->popup(at);
        return;
    }
    // The menu entries copy the buttons, so the rules in UpdateControls hold for both.
    PopMnuCut->setEnabled(BtnCut->isEnabled());
    PopMnuCopy->setEnabled(BtnCopy->isEnabled());
    PopMnuPaste->setEnabled(BtnPaste->isEnabled());
    PopMnuDelete->setEnabled(BtnDelete->isEnabled());
    if (PopMnuCut->isEnabled() || PopMnuCopy->isEnabled() || PopMnuPaste->isEnabled() || PopMnuDelete->isEnabled()) {
        CopyCutPastePopupMenu->popup(at);
        return;
    }
    // The action is searched by object name from the top-level window. If it is absent, hidden or
    // disabled, no menu appears.
    QAction *saveAs = window()->findChild<QAction *>(QStringLiteral("MnuFileSaveAs"));
    if (saveAs && saveAs->isVisible() && saveAs->isEnabled())
        SaveAsPopupMenu->popup(at);
}

// Polls what can change without a call to this editor, such as the clipboard shared with other
// windows or the modified marks.
void TWavEditor::ChkTimerTimer()
{
    if (!isVisible() || !Wav)
        return;
    const bool paste = ControlsEnabled && ClipBoardHasData();
    BtnPaste->setEnabled(paste);
    BtnSpecialPaste->setEnabled(paste && TWavEditorParts::InsertOverlay);
    BtnDeleteClipBoard->setEnabled(paste);
    if (!TrackMode) {
        const QString title = windowTitle();
        const bool modified = Wav->Modified || Wav->TagsModified;
        // Testing for the star first keeps it from piling up with every tick: "a.wav" becomes
        // "a.wav*" once, and loses the star when both marks are cleared.
        if (modified && !title.endsWith(QLatin1Char('*')))
            setWindowTitle(title + QLatin1Char('*'));
        else if (!modified && title.endsWith(QLatin1Char('*')))
            setWindowTitle(title.chopped(1));
    }
    if (FStatusFromEmptyText)
        ShowStatus();
}

// ---- layout commands

void TWavEditor::ApplyControlBarAlign(bool Top)
{
    // The cast is unchecked, so the editor page must keep a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(TabEditor->layout());
    for (QWidget *w : {EditControlPanel, ManualClickRepairPanel})
        column->removeWidget(w);
    if (Top) {
        // Both go in at index 0, so the second one ends up on top: control bar first, repair bar
        // beneath it. At the bottom the order is reversed, which keeps the repair bar on the inner
        // side either way.
        column->insertWidget(0, ManualClickRepairPanel);
        column->insertWidget(0, EditControlPanel);
    } else {
        column->addWidget(ManualClickRepairPanel);
        column->addWidget(EditControlPanel);
    }
    // The Tag holds the present place, 0 for top and 1 for bottom. BtnAlignClick reads it as the
    // side to leave, so 1 moves the bar to the top.
    BtnAlign->setProperty("Tag", Top ? 0 : 1);
    BtnAlign->SetCaption(Top ? QStringLiteral("\u25BC") : QStringLiteral("\u25B2"));
}

void TWavEditor::BtnAlignClick()
{
    const bool top = BtnAlign->property("Tag").toInt() != 0;
    ApplyControlBarAlign(top);
    WriteEditorSetting(QStringLiteral("ControlBarAlignTop"), top ? 1 : 0);
}

void TWavEditor::ApplyTabAlign(int Align)
{
    // 1, 2 and 3 mean south, west and east; any other stored number falls back to north.
    pgc->setTabPosition(Align == 1   ? QTabWidget::South
                        : Align == 2 ? QTabWidget::West
                        : Align == 3 ? QTabWidget::East
                                     : QTabWidget::North);
}

void TWavEditor::MnuTabAlignClick(int Align)
{
    WriteEditorSetting(QStringLiteral("TabAlign"), Align);
    ApplyTabAlign(Align);
}

void TWavEditor::BtnAxisClick()
{
    AxisPopupMenu->popup(BtnAxis->mapToGlobal(QPoint(0, BtnAxis->height())));
}

void TWavEditor::MnuAxisClick(QAction *Item)
{
    if (Item == MnuAxisTime || Item == MnuAxisSample) {
        // The edits must be rewritten in the new unit before UpdateControlsQuiet below parses them
        // with TimeMode, or a time text would be read as a sample number.
        TimeMode = Item == MnuAxisTime;
        ShowRangeEdits();
        WriteEditorSetting(QStringLiteral("TimeMode"), TimeMode ? 1 : 0);
    } else if (Item == MnuAxisPercent || Item == MnuAxisDB) {
        VolumeMode = Item == MnuAxisDB ? 1 : 0;
        ShowVolumeUnits();
        ShowStatus();
        WriteEditorSetting(QStringLiteral("VolumeMode"), VolumeMode);
    }
    UpdateControlsQuiet(ControlsEnabled);
}
