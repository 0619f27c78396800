/*
 * Encodes a sound file with the given MP3 settings while it plays, so that the user hears what
 * those settings do to it. FLoader supplies PCM, the encoder library turns it into MP3 bytes in a
 * ring buffer, the decoder library turns them back into PCM, and FDevice plays the result.
 * PlayTimer drives this as a small state machine whose state and buffers live in the form and last
 * from tick to tick. StartPlaying has to set up encoder, decoder and ring before the timer runs,
 * and StopPlaying takes them down again. A seek is a stop, a new loader position and a fresh
 * start, with SeekTimer gathering quick moves of the scroll bar into one.
 */
#include "settings/forms/KlsSetupMP3Test.h"

#include "devices/core/WavIOFactory.h"
#include "devices/core/WavOut.h"
#include "devices/core/WavType.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "platform/mpg123/Mp3Header.h"
#include "wavedata/core/formats/MP3File.h"
#include "wavedata/core/formats/WavLoadMP3.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/formats/WavSaveMP3.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Both the period of PlayTimer and the time one tick may spend in the pump, in milliseconds.
constexpr int PumpIntervalMs = 55;
// Bytes the ring must exceed before decoding begins, half of RingSize. It is far more than the
// 2052 bytes DecodeFrame takes at most for one frame, so the first frame it looks at is there in
// full. At 128 kbps it amounts to about one second of sound.
constexpr int DecodeThreshold = 16384;
// Size of FPcm in bytes: room for 8192 frames of 16 bit stereo.
constexpr int PcmBufferSize = 32768;
// Lower limit for FOutput in bytes, used when the encoder asks for less.
constexpr int OutputBufferSize = 8192;

// Returns a stopped timer that repeats. The constructor makes StartupTimer and SeekTimer single
// shot afterwards, while PlayTimer has to go on ticking.
QTimer *OneShot(QObject *Owner, int Ms)
{
    auto *timer = new QTimer(Owner);
    timer->setInterval(Ms);
    return timer;
}

} // namespace

TKlsSetupMP3TestForm::TKlsSetupMP3TestForm(QWidget *Owner)
    : QDialog(Owner), BtnLoad(new TVclxButton(this)), BtnPlay(new TVclxButton(this)),
      ScrollBar(new QScrollBar(Qt::Horizontal, this)), kbpsLabel(new QLabel(this)),
      ProgressLabel(new QLabel(QStringLiteral("0 s"), this)), FramesLabel(new QLabel(QStringLiteral("0 frames"), this)),
      FrequencyLabel(new QLabel(this)), ModeLabel(new QLabel(this)),
      InfoLabel(new QLabel(QStringLiteral("#Mp3EncoderTestInfo"), this)), StartupTimer(OneShot(this, 500)),
      PlayTimer(OneShot(this, PumpIntervalMs)), SeekTimer(OneShot(this, 500)), FTexts(new TTxtRscAdapter(this)),
      FDevice(CreateWavOut(this, ReadDriverMode())), FRing(RingSize), FPcm(PcmBufferSize)
{
    setObjectName(QStringLiteral("KlsSetupMP3TestForm"));
    setWindowTitle(QStringLiteral("MP3 Encoder Test"));
    // DeviceNr reaches the device in StartPlaying, so a caller can still replace this configured
    // number before playing starts.
    DeviceNr = ReadPlaybackDevice();
    BtnLoad->setObjectName(QStringLiteral("BtnLoad"));
    BtnLoad->SetCaption(QStringLiteral("#Load"));
    BtnPlay->setObjectName(QStringLiteral("BtnPlay"));
    BtnPlay->SetCaption(QStringLiteral("#Play"));
    BtnPlay->SetGroupIndex(1);
    BtnPlay->SetAllowAllUp(true);
    // Stays disabled until OpenFile has a loader, since playing needs one.
    BtnPlay->setEnabled(false);
    for (auto *button : {BtnLoad, BtnPlay})
        button->setMinimumSize(90, 26);
    ScrollBar->setObjectName(QStringLiteral("ScrollBar"));
    // The bar counts in percent, so one step in a file of 300 s is a seek of 3 s.
    ScrollBar->setRange(0, 100);
    kbpsLabel->setObjectName(QStringLiteral("kbpsLabel"));
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    FramesLabel->setObjectName(QStringLiteral("FramesLabel"));
    FrequencyLabel->setObjectName(QStringLiteral("FrequencyLabel"));
    ModeLabel->setObjectName(QStringLiteral("ModeLabel"));
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setWordWrap(true);
    StartupTimer->setSingleShot(true);
    SeekTimer->setSingleShot(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnLoad);
    buttons->addWidget(BtnPlay);
    buttons->addStretch();
    auto *labels = new QGridLayout;
    labels->addWidget(ProgressLabel, 0, 0);
    labels->addWidget(FramesLabel, 0, 1);
    labels->addWidget(kbpsLabel, 0, 2);
    labels->addWidget(FrequencyLabel, 1, 0);
    labels->addWidget(ModeLabel, 1, 1, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(InfoLabel);
    layout->addLayout(buttons);
    layout->addWidget(ScrollBar);
    layout->addLayout(labels);
    setMinimumWidth(380);

    FTexts->setObjectName(QStringLiteral("Texts"));
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klssetup.txr"));

    BtnLoad->OnClick = [this](QObject *) { BtnLoadClick(); };
    BtnPlay->OnClick = [this](QObject *) { BtnPlayClick(); };
    connect(ScrollBar, &QScrollBar::valueChanged, this, &TKlsSetupMP3TestForm::ScrollBarChange);
    connect(StartupTimer, &QTimer::timeout, this, &TKlsSetupMP3TestForm::StartupTimerTimer);
    connect(PlayTimer, &QTimer::timeout, this, &TKlsSetupMP3TestForm::PlayTimerTimer);
    connect(SeekTimer, &QTimer::timeout, this, &TKlsSetupMP3TestForm::SeekTimerTimer);
}

// Playing must end before the loader goes, because the pump reads from FLoader. FDevice and the
// buttons are children of the form and still exist here; Qt deletes them later, in the base class
// destructor.
TKlsSetupMP3TestForm::~TKlsSetupMP3TestForm()
{
    if (BtnPlay->Down()) {
        BtnPlay->SetDown(false);
        StopPlaying();
    }
    CloseLoader();
}

// Closing a dialog normally just hides it, and PlayTimer would go on pumping sound behind the
// scenes. The loader stays open until the destructor or the next load.
void TKlsSetupMP3TestForm::closeEvent(QCloseEvent *Event)
{
    if (BtnPlay->Down()) {
        BtnPlay->SetDown(false);
        StopPlaying();
    }
    QDialog::closeEvent(Event);
}

// Opening waits 500 ms on the timer, so the call returns at once. A second call within that time
// restarts the wait and replaces the file and settings.
void TKlsSetupMP3TestForm::SetupTest(const QString &FileName, const TCfgMP3Encoder &Settings)
{
    FFileName = FileName;
    FSettings = Settings;
    StartupTimer->start();
}

BE_CONFIG TKlsSetupMP3TestForm::EncoderConfig(int LibraryType, int Rate, bool Stereo, const TCfgMP3Encoder &Settings)
{
    // The file writer knows how settings become a configuration; the test
    // hears exactly what a saved file would hold.
    TWavSaveMP3 saver;
    saver.SetFrequency(Rate);
    saver.SetStereo(Stereo);
    saver.ApplySettings(Settings);
    return saver.Configuration(LibraryType);
}

QString TKlsSetupMP3TestForm::ModeText(const TCfgMP3Encoder &Settings)
{
    if (!Settings.VBR)
        return QStringLiteral("CBR");
    // Quality 0 is the best and gives 100%; each step takes off ten, so quality 4 reads "VBR[4]
    // (60%)".
    return QStringLiteral("VBR[%1] (%2%)").arg(Settings.VBRQuality).arg(100 - 10 * Settings.VBRQuality);
}

// May be called with no loader, as deleting null does nothing. The reset to null matters because
// other methods test FLoader to learn whether a file is open.
void TKlsSetupMP3TestForm::CloseLoader()
{
    delete FLoader;
    FLoader = nullptr;
}

bool TKlsSetupMP3TestForm::OpenFile(const QString &FileName)
{
    // The device is stopped and closed before the loader it was fed from is replaced.
    FDevice->SetStart(false);
    FDevice->SetOpen(false);
    CloseLoader();
    if (QFileInfo(FileName).suffix().toLower() == QLatin1String("mp3"))
        FLoader = new TWavLoadMP3(this);
    else
        FLoader = new TWavLoadRiffPCM(this);
    // FFileName changes on success alone. After a failure it still names the earlier file, whose
    // folder BtnLoadClick offers next, but no loader is left and the play button is off.
    const bool ok = FLoader->Open(FileName);
    if (!ok)
        CloseLoader();
    else
        FFileName = FileName;
    BtnPlay->setEnabled(ok);
    return ok;
}

void TKlsSetupMP3TestForm::StartupTimerTimer()
{
    StartupTimer->stop();
    if (OpenFile(FFileName)) {
        // The button must be down before playing starts, since the pump loop runs no step while it
        // is up.
        BtnPlay->SetDown(true);
        StartPlaying();
    } else {
        BtnLoadClick();
    }
}

void TKlsSetupMP3TestForm::BtnLoadClick()
{
    const QString folder = QFileInfo(FFileName).absolutePath();
    // The old file is closed before the dialog appears, so cancelling leaves nothing loaded and
    // the play button disabled.
    CloseLoader();
    BtnPlay->setEnabled(false);
    kls::FileDialogRequest request;
    request.Folder = folder;
    request.FileName = QStringLiteral("*.wav; *.mp3");
    request.Filter = QStringLiteral("*.wav *.mp3 (*.wav *.mp3);;* (*)");
    request.Owner = this;
    const QString chosen = kls::dialogs().openFileName(request);
    if (!chosen.isEmpty() && QFileInfo(chosen).isFile())
        OpenFile(chosen);
}

void TKlsSetupMP3TestForm::BtnPlayClick()
{
    if (BtnPlay->Down())
        StartPlaying();
    else
        StopPlaying();
}

// Needs an open loader and a button that is already down. Loading is locked while playing, because
// OpenFile would delete the loader under the pump; each early return lets the button up and
// unlocks loading again.
void TKlsSetupMP3TestForm::StartPlaying()
{
    BtnLoad->setEnabled(false);
    FConfig = BE_CONFIG();
    if (!FLoader) {
        BtnPlay->SetDown(false);
        BtnLoad->setEnabled(true);
        return;
    }
    // Stays 0 when no encoder library can be loaded. FEncoder is then null and the check below
    // ends the attempt.
    int type = 0;
    if (LoadMp3EncoderDll(0))
        type = GetMp3EncoderDllType();
    const bool stereo = FLoader->Stereo();
    FConfig = EncoderConfig(type, FLoader->Frequency(), stereo, FSettings);
    ModeLabel->setText(ModeText(FSettings));
    FEncoder = type ? TLameEncLibrary::Load(type == 1 ? QStringLiteral("LAME_ENC.DLL") : QStringLiteral("BLADEENC.DLL"))
                    : nullptr;
    // Zero means no stream: Playing(), the pump and StopPlaying all go by this value.
    FStream = 0;
    if (!FEncoder
        || FEncoder->beInitStream(&FConfig, &FSamplesPerChunk, &FOutputBufferSize, &FStream) != BE_ERR_SUCCESSFUL
        || FSamplesPerChunk == 0) {
        FStream = 0;
        FEncoder.reset();
        BtnPlay->SetDown(false);
        BtnLoad->setEnabled(true);
        return;
    }
    // A mono stream takes one value per frame: reading half a chunk of
    // stereo frames for it would play the file at half its speed.
    FEncoderChannels = stereo ? 2 : 1;
    FOutput.assign(std::max<uint32_t>(FOutputBufferSize, OutputBufferSize), 0);
    FDecoderLibrary = LoadMp3DecLibrary() ? Mp3DecLibrary() : nullptr;
    FDecoder = FDecoderLibrary ? FDecoderLibrary->mp3decOpen() : 0;
    // Cleared so that bytes left from an earlier run cannot join with new ones into a false frame
    // header.
    FShiftReg = 0;
    FDevice->SetDevNr(DeviceNr);
    FState = 0;
    FRingWrite = FRingRead = FRingCount = 0;
    FPcmBytes = 0;
    FFrames = 0;
    // The loader may stand anywhere after a seek. The device counts from zero in a new run, so
    // PlayedPosition adds this offset.
    FPlayOffset = FLoader->Position();
    FDevice->SetTag(int(FPlayOffset));
    PlayTimer->start();
}

// The timer stops first, so no tick can meet a half-closed chain. The pump itself calls this at
// the end of the file and must return straight after, as encoder and decoder are gone by then.
void TKlsSetupMP3TestForm::StopPlaying()
{
    BtnLoad->setEnabled(true);
    PlayTimer->stop();
    FDevice->SetStart(false);
    FDevice->SetOpen(false);
    if (FDecoderLibrary && FDecoder)
        FDecoderLibrary->mp3decClose(FDecoder);
    FDecoder = 0;
    if (FEncoder && FStream) {
        uint32_t bytes = 0;
        // The encoder hands out its last bytes when it is wound up. They go into FOutput, which
        // must still be allocated, and are not played.
        FEncoder->beDeinitStream(FStream, FOutput.data(), &bytes);
        FEncoder->beCloseStream(FStream);
    }
    FStream = 0;
    FEncoder.reset();
}

// FShiftReg holds the last four bytes and survives between calls, so a frame header split across
// two encoded chunks is still found.
void TKlsSetupMP3TestForm::TakeEncoded(const uint8_t *Bytes, uint32_t Count)
{
    for (uint32_t i = 0; i < Count; ++i) {
        FShiftReg = FShiftReg << 8 | Bytes[i];
        // When the ring is full the new byte is dropped, which leaves the unread ones intact.
        if (FRingCount < RingSize) {
            FRing[size_t(FRingWrite)] = Bytes[i];
            FRingWrite = (FRingWrite + 1) % RingSize;
            ++FRingCount;
        }
        // A cheap test for the twelve set bits that start a header: 0xFFFB9064 passes, 0xFFE39064
        // does not. FrameFound then checks the rest.
        if (FShiftReg >= 0xFFF00000u)
            FrameFound(FShiftReg);
    }
}

// Bytes inside a frame can look like a sync word, so candidates mp3decInfo rejects are ignored.
// The labels follow each accepted frame, while the device is set up just once per run, at the
// first.
void TKlsSetupMP3TestForm::FrameFound(uint32_t Header)
{
    TMp3DecInfo info;
    if (TMp3DecLibrary::mp3decInfo(Header, 0, &info) != 0)
        return;
    ++FFrames;
    FramesLabel->setText(QString::number(FFrames) + QStringLiteral(" frames"));
    kbpsLabel->setText(QString::number(info.Bitrate) + QStringLiteral(" kbps"));
    if (FDevice->Open())
        return;
    FrequencyLabel->setText(QString::number(info.SampleRate) + QStringLiteral(" Hz"));
    FDevice->SetBitsPerSample(16);
    // Two channels even for a mono stream, because DecodeFrame doubles mono values.
    FDevice->SetChannels(2);
    FDevice->SetBufferSize(FLoader->Frequency() * 8);
    FDevice->SetPreProcessLimit(FDevice->BufferSize());
    // The rate comes from the encoded stream and can differ from the file's; PlayedPosition
    // converts between the two.
    FDevice->SetFrequency(info.SampleRate);
    FDevice->SetOpen(true);
    FDevice->SetStart(true);
}

// Does not check the fill level: the caller must make sure that RingFill() is at least Count. The
// read index wraps from 32767 to 0.
void TKlsSetupMP3TestForm::RingRead(uint8_t *Dest, int Count)
{
    for (int i = 0; i < Count; ++i) {
        Dest[i] = FRing[size_t(FRingRead)];
        FRingRead = (FRingRead + 1) % RingSize;
    }
    FRingCount -= Count;
}

// Reads a header, then the rest of its frame, and leaves PCM for the device in FPcm and its size
// in FPcmBytes. Headers that do not parse and frames that give no sound are skipped within the
// loop.
bool TKlsSetupMP3TestForm::DecodeFrame()
{
    uint8_t frame[4 + 2048];
    for (;;) {
        if (RingFill() < 4)
            return false;
        RingRead(frame, 4);
        TMp3DecInfo info;
        if (TMp3DecLibrary::mp3decInfo(Mp3HeaderWord(frame), 0, &info) != 0)
            continue;
        // Limits the length to the 2048 bytes left in the local buffer, whatever the header
        // claims.
        const int rest = std::clamp(info.FrameLength, 0, int(sizeof frame) - 4);
        if (RingFill() < rest)
            return false;
        RingRead(frame + 4, rest);
        const int bytes = FDecoder ? FDecoderLibrary->mp3decProcess(FDecoder, frame, 4 + rest, FPcm.data(), PcmBufferSize)
                                   : -1;
        // The decoder is opened anew after a frame without output, so that nothing of that frame
        // carries over into the next.
        if (bytes <= 0) {
            if (FDecoderLibrary) {
                FDecoderLibrary->mp3decClose(FDecoder);
                FDecoder = FDecoderLibrary->mp3decOpen();
            }
            continue;
        }
        FPcmBytes = bytes;
        if (!info.Stereo) {
            // The device plays two channels: each value goes to both.
            const int values = std::min(FPcmBytes / 2, PcmBufferSize / 4);
            auto *pcm = reinterpret_cast<int16_t *>(FPcm.data());
            // Runs from the last value down because the doubling happens in place; going upwards
            // would overwrite values not yet read. 1152 values in 2304 bytes become 4608 bytes.
            for (int i = values - 1; i >= 0; --i)
                pcm[2 * i] = pcm[2 * i + 1] = pcm[i];
            FPcmBytes = values * 4;
        }
        return true;
    }
}

// FState 0 encodes a chunk, 1 decodes a frame, 2 hands the PCM to the device. The loop gives up
// after PumpIntervalMs so that the form can handle its other events, and the next tick resumes in
// the same state.
void TKlsSetupMP3TestForm::PlayTimerTimer()
{
    const qint64 begin = kls::clock().now();
    std::vector<TStereoFrame> frames;
    std::vector<int16_t> pcm;
    while (BtnPlay->Down() && FStream && kls::clock().now() - begin < PumpIntervalMs) {
        if (FState == 0) {
            // The chunk size counts single values, not frames: a chunk of 2304 is 1152 stereo
            // frames or 2304 mono ones.
            const int count = int(FSamplesPerChunk) / FEncoderChannels;
            // Zeroed first, so past the end of the file the encoder gets silence. That pushes the
            // last real frames through the ring, which would otherwise stay below DecodeThreshold.
            frames.assign(size_t(count), TStereoFrame{});
            if (FLoader->Position() < FLoader->NumSamples())
                FLoader->ReadSamples(frames.data(), count);
            pcm.assign(size_t(count) * size_t(FEncoderChannels), 0);
            StereoToPcm(frames.data(), count, int(pcm.size() * 2), pcm.data(), FEncoderChannels, 16);
            uint32_t bytes = 0;
            if (FEncoder->beEncodeChunk(FStream, uint32_t(pcm.size()), pcm.data(), FOutput.data(), &bytes)
                == BE_ERR_SUCCESSFUL)
                TakeEncoded(FOutput.data(), bytes);
            if (RingFill() > DecodeThreshold)
                FState = 1;
        } else if (FState == 1) {
            // Without a frame the pump goes back to encoding to refill the ring.
            FState = DecodeFrame() ? 2 : 0;
        } else {
            // When the device takes no more, the state stays 2 and the same block is offered on
            // the next tick. Decoding waits meanwhile, so FPcm is not overwritten.
            if (!FDevice->Write(FPcm.data(), FPcmBytes)) {
                UpdateDisplay();
                return;
            }
            FState = 0;
            // Counted from where playing began, so a seek plays to the end and no further.
            if (PlayedPosition() >= FLoader->NumSamples()) {
                // The display is brought up to date first, since it asks the device for its
                // position and StopPlaying closes the device. The end is judged by what was
                // played, not by what was read, so sound still on its way is heard.
                UpdateDisplay();
                BtnPlay->SetDown(false);
                StopPlaying();
                return;
            }
        }
    }
}

int64_t TKlsSetupMP3TestForm::PlayedPosition()
{
    const int64_t played = FDevice->GetPosition();
    const int deviceRate = FDevice->Frequency();
    const int fileRate = FLoader->Frequency();
    // The encoder may change the rate (on its own at low bit rates, or as
    // chosen): the device counts frames of the stream, the file its own.
    if (deviceRate <= 0 || fileRate <= 0 || deviceRate == fileRate)
        return FPlayOffset + played;
    // With a file at 44100 Hz and a stream at 32000 Hz, 32000 frames played stand for 44100 frames
    // of the file.
    return FPlayOffset + std::llrint(double(played) * fileRate / deviceRate);
}

void TKlsSetupMP3TestForm::UpdateDisplay()
{
    if (!FLoader || FLoader->NumSamples() <= 0)
        return;
    const double position = double(PlayedPosition());
    // setValue calls ScrollBarChange at once when the value changes. The flag marks the move as
    // the pump's own, which would otherwise stop playing and start a seek.
    FPumpMovesScrollBar = true;
    ScrollBar->setValue(int(std::nearbyint(position / double(FLoader->NumSamples()) * 100)));
    FPumpMovesScrollBar = false;
    ProgressLabel->setText(QString::number(std::lrint(position / FLoader->Frequency())) + QStringLiteral(" s"));
}

// Each move restarts SeekTimer, so a drag leads to one seek, 500 ms after its last step. The time
// label shows the target meanwhile.
void TKlsSetupMP3TestForm::ScrollBarChange(int Value)
{
    if (FPumpMovesScrollBar || !FLoader)
        return;
    // Set but not cleared here: the first move of a drag stops the device, and later moves must
    // not forget that it was playing.
    if (FDevice->Start())
        FResumeAfterSeek = true;
    // Locked while a restart is pending, so the user cannot start playing from the old position.
    BtnPlay->setEnabled(!FResumeAfterSeek);
    if (BtnPlay->Down()) {
        BtnPlay->SetDown(false);
        StopPlaying();
    }
    SeekTimer->start();
    // Percent to file frames: 25 in a file of 1000000 frames gives 250000.
    FSeekTarget = std::llrint(Value / 100.0 * double(FLoader->NumSamples()));
    ProgressLabel->setText(QString::number(FSeekTarget / std::max(1, FLoader->Frequency())) + QStringLiteral(" s"));
}

void TKlsSetupMP3TestForm::SeekTimerTimer()
{
    SeekTimer->stop();
    // Loading is possible again once playing has stopped, so the file may have been closed during
    // the wait.
    if (!FLoader)
        return;
    // The position must be set before StartPlaying, which takes its play offset from the loader.
    FLoader->SetPosition(FSeekTarget);
    if (!FResumeAfterSeek)
        return;
    FResumeAfterSeek = false;
    BtnPlay->setEnabled(true);
    BtnPlay->SetDown(true);
    StartPlaying();
}
