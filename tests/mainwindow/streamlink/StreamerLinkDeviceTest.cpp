// The main program's streamer link device against the streamer's link
// server writing hand-made PCM: names, the start command line, refused
// messages, the fill while the streamer is silent, the preliminary seconds,
// a recorder that falls behind, and a stream of another format.
#include "StreamLinkHelpers.h"

#include "streamer/core/KlarisonicStreamerLink.h"

#include "platform/core/Clock.h"
#include "platform/ipc/IpcClient.h"
#include "platform/ipc/IpcFolder.h"
#include "platform/ipc/IpcSocket.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace ks = klsstreamer;

namespace {

// Each test runs in its own process beside others: the link's names carry
// this process's id so that no two tests meet on the same window or pipes.
const int DeviceStreamId = int(QCoreApplication::applicationPid() % 1000000) + 1000000;

std::unique_ptr<TWavInpKlsStreamerLink> startDevice(int Rate, int Channels, int BufferBytes, int Preliminary = 0)
{
    return streamlinktest::startDevice(DeviceStreamId, Rate, Channels, BufferBytes, Preliminary);
}

// The streamer's link with its pipes open and the format announced.
struct Streamer {
    TKlarisonicStreamerLink Link{DeviceStreamId};
    int Runs = 0;
    Streamer() { Link.OnUserMessage = [this](TKlarisonicStreamerLink::TMessage &) { ++Runs; }; }
    // Finds the device's window, asks for the pipes and announces the format.
    void Start(int Rate, int Channels)
    {
        bool changed = false;
        ASSERT_TRUE(Link.FindPeer(changed));
        ASSERT_EQ(Link.SendCode(streamerlink::CodePcm, 0), 1);
        ASSERT_EQ(Link.SendCode(streamerlink::CodeLive, 0), 1);
        ASSERT_EQ(Link.SendCode(streamerlink::CodeMp3, 0), 0);
        Link.OpenPipes(16384, Rate * Channels * 6, 0);
        Link.SendCode(streamerlink::CodeFreq, Rate);
        Link.SendCode(streamerlink::CodeChan, Channels);
        Link.SendCode(streamerlink::CodeBitr, 128);
    }
};

// Samples counting up from First.
std::vector<int16_t> counting(int First, int Count)
{
    std::vector<int16_t> v(static_cast<size_t>(Count));
    std::iota(v.begin(), v.end(), int16_t(First));
    return v;
}

// Writes Samples through the PCM pipe and waits until the device holds them.
void deliver(Streamer &S, TWavInpKlsStreamerLink &In, const std::vector<int16_t> &Samples)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return S.Link.PipeConnected(1) && In.PcmConnected(); }, 10000));
    const int64_t before = In.PipeBytes();
    ASSERT_TRUE(S.Link.WritePcm(Samples.data(), int(Samples.size()) * 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return In.PipeBytes() == before + int64_t(Samples.size()) * 2; }, 10000));
}

} // namespace

TEST(StreamerLinkNames, FollowTheId)
{
    EXPECT_EQ(ks::StreamerWindowName(0), "KlarisonicStreamer");
    EXPECT_EQ(ks::LinkWindowName(0), "KlarisonicStreamerLink");
    EXPECT_EQ(ks::PipeName(0, "PCM"), "KlarisonicStreamerPipePCM");
    EXPECT_EQ(ks::StreamerWindowName(42), "KlarisonicStreamer42");
    EXPECT_EQ(ks::PipeName(42, "LIVE"), "KlarisonicStreamerPipe42LIVE");
    // The codes as the four characters' bytes, first in the lowest.
    EXPECT_EQ(ks::CodeRun, 0x204E5552u);
    EXPECT_EQ(ks::CodeFreq, 0x51455246u);
    EXPECT_EQ(ks::CodeLive, 0x4556494Cu);

    // A streamer without an id is taken only when allowed, and then known
    // as one without it.
    TKlarisonicStreamerLink plain(0);
    bool withId = true;
    EXPECT_TRUE(ks::FindStreamerWindow(5, false, withId).isEmpty());
    EXPECT_EQ(ks::FindStreamerWindow(5, true, withId), kls::IpcFolderPath() + "KlarisonicStreamer");
    EXPECT_FALSE(withId);
    TKlarisonicStreamerLink five(5);
    EXPECT_EQ(ks::FindStreamerWindow(5, true, withId), kls::IpcFolderPath() + "KlarisonicStreamer5");
    EXPECT_TRUE(withId);
}

// The streamer is started with an argument list from its own folder when
// none runs; a program that never shows its window leaves the link inactive.
TEST(StreamerLinkStart, PassesPositionAndModeAsArguments)
{
    klstest::TempFolder tmp;
    const QString program = tmp.file("KlarisonicStreamer");
    const QString record = tmp.file("args.txt");
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\nprintf '%s|' \"$PWD\" \"$@\" >> '" + record + "'\necho >> '" + record + "'\n").toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    struct Case {
        int Left, Top;
        bool Visible, Topmost, Remote;
        const char *Expected;
    };
    const Case cases[] = {
        {10, 500, true, true, false, "-left|10|-top|500|-topmost|"},
        {-1, -1, false, true, true, "-hide|-remote|"}, // top-most only with a visible window
    };
    for (const Case &c : cases) {
        QFile::remove(record);
        TWavInpKlsStreamerLinkCtrl ctrl;
        ctrl.ProgramPath = program;
        ctrl.Open(DeviceStreamId, c.Left, c.Top, c.Visible, c.Topmost, false, c.Remote, 0);
        EXPECT_FALSE(ctrl.Active()) << "no window appeared";
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record) && klstest::readAll(record).endsWith('\n'); },
                                    10000));
        const QByteArray line = klstest::readAll(record).trimmed();
        const QByteArray folder = tmp.path().chopped(1).toUtf8() + "|";
        EXPECT_EQ(line, folder + "-id|" + QByteArray::number(DeviceStreamId) + "|" + c.Expected);
    }
    // Found in the "Streamer" folder of the program folder, it runs in the
    // program folder its path was built from.
    ASSERT_TRUE(QDir(tmp.path()).mkpath("Streamer"));
    ASSERT_TRUE(QFile::copy(program, tmp.file("Streamer/KlarisonicStreamer")));
    ASSERT_TRUE(QFile::remove(program));
    QFile::remove(record);
    TWavInpKlsStreamerLinkCtrl ctrl;
    ctrl.ProgramFolder = tmp.path();
    ctrl.Open(DeviceStreamId, -1, -1, true, false, false, false, 0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFile::exists(record) && klstest::readAll(record).endsWith('\n'); }, 10000));
    EXPECT_TRUE(klstest::readAll(record).startsWith(tmp.path().chopped(1).toUtf8() + "|-id|"))
        << klstest::readAll(record).toStdString();
}

// Bad codes, values out of range and copy-data give a clear error; nothing
// recorded before is lost and the format in force stays.
TEST(StreamerLinkDevice, RefusesMalformedMessagesAndKeepsTheRecording)
{
    kls::VirtualClock clock;
    kls::ScopedClock useClock(clock);
    Streamer s;
    auto in = startDevice(44100, 2, 44100 * 4);
    s.Start(44100, 2);
    const std::vector<int16_t> before = counting(-1000, 2000);
    deliver(s, *in, before);
    // A frame cut in two by the pipe is put together again.
    const std::vector<int16_t> cut = counting(5000, 4);
    ASSERT_TRUE(s.Link.WritePcm(cut.data(), 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return in->PipeBytes() == 4003; }, 10000));

    struct Case {
        uint32_t Code;
        int64_t Value;
        const char *Says;
    };
    const Case cases[] = {
        {ks::FourCC("XXXX"), 1, "unknown code"}, {ks::CodeFreq, 0, "sample rate"},
        {ks::CodeFreq, -44100, "sample rate"}, {ks::CodeFreq, int64_t(1) << 40, "sample rate"},
        {ks::CodeChan, 0, "channel count"},    {ks::CodeChan, 6, "channel count"},
        {ks::CodeBitr, -1, "bit rate"},
    };
    int errors = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Says);
        EXPECT_EQ(s.Link.SendCode(c.Code, c.Value), 0);
        EXPECT_EQ(in->Errors(), ++errors);
        EXPECT_TRUE(in->LastError().contains(QLatin1String(c.Says))) << in->LastError().toStdString();
    }
    EXPECT_EQ(*kls::IpcSendCopyData(in->LinkWindowPath(), ks::CodeUrl, "x"), 0);
    EXPECT_EQ(in->Errors(), ++errors);
    // Bytes that are no frame at all make the window drop the connection.
    {
        kls::IpcConnection c = kls::ConnectTo(in->LinkWindowPath());
        ASSERT_EQ(c.Status, kls::IpcConnectStatus::Connected);
        const QByteArray junk(64, '\xff');
        ASSERT_EQ(::send(c.Fd.get(), junk.constData(), size_t(junk.size()), MSG_NOSIGNAL), junk.size());
        QTest::qWait(50);
    }
    EXPECT_EQ(in->Streamer().Frequency, 44100);
    EXPECT_EQ(in->Streamer().Channels, 2);
    EXPECT_EQ(in->Streamer().Bitrate, 128);

    ASSERT_TRUE(s.Link.WritePcm(reinterpret_cast<const char *>(cut.data()) + 3, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return in->PipeBytes() == 4008; }, 10000));
    std::vector<int16_t> got(2004);
    ASSERT_TRUE(in->Read(got.data(), 4008));
    std::vector<int16_t> want = before;
    want.insert(want.end(), cut.begin(), cut.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(in->GetOverrunFrames(), 0);
}

// A streamer that sends nothing: the device keeps real time with noise of
// -1, 0 or +1 and sends the connect command again after three seconds.
TEST(StreamerLinkDevice, FillsSilenceInRealTimeAndAsksAgain)
{
    kls::VirtualClock clock;
    kls::ScopedClock useClock(clock);
    Streamer s;
    auto in = startDevice(44100, 2, 44100 * 4 * 4);
    std::vector<int16_t> block(1024 * 2);
    int64_t read = 0;
    int64_t counts[3] = {};
    for (int ms = 0; ms < 5000; ms += 20) {
        clock.advance(20);
        while (in->Read(block.data(), int(block.size()) * 2)) {
            read += 1024;
            for (int16_t v : block) {
                ASSERT_TRUE(v >= -1 && v <= 1) << v;
                ++counts[v + 1];
            }
        }
    }
    // round(random x 2 - 1): a quarter -1, half 0, a quarter +1.
    const double samples = double(counts[0] + counts[1] + counts[2]);
    EXPECT_NEAR(counts[0] / samples, 0.25, 0.01);
    EXPECT_NEAR(counts[1] / samples, 0.50, 0.01);
    EXPECT_NEAR(counts[2] / samples, 0.25, 0.01);
    EXPECT_NEAR(double(in->GetByteCount() / 4), 5 * 44100, 44100 * 0.02);
    EXPECT_GE(read, 5 * 44100 - 2 * 1024);
    EXPECT_EQ(s.Runs, 1) << "connect sent again once the streamer was silent for 3 s";
    clock.advance(2500);
    in->GetByteCount();
    EXPECT_EQ(s.Runs, 2) << "and again about every three seconds";
}

// The first seconds are dropped; the fill and the recording count from their end.
TEST(StreamerLinkDevice, DropsThePreliminarySeconds)
{
    kls::VirtualClock clock;
    kls::ScopedClock useClock(clock);
    Streamer s;
    auto in = startDevice(44100, 2, 44100 * 4 * 4, 2);
    s.Start(44100, 2);
    deliver(s, *in, counting(0, 2000));
    EXPECT_EQ(in->PreliminaryBytes(), 4000);
    std::vector<int16_t> out(2000);
    EXPECT_FALSE(in->Read(out.data(), 4000));
    EXPECT_EQ(in->GetByteCount(), 0);
    clock.advance(2000);
    const std::vector<int16_t> after = counting(100, 2000);
    deliver(s, *in, after);
    ASSERT_TRUE(in->Read(out.data(), 4000));
    EXPECT_EQ(out, after);
    EXPECT_EQ(in->FillFrames(), 0);
}

// A recorder that falls a whole ring behind loses the oldest audio, counted
// and reported (on the owner's thread, the losses of one overrun together);
// what it reads then is the newest, in order, never anything twice.
TEST(StreamerLinkDevice, FallingBehindLosesTheOldestAudioWithACount)
{
    kls::VirtualClock clock;
    kls::ScopedClock useClock(clock);
    Streamer s;
    auto in = startDevice(44100, 2, 4000); // 1000 frames
    const Qt::HANDLE owner = QThread::currentThreadId();
    int64_t reported = 0;
    bool onOwner = true;
    in->OnError = [&](const QString &Text) {
        onOwner = onOwner && QThread::currentThreadId() == owner;
        static const QRegularExpression lost(QStringLiteral("fell behind; (\\d+) frames of the stream lost"));
        const QRegularExpressionMatch m = lost.match(Text);
        EXPECT_TRUE(m.hasMatch()) << Text.toStdString();
        reported += m.captured(1).toLongLong();
    };
    s.Start(44100, 2);
    deliver(s, *in, counting(0, 1600));
    QCoreApplication::processEvents();
    EXPECT_EQ(in->Errors(), 0) << "nothing lost yet";
    deliver(s, *in, counting(1600, 1600));
    EXPECT_EQ(in->GetOverrunFrames(), 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported == 600; }, 10000)) << reported;
    EXPECT_TRUE(onOwner);
    EXPECT_GE(in->Errors(), 1);
    EXPECT_EQ(in->GetBufferByteCount(), 2400);
    std::vector<int16_t> out(2000);
    ASSERT_TRUE(in->Read(out.data(), 4000));
    EXPECT_EQ(out, counting(1200, 2000));
    EXPECT_FALSE(in->Read(out.data(), 4));
    EXPECT_EQ(in->GetBufferByteCount(), 6400);
}

// A 22050 Hz mono stream recorded at 44100 Hz stereo: both channels carry
// it, at the device's rate, the tone's frequency kept.
TEST(StreamerLinkDevice, ConvertsChannelsAndRate)
{
    kls::VirtualClock clock;
    kls::ScopedClock useClock(clock);
    Streamer s;
    auto in = startDevice(44100, 2, 44100 * 4 * 4);
    s.Start(22050, 1);
    std::vector<int16_t> tone(22050);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(std::lround(12000 * std::sin(2 * M_PI * 1000.0 * double(i) / 22050)));
    deliver(s, *in, tone);
    const int frames = int(in->GetByteCount() / 4);
    EXPECT_NEAR(frames, 44100, 64);
    std::vector<int16_t> out(size_t(frames) * 2);
    ASSERT_TRUE(in->Read(out.data(), frames * 4));
    int crossings = 0;
    for (int i = 4000; i < 40000; ++i) {
        ASSERT_EQ(out[size_t(2 * i)], out[size_t(2 * i + 1)]);
        if ((out[size_t(2 * i - 2)] < 0) != (out[size_t(2 * i)] < 0))
            ++crossings;
    }
    // 1000 Hz over 36000 frames at 44100 Hz: two crossings per period.
    EXPECT_NEAR(crossings, 2 * 1000.0 * 36000 / 44100, 3);
}

// A PCM pipe that cannot be made here (its socket's path is longer than a
// local socket's address holds) fails the start with the reason: the device
// neither records the stream's silence in its place nor leaves its window.
TEST(StreamerLinkDevice, APipeThatCannotBeMadeFailsTheStart)
{
    streamlinktest::LongRuntimeFolder runtime(DeviceStreamId);
    // The streamer runs and carries the id, so the names carry it too.
    streamlinktest::StreamerPeer peer(DeviceStreamId);
    ASSERT_TRUE(peer.Link.WindowListening());
    auto in = std::make_unique<TWavInpKlsStreamerLink>();
    in->Streamer().ProgramPath = QStringLiteral("/nonexistent/KlarisonicStreamer");
    in->Streamer().Open(DeviceStreamId, -1, -1, false, false, false, true, 0);
    ASSERT_TRUE(in->Streamer().WindowWithID());
    in->SetFrequency(44100);
    in->SetChannels(2);
    in->SetBufferSize(44100 * 4);
    in->SetOpen(true);
    in->SetStart(true);
    EXPECT_FALSE(in->Start());
    EXPECT_EQ(in->Errors(), 1);
    EXPECT_TRUE(in->LastError().contains(runtime.PcmPath)) << in->LastError().toStdString();
    EXPECT_TRUE(in->LinkWindowPath().isEmpty());
    EXPECT_FALSE(QFile::exists(kls::IpcFolderPath() + ks::LinkWindowName(DeviceStreamId)));
    EXPECT_EQ(in->GetByteCount(), 0) << "no fill in place of the stream";
    EXPECT_FALSE(klsstreamer::LinkFault(DeviceStreamId).isEmpty());
}
