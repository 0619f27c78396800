// The audio configuration wizard started from the main window: it works on
// the program's configuration, which is stored and put to use after Save.
#include "mainwindow/KlsMain.h"

#include "devices/forms/KlsAudioConfigWizard.h"
#include "foundation/config/KlsCfgRecord.h"
#include "foundation/controls/VclxButton.h"

#include <QAction>
#include <QMenu>

void TMainForm::BindAudioWizardHandlers()
{
    // File > audio configuration wizard, after the settings.
    QAction *setup = Item(QStringLiteral("MnuFileSetup"));
    auto *menu = setup ? qobject_cast<QMenu *>(setup->parent()) : nullptr;
    if (!menu)
        return;
    auto *a = new QAction(QStringLiteral("#MnuFileMixerWizard"), menu);
    a->setObjectName(QStringLiteral("MnuFileMixerWizard"));
    const QList<QAction *> actions = menu->actions();
    const qsizetype at = actions.indexOf(setup) + 1;
    menu->insertAction(at < actions.size() ? actions[at] : nullptr, a);
    connect(a, &QAction::triggered, this, [this] {
        StopAll();
        RunAudioConfigWizard();
    });
}

bool TMainForm::RunAudioConfigWizard()
{
    const bool mixerBefore = Cfg.Mixer;
    if (!ShowAudioConfigWizard(this, Cfg))
        return false;
    Cfg.DeviceWizardOk = true;
    WriteCfg(Cfg);
    ResetRecorderSettings();
    FillDeviceButtons();
    if (Mixer && BtnMixerRecord && BtnMixerPlay)
        SelectMixerDevice(BtnMixerRecord->Down() ? Cfg.MixerRecorderDevice : Cfg.MixerDevice);
    if (Cfg.Mixer != mixerBefore && MasterSpacePanel && MasterSpacePanel->isVisible())
        BtnMasterClick();
    return true;
}
