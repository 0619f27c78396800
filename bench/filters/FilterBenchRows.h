#pragma once
// A table of filter engines run over 10 minutes of 44.1 kHz stereo, each
// beside sox effects of like kind on the same WAV file in the same run, as
// multiples of real time and as the ratio of the run times (ours / sox).
//
// Each engine runs the way a filter dialog runs it: the range runner over a
// store freshly opened on the WAV file (unedited blocks are read from the
// file), block by block on one thread, keeping what it overwrites for a
// cancel. The store and that copy live in memory. sox runs single-threaded.
//
// A filter joins with one row: its name, how to make its engine with its
// default settings (or how to run it, when a run is more than one range
// runner pass), the sox commands it is measured against and its goal.

#include "FilterBenchSupport.h"
#include "common/RatioReport.h"

#include "filters/core/framework/FilterRangeRun.h"
#include "foundation/core/config/KlsCfg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace filterbench {

constexpr int Rate = 44100;
constexpr int Seconds = 600;

struct TFiles {
    QString In, Out, Profile;
};
inline TFiles Files;

struct TFilterRow {
    const char *Name;
    std::function<std::unique_ptr<TFilterEngine>()> MakeEngine;
    // Each is one sox command after "sox --single-threaded"; {in}, {out}
    // and {profile} stand for the files.
    std::vector<QStringList> Sox;
    double Goal;      // multiple of real time the engine should reach, or 0
    double RatioGoal; // largest ratio of run times ours / sox, or 0
    // Runs the filter over frames 0..Frames - 1 of Store; unset: one pass of
    // the range runner with MakeEngine's engine.
    std::function<bool(TWavTmp &Store, int32_t Frames)> Run;
};

inline void BM_Engine(benchmark::State &State, const TFilterRow *Row)
{
    for (auto _ : State) {
        TWavTmp store;
        const int32_t frames = OpenOnWav(store, Files.In);
        if (frames < 0) {
            State.SkipWithError("cannot open the WAV file");
            break;
        }
        bool done;
        if (Row->Run) {
            done = Row->Run(store, frames);
        } else {
            std::unique_ptr<TFilterEngine> engine = Row->MakeEngine();
            TFilterFormat format;
            format.Frequency = Rate;
            TFilterRangeRun run(*engine, format);
            done = run.Run(store, 0, frames - 1) == TFilterRunResult::Done;
        }
        if (!done) {
            State.SkipWithError("the run failed");
            break;
        }
    }
}

inline void BM_Sox(benchmark::State &State, const TFilterRow *Row)
{
    for (auto _ : State) {
        for (QStringList args : Row->Sox) {
            args.replaceInStrings(QStringLiteral("{in}"), Files.In);
            args.replaceInStrings(QStringLiteral("{out}"), Files.Out);
            args.replaceInStrings(QStringLiteral("{profile}"), Files.Profile);
            if (!RunSox(QStringList{"--single-threaded"} + args)) {
                State.SkipWithError("sox failed");
                return;
            }
        }
    }
}

// main() body: makes the input with "sox -n … synth" + Synth (and sox's
// noise profile of it), runs every row and its sox commands three times and
// prints the table under Title.
inline int RunFilterRows(int argc, char **argv, const char *Title, const std::vector<TFilterRow> &Rows,
                         const QStringList &Synth)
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
    Files.Profile = dir.filePath(QStringLiteral("noise.prof"));
    std::printf("Making %d s of 44.1 kHz stereo in %s ...\n", Seconds, qPrintable(dir.path()));
    // The same input on every run; the noise profile of sox's noisered where
    // a row only reduces.
    const QStringList make = QStringList{"-R", "-n", "-r", QString::number(Rate), "-c", "2", "-b", "16", Files.In,
                                         "synth", QString::number(Seconds)} +
                             Synth;
    if (!RunSox(make) || !RunSox({Files.In, "-n", "noiseprof", Files.Profile})) {
        std::fprintf(stderr, "sox cannot make %s\n", qPrintable(Files.In));
        return 1;
    }
    auto engineName = [](const TFilterRow &Row) { return std::string("Engine/") + Row.Name; };
    auto soxName = [](const TFilterRow &Row) { return std::string("Sox/") + Row.Name; };
    for (const TFilterRow &row : Rows) {
        benchmark::RegisterBenchmark(engineName(row).c_str(), BM_Engine, &row)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark(soxName(row).c_str(), BM_Sox, &row)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
    return klsbench::RunWithSummary(argc, argv, [&](const klsbench::TTimes &Times) {
        std::printf("%s over %d s of 44.1 kHz stereo (x real = audio time / run time; ratio = our time / sox's)\n",
                    Title, Seconds);
        std::printf("%-15s %10s %10s %12s %12s %8s %16s\n", "filter", "ours", "sox", "ours x real", "sox x real",
                    "ratio", "goal");
        for (const TFilterRow &row : Rows) {
            const double ours = klsbench::TimeOf(Times, engineName(row) + "/iterations:3/real_time");
            const double sox = klsbench::TimeOf(Times, soxName(row) + "/iterations:3/real_time");
            if (ours <= 0 || sox <= 0)
                continue;
            char goal[32] = "-";
            if (row.Goal > 0)
                std::snprintf(goal, sizeof goal, ">= %.0f x real", row.Goal);
            else if (row.RatioGoal > 0)
                std::snprintf(goal, sizeof goal, "ratio <= %.1f", row.RatioGoal);
            std::printf("%-15s %8.0fms %8.0fms %12.0f %12.0f %8.2f %16s\n", row.Name, ours * 1e3, sox * 1e3,
                        Seconds / ours, Seconds / sox, ours / sox, goal);
        }
    });
}

} // namespace filterbench
