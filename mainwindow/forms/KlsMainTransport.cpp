// Playing and seeking: the play start, the 20 ms pump that fills the device
// from the document, the position derived from the device's played time,
// the stop, and the fast seek of the held forward and backward buttons.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsDocumentTable.h"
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
#include "filters/core/tools/WavTransposeBase.h"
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
    TTransport &t = *Transport;
    t.Output = Output;
    t.Wav = &Documents->ActiveWav();
    t.Loader = PlayLoader;
    t.FromStore = EditMode || NewFileMode;
    t.Loop = BtnLoop && BtnLoop->Down();
    t.Waiting = PlayWaitStreamTimer && PlayWaitStreamTimer->isActive();
    return t;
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
    return Input && Input->Start() && !InputArmed();
}

void TMainForm::RequestPlay(bool PlayBackward, int Speed)
{
    if (RemoteCommandActive)
        QuietPlayRequest = true;
    PostMessage(WM_STARTPLAY, PlayBackward ? 1 : 0, Speed);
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

void TMainForm::WMStartPlay(qint64 WParam, qint64 LParam)
{
    const bool quiet = std::exchange(QuietPlayRequest, false);
    StopAll();
    ForceStereo = PluginRackPseudoStereo();
    // Speed and pitch come with their parts.
    if (!ConfirmEqualizerLoad()) {
        BtnPlay->SetDown(false);
        return;
    }
    if (SongListForm && SongListFailed) {
        BtnPlay->SetDown(false);
        return;
    }
    TWav &wav = Documents->ActiveWav();
    TTransport &t = BoundTransport();
    if (!wav.FileName.isEmpty()) {
        const int32_t first = SelectionStartFrame(), last = SelectionEndFrame();
        const double rangeMs = double(last - first + 1) * 1000.0 / std::max(1, wav.Frequency);
        if (!t.Loop && rangeMs < 100) {
            BtnPlay->SetDown(false);
            if (!quiet)
                kls::messageBox(Text(QStringLiteral("YouHaveSelectedOnlyAFewSamples")),
                                Text(QStringLiteral("ProblemWithPlay")), kls::MsgButtons::Ok,
                                kls::MsgIcon::Information, 0, this);
            return;
        }
        t.SetRange(first, last);
        t.Backward = WParam != 0;
        const bool canStart = t.Backward ? t.PositionMs > t.RangeStartMs : t.PositionMs < t.RangeEndMs;
        if (canStart) {
            const int rate = Cfg.PlaybackFrequency > 0 ? Cfg.PlaybackFrequency : wav.Frequency;
            t.OutputBits = Cfg.PlayBits;
            t.OutputChannels = ((!wav.Stereo && !ForceStereo) || !Cfg.PlayStereo) ? 1 : 2;
            t.StereoOutput = t.OutputChannels == 2;
            const int bytesPerSecond = rate * t.OutputBits / 8 * (wav.Stereo ? 2 : 1);

            t.SpeedNumber = int(std::max<qint64>(1, LParam));
            t.PlayTimeBase = 0;
            t.PlayStartMs = t.PositionMs;
            t.PcmPending = false;
            SongChangePending = false;
            t.DiscardedFrames = 0;
            // Speed and pitch follow the document that plays now.
            if (SpeedResampler)
                UpdateSpeedResampler();
            UpdateHoldPitchShifter();
            UpdatePitchShifter();
            t.LatencyFrames = 0;
            for (TWavTransposerBaseStereo *shifter : {HoldPitchTransposer.get(), PitchShifter.get()})
                if (shifter && Cfg.SpeedPitch)
                    t.LatencyFrames += shifter->GetSampleDelay();
            if (PluginRack) {
                BindPluginRack();
                UpdateRackLengths();
                PluginRack->BeginProcess();
                t.LatencyFrames += PluginRack->GetSampleDelay();
            }
            t.OverloadMs = 0;
            t.PlayTicks = 0;

            // Into a file: the file output plays in the device's place.
            if (PlayToFileArmed() && !BeginPlayToFile(rate, t.OutputChannels))
                return;

            int bufferBytes, preProcess;
            if (t.SpeedNumber == 1) {
                bufferBytes = bytesPerSecond * std::clamp(Cfg.PlaybackBuffer, 1, 10);
                preProcess = bytesPerSecond;
            } else {
                bufferBytes = bytesPerSecond / 2;
                preProcess = bufferBytes;
            }
            BoundTransport().Start(Cfg.PlaybackDevice, rate, bufferBytes, preProcess);
            if (Output->Start() && EffectsForm) {
                BindEffectsRack();
                UpdateRackLengths();
                EffectsForm->ResetState();
                t.LatencyFrames += EffectsForm->GetSampleDelay();
            }
            if (Output->Start()) {
                SetPriority(Cfg.PriorityAudio);
                PlayProcTimer->start();
            }
            if (TWavEditor *editor = CurrentEditor())
                editor->SetPlaying(true);
        }
    }

    const bool running = Output->Start();
    ShowTransportState(running);
    UpdateControls(true);
    UpdateSpeedLabel();
    UpdateStatusBar();
    if (running) {
        ShowInfoPanel(StartPlayInfoPanel);
        SetComponentTag(StartPlayInfoPanel, 1);
        AudioLevelPanel->ResetLevels();
        BoundTransport().Rewind();
    } else if (Output->Open()) {
        Output->SetOpen(false);
    }
}

void TMainForm::ShowInfoPanel(QLabel *Panel)
{
    Panel->adjustSize();
    const QPoint below = TopControlPanel->geometry().bottomLeft();
    Panel->move(below.x() + 10, below.y() + 10);
    Panel->raise();
    Panel->show();
}

void TMainForm::WMStopPlay(qint64 WParam)
{
    StopPlayback();
    if (WParam > 0)
        BtnRewindClick();
}

void TMainForm::StopPlayback()
{
    SetPriority(Cfg.Priority);
    PlayWaitStreamTimer->stop();
    BoundTransport().Stop();
    PlayProcTimer->stop();
    AudioLevelPanel->ResetLevels();
    UpdateControls(true);

    Documents->ActiveWav().Position = TimeToSample(Transport->PositionMs);
    if (TWavEditor *editor = CurrentEditor()) {
        editor->SetPosition(Documents->ActiveWav().Position);
        editor->SetPlaying(false);
    }
    if (PluginRack)
        PluginRack->EndProcess();
    EndPlayToFile();

    SetComponentTag(BtnLoop, 0);
    StartPlayInfoPanel->hide();
    SetComponentTag(StartPlayInfoPanel, 0);
    AppOverloadInfoPanel->hide();
    for (const char *name : {"MnuRunPlayFile", "MnuPopupRunPlayFile"})
        if (QAction *a = Item(QLatin1String(name)))
            a->setChecked(false);
    ForceStereo = false;
    Transport->OverloadMs = 0;
    Transport->PcmPending = false;
    Transport->SpeedNumber = 1;
    UpdateSpeedLabel();
    UpdateStatusBar();
}

void TMainForm::StopAll()
{
    SetPriority(Cfg.Priority);
    if (Output && (Output->Start() || Output->Open()))
        StopPlayback();
    if (RecordingSession->Pump && Input && Input->Start())
        StopRecording();
    StopLevelMonitoring();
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
    TTransport &t = BoundTransport();
    // Playing into a file does not pace itself and gets the range only.
    const bool toFile = SavedOutput != nullptr;
    const TTransport::TPumpResult pumped =
        t.Pump(PlayProcTimer->interval(), toFile ? std::function<int64_t()>([this] { return PlayToFileFramesLeft(); })
                                                 : std::function<int64_t()>());
    if (pumped.WriteFailed) {
        // The stop reports it and leaves the target as it was.
        PostMessage(WM_STOPPLAY, 0);
        return;
    }
    t.TickPosition();

    WaitForStreamData();

    if (!StreamLoading && BoundTransport().AtEnd(pumped.RangeDone)) {
        // The echo and reverb tails come with their parts.
        if (SongListPlayNext())
            return;
        if (CommandLinePlay)
            PlayNextCommandLineFile();
        else
            PostMessage(WM_STOPPLAY, 1);
    }
}

void TMainForm::UpdatePlayPosition()
{
    BoundTransport().UpdatePosition();
}

void TMainForm::SeekTimerTimer()
{
    SeekTimer->Tag++;
    if (!SeekForward && !SeekBackward) {
        SeekTimer->Tag = 0;
        return;
    }
    const int tick = SeekTimer->Tag;
    if (Output->Start()) {
        if (tick == 5) {
            SetComponentTag(BtnForward, 1);
            SetComponentTag(BtnBackward, 1);
            SeekDirectionBackward = Transport->Backward;
            StopPlayback();
            RequestPlay(SeekBackward, 2);
            return;
        }
        for (const TSeekStep &step : SeekSteps)
            if (step.Tick == tick)
                SetSpeedNumber(step.Speed);
    } else if (tick >= 10) {
        SetComponentTag(SeekForward ? BtnForward : BtnBackward, 1);
        StepPosition(SeekForward);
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
