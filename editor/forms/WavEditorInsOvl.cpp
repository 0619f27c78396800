// Insert and overlay: a file, another editor's selection or the wave
// clipboard brought into the document, inserted with crossfades at both ends
// or mixed over it, after the insert/overlay dialog; and the dialog's
// preview, played through an output device from the result's frames. The
// sample work is the engine's (editor/core/InsertOverlay).
#include "editor/forms/WavEditor.h"

#include "editor/forms/WavEditorDlgInsOvl.h"
#include "editor/core/InsertOverlay.h"
#include "devices/core/WavOut.h"
#include "devices/core/WavIOFactory.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/store/KlsUndoManager.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <memory>

namespace {

constexpr int PreviewBlock = 256;
const QString EditorSection = QStringLiteral("Editor");

// What the dialog chose, as the engine takes it.
TInsOvlSource SourceOf(const TWavEditorDlgInsOvl &D)
{
    // The braces fill the engine's struct in its field order, so these four values must stay in
    // step with TInsOvlSource. InsBuf is a plain pointer to a store held elsewhere; the result is
    // usable only while that store lives.
    return {D.InsBuf, D.InsBufOffset, D.InsBufSize, D.InsBufStereo};
}

TInsertParams InsertParamsOf(const TWavEditorDlgInsOvl &D)
{
    // Position and both gaps come straight from the dialog and are not checked here; PlanInsert
    // decides later whether they make a valid insert.
    return {D.InsPosition(), D.TopGap(), D.EndGap(), D.FadeLog()};
}

// Channels mix only where the view and the dialog both choose them.
TOverlayParams OverlayParamsOf(const TWavEditorDlgInsOvl &D, bool Left, bool Right)
{
    TOverlayParams p;
    p.Position = D.InsPosition();
    p.Volume = D.OverlayVolume();
    p.TopGap = D.TopGap();
    p.EndGap = D.EndGap();
    p.FadeLog = D.FadeLog();
    p.CrossFade = D.OverlayVolumeCrossFade();
    p.Mono = D.OverlayMono();
    p.MakeLonger = D.OverlayFileMakeLonger();
    p.Channel[0] = Left && D.GetOverlayChannel(0);
    p.Channel[1] = Right && D.GetOverlayChannel(1);
    return p;
}

} // namespace

void TWavEditor::BindInsOvlHandlers()
{
    // The buttons only start a source; each handler works out store, offset and size and passes
    // them to InsertOrOverlay.
    BtnInsOvlFile->OnClick = [this](QObject *) { BtnInsOvlFileClick(); };
    BtnInsOvlEditor->OnClick = [this](QObject *) { BtnInsOvlEditorClick(); };
    BtnInsOvlClipBoard->OnClick = [this](QObject *) { BtnInsOvlClipBoardClick(); };
    // The menu is created once and refilled on each click of the editor button.
    SelectEditorPopupMenu = new QMenu(this);
    SelectEditorPopupMenu->setObjectName(QStringLiteral("SelectEditorPopupMenu"));
    // The stored mode is put on the radio buttons before toggled is connected below, so restoring
    // it does not write the setting back.
    const bool overlay = ReadIniFileBool(CfgIniFileName(), EditorSection, QStringLiteral("ExtraOverlayMode"), false);
    (overlay ? rbOverlayFadeData : rbInsertFadeData)->setChecked(true);
    auto mode = [this](bool) {
        WriteEditorSetting(QStringLiteral("ExtraOverlayMode"), rbOverlayFadeData->isChecked() ? 1 : 0);
    };
    // One connection is enough: this button's toggled signal comes both when it is switched on and
    // when it is switched off.
    connect(rbOverlayFadeData, &QRadioButton::toggled, this, mode);
}

// ---- the sources

void TWavEditor::BtnInsOvlFileClick()
{
    if (!Wav || !Wav->Tmp)
        return;
    kls::FileDialogRequest request;
    request.Owner = this;
    // The last load folder, else where this question's last file lay, else
    // the load folder of the settings.
    QStringList history;
    request.Folder = ReadLoadPath(&history);
    if (request.Folder.isEmpty() && !FInsOvlLastFile.isEmpty())
        request.Folder = QFileInfo(FInsOvlLastFile).absolutePath() + QLatin1Char('/');
    if (request.Folder.isEmpty() && Cfg)
        request.Folder = Cfg->LoadPath;
    request.FileName = QStringLiteral("*.wav;*.kls;*.mp3");
    request.Filter = QStringLiteral("*.wav *.kls *.mp3");
    const QString file = kls::dialogs().openFileName(request);
    if (file.isEmpty())
        return;
    FInsOvlLastFile = file;
    // Declared before source, so it is destroyed after it.
    QObject owner;
    TWav source;
    InitWav(source, QString(), 44100, 16, true, TWavFileType::None, TWavFileFormat::None, true);
    TWavLoad *loader = nullptr;
    // From here to the end there is no early return, so the calls with true and OnProcessEnd
    // always balance this one and OnProcessStart.
    UpdateControls(false);
    if (OnProcessStart)
        OnProcessStart(this);
    // The tests run left to right and Open comes last because success hands the loader over. Frame
    // counts are 32-bit in the document, so a file of more than 2147483647 frames is turned down
    // before that.
    if (OpenAudioFileByExtension(&owner, file, source, loader) == oaOpened && loader && loader->NumSamples() > 0
        && loader->NumSamples() <= INT32_MAX && source.Tmp->Open(QString(), loader, true)) {
        loader = nullptr; // the store owns it now
        const bool stereo = source.Stereo;
        const int32_t size = int32_t(source.NumSamples > 0 ? source.NumSamples : 0);
        // The dialog is modal and the operation follows within this call, so the local source
        // outlives each use of its store. CanChangeMode is false: the radio buttons alone choose
        // between insert and overlay.
        InsertOrOverlay(BtnInsOvlFile, QFileInfo(file).fileName(), QStringLiteral("OverlayFile"), false, false, stereo,
                        0, size, source.Tmp.get());
    }
    // Null after a successful Open, which makes this a no-op; otherwise it frees a loader that was
    // created but not taken over.
    delete loader;
    // Releases the imported store before the controls come back.
    source = TWav{};
    UpdateControls(true);
    if (OnProcessEnd)
        OnProcessEnd(this);
}

// Lists the other open editors that hold frames. Nothing is inserted here; the work starts when an
// entry is picked.
void TWavEditor::BtnInsOvlEditorClick()
{
    SelectEditorPopupMenu->clear();
    QMdiArea *area = FFrame ? FFrame->mdiArea() : nullptr;
    if (!area)
        return;
    for (QMdiSubWindow *sub : area->subWindowList()) {
        auto *other = qobject_cast<TWavEditor *>(sub->widget());
        if (!other || other == this || !other->Wav || !other->Wav->Tmp || other->Wav->NumSamples <= 0)
            continue;
        QAction *item = SelectEditorPopupMenu->addAction(other->windowTitle());
        // The menu does not block, so the other editor may be closed while it is open. QPointer
        // then turns null, and the handler checks it again before use.
        QPointer<TWavEditor> source(other);
        connect(item, &QAction::triggered, this, [this, source] {
            if (!source || !source->Wav || !source->Wav->Tmp)
                return;
            int32_t start, stop;
            // Both ends of the range belong to the selection, hence the + 1 in the size: frames
            // 1000 to 1999 give 1000 frames.
            source->GetSelectedRange(start, stop);
            InsertOrOverlay(BtnInsOvlEditor, source->windowTitle(), QStringLiteral("OverlayEditor"), false, false,
                            source->Wav->Stereo, start, stop - start + 1, source->Wav->Tmp.get());
        });
    }
    SelectEditorPopupMenu->popup(BtnInsOvlEditor->mapToGlobal(QPoint(0, BtnInsOvlEditor->height())));
}

void TWavEditor::BtnInsOvlClipBoardClick()
{
    if (!ClipBoard || ClipBoard->Count() <= 0)
        return;
    // The flag pair false, true means placed under the button, with the mode open to change in the
    // dialog.
    InsertOrOverlay(BtnInsOvlClipBoard, Text(QStringLiteral("clipboard")), QStringLiteral("OverlayClipBoard"), false,
                    true, ClipBoard->Stereo(), 0, ClipBoard->Count(), ClipBoard->Buffer());
}

void TWavEditor::BtnSpecialPasteClick()
{
    if (!ClipBoard || ClipBoard->Count() <= 0)
        return;
    // Differs from the clipboard button in being centred on the main window. The refresh
    // afterwards runs whether or not the dialog was accepted.
    InsertOrOverlay(BtnSpecialPaste, Text(QStringLiteral("clipboard")), QStringLiteral("OverlayClipBoard"), true, true,
                    ClipBoard->Stereo(), 0, ClipBoard->Count(), ClipBoard->Buffer());
    UpdateControls(true);
    ShowStatus();
}

// The common path of all sources: ask, remember the mode, then insert or overlay. Store is
// borrowed and must stay valid until this returns, since the dialog's preview and the final
// operation both read from it.
void TWavEditor::InsertOrOverlay(QWidget *Button, const QString &Title, const QString &OverlayCaption, bool Centered,
                                 bool CanChangeMode, bool Stereo, int32_t Offset, int32_t Size, TWavTmp *Store)
{
    if (!Wav || !Wav->Tmp || !Store || Size <= 0)
        return;
    if (!ShowInsOvlDialog(Button, Title, Centered, CanChangeMode, rbOverlayFadeData->isChecked(), Stereo, Offset, Size,
                          Store))
        return;
    // A mode changed in the dialog goes back to the radio buttons, so the next question starts
    // with it. Sources with a fixed mode leave the setting alone.
    if (CanChangeMode) {
        (InsOvlDialog->OverlayMode() ? rbOverlayFadeData : rbInsertFadeData)->setChecked(true);
        WriteEditorSetting(QStringLiteral("ExtraOverlayMode"), InsOvlDialog->OverlayMode() ? 1 : 0);
    }
    // The dialog object is kept after it closes, so the operations read their parameters from it
    // rather than from arguments.
    if (InsOvlDialog->OverlayMode())
        OverlayMix(Text(OverlayCaption), false);
    else
        InsertWithCrossfade(false);
}

bool TWavEditor::ShowInsOvlDialog(QWidget *Button, const QString &Title, bool Centered, bool CanChangeMode,
                                  bool OverlayMode, bool Stereo, int32_t Offset, int32_t Size, TWavTmp *Store)
{
    // Created at the first question and reused afterwards. Values set inside this block are given
    // once; everything below must be set again each time, or the previous source would show
    // through.
    if (!InsOvlDialog) {
        InsOvlDialog = new TWavEditorDlgInsOvl(this);
        InsOvlDialog->SetOverlayVolumeMode(TVolumeMode(VolumeMode));
    }
    TWavEditorDlgInsOvl &d = *InsOvlDialog;
    if (Centered) {
        QWidget *main = window();
        // The size must be settled before the move, which needs it for centring: a 400 by 300
        // dialog around centre 960, 540 gets its corner at 760, 390.
        d.adjustSize();
        d.move(main->geometry().center() - QPoint(d.width() / 2, d.height() / 2));
    } else if (Button) {
        d.move(Button->mapToGlobal(QPoint(0, Button->height())));
    }
    d.SetOverlayMode(OverlayMode);
    d.SetCanChangeOverlayMode(CanChangeMode);
    d.SetFrequency(Wav->Frequency);
    d.SetWavTitle(windowTitle());
    // The dialog gets plain pointers to both stores and does not take part in their ownership
    // here.
    d.WavBuf = Wav->Tmp.get();
    d.WavBufSize = Wav->NumSamples;
    d.WavBufStereo = Wav->Stereo;
    d.SetInsTitle(Title);
    d.InsBuf = Store;
    d.InsBufSize = Size;
    d.InsBufOffset = Offset;
    d.InsBufStereo = Stereo;
    // The upper bound is the length itself, not the last frame, so a cursor at the end appends.
    d.SetInsPosition(std::clamp(GetPosition(), 0, std::max(0, Wav->NumSamples)));
    d.SetSampleMode(MnuAxisSample->isChecked());
    // Queued, so the dialog's handler returns before the playing loop starts from the event loop.
    d.OnStartPreview = [this](QObject *) {
        QMetaObject::invokeMethod(this, [this] { WMInsOvlPreview(); }, Qt::QueuedConnection);
    };
    // Only sets a flag. The running loop sees it because it processes events while it waits for
    // the device.
    d.OnStopPreview = [this](QObject *) { FPreviewStop = true; };
    return d.exec() == QDialog::Accepted;
}

// ---- the operations

void TWavEditor::InsertWithCrossfade(bool Preview)
{
    if (!InsOvlDialog || !Wav || !Wav->Tmp)
        return;
    const TInsOvlSource source = SourceOf(*InsOvlDialog);
    const TInsertParams params = InsertParamsOf(*InsOvlDialog);
    // The preview computes its frames from the unchanged document, so it leaves before any undo
    // step or view change.
    if (Preview) {
        PlayInsOvlPreview(false);
        return;
    }
    // Planned before anything is touched: undo needs the affected range and the view needs the
    // growth.
    const TInsertPlan plan = PlanInsert(Wav->NumSamples, source, params);
    if (!plan.Valid)
        return;
    const bool withUndo = Cfg && Cfg->Undo >= 1;
    // The undo step must be saved before the samples change. If that fails, the insert is given up
    // with the document as it was.
    if (withUndo && !UndoManager->AddOverlay(*Wav, params.Position, plan.First, plan.Last,
                                             params.Position + source.Size, ViewStart(), ViewStop()))
        return;
    if (!Wav->Tmp->Opened())
        OpenWaveTempBuffer(Wav->Tmp.get(), nullptr);
    // The view is widened ahead of the engine's work; on failure it is set back below from the
    // real length.
    GrowView(plan.Growth);
    // The leading colons select the engine's free function; without them the name would find this
    // member.
    if (!::InsertWithCrossfade(*Wav, source, params, UndoManager->Progress()).Valid) {
        // The insert did not take place, so its undo step must not remain in the list.
        if (withUndo)
            UndoManager->DeleteLast();
        ViewSetNumSamples(Wav->NumSamples);
        return;
    }
    Wav->Modified = true;
    AfterInsert(params.Position, plan.Growth);
}

void TWavEditor::OverlayMix(const QString &Caption, bool Preview)
{
    if (!InsOvlDialog || !Wav || !Wav->Tmp)
        return;
    if (Preview) {
        PlayInsOvlPreview(true);
        return;
    }
    const TInsOvlSource source = SourceOf(*InsOvlDialog);
    const TOverlayParams params = OverlayParamsOf(*InsOvlDialog, IsChannelSelected(0), IsChannelSelected(1));
    const TOverlayPlan plan = PlanOverlay(Wav->NumSamples, source, params);
    // A negative stop means the plan has no frames to mix.
    if (plan.Stop < 0)
        return;
    // Taken before mixing, both to limit the undo range and to detect growth afterwards. With 1000
    // frames and a plan that stops at 1499, undo saves up to frame 999.
    const int32_t length = Wav->NumSamples;
    // The frames past the end that a longer document gains come back out
    // with the length on undo.
    if (Cfg && Cfg->Undo >= 1 && !SaveUndo(params.Position, std::min(plan.Stop, length - 1)))
        return;
    if (!Wav->Tmp->Opened())
        OpenWaveTempBuffer(Wav->Tmp.get(), nullptr);
    // Kept across the level loop and handed to EndLevelLoop, which closes what BeginLevelLoop
    // opened.
    const int32_t cursor = GetPosition();
    BeginLevelLoop();
    // A cancel keeps what was mixed; undo restores the whole range.
    ::OverlayMix(*Wav, source, params, LevelLoopStep(Caption, 0, 100));
    // Length and position listeners are told only when the overlay made the document longer.
    if (Wav->NumSamples != length) {
        ViewSetNumSamples(Wav->NumSamples);
        if (OnPositionChange)
            OnPositionChange(this, GetPosition());
        if (OnLengthChange)
            OnLengthChange(this);
    }
    ViewRedraw();
    EndLevelLoop(cursor, false);
}

// ---- the preview

void TWavEditor::WMInsOvlPreview()
{
    // Runs from a queued call, so the mode is read now, not when the preview was requested.
    if (!InsOvlDialog)
        return;
    if (InsOvlDialog->OverlayMode())
        OverlayMix(Text(QStringLiteral("preview")), true);
    else
        InsertWithCrossfade(true);
}

void TWavEditor::PlayInsOvlPreview(bool Overlay)
{
    if (!Cfg)
        return;
    // Events are processed during playback, so a second request can arrive inside the first. It is
    // only noted here; several requests in that time become one new run.
    if (FPreviewRunning) {
        FPreviewPending = true;
        return;
    }
    TWavEditorDlgInsOvl &d = *InsOvlDialog;
    // Source and parameters are copied once, so changes made in the dialog during playback are
    // heard only in the next run.
    const TInsOvlSource source = SourceOf(d);
    const TInsertParams insert = InsertParamsOf(d);
    const TOverlayParams overlay = OverlayParamsOf(d, IsChannelSelected(0), IsChannelSelected(1));

    std::unique_ptr<TWavOut> out(CreateWavOut(nullptr, Cfg->DriverMode));
    if (!out)
        return;
    const int bits = Cfg->PlayBits > 0 ? Cfg->PlayBits : 16;
    out->SetWindow(this);
    out->SetDevNr(Cfg->PlaybackDevice);
    out->SetFrequency(Wav->Frequency);
    out->SetBitsPerSample(bits);
    out->SetChannels(2);
    // One second of stereo: 16 bits at 44100 Hz give 2 * 44100 * 2 = 176400.
    out->SetBufferSize(bits / 8 * Wav->Frequency * 2);
    out->SetOpen(true);
    out->SetStart(true);
    // The running flag is still unset here, so a device that does not start leaves nothing to
    // reset but the dialog.
    if (!out->Open() || !out->Start()) {
        d.StopPreview();
        return;
    }
    FPreviewRunning = true;
    FPreviewStop = false;
    const int32_t needle = d.PreviewNeedle();
    const int32_t total = Overlay ? OverlayResultLength(*Wav, source, overlay) : InsertResultLength(*Wav, source, insert);
    std::vector<TStereoFrame> block(PreviewBlock);
    // The counter is 64-bit so that adding a block near the largest 32-bit length cannot overflow.
    // Blocks are always full: with 1000 frames from needle 0 the last one starts at 768 and asks
    // for frames up to 1023.
    for (int64_t from = needle; from < total && !FPreviewStop && InsOvlDialog; from += PreviewBlock) {
        if (Overlay)
            OverlayResultFrames(*Wav, source, overlay, int32_t(from), PreviewBlock, block.data());
        else
            InsertResultFrames(*Wav, source, insert, int32_t(from), PreviewBlock, block.data());
        // The same block is offered again until the device takes it. The needle moves in these
        // waits, by the device's position counted from where playback began.
        while (!FPreviewStop && !out->WriteFloat(block.data(), PreviewBlock)) {
            const int64_t played = needle + out->GetPosition();
            d.SetPreviewNeedle(int32_t(std::min<int64_t>(played, INT32_MAX)));
            // The break leaves only this waiting loop; the outer loop ends through its own
            // conditions.
            if (played > d.TotalSize()) {
                d.StopPreview();
                break;
            }
            // Gives the device time to drain, then lets the dialog react, which is how a stop gets
            // through.
            kls::clock().sleep(10);
            QApplication::processEvents();
        }
    }
    out->SetStart(false);
    out->SetOpen(false);
    FPreviewRunning = false;
    // Queued rather than called, so this run and its device are gone before the next begins.
    if (FPreviewPending) {
        FPreviewPending = false;
        QMetaObject::invokeMethod(this, [this] { WMInsOvlPreview(); }, Qt::QueuedConnection);
    }
}
