#pragma once
// A loopback relay between a client and a server, on its own thread: every
// connection made to it is passed on to the server's port, and what the
// server sent back is kept per connection, byte for byte as the client got
// it, so that a test can compare what a program made of a stream with the
// stream itself.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace klstest {

class TcpRelay {
public:
    explicit TcpRelay(quint16 TargetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    quint16 Port() const;
    // "http://127.0.0.1:<port>" + Path
    QString Url(const QByteArray &Path) const;
    // What the server sent on each connection, in the order they were made.
    QList<QByteArray> Received() const;

    class Worker;

private:
    std::unique_ptr<Worker> FWorker;
};

} // namespace klstest
