// The editors of the document slots: creating, placing and binding an editor
// to the current slot, the main window's answers to every editor
// notification, the current slot, and the two splits an editor asks for
// (detected tracks into new documents, a selection into its channels).
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"
#include "mainwindow/forms/KlsSignalDesk.h"

#include "devices/core/WavOut.h"
#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/ui/KlsProcessMessages.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsOwnerWindow.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "mainwindow/forms/KlsMainSupport.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/store/KlsTrackSplit.h"
#include "wavedata/core/store/WavTmp.h"

#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <cmath>
#include <vector>

// The slot's entry is null while its document has no editor, as in player mode, so callers test
// the result before using it.
TWavEditor *TMainForm::CurrentEditor() const
{
    return Editors[size_t(Documents->Active())];
}

// Stricter than CurrentEditor: the current slot's editor counts only while its own frame is the
// active MDI window. With a display window in front the result is null.
TWavEditor *TMainForm::ActiveEditor() const
{
    QMdiSubWindow *active = MdiArea->activeSubWindow();
    TWavEditor *editor = CurrentEditor();
    return editor && active && active->widget() == editor ? editor : nullptr;
}

// A null editor, or one that EditorClose has already taken out of the array, gives -1. The
// handlers below use that either to drop the notification or to fall back to the current document.
int TMainForm::SlotOfEditor(const TWavEditor *Editor) const
{
    for (int slot = 0; slot < SlotCount; ++slot)
        if (Editor && Editors[size_t(slot)] == Editor)
            return slot;
    return -1;
}

void TMainForm::OpenEditor()
{
    // Brings the current slot's editor forward, or creates, wires and binds a new one. The
    // document is then moved into edit mode where needed, with the controls off meanwhile.
    const int slot = Documents->Active();
    TWavEditor *editor = Editors[size_t(slot)];
    const bool created = !editor;
    if (editor) {
        editor->Frame()->raise();
        MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(editor->Frame()));
        editor->UpdateCaption();
    } else {
        // These bounds serve once: they replace the slot's stored rectangle for this creation and
        // are then emptied, so the next new editor uses its own slot's rectangle again.
        if (EditorRestoreBounds.width() > 0 && EditorRestoreBounds.height() > 0) {
            EditorRects[size_t(slot)] = EditorRestoreBounds;
            EditorRestoreBounds = QRect();
        }
        const QRect r = EditorRects[size_t(slot)];
        if ((ReopeningEditors || Cfg.SaveMDIPositions) && r.width() > 0 && r.height() > 0)
            editor = new TWavEditor(MdiArea, r.x(), r.y(), r.width(), r.height());
        else
            editor = new TWavEditor(MdiArea);
        // The handlers find their document by looking the editor up in this array, so it is
        // entered before any of them is attached.
        Editors[size_t(slot)] = editor;
        Documents->Add(slot);

        editor->Tag = slot;
        // The editor works directly on the table's element through this pointer. The element must
        // therefore stay at its address while the editor is open.
        editor->Wav = &Documents->Wavs[size_t(slot)];
        editor->Cfg = &Cfg;
        editor->ClipBoard = ClipBoard;
        editor->MenuStyler = MenuStyler;
        // The handlers cast Sender straight to TWavEditor without a check, so an editor must pass
        // itself as the sender in each notification that uses it.
        editor->OnEditorClose = [this](QObject *Sender) { EditorClose(static_cast<TWavEditor *>(Sender)); };
        editor->OnChannelSelect = [this](QObject *, int Channel, bool On) { EditorChannelSelect(Channel, On); };
        editor->OnLengthChange = [this](QObject *Sender) { EditorLengthChange(static_cast<TWavEditor *>(Sender)); };
        editor->OnPositionChange = [this](QObject *Sender, int32_t Frame) {
            EditorPositionChange(static_cast<TWavEditor *>(Sender), Frame);
        };
        editor->OnControlsEnable = [this](QObject *, bool On) { EditorControlsEnable(On); };
        editor->OnProcessStart = [this](QObject *) { EditorDisableMainWindow(); };
        editor->OnProcessEnd = [this](QObject *) { EditorEnableMainWindow(); };
        editor->OnTrackModeStart = [this](QObject *Sender) {
            EditorBeginExclusiveWork(static_cast<TWavEditor *>(Sender));
        };
        editor->OnTrackModeEnd = [this](QObject *) { EditorEndExclusiveWork(); };
        editor->OnEditorActivate = [this](QObject *Sender) { EditorActivate(static_cast<TWavEditor *>(Sender)); };
        editor->OnStopPlayback = [this](QObject *) { StopAll(); };
        // Starts forward at speed number 1. The restarts elsewhere in these handlers pass the
        // transport's own direction and speed instead.
        editor->OnStartPlayback = [this](QObject *) { RequestPlay(false, 1); };
        editor->OnCloseQueryDocument = [this](QObject *Sender, bool &Cancel, bool &KeepModified) {
            EditorCloseQuery(static_cast<TWavEditor *>(Sender), Cancel, KeepModified);
        };
        editor->OnSaveOnClose = [this](QObject *Sender, bool &Saved) {
            EditorSaveOnClose(static_cast<TWavEditor *>(Sender), Saved);
        };
        editor->OnSplitTracks = [this](QObject *Sender, TTrackSplit *Split) {
            SplitIntoTracks(static_cast<TWavEditor *>(Sender), Split);
        };
        editor->OnSplitChannels = [this](QObject *Sender, bool Stereo, bool MonoDiff) {
            SplitChannels(static_cast<TWavEditor *>(Sender), Stereo, MonoDiff);
        };
        editor->OnSelectionChange = [this](QObject *) { UpdateControls(LastControlsState); };
        editor->OnFormatChange = [this](QObject *) {
            BindToolWindows();
            UpdateStatusBar();
        };
        editor->OnSaveDocument = [this](QObject *) { SaveDocument(false, true); };
        editor->OnSaveDocumentAs = [this](QObject *) { SaveDocument(true, false); };
        editor->OnColorsChange = [this](QObject *Sender) { EditorColorsChange(static_cast<TWavEditor *>(Sender)); };
        editor->OnReleaseStores = [this] { ReleaseStores(); };
        editor->BindWav(false);
    }

    TWav &wav = Documents->Wavs[size_t(slot)];
    editor->SetPosition(wav.Position);
    if (ChildWindowState == 2)
        editor->Frame()->showMaximized();
    else
        editor->Frame()->show();
    editor->show();
    const QRect r = EditorRects[size_t(slot)];
    // The stored place is applied again after showing, and only to a new editor. It comes before
    // FitEditorsIntoArea, which would otherwise have its correction overwritten by the old
    // rectangle.
    if (created && !ReopeningEditors && Cfg.SaveMDIPositions && r.width() > 0 && r.height() > 0)
        editor->Frame()->setGeometry(r);
    // Left in a larger area, or placed by the area where the racks now take
    // room: it comes inside what the area shows.
    if (created)
        FitEditorsIntoArea();
    MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(editor->Frame()));

    UpdateControls(false);
    // A new recording that holds at least one sample is already in the store and is only bound.
    // With NewFileMode set but no samples, the second branch runs instead.
    if (NewFileMode && wav.NumSamples >= 1) {
        // A recording made in player mode becomes the editor's document.
        EditMode = true;
        NewFileMode = false;
        editor->BindWav(true);
    } else if (created || PlayLoader || NewFileMode) {
        // The document waiting in player mode moves into the store. An editor
        // that already holds its document keeps it: reopening its store
        // without a source would empty it.
        LoadIntoEditMode();
    }
    UpdateControls(true);

    // The slot is read again because the steps above may have changed it. An 8-bit PCM document
    // brings up the question; 16 or 24 bits, an unset 0 and other formats do not. Yes changes only
    // the document's bit depth here and marks it modified; no samples are touched at this point.
    if (Editors[size_t(slot)] && wav.FileFormat == TWavFileFormat::PCM && wav.BitsPerSample > 0
        && wav.BitsPerSample < 16) {
        const kls::MsgResult answer =
            kls::messageBox(Text(QStringLiteral("AskCvtTo16Bit")) + QStringLiteral(" ?"), Text(QStringLiteral("Question")),
                            kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0, this);
        if (answer == kls::MsgResult::Yes) {
            wav.BitsPerSample = 16;
            wav.Modified = true;
        }
    }
}

void TMainForm::SelectSlot(int Index)
{
    // Choosing the current slot again does nothing, so playing is not interrupted. The range test
    // also absorbs the -1 that SlotOfEditor gives for an unknown editor.
    if (Index == Documents->Active() || Index < 0 || Index >= SlotCount)
        return;
    // Remembered before the stop, since afterwards the session can no longer tell that playing has
    // to resume in the new document.
    const bool wasPlaying = Session->Playing();
    if (wasPlaying)
        StopPlayback();
    // A recording fills the current document: it ends there before
    // another document becomes current.
    if (IsRecording())
        StopRecording();
    Documents->SetActive(Index);
    ShowActiveDocument();
    if (wasPlaying)
        RequestPlay(Transport->Backward, Transport->SpeedNumber);
}

void TMainForm::ShowActiveDocument()
{
    // Expects the table's active slot to be set already: it only brings the tool windows, times,
    // status bar and controls into line with it. A slot without an editor shows position 0.
    const int slot = Documents->Active();
    BindToolWindows();
    Transport->TotalMs = SampleToTime(Documents->Wavs[size_t(slot)].NumSamples);
    Transport->PositionMs = Editors[size_t(slot)] ? Editors[size_t(slot)]->GetPositionMs() : 0;
    UpdateStatusBar();
    UpdateControls(LastControlsState || ControlsEnabled);
}

// ---- notifications

void TMainForm::EditorClose(TWavEditor *Editor)
{
    // Once the slot has been emptied below, a second close notification from the same editor finds
    // no slot and ends here.
    const int slot = SlotOfEditor(Editor);
    if (slot < 0)
        return;
    TWav &wav = Documents->Wavs[size_t(slot)];
    // The geometry has to be read while the frame still exists. In track mode it is not kept, so
    // the slot's earlier rectangle stays.
    if (Cfg.SaveMDIPositions && !Editor->TrackMode)
        EditorRects[size_t(slot)] = Editor->Frame()->geometry();
    // Cursor and file name are copied before the table closes the slot, because the return to
    // player mode at the end still needs both.
    const int32_t cursor = wav.Position = Editor->GetPosition();
    const QString fileName = wav.FileName;
    // Emptied before the scan for other editors, so that the closing one is not counted and the
    // loop below cannot pick it as the next.
    Editors[size_t(slot)] = nullptr;
    const bool others = std::any_of(Editors.begin(), Editors.end(), [](TWavEditor *E) { return E != nullptr; });
    // The table hands the active place to the next document: playing stops
    // before its store closes and goes on in the next one.
    const bool wasActive = slot == Documents->Active();
    // Playing is carried on only if the closed document was the current one and another editor
    // remains. When the last editor closes, StopAll ends everything instead.
    const bool wasPlaying = others && wasActive && Session->Playing();
    if (wasPlaying)
        StopPlayback();
    if (!others)
        StopAll();
    Documents->Close(slot);

    // The first editor left, in slot order, is brought forward, and the handler returns from
    // inside the loop. The code after it therefore runs only when no editor is left.
    for (int other = 0; other < SlotCount; ++other) {
        TWavEditor *next = Editors[size_t(other)];
        if (!next)
            continue;
        raise();
        MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(next->Frame()));
        // After the active document closed, the table has already chosen a new one, and SelectSlot
        // would return early for a slot that is already current. The windows are therefore
        // refreshed directly.
        if (wasActive) {
            ShowActiveDocument();
            if (wasPlaying)
                RequestPlay(Transport->Backward, Transport->SpeedNumber);
        } else {
            SelectSlot(other);
        }
        return;
    }

    // The last editor: back to player mode with the closed file.
    TWav &first = Documents->Wavs[0];
    // Player mode continues in slot 0. If the last editor sat in another slot, whatever slot 0
    // still holds is emptied first, so that old samples and tags do not appear under the closed
    // file's name.
    if (slot != 0) {
        if (first.Tmp)
            first.Tmp->Close();
        first.NumSamples = 0;
        first.Modified = first.TagsModified = first.TagsSupported = false;
        if (first.ID3v1)
            first.ID3v1->Clear();
        if (first.ID3v2)
            first.ID3v2->Clear();
    }
    first.FileName = fileName;
    EditMode = false;
    Transport->TotalMs = Transport->PositionMs = 0;
    SetEditMode(false);
    UpdateControls(true);
    // Set when a remote command or a timer recording is at work. WMAskClearClipboard receives it
    // as Param1 and then clears without a question, so nobody has to be there to answer.
    const qint64 quiet = (RemoteCommandActive || TimerRecordingActive) ? 1 : 0;
    // A document that was never saved has a name but no file to reopen.
    if (!fileName.isEmpty() && QFileInfo::exists(fileName)) {
        PendingFileName = fileName;
        PostMessage(TMainMessage::OpenFile, quiet, cursor);
    } else {
        PendingFileName.clear();
        PostMessage(TMainMessage::AskClearClipboard, quiet, 0);
    }
}

void TMainForm::WMAskClearClipboard(qint64 Param1)
{
    // A missing or empty clipboard ends this first, so neither the quiet path nor the question
    // runs without data to delete.
    if (!ClipBoard || ClipBoard->Count() <= 0)
        return;
    if (Param1 >= 1) {
        ClipBoard->Clear();
        return;
    }
    const kls::MsgResult answer = kls::messageBox(Text(QStringLiteral("TheEditorClipboardStillContainsData"))
                                                      + QLatin1Char(' ') + Text(QStringLiteral("Delete"))
                                                      + QStringLiteral(" ?"),
                                                  Text(QStringLiteral("Question")), kls::MsgButtons::YesNo,
                                                  kls::MsgIcon::Question, 0, this);
    if (answer == kls::MsgResult::Yes)
        ClipBoard->Clear();
}

void TMainForm::EditorChannelSelect(int Channel, bool Selected)
{
    // The number indexes the transport's two play channels, so anything but 0 and 1 is dropped.
    if (Channel < 0 || Channel > 1)
        return;
    Transport->PlayChannels[size_t(Channel)] = Selected;
    // While playing, the play request is repeated with the same direction and speed so that the
    // new channel choice takes effect.
    if (Session->Playing())
        RequestPlay(Transport->Backward, Transport->SpeedNumber);
}

void TMainForm::EditorLengthChange(TWavEditor *Editor)
{
    const int slot = SlotOfEditor(Editor);
    // An editor without a slot falls back to the current document, so the index stays valid.
    Transport->TotalMs = SampleToTime(Documents->Wavs[size_t(slot >= 0 ? slot : Documents->Active())].NumSamples);
    if (slot < 0 || slot == Documents->Active())
        UpdateRackLengths();
    UpdateStatusBar();
    // A shortened document can leave the position behind its end: at 5,000 ms with the total cut
    // to 3,000 ms, it moves back to 3,000 and the display is redrawn.
    if (Transport->PositionMs > Transport->TotalMs) {
        Transport->PositionMs = Transport->TotalMs;
        UpdatePositionDisplay();
    }
}

void TMainForm::EditorPositionChange(TWavEditor *Editor, int32_t Frame)
{
    const int slot = SlotOfEditor(Editor);
    TWav &wav = Documents->Wavs[size_t(slot >= 0 ? slot : Documents->Active())];
    // Keeps the frame on an existing sample: with 1,000 samples a request for 1,000 becomes 999.
    // An empty document gives an upper limit of 0 rather than -1, which keeps the clamp's bounds
    // in order.
    Frame = std::clamp(Frame, 0, std::max(0, wav.NumSamples - 1));
    // The transport's thread reads and moves both while it plays.
    auto place = [&] {
        // The lock lasts only for this small function. It is released before PlayOnFrom or StopAll
        // is called, so neither runs with the transport held.
        const TTransport::TLock hold = Transport->Hold();
        wav.Position = Frame;
        Transport->PositionMs = SampleToTime(Frame);
    };
    place();
    const bool wasPlaying = Session->Playing();
    // A stop and a new start would be heard as silence: playing moves to
    // the new place in the running device where it can.
    if (wasPlaying && !IsRecording() && Session->PlayOnFrom(Frame)) {
        UpdatePositionDisplay(false);
        return;
    }
    StopAll();
    // Placed a second time because the transport's thread may have moved both values between the
    // first placing and the stop.
    place();
    UpdatePositionDisplay(false);
    if (wasPlaying)
        RequestPlay(Transport->Backward, Transport->SpeedNumber);
}

void TMainForm::EditorControlsEnable(bool Enabled)
{
    // While the Record button is down, an editor's wish is ignored, so it can neither switch the
    // controls nor stop the level monitor during a recording.
    if (BtnRecord->Down())
        return;
    // The flag is down only for this one call, because the change comes from an editor itself. An
    // early return added between the two lines would leave it down for good.
    EditorFollowsControls = false;
    UpdateControls(Enabled);
    EditorFollowsControls = true;
    if (!Enabled && Session->Playing())
        StopPlayback();
    // With the Record button up the capture device runs only for the level
    // monitor: it stops with the transport.
    if (!Enabled)
        StopLevelMonitoring();
}

void TMainForm::EditorDisableMainWindow()
{
    // A plain flag, not a counter: the first OnProcessEnd releases everything, however many starts
    // came before it.
    MainWindowDisabled = true;
    // The filter and progress windows of the working editor are windows of
    // their own and stay usable.
    for (TWavEditor *editor : Editors)
        if (editor)
            SetOwnerEnabled(editor, false);
    SetOwnerEnabled(this, false);
}

void TMainForm::EditorEnableMainWindow()
{
    // In Qt a widget that was disabled itself stays disabled when its parent is enabled, so each
    // editor is enabled on its own and not just the main window.
    for (TWavEditor *editor : Editors)
        if (editor)
            editor->setEnabled(true);
    MainWindowDisabled = false;
    setEnabled(true);
}

void TMainForm::EditorBeginExclusiveWork(TWavEditor *Editor)
{
    // Unlike the pair above, this leaves the main window and the calling editor usable and blocks
    // only the other editors until EditorEndExclusiveWork.
    ExclusiveWork = true;
    for (TWavEditor *editor : Editors)
        if (editor && editor != Editor)
            editor->setEnabled(false);
    UpdateStatusBar();
}

void TMainForm::EditorEndExclusiveWork()
{
    ExclusiveWork = false;
    for (TWavEditor *editor : Editors)
        if (editor)
            editor->setEnabled(true);
    UpdateStatusBar();
}

void TMainForm::EditorActivate(TWavEditor *Editor)
{
    // While the main window closes, its editors activate one another as they go. Following that
    // would keep switching documents, so it is ignored.
    if (Closing)
        return;
    const int slot = SlotOfEditor(Editor);
    if (slot < 0)
        return;
    SelectSlot(slot);
    // The transport keeps one channel choice for whichever document is current, so it is loaded
    // again from the editor that becomes active.
    Transport->PlayChannels = {Editor->IsChannelSelected(0), Editor->IsChannelSelected(1)};
}

void TMainForm::EditorCloseQuery(TWavEditor *Editor, bool &Cancel, bool &KeepModified)
{
    // The two results start as "go on" and "keep the modified state", which is also how an
    // unmodified document and the answer Yes leave them. No clears KeepModified; Cancel clears it
    // too and stops the closing.
    StopAll();
    KeepModified = true;
    Cancel = false;
    const int slot = SlotOfEditor(Editor);
    if (slot < 0)
        return;
    // QuerySaveModified takes no document and so works on the current one; the closing editor's
    // slot has to be current before it asks. Changed tags alone are enough for the question.
    SelectSlot(slot);
    const TWav &wav = Documents->Wavs[size_t(slot)];
    if (!wav.Modified && !wav.TagsModified)
        return;
    const int answer = QuerySaveModified();
    if (answer == int(kls::MsgResult::Cancel)) {
        Cancel = true;
        KeepModified = false;
    } else if (answer == int(kls::MsgResult::No)) {
        KeepModified = false;
    }
}

void TMainForm::EditorSaveOnClose(TWavEditor *Editor, bool &Saved)
{
    // SaveDocument also takes no document, so the slot is switched first.
    SelectSlot(SlotOfEditor(Editor));
    Saved = SaveDocument(false, true);
}

void TMainForm::EditorColorsChange(TWavEditor *Editor)
{
    for (TWavEditor *editor : Editors)
        if (editor && editor != Editor)
            editor->RefreshColors();
}

bool TMainForm::ProcessEditorPeaks(int TimeLimitMs)
{
    // ProcessPeaks does a piece of work and returns true once nothing is left. The search starts
    // at the slot after the one served last, so a long document cannot hold up the others. If no
    // editor has work, the result is true.
    TWavEditor *editor = nullptr;
    for (int i = 0; i < SlotCount; ++i) {
        PeakSlot = (PeakSlot + 1) % SlotCount;
        TWavEditor *candidate = Editors[size_t(PeakSlot)];
        if (candidate && !candidate->ProcessPeaks()) {
            editor = candidate;
            break;
        }
    }
    if (!editor)
        return true;
    kls::Clock &clock = kls::clock();
    // Without a time limit the editor gets just one more step, and its time is noted for the pause
    // below.
    if (TimeLimitMs <= 0) {
        if (editor->ProcessPeaks())
            return true;
        LastPeakStep = clock.now();
        return false;
    }
    const qint64 begin = clock.now();
    // Calls with a time limit hold back for 500 ms after such a single step: noted at 10,000, a
    // call at 10,300 returns at once and one at 10,500 works. A clock reading earlier than the
    // noted time also waits.
    if (begin < LastPeakStep || begin - LastPeakStep < 500)
        return false;
    // The time is checked only after a step, so a call can overrun its limit by the length of one
    // step.
    while (!editor->ProcessPeaks())
        if (clock.now() - begin >= TimeLimitMs)
            return false;
    return true;
}

// ---- splits

namespace {

// Copies Count frames of Source from First to Target from 0, whole store
// blocks at a time, turning each block with Convert; the progress window
// reports and may cancel at every 65,536 frames. False when cancelled.
template <class TConvert>
bool CopyFrames(TWavTmp *Source, int32_t First, int32_t Last, TProgressBarForm &Progress, TConvert Convert)
{
    constexpr int Run = 65536;
    std::vector<TStereoFrame> frames(Run);
    // Last is inclusive, and the sum is done in 64 bits. From 100 to 200,099 there are 200,000
    // frames: three runs of 65,536 and one of 3,392, with the progress at 33, 66, 98 and 100
    // percent. An empty range copies nothing and returns true.
    const int64_t count = int64_t(Last) - First + 1;
    for (int64_t done = 0; done < count;) {
        const int n = int(std::min<int64_t>(Run, count - done));
        Source->ReadFrames(int32_t(First + done), n, frames.data());
        // Convert also does the writing: it may change the buffer in place and gets the position
        // in the target, which counts from 0.
        Convert(frames.data(), n, int32_t(done));
        done += n;
        Progress.SetProgress(int(std::lrint(double(done) / double(count) * 100.0)));
        // Lets the progress window receive a click on Cancel. Frames written before that stay in
        // the target, so the caller has to discard it.
        ProcessMessagesAndSleep(0);
        if (Progress.Canceled())
            return false;
    }
    return true;
}

} // namespace

void TMainForm::SplitIntoTracks(TWavEditor *Editor, TTrackSplit *TrackSplit)
{
    const int source = SlotOfEditor(Editor);
    if (source < 0 || !TrackSplit)
        return;
    const int count = TrackSplit->GetTrackCount();
    for (int n = 0; n < count; ++n) {
        const int32_t length = Documents->Wavs[size_t(source)].NumSamples;
        // Track bounds are pulled inside the document: with 1,000 samples, a track from 1,500 to
        // 1,600 becomes 998 to 999. For an empty document the end is -1, before the start of 0,
        // and the track is skipped.
        const int32_t start = std::max(0, std::min(TrackSplit->GetTrackStart(n), length - 2));
        const int32_t end = std::min(TrackSplit->GetTrackEnd(n), length - 1);
        if (end < start)
            continue;
        // Without a free slot New makes no editor; the current one may then
        // be the previous track's, which must not be written over.
        TWavEditor *before = CurrentEditor();
        BtnNewClick();
        ProcessMessagesAndSleep(0);
        TWavEditor *target = CurrentEditor();
        if (!target || target == Editor || target == before)
            break;
        const QString suffix = QStringLiteral("_track_") + ZeroPadInt(n + 1, 2) + QLatin1Char('_');
        CopySongInfo(Editor, target, end - start + 1, suffix, Documents->Wavs[size_t(source)].Stereo);
        CascadeChildren();
        target->BindWav(false);
        UpdateControls(false);

        TProgressBarForm progress;
        progress.SetCaption(Text(QStringLiteral("SplitEditorTracks")) + QStringLiteral("  ( ") + QString::number(n)
                            + QStringLiteral(" / ") + QString::number(count) + QStringLiteral(" ) ..."));
        progress.show();
        TWavTmp *to = target->Wav->Tmp.get();
        const bool done = CopyFrames(Documents->Wavs[size_t(source)].Tmp.get(), start, end, progress,
                                     [to](TStereoFrame *Frames, int N, int32_t At) { to->WriteFrames(At, N, Frames); });
        if (!done) {
            // With both flags cleared, EditorCloseQuery returns before its question, so the
            // half-filled document closes without asking to be saved. Tracks finished earlier stay
            // open.
            target->Wav->Modified = target->Wav->TagsModified = false;
            target->Frame()->close();
            UpdateControls(true);
            break;
        }
        // The written frames are flushed before the editor binds to the store again, and only then
        // are the length displays brought up to date.
        to->Flush();
        target->BindWav(false);
        EditorLengthChange(target);
        UpdateControls(true);
    }
}

void TMainForm::SplitChannels(TWavEditor *Editor, bool Stereo, bool MonoDiff)
{
    const int source = SlotOfEditor(Editor);
    if (source < 0)
        return;
    BtnNewClick();
    ProcessMessagesAndSleep(0);
    TWavEditor *a = CurrentEditor();
    BtnNewClick();
    ProcessMessagesAndSleep(0);
    TWavEditor *b = CurrentEditor();
    // Both targets must be new and different. If the second New finds no free slot, the current
    // editor is still the first one, and both channels would be written into the same store.
    if (!a || !b || a == Editor || b == Editor || a == b)
        return;
    CascadeChildren();
    UpdateControls(false);
    for (TWavEditor *target : {a, b}) {
        target->Wav->Stereo = Stereo;
        target->BindWav(true);
    }
    int32_t first, last;
    Editor->GetSelectedRange(first, last);
    // The range includes its last frame, so 0 to 99 gives 100. An empty selection gives 0 or less;
    // the copy is then skipped and counts as done.
    const int32_t length = last - first + 1;
    CopySongInfo(Editor, a, length, MonoDiff ? QStringLiteral("_mono_") : QStringLiteral("_L_"), Stereo);
    CopySongInfo(Editor, b, length, MonoDiff ? QStringLiteral("_diff_") : QStringLiteral("_R_"), Stereo);

    TProgressBarForm progress;
    progress.SetCaption(Text(QStringLiteral("SplitEditorLR")) + QStringLiteral(" ..."));
    progress.show();
    TWavTmp *toA = a->Wav->Tmp.get(), *toB = b->Wav->Tmp.get();
    // Holds the second target's frames for one run, so it must be at least as long as the run in
    // CopyFrames.
    std::vector<TStereoFrame> other(65536);
    const bool done = length <= 0
                      || CopyFrames(Documents->Wavs[size_t(source)].Tmp.get(), first, last, progress,
                                    [&](TStereoFrame *Frames, int N, int32_t At) {
                                        for (int i = 0; i < N; ++i) {
                                            const float l = Frames[i].Left, r = Frames[i].Right;
                                            // With left 0.8 and right 0.2, MonoDiff gives 0.5 as
                                            // the mono value and 0.3 as the difference; otherwise
                                            // the two documents get 0.8 and 0.2. Each value goes
                                            // to both sides of its target's frame.
                                            const float x = MonoDiff ? (l + r) * 0.5f : l;
                                            const float y = MonoDiff ? (l - r) * 0.5f : r;
                                            // The read buffer is reused for the first target. This
                                            // is possible only because left and right were copied
                                            // out before.
                                            Frames[i] = {x, x};
                                            other[size_t(i)] = {y, y};
                                        }
                                        toA->WriteFrames(At, N, Frames);
                                        toB->WriteFrames(At, N, other.data());
                                    });
    if (!done) {
        for (TWavEditor *target : {a, b}) {
            // As with the tracks, cleared flags let both unfinished documents close without a
            // question.
            target->Wav->Modified = target->Wav->TagsModified = false;
            target->Frame()->close();
        }
        UpdateControls(true);
        return;
    }
    for (TWavEditor *target : {a, b}) {
        target->Wav->Tmp->Flush();
        target->BindWav(true);
        EditorLengthChange(target);
    }
    UpdateControls(true);
}
