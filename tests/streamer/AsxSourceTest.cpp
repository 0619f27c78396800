// The Windows Media source over our reader library: an ASF/WMA file made by
// ffmpeg, served by the loopback test server, plays through the library and
// its audio is ffmpeg's own decoding of the file; ASX playlists lead to their
// first entry; refused, garbage and stalled streams end in the right state
// without hanging.
#include "streamer/core/KlarisonicStreamerASX.h"
#include "streamer/core/AsfStreamReadGetUrl.h"

#include "platform/core/Clock.h"

#include "HttpTestServer.h"
#include "StreamerTestStreams.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int WmaRate = 44100;

// A source with its states noted.
struct AsxRig {
    klstest::HttpTestServer Server;
    QList<int> States;
    TKlarisonicStreamerASX Source;
    AsxRig()
    {
        Source.OnStateChange = [this](TKlarisonicStreamer *s) { States << s->State(); };
    }
    bool WaitState(int State, int Ms = 30000)
    {
        return QTest::qWaitFor([&] { return Source.State() == State; }, Ms);
    }
    // True once the playlist the source reads (if any) has been handled.
    bool WaitPlaylistHandled()
    {
        TASXGetStreamUrl *list = Source.Playlist();
        if (!list)
            return true;
        auto handled = std::make_shared<bool>(false);
        list->OnResult = [handled, handle = list->OnResult](TASXGetStreamUrl *Sender) {
            handle(Sender);
            *handled = true;
        };
        return QTest::qWaitFor([&] { return *handled; }, 30000);
    }
    // Everything the source plays until its stream ends, read every 10 ms
    // as the player reads it.
    std::vector<int16_t> PlayToEnd()
    {
        std::vector<int16_t> out, block(4608);
        QElapsedTimer t;
        t.start();
        while (Source.State() != ssEndOfStream && Source.State() != ssError && t.elapsed() < 120000) {
            const int n = Source.ReadPCM(block.data(), int(block.size()));
            out.insert(out.end(), block.begin(), block.begin() + n);
            QTest::qWait(10);
        }
        return out;
    }
};

struct TAsxMatch {
    int Lag = 0;
    double Correlation = 0;
    int MaxDiff = 0;
};

// Best alignment of Got against Ref (stereo frames, lag within a second),
// the normalised correlation there and the largest sample difference.
TAsxMatch CompareToFfmpeg(const std::vector<int16_t> &Got, const std::vector<int16_t> &Ref)
{
    // The stretch both share at a lag, as offsets into Got and Ref and a length.
    auto overlap = [&](int Lag, int64_t &G0, int64_t &R0) {
        G0 = std::max(0, Lag) * 2, R0 = std::max(0, -Lag) * 2;
        return std::min(int64_t(Got.size()) - G0, int64_t(Ref.size()) - R0);
    };
    // A quick look at a short stretch at every lag first: the tones repeat,
    // so it is high at many lags, and the full sums are made only at its
    // peaks. Integer sums: exact, and far quicker than floating point.
    std::vector<double> quick(size_t(2 * WmaRate + 1), -2);
    for (int lag = -WmaRate; lag <= WmaRate; ++lag) {
        int64_t g0, r0;
        const int64_t n = overlap(lag, g0, r0);
        if (n < WmaRate)
            continue;
        int64_t sxy = 0, sxx = 0, syy = 0;
        for (int64_t i = 0; i < 4096; ++i) {
            const int64_t x = Got[size_t(g0 + i)], y = Ref[size_t(r0 + i)];
            sxy += x * y, sxx += x * x, syy += y * y;
        }
        if (sxx != 0 && syy != 0)
            quick[size_t(lag + WmaRate)] = double(sxy) / std::sqrt(double(sxx) * double(syy));
    }
    auto peak = [&](int Lag) {
        const size_t at = size_t(Lag + WmaRate);
        const double before = at > 0 ? quick[at - 1] : -2, after = at + 1 < quick.size() ? quick[at + 1] : -2;
        return quick[at] >= 0.9 && quick[at] >= before && quick[at] >= after;
    };
    TAsxMatch best{0, -2, 0};
    for (int lag = -WmaRate; lag <= WmaRate; ++lag) {
        if (!peak(lag))
            continue;
        int64_t g0, r0;
        const int64_t n = overlap(lag, g0, r0);
        int64_t sxy = 0, sxx = 0, syy = 0;
        for (int64_t i = 0; i < n; ++i) {
            const int64_t x = Got[size_t(g0 + i)], y = Ref[size_t(r0 + i)];
            sxy += x * y, sxx += x * x, syy += y * y;
        }
        const double c = double(sxy) / std::sqrt(double(sxx) * double(syy));
        if (c > best.Correlation)
            best = {lag, c, 0};
    }
    if (best.Correlation > -2) {
        int64_t g0, r0;
        const int64_t n = overlap(best.Lag, g0, r0);
        for (int64_t i = 0; i < n; ++i)
            best.MaxDiff = std::max(best.MaxDiff, std::abs(Got[size_t(g0 + i)] - Ref[size_t(r0 + i)]));
    }
    return best;
}

} // namespace

// Played directly and through an ASX playlist (whose first entry has no
// title, so the playlist's own title is the station's): the format, the
// station's title, and ffmpeg's decoding of the whole file, in order, none
// lost or doubled although the file is longer than the reader's ring.
TEST(AsxSource, PlaysWhatFfmpegDecodes)
{
    const streamertest::TWmaStream &wma = streamertest::WmaStream();
    ASSERT_GT(wma.Pcm.size(), size_t(WmaRate) * 2 * (streamertest::WmaSeconds - 1));
    // The reader releases the audio eight times faster than it plays: what
    // comes out is the same, in a fraction of the stream's length.
    klstest::ScopedEnv pace("KLS_ASFREAD_PACE", "8");
    for (const bool viaPlaylist : {false, true}) {
        SCOPED_TRACE(viaPlaylist ? "through a playlist" : "direct");
        AsxRig r;
        r.Server.Route("/live.wma", klstest::HttpRoute::Ok(wma.Bytes, "video/x-ms-asf"));
        const QByteArray asx = "<ASX version=\"3.0\"><Title>Station Title</Title>\r\n<Entry><Ref version=\"1\" href=\"" +
                               r.Server.Url("/live.wma").toUtf8() +
                               "\"/></Entry><Entry><Title>Second</Title><Ref href=\"http://127.0.0.1:9/x\"/></Entry></ASX>";
        r.Server.Route("/list.asx", klstest::HttpRoute::Ok(asx, "video/x-ms-asf"));
        r.Source.Open(r.Server.Url(viaPlaylist ? "/list.asx" : "/live.wma"), !viaPlaylist);
        EXPECT_EQ(r.Source.StreamTypeName, "ASX");
        ASSERT_TRUE(r.WaitState(ssPlaying)) << "states " << r.States.size();
        EXPECT_EQ(r.Source.StreamURL, r.Server.Url("/live.wma"));
        EXPECT_EQ(r.Source.GetFrequency(), WmaRate);
        EXPECT_EQ(r.Source.GetChannels(), 2);
        EXPECT_EQ(r.Source.GetBitrate(), 128);
        EXPECT_EQ(r.Source.GetBufferPercent(), 100);
        QString title;
        r.Source.GetTitle(title);
        EXPECT_EQ(title, viaPlaylist ? "Station Title" : streamertest::WmaTitle);
        const std::vector<int16_t> got = r.PlayToEnd();
        EXPECT_EQ(r.Source.State(), ssEndOfStream);
        const TAsxMatch m = CompareToFfmpeg(got, wma.Pcm);
        std::printf("against ffmpeg: correlation %.6f, largest difference %d, lag %d, %zu of %zu samples\n",
                    m.Correlation, m.MaxDiff, m.Lag, got.size(), wma.Pcm.size());
        EXPECT_GE(m.Correlation, 0.9999) << "lag " << m.Lag;
        EXPECT_LE(m.MaxDiff, 2) << "lag " << m.Lag;
        EXPECT_EQ(m.Lag, 0);
        // Every sample of ffmpeg's decoding, none more (a block of decoder
        // delay either way at most).
        EXPECT_NEAR(double(got.size()), double(wma.Pcm.size()), 2.0 * 2048);
        r.Source.Close();
        EXPECT_EQ(r.Source.State(), ssOffline);
    }
}

// What cannot be played: the source ends offline (nothing to open) or in the
// error state, with the defaults and no audio, and closes at once.
TEST(AsxSource, FaultsEndInTheirStateWithoutAudio)
{
    struct Case {
        const char *Name;
        const char *Path;   // served path, or a whole URL
        bool Direct;
        int State;
    };
    const Case cases[] = {
        {"a local file is refused", "file:///etc/passwd", true, ssOffline},
        {"a URL with a line break is refused", "http://127.0.0.1:9/a\r\nb", true, ssOffline},
        {"a connection refused", "http://127.0.0.1:9/none", true, ssError},
        {"garbage instead of ASF", "/garbage", true, ssError},
        {"a playlist without entries", "/empty.asx", false, ssOffline},
        {"a playlist entry naming a local file", "/local.asx", false, ssOffline},
    };
    QByteArray garbage(200000, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919) >> 3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        AsxRig r;
        r.Server.Route("/garbage", klstest::HttpRoute::Ok(garbage, "video/x-ms-asf"));
        r.Server.Route("/empty.asx", klstest::HttpRoute::Ok("<asx version=\"3.0\"><title>T</title></asx>"));
        r.Server.Route("/local.asx",
                       klstest::HttpRoute::Ok("<asx><entry><ref href=\"file:///etc/passwd\"/></entry></asx>"));
        const QString url = c.Path[0] == '/' ? r.Server.Url(c.Path) : QString::fromUtf8(c.Path);
        r.Source.Open(url, c.Direct);
        if (c.State == ssError) {
            EXPECT_TRUE(r.WaitState(ssError));
        } else {
            // Settled once the reader was asked (at once for a direct URL)
            // or the playlist's answer handled; the reader's own status then
            // tells whether anything goes on.
            ASSERT_TRUE(r.WaitPlaylistHandled());
            r.Source.UpdateState();
        }
        EXPECT_EQ(r.Source.State(), c.State);
        int16_t pcm[4096];
        EXPECT_EQ(r.Source.ReadPCM(pcm, 4096), 0);
        if (c.State == ssOffline) {
            EXPECT_EQ(r.Source.GetFrequency(), 44100);
            EXPECT_EQ(r.Source.GetChannels(), 2);
            EXPECT_EQ(r.Source.GetBitrate(), 0);
        }
        EXPECT_FALSE(r.States.contains(ssPlaying));
    }
}

// A server that stalls after the stream's header: the source stays
// buffering (its gauge rising 2 % a second up to 100 % at 50 s) and closes
// at once; a server that stalls before it is still connecting.
TEST(AsxSource, StalledServerKeepsBufferingAndClosesAtOnce)
{
    const streamertest::TWmaStream &wma = streamertest::WmaStream();
    kls::VirtualClock clock;
    kls::ScopedClock useClock{clock};
    for (const int64_t stallAfter : {int64_t(0), int64_t(16000)}) {
        SCOPED_TRACE(stallAfter);
        AsxRig r;
        klstest::HttpRoute route = klstest::HttpRoute::Ok(wma.Bytes, "video/x-ms-asf");
        route.StallAfter = stallAfter;
        r.Server.Route("/stall.wma", route);
        r.Source.Open(r.Server.Url("/stall.wma"), true);
        const int waitFor = stallAfter ? ssStartBuffering : ssConnecting;
        ASSERT_TRUE(r.WaitState(waitFor));
        QTest::qWait(1500);
        EXPECT_EQ(r.Source.State(), waitFor);
        if (stallAfter) {
            EXPECT_EQ(r.Source.GetBufferPercent(), 0);
            clock.advance(10000);
            EXPECT_EQ(r.Source.GetBufferPercent(), 20);
            clock.advance(60000);
            EXPECT_EQ(r.Source.GetBufferPercent(), 100);
        }
        int16_t pcm[4096];
        EXPECT_EQ(r.Source.ReadPCM(pcm, 4096), 0);
        QElapsedTimer t;
        t.start();
        r.Source.Close();
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_EQ(r.Source.State(), ssOffline);
    }
}
