#pragma once
// The stream type probe: what a station URL delivers (a SHOUTcast or Icecast
// stream, a Windows Media stream or ASX playlist, an M3U playlist, or nothing
// usable), told from one or two requests by fixed header and body tests. It
// reads at most MaxBody bytes of a reply, so an endless stream cannot fill
// memory, and takes at most MaxEntries playlist entries of bounded length.

#include "streamer/core/HttpCli.h"

#include <QObject>
#include <QStringList>

#include <functional>

enum THttpStreamCheckTypeResult { stInvalid = 0, stUnknown = 1, stASX = 2, stShoutCast = 3, stIceCast = 4, stM3U = 5 };

// The request as a Windows Media server expects it: the GET line and a fixed
// block of lines, nothing else.
class THttpTestLiveASF : public THttpCli {
public:
    using THttpCli::THttpCli;

protected:
    void WriteRequestLine(const QByteArray &Line, QByteArray &Out) override;
};

class THttpStreamCheckType : public QObject {
public:
    static constexpr int MaxBody = 64 * 1024;
    static constexpr int MaxEntries = 1000;
    static constexpr int MaxEntryLength = THttpCli::MaxUrlLength;
    // The host of the public station directory, whose pages mark a SHOUTcast station.
    static constexpr const char *DirectoryHost = "shoutcast.com";

    explicit THttpStreamCheckType(QObject *Owner = nullptr);
    ~THttpStreamCheckType() override;

    THttpStreamCheckTypeResult StreamType = stInvalid;
    bool StreamRunning = false;
    QStringList StreamURLs;
    QStringList StreamURLTitles;

    std::function<void(THttpStreamCheckType *Sender)> OnLocating;
    std::function<void(THttpStreamCheckType *Sender)> OnConnecting;
    std::function<void(THttpStreamCheckType *Sender)> OnConnected;
    std::function<void(THttpStreamCheckType *Sender)> OnChecked;

    // Starts a check of URL; OnChecked follows once, from the event loop.
    void Check(const QString &URL);
    void Cancel();

    // The entries of an M3U playlist: "#EXTINF:…,title" lines each followed
    // by their URL; other lines, plain URL lines too, are passed over, and
    // entries beyond the limits are left out. stM3U with at least one entry,
    // else stUnknown with both lists empty.
    static THttpStreamCheckTypeResult ParseM3U(const QString &Body, QStringList &URLs, QStringList &Titles);
    // Whether a reply's content type says MP3 audio, which the SHOUTcast
    // source plays.
    static bool IsMp3ContentType(const QString &ContentType);

private:
    void Bind(THttpCli *Client);
    void DropClient();
    void HandleHeaderEnd();
    void HandleStateChange();
    void HandleDocData(const char *Data, int Count);
    void HandleDocEnd();
    // Runs Step after 100 ms unless another check has begun meanwhile.
    void Later(std::function<void()> Step);
    void Later(THttpStreamCheckTypeResult Result);
    void Result(THttpStreamCheckTypeResult Result);
    void Decide();
    void FinishUnknown();
    void FireChecked();

    THttpCli *FClient = nullptr;
    QString FHeader;
    QString FBody;
    bool FConnected = false;
    bool FDecided = false;
    bool FSecondAttempt = false;
    bool FBodyEnded = false;
    std::function<void(THttpStreamCheckType *)> FPendingChecked;
    quint64 FGeneration = 0;
};
