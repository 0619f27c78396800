// Recording into the current document or a recorder file, level monitoring,
// the automatic stop and the level meters of the main window. The recording
// session's engine records, splits and ends the take and monitors the level
// on a thread of its own (with the recorder filters and the play-through
// device); this file asks the questions, makes the document or the recorder
// file ready, hands the take over and shows what the engine hands back
// (meters, displays, the waveform monitor, the automatic stop).
#include "mainwindow/forms/KlsMain.h"
#include "mainwindow/forms/KlsRecordMonitor.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsRecordPump.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsStreamerLink.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsTransport.h"

#include "devices/core/AudioMixer.h"
#include "devices/core/WavIOFactory.h"
#include "devices/core/WavInp.h"
#include "devices/core/WavOut.h"
#include "devices/core/WavType.h"
#include "devices/forms/KlsTimer.h"
#include "editor/forms/WavEditor.h"
#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/forms/framework/KlsFilter.h"
#include "filters/forms/framework/KlsFilterProcessBlock.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsShutdownComputer.h"
#include "foundation/forms/controls/VclxAudioLevelVolumePanel.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/ChkMsgBox.h"
#include "mainwindow/forms/KlsCDPlayer.h"
#include "mainwindow/forms/KlsMainDisplays.h"
#include "mainwindow/forms/KlsMainSupport.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/WavSaveKls.h"
#include "wavedata/core/formats/WavSaveKlsAdPcm.h"
#include "wavedata/core/formats/WavSaveMP3.h"
#include "wavedata/core/formats/WavSaveRiff.h"
#include "wavedata/core/store/WavTmp.h"
#include "wavedata/core/uac/WavSaveKlsUAC.h"

#include <QAction>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int ShutdownAfterStop = 12345678;

} // namespace

void TMainForm::BindRecordHandlers()
{
    RecordProcTimer = new TTimer(this);
    RecordProcTimer->setObjectName(QStringLiteral("RecordProcTimer"));
    RecordProcTimer->setInterval(20);
    connect(RecordProcTimer, &QTimer::timeout, this, &TMainForm::RecordProcTimerTimer);
    connect(RecordingSession, &TRecordingSession::pumpStopped, this, &TMainForm::RecordPumpStopped,
            Qt::QueuedConnection);
    VolumeLevelProcTimer = new TTimer(this);
    VolumeLevelProcTimer->setObjectName(QStringLiteral("VolumeLevelProcTimer"));
    VolumeLevelProcTimer->setInterval(20);
    connect(VolumeLevelProcTimer, &QTimer::timeout, this, &TMainForm::VolumeLevelProcTimerTimer);
    // A name of the settings is a filter's display name, or else the id
    // itself (a real-time plug-in's short name).
    RecordingSession->MakeFilter = [](const QString &Name, int Rate, bool Stereo) -> TRealTimeProcessor * {
        const QString id = FilterIdByName(Name);
        return TRealTimeFilterProcessor::Create(id.isEmpty() ? Name : id, Rate, Stereo).release();
    };
    RecordingSession->OnNextFile = [this]() -> TWavSave * {
        return CreateRecorderFile(false, false) ? RecordingSession->Saver : nullptr;
    };
    BtnRecord->OnClick = [this](QObject *) { BtnRecordClick(); };
    BtnRecordLevel->OnClick = [this](QObject *) { BtnRecordLevelClick(); };
    for (const char *name : {"MnuRunRecord", "MnuPopupRunRecord"})
        if (QAction *a = Item(QLatin1String(name)))
            connect(a, &QAction::triggered, this, [this] { MnuRunRecordClick(); });
    if (QAction *a = Item(QStringLiteral("MnuRunRecordLevel")))
        connect(a, &QAction::triggered, this, [this] { MnuRunRecordLevelClick(); });
}

void TMainForm::ResetRecorderSettings()
{
    RecordingSession->FileType = Cfg.FileType;
    RecordingSession->FormatType = Cfg.FileFormat;
    RecordingSession->NameTemplate.clear();
    RecordingSession->Bitrate = 0;
    RecordingSession->Rate = Cfg.Frequency;
    RecordingSession->Bits = Cfg.Bits;
    RecordingSession->Stereo = Cfg.Stereo;
    RecordingSession->StartedByRemote = false;
    RecordingSession->StartedByTimer = false;
    RecordingSession->TakeFromWallMs = RecordingSession->TakeUntilWallMs = 0;
    RecordingSession->StreamerCfg.reset();
}

// ---------------------------------------------------------------------------
// Record button and Run menu

void TMainForm::MnuRunRecordClick()
{
    CommandLinePlay = false;
    if (RecordingSession->Recording())
        return;
    BtnRecordClick(TRecordAsk::RunMenu);
}

void TMainForm::MnuRunRecordLevelClick()
{
    CommandLinePlay = false;
    SetLevelMonitoring(!LevelMonitoring);
}

void TMainForm::BtnRecordClick(TRecordAsk Ask)
{
    // A click stops the session's recording or starts one, whatever the
    // button showed; the button follows.
    if (RecordingSession->Recording()) {
        StopRecording();
        return;
    }
    BtnRecord->SetDown(true);
    auto giveUp = [this] { BtnRecord->SetDown(false); };
    // Straight into a file: out of edit mode (false when an editor stays
    // open) and a new document without an editor.
    auto prepareFile = [this] {
        if (EditMode) {
            SetEditMode(false);
            if (CurrentEditor())
                return false;
        }
        NewDocument(false);
        return true;
    };
    StopAll();
    // Into a file: the editors close and the new document comes before any
    // dialog.
    const bool stream = Ask == TRecordAsk::Stream;
    const bool startDialog = Cfg.RecorderEnterFileName || Ask != TRecordAsk::Button;
    const bool intoFile = Cfg.FileType > TWavFileType::None;
    if (intoFile && !prepareFile()) {
        giveUp();
        return;
    }
    // A stream recording asks for the address first.
    bool ask = true;
    QString streamAddress;
    if (stream) {
        if (!RunRecorderStartStreamDialog(streamAddress)) {
            giveUp();
            return;
        }
        ask = false;
    }
    // The start dialog when the settings want it or the Run menu asked; without
    // it the recording asks its own question below.
    if (startDialog) {
        if (!RunRecorderStartDialog()) {
            giveUp();
            return;
        }
        ask = false;
    }
    // A recording into a file (as the dialogs left the settings) must not
    // land in an editor's document.
    if (!intoFile && Cfg.FileType > TWavFileType::None && !prepareFile()) {
        giveUp();
        return;
    }
    if (!EditMode && !NewFileMode)
        BtnNewClick();
    if (!EditMode && !NewFileMode) {
        giveUp();
        return;
    }
    if (Cfg.FileType == TWavFileType::None && Cfg.RecorderWaveFormDisplay) {
        TWavEditor *editor = CurrentEditor();
        if (!editor || Documents->ActiveWav().NumSamples > 0) {
            BtnNewClick();
            if (!CurrentEditor()) {
                SetEditMode(true);
            }
        }
    }
    ResetRecorderSettings();
    if (stream) {
        // Shown, kept open after the recording and under the user's hand.
        auto cfg = std::make_unique<TKlsStreamerCfg>();
        cfg->URL = streamAddress;
        RecordingSession->StreamerCfg = std::move(cfg);
    }
    StartRecording(0, ask);
}

// ---------------------------------------------------------------------------
// Start and stop

bool TMainForm::CreateRecorderFile(bool AskCreate, bool AskOverwrite)
{
    TWav &wav = Documents->ActiveWav();
    // The rate that is recorded: the recorder's own when it has one.
    const bool ownFormat = RecordingSession->Rate > 0;
    const int rate = ownFormat ? RecordingSession->Rate : Cfg.Frequency;
    const int bits = ownFormat ? RecordingSession->Bits : Cfg.Bits;
    const bool stereo = ownFormat ? RecordingSession->Stereo : Cfg.Stereo;
    if (RecordingSession->FileType == TWavFileType::MP3 && rate < 32000) {
        kls::messageBox(QString::number(rate) + QStringLiteral(" Hz\n") + Text(QStringLiteral("ErrInvalidFrequencyMP3Enc")),
                        Text(QStringLiteral("Error")), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        return false;
    }
    QString name;
    MakeOutputFileName(Documents->Active(), true, RecordingSession->FileType, name, &Cfg, RecordingSession->NameTemplate);
    const bool quiet = RemoteCommandActive || TimerRecordingActive;
    bool refused = false;
    if (AskOverwrite && !quiet && QFileInfo::exists(name)) {
        bool checked = false;
        const int answer = MessageBoxWithCheck(
            this,
            QLatin1Char('"') + name + QStringLiteral("\" ") + Text(QStringLiteral("AlreadyExist")) + QStringLiteral(".\n\n")
                + Text(QStringLiteral("overwrite")) + QStringLiteral(" ?"),
            Text(QStringLiteral("Recording")), BoxYesNo | BoxIconQuestion, Text(QStringLiteral("DontShowThisMsgAgain")),
            checked);
        if (checked) {
            Cfg.QueryOverwrite = false;
            WriteCfg(Cfg);
        }
        if (answer != int(kls::MsgResult::Yes)) {
            refused = true;
            AskCreate = false; // one No is enough
        }
    }
    if (AskCreate && !quiet) {
        bool checked = false;
        const int answer = MessageBoxWithCheck(
            this, Text(QStringLiteral("CreateRecorderFile")) + QStringLiteral("\n\n") + name + QStringLiteral(" ?"),
            Text(QStringLiteral("Recording")), BoxYesNo | BoxIconQuestion, Text(QStringLiteral("DontShowThisMsgAgain")),
            checked);
        if (checked) {
            Cfg.QueryRecord = false;
            WriteCfg(Cfg);
        }
        if (answer != int(kls::MsgResult::Yes))
            refused = true;
    }
    if (refused)
        return false;
    wav.FileName = name;

    TWavSave *saver = nullptr;
    switch (RecordingSession->FileType) {
    case TWavFileType::Riff: saver = new TWavSaveRiffPcm(this); break;
    case TWavFileType::Kls:
        if (RecordingSession->FormatType == TWavFileFormat::ADPCM)
            saver = new TWavSaveKlsAdPcm(this);
        else if (RecordingSession->FormatType == TWavFileFormat::UAC)
            saver = new TWavSaveKlsUAC(this);
        else
            saver = new TWavSaveKlsPcm(this);
        break;
    case TWavFileType::MP3: {
        auto *mp3 = new TWavSaveMP3(this);
        const TCfgMP3Encoder &m = Cfg.MP3Encoder;
        mp3->ApplySettings(m);
        mp3->SetBitrate(stereo ? m.kbps : m.kbps / 2);
        // The best quality costs more time than a live take can give.
        if (mp3->Quality() == TWavSaveMP3Quality::mp3BestQuality)
            mp3->SetQuality(TWavSaveMP3Quality::mp3HighQuality);
        if (ownFormat && RecordingSession->Bitrate > 0) {
            mp3->SetBitrate(RecordingSession->Bitrate);
            mp3->SetVBR(false);
        }
        saver = mp3;
        break;
    }
    default:
        // The enabled codec plug-in serving this file type; none makes no saver.
        if (IsPluginFileType(RecordingSession->FileType))
            saver = CreateWaveSaver(this, RecordingSession->FileType, RecordingSession->FormatType, false, Cfg, nullptr,
                                    nullptr);
        break;
    }
    if (!saver)
        return false;
    wav.FileType = RecordingSession->FileType;
    wav.FileFormat = RecordingSession->FormatType;
    wav.Frequency = rate;
    wav.BitsPerSample = bits;
    wav.Stereo = stereo;
    saver->SetFrequency(rate);
    saver->SetStereo(stereo);
    saver->SetBitsPerSample(bits);
    delete RecordingSession->Saver;
    RecordingSession->Saver = saver;
    return saver->Open(name);
}

void TMainForm::StartRecording(qint64 StartMs, bool Ask)
{
    // A stream recording without its link would hold only the fill for the
    // stream's silence: it does not start, before anything is made or changed.
    if (RecordingSession->StreamerCfg) {
        if (const QString fault = klsstreamer::LinkFault(StreamerLinkId()); !fault.isEmpty()) {
            kls::messageBox(Text(QStringLiteral("ErrStreamerLink")) + QStringLiteral("\n\n") + fault,
                            Text(QStringLiteral("Error")), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
            BtnRecord->SetDown(false);
            StopRecording();
            UpdateStatusBar();
            return;
        }
    }
    StopAll();
    // The level wizard would take the input over.
    if (Mixer)
        Mixer->SetAllowWizard(false);
    // The step wizard keeps the windows it found for its own close.
    if (!StepWizard) {
        SaveDisplayWindows();
        DisplaysOffForRecording = true;
    }
    CloseToolWindowsForRecording();
    SwitchOffRacks();
    TWav &wav = Documents->ActiveWav();
    // The input runs while the questions below wait for the user: a sound
    // server gives a new stream its first audio only after a while, and the
    // take begins the moment the user says go.
    if (!RecordingSession->StreamerCfg) {
        int rate = 0, bits = 16;
        bool stereo = true;
        RecordFormat(rate, bits, stereo);
        RecordingSession->ArmInput(RecordInputFormat(rate, bits, stereo));
    }
    bool goOn = true;
    delete RecordingSession->Saver;
    RecordingSession->Saver = nullptr;
    if (StartMs >= 1) {
        // The recording continues into the current document from StartMs.
    } else if (RecordingSession->FileType == TWavFileType::None || EditMode) {
        if (Ask && Cfg.QueryRecord && StartMs == 0) {
            bool checked = false;
            const int answer = MessageBoxWithCheck(this, Text(QStringLiteral("PressOkWhenReadyForRecording")),
                                                   Text(QStringLiteral("Recording")), BoxOkCancel | BoxIconInformation,
                                                   Text(QStringLiteral("DontShowThisMsgAgain")), checked);
            if (answer == int(kls::MsgResult::Cancel)) {
                goOn = false;
            } else if (checked) {
                Cfg.QueryRecord = false;
                WriteCfg(Cfg);
            }
        }
        if (goOn) {
            ReopenCurrentStore(nullptr);
            MakeOutputFileName(Documents->Active(), true, RecordingSession->FileType, wav.FileName, &Cfg, RecordingSession->NameTemplate);
        }
    } else {
        goOn = CreateRecorderFile(Ask && Cfg.QueryRecord, Cfg.QueryOverwrite);
    }
    if (!goOn) {
        StopAll();
        BtnRecord->SetDown(false);
        StopRecording();
        UpdateStatusBar();
        return;
    }

    if (RecordingSession->StreamerCfg)
        UseStreamerInput();

    RecordBlocksShown = 0;
    AutoStopTriggered = false;
    SilenceSince = kls::clock().now();
    // A new take carries no tags of the file it replaces; one that goes on
    // in the document keeps the document's own.
    if (StartMs < 1)
        ClearWavTags(wav);
    wav.Modified = wav.Modified || !RecordingSession->Saver;
    if (TWavEditor *editor = CurrentEditor())
        editor->SetPlaying(true);
    NewFileMode = true;
    ResetMeterRate();

    if (RecordingSession->Rate > 0 && !RecordingSession->Saver) {
        wav.Frequency = RecordingSession->Rate;
        wav.Stereo = RecordingSession->Stereo;
        wav.BitsPerSample = RecordingSession->Bits;
    }
    const int channels = wav.Stereo ? 2 : 1;
    const int bytesPerFrame = channels * wav.BitsPerSample / 8;

    Transport->PlayTimeBase = 0;
    Transport->PlayStartMs = Transport->PositionMs = ShownPositionMs = StartMs;
    const int64_t start = std::llrint(double(StartMs) / 1000.0 * wav.Frequency);
    wav.Position = int32_t(start);
    wav.NumSamples = int32_t(start);
    const int32_t splitLength =
        SnapToGrid(int32_t(std::min<int64_t>(int64_t(std::max(1, Cfg.SplitFileSeconds)) * wav.Frequency, INT32_MAX)));

    TRecordTake take;
    take.Tmp = wav.Tmp.get();
    take.Rate = wav.Frequency;
    take.Bits = wav.BitsPerSample;
    take.Stereo = wav.Stereo;
    take.BufferBytes = RecordBufferBytes(wav.Frequency, bytesPerFrame);
    take.DevNr = Cfg.RecorderDevice;
    take.Start = start;
    take.SplitFiles = Cfg.SplitFiles;
    take.SplitLength = splitLength;
    take.MeasureLevel = Cfg.RecorderStop && Cfg.RecorderAutoStop;
    SetRecordFilterNames();
    const bool started = RecordingSession->BeginTake(take);
    if (started)
        Transport->PlayStartMs = StartMs - RecordingSession->TakeLeadMs();

    BtnRecord->SetDown(started);
    BtnStop->setVisible(started);
    BtnRecordLevel->setVisible(!started);
    BtnPause->SetDown(false);
    BtnPause->setVisible(started);
    BtnPlay->setVisible(!started);
    PauseStartMs = -1;
    UpdateControls(true);
    wav.EditorByte = started ? 1 : 0;

    if (started) {
        MnuPrepareVolumeClick(true);
        SetPriority(Cfg.PriorityAudio);
        if (Cfg.RecorderPlaybackLoop)
            RecordingSession->OpenPlayThrough(PlayThroughSetup(), wav.Frequency, channels);
        LastFollowMs = StartMs - 20000;
        LastCursorMs = StartMs;
        if (TWavEditor *editor = CurrentEditor())
            editor->SetDisplayOnly(true);
        if (RecordingSession->Saver && Cfg.RecorderWaveFormDisplay)
            CreateRecordMonitor(StartMs);
        for (TWavEditor *editor : Editors)
            if (editor)
                editor->UpdateControls(false);
        // A paused CD plays on into the recording.
        if (CDPlayerForm)
            CDPlayerForm->ResumeIfPaused();
        RecordProcTimer->Tag = 0;
        RecordProcTimer->start();
    }
    if (started) {
        RecordingSession->Started();
        RecordingSession->RunPump(true);
    }
    ShowRecorderState();
    UpdateStatusBar();
}

void TMainForm::StopRecording()
{
    if (Mixer)
        Mixer->SetAllowWizard(true);
    // From here on the GUI thread takes what the device still holds.
    RecordingSession->HaltPump();
    const bool started = RecordingSession->InputStarted();
    TWav &wav = Documents->ActiveWav();
    if (started) {
        // Whole blocks the device still holds belong to the recording; from
        // the streamer every frame it sent does, the last part block too (a
        // stream's last frames are not followed by more, as a sound card's
        // are), and before that what it had received and not yet sent.
        TWavInpKlsStreamerLink *streamer = RecordingSession->StreamerInput();
        if (streamer)
            streamer->FetchRest([this] { ProcessRecording(); });
        ProcessRecording(streamer != nullptr);
        SetPriority(Cfg.Priority);
        BtnStop->hide();
        BtnRecordLevel->show();
        BtnPlay->show();
        BtnPause->hide();
        BtnPause->SetDown(false);
        UpdateControls(false);
    }
    CloseStreamerInput();
    const bool hadTake = RecordingSession->Pump != nullptr;
    const bool wasOpen = RecordingSession->Input() && RecordingSession->Input()->Open();
    RecordingSession->EndTake();
    const TRecordingSession::TEnded &ended = RecordingSession->Ended;
    if (hadTake) {
        // The recording ends on the time grid, never behind the last frame
        // written; the shown time is rounded to the ms, so the frames of its
        // last half ms are kept.
        const int64_t reached =
            std::llrint(std::ceil((double(Transport->PositionMs) + 0.5) / 1000.0 * std::max(1, wav.Frequency)));
        const int64_t length = std::min<int64_t>(reached, ended.Length);
        wav.NumSamples = SnapToGrid(int32_t(std::clamp<int64_t>(length, 0, INT32_MAX)));
        wav.FileSize = ended.DataSize;
    }
    RecordProcTimer->stop();
    RecordProcTimer->Tag = 0;
    RecordMonitor.reset();
    BtnRecord->SetDown(false);
    wav.Position = 0;
    Transport->PositionMs = 0;
    PauseStartMs = -1;
    wav.EditorByte = 0;

    if (ended.IntoFile) {
        NewFileMode = EditMode = false;
        if (RecordingSession->StartedByRemote || RecordingSession->StartedByTimer) {
            wav.FileName.clear();
            wav.FileSize = 0;
            wav.Position = 0;
            wav.NumSamples = 0;
            Transport->TotalMs = 0;
        } else {
            OpenFileIntoSlot(wav.FileName, false, false, 1.0f);
        }
        wav.Modified = false;
        wav.TagsModified = false;
    } else if (wasOpen) {
        wav.Modified = true;
    }

    RecordingSession->MakeInput(Cfg.DriverMode, this);

    Transport->TotalMs = SampleToTime(wav.NumSamples);
    // The displays closed for the recording open again.
    if (std::exchange(DisplaysOffForRecording, false) && !StepWizard)
        RequestDisplayReopen();
    if (TWavEditor *editor = CurrentEditor()) {
        editor->SetPlaying(false);
        editor->WavChanged();
        editor->ExtendView(0, 0);
        editor->SetDisplayOnly(false);
    }
    FeedMeters(nullptr, 0, true, 0);
    UpdateStatusBar();
    if (started)
        ShowPlaybackMixerAfterInput();
    UpdateControls(true);
    ResetRecorderSettings();
    TimerRecordingActive = false;
    RecordingSession->Stopped();
    ShowRecorderState();
    ReopenRacksAfterRecording();
    FollowInputArm();
}

void TMainForm::RecordingStateChanged()
{
    using TState = TRecordingSession::TState;
    const TState state = RecordingSession->State();
    if (state == TState::Paused) {
        if (PauseStartMs < 0)
            PauseStartMs = Transport->PositionMs;
    } else if (state == TState::Recording && PauseStartMs >= 0 && RecordingSession->Input()) {
        // The recording position goes on from where the pause began.
        Transport->PlayStartMs = PauseStartMs - RecordedInputMs();
        PauseStartMs = -1;
    }
    BtnPause->SetDown(state == TState::Paused);
    ShowRecorderState();
}

void TMainForm::WMStopRecord(qint64 Param2)
{
    StopRecording();
    if (Param2 == ShutdownAfterStop) {
        ShutdownRequested = true;
        // Every window asked from now on closes unasked (the track
        // processor's among them): nobody is there to answer.
        SetComputerShuttingDown(true);
        ShutdownComputer();
    }
}

// ---------------------------------------------------------------------------
// The input made ready ahead of a recording

int TMainForm::RecordBufferBytes(int Rate, int BytesPerFrame) const
{
    return std::clamp(Cfg.RecorderBuffer, 1, 10) * Rate * BytesPerFrame;
}

void TMainForm::RecordFormat(int &Rate, int &Bits, bool &Stereo) const
{
    const TWav &wav = Documents->ActiveWav();
    const bool own = RecordingSession->Rate > 0;
    const bool intoFile = RecordingSession->FileType > TWavFileType::None && !EditMode;
    Rate = own ? RecordingSession->Rate : intoFile ? Cfg.Frequency : wav.Frequency;
    Bits = own ? RecordingSession->Bits : intoFile ? Cfg.Bits : wav.BitsPerSample;
    Stereo = own ? RecordingSession->Stereo : intoFile ? Cfg.Stereo : wav.Stereo;
}

TInputFormat TMainForm::RecordInputFormat(int Rate, int Bits, bool Stereo) const
{
    const int channels = Stereo ? 2 : 1;
    return TInputFormat{Rate, Bits, Stereo, Cfg.RecorderDevice, RecordBufferBytes(Rate, channels * Bits / 8)};
}

void TMainForm::FollowInputArm()
{
    if (!RecordingSession->Input() || RecordingSession->Pump || LevelMonitoring || Closing)
        return;
    // A timer entry from the sound card that starts soon, else the recorder
    // window waiting for its Start.
    bool soundCard = false;
    const qint64 next = RecordingTimer ? RecordingTimer->NextStartMs(soundCard) : 0;
    if (next > 0 && soundCard && next - kls::clock().wallNow() <= ArmLeadMs) {
        const int rate = RecordingTimer->Frequency > 0 ? RecordingTimer->Frequency : Cfg.Frequency;
        RecordingSession->ArmInput(RecordInputFormat(rate, RecordingTimer->BitsPerSample, RecordingTimer->Stereo));
    } else if (RecorderWindow) {
        RecordingSession->ArmInput(RecordInputFormat(Cfg.Frequency, Cfg.Bits, Cfg.Stereo));
    } else {
        RecordingSession->DisarmInput();
    }
    // Only the last seconds are ever taken.
    RecordingSession->DrainArmedInput();
}

// ---------------------------------------------------------------------------
// The pump

void TMainForm::RecordProcTimerTimer()
{
    // The first tick only lets the device begin.
    if (RecordProcTimer->Tag == 0)
        RecordProcTimer->Tag = -1;
    else if (RecordStepDue)
        ProcessRecording();
    RecordStepDue = true;
    if (CurrentEditor())
        FollowRecordingInEditor();
    else if (RecordMonitor)
        RecordMonitor->Follow(Transport->PositionMs, Documents->ActiveWav().FileName);
}

void TMainForm::CreateRecordMonitor(qint64 StartMs)
{
    const TWav &wav = Documents->ActiveWav();
    const QRect area(MdiArea->viewport()->mapToGlobal(QPoint(0, 0)), MdiArea->viewport()->size());
    RecordMonitor.reset();
    RecordMonitor = std::make_unique<TKlsRecordMonitor>(this, area, wav.FileName, wav.Frequency, wav.Stereo, StartMs);
    PlaceEditorBelowRecorder();
}

qint64 TMainForm::RecordedInputMs()
{
    return RecordingSession->InputMs();
}

void TMainForm::ProcessRecording(bool Final)
{
    // A pump without its input has stopped for good and waits for $47B.
    if (!RecordingSession->InputStarted() || !RecordingSession->Pump || !RecordingSession->Pumping())
        return;
    // The engine's thread pumps; the window steps it only on virtual time,
    // and at the stop for the last frames (the thread has ended then).
    const bool step = Final || !RecordingSession->SelfClocked();
    const qint64 p = RecordedInputMs() + Transport->PlayStartMs;
    if (p == Transport->PositionMs && !RecordingSession->Paused() && !Final)
        return;
    TWav &wav = Documents->ActiveWav();
    if (!RecordingSession->Paused()) {
        Transport->PositionMs = Transport->TotalMs = p;
        UpdatePositionDisplay(false);
        ShowRecorderTime(p);
    }
    const int second = int(p / 1000);
    if (second != RecordProcTimer->Tag) {
        RecordProcTimer->Tag = second;
        UpdateSizeDisplay(false);
        const int64_t limit = TKlsRecordPump::SizeLimitMs(wav.BitsPerSample / 8, wav.Stereo ? 2 : 1, wav.Frequency);
        if (p > limit) {
            PostMessage(TMainMessage::StopRecord);
            return;
        }
    }
    const TRecordStop stop = step ? RecordingSession->StepPump(Final) : TRecordStop::None;
    const TRecordingSession::TShown shown = RecordingSession->Shown();
    wav.NumSamples = int32_t(std::min<int64_t>(shown.Length, INT32_MAX));
    wav.FileSize = shown.DataSize;
    if (stop != TRecordStop::None) {
        RecordingFailed(stop);
        return;
    }
    const TRecordingSession::TFeeds &fed = RecordingSession->TakeFeeds();
    for (const float level : fed.Levels)
        CheckRecordAutoStop(level);
    if (Cfg.RecorderStop && !Cfg.RecorderAutoStop)
        CheckRecordAutoStop(0.0f);
    // With play-through or filters the meters show the blocks recorded (the
    // newest of them), else the newest frames the device holds.
    const bool fedBlocks = RecordingSession->PlayThrough() || RecordingSession->HasFilters();
    if (fedBlocks && !fed.Blocks.empty()) {
        const size_t n = std::min<size_t>(fed.Blocks.size(), 2048);
        FeedMeters(fed.Blocks.data() + (fed.Blocks.size() - n), int(n), false, Transport->PositionMs);
    }
    Displays->FeedRecorded(fed.Blocks.data(), int(fed.Blocks.size()));
    if (RecordMonitor && !fed.Filed.empty())
        RecordMonitor->Feed(fed.Filed.data(), int(fed.Filed.size()));
    const bool nothingRead = shown.BlocksRead == RecordBlocksShown;
    RecordBlocksShown = shown.BlocksRead;
    if (fedBlocks && !nothingRead)
        return;
    // A peek at the device waits for no step of the engine's: the next tick peeks again.
    const TRecordingSession::TLock hold = RecordingSession->TryHold(2);
    if (!hold.owns_lock())
        return;
    if (!fedBlocks) {
        TStereoFrame live[TKlsRecordPump::BlockFrames];
        if (RecordingSession->Input()->LiveFloat(live, TKlsRecordPump::BlockFrames))
            FeedMeters(live, TKlsRecordPump::BlockFrames, false, Transport->PositionMs);
    }
    // Nothing read: the displays take the newest frames themselves.
    if (nothingRead)
        Displays->FeedRecordedFromInput();
}

void TMainForm::RecordingFailed(TRecordStop Stop)
{
    PostMessage(TMainMessage::StopRecord);
    kls::messageBox(Text(Stop == TRecordStop::WriteFailed ? QStringLiteral("ErrRecordingWriteFailed")
                                                          : QStringLiteral("ErrRecordingSplitFailed")),
                    Text(QStringLiteral("Error")), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, DialogOwner());
}

void TMainForm::RecordPumpStopped(int Why)
{
    // A stop since the report has taken the rest itself.
    if (!RecordingSession->Pump)
        return;
    TRecordStop stop = TRecordStop(Why);
    if (stop == TRecordStop::SplitDue) {
        stop = RecordingSession->FinishSplit();
        UpdateStatusBar();
    }
    if (stop != TRecordStop::None)
        RecordingFailed(stop);
}

void TMainForm::CheckRecordAutoStop(float Level)
{
    if (!RecordingSession->Recording() || AutoStopTriggered || !Cfg.RecorderStop)
        return;
    const qint64 now = kls::clock().now();
    if (Cfg.RecorderAutoStop) {
        const int dB = Level <= std::ldexp(1.0f, -15) ? -90 : int(std::lrint(20.0 * std::log10(double(Level))));
        if (dB > Cfg.RecorderAutoStopLevel) {
            SilenceSince = now;
            return;
        }
        if ((now - SilenceSince) / 1000 <= Cfg.RecorderAutoStopTime)
            return;
    } else if (Transport->PositionMs / 60000 < Cfg.RecorderStopTime) {
        return;
    }
    AutoStopTriggered = true;
    PostMessage(TMainMessage::StopRecord, 0, Cfg.RecorderAutoShutDown ? ShutdownAfterStop : 0);
}

void TMainForm::FollowRecordingInEditor()
{
    TWavEditor *editor = CurrentEditor();
    if (!editor)
        return;
    const TWav &wav = Documents->ActiveWav();
    if (Transport->PositionMs - LastFollowMs >= 20000) {
        LastFollowMs = Transport->PositionMs;
        editor->ExtendView(wav.Frequency * 25, wav.Frequency * 30);
    }
    if (Transport->PositionMs - LastCursorMs >= 100) {
        LastCursorMs = Transport->PositionMs;
        wav.Tmp->UpdatePeaks(0, std::max(0, wav.NumSamples - 1));
        editor->SetPositionMs(Transport->PositionMs);
        editor->RedrawWave();
    }
}

// ---------------------------------------------------------------------------
// Recorder filters

void TMainForm::SetRecordFilterNames()
{
    std::copy(std::begin(Cfg.RecorderFilter), std::end(Cfg.RecorderFilter), RecordingSession->FilterNames.begin());
}

TPlayThroughSetup TMainForm::PlayThroughSetup()
{
    return TPlayThroughSetup{this, Cfg.DriverMode, Cfg.PlaybackDevice, ReadPlayBits()};
}

// ---------------------------------------------------------------------------
// Level monitoring

void TMainForm::BtnRecordLevelClick()
{
    SetLevelMonitoring(!RecordingSession->Monitoring());
}

void TMainForm::SetLevelMonitoring(bool On)
{
    if (On) {
        StopAll();
        // The meters take the input over from a recording made ready.
        RecordingSession->DisarmInput();
        ResetMeterRate();
        MnuPrepareVolumeClick(true);
        SetPriority(Cfg.PriorityAudio);
        const int channels = Cfg.Stereo ? 2 : 1;
        const int frames = Cfg.Frequency >= 40000 ? Cfg.Frequency / 4 : 10000;
        SetRecordFilterNames();
        RecordingSession->MakeFilters(Cfg.Frequency, Cfg.Stereo);
        LevelMonitoring = RecordingSession->OpenInput(
            TInputFormat{Cfg.Frequency, Cfg.Bits, Cfg.Stereo, Cfg.RecorderDevice, frames * channels * (Cfg.Bits / 8)});
        BtnRecordLevel->SetDown(LevelMonitoring);
        if (LevelMonitoring) {
            MeterFrames.clear();
            if (Cfg.PreviewPlaybackLoop)
                RecordingSession->OpenPlayThrough(PlayThroughSetup(), Cfg.Frequency, channels);
            RecordingSession->BeginMonitor(true);
            VolumeLevelProcTimer->start();
            ShowRecordFiltersPanel(true);
        } else {
            RecordingSession->FreeFilters();
        }
    } else {
        LevelMonitoring = false;
        BtnRecordLevel->SetDown(false);
        ResetMeterRate();
        RecordingSession->EndMonitor();
        RecordingSession->CloseInput();
        VolumeLevelProcTimer->stop();
        FeedMeters(nullptr, 0, true, 0);
        ShowRecordFiltersPanel(false);
        RecordingSession->FreeFilters();
        RecordingSession->ClosePlayThrough();
        SetPriority(Cfg.Priority);
        if (!Busy)
            ShowPlaybackMixerAfterInput();
        FollowInputArm();
    }
    UpdateControls(true);
    UpdateStatusBar();
}

void TMainForm::ShowPlaybackMixerAfterInput()
{
    // The mixer dialog's page is not followed back to the record side while
    // the switch settles.
    MixerPageFollowSuppress = 4;
    MnuPrepareVolumeClick(false);
}

void TMainForm::StopLevelMonitoring()
{
    if (LevelMonitoring)
        SetLevelMonitoring(false);
}

void TMainForm::VolumeLevelProcTimerTimer()
{
    MonitorLevels();
}

void TMainForm::MonitorLevels()
{
    if (!LevelMonitoring || !RecordingSession->InputStarted())
        return;
    const int N = Displays->MonitorFrames();
    if (!RecordingSession->PlayThrough() && !RecordingSession->HasFilters()) {
        // Nothing is read: the newest frames are peeked at.
        MeterFrames.resize(size_t(N));
        if (RecordingSession->Input()->LiveFloat(MeterFrames.data(), N))
            FeedMonitorDisplays(MeterFrames.data(), N);
        return;
    }
    // The engine reads, filters and plays through; under virtual time this
    // timer steps it.
    if (!RecordingSession->SelfClocked())
        RecordingSession->StepMonitor();
    const std::vector<TStereoFrame> &fed = RecordingSession->TakeFeeds().Blocks;
    if (fed.empty())
        return;
    // The displays see the newest N frames read, older ones before them.
    MeterFrames.resize(size_t(N));
    MeterFrames.insert(MeterFrames.end(), fed.begin(), fed.end());
    MeterFrames.erase(MeterFrames.begin(), MeterFrames.end() - N);
    FeedMonitorDisplays(MeterFrames.data(), N);
}

void TMainForm::FeedMonitorDisplays(const TStereoFrame *Frames, int Count)
{
    const qint64 time = RecordingSession->InputMs();
    FeedMeters(Frames, Count, false, time);
    Displays->FeedMonitor(Frames, Count, time);
}

// ---------------------------------------------------------------------------
// Level meters

void TMainForm::ResetMeterRate()
{
    MeterFeeds = 0;
    LastMeterMs = 0;
    MeterRate = 50;
}

void TMainForm::FeedMeters(const TStereoFrame *Frames, int Count, bool Reset, qint64 Time)
{
    if (!MetersEnabled || !isVisible())
        return;
    if (PlayWaitStreamTimer->isActive() || Reset) {
        AudioLevelPanel->ResetLevels();
        FeedMiniSpectrum(nullptr, 0);
        return;
    }
    const TWav &wav = Documents->ActiveWav();
    const int rate = std::max(1, wav.Frequency);
    // One buffer for every feed: a feed comes every frame of the screen.
    std::vector<TStereoFrame> &frames = MeterFeedFrames;
    if (Frames && Count > 0) {
        ++MeterFeeds;
        int n = MeterRate > 0 ? rate / MeterRate : Count;
        n = std::clamp(n, 512, 2048);
        n = std::min(n, Count);
        frames.assign(Frames, Frames + n);
        LastMeterMs = Time;
    } else {
        if (!Session->Playing()) {
            AudioLevelPanel->ResetLevels();
            FeedMiniSpectrum(nullptr, 0);
            return;
        }
        if (std::abs(Transport->PositionMs - LastMeterMs) < 10)
            return;
        LastMeterMs = Transport->PositionMs;
        ++MeterFeeds;
        const int n = MeterRate < 1 ? 2048 : std::clamp(rate / MeterRate, 512, 2048);
        frames.resize(size_t(n));
        // The transport's thread writes the device meanwhile.
        const TTransport::TLock hold = Transport->Hold();
        if (!Session->Output()->LiveFloat(frames.data(), n))
            return;
    }
    // The meter sits in the master area; it takes every frame and does its
    // own attack and decay.
    static_assert(sizeof(TStereoFrame) == 2 * sizeof(float), "frames are left and right amplitudes");
    if (AudioLevelPanel->isVisibleTo(this))
        AudioLevelPanel->SetLevels(&frames.data()->Left, int(frames.size()));
    FeedMiniSpectrum(frames.data(), int(frames.size()));
    Displays->FeedMeterFrames(frames.data(), int(frames.size()));
}
