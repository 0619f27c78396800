// The track list page: the window's track records, their lines, deleting,
// clearing, the only-one-track command, the scan, and the marks the editor
// shows for them.
#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/forms/KlsTrackProcessorSongInfoPage.h"

#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorScan.h"

#include "editor/forms/WavEditor.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/ui/ChkMsgBox.h"
#include "foundation/forms/ui/KlsProcessMessages.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Four is the least width, not a limit: 7 gives "0007" and 12345 stays "12345".
QString fourDigits(int N)
{
    return QStringLiteral("%1").arg(N, 4, 10, QLatin1Char('0'));
}

} // namespace

// Track numbers start at 1. Zero, negative numbers and numbers above the count give a null
// pointer, so callers can test the result instead of the range.
TTrackProcessorTrack *TTrackProcessorForm::Track(int N) const
{
    return N >= 1 && N <= TrackCount() ? Tracks[size_t(N)].get() : nullptr;
}

void TTrackProcessorForm::ClearTracks()
{
    Tracks.clear();
    // One empty slot stays at index 0, so that track N stands at Tracks[N]. Code that walks the
    // records has to start at 1.
    Tracks.resize(1);
    if (lboxTrackList)
        lboxTrackList->clear();
    FLastSelected = -1;
    Modified = false;
    // A caller that only empties the list in files mode has to save this flag and put it back, as
    // BtnClearListClick does.
    FilesMode = false;
    // New tracks are looked up from the first one again.
    if (SongInfoPage) {
        SongInfoPage->NextLookupNumber = 1;
        SongInfoPage->LookupUsed = false;
    }
}

// Replaces every record with a fresh one made from the options, including those already there, so
// earlier settings and ranges are lost. Callers set the ranges afterwards. A negative count is
// taken as zero.
void TTrackProcessorForm::SetTrackCount(int N)
{
    N = std::max(N, 0);
    const TTrackProcessorOptions &o = TrackProcessorOptions();
    // One slot more than tracks because of the empty slot 0: three tracks need four.
    Tracks.resize(size_t(N) + 1);
    for (int i = 1; i <= N; ++i)
        Tracks[size_t(i)] = InitTrack(nullptr, o);
    RebuildTrackList();
    MarkTracksChanged();
    ShowTrackCount();
}

void TTrackProcessorForm::RefreshTrackSelection()
{
    // As a key on the list would: everything that follows the selection
    // hears of it again, also when the line now holds another track.
    const int row = lboxTrackList->currentRow();
    if (row < 0)
        return;
    // The link is off while this code itself causes the change. The former value is put back
    // instead of true, because a caller such as the scan may have switched it off for a longer
    // stretch.
    const bool link = FEditorLink;
    FEditorLink = false;
    // Emitted by hand because Qt sends this signal only when the row number changes, not when the
    // same row now shows another track.
    emit lboxTrackList->currentRowChanged(row);
    FEditorLink = link;
}

// Gives 0 when nothing is selected: the list reports row -1 then, and one is added to turn rows
// into track numbers.
int TTrackProcessorForm::GetSelectedTrack() const
{
    if (lboxTrackList->count() == 0)
        return 0;
    return lboxTrackList->currentRow() + 1;
}

// A number above the count selects the last line, and one below 1 clears the selection.
void TTrackProcessorForm::SelectTrack(int N)
{
    N = std::min(N, lboxTrackList->count());
    if (N >= 1) {
        {
            // Without the blocker a changed row would notify its listeners here and a second time
            // through RefreshTrackSelection.
            const QSignalBlocker quiet(lboxTrackList);
            lboxTrackList->setCurrentRow(N - 1);
        }
        RefreshTrackSelection();
    } else {
        lboxTrackList->setCurrentRow(-1);
        // Forgotten so that the next click on the same track is not skipped as a repetition by
        // lboxTrackListClick.
        FLastSelected = -1;
    }
}

// Stores the range and passes it on to the editor. Calls are ignored while FRangeUpdates is off,
// so moves made in the editor to show or rebuild tracks cannot write ranges back into the records.
void TTrackProcessorForm::SetTrackRange(int N, int32_t Start, int32_t Stop)
{
    if (N <= 0 || N > TrackCount() || !FRangeUpdates)
        return;
    Tracks[size_t(N)]->Start = Start;
    Tracks[size_t(N)]->Stop = Stop;
    if (FEditor) {
        const bool link = FEditorLink;
        FEditorLink = false;
        FEditor->SetTrack(N, Start, Stop);
        FEditor->RedrawWave();
        FEditorLink = link;
    }
    // This can only switch the list on: off the track page it keeps the state it had.
    lboxTrackList->setEnabled(PageActive(tpTrack) || lboxTrackList->isEnabled());
    RequestScanViewPaint();
    MarkModified();
}

void TTrackProcessorForm::GetTrackRange(int N, int32_t &Start, int32_t &Stop) const
{
    // Both ends stay -1 when there is no such track.
    Start = Stop = -1;
    if (const TTrackProcessorTrack *t = Track(N)) {
        Start = t->Start;
        Stop = t->Stop;
    }
}

// Goes through the selection because the button's handler deletes the selected track. With 5 of 5
// selected and track 2 deleted, the selection ends on 4, the new last number.
void TTrackProcessorForm::DeleteTrack(int N)
{
    if (N < 1 || N > TrackCount())
        return;
    const int former = GetSelectedTrack();
    SelectTrack(N);
    BtnTrackDeleteClick();
    SelectTrack(std::min(former, TrackCount()));
}

void TTrackProcessorForm::ShowTrackRangeInEditor(int N)
{
    // In files mode the tracks are separate files without ranges in the document. The flag test
    // also ends a nested call made while the editor is being moved below.
    if (FilesMode || !FRangeUpdates || !FEditor || N <= 0 || N > TrackCount())
        return;
    FRangeUpdates = false;
    const bool link = FEditorLink;
    FEditorLink = false;
    FEditor->SelectTrack(N);
    FEditor->SetPosition(Tracks[size_t(N)]->Start);
    FEditorLink = link;
    FRangeUpdates = true;
}

// ---- lines ----------------------------------------------------------------------------------------

QString TTrackProcessorForm::TrackListLine(int N, const TTrackProcessorSession &Run) const
{
    const TTrackProcessorTrack &t = *Tracks[size_t(N)];
    // With a start number of 5 the first track is shown as 5 and the third as 7.
    const int number = N + sedTrackStartNr->Value() - 1;
    QString line = MakeTrackFileName(Run, N - 1, Run.NameReplaceChar);
    // The fallback when the template gives no name: in files mode "0003 song.mp3", otherwise the
    // prefix and the number, such as "Track0003".
    if (line.isEmpty())
        line = FilesMode ? fourDigits(number) + QLatin1Char(' ') + t.FileName : edTrackPrefix->text() + fourDigits(number);
    return line;
}

void TTrackProcessorForm::UpdateTrackListLine(int N)
{
    // The list and the records can differ in length for a while, as in AddSourceFiles between
    // adding and rebuilding, so both are checked.
    if (N < 1 || N > lboxTrackList->count() || N > TrackCount())
        return;
    lboxTrackList->item(N - 1)->setText(TrackListLine(N, SessionForRun()));
}

void TTrackProcessorForm::RebuildTrackList()
{
    MarkTracksChanged();
    const int first = sedTrackStartNr->Value();
    // Never below the first number, so the limits stay valid for an empty list. Starting at 5,
    // three tracks give 5 to 7, while one track or none gives 5 to 5 and switches both edits off.
    const int last = std::max(first, first + TrackCount() - 1);
    for (TVclxSpinEdit *s : {sedFromTrack, sedToTrack}) {
        s->SetMinValue(first);
        s->SetMaxValue(last);
        s->setEnabled(last > first);
    }
    // A narrower choice of tracks is widened to the whole list again by each rebuild.
    sedFromTrack->SetValue(first);
    sedToTrack->SetValue(last);
    // Read before the list is cleared, since clearing it also loses the current row.
    const int selected = GetSelectedTrack();
    // Stays in force to the end of the method, so that listeners do not react to the list while it
    // is half filled. Callers that need them to follow the selection call SelectTrack afterwards.
    const QSignalBlocker quiet(lboxTrackList);
    lboxTrackList->clear();
    const TTrackProcessorSession run = SessionForRun();
    for (int i = 1; i <= TrackCount(); ++i)
        lboxTrackList->addItem(TrackListLine(i, run));
    FLastSelected = -1;
    if (selected >= 1 && selected <= TrackCount())
        lboxTrackList->setCurrentRow(selected - 1);
    BtnTrackDelete->setEnabled(TrackCount() > 0);
    BtnClearList->setEnabled(TrackCount() > 0);
}

void TTrackProcessorForm::edTrackPrefixChange()
{
    RebuildTrackList();
}

void TTrackProcessorForm::lboxTrackListClick()
{
    const int n = lboxTrackList->currentRow() + 1;
    // A second notice of the same track is dropped. After a rebuild FLastSelected is -1, so the
    // same number passes again, as it may stand for another track.
    if (n < 1 || n == FLastSelected)
        return;
    lboxTrackList->setToolTip(lboxTrackList->item(n - 1)->text());
    // Selecting a track is no change to the session, so the flag is restored in case showing the
    // range in the editor sets it.
    const bool modified = Modified;
    FLastSelected = n;
    ShowTrackRangeInEditor(n);
    RequestScanViewPaint();
    Modified = modified;
}

void TTrackProcessorForm::lboxTrackListKeyUp(int Key)
{
    if (Key != Qt::Key_Delete)
        return;
    BtnTrackDeleteClick();
    // Deleting the last track switches the list off, and a disabled widget cannot take the focus.
    if (lboxTrackList->isEnabled() && lboxTrackList->isVisible())
        lboxTrackList->setFocus();
}

void TTrackProcessorForm::BtnTrackDeleteClick()
{
    const int k = GetSelectedTrack();
    if (TrackCount() == 0 || k < 1)
        return;
    // The offset is the track number itself because slot 0 holds no track.
    Tracks.erase(Tracks.begin() + k);
    RebuildTrackList();
    if (FEditor) {
        FRangeUpdates = false;
        const bool link = FEditorLink;
        FEditorLink = false;
        FEditor->SetSelection(-1, -1);
        FEditor->SetPosition(0);
        // The tracks behind the deleted one move down a number, so the editor's marks are all set
        // anew: without track 2 of 4, the former 3 and 4 become 2 and 3.
        FEditor->ClearTracks();
        for (int i = 1; i <= TrackCount(); ++i)
            FEditor->SetTrack(i, Tracks[size_t(i)]->Start, Tracks[size_t(i)]->Stop);
        FEditor->TracksChanged();
        FEditorLink = link;
        FRangeUpdates = true;
    }
    // The track that followed takes over the selection, or the new last one when the last was
    // deleted: 2 of 4 leads to 2, and 4 of 4 to 3.
    if (TrackCount() > 0)
        SelectTrack(std::min(TrackCount(), k));
    MarkTracksChanged();
    BtnAdd->setEnabled(true);
    BtnTrackDelete->setEnabled(TrackCount() > 0);
    BtnClearList->setEnabled(TrackCount() > 0);
    lboxTrackList->setEnabled(TrackCount() > 0);
    RequestScanViewPaint();
    ShowTrackCount();
}

void TTrackProcessorForm::BtnClearListClick()
{
    if (lboxTrackList->count() == 0)
        return;
    BtnAdd->setEnabled(true);
    // ClearTracks switches files mode off, but emptying the list should not leave that mode.
    const bool files = FilesMode;
    ClearTracks();
    FilesMode = files;
    pgcChange();
    BtnTrackDelete->setEnabled(false);
    BtnClearList->setEnabled(false);
    if (FEditor) {
        const bool link = FEditorLink;
        FEditorLink = false;
        FEditor->ClearTracks();
        FEditor->SetSelection(-1, -1);
        FEditor->TracksChanged();
        FEditorLink = link;
    }
    RequestScanViewPaint();
    ShowTrackCount();
    MarkTracksChanged();
}

void TTrackProcessorForm::cbTriggerLevelAutoClick()
{
    sedTrigger->setEnabled(!cbTriggerLevelAuto->isChecked());
}

// ---- one track, the editor, preview ---------------------------------------------------------------

void TTrackProcessorForm::BtnOnlyOneTrackClick()
{
    // A running scan is stopped first; the rest waits until it has ended,
    // so no late track of the scan lands on the one track.
    if (FScanning)
        BtnScanClick();
    QTimer::singleShot(110, this, [this] { OnlyOneTrack(); });
}

void TTrackProcessorForm::OnlyOneTrack()
{
    TWav *doc = Doc();
    if (!doc || doc->NumSamples <= 0)
        return;
    if (TrackCount() > 0
        && ShowMessage(Text(QStringLiteral("AskOverwriteTrackList")), BoxYesNo, 2) != int(kls::MsgResult::Yes))
        return;
    // Track ends are inclusive, so the last sample is one less than the count.
    int32_t last = doc->NumSamples - 1;
    TCfg *cfg = FEditor ? FEditor->Cfg : nullptr;
    const int grid = cfg ? cfg->TimeGrid : 75;
    if (grid > 0) {
        bool snap = true;
        if (cfg && cfg->TimeGridQuery) {
            bool checked = false;
            QString message = Text(QStringLiteral("AskUseTimeGrid"));
            message.replace(QStringLiteral("<timegrid>"), QString::number(grid));
            message += QStringLiteral("\n\n\n") + Text(QStringLiteral("TimeGridInfo"));
            snap = MessageBoxWithCheck(this, message, Text(QStringLiteral("Question")), BoxYesNo | BoxIconQuestion,
                                       Text(QStringLiteral("DontShowThisWarningAgain")), checked)
                   == int(kls::MsgResult::Yes);
            // No together with the check box stores a grid of 0, which skips this block from then
            // on. Yes keeps the grid, and later calls use it without asking.
            if (checked) {
                if (!snap)
                    cfg->TimeGrid = 0;
                cfg->TimeGridQuery = false;
                WriteCfg(*cfg);
            }
        }
        if (snap) {
            // The length of one grid step in samples: 44100 Hz with a grid of 75 gives 588.
            const double x = double(doc->Frequency) / grid;
            // Cuts the end back to the last whole step: 100000 samples hold 170 steps of 588, or
            // 99960 samples, so the track ends at 99959. Rounding matters when a step is no whole
            // number of samples, as with 32000 Hz and 75.
            last = int32_t(std::nearbyint(x * std::trunc(doc->NumSamples / x))) - 1;
        }
    }
    StopRequested = false;
    // A single track stays with its options; any other count starts afresh.
    if (TrackCount() != 1)
        SetTrackCount(1);
    if (FEditor)
        FEditor->ClearTracks();
    SetTrackRange(1, 0, last);
    if (FEditor)
        FEditor->TracksChanged();
    BtnTrackDelete->setEnabled(true);
    BtnClearList->setEnabled(true);
    SelectTrack(1);
    GotoPage(GetPageIndex() + 1);
    BtnNext->setFocus();
}

void TTrackProcessorForm::BtnGotoEditor1Click()
{
    if (FScanning)
        BtnScanClick();
    // The delay gives a running scan time to end before the page changes, as in
    // BtnOnlyOneTrackClick.
    QTimer::singleShot(110, this, [this] {
        pgc->setCurrentIndex(tpTrack);
        pgcChange();
        BtnGotoEditor2Click();
    });
}

void TTrackProcessorForm::BtnGotoEditor2Click()
{
    if (!FEditor)
        return;
    FEditor->pgc->setTabVisible(FEditor->pgc->indexOf(FEditor->TabEditor), true);
    FEditor->pgc->setTabVisible(FEditor->pgc->indexOf(FEditor->TabTrkPro), true);
    FEditor->pgc->setCurrentWidget(FEditor->TabEditor);
    FEditor->pgcChange();
    FEditor->UpdateControlsQuiet(true);
}

void TTrackProcessorForm::BtnPreviewClick()
{
    if (TrackCount() > 0 && FEditor)
        FEditor->PreviewTracks();
}

// ---- the scan -------------------------------------------------------------------------------------

void TTrackProcessorForm::BtnScanClick()
{
    // The button both starts and stops the scan. A click during a scan arrives through
    // processEvents inside the first call, so it only sets the flag and leaves the tidying up to
    // that call.
    if (FScanning) {
        StopRequested = true;
        return;
    }
    StopRequested = false;
    TWav *doc = Doc();
    if (!doc || !doc->Tmp || doc->NumSamples <= 0)
        return;
    if (TrackCount() > 0
        && ShowMessage(Text(QStringLiteral("AskOverwriteTrackList")), BoxYesNo, 2) != int(kls::MsgResult::Yes))
        return;
    FScanning = true;
    BtnScan->SetCaption(ScanButtonCaption(QStringLiteral("CancelTrackScan")));
    ScanGauge->setValue(0);
    ScanGauge->show();
    if (FEditor) {
        // Editing stays off while the scan reads the samples, and is switched on again below
        // whether the scan succeeds, fails or is stopped.
        FEditor->SetEditEnabled(false);
        FEditor->SetSelection(-1, -1);
        FEditor->ClearTracks();
        FEditor->RedrawWave();
    }
    // The old tracks are gone from here on, also when the scan is stopped later.
    ClearTracks();
    BtnNext->setEnabled(false);
    SetTopLabel(1, Text(QStringLiteral("HintScanningTracks")));
    if (!FScan)
        FScan = std::make_unique<TTrackProcessorScan>();
    // Only shows the tracks in the editor as they are found, counting from 1 where the scan counts
    // from 0. The records are made after the scan from its complete result.
    FScan->OnTrack = [this](TTrackSplit *, int Index, int32_t Start, int32_t End) {
        if (!FEditor)
            return;
        FEditor->SetTrack(Index + 1, Start, End);
        FEditor->SetSelection(Start, End);
        FEditor->RedrawWave();
        RequestScanViewPaint();
    };
    TTrackProcessorScanParams params;
    params.PauseMs = sedPause->Value();
    params.MinTrackLenS = sedMinTrackLen->Value();
    params.TriggerDB = sedTrigger->Value();
    params.TriggerAuto = cbTriggerLevelAuto->isChecked();
    params.TimeGrid = FEditor && FEditor->Cfg ? FEditor->Cfg->TimeGrid : 75;
    const bool ok = FScan->Scan(doc->Tmp.get(), doc->NumSamples, doc->Frequency, doc->Stereo, params, [this](int Percent) {
        ScanGauge->setValue(Percent);
        // Seen also while the window is behind others.
        QGuiApplication::setApplicationDisplayName(ProductName() + QLatin1Char('\n') + QString::number(Percent)
                                                   + QLatin1Char('%'));
        // Lets the gauge repaint and the cancelling click come in; the flag it sets ends the scan
        // through the return value.
        QApplication::processEvents();
        return !StopRequested;
    });
    QGuiApplication::setApplicationDisplayName(ProductName());
    // The level the scan worked out is shown in the trigger edit, held within the limits of that
    // edit.
    if (ok && params.TriggerAuto)
        sedTrigger->SetValue(std::clamp(FScan->Threshold(), sedTrigger->MinValue(), sedTrigger->MaxValue()));
    ScanGauge->setValue(100);
    // The full gauge stays a moment, so that the end of the scan is seen.
    ProcessMessagesAndSleep(400);
    ScanGauge->hide();
    FScanning = false;
    if (FEditor)
        FEditor->SetEditEnabled(true);
    // The result alone is not enough: a click after the last progress call still sets
    // StopRequested, and the tracks are then dropped too.
    if (!ok || StopRequested) {
        if (FEditor) {
            FEditor->SetSelection(-1, -1);
            FEditor->ClearTracks();
            FEditor->TracksChanged();
        }
        BtnScan->SetCaption(ScanButtonCaption(QStringLiteral("StartTrackScan")));
        pgcChange();
        return;
    }
    const auto &found = FScan->Tracks();
    const int n = int(found.size());
    // The records have to exist before the loop below, because SetTrackRange ignores numbers above
    // the track count.
    SetTrackCount(n);
    const bool link = FEditorLink;
    FEditorLink = false;
    if (FEditor) {
        FEditor->SetSelection(-1, -1);
        FEditor->ClearTracks();
    }
    for (int i = 0; i < n; ++i)
        SetTrackRange(i + 1, found[size_t(i)].Start, found[size_t(i)].Stop);
    if (FEditor)
        FEditor->TracksChanged();
    FEditorLink = link;
    ShowTrackCount();
    if (n > 0) {
        SelectTrack(1);
        // The tracks found show on the scan page a moment before the
        // track page takes over.
        ProcessMessagesAndSleep(100);
        GotoPage(tpTrack);
        BtnNext->setFocus();
    } else {
        pgcChange();
    }
    RequestScanViewPaint();
    BtnScan->SetCaption(ScanButtonCaption(QStringLiteral("StartTrackScan")));
}

QString TTrackProcessorForm::ScanButtonCaption(const QString &Key) const
{
    // Both captions at least as wide as the button beside it, so that the
    // button keeps its size when its caption changes.
    const QFontMetrics metrics(font());
    const int wide = metrics.horizontalAdvance(BtnOnlyOneTrack->Caption());
    QString caption = Text(Key);
    // Spaces are added until the width is reached: with 62 pixels of text, 4 for a space and 80
    // wanted, five are added and give 82. A caption already wide enough stays as it is.
    while (metrics.horizontalAdvance(caption) < wide)
        caption += QLatin1Char(' ');
    return caption;
}

// ---- installing -----------------------------------------------------------------------------------

void InstallTrackProcessor()
{
    // Gives the editor a way to create this window as its track processor knowing only the base
    // class. Nothing is captured, so the factory serves any editor.
    TWavEditor::TrackProcessorFactory = [](TWavEditor *Editor, QWidget *Page) -> TEditorTrackProcessor * {
        auto *form = new TTrackProcessorForm(Editor, Page);
        // The editor's owner stops the playing when the pages change.
        form->OnPageChange = [Editor] {
            // The handler keeps a plain pointer to the editor, which must therefore live as long
            // as the form can change pages.
            if (Editor->OnStopPlayback)
                Editor->OnStopPlayback(Editor);
        };
        // An existing layout is kept and only gets the form added; a new one has no margins, so
        // the form fills the page.
        if (!Page->layout()) {
            auto *l = new QVBoxLayout(Page);
            l->setContentsMargins(0, 0, 0, 0);
        }
        Page->layout()->addWidget(form);
        return form;
    };
}
