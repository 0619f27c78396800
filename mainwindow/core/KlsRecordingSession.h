#pragma once
// The recording session: what the next or running recording writes (format
// and target), its record pump and recorder file, the recorder filters and
// the play-through device, and its state (stopped, recording, paused) with a
// signal at each change. The remote control, the recording timer, the
// recorder window and the Record button ask it to start, stop and pause; the
// recorder of the main window asks its questions, makes the document or the
// recorder file ready, and hands the take to the engine (BeginTake), which
// records, pauses, splits and ends it (EndTake).
//
// While it records or monitors the input's level, the session's engine pumps
// on a thread of its own (see TPlayClock), so that no frame is lost while
// the GUI thread is busy; the window's timer only shows what the engine
// publishes. Under a virtual clock no thread runs and the window's timer
// steps the pump.
// The lock: the pumping thread holds it for a step; whoever touches what a
// step works on (the capture device, the pump, the recorder file, the
// recorder filters, the play-through device) holds it meanwhile.

#include "foundation/core/config/WavFileKind.h"
#include "mainwindow/core/KlsPlayClock.h"
#include "mainwindow/core/KlsRecordPump.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct TKlsStreamerCfg;
class TRealTimeProcessor;
class TWavInp;
class TWavInpKlsStreamerLink;
class TWavOut;
class TWavSave;
class TWavTmp;

// Where a recording started by a command goes.
struct TRemoteRecordTarget {
    enum TKind { AsConfigured, IntoDocument, IntoFile };
    TKind Kind = AsConfigured;
    // IntoFile: file type and format of the extension given, and the name
    // without its extension.
    TWavFileType FileType = TWavFileType::Riff;
    TWavFileFormat FormatType = TWavFileFormat::PCM;
    QString NameTemplate;
    // A recording of the recording timer, in its own format (rate and bit
    // rate only when above 0).
    bool ByTimer = false;
    int32_t Rate = 0, Bitrate = 0, Bits = 16;
    bool Stereo = true;
    // A timer recording's span on the wall clock (ms since the epoch; 0:
    // none): a recorder made ready ahead takes it to the frame.
    qint64 FromWallMs = 0, UntilWallMs = 0;
    // Not empty: the audio comes from the streamer playing this address.
    QString StreamUrl;
    bool StreamerVisible = true;
    int32_t StreamerPreliminary = 0;
};

// The capture device's format, device and buffer in bytes.
struct TInputFormat {
    int Rate = 44100, Bits = 16;
    bool Stereo = true;
    int DevNr = 0;
    int BufferBytes = 0;
};

// What a take records, as the recorder made it ready. The capture device is
// the session's own (Input): when it runs already in the take's format (made
// ready ahead, ArmInput) what it holds from before the take's start is
// dropped, else it is opened anew with BufferBytes and DevNr.
struct TRecordTake {
    // The document's store: written while no recorder file (the session's
    // Saver) is open.
    TWavTmp *Tmp = nullptr;
    int Rate = 44100, Bits = 16;
    bool Stereo = true;
    int BufferBytes = 0, DevNr = 0;
    // Frames the document holds already: the take goes on after them.
    int64_t Start = 0;
    // A new recorder file every SplitLength frames.
    bool SplitFiles = false;
    int64_t SplitLength = 0;
    // The automatic stop's level of each block is handed over.
    bool MeasureLevel = false;
};

// The play-through device's set-up.
struct TPlayThroughSetup {
    QObject *Window = nullptr;
    int DriverMode = 0, DevNr = 0, Bits = 16;
};

class TRecordingSession : public QObject {
    Q_OBJECT
public:
    enum class TState { Stopped, Recording, Paused };

    explicit TRecordingSession(QObject *Parent = nullptr);
    ~TRecordingSession() override;

    // The recording's target and format: None into the document, else the
    // file type (Riff, Kls, MP3 or a codec plug-in's) and its format.
    TWavFileType FileType = TWavFileType::None;
    TWavFileFormat FormatType = TWavFileFormat::PCM;
    QString NameTemplate;
    int Bitrate = 0; // 0: the settings'
    int Rate = 0;    // 0: [Default] Frequency, Bits and Stereo
    int Bits = 16;
    bool Stereo = true;
    bool StartedByRemote = false;
    bool StartedByTimer = false;
    // The span the recording takes on the wall clock (ms since the epoch;
    // 0: from the start to the stop).
    qint64 TakeFromWallMs = 0, TakeUntilWallMs = 0;
    // Set for a recording from the streamer: its options.
    std::unique_ptr<TKlsStreamerCfg> StreamerCfg;

    // The running recording's pump, and the recorder file it writes (null
    // while it records into the document).
    std::unique_ptr<TKlsRecordPump> Pump;
    TWavSave *Saver = nullptr;

    TState State() const { return FState; }
    bool Recording() const { return FState != TState::Stopped; }
    bool Paused() const { return FState == TState::Paused; }
    // Bytes of the recorder file written so far; -1 while none is written.
    qint64 FileSize() const;

    // The engine.
    using TLock = std::unique_lock<std::recursive_timed_mutex>;
    TLock Hold() const { return TLock(FLock); }
    // The lock when it comes within Ms (test with owns_lock): what only
    // shows may skip a tick rather than wait for a step.
    TLock TryHold(int Ms) const;
    // The pump is set up and the device started: the pumping thread begins,
    // unless Threaded is false or time is virtual.
    void RunPump(bool Threaded);
    // Stops the pumping thread; no step runs after it returns.
    void HaltPump();
    // The pumping thread runs.
    bool SelfClocked() const { return FClock.Running(); }
    // The pump still has its device: false once a failed write stopped it.
    bool Pumping() const { return FPumping; }
    // One step: every whole block the device holds (Final: and the last part
    // block). Taken by the pumping thread, or the caller under virtual time
    // and at the stop. A split is carried out in the step unless the
    // pumping thread takes it (then SplitDue is reported for FinishSplit).
    TRecordStop StepPump(bool Final = false);
    // The next split file on the GUI thread after SplitDue.
    TRecordStop FinishSplit();

    // What the steps publish for the window.
    struct TShown {
        int64_t Length = 0;   // frames written since the document's start
        int64_t DataSize = 0; // bytes of recorded data
        qint64 InputMs = 0;   // the device's recorded time after the step
        int64_t BlocksRead = 0;
    };
    TShown Shown() const;
    // Hand-over from the pump's callbacks to the window: the blocks read
    // while not paused (meters, displays), the frames that went into the
    // recorder file (waveform monitor) and the automatic-stop levels, each
    // kept up to a limit (the newest) while the window does not take them.
    void HandBlock(const TStereoFrame *Frames, int Count);
    void HandFiled(const TStereoFrame *Frames, int Count);
    void HandLevel(float Level);
    struct TFeeds {
        std::vector<TStereoFrame> Blocks, Filed;
        std::vector<float> Levels;
    };
    // What was handed over since the last take (the GUI thread's; valid
    // until the next take).
    const TFeeds &TakeFeeds();

    // Carry a start or a stop out: bound by the main window's recorder.
    std::function<bool(const TRemoteRecordTarget &Target)> OnStart;
    std::function<void()> OnStop;

    // The capture device, the session's own: made for the settings' driver
    // kind (MakeInput; Window receives the device's notices) or handed over
    // (UseInput: the streamer's link; the engine frees it). The one it
    // replaces is freed only after the engine stopped reading it. Null after
    // FreeInput.
    TWavInp *Input() const { return FInput; }
    void MakeInput(int DriverMode, QObject *Window);
    void UseInput(TWavInp *In);
    void FreeInput() { UseInput(nullptr); }
    // The input is the streamer's link; null when it is a device.
    TWavInpKlsStreamerLink *StreamerInput() const;
    bool InputStarted() const;
    // Opens and starts the input in Format; false (and closed) when it does
    // not start.
    bool OpenInput(const TInputFormat &Format);
    void CloseInput();
    // The input's recorded time as the GUI thread may read it now: while the
    // engine's thread owns the device, its last figure.
    qint64 InputMs() const;

    // The input made ready ahead of a take (armed): it runs in the take's
    // format while the recorder waits for its Start, so that the take holds
    // what came in from the moment it starts. Nothing is written meanwhile.
    // Not while a take or the level monitor runs, nor from the streamer.
    bool ArmInput(const TInputFormat &Format);
    void DisarmInput();
    bool InputArmed() const;
    bool InputArmedFor(const TInputFormat &Format) const;
    // Drops what an armed input holds beyond its last seconds, so that no
    // device holds stale audio or runs over.
    void DrainArmedInput();

    // The take. BeginTake makes the recorder filters and the pump and starts
    // the input unless it was armed for it; false when the input does not
    // run (the filters stay for EndTake). A timer's take keeps to its span
    // on the wall clock. RunPump then starts the engine.
    bool BeginTake(const TRecordTake &Take);
    // The end of the take, after the last frames were taken (HaltPump, then
    // StepPump(true)): stops the input (also one armed for a take that never
    // began), frees the filters, the play-through device and the pump, and
    // closes and frees the recorder file. What was recorded stays in Ended.
    void EndTake();
    struct TEnded {
        int64_t Length = 0, DataSize = 0;
        bool IntoFile = false;
    };
    TEnded Ended;
    // The ms the input of an armed take had taken before the take: the
    // recorded time counts from the device's start.
    qint64 TakeLeadMs() const { return FTakeLeadMs; }
    // The next recorder file after the full one was closed (on the GUI
    // thread): the new file, the session's Saver from now on, or null when
    // it could not be made. Bound by the recorder, who names it.
    std::function<TWavSave *()> OnNextFile;

    // The recorder filters: made from the names of the settings' three slots
    // ("-", "--", "---" or empty: none) for the take or the level monitor,
    // each by MakeFilter (null: none); their start-up latency adds up.
    std::function<TRealTimeProcessor *(const QString &Name, int Rate, bool Stereo)> MakeFilter;
    std::array<QString, 3> FilterNames;
    void MakeFilters(int Rate, bool Stereo);
    void FreeFilters();
    bool HasFilters() const { return !FFilters.empty(); }
    // The filter of a slot (0..2); null when it holds none.
    TRealTimeProcessor *Filter(int Slot) const;

    // The play-through device: the playback device in the capture's rate
    // and channels, half a second of buffer, playing from a third of it; the
    // engine plays every block it reads through it.
    void OpenPlayThrough(const TPlayThroughSetup &Setup, int Rate, int Channels);
    void ClosePlayThrough();
    TWavOut *PlayThrough() const { return FPlayThrough; }

    // Level monitoring: the input runs for the meters (opened by OpenInput);
    // with filters or a play-through device the engine reads it on its own
    // clock, filters the blocks, plays them through and hands them over
    // (TakeFeeds), else the window peeks at the newest frames itself.
    void BeginMonitor(bool Threaded);
    void EndMonitor();
    bool Monitoring() const { return FMonitorInput != nullptr; }
    // One monitor step: under virtual time the window's timer takes it.
    void StepMonitor();

    // Starts a recording into Target; true when it runs.
    bool Start(const TRemoteRecordTarget &Target);
    // Stops a running recording; nothing happens while none runs.
    void Stop();
    // Pauses or resumes a running recording; false while none runs.
    bool SetPaused(bool On);

    // The recorder reports that the device started or stopped.
    void Started();
    void Stopped();

signals:
    void stateChanged(TRecordingSession::TState State);
    // From the pumping thread, once until the next step that goes on: the
    // pump stopped (a TRecordStop: the file or store refused a block, the
    // next split file could not be made, or it is due).
    void pumpStopped(int Why);

private:
    void SetState(TState State);
    void ClockStep();
    void Publish();
    // A block read: played through and handed over unless paused.
    void PassBlock(const TStereoFrame *Frames, int Count);
    void PlayPending(int SilenceFrames);

    std::atomic<TState> FState{TState::Stopped};
    mutable std::recursive_timed_mutex FLock;
    TPlayClock FClock;
    std::atomic<bool> FPumping{false};
    bool FStopReported = false;
    std::atomic<int64_t> FLength{0}, FDataSize{0}, FFileBytes{0}, FInputMs{0}, FBlocksRead{0};
    mutable std::mutex FFeedLock;
    TFeeds FFeeds, FTaken;
    std::vector<std::unique_ptr<TRealTimeProcessor>> FFilters;
    std::array<TRealTimeProcessor *, 3> FFilterSlots{};
    int FFilterDelay = 0;
    TWavOut *FPlayThrough = nullptr;
    std::vector<TStereoFrame> FPending, FMonitorBuffer;
    TWavInp *FMonitorInput = nullptr;
    TWavInp *FInput = nullptr;
    bool FArmed = false;
    qint64 FTakeLeadMs = 0;
};
