// The track scan against reading, each figure beside its reference from the
// same run:
//  - the scan of a 60-minute recording (44.1 kHz stereo, its store reading
//    from a WAV file) against reading the same store from start to end
//    (goal: little more than reading; at least 300x real time);
//  - a re-scan with new parameters against the first scan (goal >= 20x).
// Run it on one core (taskset -c N) for the single-core figure. The file is
// made in $TMPDIR and removed after.

#include "common/BenchWav.h"
#include "common/RatioReport.h"

#include "devices/core/WavType.h"
#include "trackproc/core/KlsTrackProcessorScan.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Seconds = 3600;

QString HourFile;

// A store over the file, as a loaded document has it.
struct THour {
    QObject Owner;
    TWavTmp Store;
    int32_t Length = 0;
    bool Open()
    {
        auto *loader = new TWavLoadRiffPCM(&Owner);
        if (!loader->Open(HourFile) || !Store.Open(QString(), loader, true))
            return false;
        Length = int32_t(loader->NumSamples());
        return Length > 0;
    }
};

TTrackProcessorScanParams Params(int PauseMs)
{
    TTrackProcessorScanParams p;
    p.PauseMs = PauseMs;
    p.MinTrackLenS = 30;
    p.TriggerAuto = true;
    return p;
}

void BM_ReadStore(benchmark::State &State)
{
    THour hour;
    if (!hour.Open()) {
        State.SkipWithError("cannot open the 1-hour file");
        return;
    }
    std::vector<TStereoFrame> frames(WavTmpBlockFrames);
    for (auto _ : State) {
        float sum = 0;
        for (int32_t i = 0; i < hour.Length; i += WavTmpBlockFrames) {
            const int n = std::min<int>(WavTmpBlockFrames, hour.Length - i);
            hour.Store.ReadFrames(i, n, frames.data());
            sum += frames[0].Left;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_Scan(benchmark::State &State)
{
    THour hour;
    if (!hour.Open()) {
        State.SkipWithError("cannot open the 1-hour file");
        return;
    }
    for (auto _ : State) {
        TTrackProcessorScan scan;
        if (!scan.Scan(&hour.Store, hour.Length, Rate, true, Params(2000)) || scan.Tracks().size() != 15)
            State.SkipWithError("the scan did not find the 15 tracks");
    }
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_Rescan(benchmark::State &State)
{
    THour hour;
    TTrackProcessorScan scan;
    if (!hour.Open() || !scan.Scan(&hour.Store, hour.Length, Rate, true, Params(2000))) {
        State.SkipWithError("the first scan failed");
        return;
    }
    int pause = 1000;
    for (auto _ : State) {
        pause = pause == 1000 ? 1500 : 1000;
        if (!scan.Scan(nullptr, hour.Length, Rate, true, Params(pause)) || scan.Tracks().size() != 15)
            State.SkipWithError("the re-scan did not find the 15 tracks");
    }
}
BENCHMARK(BM_Rescan)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    HourFile = dir.filePath(QStringLiteral("hour.wav"));
    std::printf("Making the 1-hour WAV file in %s ...\n", qPrintable(dir.path()));
    // Fifteen 4-minute pieces of a 1 kHz tone, each ending in a pause of 3 s.
    const bool made = klsbench::MakeBenchWav(HourFile, Seconds, Rate, [](int64_t First, TStereoFrame *Block, int Count) {
        for (int i = 0; i < Count; ++i) {
            const int64_t n = First + i;
            const bool pause = n % (240 * Rate) >= 237 * Rate;
            const float x = pause ? 0.0f : 0.3f * float(std::sin(2 * std::numbers::pi * 1000.0 * double(n) / Rate));
            Block[i] = {x, 0.8f * x};
        }
    });
    if (!made) {
        std::fprintf(stderr, "cannot make the file in %s\n", qPrintable(dir.path()));
        return 1;
    }
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &t) {
        const double read = klsbench::TimeOf(t, "BM_ReadStore/iterations:2/real_time");
        const double scan = klsbench::TimeOf(t, "BM_Scan/iterations:2/real_time");
        const double rescan = klsbench::TimeOf(t, "BM_Rescan/real_time");
        if (read > 0 && scan > 0)
            std::printf("%-36s scan %8.1f ms (%6.0fx real time, goal >= 300)   reading %8.1f ms   ratio %.2f\n",
                        "60-minute stereo scan:", scan * 1e3, Seconds / scan, read * 1e3, scan / read);
        if (scan > 0 && rescan > 0)
            std::printf("%-36s re-scan %8.3f ms   first scan %8.1f ms   ratio %.0f  (goal >= 20)\n",
                        "Re-scan with new parameters:", rescan * 1e3, scan * 1e3, scan / rescan);
    });
}
