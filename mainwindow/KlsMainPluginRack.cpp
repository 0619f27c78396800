// The real-time plug-in rack: opened and closed by the plug-in button and
// the Tools menu, pointed at the current document, and run by the player
// (KlsMainTransport.cpp) over every playback block.
#include "mainwindow/KlsMain.h"

#include "devices/core/WavOut.h"
#include "filters/plugins/forms/KlsMainPlugins.h"
#include "foundation/controls/VclxButton.h"
#include "wavedata/store/WavTmp.h"

#include <algorithm>

void TMainForm::BtnPluginsClick()
{
    if (BtnPlugins->Down()) {
        if (!PluginRack) {
            // Without the master effects panel the rack is a tool window of
            // its own.
            PluginRack = new TPluginListForm(this);
            PluginRack->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
            PluginRack->OnChange = [this](QObject *) {
                if (Output && Output->Start())
                    RequestPlay(Backward, SpeedNumber);
            };
            PluginRack->OnClose = [this](QObject *) { PluginRackClosed(); };
            BindPluginRack();
        }
        PluginRack->show();
    } else if (PluginRack) {
        PluginRack->close();
    }
    UpdateControls(true);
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
    const bool active = PluginRack && std::any_of(PluginRack->Forms.begin(), PluginRack->Forms.end(),
                                                  [](const auto *Form) { return Form != nullptr; });
    const bool playing = active && Output && Output->Start();
    if (active)
        StopAll();
    PluginRack = nullptr;
    BtnPlugins->SetDown(false);
    UpdateControls(true);
    if (playing)
        RequestPlay(Backward, SpeedNumber);
}

void TMainForm::BindPluginRack()
{
    if (!PluginRack || CurrentSlot < 0)
        return;
    TWav &wav = Wavs[size_t(CurrentSlot)];
    PluginRack->SetWavTmp(wav.Tmp);
    PluginRack->SetFrequency(std::max(wav.Frequency, 1));
    PluginRack->SetStereo((wav.Stereo || ForceStereo) && Cfg.PlayStereo);
    PluginRack->SetNumSamples(wav.NumSamples);
}
