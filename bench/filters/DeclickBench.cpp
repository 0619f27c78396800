// The click filter at its default settings (goal >= 20 x real time) and the
// gap filter (goal >= 200 x real time) over 10 minutes of damaged 44.1 kHz
// stereo, each beside `sox in.wav out.wav highpass 20` on the same WAV file
// in the same run, as multiples of real time.
//
// The material is sox's music-like mixture with two clicks a second (1 to 50
// samples wide, peaks 0.1 to 0.6) and a drop-out (1 to 20 ms) every six
// seconds. Each engine runs the way its filter dialog runs it: over the range
// of a store freshly opened on the WAV file (unedited blocks are read from
// the file), on one thread. sox runs single-threaded.

#include "common/RatioReport.h"
#include "FilterBenchSupport.h"
#include "filters/restoration/DeclickMaterial.h"

#include "filters/core/restoration/ClickFilterEngine.h"
#include "filters/core/restoration/GapFilterEngine.h"
#include "filters/core/restoration/WavTmpFrameRange.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Seconds = 600;

struct TFiles {
    QString In, Out;
} Files;

using filterbench::RunSox;

bool MakeInput(const QString &Folder)
{
    std::vector<TStereoFrame> frames = declicktest::Music(Folder, Rate, Seconds);
    if (frames.empty())
        return false;
    declicktest::AddClicks(frames, declicktest::MakeClicks(Rate, Seconds, 2 * Seconds, 11));
    declicktest::AddGaps(frames, declicktest::MakeGaps(Rate, Seconds, Seconds / 6, 12));
    const QString raw = Folder + "in.raw";
    QFile file(raw);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const qint64 bytes = qint64(frames.size() * sizeof(TStereoFrame));
    if (file.write(reinterpret_cast<const char *>(frames.data()), bytes) != bytes)
        return false;
    file.close();
    const bool made = RunSox({"-t", "raw", "-r", QString::number(Rate), "-c", "2", "-e", "floating-point", "-b", "32",
                              raw, "-b", "16", Files.In});
    QFile::remove(raw);
    return made;
}

// Runs Filter over the whole of a store opened on the WAV file.
void RunOverStore(benchmark::State &State, const std::function<void(TFrameRange &, const TFilterFormat &)> &Filter)
{
    for (auto _ : State) {
        TWavTmp store;
        const int32_t frames = filterbench::OpenOnWav(store, Files.In);
        if (frames < 0) {
            State.SkipWithError("cannot open the WAV file");
            break;
        }
        TWavTmpFrameRange range(&store, 0, frames - 1);
        TFilterFormat format;
        format.Frequency = Rate;
        Filter(range, format);
    }
}

void BM_ClickFilter(benchmark::State &State)
{
    RunOverStore(State, [&](TFrameRange &Range, const TFilterFormat &Format) {
        TClickFilterEngine engine;
        benchmark::DoNotOptimize(engine.Process(Range, Format, {}));
        State.counters["clicks"] = engine.ClickCount();
        State.counters["pops"] = engine.PopCount();
    });
}

void BM_GapFilter(benchmark::State &State)
{
    RunOverStore(State, [](TFrameRange &Range, const TFilterFormat &Format) {
        TGapFilterEngine engine;
        benchmark::DoNotOptimize(engine.Process(Range, Format, {}));
    });
}

void BM_SoxHighpass(benchmark::State &State)
{
    for (auto _ : State) {
        if (!RunSox({"--single-threaded", Files.In, Files.Out, "highpass", "20"})) {
            State.SkipWithError("sox failed");
            break;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kls-bench-declick-XXXXXX"));
    if (!dir.isValid())
        return 1;
    Files.In = dir.filePath(QStringLiteral("in.wav"));
    Files.Out = dir.filePath(QStringLiteral("out.wav"));
    std::printf("Making %d s of damaged 44.1 kHz stereo in %s ...\n", Seconds, qPrintable(dir.path()));
    if (!MakeInput(dir.path() + "/")) {
        std::fprintf(stderr, "sox cannot make %s\n", qPrintable(Files.In));
        return 1;
    }
    benchmark::RegisterBenchmark("Engine/ClickFilter", BM_ClickFilter)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("Engine/GapFilter", BM_GapFilter)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark("Sox/highpass", BM_SoxHighpass)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &Times) {
        std::printf("Filters over %d s of damaged 44.1 kHz stereo (x real = audio time / run time; ratio = our "
                    "speed / that of sox highpass 20)\n",
                    Seconds);
        std::printf("%-12s %12s %12s %12s %12s %8s %10s\n", "filter", "ours", "sox", "ours x real", "sox x real",
                    "ratio", "goal");
        const double sox = klsbench::TimeOf(Times, "Sox/highpass/iterations:3/real_time");
        const struct {
            const char *Name, *Run;
            double Goal;
        } rows[] = {{"ClickFilter", "Engine/ClickFilter/iterations:1/real_time", 20},
                    {"GapFilter", "Engine/GapFilter/iterations:3/real_time", 200}};
        for (const auto &row : rows) {
            const double ours = klsbench::TimeOf(Times, row.Run);
            if (ours <= 0 || sox <= 0)
                continue;
            std::printf("%-12s %10.0fms %10.0fms %12.0f %12.0f %8.2f %9s%.0f\n", row.Name, ours * 1e3, sox * 1e3,
                        Seconds / ours, Seconds / sox, sox / ours, ">= ", row.Goal);
        }
    });
}
