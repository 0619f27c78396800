#include "platform/ipc/IpcWindow.h"

#include "platform/core/Clock.h"
#include "platform/ipc/IpcClient.h"
#include "platform/ipc/IpcFolder.h"
#include "platform/ipc/IpcSocket.h"
#include "platform/ipc/IpcWait.h"

#include <QDebug>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>

namespace kls {

namespace {

constexpr qsizetype ReadChunk = 64 * 1024;

} // namespace

static_assert(IpcIdleTimeoutMs > IpcSendTimeoutMs, "a live sender is never idle");

struct IpcWindow::Connection {
    UniqueFd Fd;
    qint64 Pid = 0; // of the peer process
    QByteArray Buffer;
    QSocketNotifier *Notifier = nullptr;
    quint64 ServeId = 0;
    qint64 LastHeard = 0; // process clock: accepted, bytes read, answer sent
    bool Answering = false; // its request is being handled
    bool Waiting = false;   // accepted beyond its peer's share: not read yet
};

IpcWindow::IpcWindow(QObject *Parent) : QObject(Parent) {}

IpcWindow::~IpcWindow()
{
    Close();
}

bool IpcWindow::Listen(const QString &ClassName, const QString &Id)
{
    Close();
    m_error.clear();
    const QString name = IpcWindowSocketName(ClassName, Id);
    if (name.isEmpty()) {
        m_error = QStringLiteral("not a valid window name: ") + ClassName + QLatin1Char('.') + Id;
        return false;
    }
    if (!EnsureIpcFolder(&m_error))
        return false;
    const QString path = IpcFolderPath() + name;
    ino_t inode = 0;
    UniqueFd fd = ListenAt(path, inode, &m_error);
    if (!fd.valid())
        return false;

    m_path = path;
    m_inode = inode;
    m_listenFd = fd.release();
    m_listenNotifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, [this] { AcceptPending(); });
    m_listenServeId = IpcServe(m_listenFd, [this] { AcceptPending(); });
    m_acceptRetry = new QTimer(this);
    m_acceptRetry->setSingleShot(true);
    connect(m_acceptRetry, &QTimer::timeout, this, [this] { ResumeAccepting(); });
    m_idleCheck = new QTimer(this);
    m_idleCheck->setInterval(IpcIdleCheckMs);
    connect(m_idleCheck, &QTimer::timeout, this, [this] {
        CloseIdleConnections();
        // Connections waiting for a place may make the silent ones go sooner.
        if (m_acceptHeld)
            MakeRoom();
    });
    return true;
}

bool IpcWindow::IsListening() const
{
    return m_listenFd >= 0;
}

void IpcWindow::Close()
{
    while (!m_connections.empty())
        CloseConnection(m_connections.begin()->first);
    if (m_listenFd < 0)
        return;
    IpcUnserve(m_listenServeId);
    m_listenNotifier->setEnabled(false);
    m_listenNotifier->deleteLater();
    m_listenNotifier = nullptr;
    delete m_acceptRetry;
    m_acceptRetry = nullptr;
    delete m_idleCheck;
    m_idleCheck = nullptr;
    m_acceptPaused = false;
    m_acceptHeld = false;
    m_acceptRetryMs = 0;
    ::close(m_listenFd);
    m_listenFd = -1;
    RemoveOwnSocket(m_path, ino_t(m_inode));
    m_path.clear();
}

void IpcWindow::AcceptPending()
{
    const QPointer<IpcWindow> self(this);
    while (self && m_listenFd >= 0 && !m_acceptPaused) {
        if (!MakeRoom()) {
            if (self && m_listenFd >= 0 && qsizetype(m_connections.size()) >= IpcMaxConnections)
                HoldAccepting(true);
            return;
        }
        UniqueFd fd(::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.valid()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of descriptors or memory: the waiting connection keeps the
            // socket readable, and trying again at once would only spin.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                PauseAccepting();
            else
                m_acceptRetryMs = 0;
            return;
        }
        m_acceptRetryMs = 0;
        // Only processes of the same user may drive this window.
        ucred peer {};
        if (!PeerCredentials(fd.get(), peer) || !PeerUserAllowed(peer))
            continue;
        // Connections left silent go whenever one arrives.
        CloseIdleConnections();
        const quint64 key = ++m_lastKey;
        auto connection = std::make_unique<Connection>();
        connection->Pid = peer.pid;
        // Beyond its peer's share it waits, unread, for one of the peer's own to end.
        connection->Waiting = ActiveOf(peer.pid) >= IpcMaxConnectionsPerPeer;
        connection->Notifier = new QSocketNotifier(fd.get(), QSocketNotifier::Read, this);
        connect(connection->Notifier, &QSocketNotifier::activated, this, [this, key] { ReadConnection(key); });
        connection->ServeId = IpcServe(fd.get(), [this, key] { ReadConnection(key); });
        connection->Fd = std::move(fd);
        connection->LastHeard = clock().now();
        const bool waiting = connection->Waiting;
        m_connections[key] = std::move(connection);
        if (m_idleCheck && !m_idleCheck->isActive())
            m_idleCheck->start();
        if (waiting) {
            SetReading(key, false);
            continue;
        }
        // The request usually arrives with the connection.
        ReadConnection(key);
    }
}

bool IpcWindow::MakeRoom()
{
    if (qsizetype(m_connections.size()) < IpcMaxConnections)
        return true;
    if (!ConnectionWaiting())
        return false;
    const QPointer<IpcWindow> self(this);
    // Connections whose peer is done wait only for their end to be read.
    std::vector<quint64> read;
    for (const auto &[key, c] : m_connections)
        if (!c->Waiting && !c->Answering)
            read.push_back(key);
    for (quint64 key : read) {
        ReadConnection(key);
        if (!self)
            return false;
    }
    // Then those that keep a place without using it.
    if (qsizetype(m_connections.size()) >= IpcMaxConnections)
        CloseIdleConnections(IpcCrowdedIdleMs);
    return qsizetype(m_connections.size()) < IpcMaxConnections;
}

bool IpcWindow::ConnectionWaiting() const
{
    pollfd p {m_listenFd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void IpcWindow::HoldAccepting(bool Held)
{
    if (m_acceptHeld == Held || m_listenFd < 0)
        return;
    m_acceptHeld = Held;
    if (m_acceptPaused)
        return; // the retry timer resumes
    m_listenNotifier->setEnabled(!Held);
    IpcPauseServing(m_listenServeId, Held);
}

int IpcWindow::ActiveOf(qint64 Pid) const
{
    int own = 0;
    for (const auto &[key, c] : m_connections)
        own += c->Pid == Pid && !c->Waiting;
    return own;
}

void IpcWindow::ResumeWaitingOf(qint64 Pid)
{
    if (ActiveOf(Pid) >= IpcMaxConnectionsPerPeer)
        return;
    for (const auto &[key, c] : m_connections) {
        if (c->Pid == Pid && c->Waiting) {
            // Its turn: the event loop or a wait reads it.
            c->Waiting = false;
            c->LastHeard = clock().now();
            SetReading(key, true);
            return;
        }
    }
}

void IpcWindow::SetReading(quint64 Key, bool Reading)
{
    Connection &c = *m_connections.at(Key);
    c.Notifier->setEnabled(Reading);
    IpcPauseServing(c.ServeId, !Reading);
}

void IpcWindow::PauseAccepting()
{
    const int error = errno;
    m_acceptPaused = true;
    m_acceptRetryMs = m_acceptRetryMs == 0 ? IpcAcceptRetryFirstMs : std::min(2 * m_acceptRetryMs, IpcAcceptRetryMaxMs);
    m_listenNotifier->setEnabled(false);
    IpcPauseServing(m_listenServeId, true);
    m_acceptRetry->start(m_acceptRetryMs);
    if (m_acceptRetryMs == IpcAcceptRetryFirstMs)
        qWarning().noquote() << "cannot accept connections on" << m_path << ":" << std::strerror(error)
                             << "- trying again after a pause";
}

void IpcWindow::ResumeAccepting()
{
    if (m_listenFd < 0)
        return;
    m_acceptPaused = false;
    m_listenNotifier->setEnabled(!m_acceptHeld);
    IpcPauseServing(m_listenServeId, m_acceptHeld);
    AcceptPending();
}

bool IpcWindow::PendingWithinLimits(qint64 Pid) const
{
    qsizetype own = 0, all = 0;
    for (const auto &[key, c] : m_connections) {
        all += c->Buffer.size();
        if (c->Pid == Pid)
            own += c->Buffer.size();
    }
    return own <= IpcMaxPendingPerPeer && all <= IpcMaxPendingBytes;
}

void IpcWindow::CloseConnection(quint64 Key)
{
    const auto it = m_connections.find(Key);
    if (it == m_connections.end())
        return;
    IpcUnserve(it->second->ServeId);
    // Its own signal may be running further up the stack.
    it->second->Notifier->setEnabled(false);
    it->second->Notifier->deleteLater();
    const qint64 pid = it->second->Pid;
    m_connections.erase(it);
    ResumeWaitingOf(pid);
    // A place is free: the socket's queue is looked at again.
    HoldAccepting(false);
    if (m_connections.empty() && m_idleCheck)
        m_idleCheck->stop();
}

void IpcWindow::CloseIdleConnections(int IdleMs)
{
    const qint64 now = clock().now();
    std::vector<quint64> idle;
    // A frame begun counts for nothing here: a sender writes its frame at
    // once, so one that stopped halfway holds its place like a silent one.
    for (const auto &[key, c] : m_connections)
        if (!c->Answering && !c->Waiting && now - c->LastHeard >= IdleMs)
            idle.push_back(key);
    for (quint64 key : idle) {
        const auto it = m_connections.find(key);
        if (it == m_connections.end())
            continue;
        qWarning().noquote() << "closed a connection of process" << it->second->Pid << "to" << m_path
                             << ": silent for" << IdleMs << "ms";
        CloseConnection(key);
    }
}

void IpcWindow::ReadConnection(quint64 Key)
{
    for (;;) {
        const auto it = m_connections.find(Key);
        if (it == m_connections.end())
            return;
        Connection &c = *it->second;
        const qsizetype had = c.Buffer.size();
        c.Buffer.resize(had + ReadChunk);
        const ssize_t n = ::recv(c.Fd.get(), c.Buffer.data() + had, size_t(ReadChunk), 0);
        c.Buffer.resize(had + std::max<qsizetype>(n, 0));
        if (n > 0)
            c.LastHeard = clock().now();
        if (n == 0) {
            // The peer is done; an unfinished frame is dropped with it.
            CloseConnection(Key);
            return;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                CloseConnection(Key);
            return;
        }
        // Each complete frame is handled before more is read, so the buffer
        // never holds more than one frame and one chunk.
        for (;;) {
            const auto conn = m_connections.find(Key);
            if (conn == m_connections.end())
                return;
            const IpcDecodeResult frame = DecodeRequest(conn->second->Buffer);
            if (frame.Status == IpcDecodeStatus::NeedMore) {
                // What is left begins a frame: it counts against its peer.
                if (!PendingWithinLimits(conn->second->Pid)) {
                    qWarning().noquote() << "closed a connection of process" << conn->second->Pid << "to" << m_path
                                         << ": too many bytes of unfinished frames";
                    CloseConnection(Key);
                    return;
                }
                break;
            }
            if (frame.Status == IpcDecodeStatus::Malformed) {
                CloseConnection(Key);
                return;
            }
            conn->second->Buffer.remove(0, frame.Consumed);
            if (!Dispatch(Key, frame.Request))
                return;
        }
    }
}

bool IpcWindow::Dispatch(quint64 Key, const IpcRequest &Request)
{
    if (Request.Kind == IpcFrameKind::Post) {
        // A posted message waits for the event loop, as it would in a queue.
        QMetaObject::invokeMethod(
            this,
            [this, Request] {
                if (OnMessage)
                    OnMessage(quint32(Request.Message), Request.Param1, Request.Param2);
            },
            Qt::QueuedConnection);
        return true;
    }

    // While the handler runs (it may send or show a box itself), this
    // connection is not read again.
    Connection &c = *m_connections.at(Key);
    c.Notifier->setEnabled(false);
    IpcPauseServing(c.ServeId, true);
    c.Answering = true;

    const QPointer<IpcWindow> self(this);
    qint64 result = 0;
    if (Request.Kind == IpcFrameKind::Send) {
        if (OnMessage)
            result = OnMessage(quint32(Request.Message), Request.Param1, Request.Param2);
    } else if (OnCopyData) {
        result = OnCopyData(Request.Message, Request.Bytes);
    }
    if (!self)
        return false;
    const auto it = m_connections.find(Key);
    if (it == m_connections.end())
        return false;

    Connection &after = *it->second;
    after.Answering = false;
    after.LastHeard = clock().now();
    const QByteArray reply = EncodeReply(result);
    const ssize_t sent = ::send(after.Fd.get(), reply.constData(), size_t(reply.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent != reply.size()) {
        // The sender has given up waiting, or floods without reading.
        CloseConnection(Key);
        return false;
    }
    after.Notifier->setEnabled(true);
    IpcPauseServing(after.ServeId, false);
    return true;
}

} // namespace kls
