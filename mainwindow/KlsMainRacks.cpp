// The main window's real-time racks: the effects rack opened and closed by
// its button, bound to the current document and the playing stream, and the
// hook in the play pump through which every block passes before it is
// converted for the device. The plug-in rack joins the same hook, ahead of
// the effects.
#include "mainwindow/KlsMain.h"

#include "devices/core/WavOut.h"
#include "filters/effects/forms/KlsMainEffects.h"
#include "filters/plugins/forms/KlsMainPlugins.h"
#include "foundation/controls/VclxButton.h"
#include "wavedata/store/WavTmp.h"

void TMainForm::BtnEffectsClick()
{
    if (BtnEffects->Down()) {
        if (!EffectsForm) {
            // Until the master panel holds it, the rack floats beside the
            // window, where it was last unless it has no place yet.
            EffectsForm = new TEffectsForm(nullptr);
            EffectsForm->OnClose = [this](QObject *) { EffectsRackClosed(); };
            EffectsForm->OnChange = [this](QObject *) { RestartPlaybackIfPlaying(); };
            if (!EffectsForm->PlaceStored)
                EffectsForm->move(frameGeometry().right() + 1, frameGeometry().top());
            BindToolWindows();
        }
        EffectsForm->show();
    } else if (EffectsForm) {
        EffectsForm->close();
    }
    RequestMenuRefresh();
}

void TMainForm::EffectsRackClosed()
{
    // The rack frees itself once closed.
    const bool active = EffectsForm && EffectsForm->HasActiveEffects();
    EffectsForm = nullptr;
    BtnEffects->SetDown(false);
    if (active)
        RestartPlaybackIfPlaying();
    RequestMenuRefresh();
}

void TMainForm::RestartPlaybackIfPlaying()
{
    if (Output->Start())
        RequestPlay(Backward, SpeedNumber);
}

void TMainForm::BindEffectsRack()
{
    if (!EffectsForm)
        return;
    const TWav &wav = Wavs[size_t(CurrentSlot)];
    if (Output->Start()) {
        EffectsForm->SetBlockSize(Output->BufferSize() / std::max(1, OutputChannels * (OutputBits / 8)));
        EffectsForm->SetFrequency(Output->Frequency());
        EffectsForm->SetStereo(StereoOutput);
    } else {
        EffectsForm->SetFrequency(wav.Frequency > 0 ? wav.Frequency : 44100);
        EffectsForm->SetStereo((wav.Stereo || ForceStereo) && Cfg.PlayStereo);
    }
    EffectsForm->SetWavTmp(wav.Tmp);
}

void TMainForm::ProcessRacks()
{
    if (BlockFrames <= 0)
        return;
    // The plug-ins first, then the effects.
    if (PluginRack)
        PluginRack->ProcessBlock(PlayBuffer.get(), BlockFrames, StereoOutput);
    if (!EffectsForm)
        return;
    // A mono output keeps one float per frame at the block's start.
    if (StereoOutput)
        EffectsForm->ProcessStereo(PlayBuffer.get(), BlockFrames);
    else
        EffectsForm->ProcessMono(reinterpret_cast<float *>(PlayBuffer.get()), BlockFrames);
}
