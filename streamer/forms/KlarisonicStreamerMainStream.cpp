// The player window: connecting, the probe's result, the stream timer,
// automatic volume, the spectrum feed and the settings file watch.
#include "streamer/forms/KlarisonicStreamerMain.h"
#include "streamer/forms/KlarisonicStreamerUrlLabel.h"

#include "streamer/core/KlarisonicStreamerASX.h"
#include "streamer/core/KlarisonicStreamerCheckType.h"
#include "streamer/core/KlarisonicStreamerFFT.h"
#include "streamer/core/KlarisonicStreamerShoutCast.h"
#include "streamer/forms/KlarisonicStreamerSelect.h"

#include "devices/core/WavOut.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCmdLine.h"
#include "platform/core/Clock.h"
#include "platform/core/IniFile.h"
#include "platform/core/ProcessPriority.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace {

// Samples that make a block for the playback device.
constexpr int BlockSamples = 10000;

int64_t NowUnixSeconds()
{
    return kls::clock().wallNow() / 1000;
}

QString UnixSecondsToTimeText(int64_t Seconds)
{
    return QDateTime::fromSecsSinceEpoch(Seconds).toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

// Refuses to run while any of the three flags is set. Disconnect clears the labels of the previous
// stream, so the new ones are filled in after it.
void TMainForm::Connect(bool WithInitCommand)
{
    if (FProbing || FPlaying || FReconnectMode)
        return;
    Disconnect();
    ShowNetImage(5);
    const TStreamConnectionInfo *station = Station(SelectedStation());
    lblTitle->setText(station ? station->Name : FFreeURL);
    lblURL->setText(station ? station->URL : FFreeURL);
    const bool initCommand = station && WithInitCommand && !station->CMD.isEmpty();
    if (lblURL->text().isEmpty() && !initCommand)
        return;
    if (initCommand) {
        // Set before the delay, not by StartProbe alone, so that a second Connect is refused while
        // the init command and the timer are still pending.
        FProbing = true;
        RunInitCommand(station->CMD);
        DelayedConnectTimer->start();
    } else
        StartProbe();
}

// The address is taken from lblURL, so the label must be filled before this runs, also when it
// comes from the delay timer.
void TMainForm::StartProbe()
{
    if (lblURL->text().isEmpty())
        return;
    if (!FProbe)
        FProbe = new THttpStreamCheckType(this);
    FProbe->Cancel();
    FProbing = true;
    // The callbacks are in place before Check starts, so no report of the new probe can miss them.
    // An existing probe is cancelled and used again.
    FProbe->OnLocating = [this](THttpStreamCheckType *) { SetStatusKey("StreamTypeQueryLocating"); };
    FProbe->OnConnecting = [this](THttpStreamCheckType *) { SetStatusKey("StreamTypeQueryConnecting"); };
    FProbe->OnConnected = [this](THttpStreamCheckType *) { SetStatusKey("StreamTypeQueryConnected"); };
    FProbe->OnChecked = [this](THttpStreamCheckType *) { ProbeChecked(); };
    FProbe->Check(lblURL->text());
}

// The result is handled from a timer, after the probe's own callback has returned, because the
// handler may start the probe again or discard it.
void TMainForm::ProbeChecked()
{
    StreamTypeQueryCheckedTimer->start();
}

// Brings everything back to idle from any stage and may be called when already idle. FSource is
// deleted at once, so a caller up the stack has to test it again before using it.
void TMainForm::Disconnect()
{
    if (FProbe) {
        FProbe->Cancel();
        // Deletion waits for the event loop, since a call of the probe may still be running.
        FProbe->deleteLater();
        FProbe = nullptr;
    }
    delete FSource;
    FSource = nullptr;
    StopOutput();
    FFFT->Clear();
    FFTPaintBox->update();
    FLastState = 0;
    SetStatusKey("offline");
    lblStreamURL->clear();
    lblStreamTitle->clear();
    lblBitrate->hide();
    lblBitrate->clear();
    FTitles.clear();
    FLastTitle.clear();
    PreparePlayGauge->hide();
    ShowNetImage(0);
    FStartStamp = 0;
    // Clears the reconnect flag too, which is why Reconnect has to set it again afterwards.
    FProbing = FPlaying = FReconnectMode = false;
    StopLink();
    FDecodeFill = 0;
    FBlockLength = 0;
    FBlockTimeMs = 0;
    FLiveBuffer.clear();
    for (QTimer *t : {ReconnectTimer, DelayedConnectTimer, StreamTimer, StreamTypeQueryCheckedTimer})
        t->stop();
    MnuSoundcardItem->setEnabled(true);
    kls::setProcessPriorityClass(kls::PriorityClass::Normal);
}

// Connect refuses to run in reconnect mode, so the flag is down during that call and raised after
// it. The probe's result handler then reads it: a failed probe starts another countdown, a created
// source ends the mode.
void TMainForm::Reconnect()
{
    FReconnectMode = true;
    Disconnect();
    FReconnectMode = false;
    Connect(true);
    FReconnectMode = true;
}

void TMainForm::RunInitCommand(const QString &Command)
{
    // Split by our own rules and started without a shell: the setting names
    // one program and its arguments, nothing else.
    QStringList parts = SplitCommandLine(Command);
    if (parts.isEmpty())
        return;
    QString program = parts.takeFirst();
    // A relative path with a slash, such as tools/start, is taken from the program folder. A bare
    // name such as start is left for the usual search of the system's path.
    if (QFileInfo(program).isRelative() && program.contains(QLatin1Char('/')))
        program = QDir(ProgramFolder()).absoluteFilePath(program);
    // The command runs in its program's own folder, or in the program folder when only a bare name
    // was given.
    const QString folder =
        program.contains(QLatin1Char('/')) ? QFileInfo(program).absolutePath() : ProgramFolder();
    // Only a command that really started is given this pause, which holds up the window's thread.
    if (QProcess::startDetached(program, parts, folder))
        kls::clock().sleep(1000);
}

void TMainForm::ReturnToIdle(const char *Key)
{
    // Disconnect comes first because it sets the offline status, which would otherwise replace the
    // error text.
    Disconnect();
    ShowError(Key);
}

// Turns the probe's result into a source and starts the stream timer, or probes again with a
// playlist entry, or gives up. Except where it returns early, the probe is discarded at the end.
void TMainForm::StreamTypeQueryCheckedTimerTimer()
{
    StreamTypeQueryCheckedTimer->stop();
    if (!FProbe)
        return;
    if (FProbe->StreamURLs.isEmpty()) {
        // Nothing to play (an empty playlist): back to idle rather than
        // leaving the window probing until the user disconnects.
        ReturnToIdle("NoStreamFound");
        return;
    }
    bool created = false;
    bool direct = FProbe->StreamRunning;
    switch (FProbe->StreamType) {
    case stInvalid:
        ShowError(FReconnectMode ? "ConnectionReconnecting" : "ConnectionFailed");
        break;
    case stUnknown:
    case stASX: {
        // An unknown type is still tried as a Windows Media stream.
        const bool unknown = FProbe->StreamType == stUnknown;
        if (unknown)
            ShowError("StreamTypeUnknown");
        else
            SetStatusKey("StreamTypeASXFound");
        FSource = new TKlarisonicStreamerASX(this);
        // An unknown type is opened directly whatever the probe says; a recognised one follows
        // StreamRunning.
        direct = unknown || FProbe->StreamRunning;
        created = true;
        break;
    }
    case stShoutCast:
    case stIceCast: {
        SetStatusKey(FProbe->StreamType == stShoutCast ? "StreamTypeShoutCastFound" : "StreamTypeIceCastFound");
        auto *source = new TKlarisonicStreamerShoutCast(this);
        source->SetICEcast(FProbe->StreamType == stIceCast);
        source->ReceiveOnTick = true;
        FSource = source;
        created = true;
        break;
    }
    case stM3U: {
        int index = 0;
        // A single entry is taken without asking. The dialog runs its own event loop, so timers
        // and messages go on and may call Disconnect meanwhile.
        if (FProbe->StreamURLs.size() >= 2) {
            TSelectStreamURLForm choice(this);
            choice.adjustSize();
            const QPoint at = coboxURL->mapToGlobal(QPoint(0, 0));
            choice.move(at.x(), at.y() - choice.height());
            index = choice.Select(FTxr, FProbe->StreamURLs, FProbe->StreamURLTitles);
        }
        if (!FProbe)
            return; // disconnected while the choice was open
        if (index < 0) {
            ReturnToIdle("StreamChoiceCancelled");
            return;
        }
        // The station keeps its own address on show: the settings file
        // names the playlist, not the entry chosen from it.
        FProbe->Check(FProbe->StreamURLs[index]);
        return;
    }
    }
    if (created) {
        // FProbing stays set, so Connect is still refused while the source is buffering and
        // FPlaying is not yet true.
        FReconnectMode = false;
        ShowNetImage(5);
        FSource->Open(FProbe->StreamURLs.first(), direct);
        StreamTimer->start();
        MnuSoundcardItem->setEnabled(false);
        kls::setProcessPriorityClass(kls::PriorityClass::High);
    } else {
        ShowNetImage(0);
        FProbing = FPlaying = false;
        // While reconnecting, a failure starts the countdown again; a first attempt that fails
        // just leaves the window idle.
        if (FReconnectMode) {
            FReconnectCount = 0;
            ReconnectTimer->start();
        }
    }
    FProbe->Cancel();
    FProbe->deleteLater();
    FProbe = nullptr;
}

// Does nothing when the output already runs. The format and sizes are set before the device is
// opened.
void TMainForm::StartOutput()
{
    if (FOutput->Start() || !FSource)
        return;
    const int rate = FSource->GetFrequency(), channels = FSource->GetChannels();
    FOutput->SetBitsPerSample(16);
    FOutput->SetFrequency(rate);
    FOutput->SetChannels(channels);
    // Counted in bytes of 16-bit samples, the buffer holds 6 seconds and the start limit is 3. For
    // stereo at 44100 Hz that is 1058400 and 529200 bytes at 176400 bytes a second.
    FOutput->SetBufferSize(channels * 12 * rate);
    FOutput->SetPreProcessLimit(channels * 6 * rate);
    FOutput->SetOpen(true);
    FOutput->SetStart(true);
}

void TMainForm::StopOutput()
{
    if (!FOutput)
        return;
    FOutput->SetStart(false);
    FOutput->SetOpen(false);
}

// One tick receives data, follows the state, then handles titles and audio before the spectrum and
// the link, which both use the block just decoded.
void TMainForm::StreamTimerTimer()
{
    if (!FSource)
        return;
    FSource->Receive();
    const int64_t now = NowUnixSeconds();
    const uint8_t state = FSource->State();
    if (state != FLastState)
        HandleNewState(state, now);
    if (state >= ssStartBuffering && state <= ssPlaying && FStartStamp)
        UpdateGauge(state, now);
    bool blockDone = false;
    if ((state == ssStopBuffering || state == ssPlaying) && FPlaying)
        HandleTitlesAndAudio(now, blockDone);
    // Handling titles and audio may have ended the connection, and everything below needs the
    // source.
    if (!FSource)
        return;
    UpdateSpectrum();
    if (FFeed.Active()) {
        if (!FFeed.Tick(*FSource, *FLink))
            StopLink();
        else if (FFeed.WantsLive())
            SendLivePipe();
    }
    // A tick that completed a block has just shown that audio arrives, so the silence check can be
    // skipped.
    if (!blockDone)
        Watchdog();
}

void TMainForm::HandleNewState(uint8_t State, int64_t Now)
{
    // Indexed by state. The null entries set no status text here; the playing text comes from
    // UpdateGauge.
    static const char *const keys[10] = {"offline",  "online",  "locating",    "connecting", "startbuffering",
                                         "stopbuffering", nullptr, nullptr, "endofstream", "error"};
    FLastState = State;
    if (State == ssPlaying) {
        FPlaying = true;
        // A stamp set when buffering began is kept, so the gauge counts from there and not from
        // the first playing state.
        if (!FStartStamp)
            FStartStamp = Now;
        QString title;
        FSource->GetTitle(title);
        if (!title.isEmpty())
            lblTitle->setText(title);
        lblStreamURL->setText(FSource->StreamURL.isEmpty()
                                  ? QString()
                                  : FSource->StreamTypeName + QStringLiteral(" Stream = ") + FSource->StreamURL);
        // Done on entering the playing state, as the time constants depend on the source's sample
        // rate.
        ResetAutoVolume();
        return;
    }
    if (State < 10 && keys[State])
        SetStatusKey(keys[State]);
    if ((State == ssOffline || State == ssEndOfStream || State == ssError) && FPlaying) {
        // The stream has ended: its last audio, less than a block, is played
        // too, and a card still waiting for its start buffer starts.
        bool done = false;
        if (FDecodeFill > 0)
            CompleteBlock(done);
        if (FOutput->Start())
            FOutput->Flush();
    }
    // Only the first buffering of a connection stops the output and sets the stamp; later ones let
    // the card play on.
    if (State == ssStartBuffering && !FStartStamp) {
        FStartStamp = Now;
        StopOutput();
        ShowNetImage(5);
    }
}

// Progress follows the card when it is in use or should be. Otherwise it is counted from the time
// since FStartStamp.
void TMainForm::UpdateGauge(uint8_t State, int64_t Now)
{
    bool done;
    int progress = 0;
    // The card's progress while it plays, also silent with the sound off.
    if (FSoundOn || FOutput->Start()) {
        done = FOutput->Start() && FOutput->GetByteCount() > 0;
        if (!done) {
            const int limit = std::max(1, FOutput->GetPreProcessLimit());
            // The share of the start limit already queued, averaged below with the source's own
            // buffer. With 132300 of 529200 bytes queued the card is at 25, and with the source at
            // 75 the gauge shows 50.
            const int device = int(std::lrint((1.0 - double(limit - FOutput->GetPreProcess()) / limit) * 100.0));
            progress = std::clamp((FSource->GetBufferPercent() + (FOutput->Start() ? device : 0)) / 2, 0, 100);
        }
    } else {
        // Stamps are whole seconds: after 2 the gauge shows 67, after 3 it shows 100, and from 4
        // on the stream counts as playing.
        done = Now - FStartStamp > 3;
        if (!done)
            progress = std::min(100, int(std::lrint((Now - FStartStamp) / 3.0 * 100.0)));
    }
    if (done) {
        PreparePlayGauge->hide();
        SetStatus(Text("playing") + QLatin1Char(' ') + UnixSecondsToTimeText(Now));
        const int bitrate = FSource->GetBitrate(), rate = FSource->GetFrequency();
        // The label is rewritten only when a value changed or it was hidden, not on every tick.
        if (bitrate != FShownBitrate || rate != FShownRate || lblBitrate->isHidden()) {
            FShownBitrate = bitrate;
            FShownRate = rate;
            lblBitrate->setText(QString::number(bitrate) + QStringLiteral(" kbps       ") + QString::number(rate) +
                                QStringLiteral(" Hz"));
            lblBitrate->show();
        }
    } else {
        PreparePlayGauge->setValue(progress);
        PreparePlayGauge->show();
        if (State != ssStartBuffering)
            SetStatus(Text("startplaying") + QStringLiteral("..."));
        lblBitrate->hide();
    }
}

void TMainForm::HandleTitlesAndAudio(int64_t Now, bool &BlockDone)
{
    if (FSource->StreamTitle != FLastTitle) {
        FLastTitle = FSource->StreamTitle;
        FTitles.emplace_back(FLastTitle, Now);
    }
    // Looks for a peer at most once a second, and only while no link is active.
    if (Now != FLastPeerSecond && !FFeed.Active()) {
        FLastPeerSecond = Now;
        CheckLinkPeer();
        if (!FSource)
            return;
    }
    if (!FTitles.empty()) {
        // A title shows once the audio queued when it arrived has been heard.
        const int rate = std::max(1, FSource->GetFrequency());
        const bool started = FOutput->Start();
        // The queued bytes are turned into seconds at 4 bytes per stereo frame: 529200 bytes at
        // 44100 Hz hold a title back for 3 seconds. At most one title is taken per tick, and
        // without a running card it shows at once.
        if (!started || Now >= FTitles.front().second + FOutput->GetPreProcess() / (int64_t(rate) * 4)) {
            lblStreamTitle->setText(FTitles.front().first);
            FTitles.pop_front();
        }
    }
    // With the link, one frame per tick, as its pacing counts; without it a
    // tick that came late takes every frame that is due (a read gives at
    // most one, and none ahead of real time).
    const int reads = FFeed.Active() ? 1 : MaxReadsPerTick;
    // Two empty reads in a row end the loop. A single one does not, as a title block may stand
    // before a frame.
    for (int read = 0, idle = 0; read < reads && idle < 2 && FSource; ++read) {
        const int n = FSource->ReadPCM(FDecode.data() + FDecodeFill, int(FDecode.size()) - FDecodeFill);
        idle = n >= 1 ? 0 : idle + 1; // a title block gives none, the frame after it may be due
        if (n >= 1) {
            int16_t *fresh = FDecode.data() + FDecodeFill;
            // The volume is applied before the samples go to the link and into the block, so both
            // get the same audio.
            if (MnuAutoVolume->isChecked())
                ApplyAutoVolume(fresh, n);
            if (FFeed.Active() && FFeed.WantsPcm())
                FFeed.QueuePcm(fresh, n);
            FDecodeFill += n;
        }
        // Completing the block sets the fill back to 0, so the next read starts at the front of
        // FDecode again.
        if (FDecodeFill >= BlockSamples)
            CompleteBlock(BlockDone);
    }
}

// Records the block's length and time, from which SendLivePipe and UpdateSpectrum work out the
// current position when the sound is off. FDecode is not cleared, so its samples stay readable
// until new reads overwrite them.
void TMainForm::CompleteBlock(bool &BlockDone)
{
    BlockDone = true;
    FBlockTimeMs = QDateTime::currentMSecsSinceEpoch();
    FBlockLength = FDecodeFill;
    ShowNetImage(-1);
    if (FSoundOn) {
        // The card is opened only once a whole block is ready. This also starts it again after
        // Watchdog has stopped it.
        StartOutput();
        FOutput->Write(FDecode.data(), FDecodeFill * 2); // a block the device refuses is dropped
    }
    FDecodeFill = 0;
}

// Measures the seconds since data last came. From 15 the card is stopped and the picture blinks;
// from 30 the reconnect countdown starts, unless it is already running.
void TMainForm::Watchdog()
{
    const double x = (kls::clock().now() - FSource->LastDataTime) / 1000.0;
    if (x >= 15) {
        // Each second shows picture 5 in its first half and 0 in its second: 16.2 gives 5, 16.7
        // gives 0.
        ShowNetImage(x - std::floor(x) >= 0.5 ? 0 : 5);
        StopOutput();
    }
    if (x >= 30 && !ReconnectTimer->isActive()) {
        FReconnectCount = 0;
        ReconnectTimer->start();
    }
}

void TMainForm::ReconnectTimerTimer()
{
    ShowNetImage(FReconnectCount % 2 ? 5 : 0);
    // Ticks 1 to 30 only blink the picture; the 31st reconnects.
    if (++FReconnectCount > 30) {
        FReconnectCount = 0;
        ReconnectTimer->stop();
        Reconnect();
    }
}

void TMainForm::DelayedConnectTimerTimer()
{
    DelayedConnectTimer->stop();
    StartProbe();
}

// Both channels start from a middle level, with the time constants expressed in samples. At 44100
// Hz they are 147000, 1470 and 1470; that rate is also assumed when the source gives none.
void TMainForm::ResetAutoVolume()
{
    const double r = FSource && FSource->GetFrequency() > 0 ? FSource->GetFrequency() : 44100;
    for (TAutoVolume &v : FVolume) {
        v = {16383.5, r * 10 / 3, 16383.5, r * 0.1 / 3, 0, r / 30};
        // The reciprocals are kept so that ApplyAutoVolume can multiply for each sample instead of
        // dividing.
        v.r2 = 1 / (v.a2 + 1);
        v.r3 = 1 / (v.a3 + 1);
        v.r4 = 1 / (v.a4 + 1);
    }
}

// Changes the samples in place and carries the state in FVolume from one call to the next, so
// batches must come in playing order. Count is in samples, not frames; stereo is interleaved with
// left first.
void TMainForm::ApplyAutoVolume(int16_t *Samples, int Count)
{
    // Above 90 % of full scale the output bends towards full scale without
    // reaching it: what the high-pass adds to a peak is never clipped.
    constexpr double Knee = 29491.0, Ceiling = 32766.0;
    const auto soften = [](double y) {
        const double a = std::abs(y);
        // Up to the knee a value passes unchanged. Above it tanh flattens the curve: 32766 lies
        // one full width of 3275 above the knee and becomes about 31985.
        return a <= Knee ? y : std::copysign(Knee + (Ceiling - Knee) * std::tanh((a - Knee) / (Ceiling - Knee)), y);
    };
    const auto step = [&soften, Ceiling](TAutoVolume &v, int16_t &Sample) {
        const double x = Sample;
        const double a = std::abs(x);
        // The envelope jumps to a higher peak at once but falls slowly, as an average weighted by
        // a2.
        v.e = a > v.e ? a : (a + v.e * v.a2) * v.r2;
        // The floor of 327 rules out a division by zero and holds the gain to about 85, so near
        // silence is not raised without limit.
        v.s = std::max(327.0, (v.s * v.a3 + v.e) * v.r3);
        // The smoothed level lags a sudden loud passage; the envelope, which
        // follows a peak at once, bounds the gain meanwhile, so no sample is
        // raised beyond 85 % of full scale.
        const double y = x * 27851.95 / std::max(v.s, v.e);
        // A running mean of the output. Subtracting it below removes a constant offset and very
        // low frequencies.
        v.h = (v.a4 * v.h + y) * v.r4;
        Sample = int16_t(std::lrint(std::clamp(soften(y - v.h), -Ceiling, Ceiling)));
    };
    // Each channel's state stays in registers for the whole batch, and the
    // two channels' chains, which do not depend on each other, run side by
    // side.
    TAutoVolume left = FVolume[0];
    if (FSource && FSource->GetChannels() >= 2) {
        TAutoVolume right = FVolume[1];
        int i = 0;
        for (; i + 1 < Count; i += 2) {
            step(left, Samples[i]);
            step(right, Samples[i + 1]);
        }
        // An odd last sample belongs to the left channel.
        if (i < Count)
            step(left, Samples[i]);
        FVolume[1] = right;
    } else {
        for (int i = 0; i < Count; ++i)
            step(left, Samples[i]);
    }
    FVolume[0] = left;
}

void TMainForm::UpdateSpectrum()
{
    // No analysis is made for a window that is hidden, minimised, maximised or full screen.
    if (!isVisible() || isMinimized() || windowState() != Qt::WindowNoState)
        return;
    // Analysed only when a picture is due; the levels fall as far as one
    // analysis a tick would have let them.
    const int64_t now = kls::clock().now();
    // The second condition lets a picture through if the clock has gone backwards; the step count
    // is then held at 1.
    if (now - FSpectrumMs < SpectrumPaintMs && now >= FSpectrumMs)
        return;
    // The time passed is rounded to whole ticks: with a tick of 20 ms, 50 ms count as 3 steps.
    const int steps = int(std::clamp<int64_t>((now - FSpectrumMs + StreamTickMs / 2) / StreamTickMs, 1, 100));
    FSpectrumMs = now;
    if (FSoundOn)
        FFFT->AnalyseOutput(FOutput, steps);
    else if (FBlockLength > 0 && FSource) {
        const double seconds = (QDateTime::currentMSecsSinceEpoch() - FBlockTimeMs) / 1000.0;
        const double a = double(FSource->GetFrequency()) * FSource->GetChannels() * seconds;
        // The position is the number of samples due since the block was completed, and 1024 must
        // still follow it. For stereo at 44100 Hz, 0.05 seconds give 4410, which fits a block of
        // 10000.
        if (FBlockLength - 1024 > a) {
            // Clearing the lowest bit makes the index even, so a stereo analysis begins with a
            // left sample.
            const int start = int(std::lrint(a)) & ~1;
            FFFT->AnalysePcm(FDecode.data(), FSource->GetChannels() >= 2, start, steps);
        }
    }
    RepaintSpectrum();
}

int TMainForm::StationIndexForIni()
{
    return FParams.RemoteMode ? FRemoteStation : ReadCurrentStation(*FIni);
}

// In milliseconds, or -1 when the file cannot be read, which the observer takes as no change.
qint64 TMainForm::IniFileTime() const
{
    // The file's own time stamp, read once a second: no time zone involved.
    struct stat st {};
    if (::stat(QFile::encodeName(FIniPath).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

void TMainForm::ObserveIniFileChangeTimerTimer()
{
    const qint64 time = IniFileTime();
    if (time < 0)
        return;
    // Any difference counts, not just a later time, so an older copy put back in place is noticed
    // too.
    if (time == FIniTime)
        return;
    FIniTime = time;
    FIni = OpenStreamerSettings(FIniPath, FParams.RemoteMode);
    const int index = StationIndexForIni();
    // A reconnect is prepared only if the stored address differs from the one on show; other
    // changes just reload the settings.
    if (index >= 0 && ReadStoredStation(*FIni, index).URL != lblURL->text())
        ReConnectAfterIniFileChangedTimer->start();
}

void TMainForm::ReConnectAfterIniFileChangedTimerTimer()
{
    ReConnectAfterIniFileChangedTimer->stop();
    // The index and address are read again, since the settings may have been reloaded after the
    // timer was started.
    const int index = StationIndexForIni();
    if (index < 0)
        return;
    const QString url = ReadStoredStation(*FIni, index).URL;
    const int selected = SelectedStation();
    if (selected < 0 || url.isEmpty())
        return;
    Disconnect();
    // Stored before Connect, which fills the labels from the station. The init command is not run
    // for this kind of reconnect.
    FStations[selected].URL = url;
    lblTitle->setText(FStations[selected].Name);
    lblURL->setText(url);
    Connect(false);
}
