/*
 * Forwards the page's requests to a wave editor made on demand, and turns the editor's callbacks
 * into changes of the page's track list, scan state and cursor. EnsureEditor creates the widget,
 * binds and wires it, then fills its marks from the tracks; later edits come back through
 * CopyMarksToTracks. Both the editor and its mark list can be null, so the mark accessors test for
 * each.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementEditorBar.h"

#include "trackproc/batch/forms/KlsTrackProcessorBatchElementPrivate.h"

#include "editor/forms/KlsEditorTrackAssistent.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchScanForm.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchTrack.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormEdit.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormZoom.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackMarks.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchElementEntry.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSongInfo.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"

#include <QListWidget>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

void TTrackProcessorBatchElementEditorBar::RebindEditor()
{
    if (P.FEditor) {
        // The editor gets a plain pointer to the data, which the page goes on owning. Replacing
        // FData therefore calls for a new Bind.
        P.FEditor->Bind(P.d->Texts, P.d->Cfg, P.FData.get());
        P.FEditor->SetScanButtonVisible(P.FFile.Scan.ScanMode > 0);
    }
}

void TTrackProcessorBatchElementEditorBar::HideEditorWindows()
{
    if (!P.FEditor)
        return;
    // Playback ends before its windows disappear. The zoom and scan windows are tested one by one,
    // since either may not exist; the bar itself stays as it is.
    P.FEditor->StopPlay(false);
    if (P.FEditor->Zoom())
        P.FEditor->Zoom()->hide();
    if (P.FEditor->ScanWindow())
        P.FEditor->ScanWindow()->hide();
}

void TTrackProcessorBatchElementEditorBar::EditorSpeed(double Ratio)
{
    if (P.FEditor)
        P.FEditor->SetSpeed(Ratio);
}

int TTrackProcessorBatchElementEditorBar::EditorMarkCount() const
{
    // No editor and no mark list both count as 0, which the overview's painting takes as the sign
    // to use the tracks' own ranges.
    const TTrackProcessorBatchTrackMarks *marks = P.FEditor ? P.FEditor->Marks() : nullptr;
    return marks ? int(marks->Marks.size()) : 0;
}

bool TTrackProcessorBatchElementEditorBar::EditorMark(int Index, int32_t &Start, int32_t &Stop) const
{
    const TTrackProcessorBatchTrackMarks *marks = P.FEditor ? P.FEditor->Marks() : nullptr;
    // On false, Start and Stop keep what the caller put in, so a caller can preset them as
    // ScanResultRead does.
    if (!marks || Index < 0 || Index >= int(marks->Marks.size()))
        return false;
    Start = marks->Marks[size_t(Index)].Start;
    Stop = marks->Marks[size_t(Index)].End;
    return true;
}

void TTrackProcessorBatchElementEditorBar::SetEditorMark(int Index, int32_t Start, int32_t Stop)
{
    TTrackProcessorBatchTrackMarks *marks = P.FEditor ? P.FEditor->Marks() : nullptr;
    if (!marks || Index < 0)
        return;
    // Writing past the end grows the list: index 4 with 2 marks makes 5, and entries 2 and 3 hold
    // default values until they are set.
    if (Index >= int(marks->Marks.size()))
        marks->Marks.resize(size_t(Index) + 1);
    marks->Marks[size_t(Index)] = {Start, Stop};
}

void TTrackProcessorBatchElementEditorBar::SetEditorMarkCount(int N)
{
    // The zoom window is requested before Marks() is read, so marks that come with it are found. A
    // count of 0 creates no window.
    if (P.FEditor && N > 0)
        P.FEditor->CreateZoom();
    TTrackProcessorBatchTrackMarks *marks = P.FEditor ? P.FEditor->Marks() : nullptr;
    if (!marks)
        return;
    // New marks take the track's own range (a track read or set before).
    const int old = int(marks->Marks.size());
    // N must not be negative, as the cast would make it a huge size. Marks below the old count
    // keep their ranges: going from 3 to 5 fills only entries 3 and 4, while going down drops
    // marks from the end.
    marks->Marks.resize(size_t(N));
    for (int i = old; i < N; ++i)
        if (const TTrackProcessorBatchSongInfo *t = P.FFile.Track(i))
            marks->Marks[size_t(i)] = {t->TrackData().Start, t->TrackData().Stop};
}

void TTrackProcessorBatchElementEditorBar::RefreshZoom()
{
    if (P.FEditor && P.FEditor->Marks())
        P.FEditor->RefreshMarks();
}

void TTrackProcessorBatchElementEditorBar::EditorSelect(int Index)
{
    if (P.FEditor)
        P.FEditor->SelectTrack(Index);
}

void TTrackProcessorBatchElementEditorBar::AssistantSelect(int Index)
{
    // The assistant's numbering is one ahead of the page's: track 0 is its 1.
    if (P.FEditor && P.FEditor->Zoom())
        P.FEditor->Zoom()->Assistant->SelectTrack(Index + 1);
}

void TTrackProcessorBatchElementEditorBar::EditorDelete(int Index)
{
    // The editor may hold fewer tracks than the page, so an index past its end is ignored.
    if (P.FEditor && Index < P.FEditor->TrackCount())
        P.FEditor->DeleteTrack(Index);
}

void TTrackProcessorBatchElementEditorBar::EditorFirstTrack(int First)
{
    if (P.FEditor)
        P.FEditor->SetFirstTrackNumber(First);
}

void TTrackProcessorBatchElementEditorBar::StopEditor()
{
    if (P.FEditor)
        P.FEditor->StopAll();
}

void TTrackProcessorBatchElementEditorBar::EditorCursor(int32_t Frame)
{
    if (P.FEditor)
        P.FEditor->MoveCursor(Frame, true);
}

void TTrackProcessorBatchElementEditorBar::ScanResultRead()
{
    if (!P.FEditor)
        return;
    // The marks read count as the scan window's result (when it exists yet).
    if (P.FEditor->ScanWindow())
        P.FEditor->ScanWindow()->SetHasResult(true);
    // With no first mark, or one whose start is negative, the cursor stays where it is.
    int32_t start = -1, stop = -1;
    if (EditorMark(0, start, stop) && start >= 0)
        P.FEditor->MoveCursor(start, false);
}

void TTrackProcessorBatchElementEditorBar::EnsureEditor()
{
    // Creation happens once. Later calls only bring the scan button and the visibility up to date,
    // so calling this repeatedly is fine.
    if (!P.FEditor) {
        bool loader;
        {
            // The lock covers just this look at Loader and is released before any widget is built.
            std::lock_guard<std::mutex> lock(P.FData->LoaderMutex());
            loader = P.FData->Loader != nullptr;
        }
        if (!loader)
            return;
        P.FEditor = new TTrackProcessorBatchWaveFormEditor(&P);
        auto *column = static_cast<QVBoxLayout *>(P.layout());
        // Places the bar directly below the wave panel in the page's column.
        column->insertWidget(column->indexOf(P.WaveFormPanel) + 1, P.FEditor);
        RebindEditor();
        P.FEditor->SetFirstTrackNumber(P.FirstTrack());
        P.FEditor->SetSpeed(P.FFile.SpeedRatio);
        // Wired before the marks go in, so a callback raised while they are filled already reaches
        // the page.
        WireEditor();
        // The marks the tracks hold go into the editor, which keeps them from now on.
        if (P.NumTracks() > 0) {
            P.FEditor->CreateZoom();
            SetEditorMarkCount(P.NumTracks());
            // SetEditorMarkCount fills only the marks it adds; this loop also overwrites those the
            // editor already had.
            for (int i = 0; i < P.NumTracks(); ++i)
                SetEditorMark(i, P.FFile.Tracks[size_t(i)]->TrackData().Start,
                              P.FFile.Tracks[size_t(i)]->TrackData().Stop);
            P.FEditor->RefreshMarks();
        }
    }
    P.FEditor->SetScanButtonVisible(P.FFile.Scan.ScanMode > 0);
    // isVisible() is false while a parent is hidden. The second test still marks the bar as
    // visible when the page itself is not hidden, so it appears together with the page.
    P.FEditor->setVisible(P.isVisible() || !P.testAttribute(Qt::WA_WState_Hidden));
}

void TTrackProcessorBatchElementEditorBar::ResetEditor()
{
    EnsureEditor();
    if (P.FEditor)
        P.FEditor->CreateZoom();
}

void TTrackProcessorBatchElementEditorBar::WireEditor()
{
    // The callbacks capture this helper, so it must live as long as the editor can raise them.
    TTrackProcessorBatchWaveFormEditor *e = P.FEditor;
    e->OnPositionChange = [this](QObject *) {
        if (P.FFile.FrameCount <= 0 || !P.FEditor)
            return;
        const int old = P.FCursorX;
        // Scales frames to pixels: width 800 and cursor 250000 of 1000000 frames give 200. The
        // double keeps the product from overflowing, and the test above rules out division by
        // zero.
        P.FCursorX = int(std::lround(double(P.WaveFormPaintBox->width()) * P.FEditor->Cursor() / P.FFile.FrameCount));
        P.d->CursorBlue = true;
        // Repaints only the strip that holds the old and the new cursor: moving from 200 to 205
        // updates 7 pixels from 200 on. CursorBlue is set first so the cursor shows at once,
        // whatever the blink phase.
        P.WaveFormPaintBox->update(QRect(std::min(old, P.FCursorX), 0, std::abs(P.FCursorX - old) + 2,
                                       P.WaveFormPaintBox->height()));
    };
    e->OnMarksChanged = [this](QObject *) {
        if (P.isVisible())
            P.WaveFormPaintBox->update();
    };
    e->OnQueryEditMarks = [this](QObject *, bool &Allow) {
        // In hand mode or above, Allow keeps the value the editor gave it. Otherwise playback
        // stops before the question, and without a question handler the answer is no. A yes
        // changes the mode, so the next edit is not asked about.
        if (P.FFile.Scan.ScanMode >= TTrackProcessorBatchElement::smFixHand)
            return;
        P.FEditor->StopAll();
        Allow = P.OnQuestion
             && P.OnQuestion(P.Text("MsgBoxCaptionQueryGotoManualMode"), P.Text("MsgBoxQueryGotoManualMode"));
        if (Allow)
            P.FFile.Scan.ScanMode = TTrackProcessorBatchElement::smFixHand;
    };
    e->OnMarksModified = [this](QObject *) { P.CopyMarksToTracks(); };
    e->OnQueryScan = [this](QObject *, bool &Allow) {
        // Asks only when existing tracks could be lost in a mode above 1. A batch scan is never
        // held up by the question.
        if (P.NumTracks() > 0 && P.FFile.Scan.ScanMode > 1 && !P.FFile.BatchScan)
            Allow = P.OnQuestion && P.OnQuestion(P.Text("StartTrackScan"), P.Text("MsgBoxQueryTrackStart"));
    };
    e->OnScanBegin = [this](QObject *) { P.TrackScanProgressPanel->show(); };
    e->OnScanProgress = [this](QObject *, int Percent) {
        P.TrackScanGauge->setValue(Percent);
        if (P.OnProgress)
            P.OnProgress(&P, Percent);
    };
    e->OnScanDone = [this](QObject *) { P.ScanFinished(); };
    e->OnQueryTrackCount = [this](QObject *, int Count, bool &Accept) {
        // A batch scan accepts the count unasked. In modes above 1 an accepted count becomes the
        // new fixed number.
        Accept = P.FFile.BatchScan || P.ConfirmTrackCountChange(Count);
        if (Accept && P.FFile.Scan.ScanMode > 1)
            P.FFile.Scan.FixedNumTracks = Count;
    };
    e->OnTrackCountChanged = [this](QObject *) {
        // The marks are the editor's: the list follows without a question.
        const int fixed = P.FFile.Scan.FixedNumTracks;
        // The fixed number is set aside so that SetNumTracks takes the count as it is. With 10
        // fixed and 8 editor tracks, a mode above 1 ends with 8 fixed, while the other modes get
        // their 10 back.
        P.FFile.Scan.FixedNumTracks = 0;
        P.SetNumTracks(P.FEditor->TrackCount());
        if (P.FFile.Scan.ScanMode > 1)
            P.FFile.Scan.FixedNumTracks = P.NumTracks();
        else
            P.FFile.Scan.FixedNumTracks = fixed;
    };
    e->OnSelectTrack = [this](QObject *, int Index) { P.SelectTrack(Index); };
    // The zoom window only names the track: its mark goes with the entry.
    e->OnDeleteTrack = [this](QObject *, int Index) { P.DeleteTrack(Index); };
    e->OnClearTracks = [this](QObject *) {
        P.FEditor->ClearTracks();
        P.SetNumTracks(0);
    };
    e->OnDefaultLayout = [this](QObject *) {
        if (!P.OnQuestion || !P.OnQuestion(P.Text("MsgBoxCaptionStandardLayout"), P.Text("MsgBoxQueryDefaultLayout")))
            return;
        // The 200 ms start before the layout handler runs, so they already cover the window moves
        // it causes. The editor's windows are placed after it, when the page has its new position.
        P.FIgnoreMovesUntil = QDeadlineTimer(200);
        if (P.OnDefaultLayout)
            P.OnDefaultLayout(&P);
        P.FEditor->PlaceWindows();
    };
}
