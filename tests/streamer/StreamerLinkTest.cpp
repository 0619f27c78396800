#include "StreamerTestStreams.h"

#include "streamer/core/KlarisonicStreamerLink.h"
#include "streamer/core/KlarisonicStreamerLinkFeed.h"
#include "streamer/core/KlarisonicStreamerShoutCast.h"

#include "platform/core/Clock.h"
#include "platform/ipc/IpcClient.h"
#include "platform/ipc/IpcFolder.h"
#include "platform/ipc/IpcSocket.h"
#include "platform/ipc/IpcWindow.h"

#include "HttpTestServer.h"

#include <QTest>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace streamerlink;
using namespace streamertest;

namespace {

// The main program's side as far as the link binds it: its peer window
// answering the codes, and readers on the pipes.
struct MainSide {
    kls::IpcWindow Window;
    QList<std::pair<uint32_t, int64_t>> Codes;
    int64_t AnswerMp3 = 0, AnswerPcm = 1, AnswerLive = 1;
    explicit MainSide(const QString &Name)
    {
        Window.OnMessage = [this](quint32 Msg, qint64 W, qint64 L) -> qint64 {
            if (Msg != WmUser)
                return 0;
            Codes << std::pair{uint32_t(W), int64_t(L)};
            if (W == CodeMp3)
                return AnswerMp3;
            if (W == CodePcm)
                return AnswerPcm;
            return W == CodeLive ? AnswerLive : 0;
        };
        EXPECT_TRUE(Window.Listen(Name));
    }
};

kls::UniqueFd ConnectPipe(const QString &Name)
{
    auto c = kls::ConnectTo(kls::PipeSocketPath("\\\\.\\pipe\\" + Name));
    return c.Status == kls::IpcConnectStatus::Connected ? std::move(c.Fd) : kls::UniqueFd();
}

// Everything waiting on a non-blocking socket.
QByteArray Drain(int Fd)
{
    QByteArray all;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(Fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            return all;
        all.append(buffer, n);
    }
}

} // namespace

TEST(StreamerLink, NamesFollowTheStreamerId)
{
    TKlarisonicStreamerLink plain(0), seven(7);
    EXPECT_EQ(plain.WindowName(), "KlarisonicStreamer");
    EXPECT_EQ(plain.PeerName(), "KlarisonicStreamerLink");
    EXPECT_EQ(plain.PipeName(0), "KlarisonicStreamerPipeLIVE");
    EXPECT_EQ(plain.PipeName(1), "KlarisonicStreamerPipePCM");
    EXPECT_EQ(plain.PipeName(2), "KlarisonicStreamerPipeMP3");
    EXPECT_EQ(seven.WindowName(), "KlarisonicStreamer7");
    EXPECT_EQ(seven.PeerName(), "KlarisonicStreamerLink7");
    EXPECT_EQ(seven.PipeName(1), "KlarisonicStreamerPipe7PCM");
    EXPECT_TRUE(plain.WindowListening());
    EXPECT_TRUE(seven.WindowListening());
    EXPECT_EQ(kls::FindIpcWindows("KlarisonicStreamer7").size(), 1);
    EXPECT_EQ(CodeRun, 0x204E5552u);
    EXPECT_EQ(CodeLive, 0x4556494Cu);
    EXPECT_EQ(CodeBitr, 0x52544942u);
    EXPECT_EQ(PcmBlockFrames(44100), 440);
    EXPECT_EQ(PcmBlockFrames(48000), 480);
    EXPECT_EQ(PcmBlockFrames(0), 400);
    EXPECT_EQ(LiveWriteBytes(44100, 2), 1764);
    EXPECT_EQ(LiveWriteBytes(22050, 1), 440);
}

TEST(StreamerLink, MessagesReachTheHandlers)
{
    TKlarisonicStreamerLink link(3);
    QList<TKlarisonicStreamerLink::TMessage> user;
    QString url;
    int closes = 0;
    link.OnUserMessage = [&](TKlarisonicStreamerLink::TMessage &m) { user << m; };
    link.OnCopyData = [&](TKlarisonicStreamerLink::TMessage &m, const QByteArray &d) {
        if (m.Param2 == CodeUrl)
            url = TKlarisonicStreamerLink::UrlFromCopyData(d);
    };
    link.OnClose = [&](TKlarisonicStreamerLink::TMessage &) { ++closes; };
    const QString window = kls::FindIpcWindows("KlarisonicStreamer3").value(0);
    ASSERT_FALSE(window.isEmpty());
    EXPECT_EQ(kls::IpcSendMessage(window, WmUser, CodeRun, 1), 0);
    EXPECT_EQ(kls::IpcSendCopyData(window, CodeUrl, QByteArray("  http://radio/x \0\0\0", 20)), 0);
    EXPECT_TRUE(kls::IpcPostMessage(window, WmClose, 0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closes == 1; }, 10000));
    ASSERT_EQ(user.size(), 1);
    EXPECT_EQ(user[0].Param1, CodeRun);
    EXPECT_EQ(user[0].Param2, 1);
    EXPECT_EQ(url, "http://radio/x");
    EXPECT_EQ(TKlarisonicStreamerLink::UrlFromCopyData(QByteArray("a\nb\0", 4)), "a b");
    EXPECT_EQ(TKlarisonicStreamerLink::UrlFromCopyData(QByteArray(5000, 'x')), "");
}

// A reader that falls behind loses the oldest whole blocks with a count;
// what it reads is always the newest audio in order, never overwritten data.
TEST(StreamerLink, PcmRingDropsTheOldestBlocksWithACount)
{
    TStreamerPcmRing ring;
    ring.Setup(44100, 2);
    const int block = 880;
    EXPECT_EQ(ring.BlockSamples(), block);
    EXPECT_EQ(ring.Capacity(), 44100 * 6 * 2 / block * block);
    std::vector<int16_t> ramp(2304);
    int next = 0;
    const auto write = [&](int chunks) {
        for (int i = 0; i < chunks; ++i) {
            for (auto &s : ramp)
                s = int16_t(next++);
            ring.Write(ramp.data(), int(ramp.size()));
        }
    };
    write(200); // 460800 samples into a ring of 528000: nothing lost yet
    EXPECT_EQ(ring.Overrun(), 0);
    EXPECT_EQ(ring.Backlog(), 200 * 2304);
    write(100);
    EXPECT_GT(ring.Overrun(), 0);
    EXPECT_EQ(ring.Overrun() % block, 0) << "whole blocks go";
    EXPECT_EQ(ring.Overrun() + ring.Backlog(), 300 * 2304) << "every sample is read or counted";
    EXPECT_LE(ring.Backlog(), ring.Capacity());
    std::vector<int16_t> out(static_cast<size_t>(block));
    int16_t expected = int16_t(ring.Overrun());
    while (ring.PeekBlock(out.data())) {
        for (int16_t s : out)
            ASSERT_EQ(s, expected++);
        ring.DropBlock();
    }
    // One write larger than the whole ring keeps its newest part.
    std::vector<int16_t> huge(size_t(ring.Capacity()) + 1000);
    for (size_t i = 0; i < huge.size(); ++i)
        huge[i] = int16_t(i);
    const int64_t before = ring.Overrun();
    const int left = ring.Backlog(); // less than a block
    EXPECT_LT(left, block);
    ring.Write(huge.data(), int(huge.size()));
    EXPECT_EQ(ring.Backlog(), ring.Capacity());
    EXPECT_EQ(ring.Overrun() - before, left + 1000);
    ASSERT_TRUE(ring.PeekBlock(out.data()));
    EXPECT_EQ(out[0], int16_t(1000));
}

// End to end: a stream from the loopback server plays through the real
// source; the main program's side receives the announcements in order and,
// on the PCM pipe, exactly the decoded audio, starting three seconds late.
TEST(StreamerLink, PlaysAStreamIntoThePipes)
{
    klstest::TempFolder tmp;
    const TMp3Stream s = MakeMp3(tmp, 12.0);
    kls::VirtualClock clock;
    kls::ScopedClock useClock(clock);
    klstest::HttpTestServer server;
    // The connection stays open after the last byte: a stream that ended
    // would stop the link.
    klstest::HttpRoute route{IcyHead(8192), Interleave(s.Bytes, 8192)};
    route.StallAfter = route.Body.size();
    server.Route("/live", route);
    TKlarisonicStreamerShoutCast source;
    source.Open(server.Url("/live"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.State() == ssStopBuffering; }, 20000));

    MainSide main("KlarisonicStreamerLink5");
    TKlarisonicStreamerLink link(5);
    bool changed = false;
    ASSERT_TRUE(link.FindPeer(changed));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(link.FindPeer(changed));
    EXPECT_FALSE(changed);

    TStreamerLinkFeed feed;
    feed.Start(source, link);
    EXPECT_FALSE(feed.WantsMp3());
    EXPECT_TRUE(feed.WantsPcm());
    EXPECT_TRUE(feed.WantsLive());
    EXPECT_FALSE(link.PipeOpen(2)) << "a pipe nobody wants is not made";
    const QList<std::pair<uint32_t, int64_t>> announced = {
        {CodeMp3, 0}, {CodePcm, 0}, {CodeLive, 0}, {CodeFreq, 44100}, {CodeChan, 2}, {CodeBitr, 128}};
    EXPECT_EQ(main.Codes, announced);

    kls::UniqueFd pcmPipe = ConnectPipe(link.PipeName(1));
    ASSERT_TRUE(pcmPipe.valid());
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.PipeConnected(1); }, 10000));
    kls::UniqueFd second = ConnectPipe(link.PipeName(1));
    QTest::qWait(120);
    EXPECT_TRUE(link.PipeConnected(1));
    if (second.valid()) {
        pollfd p{second.get(), POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 2000), 1) << "a second client is turned away";
    }

    std::vector<int16_t> decoded, pcm(4608);
    QByteArray received;
    int firstSendTick = -1;
    for (int tick = 0; tick < 1200 && source.State() != ssStartBuffering; ++tick) {
        clock.advance(10);
        const int n = source.ReadPCM(pcm.data(), 4608);
        if (n > 0) {
            decoded.insert(decoded.end(), pcm.begin(), pcm.begin() + n);
            feed.QueuePcm(pcm.data(), n);
        }
        // Once playing ends, the link sends the rest at once: read it as the
        // main program does, on a thread of its own, while it is written.
        std::thread reader;
        std::atomic<bool> written{false};
        QByteArray rest;
        if (source.State() != ssPlaying) {
            received += Drain(pcmPipe.get());
            reader = std::thread([&] {
                for (;;) {
                    pollfd p{pcmPipe.get(), POLLIN, 0};
                    ::poll(&p, 1, 20);
                    const bool last = written;
                    const QByteArray more = Drain(pcmPipe.get());
                    rest += more;
                    if (last && more.isEmpty())
                        break;
                }
            });
        }
        const bool sent = feed.Tick(source, link);
        written = true;
        if (reader.joinable())
            reader.join();
        received += rest + Drain(pcmPipe.get());
        if (!sent) {
            // Only because the playing ended: down to one second, it buffers.
            EXPECT_EQ(source.State(), ssStartBuffering) << "tick " << tick;
            break;
        }
        if (firstSendTick < 0 && !received.isEmpty())
            firstSendTick = tick;
    }
    received += Drain(pcmPipe.get());
    // Three seconds and one block of backlog before the first block goes.
    EXPECT_NEAR(firstSendTick, 300, 6);
    ASSERT_GT(received.size(), 44100 * 4 * 5);
    // Once playing ended, what the link held went out too: everything
    // decoded, received before the station paused.
    EXPECT_EQ(received.size(), qsizetype(decoded.size() * 2)) << "all the audio decoded";
    EXPECT_EQ(std::memcmp(received.constData(), decoded.data(), size_t(received.size())), 0);
    EXPECT_EQ(feed.Ring().Overrun(), 0);

    // The reader goes away: the next write fails and the link stops.
    pcmPipe.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link.PipeConnected(1); }, 10000));
    std::vector<int16_t> block(880);
    EXPECT_FALSE(link.WritePcm(block.data(), 1760));
    feed.Stop(link);
    EXPECT_FALSE(link.PipeOpen(0));
    EXPECT_FALSE(link.PipeOpen(1));
}

namespace {

// A source that plays 8000 Hz mono: the burst rule needs only its state.
struct PlayingSource : TKlarisonicStreamer {
    PlayingSource() { SetState(ssPlaying); }
    int GetChannels() override { return 1; }
    int GetFrequency() override { return 8000; }
    int GetBitrate() override { return 0; }
    void GetTitle(QString &) override {}
    void Open(const QString &, bool) override {}
    void Close() override {}
    int ReadPCM(int16_t *, int) override { return 0; }
};

} // namespace

// Three seconds and one block are held back; above that, one to four blocks
// go per tick as the backlog grows, and between the steps the count stays.
TEST(StreamerLink, BurstsGrowWithTheBacklog)
{
    // 8000 Hz mono: a block is 80 samples, the threshold c 80 + 24000.
    PlayingSource source;
    MainSide main("KlarisonicStreamerLink6");
    main.AnswerLive = 0;
    TKlarisonicStreamerLink link(6);
    bool changed = false;
    ASSERT_TRUE(link.FindPeer(changed));
    TStreamerLinkFeed feed;
    feed.Start(source, link);
    kls::UniqueFd pipe = ConnectPipe(link.PipeName(1));
    ASSERT_TRUE(pipe.valid());
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.PipeConnected(1); }, 10000));
    std::vector<int16_t> audio(8000);
    const auto queue = [&](int n) {
        while (n > 0) {
            const int k = std::min(n, 8000);
            feed.QueuePcm(audio.data(), k);
            n -= k;
        }
    };
    const auto tick = [&] {
        EXPECT_TRUE(feed.Tick(source, link));
        QByteArray got;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            got += Drain(pipe.get());
            return got.size() % 160 == 0;
        }, 10000));
        return int(got.size() / 160);
    };
    struct Step {
        int Queue, Burst, Sent, Backlog;
    } steps[] = {
        {24079, 1, 0, 24079},      // below c: nothing
        {801, 2, 2, 24720},        // c + 10 blocks: two
        {0, 2, 2, 24560},          // between c and c + 10 blocks: stays two
        {4000, 4, 4, 28240},       // c + 50 blocks: four
        {0, 4, 4, 27920},
        {0, 3, 3, 27680},          // below c + 50 blocks, above c + 20: three
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.Backlog);
        queue(step.Queue);
        EXPECT_EQ(tick(), step.Sent);
        EXPECT_EQ(feed.BurstCount(), step.Burst);
        EXPECT_EQ(feed.Ring().Backlog(), step.Backlog);
    }
    int ticks = 0;
    while (feed.Ring().Backlog() >= 24080 && ++ticks < 100)
        tick();
    EXPECT_GE(feed.Ring().Backlog(), 24080 - 2 * 80);
    EXPECT_EQ(tick(), 0);
    EXPECT_EQ(feed.BurstCount(), 1);
    EXPECT_EQ(main.Codes.size(), 5) << "no MP3 code: this source has no raw frames";
}

// The block must hold the write's byte count n in samples, and near its end
// the slice starts n samples before it (the byte count used as a sample
// count), on an even sample.
TEST(StreamerLink, LiveSliceFollowsRealTimeInSamples)
{
    TStreamerLinkFeed feed;
    int start = -1, count = 0;
    // Not started: 44100 Hz stereo, n = 1764 bytes = 882 samples a write.
    EXPECT_FALSE(feed.LiveSlice(1763, 0, start, count)) << "shorter than n samples";
    EXPECT_EQ(count, 882);
    const struct {
        int Length;
        int64_t Ms;
        int Start;
    } cases[] = {
        {1764, 0, 0},
        {4608, 0, 0},
        {4608, 20, 1764},        // 20 ms of stereo at 44.1 kHz
        {4608, 1000, 4608 - 1764}, // past the block's end
        {4609, 1000, 4608 - 1764}, // an odd start is taken down to even
        {3528, 20, 1764},        // d fits with n behind it
        {3527, 20, 3527 - 1764 - 1},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(feed.LiveSlice(c.Length, c.Ms, start, count)) << c.Length << " " << c.Ms;
        EXPECT_EQ(start, c.Start) << c.Length << " " << c.Ms;
        EXPECT_EQ(count, 882);
        EXPECT_LE(start + count, c.Length);
    }
}
