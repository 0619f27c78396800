/*
 * Fetches one http URL over a Qt socket and hands the reply to callbacks as it arrives. GetASync
 * resets the request and Start opens the socket; ReadyRead feeds the parser until the header is
 * complete, follows redirects, then passes on body pieces. With PollBody set, the owner draws the
 * rest through ReadBody, and HoldBody can pause either way until ResumeBody. Finish or Abort ends
 * a fetch. Callbacks may abort or restart the client, so code that goes on after one checks that
 * its socket is still current.
 */
#include "streamer/core/HttpCli.h"

#include "platform/net/HttpReply.h"

#include <QSocketNotifier>
#include <QTcpSocket>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

THttpCli::THttpCli(QObject *Owner) : QObject(Owner) {}

THttpCli::~THttpCli()
{
    OnStateChange = nullptr;
    DropSocket();
}

void THttpCli::SetState(THttpState State)
{
    if (State == FState)
        return;
    FState = State;
    TriggerStateChange();
}

void THttpCli::TriggerStateChange()
{
    if (OnStateChange)
        OnStateChange();
}

void THttpCli::TriggerHeaderEnd()
{
    if (OnHeaderEnd)
        OnHeaderEnd();
}

void THttpCli::TriggerDocBegin()
{
    if (OnDocBegin)
        OnDocBegin();
}

void THttpCli::TriggerDocData(const char *Data, int Count)
{
    if (OnDocData)
        OnDocData(Data, Count);
}

void THttpCli::TriggerDocEnd()
{
    if (OnDocEnd)
        OnDocEnd();
}

// A URL that is refused is reported through Finish before this returns, so the state handler can
// run inside the call.
void THttpCli::GetASync()
{
    DropSocket();
    FRedirects = 0;
    RcvdHeader.clear();
    StatusCode = 0;
    ErrorText.clear();
    if (URL.size() > MaxUrlLength) {
        Finish(QStringLiteral("The URL is too long."));
        return;
    }
    QUrl url(URL.trimmed(), QUrl::StrictMode);
    if (!Start(url))
        Finish(QStringLiteral("Not an http URL: %1").arg(URL.left(200)));
}

bool THttpCli::Start(const QUrl &Url)
{
    if (!Url.isValid() || Url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 ||
        Url.host().isEmpty())
        return false;
    FUrl = Url;
    FParser = std::make_unique<THttpReplyParser>();
    FInBody = false;
    FHeld = FEndPending = FPolling = false;
    FSocket = new QTcpSocket(this);
    FSocket->setReadBufferSize(SocketBuffer);
    connect(FSocket, &QTcpSocket::stateChanged, this, &THttpCli::SocketStateChanged);
    connect(FSocket, &QTcpSocket::connected, this, &THttpCli::Connected);
    connect(FSocket, &QTcpSocket::readyRead, this, &THttpCli::ReadyRead);
    connect(FSocket, &QTcpSocket::disconnected, this, &THttpCli::Disconnected);
    connect(FSocket, &QTcpSocket::errorOccurred, this, [this] {
        // An error while still connected, such as the server closing, is left to Disconnected,
        // which first reads what is buffered.
        if (FSocket && FSocket->state() != QAbstractSocket::ConnectedState) {
            const QString error = FSocket->errorString();
            DropSocket();
            Finish(error);
        }
    });
    FSocket->connectToHost(Url.host(), quint16(Url.port(80)));
    return true;
}

void THttpCli::SocketStateChanged()
{
    if (!FSocket)
        return;
    switch (FSocket->state()) {
    case QAbstractSocket::HostLookupState:
        SetState(httpDnsLookup);
        break;
    case QAbstractSocket::ConnectingState:
        SetState(httpDnsLookupDone);
        break;
    default:
        break;
    }
}

// An IPv6 address needs brackets to keep its colons apart from the port: ::1 with port 8000 gives
// [::1]:8000. The port is added only when the URL names one.
QByteArray THttpCli::HostLine() const
{
    QByteArray host = FUrl.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (FUrl.port() > 0)
        host += ':' + QByteArray::number(FUrl.port());
    return host;
}

QString THttpCli::ContentType() const
{
    for (const QString &line : RcvdHeader) {
        const int at = int(line.indexOf(QLatin1String("content-type"), 0, Qt::CaseInsensitive));
        if (at < 0)
            continue;
        // 12 is the length of "content-type", so "Content-Type: audio/mpeg" gives audio/mpeg.
        QString rest = line.mid(at + 12).trimmed();
        if (rest.startsWith(':'))
            rest.remove(0, 1);
        return rest.trimmed();
    }
    return {};
}

void THttpCli::WriteRequestLine(const QByteArray &Line, QByteArray &Out)
{
    Out += Line + "\r\n";
}

void THttpCli::Connected()
{
    SetState(httpConnected);
    QByteArray path = FUrl.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (FUrl.hasQuery())
        path += '?' + FUrl.query(QUrl::FullyEncoded).toLatin1();
    QByteArray request;
    // With HTTP/1.0 and a closing connection, the end of the body is the end of the connection,
    // which is what Disconnected and ReadBody take it to be.
    WriteRequestLine("GET " + path + " HTTP/1.0", request);
    WriteRequestLine("Host: " + HostLine(), request);
    WriteRequestLine("Accept: */*", request);
    WriteRequestLine("User-Agent: KlarisonicStreamer", request);
    WriteRequestLine("Connection: close", request);
    WriteRequestLine(QByteArray(), request);
    FSocket->write(request);
}

void THttpCli::ReadyRead()
{
    // During polling ReadBody takes the bytes from the descriptor itself; a Qt read here would
    // turn the notifier back on.
    if (FPolling)
        return;
    while (FSocket && FSocket->bytesAvailable() > 0) {
        // Held bytes stay in the socket, whose buffer is limited, so a slow consumer in the end
        // slows the sender. Header bytes are never held.
        FHeld = FInBody && HoldBody && HoldBody();
        if (FHeld)
            return;
        const QByteArray data = FSocket->read(BodyChunk);
        if (FInBody) {
            if (!HandOn(data.constData(), int(data.size())))
                return;
            continue;
        }
        int64_t used = 0;
        const auto state = FParser->Feed(data.constData(), data.size(), used);
        if (state == THttpReplyParser::NeedMore)
            continue;
        if (state == THttpReplyParser::Failed) {
            const QString error = FParser->ErrorText();
            DropSocket();
            Finish(error);
            return;
        }
        const THttpReplyHead &head = FParser->Head();
        if (head.IsRedirect() && head.Has("location") && FRedirects < MaxRedirects) {
            // The address may be relative and is resolved against the current one. It has to be
            // worked out before Start, which replaces the parser that head refers to. Once
            // MaxRedirects is reached, a redirect is handled as an ordinary reply.
            const QUrl next = FUrl.resolved(QUrl(QString::fromLatin1(head.Value("location")), QUrl::StrictMode));
            ++FRedirects;
            DropSocket();
            if (!Start(next))
                Finish(QStringLiteral("Redirect to a URL that is not http."));
            return;
        }
        StatusCode = head.StatusCode;
        RcvdHeader.clear();
        RcvdHeader << (head.Icy ? QStringLiteral("ICY ") : QStringLiteral("HTTP/1.0 ")) +
                          QString::number(head.StatusCode) + ' ' + QString::fromLatin1(head.Reason);
        for (const auto &[name, value] : head.Fields)
            RcvdHeader << QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value);
        FInBody = true;
        // A handler may abort or start the client anew.
        const QTcpSocket *socket = FSocket;
        TriggerHeaderEnd();
        if (FSocket != socket || !FInBody)
            return;
        TriggerDocBegin();
        if (FSocket != socket || !FInBody)
            return;
        // The chunk that completes the header can already hold body: with 1000 bytes read and 300
        // used, 700 are handed on here.
        if (used < data.size() && !HandOn(data.constData() + used, int(data.size() - used)))
            return;
        if (PollBody) {
            StartPolling();
            if (FPolling)
                return;
        }
    }
}

// False tells the caller to stop, as the handler ended or replaced the fetch. Comparing pointers
// works because DropSocket frees the old socket later, so a new one made in the handler has
// another address.
bool THttpCli::HandOn(const char *Data, int Count)
{
    const QTcpSocket *socket = FSocket;
    TriggerDocData(Data, Count);
    return FSocket == socket && FInBody;
}

void THttpCli::StartPolling()
{
    // The socket's own read notifier, which Qt keeps below the socket, is
    // turned off. Where none is found the body goes on arriving by itself.
    bool found = false;
    for (QSocketNotifier *notifier : FSocket->findChildren<QSocketNotifier *>()) {
        if (notifier->type() != QSocketNotifier::Read)
            continue;
        notifier->setEnabled(false);
        found = true;
    }
    FPolling = found;
}

void THttpCli::ReadBody()
{
    if (!FPolling || !FSocket)
        return;
    // What the socket buffered before polling began comes first; Qt's read
    // turns its notifier on again, so it is turned off after.
    if (FSocket->bytesAvailable() > 0) {
        while (FSocket->bytesAvailable() > 0) {
            FHeld = HoldBody && HoldBody();
            if (FHeld)
                break;
            const QByteArray data = FSocket->read(BodyChunk);
            if (!HandOn(data.constData(), int(data.size())))
                return;
        }
        StartPolling();
        if (FHeld)
            return;
    }
    const int fd = int(FSocket->socketDescriptor());
    if (FPiece.size() != BodyChunk)
        FPiece.resize(BodyChunk);
    // Each piece asks HoldBody first, so nothing is taken from the descriptor that the consumer
    // has no room for. MSG_DONTWAIT keeps the call from blocking when no data is there.
    for (;;) {
        FHeld = HoldBody && HoldBody();
        if (FHeld)
            return;
        const ssize_t n = ::recv(fd, FPiece.data(), size_t(BodyChunk), MSG_DONTWAIT);
        if (n > 0) {
            // Less than asked for: the rest, if any, comes with the next call.
            if (!HandOn(FPiece.constData(), int(n)) || n < BodyChunk)
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // The server closed (or the connection broke): the end of the body.
        const QString error = n < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QString();
        DropSocket();
        Finish(error);
        return;
    }
}

void THttpCli::ResumeBody()
{
    if (!FHeld)
        return;
    FHeld = false;
    if (FPolling)
        return; // the next ReadBody goes on
    // Queued, so the data handler does not run inside the caller's own call. By then the socket
    // may be gone or the body held again, hence the checks. A connection that has already closed
    // goes through Disconnected, which reads the rest and finishes.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!FSocket || FHeld)
                return;
            if (FEndPending)
                Disconnected();
            else
                ReadyRead();
        },
        Qt::QueuedConnection);
}

void THttpCli::Disconnected()
{
    if (!FSocket)
        return;
    // Reading can itself end the fetch or follow a redirect, so the socket is tested again
    // afterwards.
    ReadyRead();
    if (!FSocket)
        return;
    // What the server sent before it closed is still read, once there is room.
    FEndPending = FHeld && FSocket->bytesAvailable() > 0;
    if (FEndPending)
        return;
    DropSocket();
    Finish(FInBody ? QString() : QStringLiteral("The connection ended without a reply."));
}

// Listeners get the document end first, then httpReady and httpNotConnected; TASXGetStreamUrl
// relies on that order. The document end is reported only if a body had begun.
void THttpCli::Finish(const QString &Error)
{
    ErrorText = Error;
    const bool hadBody = FInBody;
    FInBody = false;
    if (hadBody)
        TriggerDocEnd();
    SetState(httpReady);
    SetState(httpNotConnected);
}

void THttpCli::Abort()
{
    if (!FSocket && FState == httpNotConnected)
        return;
    // Cleared so that a data handler calling Abort makes HandOn return false. OnDocEnd is not
    // fired for an abort.
    FInBody = false;
    DropSocket();
    SetState(httpAborting);
    SetState(httpNotConnected);
}

void THttpCli::DropSocket()
{
    FHeld = FEndPending = FPolling = false;
    if (!FSocket)
        return;
    QTcpSocket *socket = FSocket;
    // The pointer is cleared and the signals are cut before abort, which could otherwise call back
    // into this object. deleteLater is needed because this may run inside one of the socket's own
    // signals. FInBody is left alone, since Finish still needs it.
    FSocket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
