/*
 * Fetches one http or https audio stream into a data file, driven by socket signals after Start
 * returns. Connect opens a socket, SendRequest asks for the stream, and ReadReply feeds the answer
 * to the head parser and then to the body decoder, whose audio TakeBody appends to the file. A
 * redirect goes back to Connect with a new socket and parser but the same data file. Every end,
 * good or bad, goes through Done, which acts once, makes the finish file on success and calls
 * OnDone. The timer limits silence, not the whole transfer.
 */
#include "platform/net/HttpStreamReader.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace {

// Expects the lower-case type without parameters that THttpReplyHead::MediaType gives:
// "audio/mpeg" passes, "text/html" does not.
bool IsAudioType(const QByteArray &MediaType)
{
    // Shoutcast-style servers often send no type at all.
    return MediaType.isEmpty() || MediaType.startsWith("audio/") || MediaType == "application/octet-stream";
}

} // namespace

// Start and each redirect are checked with this, so a server cannot lead the reader to another
// scheme such as "file".
bool IsStreamUrl(const QUrl &Url)
{
    const QString scheme = Url.scheme().toLower();
    return Url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !Url.host().isEmpty();
}

THttpStreamReader::THttpStreamReader(QObject *Parent) : QObject(Parent)
{
    // Connect starts this timer and each arriving piece restarts it, so an endless stream may run
    // on as long as bytes keep coming.
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        Done(false, QStringLiteral("The server sent nothing for %1 seconds.").arg(FTimeoutMs / 1000.0));
    });
}

// Ends a running fetch without calling OnDone.
THttpStreamReader::~THttpStreamReader()
{
    DropSocket();
}

void THttpStreamReader::DropSocket()
{
    if (!FSocket)
        return;
    // Disconnected first, because abort() can emit disconnected, which would run Closed. The
    // deletion is deferred since this may run inside one of the socket's own signals.
    FSocket->disconnect(this);
    FSocket->abort();
    FSocket->deleteLater();
    FSocket = nullptr;
}

// False means that nothing was started and OnDone will not report it. True means only that the
// fetch is under way; its outcome comes through Done.
bool THttpStreamReader::Start(const QUrl &Url, const TFiles &Files, QString &Error)
{
    if (!IsStreamUrl(Url)) {
        Error = QStringLiteral("Only http and https addresses are fetched: \"%1\".").arg(Url.toString());
        return false;
    }
    if (Url.scheme().toLower() == QLatin1String("https") && !QSslSocket::supportsSsl()) {
        Error = QStringLiteral("This system offers no TLS for https addresses.");
        return false;
    }
    FFiles = Files;
    FData.setFileName(Files.Data);
    // Opened after the address and TLS checks, so a refused address leaves no file behind. NewOnly
    // makes an existing file an error instead of overwriting it.
    if (!FData.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        Error = QStringLiteral("The data file %1 cannot be made: %2").arg(Files.Data, FData.errorString());
        return false;
    }
    Connect(Url);
    return true;
}

void THttpStreamReader::Connect(const QUrl &Url)
{
    // Also the way to follow a redirect: all state of the previous reply is replaced, while FData
    // stays open and FRedirects keeps counting.
    FUrl = Url;
    FParser = THttpReplyParser();
    FInBody = false;
    DropSocket();
    const bool tls = Url.scheme().toLower() == QLatin1String("https");
    const int port = Url.port(tls ? 443 : 80);
    if (tls) {
        auto *socket = new QSslSocket;
        FSocket = socket;
        // For TLS the request waits for encrypted, not connected, so it is sent only after the
        // handshake.
        connect(socket, &QSslSocket::encrypted, this, &THttpStreamReader::SendRequest);
        socket->connectToHostEncrypted(Url.host(), quint16(port));
    } else {
        FSocket = new QTcpSocket;
        connect(FSocket, &QTcpSocket::connected, this, &THttpStreamReader::SendRequest);
        FSocket->connectToHost(Url.host(), quint16(port));
    }
    connect(FSocket, &QTcpSocket::readyRead, this, &THttpStreamReader::ReadReply);
    connect(FSocket, &QTcpSocket::disconnected, this, &THttpStreamReader::Closed);
    connect(FSocket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError Code) {
        // A close by the server is the normal end of a body without a length, so Closed decides.
        // It may be called again for disconnected; FDone stops the second call.
        if (Code == QAbstractSocket::RemoteHostClosedError)
            Closed();
        else
            Done(false, QStringLiteral("%1: %2").arg(FUrl.host(), FSocket->errorString()));
    });
    FTimer.start(FTimeoutMs);
}

void THttpStreamReader::SendRequest()
{
    // The address is strictly parsed and sent fully encoded, so it cannot
    // add lines of its own to the request.
    QByteArray target = FUrl.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (FUrl.hasQuery())
        target += '?' + FUrl.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = FUrl.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 host comes without brackets but needs them here, to keep its colons apart from the
    // port: "::1" becomes "[::1]".
    if (host.contains(':'))
        host = '[' + host + ']';
    const bool tls = FUrl.scheme().toLower() == QLatin1String("https");
    // The port is named only when it differs from the scheme's own: host h with port 8000 gives
    // "h:8000", with port 80 under http just "h".
    if (FUrl.port() >= 0 && FUrl.port() != (tls ? 443 : 80))
        host += ':' + QByteArray::number(FUrl.port());
    // The request does not ask for ICY metadata; TakeHead still handles a server that announces
    // it.
    const QByteArray request = "GET " + target + " HTTP/1.0\r\nHost: " + host +
                               "\r\nUser-Agent: KlarisonicHttpStreamReader\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    FSocket->write(request);
}

void THttpStreamReader::ReadReply()
{
    if (FDone || !FSocket)
        return;
    const QByteArray bytes = FSocket->readAll();
    if (bytes.isEmpty())
        return;
    FTimer.start(FTimeoutMs);
    if (FInBody) {
        TakeBody(bytes.constData(), bytes.size());
        return;
    }
    int64_t used = 0;
    switch (FParser.Feed(bytes.constData(), bytes.size(), used)) {
    case THttpReplyParser::Failed:
        Done(false, FParser.ErrorText());
        break;
    case THttpReplyParser::Complete:
        // The piece that ends the head may already hold the first body bytes; they must be passed
        // on, as readAll() has taken them from the socket.
        TakeHead(bytes.constData() + used, bytes.size() - used);
        break;
    case THttpReplyParser::NeedMore:
        break;
    }
}

bool THttpStreamReader::TakeHead(const char *Rest, int64_t RestSize)
{
    const THttpReplyHead &head = FParser.Head();
    // Tested before the status, since a redirect is not 200 either and would be reported as an
    // error.
    if (head.IsRedirect()) {
        // Location may be relative: "c" seen from path "/a/b" leads to "/a/c" on the same host.
        const QUrl next = FUrl.resolved(QUrl(QString::fromLatin1(head.Value("Location")), QUrl::StrictMode));
        if (head.Value("Location").isEmpty() || !IsStreamUrl(next)) {
            Done(false, QStringLiteral("The server redirected to an address that is not fetched: \"%1\".")
                            .arg(QString::fromLatin1(head.Value("Location").left(200))));
            return false;
        }
        // Exactly MaxRedirects redirects are followed; the next one fails, which also ends a loop.
        if (++FRedirects > MaxRedirects) {
            Done(false, QStringLiteral("The server redirected more than %1 times.").arg(MaxRedirects));
            return false;
        }
        // Connect replaces the parser that head refers to, so head must not be read for the old
        // reply after this call.
        Connect(next);
        return false;
    }
    if (head.StatusCode != 200) {
        Done(false, QStringLiteral("The server answered %1 %2.")
                        .arg(head.StatusCode)
                        .arg(QString::fromLatin1(head.Reason.left(100))));
        return false;
    }
    if (!IsAudioType(head.MediaType())) {
        Done(false, QStringLiteral("The server sends %1, not audio.").arg(QString::fromLatin1(head.MediaType().left(100))));
        return false;
    }
    const int64_t interval = head.IcyMetaInterval();
    if (interval < 0) {
        Done(false, QStringLiteral("The server sent a malformed icy-metaint."));
        return false;
    }
    const int64_t length = head.ContentLength();
    FBody.Setup(head.Chunked(), length, interval);
    // The size counts audio bytes only where no metadata is mixed in.
    if (length >= 0 && interval == 0 && !head.Chunked()
        && !WriteNewFile(FFiles.Size, QByteArray::number(length) + '\n')) {
        Done(false, QStringLiteral("The size file %1 cannot be made.").arg(FFiles.Size));
        return false;
    }
    // The size file, when there is one, exists before the first audio is written.
    FInBody = true;
    // Called even when no bytes are left over, so that a body of length 0 finishes at once.
    return TakeBody(Rest, RestSize);
}

bool THttpStreamReader::TakeBody(const char *Data, int64_t Size)
{
    QByteArray audio;
    const THttpBodyDecoder::TState state = FBody.Feed(Data, Size, audio);
    // Written before the state is looked at, so audio that came in the same piece as the end or an
    // error is kept. The flush lets others read the file as it grows.
    if (!audio.isEmpty() && (FData.write(audio) != audio.size() || !FData.flush())) {
        Done(false, QStringLiteral("The data file %1 cannot be written: %2").arg(FFiles.Data, FData.errorString()));
        return false;
    }
    if (state == THttpBodyDecoder::Failed) {
        Done(false, FBody.ErrorText());
        return false;
    }
    if (state == THttpBodyDecoder::Finished)
        Done(true, QString());
    return true;
}

void THttpStreamReader::Closed()
{
    if (FDone)
        return;
    // What is still buffered comes first; it may even be a redirect.
    QTcpSocket *socket = FSocket;
    if (socket && socket->bytesAvailable() > 0)
        ReadReply();
    // ReadReply may have finished the fetch or followed a redirect. In the second case FSocket is
    // a new connection, which the close of the old one must not end.
    if (FDone || FSocket != socket)
        return;
    if (!FInBody)
        Done(false, QStringLiteral("The server closed the connection before its reply was complete."));
    else if (FBody.Close() == THttpBodyDecoder::Finished)
        Done(true, QString());
    else
        Done(false, FBody.ErrorText());
}

// The first call decides the result; later ones return at once. After a failure the data file
// stays with what it received, but no finish file is made.
void THttpStreamReader::Done(bool Finished, const QString &Error)
{
    if (FDone)
        return;
    FDone = true;
    FTimer.stop();
    DropSocket();
    // Closed before the finish file is made, so whoever sees that file finds the data complete.
    FData.close();
    QString error = Error;
    if (Finished && !WriteNewFile(FFiles.Finish, QByteArray())) {
        Finished = false;
        error = QStringLiteral("The finish file %1 cannot be made.").arg(FFiles.Finish);
    }
    if (OnDone)
        OnDone(Finished, error);
}

// The text goes to a ".part" file that is renamed once it is written, so Name does not appear half
// filled. Fails when either file already exists.
bool THttpStreamReader::WriteNewFile(const QString &Name, const QByteArray &Text)
{
    const QString part = Name + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = file.write(Text) == Text.size() && file.flush();
    file.close();
    // rename() never replaces an existing file.
    if (!written || !QFile::rename(part, Name)) {
        // Reached only when this call made the part file, so one that was there before is left
        // alone.
        QFile::remove(part);
        return false;
    }
    return true;
}
