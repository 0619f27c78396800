/*
 * Records audio that a separate streamer process sends through local pipes and sockets. The
 * control object finds or starts that process and sends it commands; the device listens on a link
 * window of its own, where the streamer announces the stream's format. PCM bytes arrive on the
 * pipe reader's thread, are converted to the device's channels and rate and go into a ring under
 * FLockA, which Read empties. When the stream lags behind the clock, FillGap writes faint noise,
 * so the recording keeps its length. The live pipe feeds a separate buffer under FLockB, from
 * which Live takes the newest samples.
 */
#include "mainwindow/core/KlsStreamerLink.h"

#include "mainwindow/core/KlsStreamerPipe.h"

#include "devices/core/WavType.h"
#include "platform/core/Clock.h"
#include "platform/ipc/IpcClient.h"
#include "platform/ipc/IpcFolder.h"
#include "platform/ipc/IpcSocket.h"
#include "platform/ipc/IpcWindow.h"
#include "wavedata/core/dsp/WavResample.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>

using namespace klsstreamer;

namespace klsstreamer {

namespace {
// Where the window whose name is exactly Name has its socket.
QString windowSocket(const QString &Name)
{
    return kls::IpcFolderPath() + kls::IpcWindowSocketName(Name);
}

// The socket of the window whose name is exactly Name, when it lives.
QString windowNamed(const QString &Name)
{
    const QString own = windowSocket(Name);
    // Asked every second by the main window: without its socket there is no
    // folder to search.
    if (!QFileInfo::exists(own))
        return QString();
    // Whatever else the search brings, just the exact socket path counts as a hit.
    const QStringList found = kls::FindIpcWindows(Name);
    return found.contains(own) ? own : QString();
}
} // namespace

// Empty means no fault. The folder has to exist first; then the socket paths of the device's own
// link window and of the PCM pipe are measured, as both are needed for a start.
QString LinkFault(int64_t Id)
{
    QString why;
    if (!kls::EnsureIpcFolder(&why))
        return why;
    const QString window = kls::IpcFolderPath() + kls::IpcWindowSocketName(LinkWindowName(Id));
    const QString pcm = kls::PipeSocketPath(QStringLiteral("\\\\.\\pipe\\") + PipeName(Id, "PCM"));
    for (const QString &path : {window, pcm}) {
        // Counted in encoded bytes, not characters, for the message: an umlaut in the folder's
        // name takes two bytes in UTF-8.
        const qsizetype bytes = QFile::encodeName(path).size();
        if (!kls::SocketPathFits(path))
            return QStringLiteral("%1: the path is too long for a local socket (%2 bytes, at most %3)")
                .arg(path)
                .arg(bytes)
                .arg(kls::SocketPathLimit());
    }
    return {};
}

QString StreamerWindowSocket(int64_t Id)
{
    return windowSocket(StreamerWindowName(Id));
}

// The window with the id wins; the one without an id is a fallback that AllowNoId permits. WithId
// is set in either case, and is false for the fallback and for Id 0. With Id 7 and just an id-less
// streamer running, the result is that streamer's socket and WithId is false.
QString FindStreamerWindow(int64_t Id, bool AllowNoId, bool &WithId)
{
    QString window = windowNamed(StreamerWindowName(Id));
    WithId = !window.isEmpty() && Id != 0;
    if (window.isEmpty() && AllowNoId && Id != 0)
        window = windowNamed(StreamerWindowName(0));
    return window;
}

} // namespace klsstreamer

// ---- control object ----

TWavInpKlsStreamerLinkCtrl::~TWavInpKlsStreamerLinkCtrl()
{
    Close();
}

void TWavInpKlsStreamerLinkCtrl::Open(int64_t Id, int ALeft, int ATop, bool AVisible, bool ATopmost,
                                      bool ACloseWhenDone, bool ARemote, int APreliminarySeconds)
{
    ID = Id;
    Left = ALeft;
    Top = ATop;
    FVisible = AVisible;
    // A hidden window is not asked to stay on top, so Arguments does not pass -hide and -topmost
    // together.
    FTopmost = AVisible && ATopmost;
    FCloseWhenDone = ACloseWhenDone;
    FRemote = ARemote;
    PreliminarySeconds = APreliminarySeconds;
    // FindOrStartStreamer gives up at once while FActive is false, so it is set before the call
    // and then takes the call's result.
    FActive = true;
    FActive = FindOrStartStreamer();
}

// Looks the socket up again by its file name, so a window that ended since it was found is noticed
// here rather than by a failing send.
bool TWavInpKlsStreamerLinkCtrl::WindowAlive() const
{
    return !FWindow.isEmpty() && kls::FindIpcWindows(QFileInfo(FWindow).fileName()).contains(FWindow);
}

// Defaults are left out: an ID of 0 and a negative Left or Top add nothing. ID 7, Left 0, Top -1
// and a hidden window give -id 7 -left 0 -hide.
QStringList TWavInpKlsStreamerLinkCtrl::Arguments() const
{
    QStringList args;
    if (ID != 0)
        args << QStringLiteral("-id") << QString::number(ID);
    if (Left >= 0)
        args << QStringLiteral("-left") << QString::number(Left);
    if (Top >= 0)
        args << QStringLiteral("-top") << QString::number(Top);
    if (!FVisible)
        args << QStringLiteral("-hide");
    if (FTopmost)
        args << QStringLiteral("-topmost");
    if (FRemote)
        args << QStringLiteral("-remote");
    return args;
}

// A ProgramPath that is set is the sole candidate; otherwise the program's folder and its Streamer
// subfolder are tried in that order. Folder is written on success only, and names the base folder
// even when the program was found in the subfolder.
QString TWavInpKlsStreamerLinkCtrl::ResolvedProgram(QString *Folder) const
{
    QStringList candidates;
    QString folder;
    if (!ProgramPath.isEmpty()) {
        candidates << ProgramPath;
        folder = QFileInfo(ProgramPath).absolutePath();
    } else {
        folder = ProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() : ProgramFolder;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        candidates << folder + QStringLiteral("KlarisonicStreamer")
                   << folder + QStringLiteral("Streamer/KlarisonicStreamer");
    }
    for (const QString &path : candidates) {
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable()) {
            if (Folder)
                *Folder = folder;
            return info.absoluteFilePath();
        }
    }
    return {};
}

// True means that this call found or started a window. A known window that still lives leaves
// nothing to do, and the result is false then; Window reads FWindow afterwards instead of the
// result.
bool TWavInpKlsStreamerLinkCtrl::FindOrStartStreamer()
{
    if (!FActive)
        return false;
    if (!FWindow.isEmpty() && !WindowAlive())
        FWindow.clear();
    if (!FWindow.isEmpty())
        return false;
    FWindow = FindStreamerWindow(ID, AllowNoID, FWindowWithID);
    if (FWindow.isEmpty()) {
        // It runs in the folder its path was built from.
        QString folder;
        const QString program = ResolvedProgram(&folder);
        // An argument list, never a command line: nothing of the settings
        // can change what runs.
        if (!program.isEmpty() && QProcess::startDetached(program, Arguments(), folder)) {
            // The window's socket appears only once it answers, so no
            // further settling time is needed after it is found.
            for (int i = 0; i < StartWaitSteps && FWindow.isEmpty(); ++i) {
                // Blocks the calling thread, for at most StartWaitSteps times StartWaitStepMs plus
                // the time the searches take.
                QThread::msleep(StartWaitStepMs);
                FWindow = FindStreamerWindow(ID, AllowNoID, FWindowWithID);
            }
        }
    }
    return !FWindow.isEmpty();
}

// Unlike Window, this does not start a streamer: FetchRest, which wants the rest of a running
// stream, must not launch a new one.
QString TWavInpKlsStreamerLinkCtrl::KnownWindow() const
{
    return WindowAlive() ? FWindow : QString();
}

// May start the program and wait for it, so a call can take as long as the whole start.
QString TWavInpKlsStreamerLinkCtrl::Window()
{
    if (FWindow.isEmpty() || !WindowAlive()) {
        FWindow.clear();
        FindOrStartStreamer();
    }
    return FWindow;
}

bool TWavInpKlsStreamerLinkCtrl::WindowWithID()
{
    // Called for its effect: a new search also renews FWindowWithID.
    Window();
    return FWindowWithID;
}

bool TWavInpKlsStreamerLinkCtrl::SendRun()
{
    const QString window = Window();
    // Success is that an answer came at all, whatever its value.
    return !window.isEmpty() && kls::IpcSendMessage(window, WmUser, CodeRun, 1).has_value();
}

bool TWavInpKlsStreamerLinkCtrl::SendURL(const QString &Url)
{
    const QString window = Window();
    if (window.isEmpty())
        return false;
    QByteArray data = Url.toUtf8();
    // The closing zero byte is part of the data sent.
    data.append('\0');
    return kls::IpcSendCopyData(window, CodeUrl, data).has_value();
}

void TWavInpKlsStreamerLinkCtrl::Close()
{
    // The streamer is told to close only if Open asked for that; otherwise it runs on and is
    // merely forgotten here. A second Close finds FWindow empty and sends nothing.
    if (FCloseWhenDone && WindowAlive())
        kls::IpcPostMessage(FWindow, WmClose, 0, 0);
    FWindow.clear();
    FActive = false;
}

// ---- device ----

TWavInpKlsStreamerLink::TWavInpKlsStreamerLink(QObject *Owner)
    : TWavInp(Owner), FStreamer(std::make_unique<TWavInpKlsStreamerLinkCtrl>())
{
    SetBitsPerSample(16);
}

TWavInpKlsStreamerLink::~TWavInpKlsStreamerLink()
{
    ShutDown();
}

void TWavInpKlsStreamerLink::SetOpen(bool Value)
{
    // A running recording ends first, whichever way the flag goes.
    if (m_start)
        SetStart(false);
    m_open = Value;
}

void TWavInpKlsStreamerLink::SetBufferSize(int Value)
{
    // The pipe carries 16-bit samples only; setting the bits lands here again.
    if (BitsPerSample() != 16)
        SetBitsPerSample(16);
    // Ignored while the device is open: the ring is sized from this value at the start, and
    // FillGap takes its limit from it during the recording.
    if (!m_open)
        m_bufferSize = Value;
}

int64_t TWavInpKlsStreamerLink::NowMs() const
{
    return kls::clock().now();
}

void TWavInpKlsStreamerLink::DoSetStart(bool Value)
{
    if (Value) {
        if (!m_open || m_start)
            return;
        TWavInpKlsStreamerLinkCtrl &s = *FStreamer;
        // Until the streamer announces its own format, the stream is taken to have the device's.
        s.Frequency = Frequency();
        s.Channels = Channels();
        s.Bitrate = 0;
        SetBitsPerSample(16);
        // This may start the streamer and wait for it. If only a streamer without an id answers,
        // the link window and the pipes take the names for id 0, as that streamer knows no other.
        const int64_t id = s.WindowWithID() ? s.ID : 0;
        // Without its PCM pipe the device would record nothing but its fill
        // for the stream's silence: it does not start.
        if (const QString fault = LinkFault(id); !fault.isEmpty()) {
            Refuse(QStringLiteral("Streamer link: cannot be made: %1").arg(fault));
            return;
        }
        FWindow = new kls::IpcWindow(this);
        FWindow->OnMessage = [this](quint32 Msg, qint64 Param1, qint64 Param2) -> qint64 {
            return Msg == WmUser ? StreamerLinkMessage(uint32_t(Param1), Param2) : 0;
        };
        FWindow->OnCopyData = [this](quint64 Tag, const QByteArray &Bytes) -> qint64 {
            Refuse(QStringLiteral("Streamer link: unexpected copy-data %1 (%2 bytes) ignored")
                       .arg(Tag, 8, 16, QLatin1Char('0'))
                       .arg(Bytes.size()));
            return 0;
        };
        if (!FWindow->Listen(LinkWindowName(id))) {
            Refuse(QStringLiteral("Streamer link: no link window: %1").arg(FWindow->ErrorText()));
            delete FWindow;
            FWindow = nullptr;
            return;
        }
        const int64_t now = NowMs();
        {
            std::lock_guard lock(FLockA);
            // Rounded down to a multiple of four, the bytes of a 16-bit stereo frame, and never
            // empty: 1023 becomes 1020, 2 becomes 4. An empty ring stands for a stopped device.
            FRing.assign(size_t(std::max(4, m_bufferSize / 4 * 4)), 0);
            FWritePos = FReadPos = FFill = 0;
            FReceived = FRead = FDropped = FFillFrames = 0;
            FDroppedReported = 0;
            FDataSeen = FGap = false;
            // Silence, expected length and preliminary time are all measured from the same moment.
            // FLastResend at -1 means that no run command was repeated yet.
            FLastData = FReference = FPreliminaryStart = now;
            FLastResend = -1;
            FPreliminary = true;
        }
        {
            std::lock_guard lock(FLockB);
            FLive.assign(256, 0);
            FLiveFresh = false;
        }
        FPipeBytes = 0;
        FPreliminaryBytes = 0;
        FCarry.clear();
        FResample.reset();
        FResampleFrom = 0;
        // Set before the pipe opens: its first block may arrive at once and asks
        // InPreliminaryTimeLocked, which looks at m_start. The clean-up after a failed open also
        // does nothing without it.
        m_start = true;
        FPcmReader = std::make_unique<TStreamerPipeReader>();
        if (!FPcmReader->Open(PipeName(id, "PCM"), [this](const char *Data, int Bytes) { PcmReceived(Data, Bytes); })) {
            Refuse(QStringLiteral("Streamer link: cannot read the pipe %1").arg(PipeName(id, "PCM")));
            DoSetStart(false);
            return;
        }
        FLiveReader = std::make_unique<TStreamerPipeReader>();
        // The result is not looked at: recording needs the PCM pipe alone, and without live data
        // Live returns false.
        FLiveReader->Open(PipeName(id, "LIVE"), [this](const char *Data, int Bytes) { LiveReceived(Data, Bytes); });
        return;
    }
    if (!m_start)
        return;
    // A reader may be waiting for room in PcmReceived; it has to leave that wait before its thread
    // can end.
    FHoldForRoom = false;
    FRoom.notify_all();
    // The readers end before what they write into goes.
    FPcmReader.reset();
    FLiveReader.reset();
    delete FWindow;
    FWindow = nullptr;
    {
        std::lock_guard lock(FLockA);
        // Just the ring goes. The counters stay until the next start, so the totals can still be
        // read after the stop.
        FRing = {};
    }
    FResample.reset();
    FConverted = {};
    FCarry = {};
    m_start = false;
}

// Gets what the streamer still holds at the end of a recording. Pump is called on this thread
// again and again and has to empty the ring through Read, or the pipe's thread stays waiting for
// room.
void TWavInpKlsStreamerLink::FetchRest(const std::function<void()> &Pump, int TimeoutMs)
{
    if (!m_start || !FPcmReader || !FPcmReader->Connected())
        return;
    const QString window = FStreamer->KnownWindow();
    if (window.isEmpty())
        return;
    // Taken before the request, so that an end of the pipe arriving together with the answer still
    // counts as new.
    const int ends = FPcmReader->Ends();
    FHoldForRoom = true;
    // The streamer answers once it has written everything; meanwhile the
    // recording takes what arrives, as the ring holds only seconds.
    auto answer = std::async(std::launch::async, [window, TimeoutMs] {
        return kls::IpcSendMessage(window, WmUser, CodeFlush, 0, TimeoutMs).value_or(0);
    });
    while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        Pump();
    // No answer, or an answer of 0, skips the wait for the pipe's end.
    if (answer.get() > 0) {
        // Written: the rest is on its way to the reader, then the pipe ends.
        kls::Clock &clock = kls::clock();
        // A second period of the same length: with 5000 ms, the answer and the rest together may
        // take about 10 seconds.
        const qint64 deadline = clock.now() + TimeoutMs;
        while (FPcmReader->Ends() == ends && clock.now() < deadline) {
            Pump();
            clock.sleep(10);
        }
    }
    // Takes what arrived between the last round and the end of the pipe.
    Pump();
    FHoldForRoom = false;
    FRoom.notify_all();
}

QString TWavInpKlsStreamerLink::LinkWindowPath() const
{
    return FWindow ? FWindow->SocketPath() : QString();
}

bool TWavInpKlsStreamerLink::PcmConnected() const
{
    return FPcmReader && FPcmReader->Connected();
}

// FErrorLock is released before OnError runs, so the handler may call LastError, which takes it
// too. The handler runs on the caller's thread.
void TWavInpKlsStreamerLink::Refuse(const QString &Text)
{
    {
        std::lock_guard lock(FErrorLock);
        FLastError = Text;
    }
    ++FErrors;
    if (OnError)
        OnError(Text);
}

QString TWavInpKlsStreamerLink::LastError() const
{
    std::lock_guard lock(FErrorLock);
    return FLastError;
}

// The answer is 1 for the two streams the device reads and 0 for everything else, so it does not
// tell an accepted format from a refused one. Accepted values are kept in FStreamer, where
// PcmReceived reads them for its next block.
int64_t TWavInpKlsStreamerLink::StreamerLinkMessage(uint32_t Code, int64_t Value)
{
    TWavInpKlsStreamerLinkCtrl &s = *FStreamer;
    auto refuse = [&](const char *What) {
        Refuse(QStringLiteral("Streamer link: %1 %2 refused").arg(QLatin1String(What)).arg(Value));
        return int64_t(0);
    };
    switch (Code) {
    case CodePcm:
    case CodeLive:
        return 1;
    case CodeMp3:
        return 0;
    case CodeFreq:
        // A format the device cannot take is not put in force; what is
        // recorded so far stays.
        if (Value < MinFrequency || Value > MaxFrequency)
            return refuse("sample rate");
        s.Frequency = int(Value);
        return 0;
    case CodeChan:
        if (Value < 1 || Value > 2)
            return refuse("channel count");
        s.Channels = int(Value);
        return 0;
    case CodeBitr:
        if (Value < 0 || Value > MaxBitrate)
            return refuse("bit rate");
        s.Bitrate = int(Value);
        return 0;
    default:
        Refuse(QStringLiteral("Streamer link: unknown code %1 ignored").arg(Code, 8, 16, QLatin1Char('0')));
        return 0;
    }
}

// Brings a block to the device's channels first and its rate second, and leaves it in FConverted.
// StreamRate must not be 0, as it divides below.
void TWavInpKlsStreamerLink::Convert(const int16_t *Samples, int Frames, int StreamChannels, int StreamRate)
{
    const int channels = Channels() > 1 ? 2 : 1;
    std::vector<int16_t> mixed;
    const int16_t *in = Samples;
    if (StreamChannels != channels) {
        mixed.resize(size_t(Frames * channels));
        for (int i = 0; i < Frames; ++i) {
            if (channels == 2) {
                mixed[size_t(2 * i)] = mixed[size_t(2 * i + 1)] = Samples[i];
            } else {
                // Added as int, so two loud samples cannot overflow: 30000 and 30000 make 60000,
                // halved to 30000.
                mixed[size_t(i)] = int16_t((int(Samples[2 * i]) + int(Samples[2 * i + 1])) / 2);
            }
        }
        in = mixed.data();
    }
    const int rate = Frequency();
    if (StreamRate == rate) {
        FConverted.assign(in, in + Frames * channels);
        return;
    }
    // One resampler serves block after block and is replaced when the stream's rate changes. A
    // change of the stream's channels needs no new one, since the mix above already gives the
    // device's.
    if (!FResample || FResampleFrom != StreamRate) {
        FResample = std::make_unique<TWavResample>();
        FResample->Stereo = channels == 2;
        FResample->InFrequency = StreamRate;
        FResample->OutFrequency = rate;
        FResample->Init();
        FResampleFrom = StreamRate;
    }
    // Upper bound of the output, with two frames to spare: 441 frames from 44100 to 48000 Hz give
    // 480 + 2 = 482. The product is 64 bits wide because 50000 frames times 48000 would not fit in
    // an int.
    const int room = int(int64_t(Frames) * rate / StreamRate) + 2;
    FConverted.resize(size_t(room * channels));
    if (channels == 2) {
        std::vector<TStereoFrame> src(static_cast<size_t>(Frames)), dst(static_cast<size_t>(room));
        for (int i = 0; i < Frames; ++i)
            src[size_t(i)] = MakeStereo(SmallIntToFloat(in[2 * i]), SmallIntToFloat(in[2 * i + 1]));
        const int n = FResample->ResampleStereo(src.data(), dst.data(), Frames);
        for (int i = 0; i < n; ++i) {
            FConverted[size_t(2 * i)] = FloatToSmallInt(dst[size_t(i)].Left);
            FConverted[size_t(2 * i + 1)] = FloatToSmallInt(dst[size_t(i)].Right);
        }
        // Cut to the frames the resampler really gave, as the ring takes the whole vector.
        FConverted.resize(size_t(2 * n));
    } else {
        std::vector<float> src(static_cast<size_t>(Frames)), dst(static_cast<size_t>(room));
        for (int i = 0; i < Frames; ++i)
            src[size_t(i)] = SmallIntToFloat(in[i]);
        const int n = FResample->ResampleMono(src.data(), dst.data(), Frames);
        for (int i = 0; i < n; ++i)
            FConverted[size_t(i)] = FloatToSmallInt(dst[size_t(i)]);
        FConverted.resize(size_t(n));
    }
}

// The caller holds FLockA and has checked that the ring is not empty, since the positions are
// taken modulo its size.
void TWavInpKlsStreamerLink::WriteRingLocked(const uint8_t *Data, int Bytes)
{
    const int size = int(FRing.size());
    if (Bytes > size) {
        // More than the whole ring: only its newest part can be kept.
        FDropped += Bytes - size;
        Data += Bytes - size;
        Bytes = size;
    }
    // With a ring of 1000 bytes, 900 of them unread, a block of 300 overflows by 200: the read
    // position moves on by 200, 700 stay unread, and the block fills the ring exactly.
    const int overflow = FFill + Bytes - size;
    if (overflow > 0) {
        // The recorder fell behind: the oldest unread audio goes, counted,
        // rather than being overwritten under the reader.
        FReadPos = (FReadPos + overflow) % size;
        FFill -= overflow;
        FDropped += overflow;
    }
    if (FDropped > FDroppedReported && !FLossReportQueued) {
        // Writers run on the pipe's thread too: the report goes to the owner's.
        FLossReportQueued = true;
        QMetaObject::invokeMethod(this, [this] { ReportLoss(); }, Qt::QueuedConnection);
    }
    // Written in two pieces where the ring wraps: at position 900 of 1000, 300 bytes go as 100 to
    // the end and 200 to the start.
    const int first = std::min(Bytes, size - FWritePos);
    std::memcpy(FRing.data() + FWritePos, Data, size_t(first));
    std::memcpy(FRing.data(), Data + first, size_t(Bytes - first));
    FWritePos = (FWritePos + Bytes) % size;
    FFill += Bytes;
    FReceived += Bytes;
}

// Losses that occur while a report is queued join it. With FDropped at 4000 and 1000 reported
// before, it tells of 3000 bytes, 750 frames of 16-bit stereo. The lock is released before Refuse
// calls out.
void TWavInpKlsStreamerLink::ReportLoss()
{
    int64_t lost = 0;
    {
        std::lock_guard lock(FLockA);
        FLossReportQueued = false;
        lost = FDropped - FDroppedReported;
        FDroppedReported = FDropped;
    }
    if (lost > 0)
        Refuse(QStringLiteral("Streamer link: the recording fell behind; %1 frames of the stream lost")
                   .arg(lost / std::max(1, FrameSize())));
}

void TWavInpKlsStreamerLink::PcmReceived(const char *Data, int Bytes)
{
    // Counted once the bytes are in the ring, so that a reader of the count
    // finds them there.
    struct TCount {
        std::atomic<int64_t> &Total;
        int Bytes;
        // Runs on the early returns too. Being declared before the lock, it is destroyed after it,
        // when FLockA is free again.
        ~TCount() { Total += Bytes; }
    } count{FPipeBytes, Bytes};
    const int streamChannels = FStreamer->Channels > 0 ? FStreamer->Channels.load() : Channels();
    const int streamRate = FStreamer->Frequency > 0 ? FStreamer->Frequency.load() : Frequency();
    // The pipe is a byte stream: a frame cut by a read is finished by the next.
    FCarry.insert(FCarry.end(), reinterpret_cast<const uint8_t *>(Data),
                  reinterpret_cast<const uint8_t *>(Data) + Bytes);
    // With 1 byte left over and 10 new ones, a stereo stream has 11 bytes: two frames of 4 are
    // taken and 3 bytes wait for the next call.
    const int frameBytes = 2 * streamChannels;
    const int frames = int(FCarry.size()) / frameBytes;
    if (frames == 0)
        return;
    std::vector<int16_t> samples(size_t(frames * streamChannels));
    std::memcpy(samples.data(), FCarry.data(), samples.size() * 2);
    FCarry.erase(FCarry.begin(), FCarry.begin() + ptrdiff_t(frames * frameBytes));
    // Done outside FLockA so that Read is not held up. FCarry and FConverted need no lock:
    // DoSetStart touches them only while no PCM reader runs.
    Convert(samples.data(), frames, streamChannels, streamRate);

    std::unique_lock lock(FLockA);
    if (FRing.empty())
        return;
    // While the streamer hands over its rest at once, the pipe waits for
    // room rather than the oldest audio going.
    const int bytes = int(FConverted.size()) * 2;
    // A block larger than the whole ring is not waited for, as room for it would never come. The
    // wait releases FLockA, so Read can make room; the 50 ms limit has FHoldForRoom looked at
    // again even if a wake-up was missed.
    while (FHoldForRoom && FFill + bytes > int(FRing.size()) && bytes <= int(FRing.size()))
        FRoom.wait_for(lock, std::chrono::milliseconds(50));
    FDataSeen = true;
    const int64_t now = NowMs();
    if (InPreliminaryTimeLocked(now)) {
        FPreliminaryBytes += int64_t(FConverted.size()) * 2;
        return;
    }
    WriteRingLocked(reinterpret_cast<const uint8_t *>(FConverted.data()), int(FConverted.size()) * 2);
    FLastData = now;
    FGap = false;
}

// The caller holds FLockA. Audio of the first seconds is thrown away, and FReference moves along,
// so FillGap does not count that time as missing. With 5 seconds from 10000 ms, a block at 14999
// goes and one at 15000 is kept; from then on the answer stays false until the next start.
bool TWavInpKlsStreamerLink::InPreliminaryTimeLocked(int64_t Now)
{
    const int seconds = std::clamp(FStreamer->PreliminarySeconds, 0, 3599);
    if (!m_start || !FPreliminary || seconds <= 0)
        return false;
    if (Now - FPreliminaryStart < int64_t(seconds) * 1000) {
        FReference = Now;
        return true;
    }
    FPreliminary = false;
    return false;
}

void TWavInpKlsStreamerLink::FillGap()
{
    if (!m_start)
        return;
    const int64_t now = NowMs();
    bool due = false, resend = false;
    {
        std::lock_guard lock(FLockA);
        // Before the first data there is no timeout to wait for: the fill begins at once.
        if (!FDataSeen)
            due = true;
        if (now - FLastData > TimeoutMs) {
            // Compared in whole seconds: after a command at second 100, one at 102.9 is still too
            // early and one at 103 goes out.
            if (FLastResend < 0 || now / 1000 - FLastResend > 2) {
                FLastResend = now / 1000;
                resend = true;
            }
            FGap = true;
        }
        if (FGap)
            due = true;
    }
    if (resend) {
        // The streamer is found, started and asked on the owner's thread: a
        // recording engine reads the device from a thread of its own.
        auto again = [this] {
            if (FStreamer->Active()) {
                FStreamer->FindOrStartStreamer();
                FStreamer->SendRun();
            }
        };
        if (QThread::currentThread() == thread())
            again();
        else
            QMetaObject::invokeMethod(this, again, Qt::QueuedConnection);
    }
    if (!due)
        return;
    std::lock_guard lock(FLockA);
    if (InPreliminaryTimeLocked(now) || FRing.empty())
        return;
    const int channels = std::max(1, Channels());
    // Frames the clock asks for less the frames already written. At 48000 Hz stereo, 2000 ms ask
    // for 96000; 380000 bytes received are 95000, so 1000 are missing. Earlier noise is in
    // FReceived too and is not filled twice.
    const double missing =
        std::round(double(Frequency()) * double(now - FReference) / 1000.0 - double(FReceived) / 2.0 / channels);
    // A long gap is closed in portions over several calls: at most a tenth of a second and a fifth
    // of the buffer each time, so one call does not push out unread audio by its size alone.
    int64_t frames = std::min<int64_t>(int64_t(missing), std::lround(Frequency() * 0.1));
    frames = std::min<int64_t>(frames, m_bufferSize / 5 / (2 * channels));
    if (frames <= 0)
        return;
    std::vector<int16_t> noise(size_t(frames * channels));
    for (int16_t &v : noise) {
        // A linear congruential step; the shift below drops the low eight bits, which repeat
        // soonest in such a generator.
        FNoise = FNoise * 1664525u + 1013904223u;
        // round(random x 2 - 1): -1 and +1 a quarter each, 0 half the time.
        const double random = double(FNoise >> 8) / double(1u << 24);
        v = int16_t(std::lround(random * 2.0 - 1.0));
    }
    WriteRingLocked(reinterpret_cast<const uint8_t *>(noise.data()), int(noise.size()) * 2);
    FFillFrames += frames;
}

// All or nothing: with fewer than Len bytes in the ring, nothing is copied and the result is
// false. Noise written by FillGap then is there for the next call.
bool TWavInpKlsStreamerLink::Read(void *Buffer, int Len)
{
    if (!m_start || Len <= 0)
        return false;
    {
        std::lock_guard lock(FLockA);
        if (FFill >= Len && !FRing.empty()) {
            const int size = int(FRing.size());
            const int first = std::min(Len, size - FReadPos);
            std::memcpy(Buffer, FRing.data() + FReadPos, size_t(first));
            std::memcpy(static_cast<uint8_t *>(Buffer) + first, FRing.data(), size_t(Len - first));
            FReadPos = (FReadPos + Len) % size;
            FFill -= Len;
            FRead += Len;
            FRoom.notify_all();
            return true;
        }
    }
    // Called after the block above has released FLockA, because FillGap takes it itself.
    FillGap();
    return false;
}

int64_t TWavInpKlsStreamerLink::GetByteCount()
{
    // Asking for the count also drives the fill, so a recorder that waits for the count to grow
    // gets on even when the stream is silent.
    FillGap();
    std::lock_guard lock(FLockA);
    return FReceived;
}

int64_t TWavInpKlsStreamerLink::GetBufferByteCount()
{
    std::lock_guard lock(FLockA);
    // Bytes that have left the ring, whether read or dropped for lack of room.
    return FRead + FDropped;
}

int64_t TWavInpKlsStreamerLink::GetOverrunFrames()
{
    std::lock_guard lock(FLockA);
    return FDropped / std::max(1, FrameSize());
}

int64_t TWavInpKlsStreamerLink::FillFrames() const
{
    std::lock_guard lock(FLockA);
    return FFillFrames;
}

void TWavInpKlsStreamerLink::LiveReceived(const char *Data, int Bytes)
{
    std::lock_guard lock(FLockB);
    if (int(FLive.size()) < Bytes)
        FLive.resize(size_t(Bytes), 0);
    // A sliding window with the newest bytes at the end: of 256 bytes, 156 move to the front when
    // 100 arrive. A larger block first makes the buffer grow.
    std::memmove(FLive.data(), FLive.data() + Bytes, FLive.size() - size_t(Bytes));
    std::memcpy(FLive.data() + FLive.size() - size_t(Bytes), Data, size_t(Bytes));
    FLiveFresh = true;
}

// Hands out each arrival of live data once: false until LiveReceived brings more. Channels are
// adapted, the rate is not.
bool TWavInpKlsStreamerLink::Live(void *Buffer, int Len)
{
    const int streamRate = FStreamer->Frequency, streamChannels = FStreamer->Channels;
    if (!m_start || Len <= 0 || streamRate < 1 || streamChannels < 1 || Frequency() < 1 || Channels() < 1)
        return false;
    std::lock_guard lock(FLockB);
    if (!FLiveFresh)
        return false;
    const bool toStereo = Channels() > 1 && streamChannels == 1;
    const bool toMono = Channels() == 1 && streamChannels > 1;
    // Bytes of the stream that fill Len: for 256, a mono stream gives 128 for stereo output and a
    // stereo stream 512 for mono.
    const int need = toStereo ? Len / 2 : toMono ? Len * 2 : Len;
    // Missing older samples are zeros put in front, so the newest stay at the end.
    if (int(FLive.size()) < need + 4)
        FLive.insert(FLive.begin(), size_t(need + 4) - FLive.size(), 0);
    // The newest bytes, from a whole frame on.
    const int start = (int(FLive.size()) - need) / 4 * 4;
    const auto *src = reinterpret_cast<const int16_t *>(FLive.data() + start);
    auto *dst = static_cast<int16_t *>(Buffer);
    if (toStereo) {
        for (int i = 0; i < need / 2; ++i)
            dst[2 * i] = dst[2 * i + 1] = src[i];
    } else if (toMono) {
        for (int i = 0; i < Len / 2; ++i)
            dst[i] = int16_t(src[2 * i] / 2 + src[2 * i + 1] / 2);
    } else {
        std::memcpy(Buffer, src, size_t(Len));
    }
    FLiveFresh = false;
    return true;
}
