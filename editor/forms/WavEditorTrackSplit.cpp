// The own track split on the extra page: a level scan finds the tracks, the
// express assistant corrects them as marks, the preview plays the start and
// the end of every mark, and the main window copies each track into a new
// document. The preview also serves the track processor.
#include "editor/forms/WavEditor.h"

#include "editor/forms/EditorFormHelpers.h"
#include "editor/forms/EditorTrackProcessor.h"
#include "editor/forms/KlsEditorTrackAssistent.h"
#include "editor/core/EditorTrackList.h"
#include "editor/forms/views/WavSubEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/ui/ChkMsgBox.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/store/KlsTrackSplit.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>

#include <cmath>
#include <vector>

using namespace editorform;

namespace {

// Frames per read. The scan's buffer has this size, so a block must not ask for more.
constexpr int ScanBlock = 4096;
constexpr int AnswerYes = int(kls::MsgResult::Yes);
constexpr int AnswerNo = int(kls::MsgResult::No);
constexpr int AnswerCancel = int(kls::MsgResult::Cancel);
// Milliseconds, and the same 8 seconds that PreviewTracks writes as 8 * frequency in frames. The
// two have to change together.
constexpr qint64 PreviewPart = 8000;

} // namespace

void TWavEditor::BuildTrackSplitPage()
{
    QHBoxLayout *line = row(TabxTrackSplit);
    sedPause = makeSpin(TabxTrackSplit, "sedPause", 500, 9999);
    sedPause->SetValue(2000);
    sedMinTrackLen = makeSpin(TabxTrackSplit, "sedMinTrackLen", 1, 999);
    sedMinTrackLen->SetValue(90);
    sedTrigger = makeSpin(TabxTrackSplit, "sedTrigger", -90, -5);
    sedTrigger->SetValue(-50);
    cbTriggerLevelAuto = makeCheck(TabxTrackSplit, "cbTriggerLevelAuto");
    cbTriggerLevelAuto->setChecked(true);
    // The check box was set before its toggled signal is connected below, so the field has to be
    // disabled by hand to match it.
    sedTrigger->setEnabled(false);
    BtnTrackScan = makeButton(TabxTrackSplit, "BtnTrackScan", "BtnTrackScan", 80);
    BtnTrackExpressWizard = makeButton(TabxTrackSplit, "BtnTrackExpressWizard", "BtnTrackExpressWizard", 160);
    line->addWidget(makeLabel(TabxTrackSplit, "lblPause", QStringLiteral("#lblPause")));
    line->addWidget(sedPause);
    line->addWidget(makeLabel(TabxTrackSplit, "lblMinTrackLen", QStringLiteral("#lblMinTrackLen")));
    line->addWidget(sedMinTrackLen);
    line->addWidget(makeLabel(TabxTrackSplit, "lblTrigger", QStringLiteral("#lblTrigger")));
    line->addWidget(sedTrigger);
    line->addWidget(cbTriggerLevelAuto);
    line->addWidget(BtnTrackScan);
    line->addWidget(BtnTrackExpressWizard);
    line->addStretch(1);
    connect(cbTriggerLevelAuto, &QCheckBox::toggled, this, [this](bool On) { sedTrigger->setEnabled(!On); });
    BtnTrackScan->OnClick = [this](QObject *) { BtnTrackScanClick(); };
    BtnTrackExpressWizard->OnClick = [this](QObject *) { BtnTrackExpressWizardClick(); };
}

// ---- scan -----------------------------------------------------------------------------------------

bool TWavEditor::ScanTracks(TTrackSplit &Split, bool Rescan)
{
    // Both passes start from an empty view, because OnTrack reports the tracks again from the
    // first one and old marks would remain behind the new ones.
    SetEditEnabled(false);
    ViewZoomOutFull();
    SetSelection(-1, -1);
    ClearTracks();
    if (Rescan) {
        // Reads no samples: the second pass works from what the same Split object gathered in the
        // first, so it must follow a completed one. The threshold it used is then shown in the
        // trigger field.
        Split.Rescan(true); // closes the last track itself
        sedTrigger->SetValue(Split.Threshold());
        return true;
    }
    const int32_t n = Wav->NumSamples;
    std::vector<TStereoFrame> block(ScanBlock);
    qint64 shown = kls::clock().now();
    for (int32_t i = 0; i < n; i += ScanBlock) {
        // The last block is shorter: 10000 frames are read as 4096, 4096 and 1808.
        const int count = int(std::min<int32_t>(ScanBlock, n - i));
        Wav->Tmp->ReadFrames(i, count, block.data());
        Split.ProcessFrames(block.data(), count);
        // Events are handled at most once in 20 ms, so that drawing does not slow the scan. Cancel
        // is noticed at these moments too.
        if (kls::clock().now() - shown >= 20) {
            shown = kls::clock().now();
            ProgressWindow->SetProgress(int(double(i) / n * 100));
            QApplication::processEvents();
            // Leaves without Finish, so the last track stays open; BtnTrackScanClick then throws
            // all marks away.
            if (ProgressWindow->Canceled())
                return false;
        }
    }
    // Closes the track still open at the end of the document; the rescan branch does not need it.
    Split.Finish();
    return true;
}

// Runs the level scan once, and a second time when the trigger level is automatic. Found tracks
// appear as marks while it runs, and a successful scan leads straight into the express assistant.
void TWavEditor::BtnTrackScanClick()
{
    if (!Wav || !Wav->Tmp)
        return;
    SwitchPage(TabEditor);
    delete ProgressWindow;
    ProgressWindow = new TProgressBarForm();
    ProgressFromStatus = false;
    ProgressWindow->SetCaption(Text(QStringLiteral("ExtraTrackSplit")));
    ProgressWindow->SetProgress(0);
    ProgressWindow->show();
    const int grid = Cfg ? Cfg->TimeGrid : 75;
    Tracks->SetGrid(Wav->Frequency, grid);
    TTrackSplit split;
    split.SetGrid(1, grid);
    split.SetFrequency(Wav->Frequency);
    split.SetStereo(Wav->Stereo);
    split.SetGapTime(sedPause->Value());
    // The length field is scaled by 1000, so 90 becomes 90000, while the pause field goes in as
    // entered.
    split.SetMinTrackTime(sedMinTrackLen->Value() * 1000);
    split.SetThreshold(sedTrigger->Value());
    split.OnTrack = [this](TTrackSplit *, int Index, int32_t Start, int32_t Stop) {
        // The splitter counts tracks from 0 and the marks count from 1, so its track 0 becomes
        // mark 1.
        SetTrack(Index + 1, Start, Stop);
        SelectRange(Start, Stop, true);
        ViewRedraw();
    };
    bool done = ScanTracks(split, false);
    if (done && cbTriggerLevelAuto->isChecked())
        done = ScanTracks(split, true);
    SetSelection(-1, -1);
    if (ProgressWindow) {
        ProgressWindow->SetProgress(100);
        QApplication::processEvents();
        kls::clock().sleep(500);
    }
    delete ProgressWindow;
    ProgressWindow = nullptr;
    ProgressFromStatus = false;
    SetEditEnabled(true);
    // A cancelled scan leaves no partial result behind.
    if (!done) {
        ClearTracks();
        SetSelection(-1, -1);
    } else if (Tracks->Count() > 0) {
        CurrentTrack = 1;
    }
    ViewRedraw();
    // Comes after editing is enabled again and the first track is current, since the assistant
    // shows both the list and the current track.
    if (done && Tracks->Count() > 0)
        BtnTrackExpressWizard->Click();
}

// ---- split mode -----------------------------------------------------------------------------------

void TWavEditor::BtnTrackExpressWizardClick()
{
    // Taken before the assistant is shown, so that the window active until now can be raised above
    // it again.
    QWidget *focus = QApplication::activeWindow();
    SubEditor->TimeGrid = Cfg ? Cfg->TimeGrid : 75;
    Tracks->SetGrid(Wav ? Wav->Frequency : 0, SubEditor->TimeGrid);
    SubEditor->SelectEnabled = false;
    SubEditor->AllowDoubleClick = false;
    ViewSetChannelSelected(0, true);
    ViewSetChannelSelected(1, true);
    SubEditor->SetSelectButtonsVisible(false);
    // From here on EditingTrackMarks is true, and mouse clicks, the cursor and the selection act
    // on the marks. SplitAssistantClosed takes this and the view settings above back.
    SplitMode = true;
    // Made once and used again; closing it does not delete it. OpenTrackProcessor deletes it and
    // sets the pointer to null.
    if (!SplitAssistant) {
        SplitAssistant = new TKlsEditorTrackAssistentForm(this);
        SplitAssistant->SetExpressMode();
        SplitAssistant->OnClose = [this](QObject *, TCloseAction &) { SplitAssistantClosed(); };
        SplitAssistant->OnCommand = [this](QObject *Sender, int Command, int Index) {
            SplitAssistantCommand(Sender, Command, Index);
        };
    }
    PlaceInsideScreen(SplitAssistant);
    SplitAssistant->show();
    FillSplitAssistant();
    pgc->setCurrentWidget(TabEditor);
    if (focus)
        focus->raise();
    UpdateControlsQuiet(true);
}

void TWavEditor::FillSplitAssistant()
{
    if (!SplitAssistant)
        return;
    FillAssistantList(SplitAssistant);
    // Without the guard TrackSelectionChanged could take this selection for a user's edit, write
    // it back to the mark and, through TracksChanged, end up here again.
    FTrackGuard = true;
    if (CurrentTrack > 0)
        SelectRange(Tracks->Get(CurrentTrack).Start, Tracks->Get(CurrentTrack).Stop, false);
    else
        SetSelection(-1, -1);
    FTrackGuard = false;
    ViewRedraw();
}

void TWavEditor::SplitAssistantCommand(QObject *Sender, int Command, int Index)
{
    // Back is handled here, all other commands by the handler shared with the track assistant.
    // That one sends Back here in split mode, so the two do not call each other in a circle.
    if (Command != tacBack)
        return TrackAssistantCommand(Sender, Command, Index);
    // Cancel keeps the assistant and its marks. Yes and No both close it, which clears the marks.
    // The pointer is tested after the questions and the preview, which process events.
    if (FinishTrackSplit() != AnswerCancel && SplitAssistant)
        SplitAssistant->close();
}

void TWavEditor::SplitAssistantClosed()
{
    SubEditor->TimeGrid = 0;
    SubEditor->SelectEnabled = true;
    SubEditor->AllowDoubleClick = true;
    SubEditor->SetSelectButtonsVisible(Wav && Wav->Stereo);
    // Reset before the selection is cleared, so that clearing it does not count as an edit of a
    // mark.
    SplitMode = false;
    ClearTracks();
    SetSelection(-1, -1);
    ViewRedraw();
    UpdateControlsQuiet(true);
}

// Asks for the preview, then for the split, and returns the answer that decides whether the
// assistant closes. Without tracks there is nothing to ask and the result is No.
int TWavEditor::FinishTrackSplit()
{
    const int count = Tracks->Count();
    if (count == 0)
        return AnswerNo;
    const QString caption = Text(QStringLiteral("ExtraTrackSplit"));
    auto ask = [&](const char *Key) {
        bool checked = false;
        return MessageBoxWithCheckIni(this, QString::number(count) + QLatin1Char(' ') + Text(QLatin1String(Key)), caption,
                                      BoxYesNoCancel | BoxIconQuestion, Text(QStringLiteral("DontShowThisAgain")),
                                      CfgIniFileName(), QStringLiteral("Editor"),
                                      QStringLiteral("QueryPreviewTracks"), AnswerYes, true, checked);
    };
    int answer = ask("ExtraQueryPreviewTracks");
    if (answer == AnswerCancel)
        return AnswerCancel;
    // Cancelling the preview cancels the whole step; a preview played through goes on to the
    // second question.
    if (answer == AnswerYes && PreviewTracks() == AnswerCancel)
        return AnswerCancel;
    answer = ask("ExtraQuerySplitTracks");
    if (answer != AnswerYes || !OnSplitTracks)
        return answer;
    // On the heap because it outlives this call: the timer below hands it to OnSplitTracks and
    // then deletes it.
    auto *split = new TTrackSplit(this);
    const int grid = Cfg ? Cfg->TimeGrid : 75;
    split->SetGrid(1, grid);
    split->SetFrequency(Wav->Frequency);
    split->SetStereo(Wav->Stereo);
    // The marks are copied because closing the assistant clears the list before the timer fires.
    // Mark 1 becomes track 0 again.
    for (int i = 1; i <= count; ++i)
        split->SetTrack(i - 1, Tracks->Get(i).Start, Tracks->Get(i).Stop);
    if (split->GetTrackCount() == 0) {
        delete split;
        return AnswerNo;
    }
    // The assistant closes before the main window makes the new documents.
    QTimer::singleShot(200, this, [this, split] {
        if (OnSplitTracks)
            OnSplitTracks(this, split);
        delete split;
    });
    // Yes is returned before any document exists; the caller closes the assistant in the meantime.
    return AnswerYes;
}

// ---- preview --------------------------------------------------------------------------------------

void TWavEditor::PreviewNextTrack()
{
    // Requests outside a preview are dropped.
    if (FPreviewingTracks)
        FPreviewSkipForward = true;
}

void TWavEditor::PreviewPrevTrack()
{
    if (FPreviewingTracks)
        FPreviewSkipBack = true;
}

// Waits while events keep running and returns false on Cancel alone. Skip is set when a skip
// request arrives and otherwise left as it was, so the caller has to initialise it.
bool TWavEditor::WaitForSkip(qint64 Ms, bool &Skip)
{
    const qint64 start = kls::clock().now();
    while (kls::clock().now() - start < Ms) {
        QApplication::processEvents();
        if (ProgressWindow && ProgressWindow->Canceled())
            return false;
        if (FPreviewSkipBack || FPreviewSkipForward) {
            Skip = true;
            return true;
        }
        kls::clock().sleep(1);
    }
    return true;
}

// Plays the marks in turn: select, wait a second, play the start, wait, play the end. It blocks
// its caller but processes events, which is how Cancel and the skip requests get through. Returns
// Cancel, also when there are no tracks, or Yes.
int TWavEditor::PreviewTracks()
{
    const int count = Tracks->Count();
    if (!SubEditor || count == 0)
        return AnswerCancel;
    FPreviewingTracks = true;
    QWidget *page = pgc->currentWidget();
    pgc->setCurrentWidget(TabEditor);
    // The controls may have been disabled already, so their state is put back at the end rather
    // than simply switched on.
    const bool wasEnabled = ControlsEnabled;
    SetEditEnabled(false);
    delete ProgressWindow;
    ProgressWindow = new TProgressBarForm();
    ProgressFromStatus = false;
    ProgressWindow->SetProgress(0);
    ProgressWindow->show();
    const int frequency = Wav ? Wav->Frequency : 44100;
    int result = AnswerYes;
    // One part of a track: from Start for up to 8 s, the progress from Base
    // (0 or 0.5 of the track) on; false on Cancel.
    auto play = [&](int32_t From, int n, double Base, bool WatchEnd, bool &Skip) {
        if (OnPositionChange)
            OnPositionChange(this, From);
        if (OnStartPlayback)
            OnStartPlayback(this);
        const qint64 start = kls::clock().now();
        int32_t watched = -1;
        qint64 watchFrom = -1;
        bool ok = true;
        for (qint64 t = 0; t < PreviewPart; t = kls::clock().now() - start) {
            // Each track counts as one unit, half for its start and half for its end. With 4
            // tracks, the second one (n = 1), Base 0.5 and 4000 ms played: (0.25 + 0.5 + 1) / 4
            // gives 43 percent.
            ProgressWindow->SetProgress(int((double(t) / PreviewPart * 0.5 + Base + n) / count * 100));
            QApplication::processEvents();
            if (ProgressWindow->Canceled()) {
                ok = false;
                break;
            }
            if (FPreviewSkipBack || FPreviewSkipForward) {
                Skip = true;
                break;
            }
            // After 2 s an unmoved cursor for 500 ms means playing has ended.
            if (WatchEnd && t >= 2000) {
                // The first pass and every movement restart the 500 ms, so a cursor that merely
                // updates slowly does not end the part.
                if (watchFrom < 0 || SubEditor->Position() != watched) {
                    watched = SubEditor->Position();
                    watchFrom = t;
                } else if (t - watchFrom >= 500) {
                    break;
                }
            }
            kls::clock().sleep(1);
        }
        // Reached on Cancel, on a skip and at the normal end alike, so playback started above is
        // stopped on each of these paths.
        if (OnStopPlayback)
            OnStopPlayback(this);
        return ok;
    };
    // n counts from 0 and is advanced at the bottom, where a skip may also send it back; k is the
    // same track's number in the list, counted from 1.
    for (int n = 0; n < count;) {
        const int k = n + 1;
        const TEditorTrackMark m = Tracks->Get(k);
        if (TrackProcessor)
            TrackProcessor->CurrentTrackChanged(k);
        if (TKlsEditorTrackAssistentForm *a = SplitMode ? SplitAssistant : TrackAssistant)
            a->SelectTrack(k);
        // Cleared for each track after the previous round has evaluated them below. Otherwise one
        // skip would run through the following tracks as well.
        FPreviewSkipBack = FPreviewSkipForward = false;
        ProgressWindow->SetCaption(Text(QStringLiteral("ExtraPreviewTrack")) + QStringLiteral("  ( ") + QString::number(k)
                                   + QStringLiteral(" / ") + QString::number(count) + QStringLiteral(" ) ..."));
        // Keeps the selection and the cursor set here from being taken for the user's own and
        // changing the mark.
        FTrackGuard = true;
        SelectRange(m.Start, m.Stop, false);
        SetPosition(m.Start);
        FTrackGuard = false;
        bool skip = false;
        bool ok = WaitForSkip(1000, skip);
        if (ok && !skip)
            ok = play(m.Start, n, 0, true, skip);
        if (ok && !skip)
            ok = WaitForSkip(999, skip);
        // Marks of 8 seconds or less are skipped here, since their end was already covered by the
        // first part. A mark of 20 seconds is played from second 12 on.
        if (ok && !skip && m.Start < m.Stop - 8 * frequency)
            ok = play(m.Stop - 8 * frequency, n, 0.5, false, skip);
        if (!ok) {
            result = AnswerCancel;
            break;
        }
        // Back on the first track repeats it, and forward on the last one does the same. The loop
        // ends when the last track has run through without a skip.
        if (FPreviewSkipBack)
            n = std::max(n - 1, 0);
        else if (FPreviewSkipForward)
            n = std::min(n + 1, count - 1);
        else
            n = k;
    }
    delete ProgressWindow;
    ProgressWindow = nullptr;
    ProgressFromStatus = false;
    pgc->setCurrentWidget(page);
    SetEditEnabled(wasEnabled);
    FPreviewingTracks = false;
    return result;
}
