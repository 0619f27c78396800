/*
 * Loads one audio file on a thread of its own, turns its format and tags into text lines and plays
 * it through an output device. Execute spans the worker's life: it loads, describes, hands the
 * description over, opens the device, repeats Round until FTerminated is set, and then deletes
 * device and loader. Calls from outside set flags or read state under FLock; Round turns the flags
 * into starts, seeks and winding, then lets Feed move samples from loader to device. Of those
 * outside calls only StopDevice changes the device directly.
 */
#include "wavedata/forms/dialogs/WavOpenDialogLoadThread.h"

#include "devices/core/WavIOFactory.h"
#include "devices/core/WavOut.h"
#include "platform/core/Clock.h"
#include "wavedata/forms/dialogs/WavOpenDialogTxtRsc.h"
#include "wavedata/core/formats/WavLoadKls.h"
#include "wavedata/core/formats/WavLoadKlsPlugin.h"
#include "wavedata/core/formats/WavLoadMP3.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/uac/WavLoadKlsUAC.h"

#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr int RoundMs = 10;
// At 44100 Hz a block of 1024 frames lasts about 23 ms, more than one pause between rounds.
constexpr int FeedFrames = 1024;
constexpr int WindStepMs = 100;

void pause(int Ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

// One line for the kind of file the loader reads.
QString typeLine(TWavLoad *Loader)
{
    const int bits = Loader->BitsPerSample();
    // The class of the loader decides the line. A format without a case of its own leaves its
    // switch and ends at the plain bit count at the bottom.
    if (auto *mp3 = dynamic_cast<TWavLoadMP3 *>(Loader))
        return QStringLiteral("MP3 %1 %2 kbps").arg(mp3->VBR() ? QStringLiteral("VBR") : QStringLiteral("CBR")).arg(mp3->Bitrate());
    if (auto *kls = dynamic_cast<TWavLoadKls *>(Loader)) {
        switch (kls->FormatType()) {
        case TWavFileFormat::PCM:
            return QStringLiteral("KLS PCM %1 Bit").arg(bits);
        case TWavFileFormat::ADPCM:
            return QStringLiteral("KLS ADPCM %1 Bit").arg(bits);
        case TWavFileFormat::UAC:
            if (auto *uac = dynamic_cast<TWavLoadKlsUAC *>(Loader))
                return QStringLiteral("KLS UAC %1 kbps").arg(uac->Bitrate());
            return QStringLiteral("KLS UAC");
        default:
            break;
        }
    }
    if (auto *plugin = dynamic_cast<TWavLoadKlsPlugin *>(Loader)) {
        // The extension as the file names it, with its dot.
        const QString suffix = QFileInfo(Loader->FileName()).suffix();
        return QStringLiteral("KLS Plugin %1 %2 kbps")
            .arg(suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix)
            .arg(plugin->BitRate());
    }
    if (auto *riff = dynamic_cast<TWavLoadRiff *>(Loader)) {
        switch (riff->GetWaveFormat().wFormatTag) {
        case WAVE_FORMAT_PCM:
            return QStringLiteral("PCM %1 Bit").arg(bits);
        case WAVE_FORMAT_EXTENSIBLE:
            return QStringLiteral("WAV Extensible %1 Bit").arg(bits);
        default:
            break;
        }
    }
    return QStringLiteral("%1 Bit").arg(bits);
}

void addIfSet(QStringList &Lines, const QString &Value, const QString &Prefix = QString())
{
    // A value of blanks alone adds nothing, not even its prefix, so "Track" never stands without a
    // number.
    if (!Value.trimmed().isEmpty())
        Lines << Prefix + Value.trimmed();
}

} // namespace

QString TMyWavLoadThread::TimeText(int Ms)
{
    // Negative times count as 0. Minutes are not wrapped into hours and part seconds are cut off:
    // 39180999 ms gives 653 minutes with 999 ms left over, shown as "653:00".
    const int ms = qMax(Ms, 0);
    return QStringLiteral("%1:%2").arg(ms / 60000, 2, 10, QLatin1Char('0')).arg((ms % 60000) / 1000, 2, 10, QLatin1Char('0'));
}

QStringList TMyWavLoadThread::Describe(const QString &FileName, TWavLoad *Loader, int Language)
{
    TWavOpenDialogTxtRsc texts;
    texts.SetLanguage(Language);
    auto text = [&texts](const char *Key) { return texts.GetText(QString::fromLatin1(Key)); };

    // The file name and a blank line come first whether or not loading worked; tags are read from
    // the file itself, so they can follow even the load error.
    QStringList lines{QFileInfo(FileName).fileName(), QString()};
    if (Loader && Loader->NumSamples() > 0) {
        lines << text("AudioFormat") + QLatin1Char(':');
        // A codec loader is described by the texts of its format and driver, each left out when
        // its query fails; other loaders get rate, channels and typeLine.
        if (auto *acm = dynamic_cast<TWavLoadRiffCodec *>(Loader)) {
            COMPRESSIONFORMATDETAILS format{};
            if (acm->GetFormatDetails(format))
                addIfSet(lines, QString::fromLocal8Bit(format.szFormat));
            COMPRESSIONDRIVERDETAILS driver{};
            if (acm->GetDriverDetails(driver))
                addIfSet(lines, QString::fromLocal8Bit(driver.szShortName));
        } else {
            lines << QStringLiteral("%1 Hz; %2").arg(Loader->Frequency()).arg(Loader->Stereo() ? QStringLiteral("Stereo")
                                                                                                 : QStringLiteral("Mono"));
            lines << typeLine(Loader);
        }
        // The rate is the divisor, so without one there is no length block. 66150 samples at 44100
        // Hz give 1500 ms, shown as "00:01".
        if (Loader->Frequency() > 0) {
            const int ms = int(std::lrint(double(Loader->NumSamples()) / Loader->Frequency() * 1000.0));
            lines << QString() << text("Length") + QLatin1Char(':') << TimeText(ms)
                  << QStringLiteral("%1 ").arg(Loader->NumSamples()) + text("Samples");
        }
    } else {
        lines << text("ErrLoadFile");
    }

    TMP3ID3v2 v2;
    TMP3ID3v1 v1;
    // The old tag is tried only when no ID3v2 tag loads, so the list holds one tag block at most.
    if (v2.LoadFromFile(FileName)) {
        lines << QString() << text("ID3v2Info") + QLatin1Char(':');
        addIfSet(lines, v2.Title());
        addIfSet(lines, v2.Artist());
        addIfSet(lines, v2.Album());
        addIfSet(lines, v2.Year());
        addIfSet(lines, v2.Genre());
        addIfSet(lines, v2.Track(), text("Track") + QLatin1Char(' '));
        addIfSet(lines, v2.Composer());
        addIfSet(lines, v2.OriginalArtist());
        addIfSet(lines, v2.Comment());
        addIfSet(lines, v2.Copyright());
        addIfSet(lines, v2.EncodedBy());
        addIfSet(lines, v2.URL());
    } else if (v1.LoadFromFile(FileName)) {
        // The old tag's fixed fields keep their lines even when empty.
        lines << QString() << text("ID3v1Info") + QLatin1Char(':');
        lines << v1.Title().trimmed() << v1.Artist().trimmed() << v1.Album().trimmed() << v1.Year().trimmed();
        if (v1.Genre() != 0)
            lines << TMP3ID3Genre::GetGenreName(v1.Genre());
        if (v1.Track() != 0)
            lines << text("Track") + QStringLiteral(" %1").arg(v1.Track());
        lines << v1.Comment().trimmed();
    }
    return lines;
}

TMyWavLoadThread::~TMyWavLoadThread()
{
    // The thread has to be joined before FThread is destroyed, since destroying a joinable
    // std::thread ends the program.
    Terminate();
    WaitFor();
}

void TMyWavLoadThread::Resume()
{
    if (!FThread.joinable())
        FThread = std::thread([this] { Execute(); });
}

void TMyWavLoadThread::WaitFor()
{
    if (FThread.joinable())
        FThread.join();
}

void TMyWavLoadThread::Request(bool &Flag)
{
    // Flag is one of this object's request members. Setting it twice before a round leaves a
    // single request, so quick repeated clicks count once.
    std::lock_guard lock(FLock);
    Flag = true;
}

void TMyWavLoadThread::RequestPlay()
{
    Request(FStartPending);
}

void TMyWavLoadThread::RequestPrev()
{
    Request(FPrevRequest);
}

void TMyWavLoadThread::RequestNext()
{
    Request(FNextRequest);
}

void TMyWavLoadThread::BackwardDown()
{
    Request(FBackwardDown);
}

void TMyWavLoadThread::BackwardUp()
{
    Request(FBackwardUp);
}

void TMyWavLoadThread::ForwardDown()
{
    Request(FForwardDown);
}

void TMyWavLoadThread::ForwardUp()
{
    Request(FForwardUp);
}

void TMyWavLoadThread::StopDevice()
{
    std::lock_guard lock(FLock);
    // A start that was requested but not yet handled is dropped too; otherwise the next round
    // would start the device again right after this stop.
    FStartPending = false;
    if (FDevice)
        FDevice->SetStart(false);
}

int TMyWavLoadThread::PositionMs()
{
    std::lock_guard lock(FLock);
    return FPositionMs;
}

bool TMyWavLoadThread::Playing()
{
    std::lock_guard lock(FLock);
    // Also false while the file is still loading, as there is no device until OpenDevice has run.
    return FDevice && FDevice->Start();
}

void TMyWavLoadThread::Execute()
{
    // Loading fills a local pointer without the lock, so PositionMs and Playing can answer
    // meanwhile. OnLoadFromThread takes precedence, and OnLoad runs only when it is not set.
    TWavLoad *loader = nullptr;
    if (OnLoadFromThread)
        OnLoadFromThread(Sender, FileName, loader);
    else if (OnLoad)
        OnLoad(Sender, FileName, loader);
    const QStringList info = Describe(FileName, loader, Language);
    // Describe has already used the loader, so one without samples or rate can go now. From here
    // on a loader that is kept has a rate above 0 to divide by.
    if (loader && (loader->NumSamples() <= 0 || loader->Frequency() <= 0)) {
        delete loader;
        loader = nullptr;
    }
    {
        std::lock_guard lock(FLock);
        FLoader = loader;
        FPositionMs = 0;
    }
    // The length is stored before OnInfoReady is called, so whoever gets the description also
    // finds LengthMs set.
    FLengthMs = loader ? int(std::lrint(double(loader->NumSamples()) / loader->Frequency() * 1000.0)) : NoLengthMs;
    if (OnInfoReady)
        OnInfoReady(info, FLengthMs, 0);

    if (!FTerminated && loader)
        OpenDevice();
    {
        std::lock_guard lock(FLock);
        // Set only after OpenDevice, because StartPlayback drops a request that finds no device.
        FStartPending = StartPlaying;
    }
    // The loop also runs without a loader; Feed then returns at once and the thread idles until
    // Terminate.
    while (!FTerminated) {
        Round();
        pause(RoundMs);
    }

    // Playing and StopDevice test FDevice under this lock, so deleting and clearing the pointers
    // must stay within one hold of it.
    std::lock_guard lock(FLock);
    delete FDevice;
    FDevice = nullptr;
    delete FLoader;
    FLoader = nullptr;
}

void TMyWavLoadThread::OpenDevice()
{
    // The device is set up and opened through a local pointer without the lock, so callers of
    // PositionMs or StopDevice don't wait for it. Other methods see it only once it is open.
    TWavOut *device = CreateWavOut(nullptr, AudioDriverMode);
    const int rate = FLoader->Frequency();
    device->SetWindow(Window);
    device->SetDevNr(DevNr);
    device->SetFrequency(rate);
    device->SetBitsPerSample(16);
    device->SetChannels(FLoader->Stereo() ? 2 : 1);
    device->SetBufferSize(2 * rate);
    device->SetPreProcessLimit(device->BufferSize());
    device->SetOpen(true);
    std::lock_guard lock(FLock);
    FDevice = device;
}

void TMyWavLoadThread::Round()
{
    {
        std::lock_guard lock(FLock);
        if (FDevice && FDevice->Start()) {
            // The device's time is taken as counted from its last start, so the place where
            // playing began is added: started at 7000 ms and 500 ms in, the position is 7500.
            FPositionMs = int(FDevice->GetTime()) + FStartOffsetMs;
            if (FPositionMs >= FLengthMs) {
                FPositionMs = FLengthMs;
                FDevice->SetStart(false);
            }
        }
        if (FStartPending)
            StartPlayback();
        // Up is tested after down for each button, so a press and release within one round leave
        // the direction at 0.
        if (FBackwardDown)
            FWindDirection = -1;
        if (FBackwardUp)
            FWindDirection = 0;
        if (FForwardDown)
            FWindDirection = 1;
        if (FForwardUp)
            FWindDirection = 0;
        FBackwardDown = FBackwardUp = FForwardDown = FForwardUp = false;
        if (FPrevRequest && FLoader)
            Seek(0);
        // Goes to three seconds before the end, for instance to 7000 in a file of 10000 ms; files
        // of three seconds or less are left where they are.
        if (FNextRequest && FLengthMs > 3000)
            Seek(FLengthMs - 3000);
        FPrevRequest = FNextRequest = false;
    }
    // Feed takes FLock itself and std::mutex is not recursive, so the block above must have
    // released it by now.
    Feed();
}

void TMyWavLoadThread::StartPlayback()
{
    FStartPending = false;
    if (!FDevice || !FLoader)
        return;
    // Play after the end begins at the start again.
    if (FPositionMs >= FLengthMs)
        FPositionMs = 0;
    // The loader is placed before the device starts: 1500 ms at 44100 Hz is sample 66150.
    // FStartOffsetMs keeps the same place for Round's position.
    FLoader->SetPosition(std::llrint(FPositionMs / 1000.0 * FLoader->Frequency()));
    FStartOffsetMs = FPositionMs;
    FDevice->SetStart(true);
}

void TMyWavLoadThread::Seek(int Ms)
{
    FPositionMs = Ms;
    if (!FDevice)
        return;
    // A playing device is stopped and started anew, so that loader and offset are set from the new
    // position. When it is stopped only FPositionMs changes, and the next start picks it up.
    const bool wasPlaying = FDevice->Start();
    FDevice->SetStart(false);
    if (wasPlaying)
        StartPlayback();
}

void TMyWavLoadThread::Feed()
{
    std::vector<TStereoFrame> frames(FeedFrames);
    // The lock is taken anew for each block, so StopDevice and the requests can get in between.
    // Blocks follow without a pause until the device refuses one.
    while (!FTerminated) {
        int count = 0;
        {
            std::lock_guard lock(FLock);
            if (!FLoader || !FDevice || !FDevice->Start())
                return;
            const int64_t now = kls::clock().now();
            if (FWindDirection != 0 && now - FLastWindTick > WindStepMs) {
                // Ten times real speed: a second of frames every 100 ms.
                FLastWindTick = now;
                // The loader runs ahead of what is heard by the device's
                // buffer, so the position shown must stay in the file too:
                // rewinding at the start stays at the start.
                const int64_t to = FLoader->Position() + int64_t(FLoader->Frequency()) * FWindDirection;
                const int shown = FPositionMs + 1000 * FWindDirection;
                if (to >= 0 && to <= FLoader->NumSamples() && shown >= 0 && shown <= FLengthMs) {
                    FLoader->SetPosition(to);
                    // Loader and offset move by the same second; if only one moved, the time shown
                    // would no longer match what is heard.
                    FStartOffsetMs += 1000 * FWindDirection;
                }
            }
            count = FLoader->ReadSamples(frames.data(), FeedFrames);
            // The file is read to its end, but the device stays started. Round stops it once the
            // position reaches the length.
            if (count <= 0) {
                FDevice->Flush();
                return;
            }
            if (FDevice->WriteFloat(frames.data(), count))
                continue;
        }
        // Refused: offered again until the device takes it, stops, or the
        // thread ends; the next round feeds on.
        while (!FTerminated) {
            // These frames have already left the loader, so they are kept and offered again
            // instead of reading on. The pause comes before the lock, which lets StopDevice
            // through.
            pause(RoundMs);
            std::lock_guard lock(FLock);
            // FDevice needs no null test here, since only Execute deletes it, on this same thread.
            if (!FDevice->Start() || FDevice->WriteFloat(frames.data(), count))
                return;
        }
        return;
    }
}
