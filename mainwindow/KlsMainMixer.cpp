// The mixer dialog of the main window's mixer: shown, hidden, and its check
// mark in the Tools menu.
#include "mainwindow/KlsMain.h"

#include "devices/core/AudioMixer.h"
#include "devices/forms/AudioMixerDialog.h"

#include <QAction>
#include <QWidget>

void TMainForm::ShowMixerDialog(bool Show, int X, int Page, int Y)
{
    if (!AudioMixer)
        return;
    if (!Cfg.Mixer) {
        // A mixer without the setting only lets its dialog go.
        AudioMixer->HideDialog();
        return;
    }
    if (Show) {
        RegisterAudioMixerDialog();
        AudioMixer->OnDialogClose = nullptr;
        if (X >= 0 && Y >= 0) {
            AudioMixer->DialogLeft = X;
            AudioMixer->DialogTop = Y;
        } else if (auto *space = findChild<QWidget *>(QStringLiteral("MasterSpacePanel"))) {
            // Beside the master panel's space, just right of it.
            const QPoint at = space->mapToGlobal(QPoint(space->width() + 5, 5));
            AudioMixer->DialogLeft = at.x();
            AudioMixer->DialogTop = at.y();
        }
        AudioMixer->SetDialogLanguage(Cfg.Language);
        AudioMixer->AudioDriverMode = TWavIOFactoryType(Cfg.DriverMode);
        AudioMixer->ShowDialog();
        if (X >= -1 && Y >= -1)
            AudioMixer->SetDialogPage(TAudioMixerDialogPage(Page));
    } else {
        AudioMixer->HideDialog();
    }
    AudioMixer->OnDialogClose = [this] { RequestMenuRefresh(); };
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
    return AudioMixer && AudioMixer->DialogVisible();
}
