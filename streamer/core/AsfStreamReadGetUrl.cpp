/*
 * Downloads an ASX playlist and picks out its entries by plain text search, without a full XML
 * parser. Execute starts the HTTP client, whose callbacks gather the body in FBody; the end of the
 * document, or reaching the size limit, leads to ParsePlaylist and then OnResult. FDone keeps a
 * fetch from reporting twice, since both the state and the document callbacks can end it.
 */
#include "streamer/core/AsfStreamReadGetUrl.h"

#include "streamer/core/HttpCli.h"

namespace {

// Trimmed, with tabs and line ends as blanks, trimmed again.
QString CleanContent(QString Text)
{
    Text = Text.trimmed();
    for (QChar &c : Text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return Text.trimmed();
}

} // namespace

// Content runs to the first end tag, or to the end of the text when there is none. In <a
// x="1">hi</a>, searched for a from position 1, the attributes are x="1", the content is hi and
// Position becomes 15, the closing bracket, where the next search can begin.
void FindElement(const QString &Text, const QString &Name, int &Position, QString &Attributes, QString &Content)
{
    Attributes.clear();
    Content.clear();
    if (Position < 1)
        Position = 1;
    const qsizetype start = Text.indexOf('<' + Name, Position - 1, Qt::CaseInsensitive);
    if (start < 0) {
        Position = 0;
        return;
    }
    const qsizetype afterName = start + 1 + Name.size();
    qsizetype close = Text.indexOf('>', afterName);
    if (close < 0)
        close = Text.size();
    if (close > afterName && Text[close - 1] == '/') {
        Attributes = Text.mid(afterName, close - 1 - afterName).trimmed();
        Position = int(close) + 1; // the position after the "/" (1-based)
        return;
    }
    Attributes = Text.mid(afterName, close - afterName).trimmed();
    const qsizetype body = close + 1;
    const qsizetype end = Text.indexOf("</" + Name, body, Qt::CaseInsensitive);
    if (end < 0) {
        Content = CleanContent(Text.mid(body));
        Position = int(Text.size()) + 1;
        return;
    }
    Content = CleanContent(Text.mid(body, end - body));
    const qsizetype endClose = Text.indexOf('>', end);
    Position = endClose < 0 ? int(Text.size()) + 1 : int(endClose) + 1;
}

void FindFirstElement(const QString &Text, const QString &Name, QString &Attributes, QString &Content)
{
    int position = 1;
    FindElement(Text, Name, position, Attributes, Content);
}

QString GetElementText(const QString &Text, const QString &Name)
{
    QString attributes, content;
    FindFirstElement(Text, Name, attributes, content);
    return content;
}

// Names inside quotes are passed over: in title="href=1" href="a.mp3" a search for href gives
// a.mp3. A value whose closing quote is missing runs to the end of the text.
QString GetAttribute(const QString &Attributes, const QString &Name)
{
    bool quoted = false;
    for (qsizetype i = 0; i < Attributes.size(); ++i) {
        if (Attributes[i] == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted || Attributes.mid(i, Name.size()).compare(Name, Qt::CaseInsensitive) != 0)
            continue;
        QString rest = Attributes.mid(i + Name.size()).trimmed();
        if (!rest.startsWith('='))
            continue;
        rest = rest.mid(1).trimmed();
        if (!rest.startsWith('"'))
            continue;
        const qsizetype end = rest.indexOf('"', 1);
        return (end < 0 ? rest.mid(1) : rest.mid(1, end - 1)).trimmed();
    }
    return {};
}

TASXGetStreamUrl::TASXGetStreamUrl(QObject *Owner) : QObject(Owner) {}

TASXGetStreamUrl::~TASXGetStreamUrl()
{
    // Abort reports a state change, so both handlers are cleared first; otherwise the owner would
    // be called during destruction.
    OnResult = nullptr;
    if (FClient) {
        FClient->OnStateChange = nullptr;
        FClient->Abort();
    }
}

void TASXGetStreamUrl::Execute(const QString &Url)
{
    // The client is reused, and its state handler is removed so that aborting the old fetch does
    // not report a result for it.
    if (FClient) {
        FClient->OnStateChange = nullptr;
        FClient->Abort();
    } else {
        FClient = new THttpCli(this);
    }
    FClient->OnStateChange = [this] { HandleStateChange(); };
    FClient->OnDocData = [this](const char *Data, int Count) {
        // The sum never passes MaxBody, so the subtraction stays positive. Abort does not fire
        // OnDocEnd, hence the direct call to HandleDocEnd with the text gathered so far.
        FBody += QString::fromLatin1(Data, std::min<int>(Count, MaxBody - int(FBody.size())));
        if (FBody.size() >= MaxBody) {
            FClient->OnStateChange = nullptr;
            FClient->Abort();
            HandleDocEnd();
        }
    };
    FClient->OnDocEnd = [this] { HandleDocEnd(); };
    FClient->URL = Url;
    FBody.clear();
    FConnected = false;
    FDone = false;
    Error = ErrNoConnection;
    MainTitle.clear();
    MainAuthor.clear();
    MainCopyRight.clear();
    Title.clear();
    URL.clear();
    FClient->GetASync();
}

void TASXGetStreamUrl::Cancel()
{
    if (FClient)
        FClient->Abort();
}

void TASXGetStreamUrl::HandleStateChange()
{
    switch (FClient->State()) {
    case THttpCli::httpConnected:
        FConnected = true;
        break;
    case THttpCli::httpReady:
    case THttpCli::httpAborting:
        // After a body, OnDocEnd has already run and set FDone before httpReady arrives. What
        // remains is a fetch that ended without one, or an abort before any body bytes came.
        if (!FDone && !(FConnected && !FBody.isEmpty())) {
            FDone = true;
            Error = ErrNoConnection;
            if (OnResult)
                OnResult(this);
        }
        break;
    default:
        break;
    }
}

void TASXGetStreamUrl::HandleDocEnd()
{
    if (FDone)
        return;
    FDone = true;
    ParsePlaylist(FBody);
    if (OnResult)
        OnResult(this);
}

void TASXGetStreamUrl::ParsePlaylist(const QString &Body)
{
    Title.clear();
    URL.clear();
    const QString asx = GetElementText(Body, QStringLiteral("asx"));
    MainTitle = GetElementText(asx, QStringLiteral("title"));
    MainAuthor = GetElementText(asx, QStringLiteral("author"));
    MainCopyRight = GetElementText(asx, QStringLiteral("copyright"));
    int position = 1;
    while (!asx.isEmpty() && URL.size() < MaxEntries) {
        QString attributes, content;
        FindElement(asx, QStringLiteral("entry"), position, attributes, content);
        // FindElement clears the content when no entry is left. Stopping here matters, because it
        // also sets position to 0, which the next call would take as the start of the text.
        if (content.isEmpty())
            break;
        QString refAttributes, refContent;
        FindFirstElement(content, QStringLiteral("ref"), refAttributes, refContent);
        const QString href = GetAttribute(refAttributes, QStringLiteral("href"));
        // URL and Title grow together, so equal indexes belong to the same entry; an entry without
        // a usable address adds to neither.
        if (!href.isEmpty() && href.size() <= THttpCli::MaxUrlLength) {
            URL << href;
            Title << GetElementText(content, QStringLiteral("title"));
        }
    }
    Error = URL.isEmpty() ? ErrNoASX : ErrOk;
}
