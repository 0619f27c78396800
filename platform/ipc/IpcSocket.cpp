/*
 * Puts listening sockets into the file system, connects to them, and clears away those left
 * behind. ListenAt probes its own target with ConnectTo before taking the name, and ConnectTo
 * removes a dead socket through RemoveOwnSocket. The inode ties these together: a path can be
 * taken over by another process, so a file is unlinked by path only while its inode matches.
 * Descriptors travel in UniqueFd, so early returns close them.
 */
#include "platform/ipc/IpcSocket.h"

#include "platform/ipc/IpcFolder.h"
#include "platform/ipc/IpcSocketCleanup.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kls {

namespace {

bool fillAddress(const QString &Path, sockaddr_un &Address)
{
    const QByteArray path = QFile::encodeName(Path);
    std::memset(&Address, 0, sizeof Address);
    Address.sun_family = AF_UNIX;
    // Equality is refused too, as the last byte must stay the NUL left by memset. An empty path
    // would leave a leading NUL, which Linux takes for an abstract name rather than a file.
    if (path.isEmpty() || size_t(path.size()) >= sizeof Address.sun_path)
        return false;
    std::memcpy(Address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// Looks at a symbolic link itself, not its target. On failure errno is left for the caller, which
// ConnectTo uses to tell a missing file from other errors.
bool inodeOf(const QString &Path, ino_t &Inode, bool *IsSocket = nullptr)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(Path).constData(), &st) != 0)
        return false;
    Inode = st.st_ino;
    if (IsSocket)
        *IsSocket = S_ISSOCK(st.st_mode);
    return true;
}

} // namespace

bool SocketPathFits(const QString &Path)
{
    sockaddr_un address {};
    return fillAddress(Path, address);
}

int SocketPathLimit()
{
    return int(sizeof(sockaddr_un::sun_path)) - 1;
}

UniqueFd &UniqueFd::operator=(UniqueFd &&Other) noexcept
{
    // Other is emptied before the descriptor held here is closed, so one descriptor never has two
    // owners.
    if (this != &Other)
        reset(Other.release());
    return *this;
}

int UniqueFd::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void UniqueFd::reset(int Fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = Fd;
}

bool PeerUserAllowed(const ucred &Peer)
{
    // Root is refused as well, unless this process runs as root.
    return Peer.uid == ::geteuid();
}

bool PeerCredentials(int Fd, ucred &Peer)
{
    socklen_t length = sizeof Peer;
    return ::getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &Peer, &length) == 0 && length == sizeof Peer;
}

bool PeerOfSocketAllowed(int Fd)
{
    ucred peer {};
    return PeerCredentials(Fd, peer) && PeerUserAllowed(peer);
}

UniqueFd ListenAt(const QString &Path, ino_t &Inode, QString *ErrorText)
{
    auto fail = [&](const QString &Why) {
        if (ErrorText)
            *ErrorText = Path + QStringLiteral(": ") + Why;
        return UniqueFd();
    };
    static std::atomic<int> counter {0};
    const QFileInfo final(Path);
    // The same folder keeps the later rename within one file system; process id and counter keep
    // concurrent calls apart.
    const QString hidden = final.path() + QStringLiteral("/.listen.%1.%2").arg(::getpid()).arg(++counter);

    sockaddr_un finalAddress {}, address {};
    if (!fillAddress(Path, finalAddress) || !fillAddress(hidden, address))
        return fail(QStringLiteral("path too long for a socket"));
    UniqueFd fd(newSocket());
    if (!fd.valid())
        return fail(IpcErrnoText());
    ::unlink(address.sun_path);
    if (::bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return fail(IpcErrnoText());
    if (::listen(fd.get(), SOMAXCONN) != 0) {
        // The text is taken first, because unlink may overwrite errno.
        const QString why = IpcErrnoText();
        ::unlink(address.sun_path);
        return fail(why);
    }
    // Another living window under this name keeps it.
    if (const auto status = ConnectTo(Path).Status;
        status == IpcConnectStatus::Connected || status == IpcConnectStatus::Busy) {
        ::unlink(address.sun_path);
        return fail(QStringLiteral("in use by a running process"));
    }
    // Replaces a dead file in one step. The socket stays bound to its inode, so peers reach it
    // under the new name.
    if (::rename(address.sun_path, finalAddress.sun_path) != 0) {
        const QString why = IpcErrnoText();
        ::unlink(address.sun_path);
        return fail(why);
    }
    if (!inodeOf(Path, Inode))
        return fail(IpcErrnoText());
    // Noted only now, because the signal handler needs the final path and its inode.
    NoteOwnSocket(Path, Inode);
    return fd;
}

void RemoveOwnSocket(const QString &Path, ino_t Inode)
{
    ForgetOwnSocket(Path);
    ino_t now = 0;
    // A differing inode means someone else has since taken the path, and their file must stay.
    if (inodeOf(Path, now) && now == Inode)
        ::unlink(QFile::encodeName(Path).constData());
}

IpcConnection ConnectTo(const QString &Path)
{
    IpcConnection result;
    sockaddr_un address {};
    if (!fillAddress(Path, address))
        return result;
    // Read before connecting, so that a refusal is held against the file seen here and not one
    // renamed over it meanwhile.
    ino_t before = 0;
    bool isSocket = false;
    if (!inodeOf(Path, before, &isSocket)) {
        result.Status = errno == ENOENT ? IpcConnectStatus::Missing : IpcConnectStatus::Failed;
        return result;
    }
    if (!isSocket)
        return result;
    UniqueFd fd(newSocket());
    if (!fd.valid())
        return result;
    // On a non-blocking Unix socket this succeeds or fails at once; a full queue gives EAGAIN,
    // reported below as Busy.
    if (::connect(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        result.Status = IpcConnectStatus::Connected;
        result.Fd = std::move(fd);
        return result;
    }
    switch (errno) {
    case ECONNREFUSED:
        // Nobody listens: the process that made it has gone. A socket that
        // replaced it meanwhile is left alone.
        RemoveOwnSocket(Path, before);
        result.Status = IpcConnectStatus::Stale;
        break;
    case ENOENT: result.Status = IpcConnectStatus::Missing; break;
    case EAGAIN: result.Status = IpcConnectStatus::Busy; break;
    default: break;
    }
    return result;
}

} // namespace kls
