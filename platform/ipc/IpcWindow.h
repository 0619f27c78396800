#pragma once
// A window that other processes can find and send to: it listens on the
// socket named after its class (and id) in the user's runtime folder and
// answers each request through its handlers. Sent messages and copy-data are
// answered with the handler's result (0 without a handler); posted messages
// run later from the event loop and get no answer. Peers of another user are
// refused. Lives on the thread that calls Listen.
//
// What peers may hold at once is bounded, so that one process that opens
// connections or begins frames without end cannot take the memory or the
// descriptors of the program; within the bounds every request of the user is
// answered in turn, none is refused. At most IpcMaxConnections connections
// are open: further ones wait in the socket's queue until a place is free.
// A peer process has at most IpcMaxConnectionsPerPeer of them read at once;
// its further ones wait, accepted but unread, until one of its own ends.
// Connections whose peer has finished make room before anything else, and
// one that has been silent for the idle time (IpcIdleTimeoutMs, read on the
// process clock) is closed, or, while others wait for a place, one silent for
// IpcCrowdedIdleMs: the window looks for those whenever a connection arrives
// and every IpcIdleCheckMs while any is open. A frame begun beyond the bytes
// a peer may have pending closes its connection. When accepting fails for
// want of descriptors or memory, the window stops looking at its socket for a
// while instead of trying again at once.

#include "platform/ipc/IpcFrame.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace kls {

// Open connections of all peers together, and of one peer process.
constexpr int IpcMaxConnections = 32;
constexpr int IpcMaxConnectionsPerPeer = 8;
// Bytes of unfinished frames one peer process may have sent (one frame of
// the largest size), and all peers together.
constexpr qsizetype IpcMaxPendingPerPeer = IpcHeaderSize + IpcMaxBytes;
constexpr qsizetype IpcMaxPendingBytes = 4 * IpcMaxPendingPerPeer;
// A connection that has sent nothing for this long while its request is not
// being answered is closed: longer than a sender waits for its answer
// (IpcSendTimeoutMs), so only a connection its sender has given up on, or
// never meant to use, goes.
constexpr int IpcIdleTimeoutMs = 10000;
// While connections wait for a place, an open one that has sent nothing for
// this long goes: a sender writes its request as soon as it is connected.
constexpr int IpcCrowdedIdleMs = 1000;
constexpr int IpcIdleCheckMs = 1000;
// The pause after a failed accept: it doubles while accepting keeps failing.
constexpr int IpcAcceptRetryFirstMs = 50;
constexpr int IpcAcceptRetryMaxMs = 1600;

class IpcWindow : public QObject {
    Q_OBJECT
public:
    using MessageHandler = std::function<qint64(quint32 Msg, qint64 Param1, qint64 Param2)>;
    using CopyDataHandler = std::function<qint64(quint64 Tag, const QByteArray &Bytes)>;

    explicit IpcWindow(QObject *Parent = nullptr);
    ~IpcWindow() override;

    // Listens as ClassName, or ClassName + "." + Id. False when the folder is
    // not fit for use, the name is taken by a running process or the socket
    // cannot be made; ErrorText says why.
    bool Listen(const QString &ClassName, const QString &Id = QString());
    // Stops listening, ends open connections and removes the socket.
    void Close();
    bool IsListening() const;
    QString SocketPath() const { return m_path; }
    QString ErrorText() const { return m_error; }
    // The connections open now, read or waiting their turn.
    int ConnectionCount() const { return int(m_connections.size()); }

    MessageHandler OnMessage;
    CopyDataHandler OnCopyData;

private:
    struct Connection;

    void AcceptPending();
    // Stops watching the socket after a failed accept and looks again later.
    void PauseAccepting();
    void ResumeAccepting();
    // Whether a connection may be accepted now; when all places are taken,
    // makes room (finished connections, then those silent while others wait)
    // if someone waits for one.
    bool MakeRoom();
    // Stops or resumes watching the socket while every place is taken.
    void HoldAccepting(bool Held);
    // Whether a connection waits in the socket's queue.
    bool ConnectionWaiting() const;
    // The connections of Pid that are read (not waiting for their turn).
    int ActiveOf(qint64 Pid) const;
    // Lets the oldest waiting connection of Pid be read when it may.
    void ResumeWaitingOf(qint64 Pid);
    // Starts or stops reading a connection.
    void SetReading(quint64 Key, bool Reading);
    // Whether the unfinished frames of Pid's connections and of all
    // connections stay within the limits.
    bool PendingWithinLimits(qint64 Pid) const;
    void ReadConnection(quint64 Key);
    void CloseConnection(quint64 Key);
    // Closes the connections that have been silent for IdleMs.
    void CloseIdleConnections(int IdleMs = IpcIdleTimeoutMs);
    // Handles one request of the connection; false when the connection has
    // gone meanwhile.
    bool Dispatch(quint64 Key, const IpcRequest &Request);

    QString m_path;
    QString m_error;
    int m_listenFd = -1;
    quint64 m_inode = 0;
    quint64 m_listenServeId = 0;
    QSocketNotifier *m_listenNotifier = nullptr;
    QTimer *m_acceptRetry = nullptr;
    QTimer *m_idleCheck = nullptr;
    bool m_acceptPaused = false;
    bool m_acceptHeld = false; // every place is taken
    int m_acceptRetryMs = 0; // the last pause; 0 once accepting works again
    std::map<quint64, std::unique_ptr<Connection>> m_connections;
    quint64 m_lastKey = 0;
};

} // namespace kls
