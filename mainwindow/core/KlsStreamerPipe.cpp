/*
 * Runs one thread per open reader, which alternates between connecting to a local socket and
 * draining it into the handler. Open starts that thread and Close stops it through a flag under
 * the lock. The path and handler are read without the lock, so they may change only while no
 * thread runs.
 */
#include "mainwindow/core/KlsStreamerPipe.h"

#include "platform/ipc/IpcFolder.h"
#include "platform/ipc/IpcSocket.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

#include <vector>

TStreamerPipeReader::~TStreamerPipeReader()
{
    Close();
}

bool TStreamerPipeReader::Open(const QString &Name, THandler Handler)
{
    // Joins a former thread first: assigning to a std::thread that is still joinable would
    // terminate the program.
    Close();
    FPath = kls::PipeSocketPath(QStringLiteral("\\\\.\\pipe\\") + Name);
    if (FPath.isEmpty() || !kls::SocketPathFits(FPath))
        return false;
    FHandler = std::move(Handler);
    FStop = false;
    FThread = std::thread([this] { Loop(); });
    return true;
}

void TStreamerPipeReader::Close()
{
    {
        // Set under the lock so that Pause cannot miss the wake between testing the flag and
        // starting to wait.
        std::lock_guard lock(FLock);
        FStop = true;
    }
    FWake.notify_all();
    // The handler must not call Close, as its thread would then join itself.
    if (FThread.joinable())
        FThread.join();
    FConnected = false;
}

bool TStreamerPipeReader::Pause(int Ms)
{
    std::unique_lock lock(FLock);
    return !FWake.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return FStop; });
}

void TStreamerPipeReader::Loop()
{
    std::vector<char> buffer(65536);
    kls::UniqueFd fd;
    for (;;) {
        {
            std::lock_guard lock(FLock);
            if (FStop)
                break;
        }
        if (!fd.valid()) {
            kls::IpcConnection c = kls::ConnectTo(FPath);
            if (c.Status == kls::IpcConnectStatus::Connected) {
                // Audio from a process of another user is not recorded.
                if (kls::PeerOfSocketAllowed(c.Fd.get())) {
                    fd = std::move(c.Fd);
                    FConnected = true;
                    ++FConnections;
                    continue;
                }
                ++FRefused;
            }
            if (!Pause(RetryMs))
                break;
            continue;
        }
        // A short poll keeps Close prompt; data wakes it at once.
        pollfd p{fd.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, RetryMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        // Takes at most 65536 bytes, so a chunk may end inside a sample; 0 means the peer closed.
        const ssize_t n = ::recv(fd.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n > 0) {
            FHandler(buffer.data(), int(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        // The streamer closed the pipe (its link stopped): connect again.
        fd.reset();
        FConnected = false;
        ++FEnds;
    }
}
