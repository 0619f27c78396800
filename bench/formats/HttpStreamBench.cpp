// An HTTP MP3 stream loaded through our stream loader (the stream reader
// program fetching, the loader's thread polling the data file and decoding),
// against mpg123 fetching and decoding the same address itself, output
// discarded: ten minutes of a 128 kbit/s MP3 made by lame, served whole and
// at once from a loopback server. The loader takes at most 1024 bytes per
// poll and pauses 1 ms after each, which bounds its pace by design.

#include "common/BenchPaths.h"
#include "common/RatioReport.h"

#include "HttpTestServer.h"
#include "wavedata/core/formats/WavLoadStreamMP3Http.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

constexpr int Seconds = 600;

std::unique_ptr<klstest::HttpTestServer> Server;
QString Url;

bool Run(const QString &Program, const QStringList &Args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(Program, Args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_LoadHttpStream(benchmark::State &State)
{
    for (auto _ : State) {
        TWavLoadStreamMP3Http loader;
        loader.SetStreamReader(klsbench::ProgramFile(QStringLiteral("KlarisonicHttpStreamReader")));
        if (!loader.Open(Url)) {
            State.SkipWithError("cannot open");
            break;
        }
        while (loader.StreamLoading()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        loader.Synchronize();
        if (loader.NumSamples() < int64_t(Seconds - 1) * 44100) {
            State.SkipWithError("the stream came short");
            break;
        }
    }
}
BENCHMARK(BM_LoadHttpStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_Mpg123Http(benchmark::State &State)
{
    for (auto _ : State) {
        if (!Run(QStringLiteral("mpg123"), {"-q", "-s", "--no-gapless", Url})) {
            State.SkipWithError("mpg123 failed");
            break;
        }
    }
}
BENCHMARK(BM_Mpg123Http)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kls-bench-http-XXXXXX"));
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    const QString mp3 = dir.filePath(QStringLiteral("song.mp3"));
    std::printf("Making a ten-minute MP3 in %s ...\n", qPrintable(dir.path()));
    if (!dir.isValid()
        || !Run(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                                        QString::number(Seconds), "sine", "440", "vol", "0.5"})
        || !Run(QStringLiteral("lame"), {"--quiet", "-b", "128", wav, mp3})) {
        std::fprintf(stderr, "cannot make the MP3 in %s\n", qPrintable(dir.path()));
        return 1;
    }
    QFile file(mp3);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    Server = std::make_unique<klstest::HttpTestServer>();
    Server->Route("/song.mp3", klstest::HttpRoute::Ok(file.readAll()));
    Url = Server->Url("/song.mp3");
    const int result = klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &t) {
        const double ours = klsbench::TimeOf(t, "BM_LoadHttpStream/iterations:2/real_time");
        const double reference = klsbench::TimeOf(t, "BM_Mpg123Http/iterations:2/real_time");
        if (ours <= 0 || reference <= 0)
            return;
        std::printf("HTTP MP3 stream, 128 kbit/s:  ours %5.0f x real time   mpg123 %5.0f x real time   ratio %.2f\n",
                    Seconds / ours, Seconds / reference, reference / ours);
    });
    Server.reset();
    return result;
}
