// The streamer as a listener runs it: the KlarisonicStreamer program playing
// a 128 kbit/s station from the loopback server with its window shown on a
// private X server, and beside it, at the same time and from the same
// server, mpg123 playing the same station. Each process's CPU time (all its
// threads, from the kernel's scheduler statistics) is read over the same
// fixed stretch of stream time once both play; the ratio of the two comes
// from this one run. Neither has a sound card: the streamer's sound is off,
// mpg123 plays into its dummy output.

#include "common/BenchPaths.h"
#include "common/RatioReport.h"

#include "platform/ipc/IpcClient.h"
#include "streamer/link/StreamerLinkCodes.h"

#include "HttpTestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

constexpr int StreamerId = 4711;
// Stream time over which both are measured, once both play.
constexpr int MeasureSeconds = 30;
constexpr int BytesPerSecond = 128000 / 8;
constexpr int MetaInterval = 16000;

bool WaitFor(const std::function<bool()> &Done, int Ms)
{
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > Ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Nanoseconds all threads of process Pid ran.
double CpuSeconds(qint64 Pid)
{
    double ns = 0;
    for (const QString &task : QDir(QStringLiteral("/proc/%1/task").arg(Pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/%1/task/%2/schedstat").arg(Pid).arg(task));
        if (f.open(QIODevice::ReadOnly))
            ns += QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0).toDouble();
    }
    return ns * 1e-9;
}

// A private X server on a free display number; stopped with the object.
struct TXvfb {
    QProcess Server;
    QString Display;
    TXvfb()
    {
        for (int n = 140; n < 200 && Display.isEmpty(); ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            Server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), "-screen", "0", "1280x1024x24",
                                                  "-nolisten", "tcp"});
            if (Server.waitForStarted(10000) &&
                WaitFor([&] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); }, 10000))
                Display = QStringLiteral(":%1").arg(n);
            else
                Stop();
        }
    }
    ~TXvfb() { Stop(); }
    void Stop()
    {
        if (Server.state() == QProcess::NotRunning)
            return;
        Server.terminate();
        if (!Server.waitForFinished(10000))
            Server.kill();
        Server.waitForFinished(10000);
    }
};

QByteArray Station(const QString &Folder)
{
    // A minute of a chord over pink noise: the spectrum moves in every band.
    const QString wav = Folder + QStringLiteral("/in.wav"), mp3 = Folder + QStringLiteral("/in.mp3");
    QProcess::execute(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "60",
                                              "pinknoise", "sine", "220", "sine", "1760", "tremolo", "3", "60",
                                              "vol", "0.3"});
    QProcess::execute(QStringLiteral("lame"), {"--quiet", "-b", "128", wav, mp3});
    QFile f(mp3);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray audio = f.readAll();
    audio.truncate(audio.size() / MetaInterval * MetaInterval);
    return klstest::IcyInterleave(audio, MetaInterval, "Bench Song");
}

struct TFigures {
    double Streamer = -1, Mpg123 = -1;
};
TFigures Figures;

void BM_StreamerBesideMpg123(benchmark::State &State)
{
    QTemporaryDir folder;
    const QByteArray body = Station(folder.path());
    if (body.isEmpty()) {
        State.SkipWithError("sox or lame failed");
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty()) {
        State.SkipWithError("no X server (Xvfb)");
        return;
    }
    // As a station sends: a burst on connect, then in real time, without end.
    klstest::HttpTestServer server;
    klstest::HttpRoute route;
    route.Head = "ICY 200 OK\r\nicy-name:Bench Radio\r\nicy-br:128\r\ncontent-type:audio/mpeg\r\nicy-metaint:" +
                 QByteArray::number(MetaInterval) + "\r\n\r\n";
    route.Body = body;
    route.Burst = 12 * BytesPerSecond;
    route.Piece = BytesPerSecond / 10;
    route.IntervalMs = 100;
    route.Repeat = true;
    server.Route("/live", route);
    const QString url = server.Url("/live");

    const QString data = folder.path() + QStringLiteral("/data/");
    QDir().mkpath(data + QStringLiteral("Klarisonic/Streamer"));
    QFile ini(data + QStringLiteral("Klarisonic/Streamer/KlarisonicStreamer.ini"));
    if (!ini.open(QIODevice::WriteOnly)) {
        State.SkipWithError("no settings file");
        return;
    }
    ini.write("[Audio]\nSound=0\n");
    ini.close();

    for (auto _ : State) {
        QProcess streamer, mpg123;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("DISPLAY"), x.Display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        streamer.setProcessEnvironment(env);
        streamer.start(klsbench::ProgramFile(QStringLiteral("KlarisonicStreamer")),
                       {QStringLiteral("-id"), QString::number(StreamerId)});
        const QString window = QStringLiteral("KlarisonicStreamer%1").arg(StreamerId);
        if (!streamer.waitForStarted(30000) || !WaitFor([&] { return !kls::FindIpcWindows(window).isEmpty(); }, 30000)) {
            State.SkipWithError("the streamer did not start");
            return;
        }
        // Told as the main program tells it: the address, then "RUN ".
        const QString socket = kls::FindIpcWindows(window).value(0);
        kls::IpcSendCopyData(socket, klslink::CodeUrl, url.toUtf8() + '\0');
        kls::IpcSendMessage(socket, klslink::WmUser, klslink::CodeRun, 1);
        mpg123.start(QStringLiteral("mpg123"), {"-q", "-o", "dummy", url});
        // Both play once their start buffers are in (the burst brings them):
        // the probe's and the two streams' requests have come, and a few
        // seconds more let the first decoding pass.
        if (!mpg123.waitForStarted(30000) || !WaitFor([&] { return server.Requests().size() >= 3; }, 30000)) {
            State.SkipWithError("no connections");
            return;
        }
        QThread::sleep(5);
        const double s0 = CpuSeconds(streamer.processId()), m0 = CpuSeconds(mpg123.processId());
        QThread::sleep(MeasureSeconds);
        const double s1 = CpuSeconds(streamer.processId()), m1 = CpuSeconds(mpg123.processId());
        const bool running = streamer.state() == QProcess::Running && mpg123.state() == QProcess::Running;
        kls::IpcPostMessage(socket, klslink::WmClose, 0, 0);
        streamer.waitForFinished(20000);
        mpg123.kill();
        mpg123.waitForFinished(10000);
        if (!running) {
            State.SkipWithError("a player ended while measured");
            return;
        }
        Figures = {s1 - s0, m1 - m0};
        State.SetIterationTime(s1 - s0);
        State.counters["streamer_pct"] = (s1 - s0) / MeasureSeconds * 100;
        State.counters["mpg123_pct"] = (m1 - m0) / MeasureSeconds * 100;
    }
}
BENCHMARK(BM_StreamerBesideMpg123)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The streamer's sockets and pipes: in a folder where their paths fit.
    const klsbench::TSocketFolder runtime(QStringLiteral("run"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.Path()));
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &) {
        if (Figures.Streamer > 0 && Figures.Mpg123 > 0)
            std::printf("%-44s ours %6.2f %% of a core   mpg123 %6.2f %%   ratio %.2f  (goal at most 2)\n",
                        "playing 128 kbit/s, window shown", Figures.Streamer / MeasureSeconds * 100,
                        Figures.Mpg123 / MeasureSeconds * 100, Figures.Streamer / Figures.Mpg123);
    });
}
