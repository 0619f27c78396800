// Playing and seeking: the play start, the 20 ms pump that fills the device
// from the document, the position derived from the device's played time,
// the stop, and the fast seek of the held forward and backward buttons.
#include "mainwindow/KlsMain.h"

#include "devices/core/WavInp.h"
#include "devices/core/WavOut.h"
#include "devices/core/WavType.h"
#include "editor/WavEditor.h"
#include "filters/effects/EffectsChain.h"
#include "filters/effects/forms/KlsMainEffects.h"
#include "filters/equalizers/Equalizer.h"
#include "filters/equalizers/forms/KlsEqualizer.h"
#include "filters/plugins/forms/KlsMainPlugins.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/config/KlsStrLib.h"
#include "foundation/controls/VclxAudioLevelVolumePanel.h"
#include "filters/tools/WavTransposeBase.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/controls/VclxHTrackBar.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "wavedata/formats/WavFile.h"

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
// Speeds match a tick exactly, so between two entries the last speed holds. The list begins at 3
// because the restart at tick 5 already plays at 2. Tick 60 is 3.3 s of holding; after tick 245,
// about 13.5 s, the speed stays at 200.
constexpr TSeekStep SeekSteps[] = {{60, 3},   {80, 4},   {90, 5},   {100, 6},  {110, 7},  {120, 8},
                                   {130, 9},  {140, 10}, {150, 12}, {160, 15}, {170, 20}, {180, 25},
                                   {190, 30}, {200, 40}, {205, 50}, {210, 60}, {215, 70}, {220, 80},
                                   {225, 90}, {230, 100}, {235, 120}, {240, 150}, {245, 200}};

// Frames of one play block at a resample ratio.
int blockSize(double Ratio)
{
    if (Ratio >= 1.0)
        return 256;
    // Clearing the lowest bit makes the count even, and it never falls below 8. A ratio of 0.3
    // gives 76.8, rounded to 77, then 76.
    return std::max(8, int(std::lrint(Ratio * 256)) & ~1);
}

// The % operator keeps the sign of the dividend, so -3 % 10 is -3; here it becomes 7. Loops played
// backwards need this to land inside the range.
int64_t positiveMod(int64_t a, int64_t m)
{
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

} // namespace

// The result is held to an existing frame: times past the end give the last one, and an empty
// document gives 0.
int32_t TMainForm::TimeToSample(qint64 Ms)
{
    const TWav &wav = Wavs[size_t(CurrentSlot)];
    const int64_t frame = std::llrint(double(Ms) / 1000.0 * wav.Frequency);
    return int32_t(std::clamp<int64_t>(frame, 0, std::max(0, wav.NumSamples - 1)));
}

// Rounding to whole milliseconds loses frames: at 44100 Hz frame 100 becomes 2 ms, which
// TimeToSample turns into frame 88. Code that goes there and back must hold the result to its
// range, as WMStartPlay does.
qint64 TMainForm::SampleToTime(int64_t Frame)
{
    const TWav &wav = Wavs[size_t(CurrentSlot)];
    if (wav.Frequency < 1)
        return 0;
    return std::max<qint64>(0, std::llrint(double(Frame) / wav.Frequency * 1000.0));
}

bool TMainForm::IsRecording() const
{
    return Input && Input->Start();
}

void TMainForm::RequestPlay(bool Backward, int SpeedNumber)
{
    // Noted now, because the posted message is handled later, when RemoteCommandActive may have
    // changed.
    if (RemoteCommandActive)
        QuietPlayRequest = true;
    // The speed and direction travel in the message, so they survive the StopAll at the beginning
    // of WMStartPlay, which puts SpeedNumber back to 1.
    PostMessage(WM_STARTPLAY, Backward ? 1 : 0, SpeedNumber);
}

bool TMainForm::ConfirmEqualizerLoad()
{
    if (!Cfg.WarnHighCpuConsumption || !EffectsForm)
        return true;
    const auto *window = qobject_cast<const TEqualizerForm *>(EffectsForm->EffectWindow(TEffectsChain::Equalizer));
    if (!window)
        return true;
    // Convolution costs far more per frame than the transform of the same size.
    const TEqualizer &equalizer = window->Engine();
    // A size of 2048 brings up the question in mode 0 but not in the others. At or below the limit
    // the message box is never reached.
    const int limit = equalizer.Settings().Block.Mode == 0 ? 1024 : 16384;
    return equalizer.Size() <= limit
           || kls::messageBox(Text(QStringLiteral("WarnEqualizerBigFFT")), Text(QStringLiteral("Warning")),
                              kls::MsgButtons::YesNo, kls::MsgIcon::Warning, 0, this)
                  == kls::MsgResult::Yes;
}

void TMainForm::WMStartPlay(qint64 WParam, qint64 LParam)
{
    // Taken and cleared in one step, so the early returns below cannot leave the flag set for a
    // later start.
    const bool quiet = std::exchange(QuietPlayRequest, false);
    StopAll();
    // Must follow StopAll, since StopPlayback clears ForceStereo.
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
    TWav &wav = Wavs[size_t(CurrentSlot)];
    // Without a file name nothing is opened, and the code after this block only brings the buttons
    // in line with the stopped output.
    if (!wav.FileName.isEmpty()) {
        PlayRangeStart = SelectionStartFrame();
        PlayRangeEnd = SelectionEndFrame();
        // The range end is the last frame played, hence the + 1. At 44100 Hz 4410 frames make
        // exactly 100 ms and pass, while 4409 are refused unless the loop is on.
        const double rangeMs = double(PlayRangeEnd - PlayRangeStart + 1) * 1000.0 / std::max(1, wav.Frequency);
        if (!BtnLoop->Down() && rangeMs < 100) {
            BtnPlay->SetDown(false);
            if (!quiet)
                kls::messageBox(Text(QStringLiteral("YouHaveSelectedOnlyAFewSamples")),
                                Text(QStringLiteral("ProblemWithPlay")), kls::MsgButtons::Ok,
                                kls::MsgIcon::Information, 0, this);
            return;
        }
        RangeStartMs = SampleToTime(PlayRangeStart);
        RangeEndMs = SampleToTime(PlayRangeEnd);
        PositionMs = std::clamp(PositionMs, RangeStartMs, RangeEndMs);
        Backward = WParam != 0;
        // Forwards from the range's end or backwards from its start there is nothing to play, so
        // the output stays closed.
        const bool canStart = Backward ? PositionMs > RangeStartMs : PositionMs < RangeEndMs;
        if (canStart) {
            const int rate = Cfg.PlaybackFrequency > 0 ? Cfg.PlaybackFrequency : wav.Frequency;
            OutputBits = Cfg.PlayBits;
            OutputChannels = ((!wav.Stereo && !ForceStereo) || !Cfg.PlayStereo) ? 1 : 2;
            StereoOutput = OutputChannels == 2;
            const int bytesPerSecond = rate * OutputBits / 8 * (wav.Stereo ? 2 : 1);

            SpeedNumber = int(std::max<qint64>(1, LParam));
            // PlayTimeBase and PlayStartMs are a pair: UpdatePlayPosition adds the time played
            // since the base to the start position. Changing one without the other makes the
            // position jump.
            PlayTimeBase = 0;
            PlayStartMs = PositionMs;
            EndWaitStamp = 0;
            PcmPending = false;
            SongChangePending = false;
            DiscardedFrames = 0;
            // Speed and pitch follow the document that plays now.
            if (SpeedResampler)
                UpdateSpeedResampler();
            UpdateHoldPitchShifter();
            UpdatePitchShifter();
            // Collects the delay of all active processing stages, in frames. ConvertBlock drops
            // about that much from the beginning of the stream, so the sum must be complete before
            // the pump runs.
            LatencyFrames = 0;
            for (TWavTransposerBaseStereo *t : {HoldPitchTransposer.get(), PitchShifter.get()})
                if (t && Cfg.SpeedPitch)
                    LatencyFrames += t->GetSampleDelay();
            if (PluginRack) {
                BindPluginRack();
                UpdateRackLengths();
                PluginRack->BeginProcess();
                LatencyFrames += PluginRack->GetSampleDelay();
            }
            OverloadMs = 0;
            PlayTicks = 0;

            // Into a file: the file output plays in the device's place.
            if (PlayToFileArmed() && !BeginPlayToFile(rate, OutputChannels))
                return;

            // At normal speed the buffer holds 1 to 10 seconds, at higher speeds half a second, so
            // that less sound is queued when the speed changes again. With 44100 Hz, 16 bits and
            // stereo, half a second is 88200 bytes.
            int bufferBytes, preProcess;
            if (SpeedNumber == 1) {
                bufferBytes = bytesPerSecond * std::clamp(Cfg.PlaybackBuffer, 1, 10);
                preProcess = bytesPerSecond;
            } else {
                bufferBytes = bytesPerSecond / 2;
                preProcess = bufferBytes;
            }
            // The format and buffer sizes are set before the output is opened and started with
            // them.
            Output->SetDevNr(Cfg.PlaybackDevice);
            Output->SetFrequency(rate);
            Output->SetChannels(OutputChannels);
            Output->SetBitsPerSample(OutputBits);
            Output->SetBufferSize(bufferBytes);
            Output->SetPreProcessLimit(preProcess);
            Output->SetOpen(true);
            Output->SetStart(true);
            // The effects rack is bound only now because BindEffectsRack takes block size,
            // frequency and channels from the output once it runs. The pump timer starts after
            // this, so the first block already meets a bound rack and the full LatencyFrames.
            if (Output->Start() && EffectsForm) {
                BindEffectsRack();
                UpdateRackLengths();
                EffectsForm->ResetState();
                LatencyFrames += EffectsForm->GetSampleDelay();
            }
            if (Output->Start()) {
                // The audio priority is taken only when the output really runs; StopPlayback goes
                // back to Cfg.Priority.
                SetPriority(Cfg.PriorityAudio);
                PlayProcTimer->start();
            }
            if (TWavEditor *editor = CurrentEditor())
                editor->SetPlaying(true);
        }
    }

    // The buttons follow the output's real state, so a start that failed or was skipped above
    // shows as stopped.
    const bool running = Output->Start();
    BtnPlay->SetDown(running);
    BtnStop->setVisible(running);
    BtnRecordLevel->setVisible(!running);
    UpdateControls(true);
    UpdateSpeedLabel();
    UpdateStatusBar();
    if (running) {
        ShowInfoPanel(StartPlayInfoPanel);
        // The tag tells UpdatePlayPosition that the panel still has to be hidden, which it does
        // after 333 ms of played sound.
        SetComponentTag(StartPlayInfoPanel, 1);
        AudioLevelPanel->ResetLevels();
        // A position of whole milliseconds may fall a few frames before the
        // range: playing forwards begins at the range's first frame then.
        wav.Position = TimeToSample(PositionMs);
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow.
        if (!Backward)
            wav.Position = std::clamp(wav.Position, PlayRangeStart, std::max(PlayRangeStart, PlayRangeEnd));
        if (PlayLoader)
            PlayLoader->SetPosition(wav.Position);
    } else if (Output->Open()) {
        // An output that opened but did not start is closed again, so the device is not held
        // without playing.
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

// The pump posts 1 when the end is reached, which also rewinds, and 0 when the file could not be
// written, which leaves the position alone.
void TMainForm::WMStopPlay(qint64 WParam)
{
    StopPlayback();
    if (WParam > 0)
        BtnRewindClick();
}

// Ends playback and puts the state back to what a new start expects. It neither clears Backward
// nor moves PositionMs, so a restart can go on from the same place.
void TMainForm::StopPlayback()
{
    SetPriority(Cfg.Priority);
    PlayWaitStreamTimer->stop();
    BtnStop->hide();
    BtnRecordLevel->show();

    Output->SetStart(false);
    Output->SetOpen(false);
    BtnPlay->SetDown(false);
    PlayProcTimer->stop();
    AudioLevelPanel->ResetLevels();
    UpdateControls(true);

    // The position comes from the played time, not from the read cursor: the cursor runs ahead by
    // whatever is still buffered in the output, and keeping it would skip sound that was never
    // heard.
    Wavs[size_t(CurrentSlot)].Position = TimeToSample(PositionMs);
    if (TWavEditor *editor = CurrentEditor()) {
        editor->SetPosition(Wavs[size_t(CurrentSlot)].Position);
        editor->SetPlaying(false);
    }
    if (PluginRack)
        PluginRack->EndProcess();
    EndPlayToFile();

    SetComponentTag(BtnLoop, 0);
    StartPlayInfoPanel->hide();
    AppOverloadInfoPanel->hide();
    for (const char *name : {"MnuRunPlayFile", "MnuPopupRunPlayFile"})
        if (QAction *a = Item(QLatin1String(name)))
            a->setChecked(false);
    ForceStereo = false;
    OverloadMs = 0;
    PcmPending = false;
    SpeedNumber = 1;
    UpdateSpeedLabel();
    UpdateStatusBar();
}

void TMainForm::StopAll()
{
    SetPriority(Cfg.Priority);
    // Open is tested as well as Start, so an output that is open without running is closed too.
    if (Output && (Output->Start() || Output->Open()))
        StopPlayback();
    if (RecordPump && Input && Input->Start())
        StopRecording();
    StopLevelMonitoring();
}

// Changes the speed without a jump: the position is first brought up to date at the old speed,
// then becomes the new base. With SpeedFactor 1, 1000 ms played at speed 2 give 2000 ms; after a
// change to 3, another 500 ms give 3500. Without the new base it would be 1500 * 3 = 4500.
void TMainForm::SetSpeedNumber(int N)
{
    if (Output->Start())
        UpdatePlayPosition();
    PlayTimeBase = Output->GetTime();
    PlayStartMs = PositionMs;
    SpeedNumber = N;
    UpdateSpeedLabel();
}

void TMainForm::UpdateSpeedLabel()
{
    // The held-button speed and the track bar multiply: speed 2 with the bar at 150 shows 300%.
    // Without a bar, 100 is taken.
    const int percent = MasterSpeedTrackBar ? MasterSpeedTrackBar->Pos() : 100;
    MasterSpeedLabel->setText(Text(QStringLiteral("Speed")) + QLatin1Char(' ')
                              + QString::number(std::max(SpeedNumber, 1) * percent) + QLatin1Char('%'));
}

bool TMainForm::ConvertBlock()
{
    // Whole blocks are dropped until the delay is covered. With a latency of 600 and blocks of 256
    // frames, two blocks are dropped; the third brings the count to 768 and is kept whole, its 88
    // remaining delay frames included. False makes the pump fill the next block.
    if (DiscardedFrames < LatencyFrames) {
        DiscardedFrames += BlockFrames;
        if (DiscardedFrames < LatencyFrames)
            return false;
    }
    // The converted bytes go into PlayBuffer itself, at the offset from which the pump writes them
    // to the output.
    auto *pcm = reinterpret_cast<uint8_t *>(PlayBuffer.get()) + PcmOffset;
    if (OutputChannels > 1) {
        PcmBytes = StereoToPcm(PlayBuffer.get(), BlockFrames, PcmCapacity, pcm, OutputChannels, OutputBits);
    } else {
        // StereoToPcm reads stereo frames, so the packed mono floats are spread out first, even
        // though one channel is written.
        MonoToStereo(reinterpret_cast<float *>(PlayBuffer.get()), BlockFrames);
        PcmBytes = StereoToPcm(PlayBuffer.get(), BlockFrames, PcmCapacity, pcm, 1, OutputBits);
    }
    return PcmBytes > 0;
}

// Fills the output until it takes no more or the tick's time is used up. Each pass either writes
// the pending block or fills, processes and converts a new one. Afterwards the position is
// refreshed and the end of the range is checked.
void TMainForm::PlayProcTimerTimer()
{
    const qint64 interval = PlayProcTimer->interval();
    const qint64 begin = kls::clock().now();
    const bool toFile = SavedOutput != nullptr;
    bool fileDone = false;
    while (Output->Start()) {
        // A refused block stays pending and is offered again, so no sound is lost and no new block
        // overwrites it.
        if (PcmPending) {
            if (Output->Write(reinterpret_cast<uint8_t *>(PlayBuffer.get()) + PcmOffset, PcmBytes)) {
                PcmPending = false;
                continue;
            }
            if (toFile) {
                // A file is never full: it could not be written. The stop
                // reports it and leaves the target as it was.
                PostMessage(WM_STOPPLAY, 0);
                return;
            }
            // A refused write means the device has enough, so the pump has caught up and the
            // overload count starts again.
            OverloadMs = 0;
            AppOverloadInfoPanel->hide();
            break;
        }
        const qint64 spent = kls::clock().now() - begin;
        if (spent >= interval) {
            // Playing into a file does not pace itself: it leaves here.
            if (toFile)
                break;
            // Each time the loop finds the interval used up, this grows by the interval: at 20 ms,
            // 150 such times reach 3000 and still leave at once. A full device buffer in between
            // sets it back to 0.
            OverloadMs += int(interval);
            if (OverloadMs <= 3000)
                break;
            if (Output->GetTime() > 100 && !AppOverloadInfoPanel->isVisible())
                ShowInfoPanel(AppOverloadInfoPanel);
            // Under lasting overload the pump may run longer than its interval: at 20 ms an
            // OverloadMs of 6000 allows 40 ms, and the factor ends at 5, which is 100 ms.
            if (spent >= std::llrint(double(interval) * std::min(OverloadMs / 3000.0, 5.0)))
                break;
        }
        // The file gets the range and nothing past its end.
        const int64_t left = toFile ? PlayToFileFramesLeft() : 0;
        if (toFile && left <= 0) {
            fileDone = true;
            break;
        }
        const int wanted = blockSize(ResampleRatio);
        FillPlayBlock();
        // Speed and pitch processing may have changed BlockFrames, so the block is cut in
        // proportion: with 64 of 256 wanted frames left, a block of 200 keeps 50. At least one
        // frame remains, since ProcessRacks ignores an empty block.
        if (toFile && left < wanted)
            BlockFrames = int(std::max<int64_t>(1, std::llrint(double(BlockFrames) * double(left) / wanted)));
        ProcessRacks();
        if (ConvertBlock())
            PcmPending = true;
    }

    // Every second tick keeps the position current unless the idle step
    // has done so within the last 500 ms.
    if (++PlayTicks % 2 == 0) {
        const qint64 now = kls::clock().now();
        // The stamp is cleared after an update made here, so the next second tick updates again,
        // while a stamp left by the idle step holds for 500 ms. The middle test covers a clock
        // that went back.
        if (LastPositionUpdate == 0 || now < LastPositionUpdate || now - LastPositionUpdate >= 500) {
            UpdatePlayPosition();
            LastPositionUpdate = 0;
        }
    }

    WaitForStreamData();

    if (Output->Start() && !StreamLoading && !BtnLoop->Down()) {
        // For a device the end is judged by the played position, not the read cursor, so the
        // buffered rest is heard before the stop.
        const bool atEnd = fileDone || (Backward ? PositionMs <= RangeStartMs : PositionMs >= RangeEndMs);
        if (atEnd) {
            // The echo and reverb tails come with their parts.
            if (SongListPlayNext())
                return;
            if (CommandLinePlay)
                PlayNextCommandLineFile();
            else
                PostMessage(WM_STOPPLAY, 1);
        }
    }
}

void TMainForm::FillPlayBlock()
{
    if (EditMode || NewFileMode)
        FillBlockFromStore();
    else
        FillBlockFromLoader();
    if (Cfg.SpeedPitch && (HoldPitchTransposer || PitchShifter || SpeedResampler))
        ApplySpeedPitch();
}

void TMainForm::PutPlayFrame(int Index, const TStereoFrame &Frame)
{
    // A mono output keeps one float per frame at the block's start.
    if (StereoOutput)
        PlayBuffer[Index] = TStereoFrame{PlayChannels[0] ? Frame.Left : 0.0f, PlayChannels[1] ? Frame.Right : 0.0f};
    else
        reinterpret_cast<float *>(PlayBuffer.get())[Index] = Frame.Left;
}

// Reads from the document's store with wav.Position as the cursor and leaves it where the next
// block continues. At speed n it takes every n-th frame.
void TMainForm::FillBlockFromStore()
{
    TWav &wav = Wavs[size_t(CurrentSlot)];
    TWavTmp *store = wav.Tmp;
    const int count = blockSize(ResampleRatio);
    const int n = SpeedNumber;
    const bool loop = BtnLoop->Down();
    const int64_t length = int64_t(PlayRangeEnd) - PlayRangeStart + 1;
    auto put = [this](int i, const TStereoFrame &f) { PutPlayFrame(i, f); };
    const TStereoFrame silence{0.0f, 0.0f};
    TStereoFrame frame;

    int64_t read = wav.Position;
    if (!Backward) {
        for (int i = 0; i < count; ++i) {
            if (read > PlayRangeEnd) {
                if (!loop) {
                    put(i, silence);
                    // The cursor is not advanced here, so it stays past the end and the rest of
                    // the block is silent too.
                    continue;
                }
                // Wrapping keeps the overshoot: in a range of 100 to 199, a cursor at 203
                // continues at 103.
                read = PlayRangeStart + positiveMod(read - PlayRangeStart, length);
            }
            store->ReadFrame(int32_t(read), frame);
            put(i, frame);
            read += n;
        }
    } else {
        // The frames before the cursor, read forwards and stored from the
        // block's end, so that they play backwards.
        const int64_t first = read - int64_t(n) * count;
        // With the cursor at 1000, speed 2 and 256 frames, first is 488: frames 488 to 998 go into
        // slots 255 down to 0, so 998 plays first.
        for (int i = 0; i < count; ++i) {
            int64_t at = first + int64_t(i) * n;
            if (at < PlayRangeStart) {
                if (!loop) {
                    put(count - 1 - i, silence);
                    continue;
                }
                at = PlayRangeStart + positiveMod(at - PlayRangeStart, length);
            }
            store->ReadFrame(int32_t(at), frame);
            put(count - 1 - i, frame);
        }
        read = first;
        // With the loop off the cursor stops at the range start, and every later block is silent.
        if (read < PlayRangeStart)
            read = loop ? PlayRangeStart + positiveMod(read - PlayRangeStart, length) : PlayRangeStart;
    }
    // The 64-bit cursor is limited before it is narrowed, as a high speed can carry it past the
    // 32-bit range.
    wav.Position = int32_t(std::clamp<int64_t>(read, 0, INT32_MAX));
    BlockFrames = count;
}

void TMainForm::FillBlockFromLoader()
{
    const int count = blockSize(ResampleRatio);
    BlockFrames = count;
    auto put = [this](int i, const TStereoFrame &f) { PutPlayFrame(i, f); };
    // While the stream is waited for the block is silent and the loader is not moved, so playing
    // resumes without a gap in the document.
    if (!PlayLoader || PlayWaitStreamTimer->isActive()) {
        for (int i = 0; i < count; ++i)
            put(i, TStereoFrame{0.0f, 0.0f});
        return;
    }
    const int n = SpeedNumber;
    const bool loop = BtnLoop->Down();
    const int64_t length = int64_t(PlayRangeEnd) - PlayRangeStart + 1;
    TStereoFrame frame, skipped;

    if (!Backward) {
        int64_t read = PlayLoader->Position();
        for (int i = 0; i < count; ++i) {
            if (loop && read > PlayRangeEnd) {
                // Takes off whole range lengths: with 100 to 199 and a cursor at 203, one length
                // of 100 goes and 103 remains. The loader reads in sequence and must be told of
                // the jump.
                read -= length * ((read - PlayRangeStart) / length);
                PlayLoader->SetPosition(read);
            }
            PlayLoader->ReadSample(frame);
            put(i, frame);
            // Skipped frames have to be read as well, because each read moves the loader by just
            // one frame.
            for (int k = 1; k < n; ++k)
                PlayLoader->ReadSample(skipped);
            read += n;
        }
        return;
    }

    const int64_t start = PlayLoader->Position();
    int64_t first = start - int64_t(n) * count;
    int64_t at = first;
    bool seeked = false;
    for (int i = 0; i < count; ++i, at += n) {
        int64_t source = at;
        if (source < PlayRangeStart) {
            if (!loop) {
                put(count - 1 - i, TStereoFrame{0.0f, 0.0f});
                continue;
            }
            source = PlayRangeStart + positiveMod(source - PlayRangeStart, length);
        }
        // Seeks only where the order breaks: after a frame and its n - 1 skipped ones the loader
        // already stands at the next source, except when the loop wraps.
        if (!seeked || PlayLoader->Position() != source) {
            PlayLoader->SetPosition(source);
            seeked = true;
        }
        PlayLoader->ReadSample(frame);
        put(count - 1 - i, frame);
        for (int k = 1; k < n; ++k)
            PlayLoader->ReadSample(skipped);
    }
    if (first < PlayRangeStart)
        first = loop ? PlayRangeStart + positiveMod(first - PlayRangeStart, length) : PlayRangeStart;
    // Reading left the loader near the block's end; it goes back to the block's beginning, where
    // the next block backwards ends.
    PlayLoader->SetPosition(first);
}

void TMainForm::UpdatePlayPosition()
{
    // During a wait for the stream silence is played, so the position must stand still although
    // the output's time runs on.
    if (PlayWaitStreamTimer->isActive() || !Output->Start())
        return;
    LastPositionUpdate = kls::clock().now();
    const qint64 played = Output->GetTime();
    if (played > 333 && ComponentTag(StartPlayInfoPanel)) {
        StartPlayInfoPanel->hide();
        SetComponentTag(StartPlayInfoPanel, 0);
    }
    // From 5000 ms, 1500 ms played at speed 2 and factor 1 make d 3000: the position is 8000
    // forwards or 2000 backwards.
    const qint64 d = std::llrint(double(played - PlayTimeBase) * SpeedNumber * SpeedFactor);
    PositionMs = Backward ? PlayStartMs - d : PlayStartMs + d;
    if (BtnLoop->Down()) {
        const double k = Wavs[size_t(CurrentSlot)].Frequency / 1000.0;
        const int64_t length = int64_t(PlayRangeEnd) - PlayRangeStart + 1;
        const int64_t at = std::llrint(double(PositionMs) * k);
        // Wraps in frames, counted from the end at which the direction enters the range. At 44100
        // Hz with frames 44100 to 88199 looped, 2500 ms forwards is frame 110250, which becomes
        // 66150, or 1500 ms; backwards, 500 ms gives 1500 ms too.
        const int64_t f = Backward ? PlayRangeEnd - positiveMod(PlayRangeEnd - at, length)
                                   : positiveMod(at - PlayRangeStart, length) + PlayRangeStart;
        PositionMs = std::llrint(double(f) / k);
    }
    PositionMs = std::clamp<qint64>(PositionMs, 0, TotalMs);
    if (isVisible())
        UpdatePositionDisplay();
}

void TMainForm::SeekTimerTimer()
{
    // The tag counts the ticks for which a button is held and falls back to 0 at the first tick
    // without one.
    SeekTimer->Tag++;
    if (!SeekForward && !SeekBackward) {
        SeekTimer->Tag = 0;
        return;
    }
    const int tick = SeekTimer->Tag;
    if (Output->Start()) {
        // After 275 ms of holding, playback restarts at double speed in the button's direction.
        // The direction played before is kept in SeekDirectionBackward first, because the new
        // start overwrites Backward.
        if (tick == 5) {
            SetComponentTag(BtnForward, 1);
            SetComponentTag(BtnBackward, 1);
            SeekDirectionBackward = Backward;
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
    // Stopping first makes the timer fire once for each time it is started.
    StartPlayTimer->stop();
    // A tag above 0 carries the speed for this one start; with 0 the current SpeedNumber is used.
    if (StartPlayTimer->Tag > 0)
        SpeedNumber = StartPlayTimer->Tag;
    StartPlayTimer->Tag = 0;
    RequestPlay(Backward, SpeedNumber);
}
