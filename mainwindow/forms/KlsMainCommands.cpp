// The commands that create and replace documents and switch between player
// and edit mode: New, the Edit button and the Edit menu's open and close,
// the Edit menu's commands for the active editor. Saving is KlsMainSave.cpp.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsTransport.h"

#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/KlsProcessMessages.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsMainSupport.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/formats/WavFile.h"

#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

// Creates documents and moves the window between player and edit mode. NewDocument takes another
// slot in edit mode and otherwise resets the active one, after AskBeforeReplacing has agreed.
// SetEditMode opens or closes the editors; EditModeWanted holds the mode asked for, EditMode the
// one reached, and SwitchingEditMode guards against nested switches. The two methods can call each
// other, and NewFileMode and MayOpenEditor keep that from going round in circles.
bool TMainForm::AskBeforeReplacing()
{
    const TWav &wav = Documents->ActiveWav();
    // In edit mode a new document goes into another slot, so nothing is replaced. Changed tags
    // count like changed sound.
    if (EditMode || !(wav.Modified || wav.TagsModified))
        return true;
    const int answer = QuerySaveModified();
    if (answer == int(kls::MsgResult::Cancel))
        return false;
    if (answer == int(kls::MsgResult::Yes))
        BtnSaveClick(); // whatever it returns, the command goes on
    return true;
}

void TMainForm::BtnNewClick()
{
    NewDocument(true);
}

void TMainForm::NewDocument(bool MayOpenEditor)
{
    StopAll();
    if (!AskBeforeReplacing())
        return;
    LeaveSongListMode();
    if (EditMode) {
        const int slot = FindTargetSlot();
        // A negative slot means that none can take the document; the active one stays as it was.
        if (slot < 0) {
            kls::messageBox(Text(QStringLiteral("ErrorNoMoreEditors")), Text(QStringLiteral("Error")),
                            kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
            return;
        }
        // OpenEditor takes no slot, so the active slot and its description must be set before it
        // is called.
        Documents->SetActive(slot);
        Documents->SlotCodecText[size_t(slot)].clear();
        Documents->SlotFormatText[size_t(slot)].clear();
        QString name;
        MakeOutputFileName(slot, false, TWavFileType::None, name, nullptr, QString());
        InitWav(Documents->Wavs[size_t(slot)], name, Cfg.Frequency, Cfg.Bits, Cfg.Stereo, TWavFileType::Riff,
                TWavFileFormat::PCM, false);
        OpenEditor();
    } else {
        // The store is closed before the loader is deleted, so that it does not outlive its
        // source.
        CloseCurrentStore(false, false);
        EditMode = false;
        NewFileMode = true;
        delete PlayLoader;
        PlayLoader = nullptr;
        Documents->SlotCodecText[size_t(Documents->Active())].clear();
        Documents->SlotFormatText[size_t(Documents->Active())].clear();
        if (TWavEditor *editor = CurrentEditor())
            editor->EditSelectNone();
        InitWav(Documents->ActiveWav(), Text(QStringLiteral("NewFile")), Cfg.Frequency, Cfg.Bits, Cfg.Stereo,
                TWavFileType::Riff, TWavFileFormat::PCM, false);
        Transport->PositionMs = Transport->TotalMs = 0;
        // NewFileMode is already true here, so SetEditMode does not ask for a new document again.
        // It passes false itself when it calls this method.
        if (Cfg.NewOpenEditor && MayOpenEditor)
            SetEditMode(true);
    }
    BindToolWindows();
    UpdateControls(true);
    UpdateStatusBar();
}

void TMainForm::BtnEditClick()
{
    SetEditMode(BtnEdit->Down());
}

void TMainForm::SetEditMode(bool On)
{
    // The button shows the mode asked for even while a switch is under way
    // (an editor that closes during the switch asks again).
    EditModeWanted = On;
    BtnEdit->SetDown(On);
    // A nested call just records its wish; the outer switch picks it up when it sets EditMode at
    // its end.
    if (SwitchingEditMode)
        return;
    SwitchingEditMode = true;
    StopAll();
    if (On) {
        // With no editor, new file or loaded source, there is nothing to edit yet.
        if (!EditMode && !NewFileMode && !PlayLoader)
            NewDocument(false);
        TWav &wav = Documents->ActiveWav();
        // The placeholder name gives way to a real output name before the editor opens.
        if (wav.FileName == Text(QStringLiteral("NewFile"))) {
            MakeOutputFileName(Documents->Active(), false, TWavFileType::None, wav.FileName, nullptr, QString());
            wav.FileType = TWavFileType::Riff;
            wav.FileFormat = TWavFileFormat::PCM;
        }
        OpenEditor();
    } else {
        for (int slot = 0; slot < SlotCount; ++slot) {
            TWavEditor *editor = Editors[size_t(slot)];
            if (!editor)
                continue;
            auto *frame = qobject_cast<QMdiSubWindow *>(editor->Frame());
            if (frame && MdiArea->activeSubWindow() != frame) {
                MdiArea->setActiveSubWindow(frame);
                ProcessMessagesAndSleep(0);
            }
            editor->Frame()->close();
            // A refused close keeps the rest open as well.
            if (Editors[size_t(slot)])
                break;
        }
        // One remaining editor keeps edit mode on. If slots 0, 1 and 2 have editors and slot 1
        // refuses, 0 is closed while 1 and 2 stay.
        for (TWavEditor *editor : Editors)
            if (editor) {
                EditModeWanted = true;
                BtnEdit->SetDown(true);
                break;
            }
    }
    EditMode = EditModeWanted;
    TWav &wav = Documents->ActiveWav();
    // A document that was never saved has no file to return to in player mode, so its name and
    // types are cleared.
    if (!EditMode && !QFileInfo::exists(wav.FileName)) {
        wav.FileType = TWavFileType::None;
        wav.FileFormat = TWavFileFormat::None;
        wav.FileName.clear();
    }
    UpdateStatusBar();
    SwitchingEditMode = false;
}

void TMainForm::MnuEditOpenClick()
{
    if (!EditModeWanted)
        SetEditMode(true);
    RequestMenuRefresh();
}

void TMainForm::MnuEditCloseClick()
{
    if (EditModeWanted)
        SetEditMode(false);
    RequestMenuRefresh();
}

// One handler serves many commands through a member pointer; without an active editor it does
// nothing.
void TMainForm::MnuEditClick(void (TWavEditor::*Command)())
{
    if (MdiArea->subWindowList().isEmpty())
        return;
    if (TWavEditor *editor = ActiveEditor())
        (editor->*Command)();
}

void TMainForm::BtnSaveClick()
{
    // Save and Save As share one path and differ in the first argument alone.
    SaveDocument(false, false);
}

void TMainForm::MnuFileSaveAsClick()
{
    SaveDocument(true, false);
}
