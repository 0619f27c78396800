#pragma once
// A loopback HTTP server for the stream tests, on its own thread so that a
// test may block while it serves. Each path is a route: a reply head and a
// body sent as scripted (in pieces at intervals, stalling or closing after
// so many bytes, repeated without end, or a head that never ends).

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace klstest {

struct HttpRoute {
    QByteArray Head;          // everything before the body, blank line included
    QByteArray Body;
    int Piece = 0;            // bytes per send; 0: the whole body at once
    int IntervalMs = 0;       // between two pieces
    int64_t Burst = 0;        // body bytes of the first send, before the pieces (a station's burst on connect)
    int64_t StallAfter = -1;  // body bytes after which nothing more is sent (the connection stays)
    int64_t CloseAfter = -1;  // body bytes after which the connection is closed
    bool Repeat = false;      // the body again and again: an endless stream
    bool EndlessHead = false; // header lines, one per interval, without end

    // A 200 reply of ContentType with Content-Length (unless Length is false).
    static HttpRoute Ok(const QByteArray &Body, const QByteArray &ContentType = "audio/mpeg", bool Length = true);
    // An ICY reply whose body carries a metadata block every Interval bytes.
    static HttpRoute Icy(const QByteArray &Audio, int Interval, const QByteArray &Title);
    // A redirect to Location.
    static HttpRoute Redirect(const QByteArray &Location, int Code = 302);
};

// Audio with an ICY metadata block after every Interval bytes, as an ICY
// server sends it.
QByteArray IcyInterleave(const QByteArray &Audio, int Interval, const QByteArray &Title);

class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    void Route(const QByteArray &Path, const HttpRoute &Route);
    // "http://127.0.0.1:<port>" + Path
    QString Url(const QByteArray &Path) const;
    quint16 Port() const;
    // The request heads received, in order.
    QList<QByteArray> Requests() const;

    class Worker;

private:
    std::unique_ptr<Worker> FWorker;
};

} // namespace klstest
