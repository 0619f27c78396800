/*
 * Opens, plays, stops and saves the active document by joining the document table, one shared
 * transport, a play loader and an output device. BoundTransport points the transport at the
 * current document, loader and output, so most operations go through it before they use the
 * transport. With a play chain attached, starts are queued and the chain has a say in the range,
 * the blocks and the display; without one the session plays the whole document and, where the
 * transport has no clock of its own, steps it from a timer. Opening and reattaching build the new
 * source aside and swap it in only on success.
 */
#include "mainwindow/core/KlsSession.h"

#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsLiveChain.h"
#include "mainwindow/core/KlsPlayChain.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsRemoteDispatcher.h"
#include "mainwindow/core/KlsTransport.h"

#include "devices/core/WavIOFactory.h"
#include "devices/core/WavOut.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsEndSignal.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "saving/core/FileTagCopy.h"
#include "saving/core/SaveDriver.h"
#include "saving/core/SaveProgress.h"
#include "wavedata/core/formats/CodecFormatIni.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/WavLoadAVI.h"
#include "wavedata/core/formats/WavLoadMP3.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/formats/WaveSaveOptions.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Used both as the timer's interval and as the time handed to Step in PlayTick, so the two stay
// equal.
constexpr int PumpIntervalMs = 20;

// What the device opens with for a start.
struct TDeviceStart {
    int Rate;
    int BufferBytes;
    int PreProcess;
};

// The transport's output for Wav and a start at the cursor at Speed (1:
// normal); the device's rate and buffer for it.
TDeviceStart PrepareStart(TTransport &T, const TCfg &Cfg, const TWav &Wav, bool ForceStereo, int Speed)
{
    // A configured playback frequency overrides the document's own; zero or less means the
    // document's rate.
    const int rate = Cfg.PlaybackFrequency > 0 ? Cfg.PlaybackFrequency : Wav.Frequency;
    T.OutputBits = Cfg.PlayBits;
    // A mono document gets two channels only when ForceStereo and PlayStereo are both set; with
    // PlayStereo off even a stereo document gets one.
    T.OutputChannels = ((!Wav.Stereo && !ForceStereo) || !Cfg.PlayStereo) ? 1 : 2;
    T.StereoOutput = T.OutputChannels == 2;
    T.SpeedNumber = std::max(1, Speed);
    T.PlayTimeBase = 0;
    // The start point is copied from the cursor, so PositionMs must already be placed when this
    // runs.
    T.PlayStartMs = T.PositionMs;
    // StartPlay adds the chain's latency after this call; setting it before would lose it here.
    T.LatencyFrames = 0;
    // At 44100 Hz, 16 bits and stereo this is 176400 bytes. A PlaybackBuffer of 4 then gives a
    // 705600-byte buffer at normal speed, with one second as PreProcess.
    const int bytesPerSecond = rate * T.OutputBits / 8 * (Wav.Stereo ? 2 : 1);
    // Played at another speed the device holds half a second.
    if (T.SpeedNumber != 1)
        return {rate, bytesPerSecond / 2, bytesPerSecond / 2};
    // The configured seconds are held to 1 to 10, so a setting of 0 still yields one second of
    // buffer.
    return {rate, bytesPerSecond * std::clamp(Cfg.PlaybackBuffer, 1, 10), bytesPerSecond};
}

} // namespace

// Brings relative and absolute spellings of a path to one lower-case form. Names that differ only
// in case count as the same file, on case-sensitive disks too, so SaveFile does not take its copy
// path for them.
QString ComparableFileName(const QString &Name)
{
    return QFileInfo(Name.trimmed()).absoluteFilePath().toLower();
}

// Returns null for any loader that is not a RIFF codec loader, and for a null one, since a
// dynamic_cast of null yields null. SaveFile then goes on to its PCM and MP3 comparisons.
const WAVEFORMATEX *AcmSourceFormat(TWavLoad *Loader)
{
    auto *acm = dynamic_cast<TWavLoadRiffCodec *>(Loader);
    COMPRESSIONFORMATDETAILS details{};
    if (!acm || !acm->GetFormatDetails(details) || !details.pwfx)
        return nullptr;
    return details.pwfx;
}

// A host without a progress window leaves this as it is; SaveFile then passes a null window to the
// copy or the save driver.
std::unique_ptr<TSaveProgressWindow> TKlsSessionHost::NewSaveProgress()
{
    return nullptr;
}

// The default answer is Yes, which makes CheckTimeGrid shorten the range instead of keeping it or
// cancelling.
int TKlsSessionHost::AskTimeGrid(int Grid)
{
    (void)Grid;
    return int(kls::MsgResult::Yes);
}

TKlsSession::TKlsSession(TDocumentTable &Documents, TCfg &Cfg, QObject *Parent)
    : QObject(Parent), Documents(Documents), Cfg(Cfg), Transport(*new TTransport(this)),
      Live(*new TKlsLiveChain(Transport, Cfg)), Recording(*new TRecordingSession(this)), FLive(&Live),
      FDispatcher(std::make_unique<TKlsRemoteDispatcher>(*this))
{
    // Every block the transport fills goes through the live chain, on the
    // transport's thread.
    Transport.SpeedPitch = [&Live = Live] { Live.ProcessSpeedPitch(); };
    // Both hooks hold a reference to Live itself, so Live must exist for as long as the transport
    // fills blocks.
    Transport.Effects = [&Live = Live] { Live.ProcessRacks(); };
    // The pumping thread reports; the end is handled on this object's thread.
    connect(&Transport, &TTransport::ended, this, &TKlsSession::PlayEnded, Qt::QueuedConnection);
}

// Order matters: the transport and the recording pump are halted first, because the transport may
// still be reading through the loader that is deleted at the end.
TKlsSession::~TKlsSession()
{
    // Nothing plays or records on from here; the devices go with the session.
    Transport.Halt();
    Recording.HaltPump();
    Transport.Output = nullptr;
    delete PlayLoader;
}

void TKlsSession::SetRemoteWindow(TKlsRemoteWindow *Window)
{
    FDispatcher->SetWindow(Window);
}

// Creates the device at first use. DriverMode is read only then, so a changed mode takes effect
// after DropOutput has removed the old device. During play into a file this returns the file
// output.
TWavOut *TKlsSession::Output()
{
    if (!FOutput) {
        FOutput = CreateWavOut(this, Cfg.DriverMode);
        FOutput->SetWindow(FDeviceWindow);
    }
    return FOutput;
}

// The window is remembered as well, so a device created later receives it in Output.
void TKlsSession::SetDeviceWindow(QObject *Window)
{
    FDeviceWindow = Window;
    if (FOutput)
        FOutput->SetWindow(Window);
}

void TKlsSession::DropOutput()
{
    // While playing into a file the real device is parked in FDeviceOutput, and that is the one to
    // drop. Being a reference, device lets the last line clear the member that held it.
    TWavOut *&device = FDeviceOutput ? FDeviceOutput : FOutput;
    // The transport lets go of the pointer before the object is deleted.
    if (Transport.Output == device)
        Transport.Output = nullptr;
    delete device;
    device = nullptr;
}

// Puts FileOutput in the device's place. A null output or a second call while one is active does
// nothing, and ownership passes to the session only past that test.
void TKlsSession::BeginPlayIntoFile(TWavOut *FileOutput)
{
    if (FDeviceOutput || !FileOutput)
        return;
    FileOutput->setParent(this);
    // Output is called rather than FOutput read, so that a device exists to be parked;
    // EndPlayIntoFile recognises play into a file by this pointer.
    FDeviceOutput = Output();
    FOutput = FileOutput;
    // A looped range has no end and the file would never be finished, so looping is switched off
    // and then locked; the former state is kept for EndPlayIntoFile.
    FLoopBeforeFile = Loop();
    ChangeLoop(false);
    FLoopLocked = true;
}

// Restores the device and hands back the file output, which still has the session as its parent.
// Null means no play into a file was active.
TWavOut *TKlsSession::EndPlayIntoFile()
{
    if (!FDeviceOutput)
        return nullptr;
    TWavOut *file = FOutput;
    FOutput = FDeviceOutput;
    FDeviceOutput = nullptr;
    if (Transport.Output == file)
        Transport.Output = FOutput;
    // The lock is lifted before the loop is restored, so listeners to loopChanged can already use
    // SetLoop.
    FLoopLocked = false;
    if (FLoopBeforeFile)
        ChangeLoop(true);
    FLoopBeforeFile = false;
    return file;
}

// The dispatcher sets RemoteCommandActive around a command, so one arriving while another runs is
// refused here too, unless it is STATUS.
bool TKlsSession::Busy() const
{
    return RemoteCommandActive || FHost->WindowBusy();
}

// Sets document, loader, output and source under one lock, so the pumping thread cannot see a mix
// of old and new. The lock ends on return, so callers use the returned transport without it.
// Binding may also create the output device.
TTransport &TKlsSession::BoundTransport()
{
    const TTransport::TLock hold = Transport.Hold();
    Transport.Wav = &Documents.ActiveWav();
    Transport.Loader = PlayLoader;
    Transport.Output = Output();
    Transport.ToFile = PlayingIntoFile();
    if (FChain) {
        // Edited and new documents play from their stores.
        Transport.FromStore = State.EditMode || State.NewFileMode;
        // Called with the common fields filled and the lock still held, so the chain can adjust
        // the binding before the pumping thread goes on.
        FChain->BindTransport(Transport);
    } else {
        // Alone the session plays what it opened from its file, or the store
        // of a document that has none.
        Transport.FromStore = PlayLoader == nullptr;
    }
    return Transport;
}

// False means the loop is locked by play into a file. Asking for the state already set returns
// true and sends no signal.
bool TKlsSession::SetLoop(bool On)
{
    if (FLoopLocked)
        return false;
    ChangeLoop(On);
    return true;
}

void TKlsSession::ChangeLoop(bool On)
{
    {
        // The pumping thread reads it at every block.
        const TTransport::TLock hold = Transport.Hold();
        if (Transport.Loop == On)
            return;
        Transport.Loop = On;
    }
    // Sent after the lock is released, so that slots do not hold up the pumping thread and may
    // call Loop themselves.
    emit loopChanged(On);
}

bool TKlsSession::Loop() const
{
    const TTransport::TLock hold = Transport.Hold();
    return Transport.Loop;
}

// The conversion follows the active document because the transport is bound first; it is therefore
// more than arithmetic and can create the output device.
int32_t TKlsSession::TimeToSample(qint64 Ms)
{
    return BoundTransport().TimeToSample(Ms);
}

qint64 TKlsSession::SampleToTime(int64_t Frame)
{
    return BoundTransport().SampleToTime(Frame);
}

// Reads FOutput directly, so that merely asking does not create a device.
bool TKlsSession::Playing() const
{
    return FOutput && FOutput->Start();
}

// Shared by the RIFF and AVI loaders. A text whose details cannot be read stays as the caller left
// it, which is empty. The lengths are bounded by 32 and 128 characters in case a field has no
// terminator.
template <class TCompressedLoader>
void TKlsSession::SetCodecTexts(int Slot, const TCompressedLoader &Loader)
{
    COMPRESSIONDRIVERDETAILS driver{};
    if (Loader.GetDriverDetails(driver))
        Documents.SlotCodecText[size_t(Slot)] = QString::fromLatin1(driver.szShortName, int(qstrnlen(driver.szShortName, 32)));
    COMPRESSIONFORMATDETAILS format{};
    if (Loader.GetFormatDetails(format))
        Documents.SlotFormatText[size_t(Slot)] = QString::fromLatin1(format.szFormat, int(qstrnlen(format.szFormat, 128)));
}

void TKlsSession::SetSlotCodecTexts(int Slot, TWavLoad *Loader)
{
    // Cleared first, so that a document without codec details does not keep the texts of the one
    // before it in this slot.
    Documents.SlotCodecText[size_t(Slot)].clear();
    Documents.SlotFormatText[size_t(Slot)].clear();
    if (auto *riff = dynamic_cast<TWavLoadRiffCodec *>(Loader))
        SetCodecTexts(Slot, *riff);
    else if (auto *avi = dynamic_cast<TWavLoadAVI *>(Loader))
        SetCodecTexts(Slot, *avi);
    else if (Loader && Loader->Extensible())
        Documents.SlotCodecText[size_t(Slot)] = QStringLiteral("Extensible");
}

bool TKlsSession::Open(const QString &FileName, bool ShowErrors, bool AskClipboard, float CDVolume)
{
    // The host chooses the slot; a negative value refuses the open and is passed on to OpenFailed.
    const int slot = FHost->TargetSlot(Documents.Active());
    if (slot < 0) {
        FHost->OpenFailed(slot, FileName, oaCannotRead, ShowErrors);
        return false;
    }

    // The new document is opened beside the old one, which stays whole
    // (loader, record, position) until the new one has opened.
    TWav opened;
    opened.ID3v1 = std::make_unique<TMP3ID3v1>();
    opened.ID3v2 = std::make_unique<TMP3ID3v2>();
    TWavLoad *loader = nullptr;
    int code = oaOpened;
    // When OpenSpecial returns true, the host has dealt with the file and its code stands;
    // otherwise the extension decides the loader.
    if (!FHost->OpenSpecial(FileName, opened, loader, CDVolume, code))
        code = OpenAudioFileByExtension(this, FileName, opened, loader);
    // An open that leaves no loader, or a rate below 1, counts as unreadable, since playback and
    // time conversion need both.
    if (code == oaOpened && (!loader || loader->Frequency() < 1))
        code = oaCannotRead;
    if (code != oaOpened) {
        // A loader can exist even though the open failed. It is still owned here, as PlayLoader
        // has not been touched.
        delete loader;
        FHost->OpenFailed(slot, FileName, code, ShowErrors);
        return false;
    }

    TWav &wav = Documents.Wavs[size_t(slot)];
    // The slot keeps its store: its editor and the tool windows hold it.
    opened.Tmp = std::move(wav.Tmp);
    wav = std::move(opened);
    // Playback must be stopped by now: the transport keeps the old loader's pointer until it is
    // bound again. The remote LOAD calls StopAll before opening.
    delete PlayLoader;
    PlayLoader = loader;
    // Must come before SampleToTime, which binds whichever document is active.
    Documents.SetActive(slot);
    SetSlotCodecTexts(slot, loader);
    Transport.TotalMs = SampleToTime(wav.NumSamples);
    Transport.PositionMs = 0;
    // Told last, when the slot, the loader and the times already describe the new document.
    FHost->DocumentOpened(slot, AskClipboard);
    return true;
}

// Saves either by copying the source file or by running the save driver. Both ways reach the
// single exit, so SaveFinished follows SaveStarting on failure as well.
bool TKlsSession::SaveFile(const QString &FileName, const QString &DisplayName, int32_t First, int32_t Last,
                           TWavFileType FileType, TWavFileFormat FileFormat, bool ForceMin16, TWaveSaveOptions *Options)
{
    FHost->SaveStarting();
    const qint64 started = kls::clock().now();
    TWav &wav = Documents.ActiveWav();

    // Copying is allowed only for an unmodified whole document in its own type and format. Last is
    // inclusive: 1000 frames means First 0 and Last 999. The names must differ, as a file cannot
    // be copied onto itself, and an 8-bit source is not copied when ForceMin16 is set.
    bool copy = PlayLoader && !wav.Modified && First == 0 && Last == wav.NumSamples - 1
                && FileType == wav.FileType && FileFormat == wav.FileFormat
                && !(ForceMin16 && wav.BitsPerSample < 16)
                && ComparableFileName(FileName) != ComparableFileName(wav.FileName);
    // Options can only withdraw the copy, when they ask for a coding other than the source's. If
    // no branch applies, the decision above stands.
    if (copy && Options) {
        const WAVEFORMATEX *source = AcmSourceFormat(PlayLoader);
        if (Options->UseCodec && source) {
            // The same coding to the byte: header and extra data.
            TWaveFormatRecord own;
            own.Assign(source);
            // The sizes of the extra data are compared first, so that memcmp covers the same
            // length in both records.
            copy = Options->AcmFormat.Ex.cbSize == own.Ex.cbSize
                   && std::memcmp(Options->AcmFormat.Bytes, own.Bytes, size_t(own.Length())) == 0;
        } else if (Options->UsePcmFormat && dynamic_cast<TWavLoadRiffPCM *>(PlayLoader)) {
            copy = int(Options->PcmFormat.Format.nSamplesPerSec) == wav.Frequency
                   && Options->PcmFormat.Format.wBitsPerSample == wav.BitsPerSample
                   && Options->PcmFormat.Format.nChannels == (wav.Stereo ? 2 : 1);
        } else if (Options->UseMp3 && dynamic_cast<TWavLoadMP3 *>(PlayLoader)) {
            // Rate and VBR mode must both match: a 192 kbps source saved at 128 kbps is encoded
            // again.
            copy = Options->Mp3.kbps == wav.SourceBitRate && Options->Mp3.VBR == (wav.SourceVBR != 0);
        }
    }

    bool result;
    {
        // Lives only in this block, so the progress window is gone before the end signal and
        // SaveFinished.
        const std::unique_ptr<TSaveProgressWindow> progress = FHost->NewSaveProgress();
        if (copy) {
            // The tags are borrowed from the document, which keeps them. Those disabled,
            // unmodified or empty are not handed over.
            TWavTagGroup tags;
            if (wav.ID3v1 && wav.ID3v1->Enabled() && wav.ID3v1->Modified() && !wav.ID3v1->IsEmpty())
                tags.ID3v1 = wav.ID3v1.get();
            if (wav.ID3v2 && wav.ID3v2->Enabled() && wav.ID3v2->Modified() && !wav.ID3v2->IsEmpty())
                tags.ID3v2 = wav.ID3v2.get();
            tags.TagsSupported = wav.TagsSupported;
            tags.TagsModified = wav.TagsModified;
            QString reason;
            result = CopyFileWithTags(this, wav.FileName, FileName, tags, DisplayName, progress.get(), {}, &reason);
            // The copy has no word of its own: the user hears of a failure
            // as from the save driver, with the reason.
            if (!result)
                ShowSaveError(this, DisplayName, reason);
        } else {
            // Options marked invalid are treated like none at all.
            if (Options && !Options->Valid)
                Options = nullptr;
            TSaveWaveFileOptions save;
            save.FileType = FileType;
            save.FileFormat = FileFormat;
            save.ForceMin16 = ForceMin16;
            save.Owner = this;
            save.Loader = PlayLoader;
            save.DisplayName = DisplayName;
            save.ProgressWindow = progress.get();
            save.Codec = Options;
            result = SaveWaveFile(FileName, wav, First, Last, Cfg, save);
        }
    }
    PlayEndSignalAfterJob(Cfg, started);
    FHost->SaveFinished();
    return result;
}

// Opens FileName as the new source of the active document's store. On failure the document and its
// store stay as they were.
bool TKlsSession::ReattachSource(const QString &FileName, bool TakeFormat)
{
    TWav &wav = Documents.ActiveWav();
    TWav scratch;
    TWavLoad *loader = nullptr;
    const bool ok = OpenAudioFileByExtension(this, FileName, scratch, loader) == oaOpened && loader;
    if (!ok) {
        delete loader;
        return false;
    }
    if (TakeFormat)
        TakeFileFormat(scratch, loader, true);
    // The old loader is deleted last, so that SetWavLoad and Clear do not meet a freed one.
    TWavLoad *old = wav.Tmp->WavLoad();
    wav.Tmp->SetWavLoad(loader); // the store owns it as it owned the old one
    wav.Tmp->Clear(false);
    delete old;
    return true;
}

// Takes the file's format into the active document. Without WithFrames the rate, channels, length
// and cursor stay, because the frames are still the document's own.
void TKlsSession::TakeFileFormat(const TWav &File, TWavLoad *Loader, bool WithFrames)
{
    TWav &wav = Documents.ActiveWav();
    wav.FileType = File.FileType;
    wav.FileFormat = File.FileFormat;
    wav.Float = File.Float;
    wav.BitsPerSample = File.BitsPerSample;
    wav.FileSize = File.FileSize;
    wav.SourceBitRate = File.SourceBitRate;
    wav.SourceVBR = File.SourceVBR;
    if (WithFrames) {
        // The frames now come from the file, at its rate and length (a
        // resampled or encoded file differs from the document it was made of).
        wav.Frequency = File.Frequency;
        wav.Stereo = File.Stereo;
        wav.NumSamples = File.NumSamples;
        // A cursor at 5000 in a document now 4000 frames long moves to 3999; an empty one gives 0.
        wav.Position = std::clamp(wav.Position, 0, std::max(0, wav.NumSamples - 1));
        // The rate and length must be set before this, as the conversion reads them through the
        // bound document.
        Transport.TotalMs = SampleToTime(wav.NumSamples);
        Transport.PositionMs = std::min<qint64>(Transport.PositionMs, Transport.TotalMs);
    }
    SetSlotCodecTexts(Documents.Active(), Loader);
}

// Opens the file just to read its format. The loader is needed for the codec texts and is deleted
// afterwards on either outcome.
bool TKlsSession::TakeSavedFormat(const QString &FileName)
{
    TWav scratch;
    TWavLoad *loader = nullptr;
    const bool ok = OpenAudioFileByExtension(this, FileName, scratch, loader) == oaOpened && loader;
    if (ok)
        TakeFileFormat(scratch, loader, false);
    delete loader;
    return ok;
}

// Accepts a range whose length fits the time grid, or shortens it until it does. First and Last
// may have been changed even when the result is false.
bool TKlsSession::CheckTimeGrid(int32_t &First, int32_t &Last, bool Ask)
{
    const int grid = Cfg.TimeGrid;
    if (grid < 1)
        return true;
    // Frames per grid step: 44100 Hz with a grid of 75 gives 588.
    const double unit = double(Documents.ActiveWav().Frequency) / grid;
    auto onGrid = [unit](int64_t Length) {
        return unit <= 0 || Length == std::llrint(unit * std::trunc(double(Length) / unit));
    };
    if (onGrid(int64_t(Last) - First + 1))
        return true;
    // Without a question Yes is assumed, so the range is trimmed silently; the remote SAVE takes
    // this way. No keeps the range, and any other answer cancels.
    int answer = int(kls::MsgResult::Yes);
    if (Cfg.TimeGridQuery && Ask)
        answer = FHost->AskTimeGrid(grid);
    if (answer == int(kls::MsgResult::No))
        return true;
    if (answer != int(kls::MsgResult::Yes))
        return false;
    // Frames go alternately from the end and the start, with a test after each. With a step of
    // 588, frames 0 to 999 lose 412 and become 206 to 793. A range of 100 frames shrinks to
    // nothing and the result is false.
    while (First < Last) {
        --Last;
        if (onGrid(int64_t(Last) - First + 1) || First >= Last)
            break;
        ++First;
        if (onGrid(int64_t(Last) - First + 1))
            break;
    }
    return onGrid(int64_t(Last) - First + 1) && First < Last;
}

// With a chain the start is only queued, so Playing may still be false on return.
void TKlsSession::Play()
{
    if (FChain)
        RequestPlay(false, 1);
    else
        PlayAlone();
}

// The flag is captured at the time of the request, because the dispatcher has usually cleared it
// before the queued start runs.
void TKlsSession::RequestPlay(bool Backward, int Speed)
{
    // From the event loop: a start asked for inside a handler runs after it.
    // Each start keeps whether its own request came from a remote command.
    QMetaObject::invokeMethod(
        this, [this, Backward, Speed, quiet = RemoteCommandActive] { StartPlay(Backward, Speed, quiet); },
        Qt::QueuedConnection);
}

// Stops what is running, then starts the range the chain gives. A document without a file name, or
// a cursor with nothing left ahead, skips the start but still reaches the display of the play
// state.
void TKlsSession::StartPlay(bool Backward, int Speed, bool Quiet)
{
    if (!FChain) {
        PlayAlone();
        return;
    }
    TKlsPlayChain &chain = *FChain;
    StopAll();
    const bool forceStereo = chain.StereoForMono();
    if (!chain.MayStart()) {
        chain.StartRefused(false, Quiet);
        return;
    }
    TWav &wav = Documents.ActiveWav();
    TTransport &t = BoundTransport();
    if (!wav.FileName.isEmpty()) {
        int32_t first = 0, last = wav.NumSamples - 1;
        chain.PlayRange(first, last);
        // At 44100 Hz, 4410 frames last exactly 100 ms and may start, while 4409 are refused. A
        // looped range may be shorter.
        const double rangeMs = double(last - first + 1) * 1000.0 / std::max(1, wav.Frequency);
        if (!t.Loop && rangeMs < 100) {
            chain.StartRefused(true, Quiet);
            return;
        }
        t.SetRange(first, last);
        t.Backward = Backward;
        const bool canStart = t.Backward ? t.PositionMs > t.RangeStartMs : t.PositionMs < t.RangeEndMs;
        if (canStart) {
            const TDeviceStart device = PrepareStart(t, Cfg, wav, forceStereo, Speed);
            // Assigned after PrepareStart, which zeroes it; the device's share is added once the
            // device has started.
            t.LatencyFrames = chain.PrepareBlocks();

            // Into a file: the file output plays in the device's place.
            if (!chain.BeginOutput(device.Rate, t.OutputChannels))
                return;

            // Bound again because BeginOutput may have changed which output is current.
            BoundTransport().Start(Cfg.PlaybackDevice, device.Rate, device.BufferBytes, device.PreProcess);
            t.LatencyFrames += chain.DeviceStarted(t.Playing());
        }
    }

    // Asked anew, as the device may have failed to start. In that case an output left open is
    // closed below.
    const bool running = BoundTransport().Playing();
    chain.ShowPlayState(running);
    if (running) {
        t.Rewind();
        t.Run();
    } else if (t.Output && t.Output->Open())
        t.Output->SetOpen(false);
}

void TKlsSession::StopPlayback()
{
    if (!FChain) {
        StopAlone();
        return;
    }
    FChain->StoppingPlayback();
    TTransport &t = BoundTransport();
    t.Stop();
    // Read after the stop, so the document keeps the final cursor; a remote STATUS answers from it
    // while nothing plays.
    Documents.ActiveWav().Position = t.TimeToSample(t.PositionMs);
    FChain->PlaybackStopped();
    // Cleared so that the next start does not inherit this run's overload, pending data or speed.
    t.OverloadMs = 0;
    t.PcmPending = false;
    t.SpeedNumber = 1;
    FChain->ShowStopped();
}

void TKlsSession::StopAll()
{
    if (FChain) {
        // An output that is open without playing is also stopped, so that the device is closed
        // down before other work.
        if (Playing() || Output()->Open())
            StopPlayback();
        FChain->StopRecording();
        return;
    }
    if (Playing())
        StopAlone();
    Recording.Stop();
}

void TKlsSession::Seek(int32_t Frame)
{
    // Frame is not limited here; the remote SEEK clamps it to the document beforehand.
    BoundTransport().SeekFrame(Frame);
    FHost->PositionChanged();
}

// Moves running playback to Frame without reopening the device. False means nothing was moved and
// the caller needs an ordinary start.
bool TKlsSession::PlayOnFrom(int32_t Frame)
{
    if (!FChain || !Playing() || PlayingIntoFile())
        return false;
    TTransport &t = BoundTransport();
    TWav &wav = Documents.ActiveWav();
    // The chain may have bound another document, whose playback must not be moved by this one's
    // cursor.
    if (t.Wav != &wav)
        return false;
    int32_t first = 0, last = wav.NumSamples - 1;
    FChain->PlayRange(first, last);
    // A range that changed since the start, such as a new selection, cannot be applied by a seek.
    if (first != t.PlayRangeStart || last != t.PlayRangeEnd)
        return false;
    const qint64 ms = std::clamp(t.SampleToTime(Frame), t.RangeStartMs, t.RangeEndMs);
    // At the range's far end nothing is left to play: a start decides then.
    if (t.Backward ? ms <= t.RangeStartMs : ms >= t.RangeEndMs)
        return false;
    t.Seek(ms);
    return true;
}

void TKlsSession::PlayAlone()
{
    TWav &wav = Documents.ActiveWav();
    TTransport &t = BoundTransport();
    // An empty document would give a range ending at -1, and a second start would disturb the one
    // running.
    if (wav.NumSamples < 1 || t.Playing())
        return;
    t.SetRange(0, wav.NumSamples - 1);
    t.Backward = false;
    // A cursor at the end stays there; playing does not go back to the beginning by itself.
    if (t.PositionMs >= t.RangeEndMs)
        return;
    const TDeviceStart device = PrepareStart(t, Cfg, wav, false, 1);
    if (!t.Start(Cfg.PlaybackDevice, device.Rate, device.BufferBytes, device.PreProcess))
        return;
    t.Rewind();
    t.Run();
    // Only a transport without its own thread needs the timer, which is created once and reused by
    // later starts.
    if (!t.SelfClocked()) {
        if (!FPumpTimer) {
            FPumpTimer = new QTimer(this);
            FPumpTimer->setInterval(PumpIntervalMs);
            connect(FPumpTimer, &QTimer::timeout, this, &TKlsSession::PlayTick);
        }
        FPumpTimer->start();
    }
    // The first step is made at once instead of one interval later; for a self-clocked transport
    // the call returns immediately.
    PlayTick();
}

void TKlsSession::PlayTick()
{
    // The transport's own thread plays: nothing to bind or step here.
    if (Transport.SelfClocked())
        return;
    TTransport &t = BoundTransport();
    // Tested again after binding, which may have changed the output.
    if (t.SelfClocked() || !t.Playing())
        return;
    const TTransport::TStepResult step = t.Step(PumpIntervalMs);
    if (step.WriteFailed || step.Ended)
        PlayEnded(step.WriteFailed, step.RangeDone);
}

// Reached directly from PlayTick or queued from the pumping thread, so the state is checked again
// before anything is stopped.
void TKlsSession::PlayEnded(bool WriteFailed, bool RangeDone)
{
    TTransport &t = BoundTransport();
    // A stop, seek or new start since the report leaves nothing to do.
    if (!t.Playing() || !(WriteFailed || t.AtEnd(RangeDone)))
        return t.EndHandled();
    // True from the chain means it has dealt with the end itself, and playback is not stopped
    // here.
    if (FChain && FChain->PlayEnded(WriteFailed, RangeDone))
        return;
    if (FChain)
        StopPlayback();
    else
        StopAlone();
}

void TKlsSession::StopAlone()
{
    // The timer stops first, so no further tick follows the stop. It is null if no start has
    // needed it.
    if (FPumpTimer)
        FPumpTimer->stop();
    TTransport &t = BoundTransport();
    t.Stop();
    Documents.ActiveWav().Position = t.TimeToSample(t.PositionMs);
}
