// Playing and seeking: the window's play chain in the session's start and
// stop (racks, speed, pitch, file output, the controls that show the state),
// the 20 ms timer that shows what the transport's own thread plays (and
// steps it under a virtual clock), the end of play, and the fast seek of the
// held forward and backward buttons.
#include "mainwindow/forms/KlsMain.h"
#include "mainwindow/forms/KlsMainSessionHost.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsLiveChain.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"

#include "devices/core/WavInp.h"
#include "devices/core/WavOut.h"
#include "devices/core/WavType.h"
#include "editor/forms/WavEditor.h"
#include "filters/core/effects/EffectsChain.h"
#include "filters/forms/effects/KlsMainEffects.h"
#include "filters/core/equalizers/Equalizer.h"
#include "filters/forms/equalizers/KlsEqualizer.h"
#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterRegistry.h"
#include "filters/forms/plugins/KlsMainPlugins.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/controls/VclxAudioLevelVolumePanel.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/formats/WavFile.h"

#include <QAction>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Seek-timer ticks (55 ms each) at which a held button raises the speed.
struct TSeekStep {
    int Tick;
    int Speed;
};
constexpr TSeekStep SeekSteps[] = {{60, 3},   {80, 4},   {90, 5},   {100, 6},  {110, 7},  {120, 8},
                                   {130, 9},  {140, 10}, {150, 12}, {160, 15}, {170, 20}, {180, 25},
                                   {190, 30}, {200, 40}, {205, 50}, {210, 60}, {215, 70}, {220, 80},
                                   {225, 90}, {230, 100}, {235, 120}, {240, 150}, {245, 200}};

} // namespace

int32_t TMainForm::TimeToSample(qint64 Ms)
{
    return BoundTransport().TimeToSample(Ms);
}

qint64 TMainForm::SampleToTime(int64_t Frame)
{
    return BoundTransport().SampleToTime(Frame);
}

TTransport &TMainForm::BoundTransport()
{
    return Session->BoundTransport();
}

void TMainPlayChain::BindTransport(TTransport &T)
{
    T.Waiting = F.PlayWaitStreamTimer && F.PlayWaitStreamTimer->isActive();
}

void TMainForm::ShowTransportState(bool Playing)
{
    BtnPlay->SetDown(Playing);
    BtnStop->setVisible(Playing);
    BtnRecordLevel->setVisible(!Playing);
}

void TMainForm::ShowTransportPosition(qint64 PlayedMs)
{
    // Asked at every step: the tag (a property found by name) only while the
    // panel shows.
    if (PlayedMs > 333 && !StartPlayInfoPanel->isHidden() && ComponentTag(StartPlayInfoPanel)) {
        StartPlayInfoPanel->hide();
        SetComponentTag(StartPlayInfoPanel, 0);
    }
    if (isVisible())
        UpdatePositionDisplay();
}

bool TMainForm::IsRecording() const
{
    return RecordingSession->InputStarted() && !RecordingSession->InputArmed();
}

void TMainForm::RequestPlay(bool PlayBackward, int Speed)
{
    Session->RequestPlay(PlayBackward, Speed);
}

bool TMainForm::ConfirmEqualizerLoad()
{
    if (!Cfg.WarnHighCpuConsumption || !EffectsForm)
        return true;
    if (!EffectsForm->Chain().Item(TEffectsChain::Equalizer))
        return true;
    // An open window shows what runs; without one the rack runs the stored
    // settings.
    int mode = 0, size = 0;
    if (const auto *window = qobject_cast<const TEqualizerForm *>(EffectsForm->EffectWindow(TEffectsChain::Equalizer))) {
        mode = window->Engine().Settings().Block.Mode;
        size = window->Engine().Size();
    } else if (const TFilterDescriptor *descriptor = FindFilterDescriptor(QStringLiteral("fiEqu"))) {
        const std::unique_ptr<TFilterSetup> setup = descriptor->NewSetup();
        setup->LoadProfile(QString());
        const TEqualizerProfile &profile = SettingsOf<TEqualizerProfile>(*setup);
        mode = profile.Mode;
        size = 1 << profile.Bits;
    }
    // Convolution costs far more per frame than the transform of the same size.
    const int limit = mode == 0 ? 1024 : 16384;
    return size <= limit
           || kls::messageBox(Text(QStringLiteral("WarnEqualizerBigFFT")), Text(QStringLiteral("Warning")),
                              kls::MsgButtons::YesNo, kls::MsgIcon::Warning, 0, this)
                  == kls::MsgResult::Yes;
}

bool TMainPlayChain::MayStart()
{
    // Speed and pitch come with their parts.
    return F.ConfirmEqualizerLoad() && !(F.SongListForm && F.SongListFailed);
}

bool TMainPlayChain::StereoForMono()
{
    F.ForceStereo = F.PluginRackPseudoStereo();
    return F.ForceStereo;
}

void TMainPlayChain::PlayRange(int32_t &First, int32_t &Last)
{
    First = F.SelectionStartFrame();
    Last = F.SelectionEndFrame();
}

void TMainPlayChain::StartRefused(bool TooShort, bool Quiet)
{
    F.BtnPlay->SetDown(false);
    if (TooShort && !Quiet)
        kls::messageBox(F.Text(QStringLiteral("YouHaveSelectedOnlyAFewSamples")),
                        F.Text(QStringLiteral("ProblemWithPlay")), kls::MsgButtons::Ok, kls::MsgIcon::Information, 0,
                        &F);
}

int TMainPlayChain::PrepareBlocks()
{
    F.SongChangePending = false;
    F.EndWaitStamp = -1;
    // Speed and pitch follow the document that plays now.
    if (F.LiveChain->SpeedResampler)
        F.UpdateSpeedResampler();
    F.UpdateHoldPitchShifter();
    F.UpdatePitchShifter();
    int latency = F.LiveChain->SpeedPitchDelay();
    if (F.PluginRack) {
        F.BindPluginRack();
        F.UpdateRackLengths();
        F.PluginRack->BeginProcess();
        latency += F.PluginRack->GetSampleDelay();
    }
    return latency;
}

bool TMainPlayChain::BeginOutput(int Frequency, int Channels)
{
    return !F.PlayToFileArmed() || F.BeginPlayToFile(Frequency, Channels);
}

int TMainPlayChain::DeviceStarted(bool Running)
{
    int latency = 0;
    if (Running && F.EffectsForm) {
        F.BindEffectsRack();
        F.UpdateRackLengths();
        F.EffectsForm->ResetState();
        latency += F.EffectsForm->GetSampleDelay();
    }
    if (Running) {
        F.SetPriority(F.Cfg.PriorityAudio);
        F.PlayPace.Reset();
        F.PlayProcTimer->start();
    }
    if (TWavEditor *editor = F.CurrentEditor())
        editor->SetPlaying(true);
    return latency;
}

void TMainPlayChain::ShowPlayState(bool Running)
{
    // What plays is heard through the playback side: the master volume
    // controls it from now on.
    if (Running)
        F.MnuPrepareVolumeClick(false);
    F.ShowTransportState(Running);
    F.UpdateControls(true);
    F.UpdateSpeedLabel();
    F.UpdateStatusBar();
    if (Running) {
        F.ShowInfoPanel(F.StartPlayInfoPanel);
        SetComponentTag(F.StartPlayInfoPanel, 1);
        F.AudioLevelPanel->ResetLevels();
    }
}

void TMainForm::ShowInfoPanel(QLabel *Panel)
{
    Panel->adjustSize();
    // Beside the master area, so the panel never covers the master controls.
    Panel->move(GetMasterAreaRight() + 10, TopControlPanel->geometry().bottom() + 10);
    Panel->raise();
    Panel->show();
}

void TMainForm::WMStopPlay(qint64 Param1)
{
    StopPlayback();
    if (Param1 > 0)
        BtnRewindClick();
}

void TMainForm::StopPlayback()
{
    Session->StopPlayback();
}

void TMainPlayChain::StoppingPlayback()
{
    F.SetPriority(F.Cfg.Priority);
    F.PlayWaitStreamTimer->stop();
}

void TMainPlayChain::PlaybackStopped()
{
    F.PlayProcTimer->stop();
    F.AudioLevelPanel->ResetLevels();
    F.UpdateControls(true);

    if (TWavEditor *editor = F.CurrentEditor()) {
        editor->SetPosition(F.Documents->ActiveWav().Position);
        editor->SetPlaying(false);
    }
    if (F.PluginRack)
        F.PluginRack->EndProcess();
    F.EndPlayToFile();

    F.StartPlayInfoPanel->hide();
    SetComponentTag(F.StartPlayInfoPanel, 0);
    F.AppOverloadInfoPanel->hide();
    for (const char *name : {"MnuRunPlayFile", "MnuPopupRunPlayFile"})
        if (QAction *a = F.Item(QLatin1String(name)))
            a->setChecked(false);
    F.ForceStereo = false;
}

void TMainPlayChain::ShowStopped()
{
    F.UpdateSpeedLabel();
    F.UpdateStatusBar();
}

void TMainForm::StopAll()
{
    Session->StopAll();
}

void TMainPlayChain::StopRecording()
{
    F.SetPriority(F.Cfg.Priority);
    if (F.RecordingSession->Pump && F.RecordingSession->InputStarted())
        F.StopRecording();
    F.StopLevelMonitoring();
}

void TMainForm::SetSpeedNumber(int N)
{
    BoundTransport().SetSpeedNumber(N);
    UpdateSpeedLabel();
}

void TMainForm::UpdateSpeedLabel()
{
    const int percent = MasterSpeedTrackBar ? MasterSpeedTrackBar->Pos() : 100;
    MasterSpeedLabel->setText(Text(QStringLiteral("Speed")) + QLatin1Char(' ')
                              + QString::number(std::max(Transport->SpeedNumber, 1) * percent) + QLatin1Char('%'));
}

void TMainForm::PlayProcTimerTimer()
{
    // The transport's thread plays; under a virtual clock this steps it.
    Session->PlayTick();
    if (Session->Playing())
        WaitForStreamData();
    // A look at the device that is due now is made by the idle step this
    // tick leads to, and it sets the timer for the next one: set here too,
    // the timer would be started twice a step.
    if (!Transport->SelfClocked() || StreamLoading || !Session->Playing() || !PlayLookDue(kls::clock().now()))
        PacePlayTimer();
}

bool TMainPlayChain::PlayEnded(bool WriteFailed, bool RangeDone)
{
    if (WriteFailed) {
        // The stop reports it and leaves the target as it was.
        F.PostMessage(TMainMessage::StopPlay, 0);
        return true;
    }
    (void)RangeDone;
    if (F.StreamLoading) {
        // A stream that still loads plays on when its data comes.
        F.Transport->EndHandled();
        return true;
    }
    if (F.SongListPlayNext())
        return true;
    // An echo or a reverb rings on past the end: its tail is heard for five
    // seconds before playing stops.
    if (F.EffectsForm
        && (F.EffectsForm->Chain().Item(TEffectsChain::Echo) || F.EffectsForm->Chain().Item(TEffectsChain::Reverb))) {
        const qint64 now = kls::clock().now();
        if (F.EndWaitStamp < 0)
            F.EndWaitStamp = now;
        if (now - F.EndWaitStamp < 5000) {
            F.Transport->EndHandled();
            return true;
        }
    }
    if (F.CommandLinePlay)
        F.PlayNextCommandLineFile();
    else
        F.PostMessage(TMainMessage::StopPlay, 1);
    return true;
}

void TMainForm::UpdatePlayPosition()
{
    BoundTransport().UpdatePosition();
}

void TMainForm::SeekTimerTimer()
{
    SeekTimer->Tag++;
    TKlsFastSeek &seek = Session->FastSeek;
    if (seek.Held == 0) {
        SeekTimer->Tag = 0;
        return;
    }
    const int tick = SeekTimer->Tag;
    if (Session->Playing()) {
        if (tick == 5) {
            seek.Moved = true;
            seek.ResumeBackward = Transport->Backward;
            StopPlayback();
            RequestPlay(seek.Held < 0, 2);
            return;
        }
        for (const TSeekStep &step : SeekSteps)
            if (step.Tick == tick)
                SetSpeedNumber(step.Speed);
    } else if (tick >= 10) {
        seek.Moved = true;
        StepPosition(seek.Held > 0);
    }
}

void TMainForm::StartPlayTimerTimer()
{
    StartPlayTimer->stop();
    if (StartPlayTimer->Tag > 0)
        Transport->SpeedNumber = StartPlayTimer->Tag;
    StartPlayTimer->Tag = 0;
    RequestPlay(Transport->Backward, Transport->SpeedNumber);
}
