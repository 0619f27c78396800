/*
 * Finds the sockets of windows and exchanges framed requests with them, over a new connection for
 * each request. A send connects, writes the request and reads a reply of fixed size, all against
 * one deadline; a post ends after the write. Both directions run through transfer, which deals
 * with partial progress and waiting. A failure at any of these steps gives an empty result or
 * false, without telling which step it was.
 */
#include "platform/ipc/IpcClient.h"

#include "platform/ipc/IpcFolder.h"
#include "platform/ipc/IpcFrame.h"
#include "platform/ipc/IpcSocket.h"
#include "platform/ipc/IpcWait.h"

#include <QDir>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace kls {

namespace {

// A connection to a living window of this user, or nothing.
UniqueFd connectToWindow(const QString &Window)
{
    // The peer is checked before a byte is written, so a refused one never sees the request. A
    // busy window gives nothing here either.
    IpcConnection connection = ConnectTo(Window);
    if (connection.Status != IpcConnectStatus::Connected || !PeerOfSocketAllowed(connection.Fd.get()))
        return {};
    return std::move(connection.Fd);
}

// Moves Size bytes through Step (one send or recv from the given offset),
// waiting for Events whenever the socket is not ready. False on a closed or
// failed socket, or at the deadline.
template <class StepFn> bool transfer(int Fd, short Events, qsizetype Size, IpcDeadline Deadline, StepFn Step)
{
    qsizetype done = 0;
    while (done < Size) {
        // One step may move only part of the data: of 100 bytes, 60 may go now and 40 in the next
        // round. A return of 0, for recv the end of the stream, falls through to the last branch
        // and fails.
        const ssize_t n = Step(done);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!IpcWaitServing(Fd, Events, Deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool writeAll(int Fd, const QByteArray &Bytes, IpcDeadline Deadline)
{
    return transfer(Fd, POLLOUT, Bytes.size(), Deadline, [&](qsizetype Done) {
        // Without MSG_NOSIGNAL, writing to a window that has closed its end would raise SIGPIPE,
        // which by default ends the process.
        return ::send(Fd, Bytes.constData() + Done, size_t(Bytes.size() - Done), MSG_NOSIGNAL);
    });
}

std::optional<qint64> readReply(int Fd, IpcDeadline Deadline)
{
    char reply[IpcReplySize];
    if (!transfer(Fd, POLLIN, IpcReplySize, Deadline,
                  [&](qsizetype Done) { return ::recv(Fd, reply + Done, size_t(IpcReplySize - Done), 0); }))
        return std::nullopt; // closed without an answer, or none in time
    return DecodeReply(QByteArrayView(reply, IpcReplySize));
}

std::optional<qint64> send(const QString &Window, const IpcRequest &Request, int TimeoutMs)
{
    // Taken before connecting and shared by both directions: if 1200 of 5000 ms pass before the
    // request is out, 3800 are left for the reply.
    const IpcDeadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    const UniqueFd fd = connectToWindow(Window);
    if (!fd.valid() || !writeAll(fd.get(), EncodeRequest(Request), deadline))
        return std::nullopt;
    return readReply(fd.get(), deadline);
}

} // namespace

QStringList FindIpcWindows(const QString &ClassName)
{
    QStringList windows;
    if (!EnsureIpcFolder())
        return windows;
    const QString folder = IpcFolderPath();
    // Sockets count as system files for QDir, so Files alone would leave them out. Hidden names
    // are not listed.
    const QStringList names = QDir(folder).entryList(QDir::System | QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (!IpcNameIsOfClass(name, ClassName))
            continue;
        const QString path = folder + name;
        const IpcConnectStatus status = ConnectTo(path).Status;
        // A busy window is alive and therefore listed, though a send to it can still come back
        // without a result.
        if (status == IpcConnectStatus::Connected || status == IpcConnectStatus::Busy)
            windows.append(path);
    }
    return windows;
}

std::optional<qint64> IpcSendMessage(const QString &Window, quint32 Msg, qint64 Param1, qint64 Param2, int TimeoutMs)
{
    return send(Window, IpcRequest {IpcFrameKind::Send, Msg, Param1, Param2, {}}, TimeoutMs);
}

std::optional<qint64> IpcSendCopyData(const QString &Window, quint64 Tag, const QByteArray &Bytes, int TimeoutMs)
{
    // Refused before connecting; exactly IpcMaxBytes still goes through.
    if (Bytes.size() > IpcMaxBytes)
        return std::nullopt;
    return send(Window, IpcRequest {IpcFrameKind::CopyData, Tag, 0, 0, Bytes}, TimeoutMs);
}

bool IpcPostMessage(const QString &Window, quint32 Msg, qint64 Param1, qint64 Param2)
{
    const UniqueFd fd = connectToWindow(Window);
    if (!fd.valid())
        return false;
    const IpcDeadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(IpcSendTimeoutMs);
    return writeAll(fd.get(), EncodeRequest(IpcRequest {IpcFrameKind::Post, Msg, Param1, Param2, {}}), deadline);
}

} // namespace kls
