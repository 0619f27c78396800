#pragma once
// A thin wrapper over Unix domain stream sockets for the window and pipe
// sockets: listening under a name, connecting without blocking, and the
// credential check of peers.

#include <QString>

#include <sys/types.h>

struct ucred;

namespace kls {

// Owns a file descriptor and closes it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int Fd) : m_fd(Fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&Other) noexcept : m_fd(Other.release()) {}
    UniqueFd &operator=(UniqueFd &&Other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    void reset(int Fd = -1);

private:
    int m_fd = -1;
};

// Whether a peer with these credentials may talk to this process: only
// processes of the same user may.
bool PeerUserAllowed(const ucred &Peer);

// Reads the peer's credentials of a connected socket and checks them.
bool PeerOfSocketAllowed(int Fd);
// The peer's credentials of a connected socket; false when they cannot be read.
bool PeerCredentials(int Fd, ucred &Peer);

// Whether Path fits the address of a local socket (its bytes and the NUL).
bool SocketPathFits(const QString &Path);
// The longest path that fits, in bytes.
int SocketPathLimit();

// A listening, non-blocking socket at Path. It is set up under a hidden name
// and then renamed into place, so a finder never meets it half ready. A
// socket at Path that still answers is kept and the call fails; a dead one is
// replaced. Inode receives the socket file's inode, for RemoveOwnSocket.
UniqueFd ListenAt(const QString &Path, ino_t &Inode, QString *ErrorText);

// Removes the socket file at Path if it is still the one with Inode.
void RemoveOwnSocket(const QString &Path, ino_t Inode);

enum class IpcConnectStatus : quint8 {
    Connected,
    Missing,    // no file at the path
    Stale,      // a socket nobody listens on: its process has gone
    Busy,       // the listener's queue is full (a process that does not serve)
    Failed      // anything else (not a socket, no permission, path too long)
};

struct IpcConnection {
    IpcConnectStatus Status = IpcConnectStatus::Failed;
    UniqueFd Fd; // non-blocking; valid when Connected
};

// Connects without waiting; a stale socket is removed on the way.
IpcConnection ConnectTo(const QString &Path);

} // namespace kls
