/*
 * Serves scripted HTTP replies on a loopback port from a thread of its own. The constructor moves
 * the Worker to that thread and waits until it listens; from then on connections, requests and
 * timed sends run in that thread's event loop. Once a request's blank line has come, the request
 * is recorded, its path is looked up in Routes, and Serve writes the head and then the body from a
 * timer. Routes and Requests are shared with the test's thread and are touched only under Lock.
 */
#include "HttpTestServer.h"

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <semaphore>

namespace klstest {

HttpRoute HttpRoute::Ok(const QByteArray &Body, const QByteArray &ContentType, bool Length)
{
    HttpRoute r;
    r.Head = "HTTP/1.1 200 OK\r\nServer: klstest\r\n";
    if (!ContentType.isEmpty())
        r.Head += "Content-Type: " + ContentType + "\r\n";
    // Without a length the client learns the end of the body only from the closing of the
    // connection.
    if (Length)
        r.Head += "Content-Length: " + QByteArray::number(Body.size()) + "\r\n";
    r.Head += "Connection: close\r\n\r\n";
    r.Body = Body;
    return r;
}

HttpRoute HttpRoute::Icy(const QByteArray &Audio, int Interval, const QByteArray &Title)
{
    HttpRoute r;
    r.Head = "ICY 200 OK\r\nicy-name:Test Radio\r\nicy-genre:Test\r\ncontent-type:audio/mpeg\r\nicy-metaint:" +
             QByteArray::number(Interval) + "\r\n\r\n";
    // The body is cut by the same Interval that icy-metaint announces: a client counts audio bytes
    // by it to find the metadata, so the two must agree.
    r.Body = IcyInterleave(Audio, Interval, Title);
    return r;
}

HttpRoute HttpRoute::Redirect(const QByteArray &Location, int Code)
{
    HttpRoute r;
    r.Head = "HTTP/1.1 " + QByteArray::number(Code) + " Moved\r\nLocation: " + Location +
             "\r\nContent-Length: 0\r\n\r\n";
    return r;
}

// Interval must be positive, as the loop advances by it. 25 bytes at Interval 10 give 10 bytes, a
// title block, 10 bytes, an empty block and the last 5 bytes with no block after them.
QByteArray IcyInterleave(const QByteArray &Audio, int Interval, const QByteArray &Title)
{
    QByteArray out;
    int block = 0;
    for (int at = 0; at < Audio.size(); at += Interval, ++block) {
        out += Audio.mid(at, Interval);
        if (at + Interval > Audio.size())
            break;
        // Every other block is empty, as servers send when the title is unchanged.
        if (block % 2) {
            out += char(0);
            continue;
        }
        QByteArray meta = "StreamTitle='" + Title + "';";
        // The block's first byte gives its length in units of 16, rounded up: the title "Song"
        // makes 19 bytes of text, so 2 units, and 13 zero bytes fill it to 32.
        const int units = (int(meta.size()) + 15) / 16;
        meta.append(QByteArray(units * 16 - meta.size(), '\0'));
        out += char(units) + meta;
    }
    return out;
}

// Lives in the server thread: accepts, reads the request, sends the route.
class HttpTestServer::Worker : public QObject {
public:
    QThread Thread;
    QTcpServer *Server = nullptr;
    mutable QMutex Lock;
    QHash<QByteArray, HttpRoute> Routes;
    QList<QByteArray> Requests;

    void Start()
    {
        // Made here and not in a constructor, so that the server and its sockets belong to the
        // thread that runs their events.
        Server = new QTcpServer(this);
        Server->listen(QHostAddress::LocalHost, 0);
        QObject::connect(Server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = Server->nextPendingConnection())
                Accept(s);
        });
    }

    void Accept(QTcpSocket *Socket)
    {
        auto request = std::make_shared<QByteArray>();
        QObject::connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
        QObject::connect(Socket, &QTcpSocket::readyRead, Socket, [this, Socket, request] {
            if (request->endsWith("\r\n\r\n"))
                return;
            *request += Socket->readAll();
            // A head may come in several reads; they gather in request until the blank line is
            // there.
            if (!request->contains("\r\n\r\n"))
                return;
            // "GET /a?b=1 HTTP/1.1" gives "/a?b=1": a query is part of the path and must be in the
            // route's key too.
            const QByteArray path = request->split(' ').value(1);
            HttpRoute route;
            {
                QMutexLocker locker(&Lock);
                Requests.append(*request);
                // An unknown path is still in Requests, and gets the small text reply with its
                // status line changed to 404.
                route = Routes.value(path, HttpRoute::Ok("not found", "text/plain"));
                if (!Routes.contains(path))
                    route.Head.replace("200 OK", "404 Not Found");
            }
            Serve(Socket, route);
        });
    }

    void Serve(QTcpSocket *Socket, const HttpRoute &Route)
    {
        if (Route.EndlessHead) {
            Socket->write("HTTP/1.1 200 OK\r\n");
            auto *timer = new QTimer(Socket);
            auto n = std::make_shared<int>(0);
            QObject::connect(timer, &QTimer::timeout, Socket, [Socket, n] {
                Socket->write("X-Padding-" + QByteArray::number((*n)++) + ": " + QByteArray(400, 'x') + "\r\n");
            });
            timer->start(std::max(1, Route.IntervalMs));
            return;
        }
        Socket->write(Route.Head);
        auto sent = std::make_shared<int64_t>(0);
        QPointer<QTcpSocket> socket(Socket);
        auto *timer = new QTimer(Socket);
        // Route is captured by value because the timer outlives this call and its reference. The
        // timer is the socket's child and goes with it.
        QObject::connect(timer, &QTimer::timeout, Socket, [socket, timer, sent, Route] {
            if (!socket)
                return;
            if (Route.StallAfter >= 0 && *sent >= Route.StallAfter) {
                timer->stop();
                return;
            }
            if (Route.CloseAfter >= 0 && *sent >= Route.CloseAfter) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            const int64_t size = Route.Body.size();
            // An empty body, as a redirect has, closes on the first tick; this also keeps zero out
            // of the modulo below.
            if (size == 0 || (!Route.Repeat && *sent >= size)) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            int64_t n = Route.Piece > 0 ? Route.Piece : size;
            if (*sent == 0 && Route.Burst > 0)
                n = Route.Burst;
            // The last piece is cut to end exactly at the limit: Piece 1000 with StallAfter 2500
            // sends 1000, 1000 and 500, and the next tick stops.
            if (Route.StallAfter >= 0)
                n = std::min(n, Route.StallAfter - *sent);
            if (Route.CloseAfter >= 0)
                n = std::min(n, Route.CloseAfter - *sent);
            QByteArray piece;
            // Goes round the body as often as the piece needs: 25 bytes from a repeated body of 10
            // are 10, 10 and 5, and the next piece starts at offset 5.
            while (int64_t(piece.size()) < n) {
                const int64_t at = *sent % size;
                if (!Route.Repeat && *sent >= size)
                    break;
                const QByteArray part = Route.Body.mid(at, n - piece.size());
                piece += part;
                *sent += part.size();
            }
            socket->write(piece);
        });
        timer->start(Route.IntervalMs);
    }
};

HttpTestServer::HttpTestServer() : FWorker(std::make_unique<Worker>())
{
    FWorker->moveToThread(&FWorker->Thread);
    FWorker->Thread.start();
    // A standard semaphore: its hand-over is seen by ThreadSanitizer, Qt's
    // futex-based one's is not.
    std::binary_semaphore ready{0};
    // Queued to the server thread. The wait below keeps ready alive while the call uses it, and
    // lets Port() and Url() work as soon as the constructor returns.
    QMetaObject::invokeMethod(FWorker.get(), [this, &ready] {
        FWorker->Start();
        ready.release();
    });
    ready.acquire();
}

HttpTestServer::~HttpTestServer()
{
    std::binary_semaphore done{0};
    // The server must be deleted in its own thread, and before quit(), while the event loop can
    // still run this call.
    QMetaObject::invokeMethod(FWorker.get(), [this, &done] {
        delete FWorker->Server;
        FWorker->Server = nullptr;
        // Open connections go with their sockets' owner, the server.
        done.release();
    });
    done.acquire();
    FWorker->Thread.quit();
    // The Worker owns the QThread, which must have finished before FWorker is destroyed.
    FWorker->Thread.wait();
}

void HttpTestServer::Route(const QByteArray &Path, const HttpRoute &Route)
{
    // May be called while the server runs: a route set again replaces the old one for later
    // requests, while replies under way keep their copy.
    QMutexLocker locker(&FWorker->Lock);
    FWorker->Routes.insert(Path, Route);
}

quint16 HttpTestServer::Port() const
{
    return FWorker->Server->serverPort();
}

QString HttpTestServer::Url(const QByteArray &Path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(Port()) + QString::fromLatin1(Path);
}

QList<QByteArray> HttpTestServer::Requests() const
{
    QMutexLocker locker(&FWorker->Lock);
    return FWorker->Requests;
}

} // namespace klstest
