// The two real programs together: klarisonic, with a timer entry that
// carries a stream address, starts the real KlarisonicStreamer, which plays
// a lame-made stream from the loopback server; the main program records
// what the streamer sends through the link into the entry's file and ends
// the streamer when the entry ends. The file holds the stream as mpg123
// decodes it, every frame once.
#include "ProgramProcess.h"

#include "devices/recorder/KlsTimerTypes.h"
#include "mainwindow/KlsMainWindowLink.h"
#include "platform/ipc/IpcClient.h"
#include "platform/ipc/IpcFolder.h"

#include "HttpTestServer.h"
#include "support/Mp3Tools.h"
#include "support/TestSupport.h"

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

} // namespace

TEST(StreamRecordingProgram, ATimerEntryRecordsTheRealStreamerIntoItsFile)
{
    klstest::TempFolder dir;
    for (const char *d : {"runtime", "data/Klarisonic/Streamer", "tmp", "work", "takes"})
        ASSERT_TRUE(QDir().mkpath(dir.file(d)));
    QFile::setPermissions(dir.file("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    klstest::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.file("runtime").toLocal8Bit().constData());

    // Seventy seconds of a mono sweep (each moment sounds different), made
    // by sox and lame; mpg123's decoding of it is the reference.
    const QString wav = dir.file("sweep.wav"), mp3 = dir.file("sweep.mp3");
    ASSERT_TRUE(mp3tools::run("sox", {"-n", "-r", QString::number(StreamRate), "-c", "1", "-b", "16", wav, "synth",
                                      "70", "sine", "100-6000", "vol", "0.5"}));
    ASSERT_TRUE(mp3tools::lame({"-b", "128", "-m", "m"}, wav, mp3));
    const std::vector<int16_t> ref = mp3tools::mpg123Decode(mp3);
    ASSERT_GT(ref.size(), size_t(60 * StreamRate));

    // An ICY station sending three times faster than real time, without end.
    klstest::HttpTestServer server;
    QByteArray audio = klstest::readAll(mp3);
    audio.truncate(audio.size() / MetaInterval * MetaInterval);
    klstest::HttpRoute route;
    route.Head = "ICY 200 OK\r\nicy-name:Loopback Radio\r\nicy-br:128\r\ncontent-type:audio/mpeg\r\nicy-metaint:" +
                 QByteArray::number(MetaInterval) + "\r\n\r\n";
    route.Body = klstest::IcyInterleave(audio, MetaInterval, "Sweep");
    route.Piece = 4800;
    route.IntervalMs = 100;
    route.Repeat = true;
    server.Route("/radio", route);

    // The main program: no first-start windows, recordings as WAV files off
    // the time grid. The entry starts soon and lasts long enough for 20 s of
    // the stream after the streamer's start buffer and the link's delay.
    QFile ini(dir.file("data/Klarisonic/klarisonic.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Flags]\nStartupWarning=0\nDeviceWizardOk=1\nWizard=0\nQueryRecord=1\nQueryOverwrite=1\n"
              "[Window]\nWelcomeScreen=0\nWelcomeSound=0\n[MainForm]\nSkipCheckTempFile=1\n[Default]\nFileType=1\n"
              "[Recorder]\nWaveFormDisplay=0\n[Audio]\nTimeGrid=0\n[Path]\nRecorder=" +
              dir.file("takes").toUtf8() + "\nLoad=" + dir.path().toUtf8() + "\nSave=" + dir.path().toUtf8() + "\n");
    ini.close();
    // The streamer without a sound card and without its automatic volume.
    QFile streamerIni(dir.file("data/Klarisonic/Streamer/KlarisonicStreamer.ini"));
    ASSERT_TRUE(streamerIni.open(QIODevice::WriteOnly));
    streamerIni.write("[Audio]\nSound=0\nAutoGain=0\n");
    streamerIni.close();
    const QDateTime from = QDateTime::currentDateTime().addSecs(10);
    auto text = [](const QDateTime &T) {
        const TDateTime v = DateTimeOf(T);
        return FormatTimerDate(v) + " " + FormatTimerTime(v);
    };
    ASSERT_TRUE(klstest::writeAll(dir.file("data/Klarisonic/timer.lst"),
                                  ("[Config]\nEnabled=1\nStreamerPreliminary=0\n[Timer1]\nEnabled=1\nType=0\nStart=" +
                                   text(from) + "\nStop=" + text(from.addSecs(44)) +
                                   "\nFileName=radio\nURL=" + server.Url("/radio") + "\n")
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

    QByteArray raw;
    ASSERT_TRUE(mp3tools::run("sox", {take, "-t", "raw", "-e", "signed", "-b", "16", "-c", "2", "-"}, &raw));
    const auto *got = reinterpret_cast<const int16_t *>(raw.constData());
    const qsizetype frames = raw.size() / 4;
    // Quiet noise kept the length while the streamer buffered, then the
    // stream: found in mpg123's decoding by frames five seconds before the
    // end, which tells where the stream's first frame lies in the file.
    const qsizetype probe = frames - 5 * StreamRate;
    ASSERT_GT(probe, 0);
    std::optional<qsizetype> found;
    for (qsizetype k = 0; k + 256 < qsizetype(ref.size()) && !found; ++k) {
        bool same = true;
        for (qsizetype i = 0; i < 256 && same; ++i)
            same = std::abs(int(got[2 * (probe + i)]) - int(ref[size_t(k + i)])) <= 1;
        if (same)
            found = k;
    }
    ASSERT_TRUE(found.has_value()) << "the recording's stream frames are in mpg123's decoding";
    const qsizetype first = probe - *found; // the stream's frame 0 in the file
    ASSERT_GE(first, 0);
    const qsizetype n = frames - first;
    ASSERT_GE(n, 20 * StreamRate) << "20 s of the stream recorded";
    for (qsizetype i = 0; i < first; ++i)
        ASSERT_LE(std::abs(got[2 * i]), 1) << "quiet noise before the stream, frame " << i;
    // Frame by frame after the stream's first frames (which the source
    // decodes without their predecessors): a frame lost or doubled anywhere
    // shifts everything after it.
    const qsizetype warmUp = 4 * 1152;
    double sxy = 0, sxx = 0, syy = 0;
    int64_t mismatched = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double l = got[2 * (first + i)], r = got[2 * (first + i) + 1], y = ref[size_t(i)];
        sxy += l * y, sxx += l * l, syy += y * y;
        if (i >= warmUp)
            mismatched += std::abs(l - y) > 1 || std::abs(r - y) > 1;
    }
    const double correlation = sxy / std::sqrt(sxx * syy);
    std::printf("recorded %lld frames of the stream after %lld of quiet fill; correlation %.6f; %lld mismatched\n",
                static_cast<long long>(n), static_cast<long long>(first), correlation,
                static_cast<long long>(mismatched));
    EXPECT_GE(correlation, 0.99);
    EXPECT_EQ(mismatched, 0) << "no frame lost or doubled: the mono stream in both channels, frame by frame";
}
