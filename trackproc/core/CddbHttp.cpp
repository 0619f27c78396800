/*
 * Looks up audio discs on a CDDB server over HTTP. Query turns a disc's track offsets into a disc
 * id and a command and keeps the matches; Read fetches the record of one category and id. Both go
 * through Request, which lets one request run at a time, and RunRequest, which does the transfer
 * on a worker thread while the calling thread waits, calls OnWait and watches for cancel and
 * timeout. The reply is kept twice, trimmed for Query and with line ends intact for Read. Failures
 * go through Fail, which records the error and returns false.
 */
#include "trackproc/core/CddbHttp.h"

#include "platform/core/Clock.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

void TCDDBhttpInfo::Clear()
{
    DTitle.clear();
    Extd.clear();
    for (int i = 0; i < MaxTracks; ++i) {
        TTitle[i].clear();
        Comments[i].clear();
    }
}

namespace {

// Adds the decimal digits, so 183 gives 1 + 8 + 3 = 12. The sign is dropped and 0 gives 0.
int CddbDigitSum(int N)
{
    int sum = 0;
    for (N = N < 0 ? -N : N; N > 0; N /= 10)
        sum += N % 10;
    return sum;
}

QString CddbCut(const QString &Text)
{
    return Text.left(TCDDBhttpInfo::MaxText);
}

// Control characters of a line become blanks.
QString CddbBlanked(QString Line)
{
    // Tabs count as control characters here too, so the line keeps its length and only the
    // characters change.
    for (QChar &c : Line)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    return Line;
}

// The reply text: UTF-8 when it is valid UTF-8 (protocol level 6 and later),
// else Latin-1 as the older levels send it.
QString CddbDecodeReply(const QByteArray &Body)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily: the bytes are converted when the result becomes a QString, so
    // hasError says something only after this assignment. One bad sequence sends the whole reply
    // through Latin-1, never just a part of it.
    QString text = utf8.decode(Body);
    if (utf8.hasError())
        return QString::fromLatin1(Body);
    return text;
}

// Lines of a whole reply at LF (at CR when there is no LF), without CR and
// with control characters as blanks; the ends are kept.
QStringList CddbRawLines(const QByteArray &Body)
{
    const QString text = CddbDecodeReply(Body);
    const QChar split = text.contains(QLatin1Char('\n')) ? QLatin1Char('\n') : QLatin1Char('\r');
    QStringList lines = text.split(split);
    // A text that ends with the separator splits into one empty piece too many: "210 ok\n.\n"
    // gives three pieces for two lines. An empty body still gives one empty line, which ReplyCode
    // turns down.
    if (!lines.isEmpty() && lines.last().isEmpty() && text.endsWith(split))
        lines.removeLast();
    for (QString &line : lines) {
        // The CR must go before the blanking, which would otherwise turn it into a blank at the
        // end of each value.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = CddbBlanked(line);
    }
    return lines;
}

bool CddbIsTerminator(const QString &Line)
{
    return Line.trimmed() == QLatin1String(".");
}

// Worker-thread side of one request: the manager, the reply and what came.
struct TCddbTransfer {
    // Guards the fields below while the worker runs. Once the thread has been waited for,
    // RunRequest reads them without it.
    std::mutex Lock;
    std::condition_variable Changed;
    bool Done = false;
    // Stays set once the limit was passed, so data that arrives later is not added behind a gap.
    bool TooLarge = false;
    QByteArray Body;
    // Stays 0 when no HTTP answer came at all, for example when the connection failed.
    int HttpStatus = 0;
    QNetworkReply::NetworkError Error = QNetworkReply::NoError;
    QString ErrorString;
};

} // namespace

// Builds the id from the digit sums of the track starts in seconds, the playing time and the track
// count. Offsets are in frames, 75 to a second, and Offsets must hold Count entries. Without
// tracks the id is 0.
uint32_t CddbDiscId(int Count, const int *Offsets, int LeadOut)
{
    if (Count <= 0 || !Offsets)
        return 0;
    uint32_t n = 0;
    for (int i = 0; i < Count; ++i)
        n += uint32_t(CddbDigitSum(Offsets[i] / 75));
    // Whole seconds of both positions, as every FREEDB server and database
    // computes it; dividing their difference gives another id for some discs.
    const int t = LeadOut / 75 - Offsets[0] / 75;
    // The top byte is the digit sum modulo 255, the middle two the seconds, the lowest the count.
    // Offsets 150, 15000 and 30000 with lead-out 45000 start at 2, 200 and 400 s: the sum is 2 + 2
    // + 4 = 8, the time 600 - 2 = 598 (hex 256), the count 3, so the id is 08025603.
    return ((n % 255) << 24) | ((uint32_t(t) & 0xFFFF) << 8) | (uint32_t(Count) & 0xFF);
}

QString CddbDiscIdText(uint32_t Id)
{
    // Padded to eight digits, so id 1 becomes "00000001"; Read accepts ids of exactly this length.
    return QStringLiteral("%1").arg(Id, 8, 16, QLatin1Char('0')).toUpper();
}

// Takes the first number after "YEAR", or after "JAHR" when the former is missing, in any case of
// letters. "YEAR: 1998 ID3G: 17" is cut to "1998" and gives 1998. The text up to the next blank
// must be a plain number, so "1998/99" gives 0, as a missing year does.
int CddbYearOf(const TCDDBhttpInfo &Info)
{
    QString text = Info.Extd.toUpper();
    qsizetype at = text.indexOf(QLatin1String("YEAR"));
    if (at < 0)
        at = text.indexOf(QLatin1String("JAHR"));
    if (at < 0)
        return 0;
    text = text.mid(at + 4).trimmed();
    qsizetype first = 0;
    while (first < text.size() && !(text[first] >= QLatin1Char('0') && text[first] <= QLatin1Char('9')))
        ++first;
    text = text.mid(first);
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        text.truncate(blank);
    bool ok = false;
    const int year = text.toInt(&ok, 10);
    return ok ? year : 0;
}

TCDDBhttp::TCDDBhttp(QObject *Owner) : QObject(Owner), URL(DefaultURL()) {}

TCDDBhttp::~TCDDBhttp() = default;

QString TCDDBhttp::DefaultURL()
{
    return QStringLiteral("http://gnudb.gnudb.org/~cddb/cddb.cgi");
}

// The result is false in every case, so a caller can record the error and leave in one statement.
bool TCDDBhttp::Fail(TError Error, const QString &Text)
{
    FError = Error;
    FErrorText = Text;
    return false;
}

void TCDDBhttp::Cancel()
{
    // Only raises a flag that the wait loop in RunRequest looks at. Each request clears it at its
    // start, so a cancel made while none is running has no effect on the next one.
    FCancel = true;
}

QStringList TCDDBhttp::SplitReply(const QByteArray &Body)
{
    QStringList lines = CddbRawLines(Body);
    for (QString &line : lines)
        line = line.trimmed();
    return lines;
}

// Keeps the blanks at the line ends, which ParseReadReply needs to join split values correctly.
QStringList TCDDBhttp::SplitReplyRaw(const QByteArray &Body)
{
    return CddbRawLines(Body);
}

// The first word of the first line must be three digits starting with 1 to 5; otherwise the result
// is -1. "210 rock" gives 210, while "2100 rock" and an HTML page give -1.
int TCDDBhttp::ReplyCode(const QStringList &Lines)
{
    if (Lines.isEmpty())
        return -1;
    const QString first = Lines.first().trimmed();
    const qsizetype blank = first.indexOf(QLatin1Char(' '));
    const QString code = blank < 0 ? first : first.left(blank);
    static const QRegularExpression threeDigits(QStringLiteral("^[1-5][0-9][0-9]$"));
    if (!threeDigits.match(code).hasMatch())
        return -1;
    return code.toInt();
}

bool TCDDBhttp::ParseQueryReply(const QStringList &Lines, QStringList &Matches)
{
    Matches.clear();
    FStatusCode = ReplyCode(Lines);
    const int code = FStatusCode;
    if (code < 0)
        return Fail(errBadReply, QStringLiteral("The server's reply has no status line."));
    if (code < 200 || code > 299)
        return Fail(errServer, QStringLiteral("The server answered: %1").arg(Lines.first().trimmed().left(200)));
    // Code 200 carries its single match on the status line itself: "200 rock 08025603 A / B"
    // yields "rock 08025603 A / B". Other codes from 201 to 299 put their matches on the lines
    // below.
    if (code == 200) {
        const QString first = Lines.first().trimmed();
        const QString match = first.mid(first.indexOf(QLatin1Char(' ')) + 1).trimmed();
        if (first.indexOf(QLatin1Char(' ')) < 0 || match.isEmpty())
            return Fail(errBadReply, QStringLiteral("The server's match line is empty."));
        Matches.append(match);
        return true;
    }
    // A status line alone means that the server found nothing; this is a success with no matches,
    // not an error.
    if (Lines.size() == 1)
        return true;
    QStringList list;
    for (qsizetype i = 1; i < Lines.size(); ++i) {
        if (Lines[i].startsWith(QLatin1Char('.'))) {
            // The matches are handed over only at the closing dot, so a list that was cut off
            // leaves Matches empty.
            Matches = list;
            return true;
        }
        list.append(Lines[i].trimmed());
    }
    return Fail(errBadReply, QStringLiteral("The server's list of matches ends early."));
}

// Expects the raw lines. Record is filled only after the closing dot was seen; on failure it is
// left untouched.
bool TCDDBhttp::ParseReadReply(const QStringList &Lines, TCDDBhttpInfo &Record)
{
    FStatusCode = ReplyCode(Lines);
    const int code = FStatusCode;
    if (code < 0)
        return Fail(errBadReply, QStringLiteral("The server's reply has no status line."));
    if (code != 210)
        return Fail(errServer, QStringLiteral("The server answered: %1").arg(Lines.first().trimmed().left(200)));
    // Values are gathered whole before they are cut: the protocol splits a
    // long value over repeated keys, whose parts are joined as they came.
    QString dtitle, extd, ttitle[TCDDBhttpInfo::MaxTracks];
    QStringList comments;
    bool ended = false;
    for (qsizetype i = 1; i < Lines.size(); ++i) {
        const QString line = Lines[i];
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (CddbIsTerminator(trimmed)) {
            ended = true;
            break;
        }
        if (trimmed.startsWith(QLatin1Char('#'))) {
            // The limit is the size of Record.Comments, so the copy at the end cannot run past the
            // array. Further comment lines are dropped.
            if (comments.size() < TCDDBhttpInfo::MaxTracks)
                comments.append(CddbCut(trimmed.mid(1).trimmed()));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Only the first "=" separates key and value, so a title may hold one itself. Keys are
        // compared in capitals.
        const QString key = line.left(eq).trimmed().toUpper();
        // Joined parts are cut as they grow, so a server repeating a key
        // without end cannot make the record grow without end.
        const auto append = [&](QString &Value) {
            // The size is tested before a part is added, so a value may pass the limit by one
            // line's length; CddbCut brings it down to MaxText in the end.
            if (Value.size() <= 4 * TCDDBhttpInfo::MaxText)
                Value += line.mid(eq + 1);
        };
        if (key == QLatin1String("DTITLE")) {
            append(dtitle);
        } else if (key == QLatin1String("EXTD")) {
            append(extd);
        } else if (key.startsWith(QLatin1String("TTITLE"))) {
            const QString number = key.mid(6);
            // Allows 0 to 99 without leading zeros, so TTITLE7 is taken and TTITLE07 or TTITLE100
            // is skipped. The number is used as an array index right away, so the pattern and
            // MaxTracks must be changed together.
            static const QRegularExpression plain(QStringLiteral("^(0|[1-9][0-9]?)$"));
            if (plain.match(number).hasMatch())
                append(ttitle[number.toInt()]);
        }
    }
    if (!ended)
        return Fail(errBadReply, QStringLiteral("The server's disc record ends early."));
    // Trimming comes only after joining: "TTITLE0=Long " followed by "TTITLE0=name" gives "Long
    // name", while trimming each line first would give "Longname".
    Record.Clear();
    Record.DTitle = CddbCut(dtitle.trimmed());
    Record.Extd = CddbCut(extd.trimmed());
    for (int i = 0; i < TCDDBhttpInfo::MaxTracks; ++i)
        Record.TTitle[i] = CddbCut(ttitle[i].trimmed());
    for (qsizetype i = 0; i < comments.size(); ++i)
        Record.Comments[i] = comments[i];
    return true;
}

bool TCDDBhttp::Request(const QString &Command)
{
    // OnWait runs the caller's events: one of them may not start another.
    if (FBusy)
        return Fail(errBadArgument, QStringLiteral("A FREEDB request is running already."));
    FBusy = true;
    const bool ok = RunRequest(Command);
    FBusy = false;
    // A call refused from within OnWait has written its own error into the shared fields, so they
    // are cleared again when the outer request succeeds.
    if (ok) {
        FError = errNone;
        FErrorText.clear();
    }
    return ok;
}

bool TCDDBhttp::RunRequest(const QString &Command)
{
    FDocument.clear();
    FRawLines.clear();
    FError = errNone;
    FErrorText.clear();
    FStatusCode = 0;
    FCancel = false;

    QUrl url(URL.trimmed().isEmpty() ? DefaultURL() : URL.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return Fail(errBadArgument, QStringLiteral("The FREEDB address is not an http address: %1").arg(URL));
    // Encodes every part of the greeting by itself, as "+" separates the parts: a "+" within a
    // name goes out as %2B and does not split it. Command is put in as it is, so callers must pass
    // text fit for a query.
    const auto word = [](const QString &Text) { return QString::fromLatin1(QUrl::toPercentEncoding(Text.trimmed())); };
    const QString query = QStringLiteral("cmd=") + Command + QStringLiteral("&hello=") + word(UserName) + QLatin1Char('+')
                          + word(HostName) + QLatin1Char('+') + word(ClientName) + QLatin1Char('+')
                          + word(ClientVersion) + QStringLiteral("&proto=") + QString::number(ProtocolLevel);
    url.setQuery(query, QUrl::StrictMode);

    auto transfer = std::make_shared<TCddbTransfer>();
    QThread thread;
    thread.setObjectName(QStringLiteral("FREEDB request"));
    // Has no parent, since an object with one cannot be moved to another thread. Calls invoked on
    // it run on the worker, which is where the manager and the reply must be used.
    auto *context = new QObject;
    context->moveToThread(&thread);
    thread.start();
    QNetworkReply *reply = nullptr; // touched on the worker thread only
    const QString proxy = Proxy.trimmed();
    const int proxyPort = ProxyPort;
    // Queued to the worker, so this returns at once. The lambdas hold the local reply by
    // reference, so this function must not return before the context is deleted and the thread has
    // ended.
    QMetaObject::invokeMethod(context, [context, transfer, url, proxy, proxyPort, &reply] {
        auto *manager = new QNetworkAccessManager(context);
        // Set explicitly, so that with an empty Proxy no proxy of the application or system is
        // used.
        if (proxy.isEmpty())
            manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        else
            manager->setProxy(
                QNetworkProxy(QNetworkProxy::HttpProxy, proxy, quint16(std::clamp(proxyPort, 1, 65535))));
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Klarisonic"));
        reply = manager->get(request);
        QObject::connect(reply, &QNetworkReply::readyRead, context, [transfer, &reply] {
            const QByteArray data = reply->readAll();
            bool tooLarge = false;
            {
                std::lock_guard lock(transfer->Lock);
                // The sum is tested before the data is added, so Body never grows past
                // MaxReplyBytes.
                tooLarge = transfer->TooLarge || transfer->Body.size() + data.size() > MaxReplyBytes;
                if (tooLarge)
                    transfer->TooLarge = true;
                else
                    transfer->Body += data;
            }
            // Outside the lock: the abort reports the end at once.
            if (tooLarge)
                reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, context, [transfer, &reply] {
            // An aborted reply is closed already and has nothing left to read.
            const QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
            std::lock_guard lock(transfer->Lock);
            if (!transfer->TooLarge && transfer->Body.size() + rest.size() <= MaxReplyBytes)
                transfer->Body += rest;
            else
                transfer->TooLarge = true;
            transfer->HttpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            transfer->Error = reply->error();
            transfer->ErrorString = reply->errorString();
            transfer->Done = true;
            transfer->Changed.notify_all();
        });
    });

    // Timeout is in milliseconds and covers the whole request, not the pause between two pieces of
    // data. A negative value counts as 0.
    const qint64 deadline = kls::clock().now() + std::max(0, Timeout);
    bool aborted = false;
    TError abortReason = errNone;
    for (;;) {
        {
            std::unique_lock lock(transfer->Lock);
            // The short wait sets the pace of OnWait and of the checks for cancel and timeout. The
            // lock is released before OnWait, so the worker can store data while the caller's code
            // runs.
            transfer->Changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return transfer->Done; });
            if (transfer->Done)
                break;
        }
        if (OnWait)
            OnWait();
        // The abort is sent once and the loop goes on: the abort makes the reply finish, which
        // sets Done and ends the wait. The first reason is kept, and a cancel goes before a
        // timeout seen in the same round.
        if (!aborted && (FCancel || kls::clock().now() >= deadline)) {
            aborted = true;
            abortReason = FCancel ? errCancelled : errTimeout;
            QMetaObject::invokeMethod(context, [&reply] {
                if (reply)
                    reply->abort();
            });
        }
    }
    // The context must be deleted on its own thread and while that thread's event loop still runs,
    // so this comes before quit. Blocking makes sure that the manager and its handlers are gone
    // first.
    QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();

    // The order of these tests matters: an abort also leaves a network error, and so does an HTTP
    // status such as 404, so the more exact reason is looked at before the general one.
    if (abortReason == errCancelled)
        return Fail(errCancelled, QStringLiteral("The request was cancelled."));
    if (abortReason == errTimeout)
        return Fail(errTimeout, QStringLiteral("The server sent no complete reply within %1 seconds.")
                                    .arg(QString::number(Timeout / 1000.0, 'g', 3)));
    if (transfer->TooLarge)
        return Fail(errTooLarge, QStringLiteral("The server's reply is longer than %1 bytes.").arg(MaxReplyBytes));
    if (transfer->HttpStatus != 0 && (transfer->HttpStatus < 200 || transfer->HttpStatus > 299))
        return Fail(errServer, QStringLiteral("The server answered HTTP %1.").arg(transfer->HttpStatus));
    if (transfer->Error != QNetworkReply::NoError)
        return Fail(errNetwork, QStringLiteral("The request failed: %1").arg(transfer->ErrorString));
    FDocument = SplitReply(transfer->Body);
    FRawLines = CddbRawLines(transfer->Body);
    return true;
}

bool TCDDBhttp::Query(int Count, const int *Offsets, int LeadOut, bool IgnoreDiscID)
{
    // Emptied first, so a query that fails does not leave the matches of an earlier disc.
    FItems.clear();
    if (Count < 1 || Count > MaxTracks || !Offsets)
        return Fail(errBadArgument, QStringLiteral("A disc has 1 to %1 tracks.").arg(MaxTracks));
    // Offsets must not be negative, must not fall and must lie below the lead-out; two equal
    // neighbours are accepted.
    for (int i = 0; i < Count; ++i)
        if (Offsets[i] < 0 || (i > 0 && Offsets[i] < Offsets[i - 1]) || Offsets[i] >= LeadOut)
            return Fail(errBadArgument, QStringLiteral("The table of contents is not in order."));
    // With IgnoreDiscID the fixed id 1 is sent in place of the computed one; the offsets and the
    // length still go out.
    const uint32_t id = IgnoreDiscID ? 1 : CddbDiscId(Count, Offsets, LeadOut);
    QString command = QStringLiteral("cddb+query+") + CddbDiscIdText(id) + QLatin1Char('+') + QString::number(Count);
    for (int i = 0; i < Count; ++i)
        command += QLatin1Char('+') + QString::number(Offsets[i]);
    // The length sent is the lead-out in whole seconds, without taking off the first track's start
    // as the id does. The disc with id 08025603 above gives
    // "cddb+query+08025603+3+150+15000+30000+600".
    command += QLatin1Char('+') + QString::number(LeadOut / 75);
    if (!Request(command))
        return false;
    QStringList matches;
    if (!ParseQueryReply(FDocument, matches))
        return false;
    FItems = matches;
    return true;
}

bool TCDDBhttp::Read(const QString &Category, const QString &DiscId)
{
    // Both come from a server's reply and go into the next request's address.
    static const QRegularExpression categoryShape(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    // Only these characters get into the command, so neither value can add a further parameter or
    // word to it.
    static const QRegularExpression idShape(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    const QString category = Category.trimmed(), id = DiscId.trimmed();
    // Whatever this read brings, the record held before is another disc's.
    FInfo = TCDDBhttpInfo();
    if (!categoryShape.match(category).hasMatch() || !idShape.match(id).hasMatch())
        return Fail(errBadArgument, QStringLiteral("Not a FREEDB category and disc id: %1 %2")
                                        .arg(Category.left(40), DiscId.left(40)));
    if (!Request(QStringLiteral("cddb+read+") + category + QLatin1Char('+') + id))
        return false;
    // Parsed into a local record, so FInfo stays empty unless the whole record was read.
    TCDDBhttpInfo record;
    if (!ParseReadReply(FRawLines, record))
        return false;
    FInfo = record;
    return true;
}
