// The mixer dialog of the main window's mixer: shown, hidden, and its check
// mark in the Tools menu.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"

#include "devices/core/AudioMixer.h"
#include "devices/forms/AudioMixerDialog.h"
#include "devices/forms/KlsRecorderWizard.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/DialogService.h"

#include <QAction>
#include <QTimer>
#include <QWidget>

void TMainForm::ShowMixerDialog(bool Show, int X, int Page, int Y)
{
    if (!Mixer)
        return;
    if (!Cfg.Mixer) {
        // A mixer without the setting only lets its dialog go.
        Mixer->HideDialog();
        return;
    }
    if (Show) {
        RegisterAudioMixerDialog();
        Mixer->OnDialogClose = nullptr;
        if (X >= 0 && Y >= 0) {
            Mixer->DialogLeft = X;
            Mixer->DialogTop = Y;
        } else if (auto *space = findChild<QWidget *>(QStringLiteral("MasterSpacePanel"))) {
            // Beside the master panel's space, just right of it.
            const QPoint at = space->mapToGlobal(QPoint(space->width() + 5, 5));
            Mixer->DialogLeft = at.x();
            Mixer->DialogTop = at.y();
        }
        Mixer->SetDialogLanguage(Cfg.Language);
        Mixer->OnBeginWizard = [this] { MixerWizardBegins(); };
        Mixer->OnEndWizard = [this] { MixerWizardEnds(); };
        Mixer->AudioDriverMode = TWavIOFactoryType(Cfg.DriverMode);
        Mixer->ShowDialog();
        if (X >= -1 && Y >= -1)
            Mixer->SetDialogPage(TAudioMixerDialogPage(Page));
    } else {
        Mixer->HideDialog();
    }
    BindMixerEvents();
    RequestMenuRefresh();
}

void TMainForm::BindMixerEvents()
{
    Mixer->OnDialogClose = [this] {
        RequestMenuRefresh();
        BindMixerMaster();
    };
    Mixer->OnChangeDevice = [this] { MixerDeviceChanged(); };
    // A changed recording source or mixer list may move the bound line.
    Mixer->OnControlChanged = [this](TAudioMixerControl *Control) {
        if (!Control || (Control->ControlType() != mctMixer && Control->ControlType() != mctMux))
            return;
        auto *timer = findChild<QTimer *>(QStringLiteral("MixerRebindTimer"), Qt::FindDirectChildrenOnly);
        if (!timer) {
            timer = new QTimer(this);
            timer->setObjectName(QStringLiteral("MixerRebindTimer"));
            timer->setSingleShot(true);
            timer->setInterval(100);
            connect(timer, &QTimer::timeout, this, [this] { BindMixerMaster(); });
        }
        timer->start();
    };
}

void TMainForm::UnbindMixerEvents()
{
    if (!Mixer)
        return;
    Mixer->OnDialogClose = nullptr;
    Mixer->OnChangeDevice = nullptr;
    Mixer->OnControlChanged = nullptr;
    Mixer->OnBeginWizard = Mixer->OnEndWizard = nullptr;
}

void TMainForm::MixerDeviceChanged()
{
    if (!Mixer)
        return;
    int &stored = BtnMixerPlay->Down() ? Cfg.MixerDevice : Cfg.MixerRecorderDevice;
    if (Mixer->DevNr() == stored)
        return;
    const int previous = stored;
    stored = Mixer->DevNr();
    const QString error = BindMixerMaster();
    if (error.isEmpty())
        return;
    kls::MsgResult answer;
    do
        answer = kls::messageBox(error, Text(QStringLiteral("Error")), kls::MsgButtons::AbortRetryIgnore,
                                 kls::MsgIcon::Error, 0, this);
    while (answer == kls::MsgResult::Retry);
    if (answer == kls::MsgResult::Abort) {
        // Back to the card before, in the dialog as well; its own change
        // notice then finds the device stored.
        stored = previous;
        Mixer->ChangeDevice(previous);
        BindMixerMaster();
    }
}

void TMainForm::MixerWizardBegins()
{
    // The wizard measures the input itself; the window waits for it.
    Busy = true;
    UpdateControls(false);
    MonitoringBeforeMixerWizard = LevelMonitoring;
    if (LevelMonitoring)
        SetLevelMonitoring(false);
}

void TMainForm::MixerWizardEnds()
{
    Busy = false;
    UpdateControls(true);
    if (MonitoringBeforeMixerWizard && !LevelMonitoring)
        SetLevelMonitoring(true);
    MonitoringBeforeMixerWizard = false;
}

void TMainForm::MnuToolsMixerClick()
{
    // The item has toggled its mark already: its new state is the negation of the old one.
    QAction *item = Item(QStringLiteral("MnuToolsMixer"));
    ShowMixerDialog(!item || item->isChecked(), -2, mdpDevice, -2);
}

bool TMainForm::MixerDialogVisible() const
{
    return Mixer && Mixer->DialogVisible();
}

void TMainForm::BindMixerHandlers()
{
    // The recorder window's Mixer button: the level wizard only while
    // nothing records.
    ShowRecorderMixer = [this](int X, int Page, int Y, bool AllowLevelWizard) {
        // The mixer comes with the master panel: a hidden panel is shown for it.
        if (!Mixer && Cfg.Mixer && MixerAllowed && SoundOutputAvailable && !BtnMaster->Down()) {
            BtnMaster->SetDown(true);
            BtnMasterClick();
        }
        if (!Mixer || !Cfg.Mixer) {
            // A button that does nothing says why.
            const QString why = !Cfg.Mixer     ? QStringLiteral("NoMixerSwitchedOff")
                                : !MixerAllowed ? QStringLiteral("NoMixerCommandLine")
                                                : QStringLiteral("NoMixerDevice");
            kls::messageBox(Text(why), Text(QStringLiteral("Warning")), kls::MsgButtons::Ok, kls::MsgIcon::Information,
                            0, RecorderWindow ? static_cast<QWidget *>(RecorderWindow) : this);
            return;
        }
        Mixer->SetAllowWizard(AllowLevelWizard);
        ShowMixerDialog(true, X, Page, Y);
    };
}
