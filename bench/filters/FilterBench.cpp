// Filter engines over 10 minutes of 44.1 kHz stereo, each beside a sox
// effect of like cost run on the same WAV file in the same run, as multiples
// of real time (goal for the DC offset filter: >= 200 x real time).
//
// Each engine runs the way a filter dialog runs it: the range runner over a
// store freshly opened on the WAV file (unedited blocks are read from the
// file), block by block on one thread, keeping what it overwrites for a
// cancel. The store and that copy live in memory. sox runs single-threaded.
//
// A filter joins with one row of Rows: its name, how to make its engine with
// its default settings, and the sox effect it is measured against.

#include "common/RatioReport.h"

#include "filters/framework/FilterRangeRun.h"
#include "filters/restoration/DCOffsetEngine.h"
#include "foundation/config/KlsCfg.h"
#include "wavedata/formats/WavLoadRiff.h"
#include "wavedata/store/WavTmp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Seconds = 600;

struct TFilterRow {
    const char *Name;
    std::function<std::unique_ptr<TFilterEngine>()> MakeEngine;
    QStringList SoxEffect;
    double Goal; // multiple of real time the engine should reach
};

const std::vector<TFilterRow> &Rows()
{
    // sox has no DC filter as such; a 20 Hz high-pass is a cheap filter of
    // the same kind.
    static const std::vector<TFilterRow> rows = {
        {"DCOffset", [] { return std::make_unique<TDCOffsetEngine>(); }, {"highpass", "20"}, 200},
    };
    return rows;
}

struct TFiles {
    QString In, Out;
} Files;

bool RunSox(const QStringList &Args)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"), Args);
    return sox.waitForFinished(-1) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

// Pink noise at -6 dB over an offset of 0.05, the same on every run.
bool MakeInput()
{
    return RunSox({"-R", "-n", "-r", QString::number(Rate), "-c", "2", "-b", "16", Files.In, "synth",
                   QString::number(Seconds), "pinknoise", "gain", "-6", "dcshift", "0.05"});
}

void BM_Engine(benchmark::State &State, const TFilterRow *Row)
{
    for (auto _ : State) {
        auto *loader = new TWavLoadRiffPCM;
        if (!loader->Open(Files.In)) {
            delete loader;
            State.SkipWithError("cannot open the WAV file");
            break;
        }
        const int32_t frames = int32_t(loader->NumSamples());
        TWavTmp store;
        store.Open(QString(), loader, true);
        std::unique_ptr<TFilterEngine> engine = Row->MakeEngine();
        TFilterFormat format;
        format.Frequency = Rate;
        TFilterRangeRun run(*engine, format);
        if (run.Run(store, 0, frames - 1) != TFilterRunResult::Done) {
            State.SkipWithError("the run failed");
            break;
        }
    }
}

void BM_Sox(benchmark::State &State, const TFilterRow *Row)
{
    for (auto _ : State) {
        if (!RunSox(QStringList{"--single-threaded", Files.In, Files.Out} + Row->SoxEffect)) {
            State.SkipWithError("sox failed");
            break;
        }
    }
}

std::string EngineName(const TFilterRow &Row)
{
    return std::string("Engine/") + Row.Name;
}

std::string SoxName(const TFilterRow &Row)
{
    return std::string("Sox/") + Row.Name;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kls-bench-filters-XXXXXX"));
    if (!dir.isValid())
        return 1;
    // Settings of our own, so the run is the same everywhere and the user's
    // folder is not touched: the store and the copy for a cancel in memory.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    InitKlsCfg();
    QDir().mkpath(CfgFolder());
    QFile ini(CfgIniFileName());
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[Flags]\nTempFiles=0\n") < 0)
        return 1;
    ini.close();

    Files.In = dir.filePath(QStringLiteral("in.wav"));
    Files.Out = dir.filePath(QStringLiteral("out.wav"));
    std::printf("Making %d s of 44.1 kHz stereo in %s ...\n", Seconds, qPrintable(dir.path()));
    if (!MakeInput()) {
        std::fprintf(stderr, "sox cannot make %s\n", qPrintable(Files.In));
        return 1;
    }
    for (const TFilterRow &row : Rows()) {
        benchmark::RegisterBenchmark(EngineName(row).c_str(), BM_Engine, &row)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark(SoxName(row).c_str(), BM_Sox, &row)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &Times) {
        std::printf("Filters over %d s of 44.1 kHz stereo (x real = audio time / run time; ratio = ours / sox)\n",
                    Seconds);
        std::printf("%-12s %12s %12s %12s %12s %8s %10s\n", "filter", "ours", "sox", "ours x real", "sox x real",
                    "ratio", "goal");
        for (const TFilterRow &row : Rows()) {
            const double ours = klsbench::TimeOf(Times, EngineName(row) + "/iterations:3/real_time");
            const double sox = klsbench::TimeOf(Times, SoxName(row) + "/iterations:3/real_time");
            if (ours <= 0 || sox <= 0)
                continue;
            std::printf("%-12s %10.0fms %10.0fms %12.0f %12.0f %8.2f %9s%.0f\n", row.Name, ours * 1e3, sox * 1e3,
                        Seconds / ours, Seconds / sox, sox / ours, ">= ", row.Goal);
        }
    });
}
