/*
 * Carries a recording from the capture device to its target, and between takes runs the level
 * monitor or an input started ahead. BeginTake builds pump and filters and starts the device,
 * RunPump starts the stepping thread, and HaltPump, StepPump(true) and EndTake finish in that
 * order. Blocks pass through the pump's callbacks to the play-through device and into FFeeds,
 * which the window swaps out with TakeFeeds. FLock covers device, pump, filters and play-through;
 * FFeedLock covers just the feeds and is taken inside FLock, not around it. Publish copies the
 * figures for display into atomics.
 */
#include "mainwindow/core/KlsRecordingSession.h"

#include "devices/core/WavIOFactory.h"
#include "devices/core/WavInp.h"
#include "devices/core/WavOut.h"
#include "filters/core/framework/RealTimeProcessor.h"
#include "mainwindow/core/KlsRecordPump.h"
#include "mainwindow/core/KlsStreamerLink.h"
#include "platform/core/Clock.h"
#include "wavedata/core/formats/WavFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace {

// The pumping thread's period, and how long it waits for a lock the GUI
// thread holds before it tries again at its next step.
constexpr int PumpPeriodMs = 20;
constexpr int PumpLockWaitMs = 10;
// What a window that does not take its feeds keeps of them: the meters and
// displays need the newest blocks only, the waveform monitor every frame of
// a long stall.
constexpr size_t KeptBlockFrames = 65536;
// 2^21 = 2097152 frames, about 47 seconds at 44100 Hz.
constexpr size_t KeptFiledFrames = size_t(1) << 21;
constexpr size_t KeptLevels = 4096;

// Appends Count items and then cuts the front, so the newest Kept items remain: with Kept 4096 and
// 4097 levels stored, the oldest one goes. A null source or a count of zero or less changes
// nothing.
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
    // The thread ends first, since its steps use the members that are destroyed after this.
    FClock.Stop();
    ClosePlayThrough();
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
    // The lock is returned whether or not it was obtained, so the caller must test owns_lock
    // before touching anything it guards.
    TLock hold(FLock, std::defer_lock);
    (void)hold.try_lock_for(std::chrono::milliseconds(Ms));
    return hold;
}

// Resets what the last run left behind and publishes the new pump's figures before the thread
// starts, so the window doesn't see the previous take's length. Needs BeginTake first: without a
// pump that has an input, FPumping is false and no thread starts.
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
        // Both halves are emptied, which also ends the validity of a reference obtained from
        // TakeFeeds.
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

// Takes the lock itself, although ClockStep already holds it; the recursive mutex allows that, and
// callers on the GUI thread need no lock of their own.
TRecordStop TRecordingSession::StepPump(bool Final)
{
    const TLock hold = Hold();
    if (!Pump || !Pump->Input)
        return TRecordStop::None;
    // The pause reaches the pump here, once per step: a change made during a step affects writing
    // from the next step on.
    Pump->Paused = Paused();
    // Only the GUI thread may open the next split file.
    Pump->DeferSplit = FClock.OnClockThread();
    const TRecordStop stop = Final ? Pump->PumpRest() : Pump->Pump();
    // SplitDue is left out on purpose: the pump keeps its input then and goes on reading until
    // FinishSplit.
    if (stop == TRecordStop::WriteFailed || stop == TRecordStop::SplitFailed) {
        // Stopped for good: the recording waits for its stop.
        Pump->Input = nullptr;
        FPumping = false;
    }
    Publish();
    return stop;
}

// Runs on the GUI thread, because the pump calls OnNextSplit from here and that replaces Saver.
// Any result but None takes the input from the pump, which ends the pumping for this take.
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
    // Lets ClockStep signal again, so the next split or failure is reported too.
    FStopReported = false;
    Publish();
    return stop;
}

void TRecordingSession::ClockStep()
{
    TLock hold(FLock, std::defer_lock);
    // A step that misses the lock is skipped without loss as long as the device's buffer has room:
    // the next one reads every whole block held by then.
    if (!hold.try_lock_for(std::chrono::milliseconds(PumpLockWaitMs)))
        return;
    const TRecordStop stop = StepPump();
    // The pump returns SplitDue at each step until the split is finished; the flag turns that into
    // one signal. RunPump and FinishSplit clear it.
    if (stop != TRecordStop::None && !FStopReported) {
        FStopReported = true;
        // Emitted on the pumping thread with FLock held, so a directly connected slot would run
        // here and delay the pump; a queued one runs in its receiver's thread.
        emit pumpStopped(int(stop));
    }
}

// Callers hold FLock, as the pump and the saver are read here. The values are separate atomics, so
// a reader may combine figures from two neighbouring steps.
void TRecordingSession::Publish()
{
    if (!Pump)
        return;
    FLength = Pump->Length;
    FDataSize = Pump->DataSize;
    FFileBytes = Pump->Saver ? int64_t(Pump->Saver->GetFileSize()) : 0;
    // Once a failure has taken the input away, the last recorded time stays in place.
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

// Swaps the buffers instead of copying them, so the pumping thread waits for FFeedLock only
// briefly and the vectors keep their capacity. FTaken is cleared first because the swap makes it
// the new collecting buffer; old frames would otherwise be delivered twice.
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
    // Succeeds only if the state has left Stopped by the time OnStart returns, so the handler must
    // have called Started by then.
    return OnStart && OnStart(Target) && Recording();
}

void TRecordingSession::Stop()
{
    // Leaves the state alone: it changes when Stopped is called.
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
    // Stored before the signal, so a slot that asks State() sees the new value. An unchanged state
    // gives no signal.
    FState = State;
    emit stateChanged(State);
}

// ---------------------------------------------------------------------------
// The take

bool TRecordingSession::BeginTake(const TRecordTake &Take)
{
    // Monitor and pump would otherwise both read the same input and each get part of the frames.
    if (Monitoring())
        EndMonitor();
    TWavInp *in = FInput;
    const int bytesPerFrame = (Take.Stereo ? 2 : 1) * Take.Bits / 8;
    const TInputFormat format{Take.Rate, Take.Bits, Take.Stereo, Take.DevNr, Take.BufferBytes};
    // Asked before FArmed is cleared below, since InputArmedFor depends on that flag.
    const bool armed = InputArmedFor(format);
    FArmed = false;
    FTakeLeadMs = 0;
    Pump = std::make_unique<TKlsRecordPump>();
    TKlsRecordPump &pump = *Pump;
    pump.Input = in;
    pump.Tmp = Saver ? nullptr : Take.Tmp;
    pump.Saver = Saver;
    pump.Stereo = Take.Stereo;
    pump.BytesPerFrame = bytesPerFrame;
    pump.Length = Take.Start;
    // The size counts what the document already holds: 1000 stereo frames of 16 bits start it at
    // 4000 bytes.
    pump.DataSize = Take.Start * bytesPerFrame;
    pump.SplitFiles = Take.SplitFiles;
    pump.SplitBase = Take.Start;
    pump.SplitLength = Take.SplitLength;
    pump.MeasureLevel = Take.MeasureLevel;
    // The callbacks run on the engine's thread and reach nothing but the
    // engine: what the window shows is handed over.
    pump.OnLevel = [this](float Level) { HandLevel(Level); };
    // Written is ignored: frames inside the filter delay or beyond the length limit are still
    // played and shown, while a pause silences both.
    pump.OnBlock = [this](const TStereoFrame *Frames, int Count, bool) {
        if (!Paused())
            PassBlock(Frames, Count);
    };
    pump.OnFileFrames = [this](const TStereoFrame *Frames, int Count) { HandFiled(Frames, Count); };
    // Only ever on the GUI thread (the engine's thread leaves the split to it).
    pump.OnNextSplit = [this]() -> TWavSave * {
        if (Saver)
            Saver->Close();
        TWavSave *next = OnNextFile ? OnNextFile() : nullptr;
        // The old saver is freed only once a different one exists. If none could be made, Saver
        // still points to the closed one and EndTake frees it.
        if (next && next != Saver) {
            delete Saver;
            Saver = next;
        }
        return next;
    };
    // From here on a false return leaves the pump, and later the filters, in place, so EndTake
    // must follow a failed start as well.
    if (!in)
        return false;
    // Precedes the discard below, so what an armed input collects while the filters are being made
    // counts as held audio too.
    MakeFilters(Take.Rate, Take.Stereo);
    if (!armed && !OpenInput(format))
        return false;
    if (armed) {
        // What came in before this moment (a timer entry: before its start)
        // is not part of the take.
        int64_t keep = 0;
        // A start 250 ms ago at 48000 Hz keeps 12000 frames. A start still in the future gives a
        // negative number, which becomes 0.
        if (TakeFromWallMs > 0)
            keep = std::max<int64_t>(0, (kls::clock().wallNow() - TakeFromWallMs) * Take.Rate / 1000);
        TKlsRecordPump::DiscardHeld(*in, keep);
        // 176400 bytes at 4 bytes per frame and 44100 Hz give 1000 ms. Rate and frame size are
        // raised to at least 1 against a division by zero.
        FTakeLeadMs = std::llrint(double(in->GetBufferByteCount()) * 1000.0
                                  / (double(std::max(1, bytesPerFrame)) * std::max(1, Take.Rate)));
    }
    // Applies to an input opened just now as well. A span of 10 s at 44100 Hz ends the writing
    // 441000 frames after Take.Start.
    if (TakeFromWallMs > 0 && TakeUntilWallMs > TakeFromWallMs)
        pump.LengthLimit = Take.Start + (TakeUntilWallMs - TakeFromWallMs) * Take.Rate / 1000;
    return true;
}

// The thread is halted before anything is freed. The lock is then held throughout, and FreeFilters
// and ClosePlayThrough take it again recursively.
void TRecordingSession::EndTake()
{
    HaltPump();
    const TLock hold = Hold();
    Ended = TEnded{};
    Ended.IntoFile = Saver != nullptr;
    if (FInput)
        FInput->SetStart(false);
    FArmed = false;
    if (Pump) {
        // Copied out before the pump goes; Ended is the one place where these totals survive.
        Ended.Length = Pump->Length;
        Ended.DataSize = Pump->DataSize;
        TKlsRecordPump::ReleaseStore(Pump->Tmp);
    }
    FreeFilters();
    ClosePlayThrough();
    // The pump holds a plain pointer to Saver, so it goes before the file is deleted.
    Pump.reset();
    FPumping = false;
    if (Saver) {
        Saver->Close();
        delete Saver;
        Saver = nullptr;
    }
}

// ---------------------------------------------------------------------------
// The capture device

void TRecordingSession::MakeInput(int DriverMode, QObject *Window)
{
    TWavInp *in = CreateWavInp(this, DriverMode);
    in->SetWindow(Window);
    UseInput(in);
}

void TRecordingSession::UseInput(TWavInp *In)
{
    // Handing over the current input again must do nothing, or the code below would delete the
    // device still in use.
    if (In == FInput)
        return;
    // The engine's thread reads the input: it stops reading before the
    // input goes.
    if (Monitoring())
        EndMonitor();
    TWavInp *old = nullptr;
    {
        const TLock hold = Hold();
        // A running take loses its device here: the pump stays, but its steps return None until
        // EndTake.
        if (Pump && Pump->Input && Pump->Input == FInput) {
            Pump->Input = nullptr;
            FPumping = false;
        }
        old = std::exchange(FInput, In);
        FArmed = false;
    }
    if (In)
        In->setParent(this);
    // The old device is closed and deleted outside the lock; by now neither the pump nor the
    // monitor refers to it.
    if (old) {
        if (old->Open())
            old->SetOpen(false);
        delete old;
    }
}

TWavInpKlsStreamerLink *TRecordingSession::StreamerInput() const
{
    return dynamic_cast<TWavInpKlsStreamerLink *>(FInput);
}

bool TRecordingSession::InputStarted() const
{
    return FInput && FInput->Start();
}

bool TRecordingSession::OpenInput(const TInputFormat &Format)
{
    if (!FInput)
        return false;
    FArmed = false;
    TWavInp &in = *FInput;
    // Closed before the format is set, so the device opens with the new values.
    if (in.Open())
        in.SetOpen(false);
    in.SetFrequency(Format.Rate);
    in.SetChannels(Format.Stereo ? 2 : 1);
    in.SetBitsPerSample(Format.Bits);
    in.SetBufferSize(Format.BufferBytes);
    in.SetDevNr(Format.DevNr);
    in.SetOpen(true);
    // Starts only if the opening succeeded; a device that opens but does not start is closed again
    // below.
    in.SetStart(in.Open());
    if (in.Start())
        return true;
    in.SetOpen(false);
    return false;
}

void TRecordingSession::CloseInput()
{
    FArmed = false;
    if (!FInput)
        return;
    FInput->SetStart(false);
    FInput->SetOpen(false);
}

qint64 TRecordingSession::InputMs() const
{
    if (SelfClocked())
        return FInputMs.load();
    return FInput ? qint64(FInput->GetTime()) : 0;
}

bool TRecordingSession::ArmInput(const TInputFormat &Format)
{
    // Refused while a take or the monitor uses the input, since arming may close and reopen it.
    if (!FInput || Pump || Monitoring() || StreamerInput())
        return false;
    if (InputArmedFor(Format))
        return true;
    DisarmInput();
    FArmed = OpenInput(Format);
    return FArmed;
}

void TRecordingSession::DisarmInput()
{
    if (!FArmed)
        return;
    FArmed = false;
    // With a pump or the monitor at work only the flag is dropped, because the device is theirs.
    if (FInput && !Pump && !Monitoring()) {
        FInput->SetStart(false);
        FInput->SetOpen(false);
    }
}

bool TRecordingSession::InputArmed() const
{
    // The flag alone is not enough: a device that stopped by itself no longer counts as armed.
    return FArmed && FInput && FInput->Start();
}

bool TRecordingSession::InputArmedFor(const TInputFormat &Format) const
{
    return InputArmed() && FInput->Frequency() == Format.Rate && FInput->BitsPerSample() == Format.Bits
           && FInput->Channels() == (Format.Stereo ? 2 : 1) && FInput->DevNr() == Format.DevNr
           && FInput->BufferSize() == Format.BufferBytes && !StreamerInput();
}

void TRecordingSession::DrainArmedInput()
{
    if (!InputArmed())
        return;
    const int64_t bufferFrames = FInput->BufferSize() / std::max(1, FInput->FrameSize());
    // Keeps two seconds or half the buffer, whichever is less: a buffer of 44100 frames at 44100
    // Hz keeps 22050, not 88200.
    TKlsRecordPump::DiscardHeld(*FInput, std::min<int64_t>(int64_t(FInput->Frequency()) * 2, bufferFrames / 2));
}

// ---------------------------------------------------------------------------
// Recorder filters and the play-through device

void TRecordingSession::MakeFilters(int Rate, bool Stereo)
{
    // Also sets FFilterDelay back to 0, on which the sum below relies: filters of 512 and 1024
    // samples give 1536.
    FreeFilters();
    const TLock hold = Hold();
    for (size_t slot = 0; slot < FilterNames.size(); ++slot) {
        const QString name = FilterNames[slot].trimmed();
        if (name.isEmpty() || name == QLatin1String("-") || name == QLatin1String("--") || name == QLatin1String("---"))
            continue;
        std::unique_ptr<TRealTimeProcessor> filter(MakeFilter ? MakeFilter(name, Rate, Stereo) : nullptr);
        if (!filter)
            continue;
        filter->SetFrequency(Rate);
        filter->SetStereo(Stereo);
        filter->ResetState();
        FFilterDelay += filter->GetSampleDelay();
        FFilterSlots[slot] = filter.get();
        FFilters.push_back(std::move(filter));
    }
    if (Pump) {
        // The pump gets borrowed pointers in slot order, with null for an empty slot; FFilters
        // owns the filters.
        Pump->Filters.assign(FFilterSlots.begin(), FFilterSlots.end());
        Pump->FilterDelay = FFilterDelay;
    }
}

void TRecordingSession::FreeFilters()
{
    const TLock hold = Hold();
    // The pump's pointers are removed before the filters are destroyed, under the lock, so no step
    // can meet a freed filter.
    if (Pump) {
        Pump->Filters.clear();
        Pump->FilterDelay = 0;
    }
    // A plug-in's stream ends before it goes.
    for (const auto &filter : FFilters)
        filter->ResetState();
    FFilters.clear();
    FFilterSlots.fill(nullptr);
    FFilterDelay = 0;
}

TRealTimeProcessor *TRecordingSession::Filter(int Slot) const
{
    return Slot >= 0 && Slot < int(FFilterSlots.size()) ? FFilterSlots[size_t(Slot)] : nullptr;
}

void TRecordingSession::OpenPlayThrough(const TPlayThroughSetup &Setup, int Rate, int Channels)
{
    ClosePlayThrough();
    TWavOut *out = CreateWavOut(this, Setup.DriverMode);
    out->SetWindow(Setup.Window);
    out->SetDevNr(Setup.DevNr);
    out->SetFrequency(Rate);
    out->SetChannels(Channels);
    out->SetBitsPerSample(Setup.Bits);
    // Needs channels and bits set first, as FrameSize is in bytes: 48000 Hz with 4-byte frames
    // gives 96000 bytes, and a limit of 32000 in the next line.
    out->SetBufferSize(Rate / 2 * out->FrameSize());
    out->SetPreProcessLimit(out->BufferSize() / 3);
    out->SetOpen(true);
    out->SetStart(out->Open());
    // The device is set up without the lock and shown to the engine only when finished, so opening
    // it doesn't hold up a step.
    const TLock hold = Hold();
    FPending.clear();
    FPlayThrough = out;
}

void TRecordingSession::ClosePlayThrough()
{
    TWavOut *out = nullptr;
    {
        const TLock hold = Hold();
        // Taken out under the lock and closed after it: steps see null from here on, and closing
        // doesn't block them.
        std::swap(out, FPlayThrough);
        FPending.clear();
    }
    if (out) {
        out->SetOpen(false);
        delete out;
    }
}

void TRecordingSession::PlayPending(int SilenceFrames)
{
    // Once the pending frames are taken, blocks of silence keep the device
    // from running dry while it holds less than a quarter of its buffer.
    TWavOut *out = FPlayThrough;
    if (!out || FPending.empty() || !out->WriteFloat(FPending.data(), int(FPending.size())))
        return;
    FPending.clear();
    const std::vector<TStereoFrame> silence(size_t(SilenceFrames), TStereoFrame{0.0f, 0.0f});
    // Also ends when the device refuses a block or its time is still 0, so a full device cannot
    // hold the step.
    while (out->GetTime() > 0 && out->GetPreProcess() < out->BufferSize() / 4
           && out->WriteFloat(silence.data(), SilenceFrames)) {
    }
}

void TRecordingSession::PassBlock(const TStereoFrame *Frames, int Count)
{
    if (FPlayThrough) {
        FPending.assign(Frames, Frames + Count);
        PlayPending(TKlsRecordPump::BlockFrames);
    }
    HandBlock(Frames, Count);
}

// ---------------------------------------------------------------------------
// Level monitoring

void TRecordingSession::BeginMonitor(bool Threaded)
{
    FClock.Stop();
    TWavInp *input = FInput;
    {
        const TLock hold = Hold();
        // This pointer is what makes Monitoring() true, even when no thread is started below.
        FMonitorInput = input;
        FPending.clear();
    }
    {
        const std::lock_guard lock(FFeedLock);
        FFeeds = TFeeds();
        FTaken = TFeeds();
    }
    // Without filters and play-through the window peeks at the input itself.
    if (Threaded && input && (HasFilters() || FPlayThrough) && TPlayClock::RealTime())
        FClock.Start(
            [this] {
                TLock hold(FLock, std::defer_lock);
                if (hold.try_lock_for(std::chrono::milliseconds(PumpLockWaitMs)))
                    StepMonitor();
            },
            PumpPeriodMs);
}

void TRecordingSession::EndMonitor()
{
    FClock.Stop();
    const TLock hold = Hold();
    FMonitorInput = nullptr;
}

void TRecordingSession::StepMonitor()
{
    const TLock hold = Hold();
    TWavInp *in = FMonitorInput;
    if (!in || !in->Start() || (FFilters.empty() && !FPlayThrough))
        return;
    // Large reads while much has come in, else one block at a time, until
    // the device holds less than a block: a step keeps up however late it
    // comes. At most what the device holds, so that a step ends.
    constexpr int Most = 16384;
    FMonitorBuffer.resize(Most);
    TStereoFrame *frames = FMonitorBuffer.data();
    // At least one large read, else the buffer's size in frames. If 20000 frames wait in a buffer
    // of 44100, one read of 16384 and seven of 512 take 19968, and 32 stay for the next step.
    const int64_t limit = std::max<int64_t>(Most, in->BufferSize() / std::max(1, in->FrameSize()));
    for (int64_t taken = 0; taken < limit;) {
        int got = 0;
        if (in->ReadFloat(frames, Most))
            got = Most;
        else if (in->ReadFloat(frames, TKlsRecordPump::BlockFrames))
            got = TKlsRecordPump::BlockFrames;
        if (got == 0)
            break;
        taken += got;
        for (const auto &filter : FFilters)
            filter->ProcessStereo(frames, got);
        if (FPlayThrough) {
            FPending.assign(frames, frames + got);
            PlayPending(100);
        }
        HandBlock(frames, got);
    }
    // Published for InputMs, which must not ask the device while the thread owns it.
    FInputMs = in->GetTime();
}
