// The two real programs together: klarisonic starts the real
// KlarisonicStreamer, which plays a lame-made stream from the loopback
// server, and records what the streamer sends through the link. Once from a
// timer entry with a stream address, into the entry's file, the streamer
// ended with the entry; once by hand from the File menu on an X server, into
// a document that is saved, the streamer ended with the main program. The
// recording holds the stream as mpg123 decodes it, every frame once.
#include "ProgramProcess.h"

#include "devices/forms/KlsTimerTypes.h"
#include "mainwindow/forms/KlsMainWindowLink.h"
#include "platform/ipc/IpcClient.h"
#include "platform/ipc/IpcFolder.h"
#include "streamer/link/StreamerLinkCodes.h"

#include "HttpTestServer.h"
#include "IcecastServer.h"
#include "TcpRelay.h"
#include "support/Mp3Tools.h"
#include "support/TestSupport.h"
#include "support/XServer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

constexpr int StreamRate = 44100;
constexpr int MetaInterval = 8192;

bool WaitFor(const std::function<bool()> &Done, int Ms)
{
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > Ms)
            return false;
        QThread::msleep(100);
    }
    return true;
}

// The streamer's link window in the runtime folder (not the main program's
// peer window, not a pipe); empty while there is none.
QString StreamerWindow()
{
    static const QRegularExpression name(QStringLiteral("^KlarisonicStreamer[0-9]*$"));
    for (const QString &f : QDir(kls::IpcFolderPath()).entryList(QDir::System | QDir::Files))
        if (name.match(f).hasMatch() && !kls::FindIpcWindows(f).isEmpty())
            return f;
    return {};
}

// The test's folders, its runtime folder in force.
struct TRig {
    klstest::TempFolder Dir;
    std::optional<klstest::ScopedEnv> Runtime;
    klstest::HttpTestServer Server;
    std::vector<int16_t> Ref; // mpg123's decoding of the station's stream
};

// Folders, the station at "/radio" and the main program's and the
// streamer's settings (Extra: more of the main program's).
void Prepare(TRig &R, const QByteArray &Extra)
{
    for (const char *d : {"runtime", "data/Klarisonic/Streamer", "tmp", "work", "takes"})
        ASSERT_TRUE(QDir().mkpath(R.Dir.file(d)));
    QFile::setPermissions(R.Dir.file("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    R.Runtime.emplace("XDG_RUNTIME_DIR", R.Dir.file("runtime").toLocal8Bit().constData());

    // Seventy seconds of a mono sweep (each moment sounds different), made
    // by sox and lame; mpg123's decoding of it is the reference.
    const QString wav = R.Dir.file("sweep.wav"), mp3 = R.Dir.file("sweep.mp3");
    ASSERT_TRUE(mp3tools::run("sox", {"-n", "-r", QString::number(StreamRate), "-c", "1", "-b", "16", wav, "synth",
                                      "70", "sine", "100-6000", "vol", "0.5"}));
    ASSERT_TRUE(mp3tools::lame({"-b", "128", "-m", "m"}, wav, mp3));
    R.Ref = mp3tools::mpg123Decode(mp3);
    ASSERT_GT(R.Ref.size(), size_t(60 * StreamRate));

    // An ICY station sending three times faster than real time, without end.
    QByteArray audio = klstest::readAll(mp3);
    audio.truncate(audio.size() / MetaInterval * MetaInterval);
    klstest::HttpRoute route;
    route.Head = "ICY 200 OK\r\nicy-name:Loopback Radio\r\nicy-br:128\r\ncontent-type:audio/mpeg\r\nicy-metaint:" +
                 QByteArray::number(MetaInterval) + "\r\n\r\n";
    route.Body = klstest::IcyInterleave(audio, MetaInterval, "Sweep");
    route.Piece = 4800;
    route.IntervalMs = 100;
    route.Repeat = true;
    R.Server.Route("/radio", route);

    // The main program: no first-start windows, recordings off the time grid.
    QFile ini(R.Dir.file("data/Klarisonic/klarisonic.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Flags]\nStartupWarning=0\nDeviceWizardOk=1\nWizard=0\nQueryRecord=1\nQueryOverwrite=1\n"
              "[Window]\nWelcomeScreen=0\nWelcomeSound=0\n[MainForm]\nSkipCheckTempFile=1\n"
              "[Recorder]\nWaveFormDisplay=0\n[Audio]\nTimeGrid=0\n[Path]\nRecorder=" +
              R.Dir.file("takes").toUtf8() + "\nLoad=" + R.Dir.path().toUtf8() + "\nSave=" + R.Dir.path().toUtf8() +
              "\n" + Extra);
    ini.close();
    // The streamer without a sound card and without its automatic volume.
    QFile streamerIni(R.Dir.file("data/Klarisonic/Streamer/KlarisonicStreamer.ini"));
    ASSERT_TRUE(streamerIni.open(QIODevice::WriteOnly));
    streamerIni.write("[Audio]\nSound=0\nAutoGain=0\n");
    streamerIni.close();
}

// The recording Take (a WAV file) holds quiet noise while the streamer
// buffered, then at least 20 s of the stream, frame by frame as Ref; the
// frames of the stream it holds in Recorded.
void CheckRecording(const QString &Take, const std::vector<int16_t> &Ref, qsizetype *Recorded = nullptr)
{
    QByteArray raw;
    ASSERT_TRUE(mp3tools::run("sox", {Take, "-t", "raw", "-e", "signed", "-b", "16", "-c", "2", "-"}, &raw));
    const auto *got = reinterpret_cast<const int16_t *>(raw.constData());
    const qsizetype frames = raw.size() / 4;
    // The stream is found in mpg123's decoding by frames five seconds
    // before the end, which tells where the stream's first frame lies in
    // the file.
    const qsizetype probe = frames - 5 * StreamRate;
    ASSERT_GT(probe, 0);
    std::optional<qsizetype> found;
    for (qsizetype k = 0; k + 256 < qsizetype(Ref.size()) && !found; ++k) {
        bool same = true;
        for (qsizetype i = 0; i < 256 && same; ++i)
            same = std::abs(int(got[2 * (probe + i)]) - int(Ref[size_t(k + i)])) <= 1;
        if (same)
            found = k;
    }
    ASSERT_TRUE(found.has_value()) << "the recording's stream frames are in mpg123's decoding";
    const qsizetype first = probe - *found; // the stream's frame 0 in the file
    ASSERT_GE(first, 0);
    const qsizetype n = frames - first;
    if (Recorded)
        *Recorded = n;
    ASSERT_GE(n, 20 * StreamRate) << "20 s of the stream recorded";
    ASSERT_LE(n, qsizetype(Ref.size())) << "no more than the stream once";
    // Quiet noise while the streamer buffered. A burst that begins inside a
    // frame is synced on differently by the streamer and by mpg123: the
    // streamer may give a few frames the reference leaves out just before
    // its frame 0 (seen once on a busy machine: one frame).
    const qsizetype unsynced = 4 * 1152;
    for (qsizetype i = 0; i < first - unsynced; ++i)
        ASSERT_LE(std::abs(got[2 * i]), 1) << "quiet noise before the stream, frame " << i;
    // Frame by frame after the stream's first frames: the source starts
    // decoding a few frames into a server's burst, without their
    // predecessors, and a decoder takes some frames more to agree with one
    // that had them (the bit reservoir, the overlap): once seen to take
    // eleven frames. A frame lost or doubled anywhere shifts everything
    // after it, so the check keeps its power.
    const qsizetype warmUp = 16 * 1152;
    double sxy = 0, sxx = 0, syy = 0;
    int64_t mismatched = 0;
    qsizetype firstBad = -1, lastBad = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const double l = got[2 * (first + i)], r = got[2 * (first + i) + 1], y = Ref[size_t(i)];
        sxy += l * y, sxx += l * l, syy += y * y;
        if (i >= warmUp && (std::abs(l - y) > 1 || std::abs(r - y) > 1)) {
            ++mismatched;
            lastBad = i;
            if (firstBad < 0)
                firstBad = i;
        }
    }
    if (mismatched)
        std::printf("mismatched frames from %lld to %lld of %lld\n", static_cast<long long>(firstBad),
                    static_cast<long long>(lastBad), static_cast<long long>(n));
    const double correlation = sxy / std::sqrt(sxx * syy);
    std::printf("recorded %lld frames of the stream after %lld of quiet fill; correlation %.6f; %lld mismatched\n",
                static_cast<long long>(n), static_cast<long long>(first), correlation,
                static_cast<long long>(mismatched));
    EXPECT_GE(correlation, 0.99);
    EXPECT_EQ(mismatched, 0) << "no frame lost or doubled: the mono stream in both channels, frame by frame";
}

} // namespace

// The timer's entry starts soon and lasts long enough for 20 s of the
// stream after the streamer's start buffer and the link's delay.
TEST(StreamRecordingProgram, ATimerEntryRecordsTheRealStreamerIntoItsFile)
{
    TRig rig;
    ASSERT_NO_FATAL_FAILURE(Prepare(rig, "[Default]\nFileType=1\n"));
    const klstest::TempFolder &dir = rig.Dir;
    const QDateTime from = QDateTime::currentDateTime().addSecs(10);
    auto text = [](const QDateTime &T) {
        const TDateTime v = DateTimeOf(T);
        return FormatTimerDate(v) + " " + FormatTimerTime(v);
    };
    ASSERT_TRUE(klstest::writeAll(dir.file("data/Klarisonic/timer.lst"),
                                  ("[Config]\nEnabled=1\nStreamerPreliminary=0\n[Timer1]\nEnabled=1\nType=0\nStart=" +
                                   text(from) + "\nStop=" + text(from.addSecs(44)) +
                                   "\nFileName=radio\nURL=" + rig.Server.Url("/radio") + "\n")
                                      .toUtf8()));

    auto program = mainformtest::StartProgram(dir, dir.file("work"), {});
    const QString window = mainformtest::MainWindowOf(*program);
    ASSERT_FALSE(window.isEmpty()) << program->readAllStandardError().toStdString();

    // The timer starts the streamer, which the main program ends with the entry.
    QString streamer;
    ASSERT_TRUE(WaitFor([&] { return !(streamer = StreamerWindow()).isEmpty(); }, 40000))
        << program->readAllStandardError().toStdString();
    const QString take = dir.file("takes/radio.wav");
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(take); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return kls::FindIpcWindows(streamer).isEmpty(); }, 90000))
        << "the streamer ends with the entry";
    // The main program ends by remote command.
    EXPECT_EQ(kls::IpcSendCopyData(window, TKlsMainWindowLink::RemoteControlTag, "CLOSE", 30000).value_or(-1), 100);
    EXPECT_TRUE(program->waitForFinished(30000));
    CheckRecording(take, rig.Ref);
}

namespace {

// By hand on X server X: File > Record internet radio asks for the address,
// the recording's start dialog follows, the main program starts the streamer
// on Url and records into a new document until it holds 34 s; BeforeStop
// runs, Run > Stop ends the recording, the document is saved, and closing
// the main program leaves the streamer it started running until told to
// end. The saved take's path.
QString RecordByHand(klstest::XServer &x, TRig &Rig, const QString &Url, const QString &Picture,
                     const std::function<void()> &BeforeStop = {})
{
    const klstest::TempFolder &dir = Rig.Dir;
    auto program = mainformtest::StartProgramOn(x, dir, dir.file("work"), {});
    auto said = [&] { return program->readAllStandardError().toStdString(); };
    const QString window = mainformtest::MainWindowOf(*program);
    EXPECT_FALSE(window.isEmpty()) << said();
    if (window.isEmpty())
        return {};
    auto send = [&](const QByteArray &Command) {
        return kls::IpcSendCopyData(window, TKlsMainWindowLink::RemoteControlTag, Command, 30000).value_or(-1);
    };
    const auto fail = [&](const char *What) {
        ADD_FAILURE() << What << ": " << said();
        return QString();
    };
    if (!WaitFor([&] { return send("STOP") == 100; }, 60000))
        return fail("no answer");
    using WindowId = klstest::XServer::WindowId;
    const WindowId main = x.WaitForWindow(program->processId(), QStringLiteral("^Klarisonic"));
    if (!main)
        return fail("no main window");
    x.WaitUntilDrawn(main);

    // Keys that reach the window while it settles may be lost: the user
    // opens the menu again until the address is asked for.
    const QString ask = QStringLiteral("^(Record internet radio|Internetradio aufnehmen)$");
    WindowId address = 0;
    for (int i = 0; i < 5 && !address; ++i) {
        x.Key(main, {QStringLiteral("Escape"), QStringLiteral("alt+f"), QStringLiteral("r"), QStringLiteral("Return")});
        address = x.WaitForWindow(program->processId(), ask, 5000);
    }
    if (!address)
        return fail("no address asked for");
    x.WaitUntilDrawn(address);
    if (!x.Answer(address, [&] {
            return x.Key(address, {QStringLiteral("ctrl+a")}) && x.Type(address, Url) &&
                   x.Key(address, {QStringLiteral("Return")});
        }))
        return fail("the address was not taken");
    const WindowId start = x.WaitForWindow(program->processId(), QStringLiteral("^(Start recording|Aufnahme starten)"));
    if (!start)
        return fail("no start dialog");
    x.WaitUntilDrawn(start);
    if (!x.Answer(start, [&] { return x.Key(start, {QStringLiteral("Return")}); }))
        return fail("the start dialog stayed");
    if (!WaitFor([&] { return send("STATUS RECORD") == 1; }, 30000))
        return fail("not recording");

    // The main program started the streamer, which plays the address typed.
    QString streamer;
    if (!WaitFor([&] { return !(streamer = StreamerWindow()).isEmpty(); }, 40000))
        return fail("no streamer");
    // The quiet fill while the streamer buffers, then 20 s of the stream
    // and more.
    if (!WaitFor([&] { return send("STATUS RECORD POSITION") >= 34 * StreamRate; }, 120000))
        return fail("the recording did not grow");
    QString why;
    EXPECT_TRUE(x.SaveDrawn(0, klstest::artifactsFolder() + Picture, &why)) << why.toStdString();
    if (BeforeStop)
        BeforeStop();

    // Run > Stop by keys: while recording, Stop is the first item of the Run
    // menu that can be chosen (its "s" is also the stream item's key).
    if (!WaitFor(
            [&] {
                x.Key(main, {QStringLiteral("Escape"), QStringLiteral("alt+r"), QStringLiteral("Home"),
                             QStringLiteral("Return")});
                return WaitFor([&] { return send("STATUS RECORD") == 0; }, 3000);
            },
            30000))
        return fail("the recording did not stop");
    EXPECT_GT(send("STATUS PLAY TOTALSAMPLES"), 34 * StreamRate) << "the recording is in the document";
    const QString take = dir.file("radio.wav");
    EXPECT_EQ(send("SAVE \"" + take.toUtf8() + "\""), 100) << said();
    EXPECT_FALSE(kls::FindIpcWindows(streamer).isEmpty()) << "a streamer started by hand stays while the program runs";

    // A streamer started for a recording by hand is the user's player: it
    // outlives the main program and ends when it is told to.
    EXPECT_EQ(send("CLOSE"), 100);
    EXPECT_TRUE(program->waitForFinished(30000));
    EXPECT_FALSE(kls::FindIpcWindows(streamer).isEmpty()) << "the streamer stays after the main program";
    EXPECT_TRUE(kls::IpcPostMessage(kls::FindIpcWindows(streamer).value(0), klslink::WmClose, 0, 0));
    EXPECT_TRUE(WaitFor([&] { return kls::FindIpcWindows(streamer).isEmpty(); }, 30000))
        << "the streamer ends when told to";
    return take;
}

// The bytes of a stream reply (head and body with metadata blocks, as an
// ICY client asked for them), without the head and the metadata.
QByteArray StreamAudio(const QByteArray &Reply)
{
    const qsizetype end = Reply.indexOf("\r\n\r\n");
    if (end < 0)
        return {};
    const QByteArray head = Reply.left(end).toLower();
    const qsizetype at = head.indexOf("icy-metaint:");
    const int interval = at < 0 ? 0 : head.mid(at + 12, head.indexOf('\r', at) - at - 12).trimmed().toInt();
    const QByteArray body = Reply.mid(end + 4);
    if (interval <= 0)
        return body;
    QByteArray audio;
    for (qsizetype i = 0; i < body.size();) {
        audio += body.mid(i, interval);
        i += interval;
        if (i < body.size())
            i += 1 + qsizetype(uint8_t(body[i])) * 16;
    }
    return audio;
}

// The longest reply a relay passed on: the stream's, not the probe's.
QByteArray LongestReply(const klstest::TcpRelay &Relay)
{
    QByteArray longest;
    for (const QByteArray &r : Relay.Received())
        if (r.size() > longest.size())
            longest = r;
    return longest;
}

} // namespace

// By hand on an X server, from the loopback ICY server.
TEST(StreamRecordingProgram, RecordInternetRadioFromTheFileMenuIntoADocument)
{
    klstest::XServer x;
    ASSERT_TRUE(x.Running()) << x.Log().toStdString();
    TRig rig;
    ASSERT_NO_FATAL_FAILURE(Prepare(rig, "[Default]\nFileType=0\n"));
    const QString take = RecordByHand(x, rig, rig.Server.Url("/radio"), "stream-recording-by-hand.png");
    ASSERT_FALSE(take.isEmpty());
    CheckRecording(take, rig.Ref);
}

// The Debian Icecast 2 server fed by ffmpeg, recorded by hand on an X
// server with a window manager while the streamer has a station of its own
// selected: the recording holds mpg123's decoding of the very bytes the
// server sent, every frame once, up to what had arrived when Stop was
// pressed.
TEST(StreamRecordingProgram, RecordsAnIcecastStationUpToTheStop)
{
    klstest::XServer x{QSize(1280, 1024), klstest::XServer::Manager::Openbox};
    ASSERT_TRUE(x.Running()) << x.Log().toStdString();
    TRig rig;
    ASSERT_NO_FATAL_FAILURE(Prepare(rig, "[Default]\nFileType=0\n"));
    {
        QFile ini(rig.Dir.file("data/Klarisonic/Streamer/KlarisonicStreamer.ini"));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("[Current]\nSection=1\n[0001]\nName=Elsewhere\nURL=http://127.0.0.1:9/elsewhere\n");
    }
    klstest::IcecastServer ice;
    ASSERT_TRUE(ice.Running()) << ice.Log().toStdString();
    ASSERT_TRUE(ice.StartFfmpegSource("/radio", rig.Dir.file("sweep.mp3"), "Ice Sweep")) << ice.Log().toStdString();
    // Between the streamer and the server: what the server sent is kept.
    klstest::TcpRelay relay(ice.Port());
    QByteArray beforeStop;
    const QString take = RecordByHand(x, rig, relay.Url("/radio"), "stream-recording-icecast.png",
                                      [&] { beforeStop = LongestReply(relay); });
    ASSERT_FALSE(take.isEmpty());

    auto decode = [&](const QByteArray &Reply, const QString &Name) {
        const QString file = rig.Dir.file(Name);
        EXPECT_TRUE(klstest::writeAll(file, StreamAudio(Reply)));
        return mp3tools::mpg123Decode(file);
    };
    const std::vector<int16_t> sent = decode(LongestReply(relay), "sent.mp3");
    const std::vector<int16_t> sentBeforeStop = decode(beforeStop, "sent-before-stop.mp3");
    ASSERT_GT(sentBeforeStop.size(), size_t(15 * StreamRate));
    qsizetype recorded = 0;
    CheckRecording(take, sent, &recorded);
    // From the streamer's first frame (its third, past a few frames of the
    // server's burst) to what had arrived before Stop. The relay's count is
    // taken as the key goes out and runs ahead of the streamer by what is
    // still on its way: 1.2 s was seen with every core busy, so two seconds.
    EXPECT_GE(recorded, qsizetype(sentBeforeStop.size()) - 2 * StreamRate)
        << "audio that had arrived before Stop is in the recording";
}
