/*
 * Plays a web stream while it downloads. Open checks the address and starts the external program
 * and a thread, whose Poll moves file bytes through the decoder's ring into FStore and publishes
 * the count in FReceived. FLock covers the store together with that count and the format; the
 * flags and byte counts that cross threads are atomic. The timer, reads and seeks call Synchronize
 * to bring the published values to the owner's side. Close must join the thread before it frees
 * what Poll uses.
 */
#include "wavedata/core/formats/WavLoadStream.h"

#include "platform/core/Clock.h"
#include "wavedata/core/store/WavTmp.h"
#include "wavedata/core/store/WavTmpCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

namespace {

// The store addresses frames with 32 bits.
constexpr int64_t MaxStoreFrames = int64_t(WavTmpBlockFrames) * 32768 - 1;

bool IsHttpAddress(const QString &URL)
{
    const QUrl url(URL, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

} // namespace

// ---------------------------------------------------------------- TWavLoadStreamDecoder

TWavLoadStreamDecoder::TWavLoadStreamDecoder(QObject *AOwner) : QObject(AOwner), FRing(RingSlots) {}

// Both indexes wrap at RingSlots - 1 = 100,000, and adding that before the remainder keeps the
// difference from going negative: FWrite 5 and FRead 99,998 give 7 queued frames.
int TWavLoadStreamDecoder::Queued() const
{
    return (FWrite - FRead + (RingSlots - 1)) % (RingSlots - 1);
}

// One slot stays free, because FWrite == FRead already means empty; a write that would make them
// equal is refused and leaves the ring as it was.
bool TWavLoadStreamDecoder::Queue(const TStereoFrame &Frame)
{
    const int next = (FWrite + 1) % (RingSlots - 1);
    if (next == FRead)
        return false;
    FRing[FWrite] = Frame;
    FWrite = next;
    return true;
}

int TWavLoadStreamDecoder::Take(TStereoFrame *Frames, int Count)
{
    int n = 0;
    while (n < Count && FRead != FWrite) {
        Frames[n++] = FRing[FRead];
        FRead = (FRead + 1) % (RingSlots - 1);
    }
    return n;
}

// ---------------------------------------------------------------- names

QString StreamReaderTempBase(const QString &Folder)
{
    static std::mutex lock;
    static quint32 lastTick = 0;
    std::lock_guard<std::mutex> guard(lock);
    for (;;) {
        quint32 tick = quint32(kls::clock().now());
        // lastTick is shared by all loaders of the process and the lock is held through the wait,
        // so successive calls cannot get the same tick. When a name is already taken, the next
        // pass waits here for a new tick too.
        while (tick == lastTick) {
            kls::clock().sleep(10);
            tick = quint32(kls::clock().now());
        }
        lastTick = tick;
        const QString base = QStringLiteral("~WavLoadStream~%1%2~")
                                 .arg(QString::number(quint32(QCoreApplication::applicationPid()), 16).toUpper(), 8,
                                      QLatin1Char('0'))
                                 .arg(QString::number(tick, 16).toUpper(), 8, QLatin1Char('0'));
        if (!QFileInfo::exists(Folder + base + QStringLiteral(".tmp")))
            return base;
    }
}

// ---------------------------------------------------------------- TWavLoadStream

TWavLoadStream::TWavLoadStream(QObject *AOwner) : TWavLoad(AOwner)
{
    FFormatType = TWavFileFormat::MP3;
    FBitsPerSample = 16;
}

// The thread uses this object's members, and destroying a std::thread that is still joinable ends
// the program, so Close has to join it here.
TWavLoadStream::~TWavLoadStream()
{
    TWavLoadStream::Close();
}

QString TWavLoadStream::StreamTempPath() const
{
    return QDir::tempPath() + QLatin1Char('/');
}

bool TWavLoadStream::Open(const QString &URL)
{
    Close();
    FLastError = TWavError::None;
    // The address goes to the reader as one argument, and only a web address does.
    if (!IsHttpAddress(URL)) {
        FLastError = TWavError::Unsupported;
        return false;
    }
    if (!QFileInfo(FStreamReader).isFile()) {
        FLastError = TWavError::FileOpen;
        return false;
    }
    // Without a decoder (its library missing) nothing could be shown.
    FDecoder = CreateDecoder();
    if (!FDecoder) {
        FLastError = TWavError::Unsupported;
        return false;
    }
    FFileName = URL;
    FNumSamples = 0;
    DeleteFiles();

    FTimer = new QTimer(this);
    FTimer->setInterval(TimerMs);
    QObject::connect(FTimer, &QTimer::timeout, this, [this] { StreamTimer(); });
    FTimer->start();
    FTimerTag = 0;
    FStore = new TWavTmp(this);
    FStore->Open(QString(), nullptr, false);

    const QString folder = StreamTempPath();
    const QString base = folder + StreamReaderTempBase(folder);
    FDataFile = base + QStringLiteral(".tmp");
    FFinishFile = base + QStringLiteral("finish~.tmp");
    FSizeFile = base + QStringLiteral("size~.tmp");
    FMeasureTime = kls::clock().now();
    FMeasureBytes = 0;

    FProcess = new QProcess(this);
    FProcess->setProgram(FStreamReader);
    FProcess->setArguments({URL, FDataFile, FFinishFile, FSizeFile});
    FProcess->setStandardOutputFile(QProcess::nullDevice());
    FProcess->start(QIODevice::ReadOnly);
    if (!FProcess->waitForStarted(10000)) {
        Close();
        FLastError = TWavError::FileOpen;
        return false;
    }
    // The Close above left FTerminate and FFinished true; both must be reset before the thread
    // starts, or Run would leave its loop at once.
    FTerminate = false;
    FFinished = false;
    FProcessEnded = false;
    FThread = std::thread([this] { Run(); });
    return true;
}

void TWavLoadStream::Run()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (!FTerminate) {
        const bool read = Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(read ? 1 : 50));
    }
    FData.close();
    FFinished = true;
}

// Runs on the reading thread and handles at most PollBytes per call. True makes Run poll again
// after 1 ms instead of 50, so a backlog is worked off quickly.
bool TWavLoadStream::Poll()
{
    if (!FDecoder)
        return false;
    if (FTotal == 0 && QFileInfo::exists(FSizeFile)) {
        QFile size(FSizeFile);
        if (size.open(QIODevice::ReadOnly)) {
            bool ok = false;
            const qint64 total = size.readLine(64).trimmed().toLongLong(&ok);
            FTotal = ok && total > 0 ? total : 0;
        }
    }
    if (!FData.isOpen()) {
        FData.setFileName(FDataFile);
        if (!QFileInfo::exists(FDataFile) || !FData.open(QIODevice::ReadOnly)) {
            // A reader that ended without a data file sent nothing.
            if (FProcessEnded)
                FTerminate = true;
            return false;
        }
    }
    uint8_t bytes[PollBytes];
    int64_t n = 0;
    if (FData.size() > FConsumed && FData.seek(FConsumed))
        n = std::max<int64_t>(0, FData.read(reinterpret_cast<char *>(bytes), PollBytes));
    if (n > 0) {
        FConsumed += n;
        FDecoder->Feed(bytes, int(n));
        TStereoFrame frames[512];
        int got;
        // The ring is emptied after each Feed because Queue drops frames once it is full. The lock
        // is taken per batch of up to 512 frames, so the owner can read between batches.
        while ((got = FDecoder->Take(frames, 512)) > 0) {
            std::lock_guard<std::mutex> guard(FLock);
            if (FReceived == 0) {
                FStreamFrequency = FDecoder->Frequency();
                FStreamStereo = FDecoder->Stereo();
            }
            // Once MaxStoreFrames is reached, take becomes 0: further frames are still drained
            // from the ring, but neither stored nor counted, so the 32-bit frame index cannot
            // overflow.
            const int64_t room = MaxStoreFrames - FReceived;
            const int take = int(std::min<int64_t>(got, room));
            if (take > 0)
                FStore->WriteFrames(int32_t(FReceived), take, frames);
            FReceived += take;
        }
    }
    const bool complete = FTotal > 0 && FConsumed >= FTotal;
    // Once the reader has ended, what it wrote is read to the end, whether it
    // got the whole stream or not.
    const bool drained = n == 0 && FProcessEnded && FData.size() <= FConsumed;
    if (complete || drained)
        FTerminate = true;
    return n > 0;
}

void TWavLoadStream::Synchronize()
{
    // Poll holds the same lock while it writes, so the count covers only stored frames and comes
    // with their format. Before the first frame, Frequency and Stereo keep their old values.
    std::lock_guard<std::mutex> guard(FLock);
    if (FReceived > 0) {
        FFrequency = FStreamFrequency;
        FStereo = FStreamStereo;
    }
    FNumSamples = FReceived;
}

void TWavLoadStream::StreamTimer()
{
    Synchronize();
    if (FProcess && !FProcessEnded) {
        // Without an event loop the process is asked in passing.
        if (FProcess->state() != QProcess::NotRunning)
            FProcess->waitForFinished(0);
        if (FProcess->state() == QProcess::NotRunning) {
            FStreamError = QString::fromLocal8Bit(FProcess->readAllStandardError()).trimmed();
            FProcessEnded = true;
            if (!QFileInfo::exists(FFinishFile)) {
                FAborted = true;
                if (FTimer)
                    FTimer->stop();
                return;
            }
        }
    }
    const int64_t now = kls::clock().now();
    if (now < FMeasureTime) {
        FMeasureTime = now;
        FMeasureBytes = FConsumed;
    } else if (now - FMeasureTime >= 3000) {
        const int64_t consumed = FConsumed;
        // Bytes per millisecond times 8 is kbit/s: 48,000 bytes in 3,000 ms give 128. The first
        // two intervals with data replace FBitrate; from the third on the old value is averaged
        // in, so 128 followed by 64 shows 96.
        const int r = int(std::lrint(double(consumed - FMeasureBytes) / double(now - FMeasureTime) * 8));
        if (r > 0)
            ++FTimerTag;
        FBitrate = FBitrate != 0 && FTimerTag > 2 ? (r + FBitrate) / 2 : r;
        FMeasureTime = now;
        FMeasureBytes = consumed;
    }
}

bool TWavLoadStream::StreamLoading() const
{
    return FThread.joinable() && !FFinished;
}

int TWavLoadStream::StreamLoadingProgress() const
{
    const int64_t total = FTotal;
    return total > 0 ? int(std::lrint(double(FConsumed) / double(total) * 100)) : 0;
}

// Unlike Close, this leaves the thread running and the store in place. With the timer stopped,
// frames still being decoded reach NumSamples through the next read, seek or Synchronize.
void TWavLoadStream::AbortStreamLoading()
{
    if (!FProcess)
        return;
    FProcess->kill();
    FProcess->waitForFinished(5000);
    // The thread reads what the reader wrote up to now, then ends.
    FProcessEnded = true;
    FAborted = true;
    if (FTimer)
        FTimer->stop();
}

void TWavLoadStream::StopThread()
{
    FTerminate = true;
    if (FThread.joinable())
        FThread.join();
    FFinished = true;
}

void TWavLoadStream::DeleteFiles()
{
    for (const QString &file : {FDataFile, FFinishFile, FSizeFile}) {
        if (!file.isEmpty())
            QFile::remove(file);
    }
}

// The order matters: the program is killed first so that it writes no more, then the thread is
// joined because Poll uses the files, FStore and FDecoder, and only then are those removed. Null
// checks let it run on a loader that is unopened or only partly opened.
void TWavLoadStream::Close()
{
    if (FProcess) {
        FProcess->kill();
        FProcess->waitForFinished(5000);
        delete FProcess;
        FProcess = nullptr;
    }
    StopThread();
    DeleteFiles();
    FDataFile.clear();
    FFinishFile.clear();
    FSizeFile.clear();
    delete FStore;
    FStore = nullptr;
    delete FTimer;
    FTimer = nullptr;
    FDecoder.reset();
    FTotal = 0;
    FConsumed = 0;
    FReceived = 0;
    FStreamFrequency = 0;
    FStreamStereo = false;
    FPosition = 0;
    FNumSamples = 0;
    FProcessEnded = false;
    FAborted = false;
    FBitrate = 0;
    FStreamError.clear();
    TWavLoad::Close();
}

// The twin downloads the address afresh into files and a store of its own; frames already received
// here are not shared. Returns nullptr if that download cannot be started.
TWavLoad *TWavLoadStream::Clone(QObject *AOwner)
{
    TWavLoadStream *twin = NewTwin(AOwner);
    twin->SetStreamReader(FStreamReader);
    if (!FFileName.isEmpty() && !twin->Open(FFileName)) {
        delete twin;
        return nullptr;
    }
    return twin;
}

void TWavLoadStream::SetPosition(int64_t Value)
{
    Synchronize();
    // The latest count is the limit: with 5,000 frames received, a seek to 9,000 lands on 5,000,
    // and reads there return 0 until more arrive.
    FPosition = std::clamp<int64_t>(Value, 0, FNumSamples);
}

int TWavLoadStream::ReadSamples(TStereoFrame *Frames, int Count)
{
    Synchronize();
    if (!FStore || Count <= 0 || FPosition >= FNumSamples)
        return 0;
    const int n = int(std::min<int64_t>(Count, FNumSamples - FPosition));
    {
        // FLock is not recursive, so it is taken only after Synchronize has released it.
        std::lock_guard<std::mutex> guard(FLock);
        FStore->ReadFrames(int32_t(FPosition), n, Frames);
    }
    FPosition += n;
    return n;
}

void TWavLoadStream::ReadSample(TStereoFrame &Frame)
{
    if (ReadSamples(&Frame, 1) != 1)
        Frame = MakeStereo(0.0f, 0.0f);
}
