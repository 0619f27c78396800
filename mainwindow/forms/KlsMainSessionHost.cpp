/*
 * Answers what a running session needs from the main window by passing each request on to the form
 * behind F. For an open it supplies the slot, handles CD tracks and stream addresses, and then
 * either reports the failure or binds the window to the new document. For a save it supplies the
 * progress window and switches the controls off before and on again after. Mode flags, documents
 * and configuration stay in the form, so a change made here is seen at once by the rest of the
 * window.
 */
#include "mainwindow/forms/KlsMainSessionHost.h"

#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsTransport.h"
#include "mainwindow/forms/KlsMain.h"
#include "mainwindow/forms/KlsMainCD.h"
#include "mainwindow/forms/KlsSignalDesk.h"

#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/ChkMsgBox.h"
#include "platform/core/DialogService.h"
#include "saving/forms/SaveProgressForm.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/WavLoadStream.h"

#include <QApplication>

namespace {

// Audio CD tracks are named "CD", a drive digit, a blank and the track.
bool isCDTrackName(const QString &Name)
{
    // The length test comes first because it guarantees that the characters at index 2 and 3
    // exist. "CD1 05" passes: '1' is the digit at index 2 and the blank stands at index 3.
    return Name.length() > 3 && Name.startsWith(QLatin1String("CD")) && Name[2] >= QLatin1Char('0')
           && Name[2] <= QLatin1Char('9') && Name[3] == QLatin1Char(' ');
}

bool isStreamAddress(const QString &Name)
{
    return Name.left(7).toLower() == QLatin1String("http://");
}

} // namespace

bool TMainSessionHost::WindowBusy() const
{
    // Until the window is shown the start may still restore the last work.
    return QApplication::activeModalWidget() || F.ExclusiveWork || F.Busy || F.MainWindowDisabled
           || !F.ControlsEnabled || !F.WindowShown || F.Closing;
}

bool TMainSessionHost::AskBeforeReplacing(const TWav &Wav)
{
    (void)Wav;
    return F.AskBeforeReplacing();
}

int TMainSessionHost::TargetSlot(int Active)
{
    (void)Active;
    return F.FindTargetSlot();
}

bool TMainSessionHost::OpenSpecial(const QString &FileName, TWav &Wav, TWavLoad *&Loader, float CDVolume, int &Code)
{
    // The return value only says whether the name was of a special kind; success or failure of the
    // open is in Code. For an ordinary file name Code and Loader stay untouched.
    if (isCDTrackName(FileName))
        Code = OpenCDTrack(&F, FileName, Wav, Loader, CDVolume);
    else if (isStreamAddress(FileName))
        Code = F.OpenStream(FileName, Wav, Loader);
    else
        return false;
    return true;
}

void TMainSessionHost::OpenFailed(int Slot, const QString &FileName, int Code, bool ShowErrors)
{
    // A negative slot must be caught before it is used as an index below. This message appears
    // even when ShowErrors is false.
    if (Slot < 0) {
        kls::messageBox(F.Text(QStringLiteral("ErrorNoMoreEditors")), F.Text(QStringLiteral("Error")),
                        kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, &F);
        return;
    }
    // A target slot of edit mode held no document; in player mode the
    // current document stays.
    if (F.EditMode)
        ResetWav(F.Documents->Wavs[size_t(Slot)]);
    // The quiet exit comes after the reset, so a failed open in edit mode empties its slot with or
    // without a message.
    if (!ShowErrors)
        return;
    const QString blank = QStringLiteral("\n\n");
    QString text;
    switch (Code) {
    case oaNotFound: text = FileName + blank + F.Text(QStringLiteral("ErrorFileNotFound")); break;
    case oaUnsupportedWav: text = F.Text(QStringLiteral("ErrorSupportOnlyRIFFPCM")); break;
    default: text = FileName + blank + F.Text(QStringLiteral("ErrorWhileLoadingFile")); break;
    }
    kls::messageBox(text, F.Text(QStringLiteral("Error")), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, &F);
}

void TMainSessionHost::DocumentOpened(int Slot, bool AskClipboard)
{
    TWav &wav = F.Documents->Wavs[size_t(Slot)];
    // The cast gives null for a missing loader as well as for one of another type, so the stream
    // progress is switched off again after an ordinary open.
    F.StreamLoading = dynamic_cast<TWavLoadStream *>(F.PlayLoader) != nullptr;
    F.ShowStreamProgress(F.StreamLoading);
    if (F.Specials && F.Specials->isVisible())
        F.Specials->close();
    F.BindToolWindows();
    if (!F.EditMode) {
        if (AskClipboard)
            F.CloseCurrentStore(true, true);
        // Whatever the calls above did, player mode goes on with both flags false.
        F.EditMode = F.NewFileMode = false;
        if (TWavEditor *editor = F.Editors[size_t(Slot)])
            editor->EditSelectNone();
        wav.Position = 0;
        F.UpdatePositionDisplay();
    } else {
        F.Transport->PlayStartMs = 0;
        F.OpenEditor();
    }
}

std::unique_ptr<TSaveProgressWindow> TMainSessionHost::NewSaveProgress()
{
    return std::make_unique<TSaveProgressForm>();
}

void TMainSessionHost::SaveStarting()
{
    F.UpdateControls(false);
}

void TMainSessionHost::SaveFinished()
{
    F.BtnSave->setEnabled(false);
    F.UpdateStatusBar();
    F.UpdateControls(true);
}

int TMainSessionHost::AskTimeGrid(int Grid)
{
    bool checked = false;
    // The placeholder is replaced in the question text alone, before the info text is appended: a
    // Grid of 10 puts "10" in place of "<timegrid>".
    const int answer = MessageBoxWithCheck(&F,
                                           F.Text(QStringLiteral("AskCorrTimeGrid"))
                                                   .replace(QStringLiteral("<timegrid>"), QString::number(Grid))
                                               + QStringLiteral("\n\n\n") + F.Text(QStringLiteral("TimeGridInfo")),
                                           F.Text(QStringLiteral("TimeGridWarning")), BoxYesNoCancel | BoxIconWarning,
                                           F.Text(QStringLiteral("DontShowThisMsgAgain")), checked);
    // A ticked box counts only with a real answer; on Cancel nothing is stored. Ticked with Yes,
    // the query goes off and TimeGrid keeps its value; ticked with No, TimeGrid also becomes 0.
    if (answer != int(kls::MsgResult::Cancel) && checked) {
        F.Cfg.TimeGridQuery = false;
        if (answer != int(kls::MsgResult::Yes))
            F.Cfg.TimeGrid = 0;
        WriteCfg(F.Cfg);
    }
    return answer;
}

bool TMainSessionHost::SelectedRange(int32_t &First, int32_t &Last, bool InEditModeOnly)
{
    TWavEditor *editor = F.CurrentEditor();
    // On false, First and Last are left as the caller set them, so they may be read only after a
    // true result.
    if (!editor || (InEditModeOnly && !F.EditMode))
        return false;
    editor->GetSelectedRange(First, Last);
    return true;
}

void TMainSessionHost::PositionChanged()
{
    F.UpdatePositionDisplay();
}
