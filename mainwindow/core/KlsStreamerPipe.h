#pragma once
// The reading end of one of the streamer's pipes: a thread of its own
// connects to the pipe's socket (again every 50 ms while it is missing or
// after the streamer closed it), takes only a server of the same user, and
// hands every byte it reads, in order, to the handler. The handler runs on
// that thread.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TStreamerPipeReader {
public:
    static constexpr int RetryMs = 50;

    using THandler = std::function<void(const char *Data, int Bytes)>;

    TStreamerPipeReader() = default;
    ~TStreamerPipeReader();
    TStreamerPipeReader(const TStreamerPipeReader &) = delete;
    TStreamerPipeReader &operator=(const TStreamerPipeReader &) = delete;

    // Reads the pipe "\\.\pipe\" + Name; false when the name cannot stand
    // for a pipe or its socket's path does not fit a socket address.
    bool Open(const QString &Name, THandler Handler);
    // Ends the thread; no handler call runs after it returns.
    void Close();

    bool Connected() const { return FConnected; }
    // Connections made, and servers turned away because another user runs them.
    int Connections() const { return FConnections; }
    // Connections the streamer ended (it closed the pipe).
    int Ends() const { return FEnds; }
    int Refused() const { return FRefused; }

private:
    void Loop();
    // Waits Ms unless Close comes first; false when it came.
    bool Pause(int Ms);

    QString FPath;
    THandler FHandler;
    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStop = false;
    std::atomic<bool> FConnected{false};
    std::atomic<int> FConnections{0};
    std::atomic<int> FEnds{0};
    std::atomic<int> FRefused{0};
};
