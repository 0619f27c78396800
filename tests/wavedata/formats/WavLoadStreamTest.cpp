// The HTTP stream loader: the reader program fetches from the loopback
// server while the document grows; downloads that end early, stall or never
// end; what the loader answers while frames are still arriving; the address
// as the reader gets it. Raw PCM streams test the loader apart from MP3.

#include "StreamTestDecoder.h"

#include "HttpTestServer.h"
#include "platform/core/Clock.h"
#include "platform/core/DynLib.h"
#include "support/Mp3Tools.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/WavLoadStreamMP3Http.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using klstest::HttpRoute;
using klstest::HttpTestServer;
using klstest::TempFolder;

namespace {

// 16-bit stereo PCM: frame i is (i mod 30000, -(i mod 30000)) scaled.
QByteArray PcmStream(int Frames)
{
    QByteArray out(Frames * 4, 0);
    for (int i = 0; i < Frames; ++i) {
        const int16_t l = int16_t(i % 30000), r = int16_t(-(i % 30000));
        out[4 * i] = char(l & 0xFF);
        out[4 * i + 1] = char(l >> 8);
        out[4 * i + 2] = char(r & 0xFF);
        out[4 * i + 3] = char(r >> 8);
    }
    return out;
}

TStereoFrame PcmFrame(int Index)
{
    return MakeStereo(SmallIntToFloat(int16_t(Index % 30000)), SmallIntToFloat(int16_t(-(Index % 30000))));
}

// Runs the loader's half-second step and the event loop until Done holds or
// Ms pass; Step sees each state. True when Done held.
bool RunUntil(TWavLoadStream &Loader, const std::function<bool()> &Done, int Ms,
              const std::function<void()> &Step = {})
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms) {
        QCoreApplication::processEvents();
        Loader.StreamTimer();
        if (Step)
            Step();
        if (Done())
            return true;
        QThread::msleep(5);
    }
    return false;
}

// Every frame of a loader from the start.
std::vector<TStereoFrame> AllFrames(TWavLoad &Loader)
{
    std::vector<TStereoFrame> out(size_t(Loader.NumSamples()));
    Loader.SetPosition(0);
    out.resize(size_t(std::max(0, Loader.ReadSamples(out.data(), int(out.size())))));
    return out;
}

// An MP3 file by lame from a sox tone, without the info frame (as a radio
// station sends frames); empty when a tool fails.
QByteArray LameStream(const QString &Folder, int Rate, int Channels, const char *Kbps)
{
    const QString wav = Folder + QString("src-%1.wav").arg(Rate), mp3 = Folder + QString("src-%1.mp3").arg(Rate);
    if (!mp3tools::soxTone(wav, Rate, Channels, 3.0, 1000) || !mp3tools::lame({"-t", "-b", Kbps}, wav, mp3))
        return {};
    return klstest::readAll(mp3);
}

// Temporary files of the reader in Folder.
QStringList ReaderFiles(const QString &Folder)
{
    return QDir(Folder).entryList({"~WavLoadStream~*"}, QDir::Files);
}

class WavLoadStreamTest : public ::testing::Test {
protected:
    TempFolder Temp;
    klstest::ScopedEnv TempDir{"TMPDIR", QFile::encodeName(Temp.path()).constData()};
    HttpTestServer Server;

    void SetUpLoader(TWavLoadStream &Loader) { Loader.SetStreamReader(klstest::paths::StreamReader); }
};

} // namespace

// The document grows while the stream arrives: NumSamples only rises, a read
// never answers a frame that has not arrived, and at the end every frame is
// there as sent.
TEST_F(WavLoadStreamTest, DocumentGrowsWhileTheStreamArrives)
{
    const int frames = 88200;
    HttpRoute route = HttpRoute::Ok(PcmStream(frames), "audio/L16");
    route.Piece = 8192;
    route.IntervalMs = 15;
    Server.Route("/live", route);

    TWavLoadStreamPcm loader;
    SetUpLoader(loader);
    ASSERT_TRUE(loader.Open(Server.Url("/live")));
    EXPECT_EQ(loader.FileName(), Server.Url("/live"));
    EXPECT_EQ(loader.StreamTempPath(), Temp.path());
    EXPECT_TRUE(loader.DataFile().startsWith(Temp.path() + "~WavLoadStream~"));

    std::vector<int64_t> seen;
    std::vector<TStereoFrame> buffer(frames + 1000);
    bool readTooMuch = false;
    const bool done = RunUntil(
        loader, [&] { return !loader.StreamLoading(); }, 20000,
        [&] {
            const int64_t n = loader.NumSamples();
            if (seen.empty() || seen.back() != n)
                seen.push_back(n);
            // Everything from the start: exactly what has arrived.
            loader.SetPosition(0);
            const int got = loader.ReadSamples(buffer.data(), int(buffer.size()));
            readTooMuch = readTooMuch || got > loader.NumSamples();
        });
    ASSERT_TRUE(done);
    loader.StreamTimer();
    EXPECT_FALSE(readTooMuch);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Seen partly loaded at least once on the way.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](int64_t n) { return n > 0 && n < frames; }));
    EXPECT_EQ(loader.NumSamples(), frames);
    EXPECT_EQ(loader.Frequency(), 44100);
    EXPECT_TRUE(loader.Stereo());
    EXPECT_FALSE(loader.StreamAborted());
    EXPECT_EQ(loader.StreamLoadingProgress(), 100);
    EXPECT_EQ(loader.FileSize(), int64_t(frames) * 4);

    loader.SetPosition(0);
    ASSERT_EQ(loader.ReadSamples(buffer.data(), int(buffer.size())), frames);
    int wrong = 0;
    for (int i = 0; i < frames; ++i)
        wrong += buffer[i].Left != PcmFrame(i).Left || buffer[i].Right != PcmFrame(i).Right;
    EXPECT_EQ(wrong, 0);
    TStereoFrame f = MakeStereo(1, 1);
    loader.ReadSample(f);
    EXPECT_EQ(f.Left, 0.0f);
    EXPECT_EQ(loader.Position(), frames);
    loader.SetPosition(frames + 50);
    EXPECT_EQ(loader.Position(), frames);

    loader.Close();
    EXPECT_TRUE(ReaderFiles(Temp.path()).isEmpty());
}

// Downloads that do not end well end the loading; what arrived stays
// readable, and the reader's reason is kept.
TEST_F(WavLoadStreamTest, DownloadsThatEndBadlyKeepWhatArrived)
{
    klstest::ScopedEnv timeout("KLS_HTTP_STREAM_TIMEOUT_MS", "400");
    const QByteArray pcm = PcmStream(40000);
    HttpRoute early = HttpRoute::Ok(pcm);
    early.CloseAfter = 20000;
    Server.Route("/early", early);
    HttpRoute stall = HttpRoute::Ok(pcm);
    stall.StallAfter = 32000;
    Server.Route("/stall", stall);
    Server.Route("/page", HttpRoute::Ok("<html></html>", "text/html"));
    Server.Route("/loop", HttpRoute::Redirect("/loop"));

    struct Case {
        const char *Path;
        int Frames;
        const char *Reason;
    };
    const Case cases[] = {
        {"/early", 5000, "closed after 20000 of 160000"},
        {"/stall", 8000, "sent nothing"},
        {"/page", 0, "not audio"},
        {"/loop", 0, "redirected more than 5 times"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path);
        TWavLoadStreamPcm loader;
        SetUpLoader(loader);
        ASSERT_TRUE(loader.Open(Server.Url(c.Path)));
        ASSERT_TRUE(RunUntil(loader, [&] { return loader.StreamAborted() && !loader.StreamLoading(); }, 20000));
        loader.StreamTimer();
        EXPECT_TRUE(loader.StreamError().contains(c.Reason)) << loader.StreamError().toStdString();
        EXPECT_EQ(loader.NumSamples(), c.Frames);
        std::vector<TStereoFrame> all(50000);
        EXPECT_EQ(loader.ReadSamples(all.data(), int(all.size())), c.Frames);
        if (c.Frames > 0) {
            EXPECT_EQ(all[c.Frames - 1].Left, PcmFrame(c.Frames - 1).Left);
        }
    }
}

// A stream without end loads until it is aborted; a stalled one closes at
// once; neither leaves files behind.
TEST_F(WavLoadStreamTest, EndlessAndStalledStreamsStopWhenAsked)
{
    HttpRoute endless = HttpRoute::Ok(PcmStream(4410), "audio/L16", false);
    endless.Repeat = true;
    endless.Piece = 4000;
    endless.IntervalMs = 5;
    Server.Route("/radio", endless);
    HttpRoute stall = HttpRoute::Ok(PcmStream(10000));
    stall.StallAfter = 4000;
    Server.Route("/stall", stall);

    TWavLoadStreamPcm radio;
    SetUpLoader(radio);
    ASSERT_TRUE(radio.Open(Server.Url("/radio")));
    ASSERT_TRUE(RunUntil(radio, [&] { return radio.NumSamples() > 20000; }, 20000));
    EXPECT_TRUE(radio.StreamLoading());
    EXPECT_EQ(radio.StreamLoadingProgress(), 0); // no total is known
    radio.AbortStreamLoading();
    ASSERT_TRUE(RunUntil(radio, [&] { return !radio.StreamLoading(); }, 5000));
    EXPECT_TRUE(radio.StreamAborted());
    radio.StreamTimer();
    const int64_t kept = radio.NumSamples();
    std::vector<TStereoFrame> one(1);
    radio.SetPosition(kept - 1);
    EXPECT_EQ(radio.ReadSamples(one.data(), 1), 1);
    EXPECT_EQ(one[0].Left, PcmFrame(int(kept - 1) % 4410).Left);

    TWavLoadStreamPcm stalled;
    SetUpLoader(stalled);
    ASSERT_TRUE(stalled.Open(Server.Url("/stall")));
    ASSERT_TRUE(RunUntil(stalled, [&] { return stalled.NumSamples() == 1000; }, 20000));
    QElapsedTimer t;
    t.start();
    stalled.Close();
    EXPECT_LT(t.elapsed(), 3000);
    radio.Close();
    EXPECT_TRUE(ReaderFiles(Temp.path()).isEmpty());
}

// Only http and https addresses are opened; the address reaches the reader
// as one argument and the server exactly as given.
TEST_F(WavLoadStreamTest, AddressGoesToTheReaderAsOneArgument)
{
    for (const QString &url : {QString("file:///etc/passwd"), QString("ftp://127.0.0.1/x"), QString("-h"),
                               QString("http://127.0.0.1/a b"), QString("\"http://127.0.0.1/\" --x"), QString()}) {
        SCOPED_TRACE(url.toStdString());
        TWavLoadStreamPcm loader;
        SetUpLoader(loader);
        EXPECT_FALSE(loader.Open(url));
        EXPECT_FALSE(loader.StreamLoading());
    }
    EXPECT_TRUE(ReaderFiles(Temp.path()).isEmpty());
    TWavLoadStreamPcm missing;
    missing.SetStreamReader(Temp.file("no-such-reader"));
    EXPECT_FALSE(missing.Open(Server.Url("/x")));
    // Without the MP3 decoder library an MP3 stream does not open.
    kls::SetLibraryNameMapping("MP3DEC.DLL", "libnothere.so.0");
    TWavLoadStreamMP3Http noDecoder;
    SetUpLoader(noDecoder);
    EXPECT_FALSE(noDecoder.Open(Server.Url("/x")));
    kls::SetLibraryNameMapping("MP3DEC.DLL", QString());
    EXPECT_TRUE(ReaderFiles(Temp.path()).isEmpty());

    const QByteArray path = "/a%20b;c$(touch%20pwned)&d'e";
    Server.Route(path, HttpRoute::Ok(PcmStream(100)));
    TWavLoadStreamPcm loader;
    SetUpLoader(loader);
    ASSERT_TRUE(loader.Open(Server.Url(path)));
    ASSERT_TRUE(RunUntil(loader, [&] { return !loader.StreamLoading(); }, 20000));
    loader.StreamTimer();
    EXPECT_EQ(loader.NumSamples(), 100);
    ASSERT_EQ(Server.Requests().size(), 1);
    EXPECT_TRUE(Server.Requests()[0].startsWith("GET " + path + " HTTP/1.0\r\n"));
    EXPECT_FALSE(QFileInfo::exists("pwned"));
}

// Names of the reader's files: a new tick for each, and never the name of a
// data file that is there.
TEST_F(WavLoadStreamTest, TempBaseNamesDifferWithinOneTick)
{
    kls::VirtualClock clock;
    kls::ScopedClock installed(clock);
    const QString first = StreamReaderTempBase(Temp.path());
    const QString second = StreamReaderTempBase(Temp.path());
    EXPECT_NE(first, second);
    EXPECT_EQ(clock.sleeps(), QList<qint64>({10}));
    EXPECT_TRUE(QRegularExpression("^~WavLoadStream~[0-9A-F]{16}~$").match(first).hasMatch()) << first.toStdString();

    // The name the next tick gives is taken: the one after is used.
    clock.advance(5);
    const QString taken = QStringLiteral("~WavLoadStream~%1%2~")
                              .arg(quint32(QCoreApplication::applicationPid()), 8, 16, QLatin1Char('0'))
                              .arg(quint32(clock.now()), 8, 16, QLatin1Char('0'))
                              .toUpper();
    klstest::writeAll(Temp.file(taken + ".tmp"), "busy");
    const QString third = StreamReaderTempBase(Temp.path());
    EXPECT_NE(third, taken);
    EXPECT_FALSE(QFileInfo::exists(Temp.file(third + ".tmp")));
}

// The bit rate: the bytes taken over the time passed, in kbit/s, measured
// every three seconds of the loader's clock.
TEST_F(WavLoadStreamTest, BitrateIsMeasuredOverThreeSeconds)
{
    Server.Route("/small", HttpRoute::Ok(PcmStream(12000)));
    kls::VirtualClock clock;
    kls::ScopedClock installed(clock);
    TWavLoadStreamPcm loader;
    SetUpLoader(loader);
    ASSERT_TRUE(loader.Open(Server.Url("/small")));
    ASSERT_TRUE(RunUntil(loader, [&] { return !loader.StreamLoading(); }, 20000));
    EXPECT_EQ(loader.StreamLoadingBitrate(), 0);
    clock.advance(2999);
    loader.StreamTimer();
    EXPECT_EQ(loader.StreamLoadingBitrate(), 0);
    clock.advance(1);
    loader.StreamTimer();
    // 48,000 bytes in 3,000 ms: 128 kbit/s.
    EXPECT_EQ(loader.StreamLoadingBitrate(), 128);
    EXPECT_EQ(loader.StreamBytes(), 48000);
}

// MP3 streams, growing, from an ICY server, and with bytes before the first
// frame: the document holds what mpg123 decodes from the same frames.
TEST_F(WavLoadStreamTest, Mp3StreamsDecodeAsMpg123Does)
{
    const QByteArray stereo = LameStream(Temp.path(), 44100, 2, "128");
    const QByteArray mono = LameStream(Temp.path(), 22050, 1, "48");
    ASSERT_FALSE(stereo.isEmpty());
    ASSERT_FALSE(mono.isEmpty());
    // A tag and noise before the frames, with a lone sync pattern in it.
    const QByteArray junk = QByteArray("ID3\x03\x00\x00\x00\x00\x00\x10", 10) + QByteArray(16, 'x') +
                            QByteArray("\xff\xfb\x90\x00 not a frame", 17) + QByteArray(300, '\x55');

    HttpRoute growing = HttpRoute::Ok(stereo);
    growing.Piece = 3000;
    growing.IntervalMs = 10;
    Server.Route("/growing.mp3", growing);
    HttpRoute icy = HttpRoute::Icy(stereo, 8192, "Test - Tone");
    icy.Piece = 5000;
    icy.IntervalMs = 5;
    Server.Route("/icy", icy);
    Server.Route("/junk.mp3", HttpRoute::Ok(junk + mono, "audio/mpeg", false));

    struct Case {
        const char *Path;
        QByteArray Mp3; // the frames as a file, for mpg123
        int Rate;
        bool Stereo;
    };
    const Case cases[] = {
        {"/growing.mp3", stereo, 44100, true},
        {"/icy", stereo, 44100, true},
        {"/junk.mp3", mono, 22050, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path);
        const QString file = Temp.file("reference.mp3");
        klstest::writeAll(file, c.Mp3);
        const std::vector<int16_t> reference = mp3tools::mpg123Decode(file);
        const int channels = c.Stereo ? 2 : 1;
        ASSERT_FALSE(reference.empty());
        const int frames = int(mp3tools::frames(c.Mp3).size());

        TWavLoadStreamMP3Http loader;
        SetUpLoader(loader);
        ASSERT_TRUE(loader.Open(Server.Url(c.Path)));
        ASSERT_TRUE(RunUntil(loader, [&] { return !loader.StreamLoading(); }, 30000));
        loader.StreamTimer();
        EXPECT_FALSE(loader.StreamAborted()) << loader.StreamError().toStdString();
        EXPECT_EQ(loader.Frequency(), c.Rate);
        EXPECT_EQ(loader.Stereo(), c.Stereo);
        EXPECT_EQ(loader.NumSamples(), int64_t(reference.size()) / channels);
        EXPECT_EQ(loader.NumSamples(), int64_t(frames) * (c.Rate == 44100 ? 1152 : 576));
        const std::vector<TStereoFrame> got = AllFrames(loader);
        int wrong = 0;
        for (size_t i = 0; i < got.size() && (i + 1) * channels <= reference.size(); ++i) {
            const float l = SmallIntToFloat(reference[i * channels]);
            const float r = SmallIntToFloat(reference[i * channels + channels - 1]);
            wrong += got[i].Left != l || got[i].Right != r;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Damage inside an MP3 stream costs at most the frames it hits; the frames
// after it decode as before.
TEST_F(WavLoadStreamTest, DamagedMp3FramesCostOnlyThemselves)
{
    const QByteArray mp3 = LameStream(Temp.path(), 44100, 2, "128");
    ASSERT_FALSE(mp3.isEmpty());
    const std::vector<mp3tools::TFrameAt> frames = mp3tools::frames(mp3);
    ASSERT_GT(frames.size(), 100u);
    QByteArray damaged = mp3;
    // The body of frame 50 and the header of frame 60 overwritten.
    damaged.replace(int(frames[50].Offset) + 10, 200, QByteArray(200, '\xa5'));
    damaged.replace(int(frames[60].Offset), 4, QByteArray(4, '\0'));
    Server.Route("/damaged.mp3", HttpRoute::Ok(damaged));

    TWavLoadStreamMP3Http loader;
    SetUpLoader(loader);
    ASSERT_TRUE(loader.Open(Server.Url("/damaged.mp3")));
    ASSERT_TRUE(RunUntil(loader, [&] { return !loader.StreamLoading(); }, 30000));
    loader.StreamTimer();
    const int64_t whole = int64_t(frames.size()) * 1152;
    EXPECT_LE(loader.NumSamples(), whole);
    EXPECT_GE(loader.NumSamples(), whole - 2 * 1152);

    // The tail lines up with mpg123's decoding of the undamaged file from
    // the end back (the lost frames are missing before it); a decoder that
    // started afresh after the damage may round a last bit otherwise.
    const QString file = Temp.file("whole.mp3");
    klstest::writeAll(file, mp3);
    const std::vector<int16_t> reference = mp3tools::mpg123Decode(file);
    const std::vector<TStereoFrame> got = AllFrames(loader);
    const size_t tail = 20 * 1152;
    ASSERT_GE(got.size(), tail);
    int wrong = 0;
    for (size_t i = 0; i < tail; ++i) {
        const size_t g = got.size() - tail + i, r = reference.size() / 2 - tail + i;
        wrong += std::abs(got[g].Left - SmallIntToFloat(reference[2 * r])) > 1.5f / 32768
                 || std::abs(got[g].Right - SmallIntToFloat(reference[2 * r + 1])) > 1.5f / 32768;
    }
    EXPECT_EQ(wrong, 0);
}

namespace {

// What the stream decoder gives for Bytes arriving in pieces that end at
// Cuts (ascending offsets inside Bytes), drained after every piece.
std::vector<int16_t> DecodeInPieces(const QByteArray &Bytes, const std::vector<int> &Cuts)
{
    TMP3StreamDecoder decoder;
    std::vector<int16_t> out;
    int16_t buffer[4096];
    int from = 0;
    auto feed = [&](int To) {
        decoder.Feed(reinterpret_cast<const uint8_t *>(Bytes.constData()) + from, To - from);
        from = To;
        for (int n; (n = decoder.ReadSamples(buffer, 4096)) > 0;)
            out.insert(out.end(), buffer, buffer + n);
    };
    for (int cut : Cuts)
        feed(cut);
    feed(int(Bytes.size()));
    return out;
}

} // namespace

// The decoded frames do not depend on where the network reads end: every
// split of a short stream, and random pieces of longer ones, give what the
// bytes give at once (however many frames that is), and that is what
// mpg123 makes of the file.
TEST_F(WavLoadStreamTest, Mp3FramesDoNotDependOnHowTheBytesArrive)
{
    ASSERT_TRUE(TMP3StreamDecoder().Usable());
    struct Case {
        const char *Name;
        int Rate, Channels;
        const char *Kbps;
        int Frames; // 0: the whole stream, else its first frames only
    };
    const Case cases[] = {
        {"three frames at 32 kbit/s", 44100, 1, "32", 3},
        {"stereo at 128 kbit/s", 44100, 2, "128", 0},
        {"mono at 8 kbit/s", 22050, 1, "8", 0},
    };
    std::minstd_rand rng(36);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray mp3 = LameStream(Temp.path(), c.Rate, c.Channels, c.Kbps);
        ASSERT_FALSE(mp3.isEmpty());
        const std::vector<mp3tools::TFrameAt> frames = mp3tools::frames(mp3);
        ASSERT_GT(frames.size(), size_t(c.Frames));
        if (c.Frames > 0)
            mp3 = mp3.left(int(frames[size_t(c.Frames)].Offset));
        const QString file = Temp.file("whole.mp3");
        klstest::writeAll(file, mp3);
        const std::vector<int16_t> reference = mp3tools::mpg123Decode(file);
        ASSERT_FALSE(reference.empty());

        const std::vector<int16_t> whole = DecodeInPieces(mp3, {});
        EXPECT_EQ(whole, reference);
        if (c.Frames > 0) {
            // Each single split point, the ends of the chained headers among them.
            int differing = 0;
            for (int cut = 1; cut < mp3.size(); ++cut)
                differing += DecodeInPieces(mp3, {cut}) != whole;
            EXPECT_EQ(differing, 0);
        }
        for (int round = 0; round < 20; ++round) {
            std::vector<int> cuts;
            for (int at = 0;;) {
                at += 1 + int(rng() % (round < 10 ? 8 : 700));
                if (at >= mp3.size())
                    break;
                cuts.push_back(at);
            }
            const std::vector<int16_t> pieces = DecodeInPieces(mp3, cuts);
            EXPECT_EQ(pieces.size(), whole.size()) << "round " << round;
            EXPECT_TRUE(pieces == whole) << "round " << round;
        }
    }
}
