#pragma once
// An internet stream as a growing document. The download is done by the
// stream reader program (KlarisonicHttpStreamReader), which writes the bytes
// it receives into a data file in the temporary folder, the expected total
// into a size file when the server names it, and a finish file once the
// whole stream has arrived. A thread of the loader reads the data file as it
// grows, decodes it and appends the frames to a store in memory, from which
// the document reads while the download goes on.
//
// Threads: the reading thread writes the store and counts the frames it
// received; everything else runs in the thread that owns the loader, which
// takes the count over into NumSamples (and the stream's format into
// Frequency and Stereo) in StreamTimer and whenever it reads. So NumSamples
// only grows, and reads never answer frames that have not arrived.

#include "wavedata/core/formats/WavFile.h"

#include <QFile>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QProcess;
class QTimer;
class TWavTmp;

// Turns the stream's bytes into frames, kept in a ring until the loader
// takes them.
class TWavLoadStreamDecoder : public QObject {
public:
    // Frames the ring holds: 100,000 of 100,001 slots.
    static constexpr int RingSlots = 100001;

    explicit TWavLoadStreamDecoder(QObject *AOwner = nullptr);

    // Known once the first frames are queued.
    int32_t Frequency() const { return FFrequency; }
    bool Stereo() const { return FStereo; }
    virtual void Feed(const uint8_t *Bytes, int Count) = 0;
    int Queued() const;
    // Takes up to Count of the queued frames, oldest first; the number taken.
    int Take(TStereoFrame *Frames, int Count);

protected:
    // False when the ring is full (the frame is dropped then).
    bool Queue(const TStereoFrame &Frame);

    int32_t FFrequency = 0;
    bool FStereo = false;

private:
    std::vector<TStereoFrame> FRing;
    int FWrite = 0;
    int FRead = 0;
};

// The base name of a new set of reader files: "~WavLoadStream~" + process id
// + millisecond tick (8 hexadecimal digits each) + "~"; never the same tick
// as the name before, and never the name of a data file in Folder.
QString StreamReaderTempBase(const QString &Folder);

class TWavLoadStream : public TWavLoad {
public:
    static constexpr int PollBytes = 1024;
    static constexpr int TimerMs = 500;

    explicit TWavLoadStream(QObject *AOwner = nullptr);
    ~TWavLoadStream() override;

    // The temporary folder ("/" at the end) and the reader program's path.
    QString StreamTempPath() const;
    const QString &StreamReader() const { return FStreamReader; }
    void SetStreamReader(const QString &Value) { FStreamReader = Value; }

    // The reading thread is still at work.
    bool StreamLoading() const;
    // Percent of the announced total read so far; 0 while none is known.
    int StreamLoadingProgress() const;
    // kbit/s as last measured.
    int StreamLoadingBitrate() const { return FBitrate; }
    // The reader ended without the whole stream, or loading was aborted.
    bool StreamAborted() const { return FAborted; }
    // What the reader program said when it failed.
    const QString &StreamError() const { return FStreamError; }
    // Bytes taken from the data file so far.
    int64_t StreamBytes() const { return FConsumed; }
    // The data, finish and size files of the current download.
    QString DataFile() const { return FDataFile; }
    QString FinishFile() const { return FFinishFile; }
    QString SizeFile() const { return FSizeFile; }

    // Starts the reader program for an http or https address; false when the
    // address is not one, the program is missing or does not start.
    bool Open(const QString &URL) override;
    void Close() override;
    TWavLoad *Clone(QObject *AOwner) override;
    int64_t GetFileSize() override { return FTotal; }
    int64_t GetPosition() override { return FPosition; }
    // Within 0 .. NumSamples.
    void SetPosition(int64_t Value) override;
    // At most the frames received from Position on.
    int ReadSamples(TStereoFrame *Frames, int Count) override;
    void ReadSample(TStereoFrame &Frame) override;

    // Ends the download; what was received stays readable.
    void AbortStreamLoading();
    // Takes over the frame count and format that the reading thread found;
    // once StreamLoading has answered false, this takes the last of them.
    void Synchronize();
    // The half-second step, run by the loader's timer in its thread: sees
    // the reader program end, measures the bit rate, and takes over what
    // the reading thread received.
    void StreamTimer();

protected:
    // The decoder of this kind of stream, made for each Open; nullptr when
    // it cannot be made.
    virtual std::unique_ptr<TWavLoadStreamDecoder> CreateDecoder() = 0;
    // A new, unopened loader of the same kind.
    virtual TWavLoadStream *NewTwin(QObject *AOwner) = 0;

private:
    void Run();
    // One poll of the files; true when it read data.
    bool Poll();
    void StopThread();
    void DeleteFiles();

    QString FStreamReader;
    QString FDataFile, FFinishFile, FSizeFile;
    QProcess *FProcess = nullptr;
    QTimer *FTimer = nullptr;
    int FTimerTag = 0;
    std::unique_ptr<TWavLoadStreamDecoder> FDecoder;
    std::mutex FLock; // the store and the received count
    TWavTmp *FStore = nullptr;
    int64_t FPosition = 0;

    std::thread FThread;
    std::atomic<bool> FTerminate{false};
    std::atomic<bool> FFinished{true};
    std::atomic<bool> FProcessEnded{false};
    std::atomic<int64_t> FConsumed{0};
    std::atomic<int64_t> FTotal{0};
    std::atomic<int64_t> FReceived{0};
    std::atomic<int32_t> FStreamFrequency{0};
    std::atomic<bool> FStreamStereo{false};
    QFile FData; // the reading thread's

    int64_t FMeasureTime = 0;
    int64_t FMeasureBytes = 0;
    int FBitrate = 0;
    bool FAborted = false;
    QString FStreamError;
};
