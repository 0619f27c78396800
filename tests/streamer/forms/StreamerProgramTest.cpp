// The KlarisonicStreamer program as the main program drives it: this test is
// the main program's side of the link (its peer window answering the codes,
// a reader on the PCM pipe) and hands the program a station from the
// loopback server.
#include "StreamerTestStreams.h"

#include "streamer/core/KlarisonicStreamerLink.h"

#include "platform/core/IniFile.h"
#include "platform/ipc/IpcClient.h"
#include "platform/ipc/IpcFolder.h"
#include "platform/ipc/IpcSocket.h"
#include "platform/ipc/IpcWindow.h"

#include "HttpTestServer.h"
#include "support/TestPaths.h"
#include "support/XServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>

using namespace streamerlink;
using namespace streamertest;

namespace {

constexpr int LinkMetaInterval = 4000;

struct MainProgram {
    kls::IpcWindow Window;
    QList<std::pair<uint32_t, int64_t>> Codes;
    explicit MainProgram(const QString &Name)
    {
        Window.OnMessage = [this](quint32 Msg, qint64 W, qint64 L) -> qint64 {
            if (Msg != WmUser)
                return 0;
            Codes << std::pair{uint32_t(W), int64_t(L)};
            return W == CodePcm || W == CodeLive ? 1 : 0;
        };
        EXPECT_TRUE(Window.Listen(Name));
    }
    bool Has(uint32_t Code) const
    {
        for (const auto &c : Codes)
            if (c.first == Code)
                return true;
        return false;
    }
};

struct Program {
    klstest::TempFolder Data;
    klstest::HttpTestServer Server;
    QProcess Process;
    QString Window;

    Program(int64_t Id, const QStringList &Extra)
    {
        // An empty data folder but for sound off: there is no sound card here.
        const QString folder = Data.path() + "Klarisonic/Streamer/";
        QDir().mkpath(folder);
        TIniFile(folder + "KlarisonicStreamer.ini").WriteBool("Audio", "Sound", false);
        const TMp3Stream s = MakeMp3(Data, 60.0);
        Server.Route("/radio", StationRoute(IcyHead(LinkMetaInterval),
                                            Interleave(s.Bytes.left(s.Bytes.size() / LinkMetaInterval * LinkMetaInterval),
                                                       LinkMetaInterval)));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", Data.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        Process.setProcessEnvironment(env);
        Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Process.start(QString::fromUtf8(klstest::paths::BinDir) + "/KlarisonicStreamer",
                      QStringList{"-id", QString::number(Id)} + Extra);
        EXPECT_TRUE(Process.waitForStarted(30000));
        const QString name = "KlarisonicStreamer" + QString::number(Id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !kls::FindIpcWindows(name).isEmpty(); }, 30000));
        Window = kls::FindIpcWindows(name).value(0);
    }
    ~Program()
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(10000);
        }
    }
    void Play()
    {
        // As the main program sends it: the URL with its NUL, then "RUN " 1.
        EXPECT_EQ(kls::IpcSendCopyData(Window, CodeUrl, Server.Url("/radio").toUtf8() + '\0'), 0);
        EXPECT_EQ(kls::IpcSendMessage(Window, WmUser, CodeRun, 1), 0);
    }
    bool Ended(int TimeoutMs)
    {
        return QTest::qWaitFor([&] { return Process.state() == QProcess::NotRunning; }, TimeoutMs);
    }
};

// Zero crossings of the left channel, as a frequency.
double LeftFrequency(const QByteArray &Pcm, int Rate)
{
    const auto *s = reinterpret_cast<const int16_t *>(Pcm.constData());
    const int frames = int(Pcm.size() / 4);
    int crossings = 0;
    for (int i = 1; i < frames; ++i)
        crossings += (s[2 * i - 2] < 0) != (s[2 * i] < 0);
    return crossings / 2.0 / (double(frames) / Rate);
}

} // namespace

// URL and RUN make the program play and announce its pipes; the PCM pipe
// carries the station's tone; STOP ends the connection and closes the
// pipes; WmClose ends the program.
TEST(StreamerProgram, PlaysForTheMainProgramAndObeysItsMessages)
{
    MainProgram main("KlarisonicStreamerLink9201");
    Program p(9201, {"-hide", "-remote"});
    ASSERT_FALSE(p.Window.isEmpty());
    p.Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.Has(CodeBitr); }, 40000)) << main.Codes.size();
    const QList<std::pair<uint32_t, int64_t>> announced = {
        {CodeMp3, 0}, {CodePcm, 0}, {CodeLive, 0}, {CodeFreq, 44100}, {CodeChan, 2}, {CodeBitr, 128}};
    EXPECT_EQ(main.Codes, announced);
    // "RUN " 1 while playing changes nothing.
    EXPECT_EQ(kls::IpcSendMessage(p.Window, WmUser, CodeRun, 1), 0);

    kls::UniqueFd pcm;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto c = kls::ConnectTo(kls::PipeSocketPath("\\\\.\\pipe\\KlarisonicStreamerPipe9201PCM"));
            if (c.Status == kls::IpcConnectStatus::Connected)
                pcm = std::move(c.Fd);
            return pcm.valid();
        },
        10000));
    QByteArray audio;
    char buffer[65536];
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (ssize_t n; (n = ::recv(pcm.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
                audio.append(buffer, n);
            return audio.size() >= 44100 * 4 * 2;
        },
        30000))
        << audio.size();
    EXPECT_EQ(audio.size() % 4, 0);
    EXPECT_NEAR(LeftFrequency(audio.right(44100 * 4), 44100), 997.0, 10.0) << "the station's tone";

    EXPECT_EQ(kls::IpcSendMessage(p.Window, WmUser, CodeStop, 0), 0);
    bool closed = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            ssize_t n;
            while ((n = ::recv(pcm.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
            }
            closed = n == 0;
            return closed;
        },
        10000))
        << "STOP closes the pipes";

    EXPECT_TRUE(kls::IpcPostMessage(p.Window, WmClose, 0, 0));
    ASSERT_TRUE(p.Ended(20000));
    EXPECT_EQ(p.Process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.Process.exitCode(), 0);
    EXPECT_TRUE(kls::FindIpcWindows("KlarisonicStreamer9201").isEmpty());
}

// A main program whose id is 2^31 or more (its id hashes its folder, so
// about half of all folders give one): both sides name the link by the id's
// decimal text and meet. When the main program goes away the streamer stays;
// it looks for a peer again and restarts the link once one is back.
TEST(StreamerProgram, MeetsAnIdAbove2To31AndWaitsForItsMainProgramToComeBack)
{
    const int64_t id = 3000009201;
    auto main = std::make_unique<MainProgram>("KlarisonicStreamerLink3000009201");
    Program p(id, {"-hide"});
    ASSERT_FALSE(p.Window.isEmpty()) << "no window KlarisonicStreamer3000009201";
    p.Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->Has(CodeFreq); }, 40000));
    const QString pcm = kls::PipeSocketPath("\\\\.\\pipe\\KlarisonicStreamerPipe3000009201PCM");
    EXPECT_TRUE(QFile::exists(pcm));

    // Nobody reads the PCM pipe: its first write fails and the link stops.
    main.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(pcm); }, 30000));
    EXPECT_EQ(p.Process.state(), QProcess::Running) << "the streamer ended with its peer";
    auto again = std::make_unique<MainProgram>("KlarisonicStreamerLink3000009201");
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->Has(CodeFreq); }, 30000)) << "no link to the peer that came back";
    EXPECT_EQ(p.Process.state(), QProcess::Running);

    EXPECT_TRUE(kls::IpcPostMessage(p.Window, WmClose, 0, 0));
    ASSERT_TRUE(p.Ended(30000));
    EXPECT_EQ(p.Process.exitCode(), 0);
}

// The program in German on a desktop with a window manager: its frame shows
// the German title once, not the title and the program's English name.
TEST(StreamerProgram, ItsFrameShowsTheTitleOnceInTheUsersLanguage)
{
    klstest::XServer x{QSize(1280, 1024), klstest::XServer::Manager::Openbox};
    ASSERT_TRUE(x.Running()) << x.Log().toStdString();
    klstest::TempFolder data;
    QDir().mkpath(data.path() + "Klarisonic/Streamer/");
    TIniFile(data.path() + "Klarisonic/klarisonic.ini").WriteInteger("Default", "Language", 0);
    TIniFile(data.path() + "Klarisonic/Streamer/KlarisonicStreamer.ini").WriteBool("Audio", "Sound", false);
    QProcess process;
    QProcessEnvironment env = x.Environment();
    env.insert("XDG_DATA_HOME", data.path());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QString::fromUtf8(klstest::paths::BinDir) + "/KlarisonicStreamer", QStringList{"-id", "9203"});
    ASSERT_TRUE(process.waitForStarted(30000));
    const klstest::XServer::WindowId window = x.WaitForWindow(process.processId(), "^Klarisonic Audio");
    ASSERT_NE(window, 0u);
    EXPECT_EQ(x.WindowTitle(window), "Klarisonic Audio-Streamer");
    x.WaitUntilDrawn(window);
    QString why;
    EXPECT_TRUE(x.SaveDrawn(window, klstest::artifactsFolder() + "streamer-program-de.png", &why)) << why.toStdString();
    EXPECT_TRUE(kls::IpcPostMessage(kls::FindIpcWindows("KlarisonicStreamer9203").value(0), WmClose, 0, 0));
    EXPECT_TRUE(process.waitForFinished(20000));
}
