#pragma once
// A window that other processes can find and send to: it listens on the
// socket named after its class (and id) in the user's runtime folder and
// answers each request through its handlers. Sent messages and copy-data are
// answered with the handler's result (0 without a handler); posted messages
// run later from the event loop and get no answer. Peers of another user are
// refused. Lives on the thread that calls Listen.

#include "platform/ipc/IpcFrame.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

namespace kls {

class IpcWindow : public QObject {
    Q_OBJECT
public:
    using MessageHandler = std::function<qint64(quint32 Msg, qint64 WParam, qint64 LParam)>;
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

    MessageHandler OnMessage;
    CopyDataHandler OnCopyData;

private:
    struct Connection;

    void AcceptPending();
    void ReadConnection(quint64 Key);
    void CloseConnection(quint64 Key);
    // Handles one request of the connection; false when the connection has
    // gone meanwhile.
    bool Dispatch(quint64 Key, const IpcRequest &Request);

    QString m_path;
    QString m_error;
    int m_listenFd = -1;
    quint64 m_inode = 0;
    quint64 m_listenServeId = 0;
    QSocketNotifier *m_listenNotifier = nullptr;
    std::map<quint64, std::unique_ptr<Connection>> m_connections;
    quint64 m_lastKey = 0;
};

} // namespace kls
