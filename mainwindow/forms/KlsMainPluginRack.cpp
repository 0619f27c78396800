// The real-time plug-in rack: opened and closed by the plug-in button and
// the Tools menu, pointed at the current document; what it switches on runs
// in the session's live chain over every playback block. While it is open it
// fills Tools > Plugins, and [Flags] PluginsOn reopens it at the next start.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsLiveChain.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"

#include "devices/core/WavOut.h"
#include "filters/forms/plugins/KlsMainPlugins.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/MenuStylerXP.h"
#include "wavedata/core/store/WavTmp.h"

#include <QListWidget>
#include <QMenu>


void TMainForm::BtnPluginsClick()
{
    if (BtnPlugins->Down()) {
        if (!PluginRack) {
            PluginRack = new TPluginListForm(MasterEffectsPanel, LiveChain->Plugins);
            PluginRack->OnChange = [this](QObject *) { PluginRackChanged(); };
            PluginRack->OnClose = [this](QObject *) { PluginRackClosed(); };
            PluginRack->AttachMenu(MnuToolsPlugins);
            BindToolWindows();
            StoreRackFlag(&TCfg::PluginsOn, "PluginsOn", true);
            PluginRackSeparator = MnuToolsPlugins->addSeparator();
            PluginRackSwitchOff = MnuToolsPlugins->addAction(Text(QStringLiteral("MnuToolsPluginsSwitchOff")));
            PluginRackSwitchOff->setObjectName(QStringLiteral("MnuToolsPluginsSwitchOff"));
            connect(PluginRackSwitchOff, &QAction::triggered, this, &TMainForm::ClosePluginRack);
            if (MenuStyler)
                MenuStyler->StylePopupMenu(MnuToolsPlugins);
            // Opened while playing: a plug-in switched on joins the stream
            // that plays, at its rate and channels.
            if (Session->Playing()) {
                const TTransport::TLock hold = Transport->Hold();
                BindPluginRack();
                UpdateRackLengths();
            }
        }
        ShowMasterEffectsArea(true);
        PluginRack->show();
        ArrangeMasterEffectsArea();
        UpdateControls(true);
    } else if (PluginRack) {
        // The rack's close notification lays the place out again.
        PluginRack->close();
    }
}

void TMainForm::MnuToolsPluginsClick()
{
    if (BtnPlugins->Down())
        return;
    BtnPlugins->SetDown(true);
    BtnPluginsClick();
}

void TMainForm::PluginRackClosed()
{
    const bool active = PluginRack && PluginRack->HasActivePlugins();
    for (QAction **item : {&PluginRackSeparator, &PluginRackSwitchOff}) {
        delete *item;
        *item = nullptr;
    }
    {
        // The transport's thread runs the rack's blocks until now.
        const TTransport::TLock hold = Transport->Hold();
        PluginRack = nullptr;
    }
    BtnPlugins->SetDown(false);
    UpdateControls(true);
    if (active)
        PluginRackChanged();
    StoreRackFlag(&TCfg::PluginsOn, "PluginsOn", false);
    ShowMasterEffectsArea(BtnEffects->Down() || BtnPlugins->Down());
    ArrangeMasterEffectsArea();
}

void TMainForm::PluginRackChanged()
{
    if (!Session->Playing())
        return;
    // Pseudo stereo switched on or off for a mono document changes the
    // device's channels, which only a new start gives it. Anything else runs
    // from the next block on, as in the effects rack: a restart would drop
    // what the device holds and start again from the shown position.
    const TWav &wav = Documents->ActiveWav();
    const int channels = ((!wav.Stereo && !PluginRackPseudoStereo()) || !Cfg.PlayStereo) ? 1 : 2;
    if (channels != Transport->OutputChannels) {
        RequestPlay(Transport->Backward, Transport->SpeedNumber);
        return;
    }
    EffectsChangedWhilePlaying();
}

void TMainForm::ClosePluginRack()
{
    if (PluginRack)
        PluginRack->close();
}

bool TMainForm::PluginRackPseudoStereo() const
{
    if (!PluginRack)
        return false;
    const QListWidget *list = PluginRack->PluginCheckListBox;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().compare(QLatin1String("Pseudostereo"), Qt::CaseInsensitive) == 0)
            return list->item(i)->checkState() == Qt::Checked;
    return false;
}

void TMainForm::BindPluginRack()
{
    if (!PluginRack || Documents->Active() < 0)
        return;
    TWav &wav = Documents->ActiveWav();
    PluginRack->SetWavTmp(wav.Tmp.get());
    PluginRack->SetFrequency(std::max(wav.Frequency, 1));
    PluginRack->SetStereo((wav.Stereo || ForceStereo) && Cfg.PlayStereo);
}
