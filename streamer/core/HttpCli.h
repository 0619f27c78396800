#pragma once
// A small asynchronous HTTP GET client over QTcpSocket, for servers that Qt's
// own HTTP stack refuses ("ICY 200 OK"). It reports its connection state and
// the reply through events: header end, document begin, data, document end.
// Subclasses shape the request by overriding WriteRequestLine and take the
// reply through the protected Trigger handlers, which leave the events to
// whoever uses the client (each handler fires its event). The reply head
// is read by the platform's bounded reader; redirects are followed a few
// times; only plain http URLs of bounded length are taken, and the request
// path goes out percent-encoded, so a URL cannot add lines to the request.
// Runs on the thread that owns it, driven by that thread's event loop.
// A receiver without room holds the body back (HoldBody): the bytes stay in
// the bounded socket buffer and the sender waits, until ResumeBody.
// A receiver with a timer of its own may read the body on that timer
// (PollBody, ReadBody): a stream then wakes the thread once per tick, not
// once per network packet.

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QTcpSocket;
class THttpReplyParser;

class THttpCli : public QObject {
public:
    enum THttpState { httpNotConnected, httpConnected, httpDnsLookup, httpDnsLookupDone, httpReady, httpAborting };

    static constexpr int MaxUrlLength = 2048;
    static constexpr int MaxRedirects = 5;
    // Body bytes handed over per call, and the socket's own read buffer: a
    // held body takes no more memory than this.
    static constexpr int BodyChunk = 16384;
    static constexpr int SocketBuffer = 65536;

    explicit THttpCli(QObject *Owner = nullptr);
    ~THttpCli() override;

    QString URL;
    // The reply's status line and header lines ("name: value"), as received.
    QStringList RcvdHeader;
    int StatusCode = 0;
    // Why the last request ended without a reply (empty when it had one).
    QString ErrorText;

    std::function<void()> OnStateChange;
    std::function<void()> OnHeaderEnd;
    std::function<void()> OnDocBegin;
    std::function<void(const char *Data, int Count)> OnDocData;
    std::function<void()> OnDocEnd;
    // Asked before each piece of the body: true while the receiver has no
    // room for more.
    std::function<bool()> HoldBody;
    // Set before GetASync: once the head is in, the body is read only by
    // ReadBody, not as it arrives.
    bool PollBody = false;

    THttpState State() const { return FState; }
    // Starts the request for URL; the events follow from the event loop.
    void GetASync();
    // Ends the request: state aborting, then not connected; no more events
    // of the reply.
    void Abort();
    // The receiver has room again: the held body goes on (from the event
    // loop, never inside the caller).
    void ResumeBody();
    // Whether body bytes wait for room (false again from ResumeBody on).
    bool Held() const { return FHeld; }
    // With PollBody: hands on the body bytes that have arrived (while the
    // receiver has room) and ends the request when the server has closed.
    // Without it, or before the head is in, nothing.
    void ReadBody();
    // The reply's content type: the first header line that names
    // "content-type", the text after it with one leading ":" dropped, trimmed.
    QString ContentType() const;

protected:
    // Appends one request line (without its end; an empty line closes the
    // request) to Out. The default writes every line as it is.
    virtual void WriteRequestLine(const QByteArray &Line, QByteArray &Out);
    // The host and port part of the Host line.
    QByteArray HostLine() const;
    // The reply as it comes; each fires its event when assigned. A handler
    // may end or start the request anew.
    virtual void TriggerStateChange();
    virtual void TriggerHeaderEnd();
    virtual void TriggerDocBegin();
    virtual void TriggerDocData(const char *Data, int Count);
    virtual void TriggerDocEnd();

private:
    void SetState(THttpState State);
    bool Start(const QUrl &Url);
    void SocketStateChanged();
    void Connected();
    void ReadyRead();
    void Disconnected();
    // Ends the request from within: document end when a body had begun,
    // then ready and not connected.
    void Finish(const QString &Error);
    void DropSocket();
    // Turns the socket's read notifications off: the body waits for ReadBody.
    void StartPolling();
    // One piece of the body to the receiver; false when a handler ended or
    // replaced the request.
    bool HandOn(const char *Data, int Count);

    THttpState FState = httpNotConnected;
    QUrl FUrl;
    QTcpSocket *FSocket = nullptr;
    std::unique_ptr<THttpReplyParser> FParser;
    bool FInBody = false;
    bool FHeld = false;
    // The server ended while the body was held: the end follows the last byte.
    bool FEndPending = false;
    int FRedirects = 0;
    // The body is read by ReadBody from the descriptor itself.
    bool FPolling = false;
    QByteArray FPiece;
};
