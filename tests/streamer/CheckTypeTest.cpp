#include "StreamerTestStreams.h"

#include "streamer/core/KlarisonicStreamerCheckType.h"

#include "HttpTestServer.h"
#include "IcecastServer.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace streamertest;

namespace {

struct Outcome {
    THttpStreamCheckTypeResult Type = stInvalid;
    bool Running = false;
    QStringList URLs, Titles;
    int Checked = 0;
};

// Checks Url and waits for its one OnChecked (and a little longer, to see
// that no second one follows).
Outcome Probe(const QString &Url)
{
    THttpStreamCheckType probe;
    Outcome o;
    probe.OnChecked = [&](THttpStreamCheckType *p) {
        ++o.Checked;
        o.Type = p->StreamType;
        o.Running = p->StreamRunning;
        o.URLs = p->StreamURLs;
        o.Titles = p->StreamURLTitles;
    };
    probe.Check(Url);
    EXPECT_TRUE(QTest::qWaitFor([&] { return o.Checked > 0; }, 20000));
    QTest::qWait(250);
    EXPECT_EQ(o.Checked, 1);
    return o;
}

klstest::HttpRoute Reply(const QByteArray &Head, const QByteArray &Body, bool Endless = false)
{
    klstest::HttpRoute r{Head, Body};
    r.Repeat = Endless;
    return r;
}

} // namespace

TEST(StreamCheckType, TellsWhatAUrlDelivers)
{
    klstest::TempFolder tmp;
    const TMp3Stream s = MakeMp3(tmp, 1.0);
    klstest::HttpTestServer server;
    const QByteArray ok = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    const QString streamUrl = server.Url("/icy");
    struct Case {
        const char *Path;
        klstest::HttpRoute Route;
        THttpStreamCheckTypeResult Type;
        bool Running;
        QStringList URLs, Titles; // empty: the URL itself
        bool NoEntries = false;
    } cases[] = {
        {"/icy", Reply(IcyHead(8192), s.Bytes, true), stShoutCast, true, {}, {}},
        {"/ice", Reply(IcyHead(0, "ice-bitrate: 128\r\n"), s.Bytes, true), stIceCast, true, {}, {}},
        {"/asx", Reply(ok, "  <ASX version=\"3.0\"><entry><ref href=\"mms://x/y\"/></entry></ASX>"), stASX, false, {}, {}},
        {"/page", Reply(ok, "<html>Listen at http://www.shoutcast.com/ now</html>"), stShoutCast, false, {}, {}},
        {"/m3u",
         Reply(ok, "#EXTM3U\r\n#EXTINF:-1,First Station\r\n" + streamUrl.toLatin1() +
                       "\r\n#EXTINF:-1,Second\r\nhttp://127.0.0.1:9/b\r\n"),
         stM3U, false, {streamUrl, "http://127.0.0.1:9/b"}, {"First Station", "Second"}},
        // A playlist of bare URL lines is no playlist to the probe: without
        // the marker it asks again as a Windows Media client and ends unknown
        // with the URL itself; with the marker no #EXTINF entry names a URL.
        {"/plain", Reply(ok, "http://127.0.0.1:9/a\n\nhttp://127.0.0.1:9/b\n"), stUnknown, false, {}, {}},
        {"/plain-marked", Reply(ok, "#EXTM3U\r\nhttp://127.0.0.1:9/a\r\nhttp://127.0.0.1:9/b\r\n"), stUnknown, false,
         {}, {}, true},
        {"/mixed",
         Reply(ok, "#EXTM3U\nhttp://127.0.0.1:9/bare\n#EXTINF:-1,Named\n" + streamUrl.toLatin1() + "\n"), stM3U,
         false, {streamUrl}, {"Named"}},
        {"/empty-m3u", Reply(ok, "#EXTM3U\n#EXTINF:-1 no comma\nhttp://x/\n"), stUnknown, false, {}, {}, true},
        {"/other", Reply(ok, "nothing to see"), stUnknown, false, {}, {}},
        {"/mms", Reply("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n", "abc"), stASX, true, {}, {}},
        // An MP3 stream without a bit-rate header, as Icecast 2 answers when
        // its source names none: known by its content type at once.
        {"/endless", Reply("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n", s.Bytes, true), stShoutCast, true,
         {}, {}},
        {"/icecast2",
         Reply("HTTP/1.0 200 OK\r\nServer: Icecast 2.4.4\r\nConnection: Close\r\nContent-Type: Audio/MPEG\r\n"
               "Cache-Control: no-cache, no-store\r\nicy-name:Ice Radio\r\nicy-pub:0\r\nicy-metadata:1\r\n\r\n",
               s.Bytes, true),
         stShoutCast, true, {}, {}},
        // Icecast 2 whose source gave its bit rate: icy-br and ice-bitrate
        // inside ice-audio-info.
        {"/icecast2-br",
         Reply("HTTP/1.0 200 OK\r\nServer: Icecast 2.4.4\r\nContent-Type: audio/mpeg\r\nicy-br:128\r\n"
               "ice-audio-info: ice-bitrate=128;ice-samplerate=44100;ice-channels=2\r\nicy-name:Put Radio\r\n\r\n",
               s.Bytes, true),
         stIceCast, true, {}, {}},
        // Other audio the MP3 source cannot decode stays unknown.
        {"/ogg", Reply("HTTP/1.0 200 OK\r\nContent-Type: application/ogg\r\n\r\n", s.Bytes, true), stUnknown, false,
         {}, {}},
    };
    for (const Case &c : cases)
        server.Route(c.Path, c.Route);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path);
        const QString url = server.Url(c.Path);
        const Outcome o = Probe(url);
        EXPECT_EQ(o.Type, c.Type);
        EXPECT_EQ(o.Running, c.Running);
        if (c.NoEntries) {
            EXPECT_TRUE(o.URLs.isEmpty());
            EXPECT_TRUE(o.Titles.isEmpty());
        } else {
            EXPECT_EQ(o.URLs, c.URLs.isEmpty() ? QStringList{url} : c.URLs);
            EXPECT_EQ(o.Titles, c.Titles.isEmpty() ? QStringList{url} : c.Titles);
        }
    }
    // Two requests for what the first could not tell, the second as a
    // Windows Media client.
    int other = 0;
    for (const QByteArray &request : server.Requests()) {
        if (!request.startsWith("GET /other "))
            continue;
        ++other;
        EXPECT_EQ(request.contains("User-Agent: NSPlayer/9.0.0.3287\r\n"), other == 2);
    }
    EXPECT_EQ(other, 2);
}

// The Debian Icecast 2 server fed by ffmpeg names no bit rate: the stream
// is known by its MP3 content type. Fed by a source that names its bit rate,
// it sends icy-br and ice-bitrate (inside ice-audio-info): Icecast.
TEST(StreamCheckType, KnowsTheStreamsOfARealIcecastServer)
{
    klstest::TempFolder tmp;
    const TMp3Stream s = MakeMp3(tmp, 20.0);
    klstest::IcecastServer ice;
    ASSERT_NO_FATAL_FAILURE(StartIcecastStations(ice, tmp, s));
    // What the server sends, as far as the probe and the source read it.
    const QByteArray live = ice.ListenerHead("/live", true).toLower();
    EXPECT_FALSE(live.contains("icy-br")) << live.constData();
    EXPECT_TRUE(live.contains("content-type: audio/mpeg")) << live.constData();
    EXPECT_TRUE(live.contains("icy-name:ice radio")) << live.constData();
    EXPECT_TRUE(live.contains("icy-metaint:")) << live.constData();
    EXPECT_FALSE(ice.ListenerHead("/live", false).toLower().contains("icy-metaint")) << "only when asked for";
    const QByteArray br = ice.ListenerHead("/br", false).toLower();
    EXPECT_TRUE(br.contains("\r\nicy-br:128")) << br.constData();
    EXPECT_TRUE(br.contains("ice-bitrate=128")) << br.constData();

    struct Case {
        QByteArray Mount;
        THttpStreamCheckTypeResult Type;
    } cases[] = {{"/live", stShoutCast}, {"/br", stIceCast}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Mount.constData());
        const Outcome o = Probe(ice.Url(c.Mount));
        EXPECT_EQ(o.Type, c.Type);
        EXPECT_TRUE(o.Running);
        EXPECT_EQ(o.URLs, QStringList{ice.Url(c.Mount)});
    }
}

TEST(StreamCheckType, NoServerIsInvalid)
{
    for (const char *url : {"http://127.0.0.1:1/", "not a url", "file:///etc/passwd"}) {
        SCOPED_TRACE(url);
        const Outcome o = Probe(url);
        EXPECT_EQ(o.Type, stInvalid);
        EXPECT_FALSE(o.Running);
    }
}

TEST(StreamCheckType, ReadsM3UPlaylists)
{
    struct Case {
        const char *Name;
        QString Body;
        THttpStreamCheckTypeResult Type;
        QStringList URLs, Titles;
    } cases[] = {
        {"extended", "#EXTM3U\n#EXTINF:123, A , B \n  http://a/1  \n#EXTINF:-1,C\nhttp://c/\n", stM3U,
         {"http://a/1", "http://c/"}, {"A , B", "C"}},
        {"marker further down: read from the first line", "#EXTINF:-1,X\nhttp://x/\n#EXTM3U\n", stM3U, {"http://x/"}, {"X"}},
        {"an #EXTINF without a comma leaves its entry out", "#EXTM3U\n#EXTINF:-1 Y\nhttp://y/\n#EXTINF:-1,Z\nhttp://z/",
         stM3U, {"http://z/"}, {"Z"}},
        {"plain URLs are no entries", "http://p/1\r\nhttp://p/2\r\n", stUnknown, {}, {}},
        {"plain URLs after the marker are no entries", "#EXTM3U\r\nhttp://p/1\r\nhttp://p/2\r\n", stUnknown, {}, {}},
        {"only the line after an #EXTINF is its URL", "#EXTM3U\nhttp://p/1\n#EXTINF:-1,Q\nhttp://q/\nhttp://p/2\n",
         stM3U, {"http://q/"}, {"Q"}},
        {"an #EXTINF without a comma takes no line with it", "#EXTINF:-1 Y\n#EXTINF:-1,Z\nhttp://z/\n", stM3U,
         {"http://z/"}, {"Z"}},
        {"an empty line after an #EXTINF is its (empty) URL", "#EXTINF:-1,E\n\nhttp://e/\n", stUnknown, {}, {}},
        {"an #EXTINF on the last line", "#EXTM3U\n#EXTINF:-1,Last", stUnknown, {}, {}},
        {"nothing", "", stUnknown, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList urls = {"stale"}, titles = {"stale"};
        EXPECT_EQ(THttpStreamCheckType::ParseM3U(c.Body, urls, titles), c.Type);
        EXPECT_EQ(urls, c.URLs);
        EXPECT_EQ(titles, c.Titles);
    }
    // Bounded: entries beyond the limit and over-long URLs are left out.
    QString big = "#EXTM3U\n";
    big += "#EXTINF:-1,Long\nhttp://long/" + QString(5000, 'x') + "\n";
    for (int i = 0; i < 3000; ++i)
        big += QString("#EXTINF:-1,H%1\nhttp://h/%1\n").arg(i);
    QStringList urls, titles;
    EXPECT_EQ(THttpStreamCheckType::ParseM3U(big, urls, titles), stM3U);
    EXPECT_EQ(urls.size(), THttpStreamCheckType::MaxEntries);
    EXPECT_EQ(urls.first(), "http://h/0");
    EXPECT_EQ(titles.first(), "H0");
}
