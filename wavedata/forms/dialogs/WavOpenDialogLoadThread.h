#pragma once
// The open dialog's preview worker: opens the selected file on its own
// thread, describes it (format, length, tags) and plays it through a
// playback device, so that browsing never waits for a file or a device.
//
// The frame asks for play, stop, seeks and winding by setting request flags
// under the worker's lock; the worker handles them every 10 ms. Everything
// the two share goes through that lock, except LengthMs, which is set once
// before the description is handed over.

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class QObject;
class TWavLoad;
class TWavOut;

// Makes and opens a loader for a file, or leaves Loader nullptr. It runs on
// the worker's thread; the loader it makes belongs to the worker then.
using TWavOpenDialogLoadEvent = std::function<void(QObject *Sender, const QString &FileName, TWavLoad *&Loader)>;

class TMyWavLoadThread {
public:
    // What the frame shows: the description and the times.
    using TInfoReady = std::function<void(const QStringList &Info, int LengthMs, int PositionMs)>;

    // The length shown when there is nothing to play (653:00).
    static constexpr int NoLengthMs = 39180999;

    TMyWavLoadThread() = default;
    // Ends the thread and waits for it.
    ~TMyWavLoadThread();
    TMyWavLoadThread(const TMyWavLoadThread &) = delete;
    TMyWavLoadThread &operator=(const TMyWavLoadThread &) = delete;

    // Set before Resume.
    QString FileName;
    int AudioDriverMode = 0;
    int DevNr = -1;
    QObject *Window = nullptr;
    bool StartPlaying = false;
    int Language = 0;
    QObject *Sender = nullptr; // handed to the load events
    TWavOpenDialogLoadEvent OnLoad;
    TWavOpenDialogLoadEvent OnLoadFromThread;
    // Called on the worker's thread once the file is described.
    TInfoReady OnInfoReady;

    // Starts the thread (once).
    void Resume();
    // Asks the thread to end; WaitFor waits until it has.
    void Terminate() { FTerminated = true; }
    void WaitFor();
    bool Terminated() const { return FTerminated; }

    // Requests, handled on the worker's thread.
    void RequestPlay();
    void RequestPrev();
    void RequestNext();
    void BackwardDown();
    void BackwardUp();
    void ForwardDown();
    void ForwardUp();
    // Stops the device at once.
    void StopDevice();

    // 0 until the file is described.
    int LengthMs() const { return FLengthMs; }
    int PositionMs();
    // The device is playing.
    bool Playing();

    // The description's lines for a loader (nullptr: none) and the tags of
    // FileName, as the worker builds them.
    static QStringList Describe(const QString &FileName, TWavLoad *Loader, int Language);
    // Milliseconds as "MM:SS" (minutes with at least two digits).
    static QString TimeText(int Ms);

private:
    void Execute();
    // Sets a request flag under the lock.
    void Request(bool &Flag);
    void OpenDevice();
    // One round of the loop: requests, position, feeding. Under no lock.
    void Round();
    void StartPlayback();   // under the lock
    void Seek(int Ms);      // under the lock
    void Feed();

    std::thread FThread;
    std::mutex FLock;
    std::atomic<bool> FTerminated{false};
    std::atomic<int> FLengthMs{0};

    TWavLoad *FLoader = nullptr;
    TWavOut *FDevice = nullptr;
    // Requests and state under FLock.
    bool FStartPending = false, FPrevRequest = false, FNextRequest = false;
    bool FBackwardDown = false, FBackwardUp = false, FForwardDown = false, FForwardUp = false;
    int FWindDirection = 0;
    int64_t FLastWindTick = 0;
    int FPositionMs = 0;
    int FStartOffsetMs = 0;
};
