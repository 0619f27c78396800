// Opening a file into a document slot, and the ways that lead there: the
// Open command, the file history, dropped files and the command line.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"
#include "mainwindow/forms/KlsSignalDesk.h"
#include "mainwindow/forms/KlsMainCD.h"

#include "devices/core/WavOut.h"
#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/ChkMsgBox.h"
#include "foundation/forms/ui/KlsInputHold.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/WavLoadAVI.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/formats/WavLoadStream.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/KlsClipBoardManager.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

// Brings files into document slots: the dialog, the file history, dropped files, the command line
// and a posted request all go through OpenFileIntoSlot, which lets the session open the file and
// then refreshes controls, status and history. In edit mode FindTargetSlot gives a new file a free
// slot; otherwise the active document is replaced. LoadIntoEditMode hands the player's loader over
// to the active document's store, and from then on CloseCurrentStore, not ClosePlayerDocument, is
// the way to release that data.
int TMainForm::FindTargetSlot()
{
    return EditMode ? Documents->FreeSlot() : Documents->Active();
}

bool TMainForm::OpenFileIntoSlot(const QString &FileName, bool ShowErrors, bool AskClipboard, float CDVolume)
{
    UpdateStatusBar();
    const bool result = Session->Open(FileName, ShowErrors, AskClipboard, CDVolume);
    UpdateControls(true);
    UpdateStatusBar();
    // A file that failed to open does not enter the history.
    if (result)
        UpdateFileHistoryMenu(FileName);
    return result;
}

void TMainForm::WMOpenFile(qint64 Param1, qint64 Param2)
{
    if (!OpenFileIntoSlot(PendingFileName, false, Param1 == 0, 1.0f))
        return;
    TWav &wav = Documents->ActiveWav();
    // The upper bound is held at 0 or above, so an empty document gives position 0 instead of an
    // invalid clamp range. With 1000 samples a request for 5000 lands on 999.
    wav.Position = int32_t(std::clamp<qint64>(Param2, 0, std::max(0, wav.NumSamples - 1)));
    Transport->PositionMs = SampleToTime(wav.Position);
    UpdatePositionDisplay();
}

bool TMainForm::LoadIntoEditMode()
{
    // The window takes no input meanwhile; disabling it would walk every
    // widget of every open editor twice.
    const kls::TInputHold hold(this);
    TWavEditor *editor = CurrentEditor();
    if (editor) {
        // The editor drops its view, position and selection before the store beneath it is closed
        // and filled anew.
        editor->ClearView();
        editor->SetPositionMs(-1);
        editor->EditSelectNone();
    }
    UpdateControls(false);
    bool ok = ReopenCurrentStore(PlayLoader);
    if (ok) {
        TWav &wav = Documents->ActiveWav();
        // Left set, the pointer would let ClosePlayerDocument delete the loader a second time.
        PlayLoader = nullptr; // the store owns it now
        EditMode = true;
        NewFileMode = false;
        // Size of the raw samples in bytes: 44100 stereo frames of 16 bits give 44100 * 2 * 16 / 8
        // = 176400. Widening first keeps long documents from overflowing 32 bits.
        wav.FileSize = int64_t(wav.NumSamples) * (wav.Stereo ? 2 : 1) * wav.BitsPerSample / 8;
        Transport->TotalMs = SampleToTime(wav.NumSamples);
        if (editor) {
            editor->ShowStatus();
            editor->WavChanged();
        }
    } else if (editor) {
        editor->Frame()->close();
    }
    UpdateControls(true);
    UpdateStatusBar();
    UpdatePositionDisplay();
    // The failure branch has closed the editor's frame, so the saved pointer is compared with the
    // current editor before it is used again.
    if (editor && CurrentEditor() == editor)
        editor->ShowStatus();
    return ok;
}

// Whatever the store held is closed first. StartRecording passes a null loader to begin a take
// without a source file.
bool TMainForm::ReopenCurrentStore(TWavLoad *Loader)
{
    TWavTmp *store = Documents->ActiveWav().Tmp.get();
    store->Close();
    return OpenWaveTempBuffer(store, Loader);
}

// Clipboard false leaves the editor clipboard alone; with it true, AskClipboard false clears it
// unasked. Unsaved changes are not asked about here, so callers must settle that beforehand.
void TMainForm::CloseCurrentStore(bool Clipboard, bool AskClipboard)
{
    if (Clipboard && ClipBoard && ClipBoard->Count() > 0) {
        if (AskClipboard) {
            if (!ReadIniFileBool(CfgIniFileName(), QStringLiteral("MainForm"), QStringLiteral("SkipQueryDeleteClipBoard"),
                                 false)) {
                bool checked = false;
                const int answer = MessageBoxWithCheck(
                    this,
                    Text(QStringLiteral("TheEditorClipboardStillContainsData")) + QLatin1Char(' ')
                        + Text(QStringLiteral("Delete")) + QStringLiteral(" ?"),
                    Text(QStringLiteral("Question")), BoxYesNo | BoxIconQuestion,
                    Text(QStringLiteral("DontShowThisMsgAgain")), checked);
                if (answer == int(kls::MsgResult::Yes))
                    ClipBoard->Clear();
                // The box is remembered whichever answer was given. Later closes that would have
                // asked then skip the question and leave the clipboard as it is.
                if (checked)
                    WriteIniFileBool(CfgIniFileName(), QStringLiteral("MainForm"),
                                     QStringLiteral("SkipQueryDeleteClipBoard"), true);
            }
        } else {
            ClipBoard->Clear();
        }
    }
    TWav &wav = Documents->ActiveWav();
    if (TWavEditor *editor = CurrentEditor())
        editor->ClearUndo();
    wav.Tmp->Close();
    wav.Modified = wav.TagsModified = false;
    EditMode = false;
}

void TMainForm::ClosePlayerDocument()
{
    // Stopping comes before the delete, so playback cannot go on using a loader that is gone.
    StopPlayback();
    delete PlayLoader;
    PlayLoader = nullptr;
    TWav &wav = Documents->ActiveWav();
    wav.FileName.clear();
    wav.NumSamples = 0;
    wav.FileSize = 0;
    wav.Position = 0;
    wav.ID3v1->Clear();
    wav.ID3v2->Clear();
    Transport->TotalMs = 0;
    UpdateStatusBar();
}

// An empty name only rebuilds the menu, and names opened before startup is complete are not added
// to the history.
void TMainForm::UpdateFileHistoryMenu(const QString &FileName)
{
    if (!FileName.isEmpty() && StartupComplete)
        AddFileHistory(FileName);
    QString names[9];
    ReadFileHistory(names);
    bool any = false;
    for (int i = 0; i < 9; ++i) {
        QAction *a = Item(QStringLiteral("MnuFileHistory%1").arg(i + 1));
        if (!a)
            continue;
        const bool present = !names[i].isEmpty();
        any = any || present;
        a->setVisible(present);
        // The name itself rides along, so that "&" in it is shown, not taken
        // for an accelerator.
        a->setData(names[i]);
        // A first entry R&B.wav becomes "&1  R&&B.wav": the digit is the accelerator and the name
        // shows a plain ampersand.
        a->setText(QStringLiteral("&%1  ").arg(i + 1) + QString(names[i]).replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
    if (QAction *separator = Item(QStringLiteral("MnuFileHistory0")))
        separator->setVisible(any);
}

// The head of the list is the file that has just had its turn. With a, b, c and b failing to open,
// a is removed, b is tried and removed, then c opens.
void TMainForm::PlayNextCommandLineFile()
{
    // Read before StopPlayback, which would otherwise hide that the next file should play as well.
    const bool wasPlaying = Session->Playing();
    while (!CommandLineFiles.isEmpty()) {
        CommandLineFiles.removeFirst();
        StopPlayback();
        if (CommandLineFiles.isEmpty())
            break;
        if (OpenFileIntoSlot(CommandLineFiles.first(), false, true, 1.0f)) {
            if (wasPlaying)
                RequestPlay(false, 1);
            return;
        }
    }
    // Reached when no file is left or none of the rest opened.
    PostMessage(TMainMessage::StopPlay, 0);
    TmrClose->Tag = 0;
    TmrClose->start();
}

bool TMainForm::BtnLoadClick()
{
    StopAll();
    if (!AskBeforeReplacing())
        return false;
    QStringList history;
    QString folder = ReadLoadPath(&history);
    // Without a stored path, the folder of the last file chosen here is used, then the configured
    // one.
    if (folder.isEmpty())
        folder = DlgOpenFileName.isEmpty() ? Cfg.LoadPath : QFileInfo(DlgOpenFileName).path();
    const QStringList files = RunOpenDialog(folder, history);
    if (!files.isEmpty()) {
        DlgOpenFileName = files.first();
        WriteLoadPath(files.first(), &history);
        LeaveSongListMode();
        // Remote and timer runs have nobody to answer a question.
        const bool askClipboard = !RemoteCommandActive && !TimerRecordingActive;
        for (int i = 0; i < files.size(); ++i) {
            OpenFileIntoSlot(files[i], true, askClipboard, 1.0f);
            // Every further file gets its own slot and editor.
            if (i == 0 && files.size() > 1 && !EditMode) {
                // Edit mode makes FindTargetSlot return free slots, so the second file does not
                // replace the first.
                SetEditMode(true);
            }
        }
    }
    UpdateControls(LastControlsState || ControlsEnabled);
    if (!EditMode && !files.isEmpty() && Cfg.AutoOpenEditor && BtnEdit->isEnabled()) {
        SetEditMode(true);
    }
    // True means files were chosen, even if opening them failed.
    return !files.isEmpty();
}

void TMainForm::MnuFileHistoryClick(QAction *Item)
{
    StopAll();
    if (!AskBeforeReplacing())
        return;
    // The action's data holds the untouched name; its text has a number and doubled ampersands.
    const QString file = Item->data().toString();
    if (!file.isEmpty() && OpenFileIntoSlot(file, true, !RemoteCommandActive && !TimerRecordingActive, 1.0f)
        && !EditMode && Cfg.AutoOpenEditor) {
        SetEditMode(true);
    }
}

void TMainForm::WMDropFiles(const QStringList &Files)
{
    StopAll();
    for (int i = 0; i < Files.size(); ++i) {
        if (!OpenFileIntoSlot(Files[i], false, false, 1.0f))
            continue;
        // Two dropped files open the editor at the first. A single file opens the editor if the
        // settings want that, and otherwise plays at once.
        if ((Files.size() > 1 || Cfg.AutoOpenEditor) && !EditMode && i == 0) {
            MnuEditOpenClick();
        } else if (!Cfg.AutoOpenEditor && Files.size() == 1) {
            RequestPlay(false, 1);
        }
    }
}

void TMainForm::dragEnterEvent(QDragEnterEvent *Event)
{
    if (Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *Event)
{
    QStringList files;
    // Remote addresses are left out; a drop of nothing else does not even stop playback.
    for (const QUrl &url : Event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    Event->acceptProposedAction();
    if (!files.isEmpty())
        WMDropFiles(files);
}
