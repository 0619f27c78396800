#pragma once
// The playback transport: the play-block pump that fills the output device
// from a document (its store in edit mode, else its loader), forwards or
// backwards, at a speed number, in a loop or to the range's end, and the
// position derived from the time the device has played. While it plays a
// thread of its own pumps (see TPlayClock); the GUI thread only asks it to
// start, stop, seek and loop and shows what it reports. Under a virtual
// clock the test steps it instead.
//
// The lock: the pumping thread holds it for a step; whoever changes what a
// step reads (the document's cursor, the range, the speed, the racks that
// work on the block) holds it for the change.
//
// Speed and pitch and the real-time racks are the session's live chain
// (TKlsLiveChain): they work on the block in place through SpeedPitch and
// Effects, on the pumping thread.

#include "devices/core/WavType.h"
#include "mainwindow/core/KlsPlayClock.h"

#include <QObject>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct TWav;
class TWavLoad;
class TWavOut;

class TTransport : public QObject {
    Q_OBJECT
public:
    static constexpr int PlayBufferFrames = 65536;
    static constexpr int PcmOffset = 0x40000; // byte offset of the PCM block in PlayBuffer
    static constexpr int PcmCapacity = 0x40000;

    explicit TTransport(QObject *Parent = nullptr);
    ~TTransport() override;

    // What plays where. Wav's Position is the next frame the pump reads from
    // the store; Loader, when frames come from it, keeps its own.
    TWavOut *Output = nullptr;
    TWav *Wav = nullptr;
    TWavLoad *Loader = nullptr;
    bool FromStore = false; // edit mode or a new document: the store, else the loader
    bool Loop = false;
    // The output is a file: it gets the range and nothing past its end, as
    // fast as it takes it.
    bool ToFile = false;
    // A growing stream has not enough data yet: silence plays, the position stands.
    bool Waiting = false;

    // Position and range. The position is written on the transport's thread
    // while the windows show it: it is read and written whole.
    std::atomic<qint64> PositionMs {0};
    qint64 TotalMs = 0;
    int32_t PlayRangeStart = 0;
    int32_t PlayRangeEnd = 0;
    qint64 RangeStartMs = 0;
    qint64 RangeEndMs = 0;
    qint64 PlayStartMs = 0;  // the position at PlayTimeBase
    qint64 PlayTimeBase = 0; // the device's played time when the speed last changed
    bool Backward = false;
    int SpeedNumber = 1;     // every n-th frame plays
    double SpeedFactor = 1.0; // the speed bar's factor on the position
    double ResampleRatio = 1.0;

    // The output's format and the channels that sound.
    std::array<bool, 2> PlayChannels{true, true};
    int OutputChannels = 2;
    int OutputBits = 16;
    bool StereoOutput = true;

    // The block at work: float frames, then their PCM from PcmOffset.
    std::unique_ptr<TStereoFrame[]> PlayBuffer;
    int BlockFrames = 0;
    bool PcmPending = false;
    int PcmBytes = 0;
    int OverloadMs = 0;
    int LatencyFrames = 0; // the racks' start-up latency, dropped from the front
    int DiscardedFrames = 0;
    int PlayTicks = 0;
    qint64 LastPositionUpdate = 0;

    // Speed and pitch on the filled block, then the racks (after a block
    // for a file is cut to what is left of the range).
    std::function<void()> SpeedPitch;
    std::function<void()> Effects;

    using TLock = std::unique_lock<std::recursive_timed_mutex>;
    // Held while the pump's state, the document's cursor or a rack changes.
    TLock Hold() const { return TLock(FLock); }

    bool Playing() const;
    // Opens and starts the device; false when it would not start (it is
    // closed again then).
    bool Start(int DevNr, int Rate, int BufferBytes, int PreProcess);
    // The start is complete (cursor, racks): the pumping thread begins.
    void Run();
    // Stops the pumping thread, then stops and closes the device.
    void Stop();
    // Stops the pumping thread; the device stays as it is.
    void Halt() { FClock.Stop(); }
    // The pumping thread runs: false while stopped or under a virtual clock.
    bool SelfClocked() const { return FClock.Running(); }
    // The range in ms from PlayRangeStart..PlayRangeEnd, the position inside it.
    void SetRange(int32_t First, int32_t Last);
    // Playing starts at PositionMs: the read cursor goes there, kept inside
    // the range when playing forwards.
    void Rewind();
    // A new position while playing or not; playing goes on from there,
    // heard, where the output can replace what it queued, once what the
    // sound system took has played.
    void Seek(qint64 Ms);
    // The cursor at Frame while stopped: the next play starts there.
    void SeekFrame(int32_t Frame);
    void SetSpeedNumber(int N);
    // The racks changed while playing: what the device holds but has not
    // taken yet is made again from the same frames with the new racks, so
    // that the change is heard as soon as what the sound system took has
    // played (not the whole ring), without a gap or a frame twice.
    // Only where the output can replace what it queued, at normal speed
    // and without resampling (whose state would not follow); false when
    // nothing was made again.
    bool Rerender();

    struct TPumpResult {
        bool WriteFailed = false; // into a file: the file refused a block
        bool RangeDone = false;   // into a file: the whole range was read
        bool Full = false;        // the device took all it could hold
    };
    // Writes blocks until the device is full or IntervalMs have passed.
    // FramesLeft, when given, is what is left of the range for a file
    // output; such an output does not pace itself and leaves after one interval.
    TPumpResult Pump(qint64 IntervalMs, const std::function<int64_t()> &FramesLeft = {});
    // One step of the play clock: the pump (into a file the range only),
    // the position, and whether playing is over. Called by the pumping
    // thread, or by the window's timer under a virtual clock.
    struct TStepResult {
        bool WriteFailed = false;
        bool Ended = false;
        bool RangeDone = false;
        bool Full = false;
    };
    TStepResult Step(qint64 IntervalMs);
    // When the pumping thread steps next, in ms: soon while the device takes
    // more than a step made (a start, a seek, a lag), else once a quarter
    // of the ring has played, but no later than the range's end is heard,
    // so that the end is reported as soon as before.
    int NextStepMs(bool Full) const;
    // What is left of the range to read: forwards up to its end, backwards
    // down to its start, every SpeedNumber-th frame.
    int64_t FramesLeft() const;
    // The end that was reported was handled without a stop (a stream still
    // loads): the next step may report it again.
    void EndHandled();
    // The position from the device's played time (Played: as just read
    // from the device under the lock held since; negative: read it now);
    // false while it stands.
    bool UpdatePosition(qint64 Played = -1);
    // Every second pump tick keeps the position current unless it was
    // updated within the last 500 ms.
    void TickPosition();
    // Past the range's end (or start when playing backwards), outside a loop.
    bool AtEnd(bool RangeDone) const;

    // One block from the document: from the store or the loader, at the
    // speed number, wrapping in a loop, silence past the range.
    void FillBlock();
    // Frame Index of the block as the output takes it (channels off
    // silenced; only the left value for a mono output).
    void PutFrame(int Index, const TStereoFrame &Frame);

    int32_t TimeToSample(qint64 Ms) const;
    qint64 SampleToTime(int64_t Frame) const;
    // Frames of one block at a resample ratio.
    static int BlockSize(double Ratio);

signals:
    void stateChanged(bool Playing);
    void positionChanged(qint64 Ms, qint64 PlayedMs);
    // The pump has lagged for more than 3 s; it has caught up again.
    void overloaded();
    void caughtUp();
    // From the pumping thread, once per end until EndHandled or a start:
    // the range was played, or the file output refused a block.
    void ended(bool WriteFailed, bool RangeDone);

private:
    // The pumping thread's step: it waits for the lock only briefly; it
    // returns when the next is due.
    int ClockStep();
    // The position at the device's played time, outside a loop.
    qint64 PlayedPositionMs(qint64 PlayedMs) const;
    // The block's PCM; false when it is dropped (the racks' start-up latency).
    bool ConvertBlock();
    void FillFromStore();
    void FillFromLoader();
    // Frames read from the loader in one call, before they go into the block.
    std::vector<TStereoFrame> ReadBuffer;
    // Where each block written since the start or the last seek ends in the
    // output, and the document's cursor after it: what Rerender goes back to.
    struct TWrittenBlock {
        int64_t End;
        int32_t WavPosition;
        int64_t LoaderPosition;
    };
    std::deque<TWrittenBlock> FWritten;
    void NoteWritten();
    mutable std::recursive_timed_mutex FLock;
    TPlayClock FClock;
    bool FEndReported = false;
};
