// Fades and scaling over 10 minutes of 44.1 kHz stereo in a memory store, one
// core, beside sox fading and scaling the same material as a WAV file (read,
// processed, written to nothing). Each figure is printed as times real time
// (goal: at least 500).

#include "common/BenchWav.h"
#include "common/RatioReport.h"

#include "editor/core/KlsLoudness.h"
#include "editor/core/VolumeTools.h"
#include "wavedata/core/store/WavTmp.h"

#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Times two fades and a scaling on a ten-minute memory store, and a sox child process applying
// comparable effects to a WAV file of the same signal. main writes that file before the benchmarks
// start, while Prepare fills the store once, on first use; the later passes and benchmarks work on
// that same store without a refill. The summary then pairs each of our times with its sox
// counterpart by benchmark name.
constexpr int Rate = 44100;
constexpr int Seconds = 600;
constexpr int32_t Frames = Rate * Seconds;

std::unique_ptr<TWavTmp> Store;
QString WavFile;

void Fill(int64_t First, TStereoFrame *Block, int Count)
{
    for (int i = 0; i < Count; ++i) {
        const double t = double(First + i) / Rate;
        // The amplitudes 0.4 and 0.3 are also the peak levels that BM_ScaleToPeak states, so
        // change them together.
        Block[i] = {float(0.4 * std::sin(2 * M_PI * 440 * t)), float(0.3 * std::sin(2 * M_PI * 660 * t))};
    }
}

void Prepare()
{
    if (!Store)
        Store = klsbench::MakeBenchStore(Seconds, Rate, Fill);
}

bool Sox(const QStringList &Effect)
{
    QProcess p;
    p.start(QStringLiteral("sox"), QStringList{WavFile, QStringLiteral("-t"), QStringLiteral("wav"),
                                               QStringLiteral("/dev/null")} + Effect);
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

void BM_FadeLinear(benchmark::State &State)
{
    Prepare();
    // Frames - 1 is the index of the last frame, 26459999. Arg(0) makes the comparison true and
    // also adds the /0 to the name that main looks up.
    for (auto _ : State)
        FadeRange(*Store, {0, Frames - 1, true, true, true}, State.range(0) == 0, 0, false, nullptr);
}
BENCHMARK(BM_FadeLinear)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FadeLog(benchmark::State &State)
{
    Prepare();
    // Same call as in BM_FadeLinear but for the fifth argument, which selects the logarithmic
    // curve.
    for (auto _ : State)
        FadeRange(*Store, {0, Frames - 1, true, true, true}, true, 0, true, nullptr);
}
BENCHMARK(BM_FadeLog)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScaleToPeak(benchmark::State &State)
{
    Prepare();
    TKlsLoudness l;
    l.SetStereo(true);
    for (auto _ : State) {
        // The peaks are handed over instead of measured, so no time goes into scanning the store
        // for them; the gains are worked out before ScaleRange takes them.
        l.Restart();
        l.SetPeakLevels(0.4f, 0.3f);
        l.FinishMeasure();
        l.CalcGains();
        ScaleRange(*Store, {0, Frames - 1, true, true, true}, l, nullptr);
    }
}
BENCHMARK(BM_ScaleToPeak)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SoxFade(benchmark::State &State)
{
    // Arg 0 picks the triangular (linear) curve and 1 the logarithmic one. The fade length of 600
    // s covers the whole file.
    for (auto _ : State)
        if (!Sox({QStringLiteral("fade"), State.range(0) ? QStringLiteral("l") : QStringLiteral("t"),
                  QString::number(Seconds)}))
            State.SkipWithError("sox failed");
}
BENCHMARK(BM_SoxFade)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SoxGain(benchmark::State &State)
{
    // With -n sox normalises, so it has to find the peak before it can scale; -0.45 dB is a factor
    // of about 0.95.
    for (auto _ : State)
        if (!Sox({QStringLiteral("gain"), QStringLiteral("-n"), QStringLiteral("-0.45")}))
            State.SkipWithError("sox failed");
}
BENCHMARK(BM_SoxGain)->Unit(benchmark::kMillisecond)->Iterations(3);

void PrintRealTime(const klsbench::TTimes &Times, const char *What, const std::string &Ours, const std::string &Ref)
{
    const double ours = klsbench::TimeOf(Times, Ours), ref = klsbench::TimeOf(Times, Ref);
    // A pair with a missing time, as when a filter left a benchmark out, is passed over, which
    // also avoids dividing by zero. A time of 1.2 s gives 600 / 1.2 = 500 x, just the goal.
    if (ours <= 0 || ref <= 0)
        return;
    std::printf("%-34s ours %8.0f x real time   sox %8.0f x real time   (goal >= 500 x)\n", What, Seconds / ours,
                Seconds / ref);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    WavFile = dir.filePath(QStringLiteral("ten-minutes.wav"));
    if (!klsbench::MakeBenchWav(WavFile, Seconds, Rate, Fill)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(WavFile));
        return 1;
    }
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &Times) {
        PrintRealTime(Times, "fade, linear (sox: triangular)", "BM_FadeLinear/0/iterations:3",
                      "BM_SoxFade/0/iterations:3");
        PrintRealTime(Times, "fade, logarithmic (sox: logarithmic)", "BM_FadeLog/iterations:3",
                      "BM_SoxFade/1/iterations:3");
        PrintRealTime(Times, "scaling to a peak (sox: gain -n)", "BM_ScaleToPeak/iterations:3", "BM_SoxGain/iterations:3");
    });
}
