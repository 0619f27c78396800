#include "StreamerTestStreams.h"

#include "streamer/core/HttpShoutCastClient.h"

#include <QTest>

#include <gtest/gtest.h>

#include <random>

using namespace streamertest;

namespace {

// A client fed a reply without a server, noting what it reports.
struct Fed {
    THttpShoutCastClient Client;
    QList<QByteArray> Frames, Meta;
    explicit Fed(const QStringList &Header)
    {
        Client.RcvdHeader = Header;
        Client.OnFrameData = [this](const uint8_t *d, int n) { Frames << QByteArray(reinterpret_cast<const char *>(d), n); };
        Client.OnMetaData = [this](const uint8_t *d, int n) { Meta << QByteArray(reinterpret_cast<const char *>(d), n); };
        Client.ParseIcyHeader();
        Client.HandleDocBegin();
    }
    // Feeds Body in pieces of random sizes (1 to MaxPiece bytes).
    void Feed(const QByteArray &Body, int MaxPiece, unsigned Seed)
    {
        std::mt19937 rng(Seed);
        for (qsizetype at = 0; at < Body.size();) {
            const int n = int(std::min<qsizetype>(Body.size() - at, 1 + rng() % unsigned(MaxPiece)));
            Client.SplitIcyData(reinterpret_cast<const uint8_t *>(Body.constData() + at), n);
            at += n;
        }
    }
};

QStringList Header(int MetaInt)
{
    QStringList h = {"ICY 200 OK", "icy-name: Loopback Radio", "icy-br: 128", "Content-Type: audio/mpeg"};
    if (MetaInt)
        h << "icy-metaint: " + QString::number(MetaInt);
    return h;
}

} // namespace

TEST(HttpShoutCastClient, ReadsTheStationHeaders)
{
    Fed f(Header(8192));
    EXPECT_EQ(f.Client.Title, "Loopback Radio");
    EXPECT_EQ(f.Client.Bitrate, 128);
    EXPECT_EQ(f.Client.MetaInt, 8192);
    EXPECT_TRUE(f.Client.MP3Supported);

    Fed odd({"ICY 200 OK", "icy-metaint: many", "content-type:  audio/aacp", "icy-br:x"});
    EXPECT_EQ(odd.Client.MetaInt, 0) << "not a number: no metadata";
    EXPECT_EQ(odd.Client.Bitrate, 0);
    EXPECT_EQ(odd.Client.GetContentType(), "audio/aacp");
    EXPECT_FALSE(odd.Client.MP3Supported);
    EXPECT_EQ(odd.Client.GetHeaderValue("icy-name"), "");

    // The header's bytes (as the client keeps them, one character a byte):
    // UTF-8 from Icecast reads as UTF-8, Latin-1 from older servers stays.
    Fed utf8({"HTTP/1.0 200 OK", QString::fromLatin1("icy-name: L\xC3\xB6\xC3\xB6pback")});
    EXPECT_EQ(utf8.Client.Title, QString::fromUtf8("L\xC3\xB6\xC3\xB6pback"));
    Fed latin1({"ICY 200 OK", QString::fromLatin1("icy-name: Caf\xE9 Radio")});
    EXPECT_EQ(latin1.Client.Title, QString::fromUtf8("Caf\xC3\xA9 Radio"));
}

// Whatever the network's pieces, the frames delivered are the stream's own
// frames from the first on (three agreeing headers lock the scanner on, and
// their frames are delivered with the lock), and
// the metadata blocks come in order, empty blocks left out.
TEST(HttpShoutCastClient, CutsFramesAndTitlesOutOfAnyPieces)
{
    klstest::TempFolder tmp;
    const TMp3Stream s = MakeMp3(tmp, 3.0);
    ASSERT_GT(s.Frames.size(), 100u);
    for (int interval : {0, 1000, 8192}) {
        for (int piece : {1, 7, 1500, 70000}) {
            SCOPED_TRACE(QString("interval %1, pieces up to %2").arg(interval).arg(piece).toStdString());
            Fed f(Header(interval));
            f.Feed(interval ? Interleave(s.Bytes, interval) : s.Bytes, piece, unsigned(piece));
            // Audio reaches the scanner in whole blocks, and a frame is
            // delivered once a byte after it has reached it.
            const qsizetype scanned = interval ? s.Bytes.size() / interval * interval : s.Bytes.size();
            qsizetype whole = 0;
            for (size_t i = 0; i < s.Frames.size(); ++i)
                whole += s.Frames[i].Offset + s.Frames[i].Info.FrameLength < scanned;
            ASSERT_EQ(f.Frames.size(), whole);
            for (int i = 0; i < f.Frames.size(); ++i) {
                const auto &at = s.Frames[size_t(i)];
                ASSERT_EQ(f.Frames[i], s.Bytes.mid(at.Offset, at.Info.FrameLength)) << "frame " << i;
            }
            EXPECT_EQ(f.Client.Frequency, 44100);
            EXPECT_EQ(f.Client.Channels, 2);
            const int blocks = interval ? int(s.Bytes.size() / interval) : 0;
            QList<QByteArray> expected;
            for (int b = 1; b <= blocks; ++b)
                if (b % 3 != 0 && qsizetype(b) * interval < s.Bytes.size())
                    expected << "StreamTitle='" + TitleOfBlock(b) + "';StreamUrl='';";
            ASSERT_EQ(f.Meta.size(), expected.size());
            for (int i = 0; i < expected.size(); ++i)
                EXPECT_EQ(f.Meta[i].left(f.Meta[i].indexOf('\0')), expected[i]);
        }
    }
}

TEST(HttpShoutCastClient, ASecondHeaderOfAnotherFormatRestartsTheLockOn)
{
    klstest::TempFolder tmp;
    const TMp3Stream stereo = MakeMp3(tmp, 1.0, 44100, 2);
    const TMp3Stream mono = MakeMp3(tmp, 1.0, 32000, 1);
    ASSERT_GT(mono.Frames.size(), 10u);
    // One stereo frame, then the mono stream: the mono stream's first header
    // (the second found) disagrees with the stereo one. It is dropped, and
    // the header after it is the first of a new lock-on: the stereo frame
    // and the dropped header's frame are not delivered, every mono frame
    // from the second on is.
    const auto &f0 = stereo.Frames[1];
    QByteArray body = stereo.Bytes.mid(f0.Offset, f0.Info.FrameLength) + mono.Bytes;
    Fed f(Header(0));
    f.Feed(body, 100, 1);
    EXPECT_EQ(f.Client.Frequency, 32000);
    EXPECT_EQ(f.Client.Channels, 1);
    qsizetype whole = 0;
    for (size_t i = 1; i < mono.Frames.size(); ++i)
        whole += mono.Frames[i].Offset + mono.Frames[i].Info.FrameLength < mono.Bytes.size();
    ASSERT_EQ(f.Frames.size(), whole);
    for (int i = 0; i < f.Frames.size(); ++i) {
        const auto &at = mono.Frames[size_t(i + 1)];
        ASSERT_EQ(f.Frames[i], mono.Bytes.mid(at.Offset, at.Info.FrameLength)) << "frame " << i;
    }
}

TEST(HttpShoutCastClient, GarbageYieldsNothingAndHugeMetadataStaysInItsBlock)
{
    Fed f(Header(16));
    std::mt19937 rng(5);
    QByteArray garbage;
    for (int i = 0; i < 200000; ++i)
        garbage += char(rng() & 0x7F); // never a sync byte
    f.Feed(garbage, 4096, 2);
    EXPECT_TRUE(f.Frames.isEmpty());
    for (const QByteArray &m : f.Meta)
        EXPECT_LE(m.size(), THttpShoutCastClient::MaxMetaData);
    EXPECT_FALSE(f.Meta.isEmpty());
}

// Icecast 2 names no bit rate unless its source did: the frames tell it
// (lame made them at 128 kbit/s); a header's value stands. A burst that
// starts inside a frame may hold a sync pattern first (here one of a
// 32 kbit/s header, with no header where its frame would end): only a header
// confirmed by the next frame names the rate. Frames of varying rates give
// their mean.
TEST(HttpShoutCastClient, TakesTheBitRateFromTheFramesWithoutAHeader)
{
    klstest::TempFolder tmp;
    const TMp3Stream s = MakeMp3(tmp, 1.0);
    const QStringList icecastHead{"HTTP/1.0 200 OK", "Server: Icecast 2.4.4", "Content-Type: audio/mpeg",
                                  "icy-name:Ice Radio"};
    Fed icecast(icecastHead);
    EXPECT_EQ(icecast.Client.Bitrate, 0);
    icecast.Feed(s.Bytes, 1500, 3);
    ASSERT_FALSE(icecast.Frames.isEmpty());
    EXPECT_EQ(icecast.Client.Bitrate, 128);
    Fed stated({"ICY 200 OK", "icy-br: 96", "Content-Type: audio/mpeg"});
    stated.Feed(s.Bytes, 1500, 3);
    EXPECT_EQ(stated.Client.Bitrate, 96);

    Fed burst(icecastHead);
    const QByteArray falseSync = QByteArray("\xFF\xFB\x10\x00", 4) + QByteArray(300, '\x11');
    burst.Feed(falseSync + s.Bytes.mid(s.Frames[3].Offset + 50), 1500, 4);
    ASSERT_FALSE(burst.Frames.isEmpty());
    EXPECT_EQ(burst.Client.Bitrate, 128) << "not the false sync's 32";

    // lame's VBR: the mean of the frames' own rates, as the frame headers say.
    const QString wav = tmp.file("vbr.wav"), mp3 = tmp.file("vbr.mp3");
    ASSERT_TRUE(mp3tools::soxMusic(wav, 44100, 2, 3 * 44100) && mp3tools::lame({"-V", "4"}, wav, mp3));
    const QByteArray vbr = klstest::readAll(mp3);
    Fed variable(icecastHead);
    variable.Feed(vbr, 1500, 5);
    const std::vector<mp3tools::TFrameAt> frames = mp3tools::frames(vbr);
    ASSERT_EQ(size_t(variable.Frames.size()), frames.size() - 1) << "all but the last, which has no byte after it";
    int64_t kbits = 0;
    int least = 1000, most = 0;
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        kbits += frames[i].Info.Bitrate;
        least = std::min(least, frames[i].Info.Bitrate);
        most = std::max(most, frames[i].Info.Bitrate);
    }
    ASSERT_LT(least, most) << "the rate varies";
    EXPECT_EQ(variable.Client.Bitrate, std::lround(double(kbits) / double(frames.size() - 1)));
}

// From a loopback station that sends a few seconds and closes in the middle
// of an audio block: every whole frame of the stream comes out, also those
// of the block cut short, and every title before it. A caller that assigns
// the client's own reply events gets them (the body raw, as sent) without
// taking the parsing away.
TEST(HttpShoutCastClient, ACallersEventsLeaveTheParsingWholeToTheLastByte)
{
    klstest::TempFolder tmp;
    const TMp3Stream s = MakeMp3(tmp, 3.0);
    const int interval = 1000;
    ASSERT_NE(s.Bytes.size() % interval, 0) << "the stream ends inside a block";
    const QByteArray body = Interleave(s.Bytes, interval);
    klstest::HttpTestServer server;
    klstest::HttpRoute route{IcyHead(interval), body};
    route.CloseAfter = body.size();
    server.Route("/icy", route);
    for (const bool callerEvents : {false, true}) {
        SCOPED_TRACE(callerEvents ? "with the caller's events" : "without");
        THttpShoutCastClient client;
        QList<QByteArray> frames, meta;
        client.OnFrameData = [&](const uint8_t *d, int n) { frames << QByteArray(reinterpret_cast<const char *>(d), n); };
        client.OnMetaData = [&](const uint8_t *d, int n) { meta << QByteArray(reinterpret_cast<const char *>(d), n); };
        int headerEnds = 0, docBegins = 0, docEnds = 0;
        QByteArray raw;
        bool ended = false;
        if (callerEvents) {
            client.OnHeaderEnd = [&] { ++headerEnds; };
            client.OnDocBegin = [&] { ++docBegins; };
            client.OnDocData = [&](const char *d, int n) { raw.append(d, n); };
            client.OnDocEnd = [&] { ++docEnds; };
        }
        client.OnStateChange = [&] { ended = ended || client.State() == THttpCli::httpReady; };
        client.URL = server.Url("/icy");
        client.GetASync();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
        if (callerEvents) {
            EXPECT_EQ(headerEnds, 1);
            EXPECT_EQ(docBegins, 1);
            EXPECT_EQ(docEnds, 1);
            EXPECT_EQ(raw, body) << "the body as sent";
        }
        EXPECT_EQ(client.Title, "Loopback Radio");
        EXPECT_EQ(client.Bitrate, 128);
        qsizetype whole = 0;
        for (size_t i = 0; i < s.Frames.size(); ++i)
            whole += s.Frames[i].Offset + s.Frames[i].Info.FrameLength <= s.Bytes.size();
        ASSERT_EQ(frames.size(), whole) << "every whole frame, to the end";
        for (int i = 0; i < frames.size(); ++i) {
            const auto &at = s.Frames[size_t(i)];
            ASSERT_EQ(frames[i], s.Bytes.mid(at.Offset, at.Info.FrameLength)) << "frame " << i;
        }
        QList<QByteArray> titles;
        for (int b = 1; qsizetype(b) * interval < s.Bytes.size(); ++b)
            if (b % 3 != 0)
                titles << "StreamTitle='" + TitleOfBlock(b) + "';StreamUrl='';";
        ASSERT_EQ(meta.size(), titles.size());
        for (int i = 0; i < titles.size(); ++i)
            EXPECT_EQ(meta[i].left(meta[i].indexOf('\0')), titles[i]);
    }
}

// Debian's Icecast 2 fed by ffmpeg: a listener's burst starts inside a frame.
// The frames the client delivers are the audio as sent, one after the other
// from the first whole frame: mpg123 finds no frame in the audio before the
// first delivered, and decodes from the audio up to the last delivered
// frame's end exactly as many samples as from the delivered frames.
TEST(HttpShoutCastClient, DeliversAnIcecastStreamFromItsFirstWholeFrame)
{
    klstest::TempFolder tmp;
    const TMp3Stream s = MakeMp3(tmp, 20.0);
    klstest::IcecastServer ice;
    ASSERT_NO_FATAL_FAILURE(StartIcecastStations(ice, tmp, s));
    for (int connection = 0; connection < 3; ++connection) {
        SCOPED_TRACE(QString("connection %1").arg(connection).toStdString());
        THttpShoutCastClient client;
        QByteArray audio, delivered;
        int frames = 0;
        client.OnStreamData = [&](const uint8_t *d, int n) { audio.append(reinterpret_cast<const char *>(d), n); };
        client.OnFrameData = [&](const uint8_t *d, int n) {
            delivered.append(reinterpret_cast<const char *>(d), n);
            ++frames;
        };
        client.URL = ice.Url("/live");
        client.GetASync();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frames >= 60; }, 30000)) << ice.Log().toStdString();
        client.Abort();
        ASSERT_GT(client.MetaInt, 0) << "metadata was asked for";
        EXPECT_EQ(client.Bitrate, 128) << "named by no header: the frames'";

        const qsizetype start = audio.indexOf(delivered);
        ASSERT_GE(start, 0) << "the delivered frames are the audio as sent, nothing left out between them";
        ASSERT_LT(start, 4096) << "the burst's first whole frame lies within its first frame's length";
        const QString head = tmp.file("head.mp3"), sent = tmp.file("sent.mp3"), got = tmp.file("got.mp3");
        ASSERT_TRUE(klstest::writeAll(head, audio.left(start)));
        ASSERT_TRUE(klstest::writeAll(sent, audio.left(start + delivered.size())));
        ASSERT_TRUE(klstest::writeAll(got, delivered));
        EXPECT_TRUE(mp3tools::mpg123Decode(head).empty()) << "a whole frame before the first delivered";
        const std::vector<int16_t> all = mp3tools::mpg123Decode(sent), mine = mp3tools::mpg123Decode(got);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(mine.size(), all.size()) << "frames of the audio left out";
    }
}
