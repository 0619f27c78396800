// Creation, binding to the slot's document, the [Editor] settings, the
// selection and the cursor, peaks, closing.
#include "editor/forms/WavEditor.h"
#include "editor/forms/views/WavSubEditor.h"

#include "editor/forms/EditorRangeText.h"
#include "editor/forms/EditorTrackProcessor.h"
#include "editor/core/EditorTrackList.h"
#include "editor/core/KlsLoudness.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsEndSignal.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/MenuStylerXP.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "wavedata/forms/dialogs/RangeProgressWindow.h"
#include "wavedata/core/store/KlsUndoManager.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString EditorSection = QStringLiteral("Editor");

} // namespace

TWavEditor::TWavEditor(QMdiArea *Area)
    : TWavEditor(Area, 0, 0, 0, 0)
{
}

TWavEditor::TWavEditor(QMdiArea *Area, int Left, int Top, int Width, int Height)
    : QWidget(nullptr)
    , PlacedRect(Left, Top, Width, Height)
{
    setObjectName(QStringLiteral("WavEditor"));
    setWindowTitle(QStringLiteral("Editor"));
    // The order matters: the controls must exist before handlers are connected to them and before
    // FormCreate reads the settings into them.
    BuildForm();
    BindHandlers();
    FormCreate();
    if (Area) {
        FFrame = Area->addSubWindow(this);
        FFrame->setAttribute(Qt::WA_DeleteOnClose);
        // The area also signals a null window when none is active, hence the first test.
        connect(Area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *Window) {
            if (Window && Window == FFrame && OnEditorActivate)
                OnEditorActivate(this);
        });
    } else {
        setAttribute(Qt::WA_DeleteOnClose);
    }
    // A given place goes to the frame, so it includes the title bar and borders of an MDI child.
    if (PlacedRect.width() > 0 && PlacedRect.height() > 0) {
        Frame()->setGeometry(PlacedRect);
    } else if (FFrame) {
        // The designed size, within the room the documents have, so that the
        // whole window shows there.
        QSize size(760, 420);
        if (Area->isVisible())
            size = size.boundedTo(Area->viewport()->size());
        // The minimum size is applied last and wins over the room available. A viewport of 600 x
        // 500 reduces the designed size to 600 x 420.
        FFrame->resize(size.expandedTo(FFrame->minimumSizeHint()));
    }
}

TWavEditor::~TWavEditor()
{
    // FormDestroy: the undo stores go with the manager; the kept filter edges
    // are freed with the editor.
    DeleteSpeedPreview();
    if (UndoManager)
        UndoManager->Clear();
}

QWidget *TWavEditor::Frame() const
{
    return FFrame ? static_cast<QWidget *>(FFrame) : const_cast<TWavEditor *>(this);
}

QString TWavEditor::Text(const QString &Key) const
{
    // Texts is null until FormCreate makes it; a call before that gets the key back as a visible
    // placeholder.
    return Texts ? Texts->GetText(Key) : QStringLiteral("?(") + Key + QLatin1Char(')');
}

void TWavEditor::FormCreate()
{
    Texts = new TTxtRscAdapter(this);
    Texts->SetLanguage(GetProgramLanguage());
    Texts->SetFileName(ProgramFolder() + QStringLiteral("klseditor.txr"));
    // The edit buttons' designed width holds the English captions; longer
    // ones (German "Kopieren", "Einfügen") widen their button to fit.
    for (TVclxButton *b : {BtnUndo, BtnRedo, BtnCut, BtnCopy, BtnPaste, BtnDelete, BtnSelectAll}) {
        QString shown = b->Caption();
        // Takes out the mnemonic marks, which are not drawn as characters: "Cu&t" is measured as
        // "Cut", and "&&" shrinks to the single "&" it shows.
        shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        const int needed = b->fontMetrics().horizontalAdvance(shown) + 12;
        if (needed > b->width())
            b->setFixedWidth(needed);
    }

    UndoManager = new TKlsUndo(this);
    FUndoProgress = std::make_unique<TRangeProgressWindow>();
    UndoManager->SetProgress(FUndoProgress->Receiver());

    ControlsEnabled = true;
    TrackProcessorDetached = TrackProcessorEditing = false;
    ControlsUpdateAllowed = true;
    FireControlsEvent = true;
    TrackMode = false;
    ReadSettings();
    // Started last, so that its ticks find texts, undo manager and settings in place. FormClose
    // stops it.
    ChkTimer->start();
}

void TWavEditor::ReadSettings()
{
    const QString ini = CfgIniFileName();
    TimeMode = ReadIniFileInteger(ini, EditorSection, QStringLiteral("TimeMode"), 1) != 0;
    (TimeMode ? MnuAxisTime : MnuAxisSample)->setChecked(true);
    // Anything but 1 in the ini file counts as per cent.
    VolumeMode = ReadIniFileInteger(ini, EditorSection, QStringLiteral("VolumeMode"), 0) == 1 ? 1 : 0;
    (VolumeMode == 1 ? MnuAxisDB : MnuAxisPercent)->setChecked(true);
    ApplyControlBarAlign(ReadIniFileBool(ini, EditorSection, QStringLiteral("ControlBarAlignTop"), true));
    ApplyTabAlign(ReadIniFileInteger(ini, EditorSection, QStringLiteral("TabAlign"), 0));
    ReadVolumeSettings();
    ReadWizardSettings();
}

// Writes only after the first BindWav has finished, so values that creation and binding put into
// the controls never overwrite the user's settings.
void TWavEditor::WriteEditorSetting(const QString &Key, int Value)
{
    if (Bound)
        WriteIniFileInteger(CfgIniFileName(), EditorSection, Key, Value);
}

// FormShow picks the start pages first; then the binding that WavChanged put off for a hidden
// window is made up for.
void TWavEditor::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    if (!Event->spontaneous())
        FormShow();
    if (FBindDue) {
        FBindDue = false;
        BindWav(true);
    }
}

void TWavEditor::FormShow()
{
    pgc->setCurrentWidget(TabEditor);
    FCurrentPage = TabEditor;
    pgcExtra->setCurrentWidget(TabxTrackSplit);
    pgcSpeed->setCurrentWidget(tsFmtSpeed);
    pgcSpeed->setProperty("Tag", 2); // the first visit of the speed page presses its button
    pgcVol->setCurrentWidget(TabVolScale);
}

// Brings the whole window in line with the document: undo levels, caption, view, peaks, range
// edits and control state. It can run again for a changed document. Without Wav or Cfg it does
// nothing, and Bound stays as it was.
void TWavEditor::BindWav(bool ReadPeakFile)
{
    if (!Wav || !Cfg)
        return;
    if (MenuStyler)
        for (QMenu *menu : {CopyCutPastePopupMenu, SaveAsPopupMenu, pgcPopupMenu, AxisPopupMenu})
            MenuStyler->StylePopupMenu(menu);
    // Lets ProcessPeaks store the peak cache once more when the peaks of this binding are
    // complete.
    FPeakFileDue = true;

    UndoManager->SetLevels(Cfg->Undo);
    UndoManager->SetRedoEnabled(Cfg->Redo);

    UpdateCaption();
    // Holds back control updates while the view is only half set up; the single
    // UpdateControls(true) below catches up.
    ControlsUpdateAllowed = false;

    if (Wav->Tmp)
        Wav->Tmp->SetPeaks(Wav->Stereo ? 2 : 1);
    ViewBind();
    ApplyStartZoom();
    if (ReadPeakFile && Wav->Tmp && Wav->NumSamples > 0 && Cfg->PeakFiles > 0)
        Wav->Tmp->LoadPeakCache(Cfg->PeakPath, QStringLiteral("KLARISONICPEAKS"), Wav->FileName, Cfg->PeakFiles);

    ShowRangeEdits();
    ShowSourceFormat();
    LoadTransposerSettings();
    ShowStatus();
    // In track mode the track processor's current track stays selected.
    if (TrackMode && TrackProcessor && CurrentTrack > 0) {
        // Selected without zooming out, so the start zoom set above stays.
        const TEditorTrackMark m = Tracks->Get(CurrentTrack);
        if (m.Start >= 0 && m.Start < m.Stop)
            SelectRange(m.Start, m.Stop, false);
    }

    ControlsUpdateAllowed = true;
    UpdateControls(true);
    // After each binding the owner hears that both channels are selected.
    if (OnChannelSelect) {
        OnChannelSelect(this, 0, true);
        OnChannelSelect(this, 1, true);
    }
    // From here on WriteEditorSetting really writes.
    Bound = true;
}

void TWavEditor::WavChanged()
{
    // A hidden window binds when it is shown: a document loaded while the
    // program starts up would otherwise never reach the view.
    if (isVisible())
        BindWav(true);
    else
        FBindDue = true;
}

void TWavEditor::UpdateCaption()
{
    if (!Wav)
        return;
    if (TrackMode) {
        const QString caption = TrackProcessor ? TrackProcessor->CaptionText() : QString();
        setWindowTitle(Text(QStringLiteral("TabTrkPro")) + (caption.isEmpty() ? QString() : QStringLiteral(" - ") + caption));
        return;
    }
    setWindowTitle(Wav->FileName.isEmpty() ? QStringLiteral("Editor") : Wav->FileName);
}

void TWavEditor::ApplyStartZoom()
{
    // The divisor sets how much of the document is shown first: 4 with 1,000,000 samples shows
    // 0..250,000. Below 2, or with an empty document, the whole length is shown.
    const int n = KlsCfgFlags.ViewDivisor;
    if (n >= 2 && Wav->NumSamples > 0) {
        const int32_t last = int32_t(std::lrint(double(Wav->NumSamples) / n));
        ViewZoomToRange(0, std::max(1, last));
    } else {
        ViewZoomOutFull();
    }
}

// ---- selection and cursor

bool TWavEditor::HasSelection() const
{
    // Start and stop must differ, so a single selected sample counts as no selection here,
    // although the range edits still show it.
    const int32_t start = ViewSelStart();
    return start >= 0 && start < ViewSelStop();
}

// Stop is inclusive. Without a selection the whole document is returned; without a document, or
// with an empty one, the result is 0..-1, which callers must take as nothing to do.
void TWavEditor::GetSelectedRange(int32_t &Start, int32_t &Stop) const
{
    if (HasSelection()) {
        Start = ViewSelStart();
        Stop = ViewSelStop();
    } else {
        Start = 0;
        Stop = Wav ? Wav->NumSamples - 1 : -1;
    }
}

void TWavEditor::SetSelection(int32_t From, int32_t To)
{
    SelectRange(From, To, true);
    UpdateControls(true);
}

void TWavEditor::SelectRange(int32_t From, int32_t To, bool ZoomOut)
{
    // A selection lies inside the document or there is none.
    const int32_t length = Wav ? Wav->NumSamples : 0;
    // With 1000 samples, 900..1500 is cut to 900..999, while a start of -5 or 1000 clears the
    // selection. A stop before the start clears it too.
    if (From < 0 || length <= 0 || From >= length) {
        From = To = -1;
    } else {
        To = std::min(To, length - 1);
        if (To < From)
            From = To = -1;
    }
    ViewSetSelection(From, To);
    ShowRangeEdits();
    if (ZoomOut)
        ViewZoomOutFull();
}

void TWavEditor::EditSelectNone()
{
    SelectRange(-1, -1, false);
    UpdateControls(true);
}

void TWavEditor::SetPosition(int32_t Sample)
{
    const int32_t length = Wav ? Wav->NumSamples : 0;
    // An empty document gives position 0.
    Sample = std::clamp(Sample, 0, std::max(0, length - 1));
    ViewSetPosition(Sample);
    // During playback the waveform follows the cursor by itself, so the view is not moved here as
    // well.
    if (FPlaying || length <= 0)
        return;
    const int32_t viewStart = ViewStart(), viewStop = ViewStop();
    // Moves the view only when it is zoomed in and the cursor has left it.
    if ((viewStart > 0 || viewStop < length - 1) && (Sample < viewStart || Sample > viewStop)) {
        // Centres the cursor and keeps the zoom. With 100,000 samples and 0..1000 in view, sample
        // 5000 gives 4500..5500; sample 99,900 would run past the end, so the view becomes
        // 98,999..99,999.
        const int32_t span = viewStop - viewStart;
        int32_t start = std::max(0, Sample - span / 2);
        int32_t end = start + span;
        if (end >= length) {
            end = length - 1;
            start = std::max(0, end - span);
        }
        if (start < end)
            ViewZoomToRange(start, end);
    }
}

int32_t TWavEditor::GetPosition() const
{
    return ViewPosition();
}

void TWavEditor::SetPositionMs(qint64 Ms)
{
    const int frequency = Wav ? Wav->Frequency : 0;
    // 1500 ms at 44,100 Hz is sample 66,150. Without a document the rate is 0 and the cursor goes
    // to 0.
    SetPosition(int32_t(std::llrint(double(Ms) / 1000.0 * frequency)));
}

qint64 TWavEditor::GetPositionMs() const
{
    const int frequency = Wav ? Wav->Frequency : 0;
    // Avoids dividing by a rate of 0.
    if (frequency < 1)
        return 0;
    return std::llrint(double(GetPosition()) / frequency * 1000.0);
}

void TWavEditor::SetPlaying(bool Playing)
{
    FPlaying = Playing;
    SubEditor->SetPlaying(Playing); // the waveform follows the cursor while playing
}

void TWavEditor::ClearView()
{
    ViewSetSelection(-1, -1);
    ViewSetPosition(0);
    ViewSetNumSamples(0);
    SubEditor->ClearView();
    ShowStatus();
}

void TWavEditor::RedrawWave()
{
    ViewRedraw();
}

void TWavEditor::ZoomIn()
{
    // The zoom commands do nothing while another page is in front or the editor is disabled.
    if (IsEditorPageActive() && isEnabled())
        ViewZoomIn();
}

void TWavEditor::ZoomOut()
{
    if (IsEditorPageActive() && isEnabled())
        ViewZoomOut();
}

void TWavEditor::ZoomToSelection()
{
    if (IsEditorPageActive() && isEnabled() && HasSelection())
        ViewZoomToRange(ViewSelStart(), ViewSelStop());
}

void TWavEditor::ZoomOutFull()
{
    if (IsEditorPageActive() && isEnabled())
        ViewZoomOutFull();
}

void TWavEditor::HandleMouseWheel(qint64 Param1)
{
    // With the track processor docked on its page, the wheel does not move the waveform.
    if (TrackMode && !TrackProcessorDetached)
        return;
    // The cast restores the sign of the high word: 0xFF88 becomes -120.
    const int16_t high = int16_t((Param1 >> 16) & 0xFFFF);
    const int direction = high > 0 ? 1 : high < 0 ? -1 : 0;
    if (Param1 & 8) {
        // Turned towards the user: closer.
        if (direction < 0)
            ViewZoomIn();
        else if (direction > 0)
            ViewZoomOut();
        ShowStatus();
    } else {
        // One turn moves a twentieth of the visible span, and at least one frame: with 0..2000 in
        // view, 100 frames, forwards for a negative high word.
        ViewScrollBy(-direction * std::max(1, (ViewStop() - ViewStart()) / 20));
    }
}

bool TWavEditor::IsChannelSelected(int Channel) const
{
    return ViewChannelSelected(Channel);
}

bool TWavEditor::IsEditorPageActive() const
{
    return pgc->currentWidget() == TabEditor;
}

void TWavEditor::ExtendView(int32_t Extra, int32_t Tail)
{
    if (!Wav)
        return;
    // While recording the view runs ahead of the document, so that it need
    // not move with every block; (0, 0) gives it the document's length back.
    const auto length = int32_t(std::min<int64_t>(int64_t(Wav->NumSamples) + std::max(Extra, 0), INT32_MAX));
    // The length is set only when it differs, since recording calls this again and again.
    if (SubEditor->NumSamples() != length)
        ViewSetNumSamples(length);
    // Shows the last Tail frames of the extended view: length 50,000 and Tail 10,000 give
    // 40,000..49,999.
    if (Tail > 0)
        ViewZoomToRange(length - Tail, length - 1);
    ViewRedraw();
}

void TWavEditor::SetDisplayOnly(bool On)
{
    DisplayOnly = On;
    EditControlPanel->setVisible(!On);
    if (On) {
        pgc->setCurrentWidget(TabEditor);
        // Called directly, so that it runs even when the editor page was already current and no
        // page change is signalled.
        pgcChange();
        for (int i = 0; i < pgc->count(); ++i)
            pgc->setTabVisible(i, false);
    } else {
        UpdateControlsQuiet(ControlsEnabled);
        pgc->setTabVisible(pgc->indexOf(TabEditor), true);
        pgc->setTabVisible(pgc->indexOf(TabWizard), TWavEditorParts::Wizard);
        pgc->setCurrentWidget(TabEditor);
    }
}

void TWavEditor::ShowRangeEdits()
{
    const int frequency = Wav ? Wav->Frequency : 0;
    // Setting the texts fires the edits' change handlers; the flag makes RangeEditChanged ignore
    // them, so that showing a selection is not taken for typing.
    FShowingRanges = true;
    // Tests the start alone, unlike HasSelection, so a single sample or a range still being typed
    // is shown too.
    const bool selected = ViewSelStart() >= 0;
    edFrom->setText(selected ? FormatRangeEdit(ViewSelStart(), TimeMode, frequency) : QString());
    edTo->setText(selected ? FormatRangeEdit(ViewSelStop(), TimeMode, frequency) : QString());
    FShowingRanges = false;
}

void TWavEditor::edFromChange()
{
    RangeEditChanged(true);
}

void TWavEditor::edToChange()
{
    RangeEditChanged(false);
}

// Turns typed text into the selection. It leaves both edits' text alone, so the user's typing is
// not reformatted halfway.
void TWavEditor::RangeEditChanged(bool IsFrom)
{
    if (FShowingRanges || !Wav)
        return;
    const std::optional<int64_t> value =
        ParseRangeEdit((IsFrom ? edFrom : edTo)->text(), TimeMode, Wav->Frequency);
    // Text that cannot be read as a position, such as a half-typed one, leaves the selection as it
    // is.
    if (!value)
        return;
    // Only track marks are snapped to the time grid; an ordinary selection is taken to the sample.
    const bool snap = TrackMode || SplitMode;
    auto snapped = [this, snap](int64_t S) {
        // The limit comes before the cast, so a huge typed number cannot wrap round into a valid
        // position.
        const int32_t s = int32_t(std::clamp<int64_t>(S, INT32_MIN, INT32_MAX));
        return snap ? SnapToTimeGrid(s, Wav->Frequency, Cfg ? Cfg->TimeGrid : 0) : s;
    };
    const int32_t length = Wav->NumSamples;
    // A value outside the document changes nothing; the range check of the
    // control state reports it.
    if (IsFrom) {
        // A negative value means no start and is stored as -1.
        const int32_t from = *value < 0 ? -1 : snapped(*value);
        if (from < length && from != ViewSelStart()) {
            ViewSetSelection(from, ViewSelStop());
            if (from >= 0)
                ViewSetPosition(from);
        }
    } else {
        // The stop is inclusive, so the frame after it is what gets snapped; a following track can
        // then begin right on the grid. Without snapping, the +1 and -1 cancel out.
        const int32_t to = *value < 0 ? -1 : snapped(*value + 1) - 1;
        if (to < length && to != ViewSelStop()) {
            ViewSetSelection(ViewSelStart(), to);
            // The cursor marks the start of the range even when the stop was typed.
            if (ViewSelStart() >= 0)
                ViewSetPosition(ViewSelStart());
        }
    }
    if (TrackMode)
        TrackSelectionChanged(); // the typed range is the current track's
    ViewRedraw();
    UpdateControlsQuiet(true);
}

// ---- peaks and colours

void TWavEditor::StorePeakFile()
{
    if (!Wav || !Wav->Tmp || !Cfg || Cfg->PeakFiles <= 0)
        return;
    const QString tag = QStringLiteral("KLARISONICPEAKS");
    // Short documents keep no cache, and one left from an earlier, longer state is removed:
    // 999,999 samples delete it, 1,000,000 save it.
    if (Wav->NumSamples < 1000000)
        Wav->Tmp->DeletePeakCache(Cfg->PeakPath, tag, Wav->FileName, Cfg->PeakFiles);
    else
        Wav->Tmp->SavePeakCache(Cfg->PeakPath, tag, Wav->FileName, Cfg->PeakFiles);
}

void TWavEditor::DisablePeaks()
{
    // From now on ProcessPeaks reports that it is done without computing anything.
    FPeaksDisabled = true;
}

// True means nothing is left to do, which includes having no document, no samples or disabled
// peaks; false asks the caller to call again.
bool TWavEditor::ProcessPeaks()
{
    if (FPeaksDisabled || !Wav || !Wav->Tmp || Wav->NumSamples <= 0)
        return true;
    const bool complete = SubEditor->ProcessPeaks();
    if (complete && FPeakFileDue) {
        // Cleared before storing, so each binding writes the cache once at most.
        FPeakFileDue = false;
        StorePeakFile();
    }
    return complete;
}

void TWavEditor::ReloadColors()
{
    // Another view's colour dialog may have written a new scheme.
    SubEditor->ReloadColors();
}

void TWavEditor::RefreshColors()
{
    ReloadColors();
}

// ---- closing

void TWavEditor::closeEvent(QCloseEvent *Event)
{
    if (!FormCloseQuery()) {
        Event->ignore();
        return;
    }
    // During a shutdown the track processor agrees at once, while its job
    // may still unwind: the window goes once it has, never under it.
    if (TrackProcessor && TrackProcessor->IsBusy()) {
        Event->ignore();
        // Closing the frame starts again from the top, with all questions of FormCloseQuery. The
        // guarded pointer covers a frame destroyed within the 50 ms.
        QTimer::singleShot(50, this, [frame = QPointer<QWidget>(Frame())] {
            if (frame)
                frame->close();
        });
        return;
    }
    // Reached only when nothing refuses any more, since FormClose cannot be taken back.
    FormClose();
    Event->accept();
}

// This is more than a question: it can stop a running preview, have the document saved and clear
// its modified flags.
bool TWavEditor::CanClose()
{
    return FormCloseQuery();
}

bool TWavEditor::FormCloseQuery()
{
    // A filter at work or an operation with its progress window open keeps
    // the window, without asking.
    if (TmrFollowFilter->isActive() || ProgressWindow || FUndoProgress->Form())
        return false;
    // The track processor works on this editor's document: closing under
    // its run or scan would free what it works on.
    if (TrackProcessor && !TrackProcessor->CloseQuery())
        return false;
    // A running speed preview is stopped and keeps the window this time; the
    // document question is still asked.
    const bool previewing = SpeedPreviewRunning();
    if (previewing)
        StopPreviews();
    bool cancel = false, keepModified = false;
    if (OnCloseQueryDocument)
        OnCloseQueryDocument(this, cancel, keepModified);
    // A cancel leaves both modified flags untouched.
    if (cancel)
        return false;
    // When the owner does not ask to keep the changes, both flags are cleared, which also skips
    // the saving below.
    if (Wav && !keepModified)
        Wav->Modified = Wav->TagsModified = false;
    // The handler has to confirm the save through its argument; a failed save, or no handler at
    // all, keeps the window open.
    if (Wav && (Wav->Modified || Wav->TagsModified)) {
        bool saved = false;
        if (OnSaveOnClose)
            OnSaveOnClose(this, saved);
        if (!saved)
            return false;
    }
    // After a stopped preview the answer is no even when the document was saved; the next attempt
    // can succeed.
    return !previewing;
}

void TWavEditor::FormClose()
{
    // A second call must not report the close to the owner twice.
    if (Closing)
        return;
    Closing = true;
    ClearUndo();
    ChkTimer->stop();
    // The track processor is closed before the owner hears of the close, while the document it
    // works on is still bound.
    if (TrackProcessor)
        TrackProcessor->Close();
    // Leaves the owner's controls enabled, whatever state this editor reported last.
    if (OnControlsEnable)
        OnControlsEnable(this, true);
    if (OnEditorClose)
        OnEditorClose(this);
    // Tested only now, because the owner's handler may have unset Wav.
    if (Wav && Wav->Tmp)
        Wav->Tmp->SetPeaks(0);
}

// Without Cfg the job ends silently.
void TWavEditor::EndOfLongJob(qint64 Started)
{
    // The wizard's steps are one job: it signals once, when it finishes.
    if (Cfg && !WizardRunning)
        PlayEndSignalAfterJob(*Cfg, Started);
}
