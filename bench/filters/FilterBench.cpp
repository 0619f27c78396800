// Filter engines over 10 minutes of 44.1 kHz stereo, each beside a sox
// effect of like kind run on the same WAV file in the same run, as multiples
// of real time and as the ratio of the run times (ours / sox). Goals: the DC
// offset filter >= 200 x real time; the dynamic noise reduction >= 100 x;
// the FFT noise filter at its default settings and the high-pass at 20 Hz
// no slower than sox's noisered and highpass 20 (time ratio <= 1).
//
// Each engine runs the way a filter dialog runs it: the range runner over a
// store freshly opened on the WAV file (unedited blocks are read from the
// file), block by block on one thread, keeping what it overwrites for a
// cancel. The store and that copy live in memory. sox runs single-threaded.
//
// A filter joins with one row of Rows: its name, how to make its engine with
// its default settings (or how to run it, when a run is more than one range
// runner pass), the sox commands it is measured against and its goal.

#include "common/RatioReport.h"
#include "FilterBenchSupport.h"

#include "filters/equalizers/BandFilter.h"
#include "filters/equalizers/BinCutFilter.h"
#include "filters/framework/FilterRangeRun.h"
#include "filters/restoration/DCOffsetEngine.h"
#include "filters/restoration/FFTNoiseFilterRun.h"
#include "filters/restoration/Wavdnr.h"
#include "filters/restoration/fftdnrfilter.h"

#include <QCoreApplication>
#include <QDir>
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

struct TFiles {
    QString In, Out, Profile;
} Files;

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

// The FFT noise filter as its dialog runs it: the profile learned from the
// range, then the reduce pass over it.
bool RunFFTNoise(TWavTmp &Store, int32_t Frames, bool Learn)
{
    static TFFTNoiseFilterRun run; // the profile stays for the reduce-only row
    run.Format.Frequency = Rate;
    run.Seed = 1;
    if (Learn && !run.LearnProfile(Store, 0, Frames - 1))
        return false;
    return run.Reduce(Store, 0, Frames - 1) == TFilterRunResult::Done;
}

const std::vector<TFilterRow> &Rows()
{
    const QStringList in = {"{in}"}, out = {"{in}", "{out}"};
    // sox has no DC filter as such; a 20 Hz high-pass is a cheap filter of
    // the same kind. The high-pass of the band filter family is held to its
    // control's range (100 Hz at least); its cost does not depend on it.
    static const std::vector<TFilterRow> rows = {
        {"DCOffset", [] { return std::make_unique<TDCOffsetEngine>(); }, {out + QStringList{"highpass", "20"}}, 200,
         0, {}},
        {"FFTNoise", nullptr,
         {in + QStringList{"-n", "noiseprof", "{profile}"}, out + QStringList{"noisered", "{profile}", "0.21"}}, 0, 1,
         [](TWavTmp &Store, int32_t Frames) { return RunFFTNoise(Store, Frames, true); }},
        {"FFTNoiseReduce", nullptr, {out + QStringList{"noisered", "{profile}", "0.21"}}, 0, 1,
         [](TWavTmp &Store, int32_t Frames) { return RunFFTNoise(Store, Frames, false); }},
        {"HighPass20",
         [] {
             auto f = std::make_unique<TBandFilter>();
             TBandFilterSettings s;
             s.Kind = TBandFilterKind::HighPass;
             s.FrequencyLo = 20;
             f->SetSettings(s);
             return f;
         },
         {out + QStringList{"highpass", "20"}}, 0, 1, {}},
        {"DNR", [] { return std::make_unique<TDNREngine>(); }, {out + QStringList{"lowpass", "-1", "5000"}}, 100, 0,
         {}},
        {"FFTDNR", [] { return std::make_unique<TFFTDNRFilter>(); },
         {out + QStringList{"noisered", "{profile}", "0.21"}}, 0, 0, {}},
        {"Rumble", [] { return std::make_unique<TRumbleFilter>(); }, {out + QStringList{"highpass", "30"}}, 0, 0, {}},
        {"Notch", [] { return std::make_unique<TNotchFilter>(); }, {out + QStringList{"bandreject", "50", "10"}}, 0,
         0, {}},
    };
    return rows;
}

using filterbench::RunSox;

// Pink noise at -6 dB over an offset of 0.05, the same on every run.
bool MakeInput()
{
    return RunSox({"-R", "-n", "-r", QString::number(Rate), "-c", "2", "-b", "16", Files.In, "synth",
                   QString::number(Seconds), "pinknoise", "gain", "-6", "dcshift", "0.05"});
}

void BM_Engine(benchmark::State &State, const TFilterRow *Row)
{
    for (auto _ : State) {
        TWavTmp store;
        const int32_t frames = filterbench::OpenOnWav(store, Files.In);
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

void BM_Sox(benchmark::State &State, const TFilterRow *Row)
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
    if (!filterbench::UseMemorySettings(dir.path()))
        return 1;

    Files.In = dir.filePath(QStringLiteral("in.wav"));
    Files.Out = dir.filePath(QStringLiteral("out.wav"));
    Files.Profile = dir.filePath(QStringLiteral("noise.prof"));
    std::printf("Making %d s of 44.1 kHz stereo in %s ...\n", Seconds, qPrintable(dir.path()));
    // The noise profile of sox's noisered where a row only reduces.
    if (!MakeInput() || !RunSox({Files.In, "-n", "noiseprof", Files.Profile})) {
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
        std::printf("Filters over %d s of 44.1 kHz stereo (x real = audio time / run time; ratio = our time / "
                    "sox's)\n",
                    Seconds);
        std::printf("%-15s %10s %10s %12s %12s %8s %16s\n", "filter", "ours", "sox", "ours x real", "sox x real",
                    "ratio", "goal");
        for (const TFilterRow &row : Rows()) {
            const double ours = klsbench::TimeOf(Times, EngineName(row) + "/iterations:3/real_time");
            const double sox = klsbench::TimeOf(Times, SoxName(row) + "/iterations:3/real_time");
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
