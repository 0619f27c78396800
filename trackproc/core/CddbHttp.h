#pragma once
// The FREEDB client: the CDDB disc id of a table of contents, and the
// commands "cddb query" and "cddb read" sent as HTTP GET requests to a
// server's cddb.cgi address, their text replies turned into a list of
// matches and a disc record.
//
// Query and Read block their caller until the whole reply is in, the server
// gives up or Timeout passes; the request itself runs on a worker thread with
// its own event loop, so no event loop runs here. While it waits, OnWait is
// called every few milliseconds on the caller's thread: a window keeps itself
// painted there and may call Cancel.
//
// A server's reply is outside input: it is read whole (at most
// MaxReplyBytes), lines split across network reads are joined, values split
// over repeated keys are joined, and a reply with an error code, no status
// line or a cut-off body is a failure with ErrorText saying why; the matches
// and the disc record held from before are then left as they were.

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

// One disc record: texts of at most MaxText characters each.
class TCDDBhttpInfo {
public:
    static constexpr int MaxText = 99;
    static constexpr int MaxTracks = 100;

    QString DTitle;
    QString Extd;
    QString TTitle[MaxTracks];
    QString Comments[MaxTracks];

    void Clear();
};

// The disc id: digit sums of the track starts in seconds, the playing time
// in seconds from the first track's start to the lead-out, the track count.
// Offsets are frame positions (1/75 s) counting the 150-frame lead-in.
uint32_t CddbDiscId(int Count, const int *Offsets, int LeadOut);
// The id as the protocol and the local database write it: 8 upper-case hex
// digits.
QString CddbDiscIdText(uint32_t Id);
// The year named after "YEAR" (or "JAHR") in the record's Extd text; 0 when
// there is none or it is not a plain number.
int CddbYearOf(const TCDDBhttpInfo &Info);

class TCDDBhttp : public QObject {
public:
    // A reply may not be longer than this.
    static constexpr int MaxReplyBytes = 1 << 20;
    static constexpr int MaxTracks = 99;

    enum TError { errNone, errBadArgument, errNetwork, errTimeout, errCancelled, errTooLarge, errBadReply, errServer };

    explicit TCDDBhttp(QObject *Owner = nullptr);
    ~TCDDBhttp() override;

    QString URL;
    QString Proxy;
    int ProxyPort = 80;
    QString UserName = QStringLiteral("user");
    QString HostName = QStringLiteral("localhost");
    QString ClientName = QStringLiteral("cda");
    QString ClientVersion = QStringLiteral("1.0");
    int ProtocolLevel = 1;
    int Timeout = 30000;

    // Called on the caller's thread while a request waits.
    std::function<void()> OnWait;

    // The server address used when none is set.
    static QString DefaultURL();

    const QStringList &Items() const { return FItems; }
    const QStringList &Document() const { return FDocument; }
    const TCDDBhttpInfo &Info() const { return FInfo; }
    // The record is also filled by the CD import window from the local
    // database.
    TCDDBhttpInfo &Info() { return FInfo; }

    // Why the last Query or Read failed (errNone after success), with a text
    // for the user; the status code of the last reply (0 without one).
    TError LastError() const { return FError; }
    const QString &ErrorText() const { return FErrorText; }
    int StatusCode() const { return FStatusCode; }

    uint32_t DiscId(int Count, const int *Offsets, int LeadOut) const { return CddbDiscId(Count, Offsets, LeadOut); }

    // "cddb query": true when the server answered with a 2xx code; Items then
    // holds the matches (none for 202). On failure Items is empty.
    bool Query(int Count, const int *Offsets, int LeadOut, bool IgnoreDiscID);
    // "cddb read" of one match (the first two words of an Items line): true
    // when the server sent the disc (code 210); Info then holds it. On
    // failure Info is as it was.
    bool Read(const QString &Category, const QString &DiscId);
    // Ends the running request at once; may be called from OnWait or from
    // another thread.
    void Cancel();

    // Reply parsing, also for the fuzzing harness: the Document lines of a
    // whole reply body (trimmed), the same lines with their ends kept (for
    // values split over repeated keys), and the matches or the record read
    // from them. The parsers return false, with LastError and ErrorText set,
    // when the reply is not a usable answer; Record is then unchanged.
    static QStringList SplitReply(const QByteArray &Body);
    static QStringList SplitReplyRaw(const QByteArray &Body);
    bool ParseQueryReply(const QStringList &Lines, QStringList &Matches);
    bool ParseReadReply(const QStringList &Lines, TCDDBhttpInfo &Record);

private:
    bool Request(const QString &Command);
    bool RunRequest(const QString &Command);
    bool Fail(TError Error, const QString &Text);
    // The status code of a reply's first line, or -1.
    static int ReplyCode(const QStringList &Lines);

    QStringList FItems;
    QStringList FDocument;
    QStringList FRawLines;
    TCDDBhttpInfo FInfo;
    TError FError = errNone;
    QString FErrorText;
    int FStatusCode = 0;
    std::atomic<bool> FCancel{false};
    bool FBusy = false;
};
