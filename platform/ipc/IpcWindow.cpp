#include "platform/ipc/IpcWindow.h"

#include "platform/ipc/IpcFolder.h"
#include "platform/ipc/IpcSocket.h"
#include "platform/ipc/IpcWait.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace kls {

namespace {

constexpr qsizetype ReadChunk = 64 * 1024;

} // namespace

struct IpcWindow::Connection {
    UniqueFd Fd;
    QByteArray Buffer;
    QSocketNotifier *Notifier = nullptr;
    quint64 ServeId = 0;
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
    ::close(m_listenFd);
    m_listenFd = -1;
    RemoveOwnSocket(m_path, ino_t(m_inode));
    m_path.clear();
}

void IpcWindow::AcceptPending()
{
    const QPointer<IpcWindow> self(this);
    while (self && m_listenFd >= 0) {
        UniqueFd fd(::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.valid()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: nothing more waiting
        }
        // Only processes of the same user may drive this window.
        if (!PeerOfSocketAllowed(fd.get()))
            continue;
        const quint64 key = ++m_lastKey;
        auto connection = std::make_unique<Connection>();
        connection->Notifier = new QSocketNotifier(fd.get(), QSocketNotifier::Read, this);
        connect(connection->Notifier, &QSocketNotifier::activated, this, [this, key] { ReadConnection(key); });
        connection->ServeId = IpcServe(fd.get(), [this, key] { ReadConnection(key); });
        connection->Fd = std::move(fd);
        m_connections[key] = std::move(connection);
        // The request usually arrives with the connection.
        ReadConnection(key);
    }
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
    m_connections.erase(it);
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
            if (frame.Status == IpcDecodeStatus::NeedMore)
                break;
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
                    OnMessage(quint32(Request.Message), Request.WParam, Request.LParam);
            },
            Qt::QueuedConnection);
        return true;
    }

    // While the handler runs (it may send or show a box itself), this
    // connection is not read again.
    Connection &c = *m_connections.at(Key);
    c.Notifier->setEnabled(false);
    IpcPauseServing(c.ServeId, true);

    const QPointer<IpcWindow> self(this);
    qint64 result = 0;
    if (Request.Kind == IpcFrameKind::Send) {
        if (OnMessage)
            result = OnMessage(quint32(Request.Message), Request.WParam, Request.LParam);
    } else if (OnCopyData) {
        result = OnCopyData(Request.Message, Request.Bytes);
    }
    if (!self)
        return false;
    const auto it = m_connections.find(Key);
    if (it == m_connections.end())
        return false;

    Connection &after = *it->second;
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
