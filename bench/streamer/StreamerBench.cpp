// The streamer's work for a stream of StreamSeconds, as the player does it
// tick by tick on a virtual clock: receiving, de-interleaving, decoding one
// frame per tick, queueing and sending PCM blocks into a pipe that a thread
// reads. Its process CPU time over the stream's length is the share of one
// core that playing takes; mpg123 decoding the same file is the reference.

#include "common/RatioReport.h"

#include "streamer/core/KlarisonicStreamerLink.h"
#include "streamer/core/KlarisonicStreamerLinkFeed.h"
#include "streamer/core/KlarisonicStreamerShoutCast.h"

#include "platform/core/Clock.h"
#include "platform/ipc/IpcFolder.h"
#include "platform/ipc/IpcSocket.h"
#include "platform/ipc/IpcWindow.h"

#include "HttpTestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>

namespace {

constexpr double StreamSeconds = 30;

QString Mp3File()
{
    static QTemporaryDir dir;
    static QString file;
    if (file.isEmpty()) {
        const QString wav = dir.filePath("in.wav");
        file = dir.filePath("in.mp3");
        QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                                  QString::number(StreamSeconds), "pinknoise", "vol", "0.3"});
        QProcess::execute("lame", {"--quiet", "-b", "128", wav, file});
    }
    return file;
}

double ProcessCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ChildrenCpu()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

QByteArray Interleave(const QByteArray &Audio, int Interval)
{
    QByteArray out;
    for (qsizetype at = 0; at < Audio.size(); at += Interval) {
        out += Audio.mid(at, Interval);
        const QByteArray meta = "StreamTitle='Bench';";
        out += char(2) + meta + QByteArray(32 - meta.size(), '\0');
    }
    return out;
}

void BM_StreamerPlaysWithLink(benchmark::State &State)
{
    QFile f(Mp3File());
    f.open(QIODevice::ReadOnly);
    const QByteArray mp3 = f.readAll();
    klstest::HttpTestServer server;
    klstest::HttpRoute route{"ICY 200 OK\r\nicy-br:128\r\ncontent-type:audio/mpeg\r\nicy-metaint:16000\r\n\r\n",
                             Interleave(mp3, 16000)};
    route.StallAfter = route.Body.size();
    server.Route("/live", route);
    for (auto _ : State) {
        kls::VirtualClock clock;
        kls::ScopedClock useClock(clock);
        kls::IpcWindow peer;
        peer.OnMessage = [](quint32, qint64 W, qint64) -> qint64 { return W == streamerlink::CodePcm; };
        peer.Listen("KlarisonicStreamerLink99");
        TKlarisonicStreamerShoutCast source;
        TKlarisonicStreamerLink link(99);
        TStreamerLinkFeed feed;
        const double start = ProcessCpu();
        source.Open(server.Url("/live"), false);
        QElapsedTimer wait;
        wait.start();
        while (source.ReceivedFrames() < int64_t((StreamSeconds - 0.1) * 44100) && wait.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        bool changed = false;
        link.FindPeer(changed);
        std::atomic<bool> stop{false};
        std::thread reader;
        std::vector<int16_t> pcm(4608);
        int64_t pcmBytes = 0;
        for (int tick = 0; tick < int(StreamSeconds * 100) && source.State() != ssStartBuffering; ++tick) {
            clock.advance(10);
            const int n = source.ReadPCM(pcm.data(), 4608);
            if (source.State() == ssPlaying && !feed.Active()) {
                feed.Start(source, link);
                auto c = kls::ConnectTo(kls::PipeSocketPath("\\\\.\\pipe\\" + link.PipeName(1)));
                reader = std::thread([fd = c.Fd.release(), &stop, &pcmBytes] {
                    char buffer[4096];
                    while (!stop) {
                        const ssize_t r = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                        if (r > 0)
                            pcmBytes += r;
                        else
                            std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                    ::close(fd);
                });
                while (!link.PipeConnected(1))
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (n > 0)
                feed.QueuePcm(pcm.data(), n);
            if (!feed.Tick(source, link))
                break;
        }
        stop = true;
        if (reader.joinable())
            reader.join();
        State.SetIterationTime(ProcessCpu() - start);
        State.counters["pcm_MB"] = double(pcmBytes) / 1e6;
    }
}
BENCHMARK(BM_StreamerPlaysWithLink)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Mpg123Decodes(benchmark::State &State)
{
    const QString file = Mp3File();
    for (auto _ : State) {
        const double start = ChildrenCpu();
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start("mpg123", {"-q", "-s", file});
        p.waitForFinished(120000);
        State.SetIterationTime(ChildrenCpu() - start);
    }
}
BENCHMARK(BM_Mpg123Decodes)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &Times) {
        const double ours = klsbench::TimeOf(Times, "BM_StreamerPlaysWithLink/iterations:3/manual_time");
        const double ref = klsbench::TimeOf(Times, "BM_Mpg123Decodes/iterations:3/manual_time");
        if (ours > 0 && ref > 0)
            std::printf("%-42s ours %6.2f %% of a core   mpg123 %6.2f %%   ratio %.2f  (goal below 3 %%)\n",
                        "playing 128 kbit/s with the link open", ours / StreamSeconds * 100,
                        ref / StreamSeconds * 100, ref / ours);
    });
}
