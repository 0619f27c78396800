#include "streamer/core/HttpCli.h"

#include "platform/net/HttpReply.h"

#include <QTcpSocket>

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
    if (OnStateChange)
        OnStateChange();
}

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
    FHeld = FEndPending = false;
    FSocket = new QTcpSocket(this);
    FSocket->setReadBufferSize(SocketBuffer);
    connect(FSocket, &QTcpSocket::stateChanged, this, &THttpCli::SocketStateChanged);
    connect(FSocket, &QTcpSocket::connected, this, &THttpCli::Connected);
    connect(FSocket, &QTcpSocket::readyRead, this, &THttpCli::ReadyRead);
    connect(FSocket, &QTcpSocket::disconnected, this, &THttpCli::Disconnected);
    connect(FSocket, &QTcpSocket::errorOccurred, this, [this] {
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
    while (FSocket && FSocket->bytesAvailable() > 0) {
        FHeld = FInBody && HoldBody && HoldBody();
        if (FHeld)
            return;
        const QByteArray data = FSocket->read(BodyChunk);
        if (FInBody) {
            if (OnDocData)
                OnDocData(data.constData(), int(data.size()));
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
        if (OnHeaderEnd)
            OnHeaderEnd();
        if (FSocket != socket || !FInBody)
            return;
        if (OnDocBegin)
            OnDocBegin();
        if (FSocket != socket || !FInBody)
            return;
        if (used < data.size() && OnDocData)
            OnDocData(data.constData() + used, int(data.size() - used));
    }
}

void THttpCli::ResumeBody()
{
    if (!FHeld)
        return;
    FHeld = false;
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

void THttpCli::Finish(const QString &Error)
{
    ErrorText = Error;
    const bool hadBody = FInBody;
    FInBody = false;
    if (hadBody && OnDocEnd)
        OnDocEnd();
    SetState(httpReady);
    SetState(httpNotConnected);
}

void THttpCli::Abort()
{
    if (!FSocket && FState == httpNotConnected)
        return;
    FInBody = false;
    DropSocket();
    SetState(httpAborting);
    SetState(httpNotConnected);
}

void THttpCli::DropSocket()
{
    FHeld = FEndPending = false;
    if (!FSocket)
        return;
    QTcpSocket *socket = FSocket;
    FSocket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
