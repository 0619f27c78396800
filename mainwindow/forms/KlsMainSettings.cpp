// The settings command: the settings dialog on a copy of the record, and
// taking a confirmed result over (with a restart where one is needed).
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsSession.h"

#include "devices/core/AudioMixer.h"
#include "devices/core/WavIOFactory.h"
#include "devices/core/WavInp.h"
#include "devices/core/WavOut.h"
#include "devices/forms/KlsTimer.h"
#include "devices/forms/KlsRecorderWizard.h"
#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgDevices.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/help/HtmlHelp.h"
#include "foundation/forms/help/HtmlHelpHandler.h"
#include "mainwindow/forms/KlsMainBackground.h"
#include "platform/core/DialogService.h"
#include "settings/forms/KlsSetup.h"
#include "wavedata/core/store/WavTmp.h"

#include <QMdiArea>

void TMainForm::BtnSetupClick()
{
    StopAll();
    RunSettings(0, true, true);
}

// Differs from BtnSetupClick only in the page the dialog opens on, 2 instead of 0.
void TMainForm::MnuRecordSettingsClick()
{
    StopAll();
    RunSettings(2, true, true);
}

// Returns false when the dialog is not confirmed or CheckTempFileMode fails. A declined restart
// still returns true, although the edited record is then dropped as a whole.
bool TMainForm::RunSettings(int StartPage, bool AllowMainPageChange, bool AllowAudioPageChange)
{
    // Cfg is overwritten further down, so the comparisons that decide what to rebuild need this
    // copy of the former values.
    const TCfg old = Cfg;
    TDlgSetup dialog(DialogOwner());
    dialog.InitialPage = StartPage;
    dialog.AllowMainPageChange = AllowMainPageChange;
    dialog.AllowAudioPageChange = AllowAudioPageChange;
    dialog.Cfg = Cfg;
    if (Documents->Active() >= 0)
        dialog.TestFileName = Documents->ActiveWav().FileName;
    dialog.MainPageIndex = SetupMainPage;
    dialog.AudioPageIndex = SetupAudioPage;
    dialog.CodecPageIndex = SetupCodecPage;
    const int result = dialog.exec();
    // The page indices are kept before the result is looked at, so a cancelled dialog also reopens
    // on the pages last seen.
    SetupMainPage = dialog.MainPageIndex;
    SetupAudioPage = dialog.AudioPageIndex;
    SetupCodecPage = dialog.CodecPageIndex;

    if (result != mrOk) {
        // Refusing the dialog when it was started on page 1 closes the main window; from other
        // start pages a refusal changes no settings.
        if (StartPage == 1) {
            SettingsRefused = true;
            close();
        }
        return false;
    }
    if (dialog.EditorColorsChanged)
        for (TWavEditor *editor : Editors)
            if (editor)
                editor->ReloadColors();
    const TCfg &next = dialog.Cfg;
    const bool devicesChanged = next.PlaybackDevice != old.PlaybackDevice ||
                                next.RecorderDevice != old.RecorderDevice || next.DriverMode != old.DriverMode;
    bool takeOver = true, restart = false;
    const QString question = Text(QStringLiteral("Question"));
    // At most one restart question is asked: a changed language needs the restart anyway, so the
    // plug-in question comes up only when the language is the same. Answering No clears both
    // takeOver and restart.
    if (next.Language == old.Language) {
        if (dialog.GetVstPluginsChanged()) {
            takeOver = restart =
                kls::messageBox(Text(QStringLiteral("AskRestartProgramVstPlugin")) + QStringLiteral(" ?"), question,
                                kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0, this) == kls::MsgResult::Yes;
        }
    } else {
        takeOver = restart = kls::messageBox(Text(QStringLiteral("AskRestartProgram")) + QStringLiteral(" ?"),
                                             question, kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0,
                                             this) == kls::MsgResult::Yes;
    }

    if (takeOver) {
        const bool backgroundChanged = next.BkImage != old.BkImage || next.BkImageFile != old.BkImageFile ||
                                       next.BkColor != old.BkColor || next.BkColorSystem != old.BkColorSystem;
        const bool panelChanged =
            next.Mixer != old.Mixer || next.CDPlayer != old.CDPlayer || next.SpeedPitch != old.SpeedPitch;
        // The stored editor list is emptied only when the option goes from on to off, not on each
        // confirmation with it off.
        if (old.ReloadLastEditors && !next.ReloadLastEditors)
            WriteEditorHistory({});
        if (RecordingTimer)
            RecordingTimer->WorkDir = next.RecorderPath;
        Cfg = next;
        SetWavTempSettings(Cfg);
        StoreConfigWithNotice(Cfg);
        // BkColor holds red in the lowest byte, then green, then blue. 0xFF8040 gives red 0x40
        // (64), green 0x80 (128) and blue 0xFF (255).
        MdiArea->setBackground(Cfg.BkColorSystem ? palette().color(QPalette::Dark)
                                                 : QColor(Cfg.BkColor & 0xFF, (Cfg.BkColor >> 8) & 0xFF,
                                                          (Cfg.BkColor >> 16) & 0xFF));
        if (HtmlHelp)
            HtmlHelp->Handler()->StayOnTop = Cfg.HelpOnTop;
        SetPriority(Cfg.Priority);
        if (!CheckTempFileMode())
            return false; // the run ends

        // By now the new record is in Cfg and has been passed on for storing, so the live updates
        // below can be skipped. The flag is set before close() so that code run by the closing can
        // already see it.
        if (restart) {
            RestartRequested = true;
            close();
            return true;
        }
        for (TWavEditor *editor : Editors)
            if (editor) {
                editor->UpdateCaption();
                editor->LoadTransposerSettings();
            }
        if (next.SessionTime != old.SessionTime)
            ApplySessionTime();
        if (backgroundChanged) {
            Background->DropPicture();
            MdiArea->viewport()->update();
        }
        // The click handler runs once with the button up and once with its former state put back,
        // so the panel is gone through again with the new options and the button ends as it was.
        if (panelChanged) {
            const bool down = BtnMaster->Down();
            BtnMaster->SetDown(false);
            BtnMasterClick();
            BtnMaster->SetDown(down);
            BtnMasterClick();
            if (Mixer && Mixer->DialogVisible())
                Mixer->HideDialog();
            RequestMenuRefresh();
            UpdateControls(true);
        }
        FillDeviceButtons();
        // Cfg already holds the new driver mode here. The old output and input are given up before
        // Output() and MakeInput() are called for the new mode.
        if (Cfg.DriverMode != old.DriverMode) {
            Session->DropOutput();
            // The monitor's engine reads the input that goes.
            StopLevelMonitoring();
            RecordingSession->FreeInput();
            Session->Output();
            RecordingSession->MakeInput(Cfg.DriverMode, this);
        }
    }
    // From here on the code also runs after a declined restart; Cfg then still holds the old
    // values.
    UpdateCDPlayerMenu();
    ResetRecorderSettings();
    MasterSpeedTrackBarChange();
    // The device names come from Cfg, not from the dialog's record. The button decides which side
    // the mixer shows: playback when it is down, otherwise capture.
    if (devicesChanged && Cfg.Mixer) {
        if (BtnMixerPlay->Down())
            SelectMixerByName(GetPlaybackDeviceName(Cfg.PlaybackDevice, Cfg.DriverMode), false);
        else
            SelectMixerByName(GetCaptureDeviceName(Cfg.RecorderDevice, Cfg.DriverMode), true);
    }
    UpdateStatusBar();
    return true;
}
