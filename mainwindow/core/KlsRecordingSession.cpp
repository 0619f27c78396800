#include "mainwindow/core/KlsRecordingSession.h"

#include "devices/core/WavInp.h"
#include "mainwindow/core/KlsRecordPump.h"
#include "mainwindow/core/KlsStreamerLink.h"
#include "wavedata/core/formats/WavFile.h"

#include <algorithm>
#include <chrono>

namespace {

// The pumping thread's period, and how long it waits for a lock the GUI
// thread holds before it tries again at its next step.
constexpr int PumpPeriodMs = 20;
constexpr int PumpLockWaitMs = 10;
// What a window that does not take its feeds keeps of them: the meters and
// displays need the newest blocks only, the waveform monitor every frame of
// a long stall.
constexpr size_t KeptBlockFrames = 65536;
constexpr size_t KeptFiledFrames = size_t(1) << 21;
constexpr size_t KeptLevels = 4096;

template <class T> void Append(std::vector<T> &Into, const T *From, int Count, size_t Kept)
{
    if (!From || Count <= 0)
        return;
    Into.insert(Into.end(), From, From + Count);
    if (Into.size() > Kept)
        Into.erase(Into.begin(), Into.end() - std::ptrdiff_t(Kept));
}

} // namespace

TRecordingSession::TRecordingSession(QObject *Parent) : QObject(Parent) {}

TRecordingSession::~TRecordingSession()
{
    FClock.Stop();
}

qint64 TRecordingSession::FileSize() const
{
    if (!Saver || !Recording())
        return -1;
    // While the pumping thread writes the file, what it published.
    return SelfClocked() ? qint64(FFileBytes.load()) : qint64(Saver->GetFileSize());
}

TRecordingSession::TLock TRecordingSession::TryHold(int Ms) const
{
    TLock hold(FLock, std::defer_lock);
    (void)hold.try_lock_for(std::chrono::milliseconds(Ms));
    return hold;
}

void TRecordingSession::RunPump(bool Threaded)
{
    FClock.Stop();
    {
        const TLock hold = Hold();
        FStopReported = false;
        FPumping = Pump && Pump->Input;
        Publish();
    }
    {
        const std::lock_guard lock(FFeedLock);
        FFeeds = TFeeds();
        FTaken = TFeeds();
    }
    if (Threaded && FPumping && TPlayClock::RealTime())
        FClock.Start([this] { ClockStep(); }, PumpPeriodMs);
}

void TRecordingSession::HaltPump()
{
    FClock.Stop();
}

TRecordStop TRecordingSession::StepPump(bool Final)
{
    const TLock hold = Hold();
    if (!Pump || !Pump->Input)
        return TRecordStop::None;
    Pump->Paused = Paused();
    // Only the GUI thread may open the next split file.
    Pump->DeferSplit = FClock.OnClockThread();
    const TRecordStop stop = Final ? Pump->PumpRest() : Pump->Pump();
    if (stop == TRecordStop::WriteFailed || stop == TRecordStop::SplitFailed) {
        // Stopped for good: the recording waits for its stop.
        Pump->Input = nullptr;
        FPumping = false;
    }
    Publish();
    return stop;
}

TRecordStop TRecordingSession::FinishSplit()
{
    const TLock hold = Hold();
    if (!Pump || !Pump->Input)
        return TRecordStop::None;
    const TRecordStop stop = Pump->FinishSplit();
    if (stop != TRecordStop::None) {
        Pump->Input = nullptr;
        FPumping = false;
    }
    FStopReported = false;
    Publish();
    return stop;
}

void TRecordingSession::ClockStep()
{
    TLock hold(FLock, std::defer_lock);
    if (!hold.try_lock_for(std::chrono::milliseconds(PumpLockWaitMs)))
        return;
    const TRecordStop stop = StepPump();
    if (stop != TRecordStop::None && !FStopReported) {
        FStopReported = true;
        emit pumpStopped(int(stop));
    }
}

void TRecordingSession::Publish()
{
    if (!Pump)
        return;
    FLength = Pump->Length;
    FDataSize = Pump->DataSize;
    FFileBytes = Pump->Saver ? int64_t(Pump->Saver->GetFileSize()) : 0;
    if (Pump->Input)
        FInputMs = Pump->Input->GetTime();
    FBlocksRead = Pump->BlocksRead();
}

TRecordingSession::TShown TRecordingSession::Shown() const
{
    return TShown{FLength.load(), FDataSize.load(), FInputMs.load(), FBlocksRead.load()};
}

void TRecordingSession::HandBlock(const TStereoFrame *Frames, int Count)
{
    const std::lock_guard lock(FFeedLock);
    Append(FFeeds.Blocks, Frames, Count, KeptBlockFrames);
}

void TRecordingSession::HandFiled(const TStereoFrame *Frames, int Count)
{
    const std::lock_guard lock(FFeedLock);
    Append(FFeeds.Filed, Frames, Count, KeptFiledFrames);
}

void TRecordingSession::HandLevel(float Level)
{
    const std::lock_guard lock(FFeedLock);
    Append(FFeeds.Levels, &Level, 1, KeptLevels);
}

const TRecordingSession::TFeeds &TRecordingSession::TakeFeeds()
{
    FTaken.Blocks.clear();
    FTaken.Filed.clear();
    FTaken.Levels.clear();
    const std::lock_guard lock(FFeedLock);
    std::swap(FTaken, FFeeds);
    return FTaken;
}

bool TRecordingSession::Start(const TRemoteRecordTarget &Target)
{
    return OnStart && OnStart(Target) && Recording();
}

void TRecordingSession::Stop()
{
    if (Recording() && OnStop)
        OnStop();
}

bool TRecordingSession::SetPaused(bool On)
{
    if (!Recording())
        return false;
    SetState(On ? TState::Paused : TState::Recording);
    return true;
}

void TRecordingSession::Started()
{
    SetState(TState::Recording);
}

void TRecordingSession::Stopped()
{
    SetState(TState::Stopped);
}

void TRecordingSession::SetState(TState State)
{
    if (State == FState)
        return;
    FState = State;
    emit stateChanged(State);
}
