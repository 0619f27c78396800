// Cut, copy, paste and delete through the program's wave clipboard, and undo
// and redo through the editor's own undo manager: the range each uses, the
// undo entry recorded before the document changes, and how view, cursor and
// selection are put back afterwards.
#include "editor/forms/WavEditor.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/ChkMsgBox.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/store/KlsUndoManager.h"
#include "wavedata/core/store/WavTmp.h"

#include <QTabWidget>

#include <algorithm>

namespace {

// Config section the yes/no questions in these handlers pass along with CfgIniFileName(), each
// with its own key for the "don't show again" choice.
const QString EditorSection = QStringLiteral("Editor");
constexpr int IdYes = int(kls::MsgResult::Yes);

} // namespace

// ---- the entries of the menus and the remote control

void TWavEditor::RunIfEnabled(TVclxButton *Button, void (TWavEditor::*Handler)())
{
    // The button's enabled state is the gate, so a menu or remote command runs only when a click
    // on that button could. The controls are refreshed even if the handler was skipped.
    if (Button->isEnabled())
        (this->*Handler)();
    UpdateControls(true);
}

void TWavEditor::EditUndo()
{
    RunIfEnabled(BtnUndo, &TWavEditor::BtnUndoClick);
}

void TWavEditor::EditRedo()
{
    RunIfEnabled(BtnRedo, &TWavEditor::BtnRedoClick);
}

void TWavEditor::EditCopy()
{
    RunIfEnabled(BtnCopy, &TWavEditor::BtnCopyClick);
}

void TWavEditor::EditCut()
{
    RunIfEnabled(BtnCut, &TWavEditor::BtnCutClick);
}

void TWavEditor::EditPaste()
{
    RunIfEnabled(BtnPaste, &TWavEditor::BtnPasteClick);
}

void TWavEditor::EditSpecialPaste()
{
    RunIfEnabled(BtnSpecialPaste, &TWavEditor::BtnSpecialPasteClick);
}

void TWavEditor::EditDelete()
{
    RunIfEnabled(BtnDelete, &TWavEditor::BtnDeleteClick);
}

void TWavEditor::EditSelectAll()
{
    RunIfEnabled(BtnSelectAll, &TWavEditor::BtnSelectAllClick);
}

// ---- the buttons

void TWavEditor::BtnCutClick()
{
    // The question comes first because a Yes can widen the channel selection that the edit then
    // works on.
    if (ConfirmChannelSelection())
        EditRange(true, true);
    UpdateControls(true);
    ShowStatus();
}

void TWavEditor::BtnCopyClick()
{
    if (ConfirmChannelSelection())
        EditRange(true, false);
    UpdateControls(true);
    ShowStatus();
}

void TWavEditor::BtnDeleteClick()
{
    if (ConfirmChannelSelection())
        EditRange(false, true);
    UpdateControls(true);
    ShowStatus();
}

void TWavEditor::BtnPasteClick()
{
    if (ConfirmChannelSelection())
        PasteAtCursor();
    UpdateControls(true);
    ShowStatus();
}

void TWavEditor::BtnUndoClick()
{
    UndoRedo(false);
}

void TWavEditor::BtnRedoClick()
{
    UndoRedo(true);
}

void TWavEditor::BtnSelectAllClick()
{
    if (!Wav)
        return;
    // Ranges here include both ends, so a document of 1000 frames is selected as 0 to 999.
    SelectRange(0, Wav->NumSamples - 1, false);
    ShowStatus();
    UpdateControls(true);
}

void TWavEditor::BtnSelectAll2Click()
{
    // Remembered so the user returns to the same page; if the switch to the editor page is
    // refused, nothing is selected.
    QWidget *page = pgc->currentWidget();
    if (!SwitchPage(TabEditor))
        return;
    BtnSelectAllClick();
    SwitchPage(page);
}

void TWavEditor::BtnScanClick()
{
    if (Wav && Wav->Tmp) {
        // The mode has to be read before the reset to 0, so that the document ends up with the
        // setting it had.
        const int mode = Wav->Tmp->Peaks();
        Wav->Tmp->SetPeaks(0);
        Wav->Tmp->SetPeaks(mode);
    }
    ViewRedraw();
}

void TWavEditor::BtnDeleteClipBoardClick()
{
    bool checked = false;
    const int answer = MessageBoxWithCheckIni(this, Text(QStringLiteral("AskDeleteClipBoard")) + QStringLiteral(" ?"),
                                              Text(QStringLiteral("Question")), BoxYesNo | BoxIconQuestion,
                                              Text(QStringLiteral("DontShowThisAgain")), CfgIniFileName(), EditorSection,
                                              QStringLiteral("QueryDeleteClipBoard"), IdYes, true, checked);
    // Only the returned answer decides; the checked flag is not read afterwards. The refresh and
    // the selection event below follow a No as well.
    if (answer == IdYes && ClipBoard)
        ClipBoard->Clear();
    UpdateControls(true);
    ShowStatus();
    if (OnSelectionChange)
        OnSelectionChange(this);
}

void TWavEditor::BtnDeleteUndoBoardClick()
{
    bool checked = false;
    const int answer = MessageBoxWithCheckIni(this, Text(QStringLiteral("AskDeleteUndoBoard")) + QStringLiteral(" ?"),
                                              Text(QStringLiteral("Question")), BoxYesNo | BoxIconQuestion,
                                              Text(QStringLiteral("DontShowThisAgain")), CfgIniFileName(), EditorSection,
                                              QStringLiteral("QueryDeleteUndoBoard"), IdYes, true, checked);
    if (answer == IdYes)
        ClearUndo();
    UpdateControls(true);
    ShowStatus();
    if (OnSelectionChange)
        OnSelectionChange(this);
}

void TWavEditor::ClearUndo()
{
    UndoManager->Clear();
    if (isVisible())
        for (TVclxButton *b : {BtnUndo, BtnRedo, BtnDeleteUndoBoard})
            b->setEnabled(false);
}

// ---- the operations

bool TWavEditor::ConfirmChannelSelection()
{
    // Without a document this also returns true, so the operations that follow must test Wav
    // themselves, as EditRange and PasteAtCursor do. Mono documents and a selection of both
    // channels pass without a question.
    if (!Wav || !Wav->Stereo || (IsChannelSelected(0) && IsChannelSelected(1)))
        return true;
    bool checked = false;
    const int answer = MessageBoxWithCheckIni(this, Text(QStringLiteral("QueryChnSelectCutPaste")), windowTitle(),
                                              BoxYesNo | BoxIconQuestion, Text(QStringLiteral("DontShowThisAgain")),
                                              CfgIniFileName(), EditorSection,
                                              QStringLiteral("QueryChannelSelectCutPaste"), IdYes, true, checked);
    if (answer != IdYes)
        return false;
    // Yes means going ahead on both channels, and the view keeps that wider selection afterwards.
    // Any other answer has already left with the selection unchanged.
    ViewSetChannelSelected(0, true);
    ViewSetChannelSelected(1, true);
    return true;
}

// A negative Start stands for the current selection, in which case the Stop passed in is
// overwritten too. Wav must be set, since it is dereferenced unchecked.
bool TWavEditor::SaveUndo(int32_t Start, int32_t Stop)
{
    if (Start < 0)
        GetSelectedRange(Start, Stop);
    return UndoManager->AddChange(*Wav, Start, Stop, ViewStart(), ViewStop(), false);
}

// Only asks; carrying out the undo is left to the caller. With undo switched off in the
// configuration it returns false without a question.
bool TWavEditor::AskUndoAfterCancel(const QString &Caption)
{
    if (!Cfg || Cfg->Undo < 1)
        return false;
    const QString text = Text(QStringLiteral("MsgCanceledByUser")) + QStringLiteral(".\n")
                         + Text(QStringLiteral("MsgUndoLastAction")) + QStringLiteral(" ?");
    return kls::messageBox(text, Caption, kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0, this)
           == kls::MsgResult::Yes;
}

// Covers cut (both flags), copy (ToClipboard only) and delete (Remove only). The clipboard's
// result steers the rest: -1 or 0 drops the undo entry, a positive value refreshes the view, and
// -2 refreshes it and then rolls the removal back through UndoRedo.
void TWavEditor::EditRange(bool ToClipboard, bool Remove)
{
    if (!Wav || !Wav->Tmp || !ClipBoard)
        return;
    // Every return after this call must be preceded by UpdateControls(true).
    UpdateControls(false);
    int32_t start, stop;
    GetSelectedRange(start, stop);
    // Taken before the removal, because the new zoom is worked out from the old view.
    const int32_t viewStart = ViewStart(), viewStop = ViewStop();
    const bool withUndo = Remove && Cfg && Cfg->Undo > 0;
    // The entry must be recorded while the frames are still in the document. If that fails, the
    // edit is given up with nothing removed.
    if (withUndo && !UndoManager->AddChange(*Wav, start, stop, viewStart, viewStop, true)) {
        UpdateControls(true);
        return;
    }

    int result;
    if (ToClipboard && Remove)
        result = ClipBoard->Cut(*Wav, start, stop);
    else if (ToClipboard)
        result = ClipBoard->Copy(*Wav, start, stop);
    else
        result = ClipBoard->Delete(*Wav, start, stop);

    // An entry for a removal that never happened would put the range in a
    // second time on undo.
    if (withUndo && (result == -1 || result == 0))
        UndoManager->DeleteLast();

    if (Remove && (result > 0 || result == -2)) {
        const int32_t length = Wav->NumSamples;
        // Both ends count: 100 to 199 removes 100 frames.
        const int32_t removed = stop - start + 1;
        if (GetPosition() > length - 1)
            ViewSetPosition(std::max(0, length - 1));
        ViewSetNumSamples(length);
        Wav->Tmp->Flush();
        if (length <= 0) {
            ViewZoomOutFull();
        } else {
            // The right edge moves left by the removed length. With a view of 0 to 999 and 100 of
            // 1000 frames removed, it becomes 899. If the view was 500 to 599 and exactly that was
            // removed, the edge would land at 499, left of the start, so 510 is used.
            int32_t end = std::min(viewStop - removed, length - 1);
            if (end <= viewStart)
                end = viewStart + 10;
            ViewZoomToRange(viewStart, end);
        }
        ShowStatus();
        ShowRangeEdits();
        if (OnLengthChange)
            OnLengthChange(this);
    }
    // Comes before the rollback because UndoRedo brackets its work with its own pair of
    // UpdateControls calls.
    UpdateControls(true);
    // A removal stopped half way is put back whole.
    if (result == -2 && withUndo)
        UndoRedo(false);
}

// Must run before the document itself grows, since it adds N to the current NumSamples; afterwards
// the frames would be counted twice.
void TWavEditor::GrowView(int32_t N)
{
    const int32_t viewStart = ViewStart(), viewStop = ViewStop();
    const int32_t length = Wav->NumSamples + N;
    ViewSetNumSamples(length);
    ViewZoomToRange(viewStart, std::min(viewStop + N, length - 1));
}

void TWavEditor::PasteAtCursor()
{
    if (!Wav || !Wav->Tmp || !ClipBoard)
        return;
    const int32_t frames = ClipBoard->Count();
    // Nothing to insert: no undo entry either, which would remove frames
    // that were never pasted.
    if (frames <= 0)
        return;
    UpdateControls(false);
    int32_t p = std::clamp(GetPosition(), 0, std::max(0, Wav->NumSamples));
    // A cursor on the last frame means append: with 1000 frames, 999 becomes 1000, while 998 still
    // inserts before frame 998.
    if (p >= Wav->NumSamples - 1)
        p = Wav->NumSamples;
    const bool withUndo = Cfg && Cfg->Undo > 0;
    if (withUndo && !UndoManager->AddInsert(*Wav, p, p + frames - 1, ViewStart(), ViewStop())) {
        UpdateControls(true);
        return;
    }
    if (!Wav->Tmp->Opened())
        OpenWaveTempBuffer(Wav->Tmp.get(), nullptr);
    // Kept for comparison after the paste, which can change the document's channel format.
    const bool stereo = Wav->Stereo;
    // The view before GrowView widens it, needed to restore the zoom if the paste fails.
    const int32_t viewStart = ViewStart(), viewStop = ViewStop();
    GrowView(frames);
    const int pasted = ClipBoard->Paste(*Wav, p);
    if (pasted <= 0) {
        if (withUndo)
            UndoManager->DeleteLast();
        ViewSetNumSamples(Wav->NumSamples);
        ViewZoomToRange(viewStart, viewStop);
        UpdateControls(true);
        return;
    }
    if (stereo != Wav->Stereo)
        ViewSetStereo(Wav->Stereo);
    AfterInsert(p, pasted);
}

// Expects the frames to be in the document already and NumSamples to include them. The inserted
// part ends up selected with the cursor at its start: P 1000 and Count 200 select 1000 to 1199.
void TWavEditor::AfterInsert(int32_t P, int32_t Count)
{
    Wav->Tmp->Flush();
    const int32_t viewStart = ViewStart(), viewStop = ViewStop();
    ViewSetNumSamples(Wav->NumSamples);
    ViewZoomToRange(viewStart, viewStop);
    SelectRange(P, P + Count - 1, false);
    SetPosition(P);
    if (OnPositionChange)
        OnPositionChange(this, GetPosition());
    if (OnLengthChange)
        OnLengthChange(this);
    ShowSourceFormat();
    UpdateControls(true);
}

// The undo manager changes the document and fills in the range, the view to restore and whether to
// select. If it reports false, view, cursor and selection stay as they are.
void TWavEditor::UndoRedo(bool Redo)
{
    if (!Wav || !Wav->Tmp)
        return;
    UpdateControls(false);
    int32_t start = 0, last = 0, viewStart = 0, viewStop = 0;
    bool select = false;
    const bool done = Redo ? UndoManager->Redo(*Wav, start, last, viewStart, viewStop, select)
                           : UndoManager->Undo(*Wav, start, last, viewStart, viewStop, select);
    if (done) {
        const int32_t length = Wav->NumSamples;
        // Undoing an append leaves the start past the end: 200 frames added at 1000 are gone
        // again, so 1000 becomes 999 and there is nothing left to select.
        if (start >= length) {
            start = length - 1;
            select = false;
        }
        ViewSetNumSamples(length);
        ViewZoomToRange(viewStart, viewStop);
        Wav->Tmp->Flush();
        SelectRange(select ? start : -1, select ? last : -1, false);
        // In an emptied document the adjusted start is -1, which this lifts to 0.
        SetPosition(std::max(0, start));
        ShowRangeEdits();
        if (OnPositionChange)
            OnPositionChange(this, GetPosition());
        if (OnLengthChange)
            OnLengthChange(this);
    }
    UpdateControls(true);
    ShowStatus();
}
