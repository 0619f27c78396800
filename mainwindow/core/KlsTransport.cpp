#include "mainwindow/core/KlsTransport.h"

#include "devices/core/WavOut.h"
#include "devices/core/WavType.h"
#include "platform/core/Clock.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/store/WavTmp.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

namespace {

// The pumping thread's period while the device takes more, and how long one
// step may write for.
constexpr int ClockPeriodMs = 20;
constexpr qint64 StepIntervalMs = 20;
// While the ring is full the thread wakes once a quarter of it has played,
// and no more than this apart: the rest of the ring bridges a thread held
// back on a busy machine.
constexpr int FullRingPeriodMs = 250;
// The blocks remembered for Rerender: more than a ring of 10 s holds.
constexpr size_t WrittenBlocksKept = 4096;
// How long Rerender or a seek may make blocks anew before the pumping thread
// goes on.
constexpr qint64 RerenderIntervalMs = 5;

int64_t positiveMod(int64_t a, int64_t m)
{
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

} // namespace

TTransport::TTransport(QObject *Parent) : QObject(Parent), PlayBuffer(new TStereoFrame[PlayBufferFrames]) {}

TTransport::~TTransport()
{
    FClock.Stop();
}

int TTransport::BlockSize(double Ratio)
{
    if (Ratio >= 1.0)
        return 256;
    return std::max(8, int(std::lrint(Ratio * 256)) & ~1);
}

int32_t TTransport::TimeToSample(qint64 Ms) const
{
    if (!Wav)
        return 0;
    const int64_t frame = std::llrint(double(Ms) / 1000.0 * Wav->Frequency);
    return int32_t(std::clamp<int64_t>(frame, 0, std::max(0, Wav->NumSamples - 1)));
}

qint64 TTransport::SampleToTime(int64_t Frame) const
{
    if (!Wav || Wav->Frequency < 1)
        return 0;
    return std::max<qint64>(0, std::llrint(double(Frame) / Wav->Frequency * 1000.0));
}

bool TTransport::Playing() const
{
    return Output && Output->Start();
}

bool TTransport::Start(int DevNr, int Rate, int BufferBytes, int PreProcess)
{
    FClock.Stop();
    FEndReported = false;
    // Nothing of a former run is left to write.
    PcmPending = false;
    FWritten.clear();
    DiscardedFrames = 0;
    OverloadMs = 0;
    PlayTicks = 0;
    Output->SetDevNr(DevNr);
    Output->SetFrequency(Rate);
    Output->SetChannels(OutputChannels);
    Output->SetBitsPerSample(OutputBits);
    Output->SetBufferSize(BufferBytes);
    Output->SetPreProcessLimit(PreProcess);
    Output->SetOpen(true);
    Output->SetStart(true);
    const bool started = Output->Start();
    emit stateChanged(started);
    return started;
}

void TTransport::Run()
{
    if (Playing() && TPlayClock::RealTime())
        FClock.Start([this] { return ClockStep(); });
}

void TTransport::Stop()
{
    FClock.Stop();
    Output->SetStart(false);
    Output->SetOpen(false);
    emit stateChanged(false);
}

void TTransport::SetRange(int32_t First, int32_t Last)
{
    PlayRangeStart = First;
    PlayRangeEnd = Last;
    RangeStartMs = SampleToTime(First);
    RangeEndMs = SampleToTime(Last);
    PositionMs = std::clamp<qint64>(PositionMs, RangeStartMs, RangeEndMs);
}

void TTransport::Rewind()
{
    const TLock hold = Hold();
    FWritten.clear();
    // A position of whole milliseconds may fall a few frames before the
    // range: playing forwards begins at the range's first frame then.
    Wav->Position = TimeToSample(PositionMs);
    if (!Backward)
        Wav->Position = std::clamp(Wav->Position, PlayRangeStart, std::max(PlayRangeStart, PlayRangeEnd));
    if (Loader)
        Loader->SetPosition(Wav->Position);
}

void TTransport::Seek(qint64 Ms)
{
    const TLock hold = Hold();
    PositionMs = std::clamp<qint64>(Ms, 0, TotalMs);
    PlayStartMs = PositionMs;
    if (Playing()) {
        // What the sound system has taken still plays; the position counts
        // from now.
        PlayTimeBase = Output->GetTime();
        Rewind();
        // What the ring holds past it is dropped, where the output can
        // replace what it queued: the new place follows without waiting for
        // the ring, and the block made from the old place goes too.
        if (!ToFile && Output->Rewrite(Output->GetRewriteLimit())) {
            PcmPending = false;
            Pump(RerenderIntervalMs);
            FClock.Wake();
        }
    } else if (Wav) {
        Wav->Position = TimeToSample(PositionMs);
    }
    emit positionChanged(PositionMs, Playing() ? Output->GetTime() : 0);
}

void TTransport::SeekFrame(int32_t Frame)
{
    const TLock hold = Hold();
    Wav->Position = Frame;
    PositionMs = PlayStartMs = SampleToTime(Frame);
    emit positionChanged(PositionMs, 0);
}

void TTransport::SetSpeedNumber(int N)
{
    const TLock hold = Hold();
    if (Playing())
        UpdatePosition();
    PlayTimeBase = Output ? Output->GetTime() : 0;
    PlayStartMs = PositionMs;
    SpeedNumber = N;
}

bool TTransport::ConvertBlock()
{
    if (DiscardedFrames < LatencyFrames) {
        DiscardedFrames += BlockFrames;
        if (DiscardedFrames < LatencyFrames)
            return false;
    }
    auto *pcm = reinterpret_cast<uint8_t *>(PlayBuffer.get()) + PcmOffset;
    if (OutputChannels > 1) {
        PcmBytes = StereoToPcm(PlayBuffer.get(), BlockFrames, PcmCapacity, pcm, OutputChannels, OutputBits);
    } else {
        MonoToStereo(reinterpret_cast<float *>(PlayBuffer.get()), BlockFrames);
        PcmBytes = StereoToPcm(PlayBuffer.get(), BlockFrames, PcmCapacity, pcm, 1, OutputBits);
    }
    return PcmBytes > 0;
}

TTransport::TPumpResult TTransport::Pump(qint64 IntervalMs, const std::function<int64_t()> &FramesLeft)
{
    TPumpResult result;
    const qint64 begin = kls::clock().now();
    const bool toFile = bool(FramesLeft);
    for (;;) {
        // Held for one block at a time: a change from the GUI thread waits
        // for a block at most. A GUI thread that holds it longer is waited
        // for at the next step, with what the device holds playing meanwhile.
        TLock hold(FLock, std::defer_lock);
        if (!hold.try_lock_for(std::chrono::milliseconds(ClockPeriodMs / 2)) || !Output || !Output->Start())
            break;
        if (PcmPending) {
            if (Output->Write(reinterpret_cast<uint8_t *>(PlayBuffer.get()) + PcmOffset, PcmBytes)) {
                PcmPending = false;
                NoteWritten();
                continue;
            }
            if (toFile) {
                // A file is never full: it could not be written.
                result.WriteFailed = true;
                return result;
            }
            // Said after a lag only: the GUI thread is not woken at every step.
            if (OverloadMs > 0) {
                OverloadMs = 0;
                emit caughtUp();
            }
            result.Full = true;
            break;
        }
        const qint64 spent = kls::clock().now() - begin;
        if (spent >= IntervalMs) {
            // Playing into a file does not pace itself: it leaves here.
            if (toFile)
                break;
            OverloadMs += int(IntervalMs);
            if (OverloadMs <= 3000)
                break;
            if (Output->GetTime() > 100)
                emit overloaded();
            if (spent >= std::llrint(double(IntervalMs) * std::min(OverloadMs / 3000.0, 5.0)))
                break;
        }
        // The file gets the range and nothing past its end.
        const int64_t left = toFile ? FramesLeft() : 0;
        if (toFile && left <= 0) {
            result.RangeDone = true;
            break;
        }
        const int wanted = BlockSize(ResampleRatio);
        FillBlock();
        if (SpeedPitch)
            SpeedPitch();
        if (toFile && left < wanted)
            BlockFrames = int(std::max<int64_t>(1, std::llrint(double(BlockFrames) * double(left) / wanted)));
        if (Effects)
            Effects();
        if (ConvertBlock())
            PcmPending = true;
    }
    return result;
}

void TTransport::NoteWritten()
{
    if (ToFile)
        return;
    FWritten.push_back({Output->GetBufferByteCount(), Wav ? Wav->Position : 0, Loader ? Loader->Position() : 0});
    if (FWritten.size() > WrittenBlocksKept)
        FWritten.pop_front();
}

bool TTransport::Rerender()
{
    const TLock hold = Hold();
    if (!Playing() || ToFile || Waiting || SpeedNumber != 1 || ResampleRatio != 1.0 || !Wav)
        return false;
    // The first block that ends where the output still takes a rewrite: what
    // follows it is made again from the cursor after it.
    const int64_t limit = Output->GetRewriteLimit();
    const auto from = std::find_if(FWritten.begin(), FWritten.end(),
                                   [limit](const TWrittenBlock &B) { return B.End >= limit; });
    if (from == FWritten.end() || (std::next(from) == FWritten.end() && !PcmPending))
        return false;
    if (!Output->Rewrite(from->End))
        return false;
    Wav->Position = from->WavPosition;
    if (Loader && !FromStore)
        Loader->SetPosition(from->LoaderPosition);
    FWritten.erase(std::next(from), FWritten.end());
    PcmPending = false;
    // The first blocks anew at once; the pumping thread writes the rest.
    Pump(RerenderIntervalMs);
    FClock.Wake();
    return true;
}

TTransport::TStepResult TTransport::Step(qint64 IntervalMs)
{
    TStepResult result;
    // What plays (a file or the device) is set by the GUI thread under the
    // lock, also while this thread runs.
    bool toFile = false;
    {
        TLock hold(FLock, std::defer_lock);
        if (!hold.try_lock_for(std::chrono::milliseconds(ClockPeriodMs / 2)))
            return result;
        toFile = ToFile;
    }
    const TPumpResult pumped =
        Pump(IntervalMs, toFile ? std::function<int64_t()>([this] { return FramesLeft(); }) : std::function<int64_t()>());
    if (pumped.WriteFailed) {
        result.WriteFailed = true;
        return result;
    }
    TLock hold(FLock, std::defer_lock);
    if (!hold.try_lock_for(std::chrono::milliseconds(ClockPeriodMs / 2)) || !Playing())
        return result;
    TickPosition();
    result.RangeDone = pumped.RangeDone;
    result.Ended = AtEnd(pumped.RangeDone);
    result.Full = pumped.Full;
    return result;
}

int TTransport::NextStepMs(bool Full) const
{
    const TLock hold = Hold();
    if (!Full || !Playing() || Output->Frequency() < 1 || Output->FrameSize() < 1)
        return ClockPeriodMs;
    const qint64 ringMs = qint64(Output->BufferSize()) * 1000 / (qint64(Output->Frequency()) * Output->FrameSize());
    qint64 ms = std::min<qint64>(ringMs / 4, FullRingPeriodMs);
    if (!Loop) {
        // The position runs SpeedNumber times the speed factor as fast as
        // the device plays.
        const qint64 at = PlayedPositionMs(Output->GetTime());
        const qint64 left = Backward ? at - RangeStartMs : RangeEndMs - at;
        const double rate = std::max(1, SpeedNumber) * (SpeedFactor > 0 ? SpeedFactor : 1.0);
        ms = std::min<qint64>(ms, std::llrint(double(std::max<qint64>(left, 0)) / rate));
    }
    return int(std::max<qint64>(ms, ClockPeriodMs));
}

int TTransport::ClockStep()
{
    const TStepResult step = Step(StepIntervalMs);
    TLock hold(FLock, std::defer_lock);
    if (!hold.try_lock_for(std::chrono::milliseconds(ClockPeriodMs / 2)))
        return ClockPeriodMs;
    if ((step.WriteFailed || step.Ended) && !FEndReported) {
        FEndReported = true;
        emit ended(step.WriteFailed, step.RangeDone);
    }
    return NextStepMs(step.Full);
}

void TTransport::EndHandled()
{
    const TLock hold = Hold();
    FEndReported = false;
}

int64_t TTransport::FramesLeft() const
{
    const int64_t at = FromStore ? Wav->Position : Loader ? Loader->Position() : PlayRangeEnd + 1;
    const int64_t n = std::max(1, SpeedNumber);
    if (Backward)
        return at > PlayRangeStart ? (at - PlayRangeStart) / n : 0;
    return at <= PlayRangeEnd ? (PlayRangeEnd - at) / n + 1 : 0;
}

void TTransport::TickPosition()
{
    if (++PlayTicks % 2 != 0)
        return;
    const qint64 now = kls::clock().now();
    if (LastPositionUpdate == 0 || now < LastPositionUpdate || now - LastPositionUpdate >= 500) {
        UpdatePosition();
        LastPositionUpdate = 0;
    }
}

bool TTransport::AtEnd(bool RangeDone) const
{
    if (!Playing() || Loop)
        return false;
    return RangeDone || (Backward ? PositionMs <= RangeStartMs : PositionMs >= RangeEndMs);
}

void TTransport::FillBlock()
{
    if (FromStore)
        FillFromStore();
    else
        FillFromLoader();
}

void TTransport::PutFrame(int Index, const TStereoFrame &Frame)
{
    // A mono output keeps one float per frame at the block's start.
    if (StereoOutput)
        PlayBuffer[Index] = TStereoFrame{PlayChannels[0] ? Frame.Left : 0.0f, PlayChannels[1] ? Frame.Right : 0.0f};
    else
        reinterpret_cast<float *>(PlayBuffer.get())[Index] = Frame.Left;
}

void TTransport::FillFromStore()
{
    TWav &wav = *Wav;
    TWavTmp *store = wav.Tmp.get();
    const int count = BlockSize(ResampleRatio);
    const int n = SpeedNumber;
    const bool loop = Loop;
    const int64_t length = int64_t(PlayRangeEnd) - PlayRangeStart + 1;
    const TStereoFrame silence{0.0f, 0.0f};
    TStereoFrame frame;

    int64_t read = wav.Position;
    if (!Backward) {
        for (int i = 0; i < count; ++i) {
            if (read > PlayRangeEnd) {
                if (!loop) {
                    PutFrame(i, silence);
                    continue;
                }
                read = PlayRangeStart + positiveMod(read - PlayRangeStart, length);
            }
            store->ReadFrame(int32_t(read), frame);
            PutFrame(i, frame);
            read += n;
        }
    } else {
        // The frames before the cursor, read forwards and stored from the
        // block's end, so that they play backwards.
        const int64_t first = read - int64_t(n) * count;
        for (int i = 0; i < count; ++i) {
            int64_t at = first + int64_t(i) * n;
            if (at < PlayRangeStart) {
                if (!loop) {
                    PutFrame(count - 1 - i, silence);
                    continue;
                }
                at = PlayRangeStart + positiveMod(at - PlayRangeStart, length);
            }
            store->ReadFrame(int32_t(at), frame);
            PutFrame(count - 1 - i, frame);
        }
        read = first;
        if (read < PlayRangeStart)
            read = loop ? PlayRangeStart + positiveMod(read - PlayRangeStart, length) : PlayRangeStart;
    }
    wav.Position = int32_t(std::clamp<int64_t>(read, 0, INT32_MAX));
    BlockFrames = count;
}

void TTransport::FillFromLoader()
{
    const int count = BlockSize(ResampleRatio);
    BlockFrames = count;
    if (!Loader || Waiting) {
        for (int i = 0; i < count; ++i)
            PutFrame(i, TStereoFrame{0.0f, 0.0f});
        return;
    }
    const int n = SpeedNumber;
    const bool loop = Loop;
    const int64_t length = int64_t(PlayRangeEnd) - PlayRangeStart + 1;
    TStereoFrame frame, skipped;

    if (!Backward && n == 1) {
        // Frame by frame, only with the frames read as one run up to the
        // loop's end: a frame the loader cannot give is silence.
        ReadBuffer.resize(size_t(count));
        int64_t read = Loader->Position();
        for (int i = 0; i < count;) {
            if (loop && read > PlayRangeEnd) {
                read -= length * ((read - PlayRangeStart) / length);
                Loader->SetPosition(read);
            }
            const int run = loop ? int(std::min<int64_t>(count - i, PlayRangeEnd - read + 1)) : count - i;
            const int got = std::clamp(Loader->ReadSamples(ReadBuffer.data(), run), 0, run);
            std::fill(ReadBuffer.begin() + got, ReadBuffer.begin() + run, TStereoFrame{0.0f, 0.0f});
            for (int k = 0; k < run; ++k)
                PutFrame(i + k, ReadBuffer[size_t(k)]);
            i += run;
            read += run;
        }
        return;
    }
    if (!Backward) {
        int64_t read = Loader->Position();
        for (int i = 0; i < count; ++i) {
            if (loop && read > PlayRangeEnd) {
                read -= length * ((read - PlayRangeStart) / length);
                Loader->SetPosition(read);
            }
            Loader->ReadSample(frame);
            PutFrame(i, frame);
            for (int k = 1; k < n; ++k)
                Loader->ReadSample(skipped);
            read += n;
        }
        return;
    }

    const int64_t start = Loader->Position();
    int64_t first = start - int64_t(n) * count;
    int64_t at = first;
    bool seeked = false;
    for (int i = 0; i < count; ++i, at += n) {
        int64_t source = at;
        if (source < PlayRangeStart) {
            if (!loop) {
                PutFrame(count - 1 - i, TStereoFrame{0.0f, 0.0f});
                continue;
            }
            source = PlayRangeStart + positiveMod(source - PlayRangeStart, length);
        }
        if (!seeked || Loader->Position() != source) {
            Loader->SetPosition(source);
            seeked = true;
        }
        Loader->ReadSample(frame);
        PutFrame(count - 1 - i, frame);
        for (int k = 1; k < n; ++k)
            Loader->ReadSample(skipped);
    }
    if (first < PlayRangeStart)
        first = loop ? PlayRangeStart + positiveMod(first - PlayRangeStart, length) : PlayRangeStart;
    Loader->SetPosition(first);
}

qint64 TTransport::PlayedPositionMs(qint64 PlayedMs) const
{
    const qint64 d = std::llrint(double(PlayedMs - PlayTimeBase) * SpeedNumber * SpeedFactor);
    return Backward ? PlayStartMs - d : PlayStartMs + d;
}

bool TTransport::UpdatePosition(qint64 Played)
{
    const TLock hold = Hold();
    if (Waiting || !Playing())
        return false;
    LastPositionUpdate = kls::clock().now();
    const qint64 played = Played >= 0 ? Played : Output->GetTime();
    PositionMs = PlayedPositionMs(played);
    if (Loop && Wav) {
        const double k = Wav->Frequency / 1000.0;
        const int64_t length = int64_t(PlayRangeEnd) - PlayRangeStart + 1;
        const int64_t at = std::llrint(double(PositionMs) * k);
        const int64_t f = Backward ? PlayRangeEnd - positiveMod(PlayRangeEnd - at, length)
                                   : positiveMod(at - PlayRangeStart, length) + PlayRangeStart;
        PositionMs = std::llrint(double(f) / k);
    }
    PositionMs = std::clamp<qint64>(PositionMs, 0, TotalMs);
    emit positionChanged(PositionMs, played);
    return true;
}
