#pragma once
// Fetches an audio stream over HTTP or HTTPS into files, for the HTTP stream
// loader, which reads them while they grow: the data file gets the audio
// bytes as they arrive; the size file, when the server says how many there
// will be, that number on its first line; the finish file is made once the
// whole stream has arrived. An error ends the fetch without the finish file.
//
// Redirects are followed a few times; a reply that is not audio, a head
// that never ends, a server that stalls or closes early, or an address that
// is not http or https ends it with an error that says why. The three files
// must not exist yet: they are made new, never opened where they already are.

#include "platform/net/HttpReply.h"

#include <QFile>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>

class QTcpSocket;

// True for an absolute http or https address with a host, as strictly
// parsed; the address a stream may be fetched from.
bool IsStreamUrl(const QUrl &Url);

class THttpStreamReader : public QObject {
public:
    static constexpr int MaxRedirects = 5;
    // Without a byte from the server for this long, the fetch ends.
    static constexpr int DefaultTimeoutMs = 30000;

    struct TFiles {
        QString Data;
        QString Finish;
        QString Size;
    };

    explicit THttpStreamReader(QObject *Parent = nullptr);
    ~THttpStreamReader() override;

    void SetTimeout(int Milliseconds) { FTimeoutMs = Milliseconds; }
    // Called once when the fetch ends: Finished, or not with the reason.
    std::function<void(bool Finished, const QString &Error)> OnDone;

    // Creates the data file and connects; false (with the reason) when the
    // address or the file cannot be used, and nothing is started then.
    bool Start(const QUrl &Url, const TFiles &Files, QString &Error);

private:
    void Connect(const QUrl &Url);
    void SendRequest();
    void ReadReply();
    // The head is complete: follow, refuse or begin the body.
    bool TakeHead(const char *Rest, int64_t RestSize);
    bool TakeBody(const char *Data, int64_t Size);
    void Closed();
    void DropSocket();
    void Done(bool Finished, const QString &Error);
    // Writes Text into a new file Name (made under a temporary name first, so
    // a reader never sees it half written).
    bool WriteNewFile(const QString &Name, const QByteArray &Text);

    QUrl FUrl;
    TFiles FFiles;
    QFile FData;
    QTcpSocket *FSocket = nullptr; // freed later: it may be replaced inside its own signal
    QTimer FTimer;
    int FTimeoutMs = DefaultTimeoutMs;
    int FRedirects = 0;
    bool FInBody = false;
    bool FDone = false;
    THttpReplyParser FParser;
    THttpBodyDecoder FBody;
};
