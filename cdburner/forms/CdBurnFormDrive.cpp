// The main window's drive and disc: their state in the status bar, eject,
// reset, information, erase, and the burn from its checks to its result.
#include "cdengine/core/CdBurnDevice.h"
#include "cdengine/core/CdBurnTrack.h"
#include "cdengine/core/CdBurnUtils.h"
#include "cdburner/forms/CdBurnEraseProcessForm.h"
#include "cdburner/forms/CdBurnForm.h"
#include "cdburner/forms/CdBurnInfoForm.h"
#include "cdburner/forms/CdBurnProcessForm.h"
#include "foundation/forms/ui/CdBurnShutdownForm.h"
#include "cdburner/forms/CdBurnStartDialog.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// In milliseconds: 80 * 60 * 1000. StartBurn compares it with FTotalMs, which still has the first
// track's pregap in it.
constexpr int EightyMinutes = 4800000;

} // namespace

// Converts a block count to playing time: 2352 bytes a block, 4 bytes a stereo sample, 44100
// samples a second, so 75 blocks give 1000 ms and one block gives 13. The arithmetic is done in
// double because Blocks * 2352 could overflow 32 bits.
int TKlsCDBurnForm::DiscTimeMs(uint32_t Blocks) const
{
    return int(std::lrint(double(Blocks) * 2352.0 / 4 / 44100 * 1000));
}

void TKlsCDBurnForm::cbxDeviceChange()
{
    if (FSettingsWritesAllowed)
        WriteOwnIni("CDBurner", "DeviceIndex", QString::number(cbxDevice->currentIndex()));
    // The previously selected drive is not remembered here, so the handlers are taken off every
    // drive; otherwise a disc change in a drive no longer selected would still switch this
    // window's state.
    for (int i = 0; FDevices && i < FDevices->Count(); ++i) {
        FDevices->GetDevice(i)->OnDiskInsert = nullptr;
        FDevices->GetDevice(i)->OnDiskRemove = nullptr;
    }
    TCDBurnDevice *device = SelectedDevice();
    if (!device) {
        NoDisc();
        return;
    }
    device->OnDiskInsert = [this](TCDBurnDevice *) { DiscPresent(); };
    device->OnDiskRemove = [this](TCDBurnDevice *) { NoDisc(); };
    RefreshDiscState();
}

// Without a drive the profile stays as constructed, and its Number alone decides the branch. Both
// branches end in SetControlsBusy with the current job flags, so this can be called while a job
// runs.
void TKlsCDBurnForm::RefreshDiscState()
{
    TCDBurnDevice *device = SelectedDevice();
    TScsiProfileDeviceDiscTypes profile;
    if (device)
        device->DiskInfo()->GetProfile(profile);
    if (profile.Number != 0)
        DiscPresent();
    else
        NoDisc();
}

void TKlsCDBurnForm::DiscPresent()
{
    FDiscPresent = true;
    UpdateDiscStatus();
    for (QAction *a : {MnuCdromBurn, MnuCdromEraseQuick, MnuCdromEraseFull, MnuCdromEject, MnuCdromInfo})
        a->setEnabled(true);
    FLoadNext = true;
    // Comes last because the loop above enables the commands without looking at a running job;
    // this puts the job's state back on top.
    SetControlsBusy(FJobBurning, FJobErasing);
}

void TKlsCDBurnForm::NoDisc()
{
    FDiscPresent = false;
    // Two cases share this path: a drive without a disc, and no drive selected at all.
    SetStatusPanel(0, SelectedDevice() ? Text("NoDisk") : NoDriveText());
    SetStatusPanel(1, QString());
    SetStatusPanel(2, QString());
    // The eject button stays for loading a disc; its menu item goes with
    // the disc's other commands.
    for (QAction *a : {MnuCdromBurn, MnuCdromEraseQuick, MnuCdromEraseFull, MnuCdromEject, MnuCdromInfo})
        a->setEnabled(false);
    FLoadNext = true;
    FFreeTimeMs = 0;
    SetControlsBusy(FJobBurning, FJobErasing);
}

// Besides filling the panels this refreshes FFreeTimeMs, which StartBurn relies on; it must run
// before any check against the free time.
void TKlsCDBurnForm::UpdateDiscStatus()
{
    TCDBurnDevice *device = SelectedDevice();
    if (!device) {
        FFreeTimeMs = 0;
        SetStatusPanel(0, NoDriveText());
        for (int i = 1; i < 3; ++i)
            SetStatusPanel(i, QString());
        return;
    }
    TCDBurnDiskInfo *disc = device->DiskInfo();
    TScsiProfileDeviceDiscTypes profile;
    disc->GetProfile(profile);
    SetStatusPanel(0, profile.Text);
    TCDBurnToc toc;
    disc->ReadToc(toc);
    const int n = toc.Count;
    if (n < 1) {
        SetStatusPanel(1, Text("DiskEmpty"));
        SetStatusPanel(2, QStringLiteral("00:00.00"));
    } else {
        // The last TOC entry is not counted as a track: a Count of 13 shows 12 tracks and the loop
        // below reads records 1 to 12.
        SetStatusPanel(1, QString::number(n - 1) + QLatin1Char(' ') + (n - 1 == 1 ? Text("Track") : Text("Tracks")));
        uint32_t used = 0;
        for (int t = 1; t <= n - 1; ++t) {
            TCDBurnTrackRecord record;
            disc->ReadTrackRecord(t, record);
            used += record.TrackSize;
        }
        // The blocks are summed first and converted once, so rounding does not add up over the
        // tracks.
        SetStatusPanel(2, MsToTimeText(DiscTimeMs(used)));
    }
    // Track number 255 asks for the record whose TrackSize is taken as the free space;
    // WriteTimeAnswer reads the same one.
    TCDBurnTrackRecord free;
    disc->ReadTrackRecord(255, free);
    FFreeTimeMs = DiscTimeMs(free.TrackSize);
}

void TKlsCDBurnForm::BtnEjectClick()
{
    TCDBurnDevice *device = SelectedDevice();
    if (!device)
        return;
    // With a disc in, the button just ejects and FLoadNext is left alone.
    if (FDiscPresent) {
        device->Eject();
        return;
    }
    // Without a disc the button loads and ejects in turn.
    if (FLoadNext)
        device->Load();
    else
        device->Eject();
    // Without a disc, the first press loads, the second ejects, the third loads again. DiscPresent
    // and NoDisc set the flag back to load.
    FLoadNext = !FLoadNext;
}

void TKlsCDBurnForm::MnuCdromResetClick()
{
    if (TCDBurnDevice *device = SelectedDevice())
        device->ResetDevice();
}

void TKlsCDBurnForm::BtnInfoClick()
{
    TCDBurnDevice *device = SelectedDevice();
    if (!device)
        return;
    TKlsCDBurnInfoForm info(this);
    info.SetTxr(FTxr);
    info.setWindowTitle(cbxDevice->currentText());
    info.SetDevice(device);
    info.exec();
}

// Erase type 1 is the quick erase, 0 the full one.
void TKlsCDBurnForm::MnuCdromEraseQuickClick() { StartErase(1, EraseQuick->text()); }

void TKlsCDBurnForm::MnuCdromEraseFullClick() { StartErase(0, EraseFull->text()); }

void TKlsCDBurnForm::StartErase(int EraseType, const QString &Caption)
{
    TCDBurnDevice *device = SelectedDevice();
    if (!device || device->Busy())
        return;
    // The caption comes from a menu item, whose "&" marks the shortcut letter and would show up in
    // a plain title or label.
    const QString caption = QString(Caption).remove(QLatin1Char('&'));
    // Said before anything starts: the drive would refuse only once the
    // erase has begun, with a bare error.
    if (!device->DiscErasable()) {
        kls::messageBox(Text("MsgCannotErase"), caption, kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        return;
    }
    // From here the controls stay locked until EraseResult releases them, so no return may be
    // added below without undoing this.
    SetControlsBusy(false, true);
    FBurnSettings.EraseType = EraseType;
    auto *window = new TKlsCDBurnEraseProcessForm(this);
    window->SetTxr(FTxr);
    window->Device = device;
    window->BurnSettings = FBurnSettings;
    window->OnResult = [this](TScsiError Error) { EraseResult(Error); };
    window->InfoLabel->setText(caption);
    window->move(geometry().center() - window->rect().center());
    window->show();
}

void TKlsCDBurnForm::EraseResult(TScsiError)
{
    // The job flags are still set during this refresh, so it leaves the controls locked; the call
    // after it releases them, whatever the result was.
    RefreshDiscState();
    SetControlsBusy(false, false);
}

void TKlsCDBurnForm::BtnBurnClick() { StartBurn(); }

// Runs the checks from cheapest to most specific, then takes the choices from the start dialog,
// and only then locks the controls and opens the burn window. Autostart skips the dialog alone:
// the checks and their questions still appear.
void TKlsCDBurnForm::StartBurn()
{
    ClosePreview();
    TCDBurnDevice *device = SelectedDevice();
    auto error = [this](const char *Key) {
        kls::messageBox(Text(Key), Text("Error"), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
    };
    auto warning = [this](const char *Key) {
        return kls::messageBox(Text(Key), Text("Warning"), kls::MsgButtons::YesNo, kls::MsgIcon::Warning, 0, this) ==
               kls::MsgResult::Yes;
    };
    if (!device)
        return;
    // One job a drive: a second request (an autostart from a later command
    // line, say) is refused.
    if (device->Busy() || FBurnWindow) {
        // FBurnWindow is a QPointer and turns null when the window is destroyed, so a burn that
        // has ended still blocks the next one while its window exists.
        error("MsgBusy");
        return;
    }
    if (TrackRows() == 0) {
        error("MsgNoTracks");
        return;
    }
    // Reads the disc again, so the limits below apply to the one now in the drive.
    UpdateDiscStatus();
    if (FFreeTimeMs <= 999) {
        error("MsgNoDiskSpace");
        return;
    }
    // A list longer than the disc is refused before anything is written
    // (the pregap of the first track lies before the disc's free space).
    if (FTotalMs - 2000 > FFreeTimeMs) {
        kls::messageBox(Text("MsgDiskTooSmall") + QStringLiteral("\n\n") + MsToTimeText(FTotalMs) + QStringLiteral(" > ") +
                            MsToTimeText(FFreeTimeMs),
                        Text("Error"), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        return;
    }
    // The pregap is not taken off here: a list of 4801000 ms passes the check above on a disc with
    // 4800000 ms free, yet is asked about.
    if (FTotalMs > EightyMinutes && !warning("MsgWarnMoreThan80min"))
        return;
    TCDBurnToc toc;
    device->DiskInfo()->ReadToc(toc);
    if (toc.Count > 0 && !warning("MsgWarnDiskNotEmpty"))
        return;

    // Built even for an autostart, since the settings further down are read from its controls
    // whether or not it was shown.
    TKlsCDBurnStartForm start(this);
    start.SetTxr(FTxr);
    start.SetDevice(device);
    // Method 2 is session at once and 1 track at once; any other index lets the pauses decide. The
    // dao switch wins over autostart.
    if (FCommandLine.dao)
        start.cbxMethod->setCurrentIndex(2);
    else if (FCommandLine.autostart)
        start.cbxMethod->setCurrentIndex(1);
    if (FCommandLine.simulation) {
        start.cbSimulation->setChecked(true);
        start.cbBurn->setChecked(false);
    }
    if (!FCommandLine.autostart) {
        if (start.exec() != QDialog::Accepted)
            return;
    }
    SetControlsBusy(true, false);
    // True when each track after the first has a pause of exactly 2000 ms; the first track's pause
    // does not count. Pauses of 0, 2000, 2000 pass, 2000, 2000, 3000 do not.
    bool twoSeconds = true;
    for (int i = 0; i < TrackRows(); ++i)
        twoSeconds &= FTracks->Get(i)->Pause() == 2000 || i == 0;
    TWriteType writeType = TWriteType::TrackAtOnce;
    switch (start.cbxMethod->currentIndex()) {
    case 1:
        if (!twoSeconds && !warning("MsgTAOPauseMustBe2Seconds")) {
            // The controls are already locked at this point, so a refusal has to release them.
            SetControlsBusy(false, false);
            return;
        }
        writeType = TWriteType::TrackAtOnce;
        break;
    case 2: writeType = TWriteType::SessionAtOnce; break;
    // With the method left open, pauses other than two seconds lead to session at once, without a
    // question.
    default: writeType = twoSeconds ? TWriteType::TrackAtOnce : TWriteType::SessionAtOnce; break;
    }
    FBurnSettings.BufferUnderrunFree = start.cbBUP->isChecked();
    FBurnSettings.Simulation = start.cbSimulation->isChecked();
    FBurnSettings.BurnAfterSimulation = start.cbBurn->isChecked();
    FBurnSettings.WriteType = writeType;

    auto *window = new TKlsBurnProcessForm(this);
    window->SetTxr(FTxr);
    window->Device = device;
    window->BurnSettings = FBurnSettings;
    // The window gets a plain pointer while this form keeps ownership, so the track list must not
    // be replaced during a burn; ExecuteSwitches refuses to load a list while a job runs for that
    // reason.
    window->Tracks = FTracks.get();
    window->OnResult = [this](TScsiError Error) { BurnResult(Error); };
    window->OnBurnFinished = [this](QWidget *W) { BurnFinished(W); };
    // Set before Start(), as are the callbacks, so that a second request is refused from the first
    // moment.
    FBurnWindow = window;
    window->move(geometry().center() - window->rect().center());
    window->show();
    window->Start();
}

void TKlsCDBurnForm::BurnResult(TScsiError Error)
{
    RefreshDiscState();
    SetControlsBusy(false, false);
    WriteOwnIni("CDBurner", "LastResult", QString::number(int(Error)));
}

void TKlsCDBurnForm::BurnFinished(QWidget *BurnWindow)
{
    if (AfterBurn)
        AfterBurn();
    if (!FCommandLine.shutdown)
        return;
    // The switch is used up by one burn; a later burn shuts down only if a new command line asks
    // for it.
    FCommandLine.shutdown = false;
    if (BurnWindow)
        BurnWindow->close();
    // The timer fires from the event loop, so this callback can return to the burn window before
    // the next step begins.
    ShutdownTimer->start();
}

void TKlsCDBurnForm::ScheduleShutdown()
{
    FShutdownPending = true;
    auto *window = new TKlsBurnShutdownForm(this);
    // Closing the window deletes it, and the QPointer FShutdownWindow then turns null by itself.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->SetTxr(FTxr);
    window->OnCancelShutDown = [this](QWidget *) { ShutdownCancelled(); };
    FShutdownWindow = window;
    window->show();
}

void TKlsCDBurnForm::ShutdownCancelled() { FShutdownPending = false; }
