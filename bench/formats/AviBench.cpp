// AVI soundtracks read through our loader, against ffmpeg decoding the same
// soundtrack to raw samples (its own reader and decoder, output discarded),
// each figure beside its reference from the same run:
//  - ten minutes of 16-bit stereo PCM at 44.1 kHz between small video frames;
//  - the same as IMA ADPCM, decoded through the compression layer.
// The files are made by ffmpeg in $TMPDIR and removed after.

#include "common/RatioReport.h"

#include "wavedata/core/formats/WavLoadAVI.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int Seconds = 600;

struct TFiles {
    QString Pcm, Ima;
} Files;

bool Run(const QStringList &Args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), Args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool MakeAvi(const QString &File, const QString &Codec)
{
    return Run({"-v", "error", "-y", "-f", "lavfi", "-i", QString("testsrc=size=32x24:rate=25:d=%1").arg(Seconds), "-f",
                "lavfi", "-i", QString("anoisesrc=r=44100:d=%1:a=0.3,aformat=channel_layouts=stereo").arg(Seconds),
                "-c:v", "mpeg4", "-c:a", Codec, File});
}

const QString &FileOf(int64_t Index)
{
    return Index == 0 ? Files.Pcm : Files.Ima;
}

void BM_LoadAVI(benchmark::State &State)
{
    std::vector<TStereoFrame> buffer(65536);
    for (auto _ : State) {
        TWavLoadAVI loader;
        if (!loader.Open(FileOf(State.range(0)))) {
            State.SkipWithError("cannot open");
            break;
        }
        while (loader.ReadSamples(buffer.data(), int(buffer.size())) > 0)
            benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_LoadAVI)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Ffmpeg(benchmark::State &State)
{
    for (auto _ : State) {
        if (!Run({"-v", "error", "-i", FileOf(State.range(0)), "-map", "0:a:0", "-c:a", "pcm_s16le", "-f", "s16le",
                  "-y", "/dev/null"})) {
            State.SkipWithError("ffmpeg failed");
            break;
        }
    }
}
BENCHMARK(BM_Ffmpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void PrintRatio(const klsbench::TTimes &Times, const char *What, const std::string &Arg)
{
    const double ours = klsbench::TimeOf(Times, "BM_LoadAVI/" + Arg + "/iterations:3/real_time");
    const double reference = klsbench::TimeOf(Times, "BM_Ffmpeg/" + Arg + "/iterations:3/real_time");
    if (ours <= 0 || reference <= 0)
        return;
    std::printf("%-34s ours %7.0f x real time   ffmpeg %7.0f x real time   ratio %.2f  (goal >= 1)\n", What,
                Seconds / ours, Seconds / reference, reference / ours);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kls-bench-formats-XXXXXX"));
    Files.Pcm = dir.filePath(QStringLiteral("pcm.avi"));
    Files.Ima = dir.filePath(QStringLiteral("ima.avi"));
    std::printf("Making ten-minute AVI files in %s ...\n", qPrintable(dir.path()));
    if (!dir.isValid() || !MakeAvi(Files.Pcm, "pcm_s16le") || !MakeAvi(Files.Ima, "adpcm_ima_wav")) {
        std::fprintf(stderr, "cannot make the AVI files in %s\n", qPrintable(dir.path()));
        return 1;
    }
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &t) {
        PrintRatio(t, "AVI soundtrack, PCM:", "0");
        PrintRatio(t, "AVI soundtrack, IMA ADPCM:", "1");
    });
}
