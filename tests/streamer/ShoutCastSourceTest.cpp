#include "StreamerTestStreams.h"

#include "streamer/core/KlarisonicStreamerShoutCast.h"

#include "platform/core/Clock.h"

#include "HttpTestServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace streamertest;

namespace {

constexpr int Spf = 1152;

// A source on the virtual clock, its states noted in order.
struct Rig {
    kls::VirtualClock Clock;
    kls::ScopedClock UseClock{Clock};
    klstest::HttpTestServer Server;
    QList<int> States; // outlives the source, which reports its close
    TKlarisonicStreamerShoutCast Source;
    Rig()
    {
        Source.OnStateChange = [this](TKlarisonicStreamer *s) { States << s->State(); };
    }
    // Waits (on the event loop, not the clock) until Done; a source that
    // receives on the tick is given one while it waits.
    bool Wait(const std::function<bool()> &Done, int Ms = 20000)
    {
        return QTest::qWaitFor(
            [&] {
                Source.Receive();
                return Done();
            },
            Ms);
    }
    // Until Frames MP3 frames arrived.
    bool WaitReceived(int64_t Frames, int Ms = 20000)
    {
        return Wait([&] { return Source.ReceivedFrames() >= Frames * Spf; }, Ms);
    }
};

// Frames of the stream from the first (the lock-on's frames are delivered too) that lie whole
// before audio byte Limit, with the byte after them before it too.
int64_t FramesBefore(const TMp3Stream &S, qsizetype Limit)
{
    int64_t n = 0;
    for (size_t i = 0; i < S.Frames.size(); ++i)
        n += S.Frames[i].Offset + S.Frames[i].Info.FrameLength < Limit;
    return n;
}

// Serves S at Path with a title block every Interval bytes and opens the
// source on it; the frames that will arrive. A reply that ends brings every
// whole one, those of its last block too, cut short as it is; one that
// stays open after the body (Ends false) those of its whole blocks.
int64_t OpenIcy(Rig &R, const TMp3Stream &S, const char *Path, int Interval, bool Ends = true)
{
    klstest::HttpRoute route{IcyHead(Interval), Interleave(S.Bytes, Interval)};
    if (!Ends)
        route.StallAfter = route.Body.size();
    R.Server.Route(Path, route);
    R.Source.Open(R.Server.Url(Path), false);
    return Ends ? FramesBefore(S, S.Bytes.size() + 1) : FramesBefore(S, S.Bytes.size() / Interval * Interval);
}

// mpg123's decoding of S from its first frame, the first the source delivers
// (lame's info frame decodes as a silent frame, as in the source).
std::vector<int16_t> Mpg123FromFirstFrame(klstest::TempFolder &Tmp, const TMp3Stream &S)
{
    QFile tail(Tmp.file("tail.mp3"));
    if (!tail.open(QIODevice::WriteOnly))
        return {};
    tail.write(S.Bytes.mid(S.Frames[0].Offset));
    tail.close();
    return mp3tools::mpg123Decode(tail.fileName());
}

} // namespace

TEST(ShoutCastSource, NeverOpenedHasTheDefaults)
{
    TKlarisonicStreamerShoutCast s;
    EXPECT_EQ(s.State(), ssOffline);
    EXPECT_EQ(s.GetChannels(), 2);
    EXPECT_EQ(s.GetFrequency(), 44100);
    EXPECT_EQ(s.GetBitrate(), 0);
    EXPECT_EQ(s.GetBufferPercent(), 0);
    EXPECT_FALSE(s.GetMP3Supported());
    EXPECT_EQ(s.StreamTypeName, "SHOUTcast");
    s.SetICEcast(true);
    EXPECT_EQ(s.StreamTypeName, "ICEcast");
    int16_t pcm[4608];
    uint8_t raw[4096];
    EXPECT_EQ(s.ReadPCM(pcm, 4608), 0);
    EXPECT_EQ(s.ReadRaw(raw, 4096), 0);
}

// The decoded audio is mpg123's decoding of the same frames, sample for
// sample; it is released no faster than real time, one frame per read; each
// title appears exactly when the audio before its metadata block has been
// played.
TEST(ShoutCastSource, PlaysLikeMpg123WithTitlesInStep)
{
    klstest::TempFolder tmp;
    const TMp3Stream s = MakeMp3(tmp, 13.0);
    const int interval = 4000;
    Rig r;
    const int64_t arriving = OpenIcy(r, s, "/live", interval, false);
    ASSERT_TRUE(r.WaitReceived(arriving));
    EXPECT_EQ(r.Source.State(), ssStopBuffering);
    ASSERT_GE(r.States.size(), 3);
    EXPECT_TRUE(r.States.contains(ssStartBuffering));
    EXPECT_TRUE(r.States.contains(ssStopBuffering));
    EXPECT_EQ(r.Source.GetBitrate(), 128);
    QString station;
    r.Source.GetTitle(station);
    EXPECT_EQ(station, "Loopback Radio");
    EXPECT_TRUE(r.Source.GetMP3Supported());
    const auto request = r.Server.Requests().value(0);
    EXPECT_EQ(request, "GET /live HTTP/1.0\r\nAccept: */*\r\nIcy-MetaData:1\r\n\r\n");

    std::vector<int16_t> ours;
    std::vector<int16_t> pcm(4608);
    int64_t frames = 0, elapsed = 0;
    QString title;
    int titles = 0;
    for (int tick = 0; tick < 5000 && r.Source.State() != ssStartBuffering; ++tick) {
        r.Clock.advance(10);
        elapsed += 10;
        const int n = r.Source.ReadPCM(pcm.data(), 4608);
        ASSERT_TRUE(n == 0 || n == Spf * 2) << "one frame per read";
        if (n > 0) {
            ours.insert(ours.end(), pcm.begin(), pcm.begin() + n);
            ++frames;
            EXPECT_LE(frames * Spf, 44100 * elapsed / 1000 + Spf) << "ahead of real time";
        }
        if (r.Source.StreamTitle != title) {
            title = r.Source.StreamTitle;
            ++titles;
            const int block = title.mid(5).toInt();
            EXPECT_EQ(frames, FramesBefore(s, qsizetype(block) * interval)) << title.toStdString();
        }
    }
    EXPECT_EQ(r.Source.State(), ssStartBuffering) << "below one second the buffering starts again";
    EXPECT_GT(titles, 20);
    // What was left unplayed: less than one second and at least none.
    const int64_t left = arriving - frames;
    EXPECT_LT(left * Spf, 44100);
    EXPECT_GE(left, 0);

    const std::vector<int16_t> ref = Mpg123FromFirstFrame(tmp, s);
    ASSERT_GE(ref.size(), ours.size());
    ASSERT_GT(ours.size(), size_t(44100 * 2 * 10));
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), ref.begin())) << "decoded audio differs from mpg123's";
}

// The audio held beyond what was played, decoded ahead for the link to the
// main program at the end of a recording: what playback then delivers for
// the same frames, sample for sample (mpg123's decoding), and playback goes
// on undisturbed.
TEST(ShoutCastSource, DecodesWhatItHoldsAheadAsPlaybackWill)
{
    klstest::TempFolder tmp;
    const TMp3Stream s = MakeMp3(tmp, 13.0);
    const std::vector<int16_t> ref = Mpg123FromFirstFrame(tmp, s);
    for (int playedBefore : {0, 1, 100}) {
        SCOPED_TRACE(playedBefore);
        Rig r;
        const int64_t arriving = OpenIcy(r, s, "/live", 4000);
        ASSERT_TRUE(r.WaitReceived(arriving));
        std::vector<int16_t> ours, pcm(4608);
        while (int64_t(ours.size()) < int64_t(playedBefore) * Spf * 2) {
            r.Clock.advance(10);
            const int n = r.Source.ReadPCM(pcm.data(), 4608);
            ours.insert(ours.end(), pcm.begin(), pcm.begin() + n);
        }
        std::vector<int16_t> ahead;
        const int decoded = r.Source.DecodeAhead(ahead);
        EXPECT_EQ(decoded, int(ahead.size()));
        EXPECT_EQ(int64_t(ahead.size()), (arriving - playedBefore) * Spf * 2) << "every frame held";
        EXPECT_EQ(r.Source.PlayedFrames(), int64_t(playedBefore) * Spf) << "nothing taken from playback";
        for (int tick = 0; tick < 5000 && r.Source.State() != ssStartBuffering; ++tick) {
            r.Clock.advance(10);
            const int n = r.Source.ReadPCM(pcm.data(), 4608);
            ours.insert(ours.end(), pcm.begin(), pcm.begin() + n);
        }
        const size_t from = size_t(playedBefore) * Spf * 2;
        ASSERT_GT(ours.size(), from + 44100 * 2 * 5);
        ASSERT_GE(ref.size(), from + ahead.size());
        EXPECT_TRUE(std::equal(ours.begin() + qsizetype(from), ours.end(), ahead.begin()))
            << "decoded ahead as playback decodes";
        EXPECT_TRUE(std::equal(ahead.begin(), ahead.end(), ref.begin() + qsizetype(from)))
            << "decoded ahead as mpg123 decodes";
    }
}

// A server that sends a minute of audio at once, far more than the decode
// FIFO holds, while playback has not begun: the server is held back instead
// of frames being dropped, and every frame plays once, in order, as mpg123
// decodes them. Reading goes on only when playback frees a slot, so the wait
// is on the source's state, never on how fast the machine is.
// Also when the stream is received on the player's tick.
TEST(ShoutCastSource, AServerFasterThanPlaybackIsHeldBackNotDropped)
{
    klstest::TempFolder tmp;
    const TMp3Stream s = MakeMp3(tmp, 60.0);
    const std::vector<int16_t> ref = Mpg123FromFirstFrame(tmp, s);
    for (const bool onTick : {false, true}) {
        SCOPED_TRACE(onTick ? "received on the tick" : "received as it arrives");
        Rig r;
        r.Source.ReceiveOnTick = onTick;
        const int64_t arriving = OpenIcy(r, s, "/fast", 8192);
        ASSERT_GT(arriving, 2 * TKlarisonicStreamerShoutCast::DecodeSlots);
        ASSERT_TRUE(r.Wait([&] { return r.Source.ServerHeld(); }));
        EXPECT_EQ(r.Source.DroppedSlots(), 0);
        EXPECT_LT(r.Source.ReceivedFrames(), arriving * Spf) << "the server waits";

        std::vector<int16_t> ours;
        std::vector<int16_t> pcm(4608);
        for (int tick = 0; tick < 20000 && r.Source.State() != ssStartBuffering; ++tick) {
            r.Clock.advance(10);
            const int n = r.Source.ReadPCM(pcm.data(), 4608);
            ours.insert(ours.end(), pcm.begin(), pcm.begin() + n);
            // A freed slot lets the client read on: until it waits again or the
            // whole stream is in.
            ASSERT_TRUE(
                r.Wait([&] { return r.Source.ServerHeld() || r.Source.ReceivedFrames() >= arriving * Spf; }));
        }
        EXPECT_EQ(r.Source.DroppedSlots(), 0);
        EXPECT_EQ(r.Source.ReceivedFrames(), arriving * Spf);
        EXPECT_EQ(r.Source.PendingSlotCount(), 0);
        // Played down to below one second.
        const int64_t played = int64_t(ours.size()) / 2 / Spf;
        EXPECT_LT((arriving - played) * Spf, 44100);

        ASSERT_GE(ref.size(), ours.size());
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), ref.begin())) << "a frame was lost or doubled";
    }
}

// A server that sends ten and a half seconds and stalls: playback starts,
// plays down to one second and buffers again; the connection stays.
TEST(ShoutCastSource, AStalledServerPlaysDownToOneSecondAndBuffersAgain)
{
    klstest::TempFolder tmp;
    const TMp3Stream s = MakeMp3(tmp, 13.0);
    Rig r;
    klstest::HttpRoute route{IcyHead(0), s.Bytes};
    route.StallAfter = s.Frames[402].Offset; // 402 frames: 10.5 s
    r.Server.Route("/stall", route);
    r.Source.Open(r.Server.Url("/stall"), false);
    ASSERT_TRUE(r.WaitReceived(401));
    EXPECT_EQ(r.Source.State(), ssStopBuffering);
    EXPECT_EQ(r.Source.GetBufferPercent(), 100);
    std::vector<int16_t> pcm(4608);
    int played = 0;
    for (int tick = 0; tick < 2000 && r.Source.State() != ssStartBuffering; ++tick) {
        r.Clock.advance(10);
        played += r.Source.ReadPCM(pcm.data(), 4608) > 0;
        if (played == 1) {
            EXPECT_EQ(r.Source.State(), ssPlaying);
        }
    }
    EXPECT_EQ(r.Source.State(), ssStartBuffering);
    EXPECT_EQ(r.States.mid(r.States.indexOf(ssStartBuffering)),
              (QList<int>{ssStartBuffering, ssStopBuffering, ssPlaying, ssStartBuffering}));
    EXPECT_LT((401 - played) * Spf, 44100);
    EXPECT_GE((401 - played + 1) * Spf, 44100);
    const int percent = r.Source.GetBufferPercent();
    EXPECT_NEAR(percent, 10, 1) << "just below one second of ten";
    // A read of less than one frame's room never decodes.
    EXPECT_EQ(r.Source.ReadPCM(pcm.data(), 2303), 0);
}

// Redirects are followed; a dropped connection plays out what it had and
// then leaves the source offline, and opening again starts a fresh stream.
TEST(ShoutCastSource, FollowsARedirectAndReopensAfterADrop)
{
    klstest::TempFolder tmp;
    const TMp3Stream s = MakeMp3(tmp, 4.0);
    Rig r;
    klstest::HttpRoute dropping{IcyHead(8192), Interleave(s.Bytes, 8192)};
    dropping.CloseAfter = 30000;
    r.Server.Route("/live", dropping);
    r.Server.Route("/old", klstest::HttpRoute::Redirect(r.Server.Url("/live").toLatin1()));
    r.Source.Open(r.Server.Url("/old"), false);
    ASSERT_TRUE(r.WaitReceived(50));
    std::vector<int16_t> pcm(4608);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            r.Clock.advance(30);
            r.Source.ReadPCM(pcm.data(), 4608);
            return r.Source.State() == ssOffline;
        },
        20000));
    EXPECT_EQ(r.Source.PlayedFrames(), r.Source.ReceivedFrames());
    const int64_t before = r.Source.ReceivedFrames();
    EXPECT_EQ(r.Server.Requests().size(), 2);
    EXPECT_TRUE(r.Server.Requests().value(1).startsWith("GET /live HTTP/1.0\r\n"));
    QTest::qWait(50);
    EXPECT_EQ(r.Source.ReceivedFrames(), before) << "nothing after the drop";

    r.Source.Open(r.Server.Url("/live"), false);
    EXPECT_EQ(r.Source.ReceivedFrames(), 0);
    ASSERT_TRUE(r.WaitReceived(50));
    EXPECT_EQ(r.Server.Requests().size(), 3);
}

// A server that closes the connection: what arrived before is played to
// its last whole frame, at real-time speed, as mpg123 decodes it, also when
// the start buffer was not full yet; then the source goes offline. The same
// when the stream is received on the player's tick, where between two ticks
// nothing is taken in beyond what came with the reply's head, and when the
// stream carries titles and the drop cuts an audio block short (or falls
// right after a whole one).
TEST(ShoutCastSource, PlaysWhatArrivedBeforeTheServerDropped)
{
    klstest::TempFolder tmp;
    const TMp3Stream s = MakeMp3(tmp, 14.0);
    const std::vector<int16_t> ref = Mpg123FromFirstFrame(tmp, s);
    // Seconds sent before the drop (beyond the start buffer, and short of
    // it), bytes of the next frame sent before it (none: the drop comes
    // right after a whole frame), how the stream is received, the title
    // interval (0: none) and whether the drop falls on the end of the audio
    // block before it instead.
    struct Case {
        double Seconds;
        int Into;
        bool OnTick;
        int Interval = 0;
        bool OnBlockEnd = false;
    };
    for (const Case &c : {Case{12.0, 10, false}, Case{5.0, 10, false}, Case{12.0, 0, false}, Case{12.0, 10, true},
                          Case{5.0, 10, true}, Case{12.0, 0, true}, Case{12.0, 10, false, 16000},
                          Case{12.0, 10, true, 16000}, Case{5.0, 10, false, 16000},
                          Case{12.0, 0, false, 16000, true}}) {
        SCOPED_TRACE(c.Seconds);
        SCOPED_TRACE(c.Into);
        SCOPED_TRACE(c.OnTick ? "received on the tick" : "received as it arrives");
        SCOPED_TRACE(c.Interval);
        SCOPED_TRACE(c.OnBlockEnd ? "on a block's end" : "");
        Rig r;
        r.Source.ReceiveOnTick = c.OnTick;
        const size_t last = size_t(c.Seconds * 44100 / Spf);
        // Audio bytes sent before the drop.
        qsizetype cut = s.Frames[last + 1].Offset + c.Into;
        if (c.OnBlockEnd)
            cut = cut / c.Interval * c.Interval;
        klstest::HttpRoute route{IcyHead(c.Interval), c.Interval ? Interleave(s.Bytes.left(cut), c.Interval) : s.Bytes};
        route.CloseAfter = c.Interval ? route.Body.size() : cut;
        r.Server.Route("/drop", route);
        r.Source.Open(r.Server.Url("/drop"), false);
        // Whole frames sent, from the first.
        int64_t arriving = 0;
        for (size_t i = 0; i < s.Frames.size(); ++i)
            arriving += s.Frames[i].Offset + s.Frames[i].Info.FrameLength <= cut;
        if (c.OnTick) {
            // The head is in (it names the bit rate); the event loop alone
            // then brings nothing more, the whole stream waiting meanwhile.
            ASSERT_TRUE(QTest::qWaitFor([&] { return r.Source.GetBitrate() > 0; }, 20000));
            const int64_t withHead = r.Source.ReceivedFrames();
            QTest::qWait(200);
            EXPECT_EQ(r.Source.ReceivedFrames(), withHead);
            EXPECT_LT(withHead, arriving * Spf);
        }
        ASSERT_TRUE(r.WaitReceived(arriving - 1));
        ASSERT_TRUE(r.Wait([&] { return r.States.contains(ssOffline) || r.Source.State() != ssStartBuffering; }));
        std::vector<int16_t> ours;
        std::vector<int16_t> pcm(4608);
        int64_t elapsed = 0;
        for (int tick = 0; tick < 3000 && r.Source.State() != ssOffline; ++tick) {
            QCoreApplication::processEvents(); // the connection's end, whenever it comes
            r.Source.Receive();
            r.Clock.advance(10);
            elapsed += 10;
            const int n = r.Source.ReadPCM(pcm.data(), 4608);
            ours.insert(ours.end(), pcm.begin(), pcm.begin() + n);
            EXPECT_LE(int64_t(ours.size()) / 2, 44100 * elapsed / 1000 + Spf) << "ahead of real time";
        }
        EXPECT_EQ(r.Source.State(), ssOffline);
        EXPECT_EQ(r.Source.ReceivedFrames(), arriving * Spf) << "every whole frame sent, the last one too";
        EXPECT_EQ(int64_t(ours.size()), arriving * Spf * 2) << "everything received is played";
        EXPECT_TRUE(r.States.contains(ssPlaying));
        ASSERT_GE(ref.size(), ours.size());
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), ref.begin())) << "decoded audio differs from mpg123's";
    }
}

TEST(ShoutCastSource, GarbageAndNoServerGiveNoAudio)
{
    Rig r;
    QByteArray garbage;
    for (int i = 0; i < 300000; ++i)
        garbage += char((i * 7919) & 0x7F);
    r.Server.Route("/garbage", {IcyHead(512), garbage});
    r.Server.Route("/nohttp", {"\x01\x02 this is no reply\r\n\r\n", garbage});
    std::vector<int16_t> pcm(4608);
    for (const char *path : {"/garbage", "/nohttp"}) {
        SCOPED_TRACE(path);
        r.States.clear();
        r.Source.Open(r.Server.Url(path), false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.States.contains(ssOnline) && r.Source.State() == ssOffline; },
                                    20000));
        EXPECT_EQ(r.Source.ReceivedFrames(), 0);
        r.Clock.advance(20000);
        EXPECT_EQ(r.Source.ReadPCM(pcm.data(), 4608), 0);
    }
    // Nothing listens on this port once the server is gone.
    const QString url = "http://127.0.0.1:1/none";
    r.States.clear();
    r.Source.Open(url, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.States.contains(ssConnecting) && r.Source.State() == ssOffline; },
                                20000));
    // URLs that are not plain http never connect.
    for (const char *bad : {"file:///etc/passwd", "http://", "ftp://127.0.0.1/x"}) {
        r.States.clear();
        r.Source.Open(bad, false);
        QTest::qWait(20);
        EXPECT_FALSE(r.States.contains(ssOnline)) << bad;
        EXPECT_EQ(r.Source.State(), ssOffline) << bad;
    }
}

// Titles are read from any bytes without leaving their line.
TEST(ShoutCastSource, ReadsTheStreamTitleOfAnyMetadata)
{
    struct Case {
        QByteArray Meta;
        QString Title;
    } cases[] = {
        {"StreamTitle='Artist - Song';StreamUrl='';", "Artist - Song"},
        {"streamtitle = \"Quoted\" ;", "Quoted"},
        {"StreamTitle='';", ""},
        {QByteArray("StreamTitle='A\nB\x01';\0junk", 23), "A B "},
        {"StreamUrl='x';StreamTitle='Later';", "Later"},
        {"StreamTitle=\xE9t\xE9;", QString::fromLatin1("\xE9t\xE9")},
        // Icecast 2 passes its source's UTF-8 on.
        {"StreamTitle='Caf\xC3\xA9 \xE2\x80\x93 Gr\xC3\xBC\xC3\x9F" "e';",
         QString::fromUtf8("Caf\xC3\xA9 \xE2\x80\x93 Gr\xC3\xBC\xC3\x9F" "e")},
        // Icecast writes what Latin-1 lacks as a character reference: a
        // quoted title ends at its quote before a ";", and the references
        // are the characters they name.
        {"StreamTitle='S\xE4nger &#8211; Gr\xF6\xDF" "e; Teil 2';StreamUrl='';",
         QString::fromUtf8("S\xC3\xA4nger \xE2\x80\x93 Gr\xC3\xB6\xC3\x9F" "e; Teil 2")},
        {"StreamTitle='A &#x2013; B &#X1F600;';", QString::fromUtf8("A \xE2\x80\x93 B \xF0\x9F\x98\x80")},
        {"StreamTitle='Tom & Jerry &#0; &#55296; &#1114112; &#;';", "Tom & Jerry &#0; &#55296; &#1114112; &#;"},
    };
    TKlarisonicStreamerShoutCast s;
    for (const Case &c : cases) {
        s.StreamTitle = "old";
        s.ParseStreamTitle(reinterpret_cast<const uint8_t *>(c.Meta.constData()), int(c.Meta.size()));
        EXPECT_EQ(s.StreamTitle, c.Title) << c.Meta.constData();
    }
    for (const QByteArray &unchanged : {QByteArray("StreamUrl='x';"), QByteArray("StreamTitle 'no equals'"),
                                        QByteArray("\0StreamTitle='hidden';", 22)}) {
        s.StreamTitle = "old";
        s.ParseStreamTitle(reinterpret_cast<const uint8_t *>(unchanged.constData()), int(unchanged.size()));
        EXPECT_EQ(s.StreamTitle, "old");
    }
}
