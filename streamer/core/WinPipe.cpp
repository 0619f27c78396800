/*
 * Runs a one-client pipe server on a local socket. CreateServer sets up the listening socket and
 * starts ConnectLoop on its own thread; that loop accepts a client and watches for its hang-up,
 * while Write sends from the caller's thread. Both threads share FClientFd, which is read and
 * changed only under FLock. Close stops and joins the thread before it closes the listening
 * socket, because the loop uses FListenFd without the lock.
 */
#include "streamer/core/WinPipe.h"

#include "platform/ipc/IpcFolder.h"
#include "platform/ipc/IpcSocket.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

TWinPipe::TWinPipe() = default;

TWinPipe::~TWinPipe()
{
    Close();
}

bool TWinPipe::CreateServer(const QString &Name, int Kind, int BufferSize)
{
    // A second call first ends the server before it, so FThread is no longer joinable when the new
    // thread is assigned to it; assigning over a running one would end the program.
    Close();
    (void)Kind; // a stream socket carries both ways; the streamer only sends
    if (!kls::EnsureIpcFolder())
        return false;
    FPath = kls::PipeSocketPath(QStringLiteral("\\\\.\\pipe\\") + Name);
    if (FPath.isEmpty())
        return false;
    ino_t inode = 0;
    kls::UniqueFd fd = kls::ListenAt(FPath, inode, nullptr);
    if (!fd.valid())
        return false;
    FListenFd = fd.release();
    FInode = inode;
    FBufferSize = BufferSize;
    FStop = false;
    FThread = std::thread([this] { ConnectLoop(); });
    return true;
}

void TWinPipe::ConnectLoop()
{
    // FStop is looked at once per round, and the poll waits at most 50 ms, so this bounds how long
    // Close usually waits in join.
    while (!FStop) {
        // poll skips an entry whose descriptor is negative, so without a client only the listening
        // socket is watched.
        pollfd fds[2] = {{FListenFd, POLLIN, 0}, {-1, POLLIN, 0}};
        {
            std::lock_guard lock(FLock);
            fds[1].fd = FClientFd;
        }
        if (::poll(fds, 2, 50) <= 0)
            continue;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            // The client sends nothing on this pipe: input or a hang-up
            // means it has gone (or misbehaves); the end frees the pipe.
            std::lock_guard lock(FLock);
            // Write may have dropped this client between the poll and the lock; the events then
            // belong to a closed descriptor and are ignored.
            if (FClientFd == fds[1].fd) {
                char scratch[256];
                const ssize_t n = ::recv(FClientFd, scratch, sizeof scratch, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
                    (fds[1].revents & (POLLHUP | POLLERR)))
                    DropClientLocked();
            }
        }
        if (!(fds[0].revents & POLLIN))
            continue;
        // The client is non-blocking so that a full send buffer gives EAGAIN in Write, which can
        // then wait against its deadline.
        const int client = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            continue;
        std::lock_guard lock(FLock);
        // One instance: a second client, or one of another user, is turned away.
        if (FClientFd >= 0 || !kls::PeerOfSocketAllowed(client)) {
            ::close(client);
            continue;
        }
        if (FBufferSize > 0)
            ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &FBufferSize, sizeof FBufferSize);
        FClientFd = client;
    }
}

int TWinPipe::Write(const void *Buffer, int Count)
{
    std::lock_guard lock(FLock);
    if (FClientFd < 0 || Count <= 0)
        return 0;
    // One deadline covers the whole call, not each send: after 1500 ms spent waiting, a further
    // wait gets only the remaining 500.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WriteTimeoutMs);
    const char *data = static_cast<const char *>(Buffer);
    int written = 0;
    while (written < Count) {
        // MSG_NOSIGNAL turns a broken connection into an error result; without it SIGPIPE could
        // end the process.
        const ssize_t n = ::send(FClientFd, data + written, size_t(Count - written), MSG_NOSIGNAL);
        if (n > 0) {
            written += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{FClientFd, POLLOUT, 0};
            if (left.count() > 0 && ::poll(&p, 1, int(left.count())) > 0 && !(p.revents & (POLLERR | POLLHUP)))
                continue;
        }
        // Reached on timeout, hang-up or a send error. The client is dropped, since part of the
        // data may be missing from its stream, and the short count tells the caller.
        DropClientLocked();
        break;
    }
    return written;
}

bool TWinPipe::Connected() const
{
    std::lock_guard lock(FLock);
    return FClientFd >= 0;
}

// The caller must hold FLock. A second call does nothing, as the descriptor is already -1.
void TWinPipe::DropClientLocked()
{
    if (FClientFd >= 0)
        ::close(FClientFd);
    FClientFd = -1;
}

void TWinPipe::Close()
{
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    std::lock_guard lock(FLock);
    DropClientLocked();
    if (FListenFd >= 0) {
        ::close(FListenFd);
        kls::RemoveOwnSocket(FPath, ino_t(FInode));
    }
    FListenFd = -1;
}
