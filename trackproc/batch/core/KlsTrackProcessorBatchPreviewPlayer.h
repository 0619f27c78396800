#pragma once
// The batch preview's engine, driven by a timer on the main thread: for
// every file and every track it plays the first seconds of the track, then
// its last seconds, each faded in and out and followed by a second of
// silence, and starts again with the first file after the last. The reader
// decides the spans and fills blocks of source frames; the player converts
// them to the output rate and writes them to the device, and holds back the
// list and gauge changes until the device has played the audio before them.

#include "devices/core/WavType.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class TTrackProcessorBatchPreviewFile;
class TWavOut;
class TWavResample;

// What the preview shows: the two gauges, a line of either list, the
// track list filled for the current file.
enum TPreviewControl : int { pcStartGauge, pcStopGauge, pcTrackList, pcBatchList, pcRefill };

class TTrackProcessorBatchPreviewReader {
public:
    static constexpr int OutputRate = 44100;
    // Fades go from this level to full and back.
    static constexpr double FadeFloorDb = -90.46;

    struct TSegment {
        int File = -1;
        int Track = -1; // -1: a file without tracks
        int32_t Start = 0;
        int32_t End = 0;
        int Gauge = pcStartGauge;
        bool operator==(const TSegment &) const = default;
    };

    TTrackProcessorBatchPreviewReader();
    ~TTrackProcessorBatchPreviewReader();

    void SetFiles(std::vector<TTrackProcessorBatchPreviewFile *> Files) { FFiles = std::move(Files); }
    int FileCount() const { return int(FFiles.size()); }
    // Seconds of each span; read when the next span begins.
    int PlaySeconds = 10;

    // Moves to the first file and takes the block length from its rate;
    // false without files or when it cannot be opened.
    bool Begin();
    // Releases the current file.
    void End();
    // Fills the next block: silence still due, else the span's next frames
    // (faded at its ends); after a span's last block the next span is chosen.
    // False when the next file could not be opened (the preview stops).
    bool FillBlock();
    const TStereoFrame *Block() const { return FBlock.data(); }
    int BlockFrames() const { return FBlockFrames; }
    int BlockLength() const { return FBlockLength; }

    // Index or -1 for the next file (after the last the first); false when
    // it cannot be opened.
    bool MoveToFile(int Index);
    // Track Index's start span, or -1: the one that follows the span just
    // ended. False when that meant a file that cannot be opened.
    bool MoveToSegment(int Index);

    int FileIndex() const { return FFileIndex; }
    int TrackIndex() const { return FTrackIndex; }
    const TSegment &Segment() const { return FSegment; }
    int32_t ReadPosition() const { return FReadPosition; }
    // Speed ratio of the file x its rate / the output rate.
    double Ratio() const { return FRatio; }
    int SampleRate() const { return FSampleRate; }
    TTrackProcessorBatchPreviewFile *File() const { return FileAt(FFileIndex); }
    TTrackProcessorBatchPreviewFile *FileAt(int Index) const;

    // An event for the queue: Control shows Value once the audio before it is heard.
    std::function<void(int Control, int Value)> OnQueue;
    // The ratio changed (a new file): the output converter is made anew.
    std::function<void()> OnRatioChanged;
    // The file has no more frames: the device should play what it holds.
    std::function<void()> OnEndOfData;
    // A span begins (for observers).
    std::function<void(const TSegment &Segment)> OnSegment;

    // The gain of frame K of N in a fade from FromDb to ToDb (straight in dB).
    static double FadeGain(int K, int N, double FromDb, double ToDb);

private:
    int32_t SpanFrames() const;
    void StartSpan(int Track, int32_t Start, int32_t End, int Gauge);
    bool StartTrack(int Track);
    void Queue(int Control, int Value);

    std::vector<TTrackProcessorBatchPreviewFile *> FFiles;
    int FFileIndex = -1;
    int FTrackIndex = 0;
    TSegment FSegment;
    int32_t FReadPosition = 0;
    int64_t FSilence = 0;
    double FRatio = 1.0;
    int FSampleRate = OutputRate;
    int FBlockLength = OutputRate / 5;
    int FBlockFrames = 0;
    int FLastPercent = -1;
    std::vector<TStereoFrame> FBlock;
};

class TTrackProcessorBatchPreviewPlayer {
public:
    static constexpr int OutputFrames = 1000;
    static constexpr int QueueSize = 1000;
    // Marks a queued click's line.
    static constexpr int ClickBit = 1 << 30;

    TTrackProcessorBatchPreviewPlayer();
    ~TTrackProcessorBatchPreviewPlayer();

    TTrackProcessorBatchPreviewReader Reader;
    uint8_t DriverMode = 0;
    int Device = -1;
    QObject *Window = nullptr;

    // Starts at the first file: false without files or when the first file
    // or the device cannot be opened.
    bool Start();
    void Stop();
    bool Running() const;
    // One timer tick: fills and writes until the device is full, then
    // applies what it has played.
    void Tick();
    // A click on a list line, applied when the audio before it is heard.
    void QueueClick(int Control, int Line);

    int64_t FramesWritten() const { return FFramesWritten; }
    TWavOut *Output() const { return FOut.get(); }

    // Applies an event: a gauge value, a list line, the track list's refill.
    std::function<void(int Control, int Value)> OnApply;
    // A click's turn came: move to file (pcBatchList) or track (pcTrackList) Line.
    std::function<void(int Control, int Line)> OnClick;

private:
    struct TEvent {
        int64_t Frame;
        int Value;
        int Control;
    };
    void Queue(int Control, int Value);
    void Apply(const TEvent &E);
    void ApplyPlayed();
    void MakeResampler();
    void Flush();

    std::unique_ptr<TWavOut> FOut;
    std::unique_ptr<TWavResample> FResampler;
    std::vector<TStereoFrame> FOutput;
    int FOutputCount = 0;
    int FBlockPosition = 0;
    int FState = 0;
    bool FRatioChanged = false;
    int64_t FFramesWritten = 0;
    std::deque<TEvent> FEvents;
};
