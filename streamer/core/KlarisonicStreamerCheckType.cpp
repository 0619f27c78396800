/*
 * Requests a URL and judges it by the reply's header, then by the first part of its body. Check
 * binds handlers to an HTTP client; they schedule a verdict through Later, and Result or Decide
 * then drops the client and reports through FireChecked. A reply that fits no test is requested
 * once more with the request block of THttpTestLiveASF. FGeneration ties scheduled steps to their
 * check, and FClient is null once the verdict has been given.
 */
#include "streamer/core/KlarisonicStreamerCheckType.h"

#include <QTimer>

void THttpTestLiveASF::WriteRequestLine(const QByteArray &Line, QByteArray &Out)
{
    // A line that doesn't start with GET adds nothing to Out, so the fixed block goes out only
    // behind the GET line.
    if (Line.size() < 3 || !Line.startsWith("GET"))
        return;
    static const char *const Fixed[] = {
        "Accept: */*",
        "User-Agent: NSPlayer/9.0.0.3287",
        "X-Accept-Authentication: Negotiate, NTLM, Digest, Basic",
        "Pragma: version11-enabled=1",
        "Pragma: no-cache,rate=1.000,stream-time=0,stream-offset=0:0,packet-num=4294967295,max-duration=0",
        "Pragma: packet-pair-experiment=1",
        "Pragma: pipeline-experiment=1",
        "Supported: com.microsoft.wm.srvppair, com.microsoft.wm.sswitch, com.microsoft.wm.predstrm",
        "Pragma: xClientGUID={3300AD50-2C39-46c0-AE0A-4D0F1A1C7B6E}",
        "Accept-Language: de-DE, *;q=0.1",
    };
    Out += Line + "\r\n";
    for (const char *line : Fixed)
        Out += QByteArray(line) + "\r\n";
    Out += "\r\n";
}

bool THttpStreamCheckType::IsMp3ContentType(const QString &ContentType)
{
    // "audio/mpeg", also with parameters ("audio/mpeg; charset=…").
    return ContentType.section(QLatin1Char(';'), 0, 0).trimmed().compare(QLatin1String("audio/mpeg"),
                                                                          Qt::CaseInsensitive) == 0;
}

THttpStreamCheckType::THttpStreamCheckType(QObject *Owner) : QObject(Owner) {}

THttpStreamCheckType::~THttpStreamCheckType()
{
    // Without its callback, the check can't report to an owner that is just destroying this
    // object.
    FPendingChecked = nullptr;
    Cancel();
    DropClient();
}

void THttpStreamCheckType::Bind(THttpCli *Client)
{
    Client->OnHeaderEnd = [this] { HandleHeaderEnd(); };
    Client->OnStateChange = [this] { HandleStateChange(); };
    Client->OnDocData = [this](const char *Data, int Count) { HandleDocData(Data, Count); };
    Client->OnDocEnd = [this] { HandleDocEnd(); };
}

void THttpStreamCheckType::DropClient()
{
    if (!FClient)
        return;
    THttpCli *client = FClient;
    // FClient is emptied and the handlers are taken off before Abort, so nothing that Abort raises
    // can schedule another verdict.
    FClient = nullptr;
    client->OnStateChange = nullptr;
    client->OnHeaderEnd = nullptr;
    client->OnDocData = nullptr;
    client->OnDocEnd = nullptr;
    client->Abort();
    client->deleteLater();
}

void THttpStreamCheckType::Check(const QString &URL)
{
    // Whatever the former check left scheduled is void from here on.
    ++FGeneration;
    if (FClient) {
        // A step scheduled by a state change during Abort would already carry the new generation
        // and could end the new check as stInvalid. Bind puts the handler back.
        FClient->OnStateChange = nullptr;
        FClient->Abort();
    } else {
        FClient = new THttpCli(this);
    }
    Bind(FClient);
    FClient->URL = URL;
    FHeader.clear();
    FBody.clear();
    FConnected = false;
    FDecided = false;
    FBodyEnded = false;
    StreamType = stInvalid;
    StreamRunning = false;
    StreamURLs = {URL};
    StreamURLTitles = {URL};
    FSecondAttempt = false;
    // The callback is copied, so setting OnChecked during a check takes effect with the next one.
    FPendingChecked = OnChecked;
    FClient->GetASync();
}

void THttpStreamCheckType::Cancel()
{
    // The handlers stay bound, so an abort that the client reports before any body has come still
    // ends the check, as stInvalid.
    if (FClient)
        FClient->Abort();
}

void THttpStreamCheckType::Later(std::function<void()> Step)
{
    // Check raises FGeneration, so a step of an earlier check finds another number and does
    // nothing. The timer has this object as its context and dies with it.
    const quint64 generation = FGeneration;
    QTimer::singleShot(100, this, [this, generation, Step = std::move(Step)] {
        if (generation == FGeneration)
            Step();
    });
}

void THttpStreamCheckType::Later(THttpStreamCheckTypeResult Value)
{
    Later([this, Value] { Result(Value); });
}

void THttpStreamCheckType::HandleHeaderEnd()
{
    FHeader = FClient->RcvdHeader.join(QStringLiteral("\r\n"));
    const QString lower = FHeader.toLower();
    // The leading line break ties icy-br to the start of a line; ice-bitrate may stand anywhere,
    // even inside another header's value.
    if (lower.contains(QLatin1String("\nicy-br:"))) {
        StreamRunning = true;
        Later(lower.contains(QLatin1String("ice-bitrate")) ? stIceCast : stShoutCast);
    } else if (IsMp3ContentType(FClient->ContentType())) {
        // Icecast 2 sends no bit rate unless its source named one: an MP3
        // stream is known by its content type as well.
        StreamRunning = true;
        Later(stShoutCast);
    }
    if (dynamic_cast<THttpTestLiveASF *>(FClient) &&
        (lower.contains(QLatin1String("application/x-mms-framed")) ||
         lower.contains(QLatin1String("application/octet-stream")) || lower.contains(QLatin1String("client-id=")))) {
        StreamRunning = true;
        Later(stASX);
    }
}

void THttpStreamCheckType::HandleStateChange()
{
    switch (FClient->State()) {
    case THttpCli::httpDnsLookup:
        if (OnLocating)
            OnLocating(this);
        break;
    case THttpCli::httpDnsLookupDone:
        if (OnConnecting)
            OnConnecting(this);
        break;
    case THttpCli::httpConnected:
        FConnected = true;
        if (OnConnected)
            OnConnected(this);
        break;
    case THttpCli::httpReady:
    case THttpCli::httpAborting:
        // The request is over. A body received on an open connection is left to HandleDocEnd and
        // Decide; without one there is nothing to judge.
        if (!FDecided && !(FConnected && !FBody.isEmpty()))
            Later(stInvalid);
        break;
    default:
        break;
    }
}

void THttpStreamCheckType::HandleDocData(const char *Data, int Count)
{
    if (FBodyEnded)
        return;
    // Latin-1 gives one character per byte, so the size of FBody counts bytes. With 65000 held and
    // 1000 arriving, 536 are taken, which meets the limit of 65536 exactly.
    const int take = std::min<int>(Count, MaxBody - int(FBody.size()));
    FBody += QString::fromLatin1(Data, take);
    if (FBody.size() < MaxBody)
        return;
    // Enough to tell: a stream goes on without end, a playlist is far shorter.
    FClient->OnStateChange = nullptr;
    FClient->Abort();
    FClient->OnStateChange = [this] { HandleStateChange(); };
    HandleDocEnd();
}

void THttpStreamCheckType::HandleDocEnd()
{
    if (FBodyEnded)
        return;
    FBodyEnded = true;
    // Leading blanks must go, because Decide looks for "<asx" in the first four characters.
    FBody = FBody.trimmed();
    Later([this] { Decide(); });
}

void THttpStreamCheckType::Result(THttpStreamCheckTypeResult Value)
{
    switch (Value) {
    case stShoutCast:
    case stIceCast:
    case stASX:
        // The header has settled the type, so Decide skips the body tests.
        FDecided = true;
        StreamType = Value;
        Decide();
        break;
    case stInvalid:
        StreamType = stInvalid;
        DropClient();
        FireChecked();
        break;
    case stUnknown:
        FinishUnknown();
        break;
    default:
        break;
    }
}

void THttpStreamCheckType::Decide()
{
    // A step that comes after the verdict finds no client, and FireChecked has no callback left to
    // call.
    if (FClient) {
        if (!FDecided) {
            const QString lower = FBody.toLower();
            // The order matters: an M3U playlist that names the directory host counts as
            // stShoutCast.
            if (lower.left(4) == QLatin1String("<asx"))
                StreamType = stASX;
            else if (lower.contains(QLatin1String(DirectoryHost)))
                StreamType = stShoutCast;
            else if (lower.contains(QLatin1String("#extm3u")))
                StreamType = ParseM3U(FBody, StreamURLs, StreamURLTitles);
            else {
                Later(stUnknown);
                return;
            }
            FDecided = true;
        }
        DropClient();
    }
    FireChecked();
}

void THttpStreamCheckType::FinishUnknown()
{
    StreamType = stUnknown;
    if (!FPendingChecked || FSecondAttempt || !FClient) {
        DropClient();
        FireChecked();
        return;
    }
    const QString url = FClient->URL;
    DropClient();
    FClient = new THttpTestLiveASF(this);
    auto pending = FPendingChecked;
    // Check reuses the client just set, so the second request takes its form. It also resets the
    // callback and the attempt flag, so both are set again afterwards; without the flag, an
    // unknown reply would be requested over and over.
    Check(url);
    FPendingChecked = pending;
    FSecondAttempt = true;
}

void THttpStreamCheckType::FireChecked()
{
    // The member is emptied before the call, because the callback may start a new check whose own
    // callback must not be wiped.
    auto checked = std::move(FPendingChecked);
    FPendingChecked = nullptr;
    if (checked)
        checked(this);
}

THttpStreamCheckTypeResult THttpStreamCheckType::ParseM3U(const QString &Body, QStringList &URLs, QStringList &Titles)
{
    URLs.clear();
    Titles.clear();
    const QStringList lines = Body.split('\n');
    qsizetype i = 0;
    if (!lines.isEmpty() && lines[0].trimmed().toLower() == QLatin1String("#extm3u"))
        i = 1;
    const auto add = [&](const QString &Url, const QString &Title) {
        // URL and title are added together or not at all, which keeps the lists parallel. An
        // overlong URL is left out, while an overlong title is only cut.
        if (Url.isEmpty() || Url.size() > MaxEntryLength || URLs.size() >= MaxEntries)
            return;
        URLs << Url;
        Titles << Title.left(MaxEntryLength);
    };
    // Only a titled entry counts: the line after an "#EXTINF:" line with a
    // comma is its URL; every other line is passed over.
    for (; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.left(8).toLower() != QLatin1String("#extinf:"))
            continue;
        const qsizetype comma = line.indexOf(',');
        if (comma < 0 || i + 1 >= lines.size())
            continue;
        add(lines[i + 1].trimmed(), line.mid(comma + 1).trimmed());
        // The URL line is used up even when add refused it, so it can't be read as an entry line
        // itself.
        ++i;
    }
    return URLs.isEmpty() ? stUnknown : stM3U;
}
