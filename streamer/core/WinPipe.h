#pragma once
// The server end of a named pipe: a local stream socket in the user's
// runtime folder under the pipe's name, serving one client at a time (of the
// same user only) as a plain byte stream. A thread of its own accepts the
// client and notices when it goes; writes come from the owner's thread. A
// write waits for a slow client at most WriteTimeoutMs, so a client that
// stops reading cannot hold the writer for good: the write then fails.

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class TWinPipe {
public:
    static constexpr int WriteTimeoutMs = 2000;

    TWinPipe();
    ~TWinPipe();
    TWinPipe(const TWinPipe &) = delete;
    TWinPipe &operator=(const TWinPipe &) = delete;

    // Serves the pipe Name (without the "\\.\pipe\" prefix). Kind 2 sends
    // only; BufferSize sizes the socket's send buffer. False when the socket
    // cannot be made; every write fails then.
    bool CreateServer(const QString &Name, int Kind, int BufferSize);
    // Writes all Count bytes to the connected client; the bytes written (0
    // without a client, fewer than Count when the client went or stalled).
    int Write(const void *Buffer, int Count);
    void Close();
    bool Connected() const;
    QString Path() const { return FPath; }

private:
    void ConnectLoop();
    void DropClientLocked();

    QString FPath;
    int FListenFd = -1;
    unsigned long FInode = 0;
    int FBufferSize = 0;
    mutable std::mutex FLock;
    int FClientFd = -1;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
