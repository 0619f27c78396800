// The mixer dialog of the main window's mixer: shown, hidden, and its check
// mark in the Tools menu.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"

#include "devices/core/AudioMixer.h"
#include "devices/forms/AudioMixerDialog.h"
#include "devices/forms/klsrecorderwizard.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/DialogService.h"

#include <QAction>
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
        Mixer->AudioDriverMode = TWavIOFactoryType(Cfg.DriverMode);
        Mixer->ShowDialog();
        if (X >= -1 && Y >= -1)
            Mixer->SetDialogPage(TAudioMixerDialogPage(Page));
    } else {
        Mixer->HideDialog();
    }
    Mixer->OnDialogClose = [this] { RequestMenuRefresh(); };
    RequestMenuRefresh();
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
