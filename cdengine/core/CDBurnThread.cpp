/*
 * Burns one audio CD on its own thread. run() picks disc-at-once or track-at-once, and that method
 * sends the drive its commands through small wrappers that share FContext, where the sense data of
 * a failed command is looked up. Store() keeps a command's outcome in FLastError and latches a
 * timeout in FSilent, which makes the closing steps give up early. Cancel() interrupts no command:
 * it raises a flag that the loops test between commands. run() posts the result last, worked out
 * from that flag, the burn's return value and FLastError.
 */
#include "cdengine/core/CDBurnThread.h"

#include "cdengine/core/SCSITypes.h"
#include "cdengine/core/SCSIUnit.h"
#include "cdengine/core/SCSIUtils.h"
#include "cdengine/core/CdBurnCue.h"
#include "cdengine/core/CdBurnDaoReader.h"
#include "cdengine/core/CdBurnTrack.h"
#include "foundation/core/text/TxtRscAbstract.h"
#include "platform/core/Clock.h"

#include <QDebug>

#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

namespace {

// Guards exceptionHandler, which one thread may replace while a posted report copies it.
std::mutex handlerMutex;
std::function<void(const QString &)> exceptionHandler;

// A buffer whose usable part starts at a 64 KiB boundary.
class AlignedBuffer {
public:
    // The extra 65536 bytes keep Bytes usable behind the boundary wherever the vector lands, since
    // Data() skips 65535 at most.
    explicit AlignedBuffer(size_t Bytes) : FBytes(Bytes + 65536) {}
    uint8_t *Data()
    {
        const auto at = reinterpret_cast<uintptr_t>(FBytes.data());
        // An address 16 past a boundary skips 65520 bytes. One on a boundary gives 65536, which
        // the outer remainder turns into 0.
        return FBytes.data() + ((65536 - at % 65536) % 65536);
    }

private:
    std::vector<uint8_t> FBytes;
};

constexpr int SectorsPerWrite = 16;
constexpr int MinimumFreeBytes = 2448;

} // namespace

TCDBurnThreadBase::TCDBurnThreadBase(QObject *Owner) : QThread(Owner), FPoster(new TCDBurnEventPoster(this)) {}

TCDBurnThreadBase::~TCDBurnThreadBase() = default;

void TCDBurnThreadBase::SetExceptionHandler(std::function<void(const QString &)> Handler)
{
    std::lock_guard lock(handlerMutex);
    exceptionHandler = std::move(Handler);
}

void TCDBurnThreadBase::HandleException(const QString &What)
{
    // What is captured by value because the item may run after this call has returned. The handler
    // is copied under the lock and called outside it, so a handler that installs another one does
    // not deadlock.
    FPoster->Post(std::make_unique<TCDCallPosterItem>([What] {
        std::function<void(const QString &)> handler;
        {
            std::lock_guard lock(handlerMutex);
            handler = exceptionHandler;
        }
        if (handler)
            handler(What);
        else
            qWarning("CD burner thread: %s", qPrintable(What));
    }));
}

// Drive and Settings are copied, while Tracks and Texts are kept as bare pointers and must outlive
// the thread.
TCDBurnThread::TCDBurnThread(const TCDBurnerInfo &Drive, const TTxtRscAbstract *Texts, TCDBurnAudioTracks *Tracks,
                             const TBurnSettings &Settings, QObject *Owner)
    : TCDBurnThreadBase(Owner), FDrive(Drive), FSettings(Settings), FTracks(Tracks), FTexts(Texts)
{
}

TCDBurnThread::~TCDBurnThread()
{
    // The flag is set directly, so no "btCanceling" line is posted. The wait belongs in this
    // destructor because run() uses members of this class, which are gone once it ends.
    FCancelled = true;
    wait();
}

void TCDBurnThread::Cancel()
{
    // The exchange lets only the first call through. The status is posted before FCancelled is
    // raised, so the thread cannot post its "btErrCancel" line ahead of "btCanceling".
    if (FCancelPosted.exchange(true))
        return;
    PostStatus(Translate(QStringLiteral("btCanceling")));
    FCancelled = true;
}

QString TCDBurnThread::Translate(const QString &Key) const { return FTexts ? FTexts->GetText(Key) : Key; }

void TCDBurnThread::PostStatus(const QString &Text)
{
    Poster()->Post(std::make_unique<TCDStatusEventPosterItem>(Outputs.Status, Text));
}

void TCDBurnThread::PostBufferStatus(int Size, int Free)
{
    Poster()->Post(std::make_unique<TCDBufferStatusEventPosterItem>(Outputs.BufferStatus, Size, Free));
}

void TCDBurnThread::PostTotalProgress(int Percent)
{
    Poster()->Post(std::make_unique<TCDProgressEventPosterItem>(Outputs.TotalProgress, Percent));
}

void TCDBurnThread::PostTrackProgress(int Percent)
{
    Poster()->Post(std::make_unique<TCDProgressEventPosterItem>(Outputs.TrackProgress, Percent));
}

void TCDBurnThread::PostResult(TScsiError Error)
{
    Poster()->Post(std::make_unique<TCDBurnResultEventPosterItem>(Outputs.Result, Error));
}

void TCDBurnThread::PostAllWritten()
{
    PostTrackProgress(100);
    PostTotalProgress(100);
    PostBufferStatus(FLastBufferLength, 0);
}

QString TCDBurnThread::TrackLine(int Session, int Track, int Lba, const QString &Name) const
{
    // Without texts the keys show, as in "btSession 1, btTrack 2, LBA 10150, Name".
    return Translate(QStringLiteral("btSession")) + QLatin1Char(' ') + QString::number(Session) + QStringLiteral(", ") +
           Translate(QStringLiteral("btTrack")) + QLatin1Char(' ') + QString::number(Track) + QStringLiteral(", ") +
           QStringLiteral("LBA ") + QString::number(Lba) + QStringLiteral(", ") + Name;
}

bool TCDBurnThread::Store(TScsiError Error)
{
    // A success overwrites the error before it, whereas FSilent is never cleared again.
    FLastError = Error;
    if (Error == TScsiError::Err_CommandTimeout)
        FSilent = true;
    return Error == TScsiError::Err_None;
}

bool TCDBurnThread::UnitReady() { return Store(ScsiTestUnitReady(FDrive, FContext)); }

void TCDBurnThread::WaitUntilReady()
{
    // Up to 30 polls, a second apart. They bypass Store(), so FLastError still holds the burn's
    // own outcome when run() reads it. Cancel does not shorten this wait.
    for (int i = 0; i < 30 && !FSilent; ++i) {
        const TScsiError e = ScsiTestUnitReady(FDrive, FContext);
        if (e == TScsiError::Err_None)
            return;
        if (e == TScsiError::Err_CommandTimeout)
            FSilent = true;
        else
            kls::clock().sleep(1000);
    }
}

bool TCDBurnThread::SetWriteMode()
{
    return Store(ScsiSetWriteParameters(FDrive, int(FSettings.WriteType), FSettings.Simulation,
                                        FSettings.BufferUnderrunFree, FSettings.TrackMode, FSettings.DataBlockType,
                                        FSettings.SessionFormat, FSettings.PacketSize, FSettings.AudioPauseLength, FContext));
}

bool TCDBurnThread::PowerCalibration()
{
    PostStatus(Translate(QStringLiteral("btPowerCalibration")));
    const TScsiError e = ScsiSendOpc(FDrive, FContext);
    FLastError = e;
    if (e == TScsiError::Err_None)
        return true;
    if (FContext.SenseIs(0x05, 0x20, 0x00)) {
        // The drive does not know the command: it calibrates by itself.
        PostStatus(Translate(QStringLiteral("btPowerCalibrationNotSupported")));
        return true;
    }
    if (e == TScsiError::Err_CommandTimeout)
        FSilent = true;
    PostStatus(Translate(QStringLiteral("btPowerCalibrationFailed")));
    return false;
}

bool TCDBurnThread::SendCueSheet(const uint8_t *Sheet, int Size)
{
    return Store(ScsiSendCueSheet(FDrive, Sheet, Size, FContext));
}

bool TCDBurnThread::GetNextWritable(int &Session, int &Track, int &Address, int &FreeBlocks)
{
    TCDBurnTrackRecord record;
    // Track number 255 asks for the invisible or incomplete track, the one the next write goes to.
    const bool ok = Store(ScsiReadTrackRecord(FDrive, 255, record, FContext));
    Session = record.SessionNumber;
    Track = record.TrackNumber;
    Address = int(record.NextWritable);
    FreeBlocks = int(record.FreeBlocks);
    return ok;
}

bool TCDBurnThread::GetBufferCapacity(int &Length, int &Free)
{
    uint8_t reply[12];
    // Not passed through Store(): a drive that cannot report its buffer does not change the job's
    // last error, and only a timeout is remembered.
    const TScsiError e = ScsiReadBufferCapacity(FDrive, reply, FContext);
    if (e == TScsiError::Err_CommandTimeout)
        FSilent = true;
    if (e != TScsiError::Err_None) {
        Length = Free = 0;
        return false;
    }
    auto be32 = [](const uint8_t *p) { return int(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); };
    // Both values are big-endian: 00 20 00 00 reads as 2097152 bytes.
    Length = be32(reply + 4);
    Free = be32(reply + 8);
    return true;
}

bool TCDBurnThread::WriteSectors(int Lba, int Sectors, const uint8_t *Buffer, int Bytes)
{
    // "Long write in progress": the drive asks for the same WRITE again.
    const int64_t started = kls::clock().now();
    for (;;) {
        const TScsiError e = ScsiWrite(FDrive, Lba, Sectors, Buffer, Bytes, FContext);
        // Only sense 02/04/08 leads to another try, at most about 600 of them at 100 ms each.
        // Cancel or the time limit returns the WRITE's own error, so the caller sees a failure.
        if (e == TScsiError::Err_None || !FContext.SenseIs(0x02, 0x04, 0x08) || FCancelled ||
            kls::clock().now() - started >= LongWriteLimitMs) {
            return Store(e);
        }
        kls::clock().sleep(100);
    }
}

bool TCDBurnThread::SyncCache()
{
    // A failed flush is kept in FLastError only. The return value is true either way, so it does
    // not end the track loop.
    if (!FSilent)
        Store(ScsiSynchronizeCache(FDrive, FContext));
    return true;
}

bool TCDBurnThread::CloseTrack(int Track)
{
    // Returning before Store() leaves a timeout in FLastError, where run() finds it as the result.
    if (FSilent)
        return false;
    return Store(ScsiCloseTrack(FDrive, Track, false, FContext));
}

bool TCDBurnThread::CloseSession()
{
    if (FSilent)
        return false;
    return Store(ScsiCloseSession(FDrive, false, FContext));
}

void TCDBurnThread::BufferThrottle()
{
    int length = 0, free = 0;
    bool ok = GetBufferCapacity(length, free);
    PostBufferStatus(length, free);
    if (ok && length > 0)
        FLastBufferLength = length;
    const int64_t started = kls::clock().now();
    // A failed query or a length of 0 ends the wait, and the burn goes on unthrottled. The time
    // limit does the same for a buffer that stays full.
    while (ok && length != 0 && free < MinimumFreeBytes && !FCancelled &&
           kls::clock().now() - started < BufferWaitLimitMs) {
        kls::clock().sleep(100);
        ok = GetBufferCapacity(length, free);
        PostBufferStatus(length, free);
    }
}

bool TCDBurnThread::PrepareToWrite(bool ThenUnitReady)
{
    PostStatus(Translate(QStringLiteral("btSetWriteMode")));
    if (!SetWriteMode() || FCancelled)
        return false;
    if (ThenUnitReady && (!UnitReady() || FCancelled))
        return false;
    // The return value is not used: a failed calibration adds its status line and the burn goes
    // on. A cancel during it is caught by the return below.
    if (!FSettings.Simulation)
        PowerCalibration();
    return !FCancelled;
}

bool TCDBurnThread::BurnDiscAtOnce()
{
    PostStatus(Translate(QStringLiteral("btBurnDiscAtOnce")));
    if (!UnitReady()) {
        PostStatus(Translate(QStringLiteral("btErrDeviceNotReady")));
        return false;
    }
    // The tracks get their sector size before the reader and the cue sheet are built from them.
    const int sectorSize = SectorSizeOfType(FSettings.DataBlockType);
    for (int i = 0; i < FTracks->Count(); ++i)
        FTracks->Get(i)->SetSectorSize(sectorSize);
    TCDBurnDAOReader reader(*FTracks);

    if (!PrepareToWrite(true))
        return false;

    // 4096 usable bytes, room for 512 cue entries of 8 bytes.
    AlignedBuffer cueBuffer(69632 - 65536);
    AlignedBuffer dataBuffer(size_t(sectorSize) * SectorsPerWrite);
    const TCDBurnCue cue(*FTracks);
    std::memcpy(cueBuffer.Data(), cue.Entries(), size_t(cue.Count()) * 8);
    PostStatus(Translate(QStringLiteral("btSendCueSheet")));
    if (!SendCueSheet(cueBuffer.Data(), cue.Count() * 8))
        return false;
    if (!UnitReady() || FCancelled)
        return false;

    bool loop = false;
    int session = 0, track = 0, start = 0, free = 0;
    if (GetNextWritable(session, track, start, free)) {
        if (session < 1 || track < 1) {
            PostStatus(Translate(QStringLiteral("btDiskFull")));
        } else {
            loop = true;
            // pos and end count from the address the drive reported, while WRITE addresses lie 150
            // lower. With start 0 the first WRITE goes to LBA -150, where the first pregap begins,
            // and a track whose TrackStart is 150 is logged at LBA 0.
            const int end = start + reader.TotalSectors();
            int pos = start, lastTrack = -1, lastTrackPercent = -1, lastTotal = -1;
            while (pos < end && !FCancelled) {
                // The last WRITE takes what is left: 40 sectors go out as 16, 16 and 8.
                const int n = std::min(end - pos, SectorsPerWrite);
                // Each track this WRITE reaches (a short one may lie wholly
                // inside it) is named with the address its audio starts at
                // on the disc, behind its pause.
                for (int k = pos; k < pos + n; ++k) {
                    const int t = reader.TrackOfSector(k - start);
                    if (t >= 0 && t != lastTrack) {
                        lastTrack = t;
                        PostStatus(TrackLine(session, t + 1, start - 150 + reader.TrackStart(t), FTracks->Get(t)->Name()));
                    }
                }
                reader.Read(dataBuffer.Data(), int64_t(n) * sectorSize);
                if (!WriteSectors(pos - 150, n, dataBuffer.Data(), n * sectorSize)) {
                    loop = false;
                    break;
                }
                pos += n;
                const int trackPercent = reader.TrackPercent(pos - start);
                if (trackPercent != lastTrackPercent)
                    PostTrackProgress(lastTrackPercent = trackPercent);
                // Posted only when the rounded value changes: 300000 sectors take 18750 WRITEs but
                // give at most 101 total events.
                const int total = int(std::lrint(double(pos - start) / (end - start) * 100.0));
                if (total != lastTotal)
                    PostTotalProgress(lastTotal = total);
                BufferThrottle();
            }
        }
        PostStatus(Translate(QStringLiteral("btSyncCacheDao")));
        // Also reached after a failed WRITE or a cancel, so the drive still flushes what it has
        // accepted.
        SyncCache();
    }
    if (loop && !FCancelled)
        PostAllWritten();
    WaitUntilReady();
    return loop && !FCancelled;
}

bool TCDBurnThread::BurnTrackAtOnce()
{
    PostStatus(Translate(QStringLiteral("btBurnTrackAtOnce")));
    if (!UnitReady() || FCancelled) {
        PostStatus(Translate(QStringLiteral("btErrDeviceNotReady")));
        return false;
    }
    const int sectorSize = SectorSizeOfType(FSettings.DataBlockType);
    for (int i = 0; i < FTracks->Count(); ++i)
        FTracks->Get(i)->SetSectorSize(sectorSize);

    if (!PrepareToWrite(false))
        return false;

    std::vector<uint8_t> buffer;
    // An empty track list starts as not written, so the job ends as a failure.
    bool written = FTracks->Count() > 0, flushed = true, closed = true;
    int lastTotal = -1;
    // A test write leaves the disc as it was, so the drive names the same
    // next writable track for every track: the log names where the burn
    // would put each one instead, behind the pause the drive writes.
    int simulatedNumber = 0, simulatedAddress = 0;
    const int count = FTracks->Count();
    for (int i = 0; i < count; ++i) {
        TCDBurnAudioTrack *track = FTracks->Get(i);
        int session = 0, number = 0, address = 0, free = 0;
        // Asked anew for each track, since the drive decides where the next one starts once the
        // previous one is closed.
        if (!GetNextWritable(session, number, address, free)) {
            written = false;
            break;
        }
        if (session < 1 || number < 1) {
            PostStatus(Translate(QStringLiteral("btDiskFull")));
            written = false;
            break;
        }
        const int sectors = track->SectorCount();
        if (FSettings.Simulation && i > 0)
            PostStatus(TrackLine(session, simulatedNumber, simulatedAddress, track->Name()));
        else
            PostStatus(TrackLine(session, number, address, track->Name()));
        simulatedNumber = (i > 0 ? simulatedNumber : number) + 1;
        // With track 1 at LBA 0, 10000 sectors and a pause of 150, track 2 is logged at 10150. If
        // that has 5000 sectors, track 3 follows at 15300.
        simulatedAddress = (i > 0 ? simulatedAddress : address) + sectors + FSettings.AudioPauseLength;
        track->Seek(0, 0);
        int lba = address, done = 0, lastTrackPercent = -1;
        // No 150 is subtracted here, unlike disc-at-once: the drive writes the pause itself, and
        // the data starts at the address it reported.
        while (lba < address + sectors && !FCancelled) {
            const int n = std::min(address + sectors - lba, SectorsPerWrite);
            buffer.resize(size_t(n) * size_t(sectorSize));
            track->Read(buffer.data(), int64_t(buffer.size()));
            if (!WriteSectors(lba, n, buffer.data(), int(buffer.size()))) {
                written = false;
                break;
            }
            lba += n;
            done += n;
            const float x = float(done) / float(sectors);
            const int trackPercent = int(std::lrint(x * 100.0f));
            if (trackPercent != lastTrackPercent) {
                PostTrackProgress(lastTrackPercent = trackPercent);
                // Tracks weigh the same whatever their length: halfway through the second of five
                // gives (0.5 + 1) / 5, or 30 percent.
                const int total = int(std::lrint((x + float(i)) / float(count) * 100.0f));
                if (total != lastTotal)
                    PostTotalProgress(lastTotal = total);
            }
            BufferThrottle();
        }
        PostStatus(Translate(QStringLiteral("btSyncCache")));
        // The cache is flushed before the track is closed. Both steps also follow a failed WRITE
        // or a cancel, and only then does the loop end.
        flushed = SyncCache();
        PostStatus(Translate(QStringLiteral("btCloseTrack")));
        closed = CloseTrack(number);
        if (!closed || FCancelled || !written)
            break;
    }
    if (written && closed && !FCancelled)
        PostAllWritten();
    PostStatus(Translate(QStringLiteral("btCloseSession")));
    // Sent however the loop ended, unless the drive has gone silent.
    const bool sessionClosed = CloseSession();
    WaitUntilReady();
    return flushed && written && closed && sessionClosed && !FCancelled;
}

void TCDBurnThread::run()
{
    bool ok = false;
    // An exception leaving run() would end the whole program, so both handlers turn it into a
    // report and a failed result.
    try {
        PostStatus(Translate(FSettings.Simulation ? QStringLiteral("btStartSimulation") : QStringLiteral("btStartBurn")));
        kls::clock().sleep(500);
        FLastError = TScsiError::Err_None;
        ok = FSettings.WriteType == TWriteType::TrackAtOnce ? BurnTrackAtOnce() : BurnDiscAtOnce();
        // A simulation that went through says it was one: nothing is on the disc.
        PostStatus(Translate(FCancelled                     ? QStringLiteral("btErrCancel")
                             : ok && FSettings.Simulation ? QStringLiteral("btSimulationDone")
                             : ok                         ? QStringLiteral("btDone")
                                                          : QStringLiteral("btFail")));
    } catch (const std::exception &e) {
        // ok can already be true here if posting the closing status line threw.
        ok = false;
        HandleException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ok = false;
        HandleException(QStringLiteral("unknown exception"));
    }
    TScsiError result = FLastError;
    // Cancel outranks success: a job cancelled after its last WRITE still reports Err_Aborted. A
    // failure can also leave Err_None stored, for instance when the drive names no writable track,
    // and becomes Err_Unknown.
    if (FCancelled)
        result = TScsiError::Err_Aborted;
    else if (ok)
        result = TScsiError::Err_None;
    else if (result == TScsiError::Err_None)
        result = TScsiError::Err_Unknown;
    PostResult(result);
}
