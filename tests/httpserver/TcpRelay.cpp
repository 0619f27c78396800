/*
 * A worker object living on its own thread listens on a free loopback port and opens one upstream
 * connection to the target port for each client it accepts. Bytes from the client go straight up;
 * bytes from the server are added to that connection's entry in a list and then written to the
 * client. TcpRelay's constructor and destructor hand work to that thread and block until it is
 * done, so the port is known once construction returns. The list is shared between the threads and
 * read under a lock.
 */
#include "TcpRelay.h"

#include <QHostAddress>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace klstest {

class TcpRelay::Worker : public QObject {
public:
    QThread Thread;
    QTcpServer *Server = nullptr;
    quint16 Target = 0;
    mutable QMutex Lock;
    QList<QByteArray> Received;

    void Start()
    {
        Server = new QTcpServer(this);
        Server->listen(QHostAddress::LocalHost, 0);
        QObject::connect(Server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = Server->nextPendingConnection())
                Accept(s);
        });
    }

    void Accept(QTcpSocket *Client)
    {
        qsizetype index;
        {
            QMutexLocker locker(&Lock);
            // The entry is made on accepting, so the list keeps the order of connections, and one
            // that gets no reply leaves an empty entry.
            index = Received.size();
            Received.append(QByteArray());
        }
        auto *upstream = new QTcpSocket(Client);
        QPointer<QTcpSocket> client(Client);
        // What the client says before the server is reached waits in its socket.
        auto pass = [client, upstream] {
            if (client && upstream->state() == QAbstractSocket::ConnectedState)
                upstream->write(client->readAll());
        };
        // Needed because readyRead is not emitted again for bytes already announced: a request
        // that came whole before the upstream connection stood would stay unsent.
        QObject::connect(upstream, &QTcpSocket::connected, Client, pass);
        QObject::connect(Client, &QTcpSocket::readyRead, Client, pass);
        QObject::connect(upstream, &QTcpSocket::readyRead, Client, [this, client, upstream, index] {
            const QByteArray data = upstream->readAll();
            {
                // Stored before it is written on, so whatever the client has got is already in the
                // list.
                QMutexLocker locker(&Lock);
                Received[index] += data;
            }
            if (client)
                client->write(data);
        });
        // disconnectFromHost sends what is still queued first, so the end of a reply is not cut
        // off.
        QObject::connect(upstream, &QTcpSocket::disconnected, Client, [client] {
            if (client)
                client->disconnectFromHost();
        });
        // A refused connection emits no disconnected signal; without this the client would wait
        // forever.
        QObject::connect(upstream, &QTcpSocket::errorOccurred, Client, [client] {
            if (client)
                client->disconnectFromHost();
        });
        QObject::connect(Client, &QTcpSocket::disconnected, Client, [client, upstream] {
            upstream->abort();
            if (client)
                client->deleteLater();
        });
        upstream->connectToHost(QHostAddress::LocalHost, Target);
    }
};

TcpRelay::TcpRelay(quint16 TargetPort) : FWorker(std::make_unique<Worker>())
{
    FWorker->Target = TargetPort;
    FWorker->moveToThread(&FWorker->Thread);
    FWorker->Thread.start();
    QSemaphore ready;
    QMetaObject::invokeMethod(FWorker.get(), [this, &ready] {
        FWorker->Start();
        ready.release();
    });
    ready.acquire();
}

TcpRelay::~TcpRelay()
{
    QSemaphore done;
    QMetaObject::invokeMethod(FWorker.get(), [this, &done] {
        // The connections go with their sockets' owner, the server.
        delete FWorker->Server;
        FWorker->Server = nullptr;
        done.release();
    });
    done.acquire();
    // The thread must have ended before FWorker, which holds the QThread, is destroyed.
    FWorker->Thread.quit();
    FWorker->Thread.wait();
}

quint16 TcpRelay::Port() const
{
    return FWorker->Server->serverPort();
}

QString TcpRelay::Url(const QByteArray &Path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(Port()) + QString::fromLatin1(Path);
}

QList<QByteArray> TcpRelay::Received() const
{
    QMutexLocker locker(&FWorker->Lock);
    return FWorker->Received;
}

} // namespace klstest
