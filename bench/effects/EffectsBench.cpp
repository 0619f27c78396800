// Effect engines over 10 minutes of 44.1 kHz stereo, each beside a sox effect
// of like kind run on the same WAV file in the same run, as multiples of real
// time and as the ratio of the run times (ours / sox). Goal: the reverb no
// slower than sox's reverb (time ratio <= 1).
//
// Each engine runs twice: the way its offline filter runs it (the range
// runner over a store freshly opened on the WAV file, block by block on one
// thread, keeping what it overwrites for a cancel, everything in memory),
// and the way a real-time chain feeds it (1024-frame blocks of frames
// already in memory), which is the engine's own cost. sox runs
// single-threaded, from file to file.

#include "common/RatioReport.h"
#include "FilterBenchSupport.h"

#include "filters/core/effects/EffectFilterEngine.h"
#include "filters/core/effects/Echo.h"
#include "filters/core/effects/Reverb.h"
#include "filters/core/equalizers/Equalizer.h"
#include "filters/core/equalizers/Equalizer10.h"
#include "filters/core/framework/FilterRangeRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Seconds = 600;

struct TFiles {
    QString In, Out;
} Files;

// The input's frames, for the real-time runs.
std::vector<TStereoFrame> Input;

struct TEffectRow {
    const char *Name;
    std::function<std::unique_ptr<TRealTimeEffect>()> Make;
    bool Align; // the offline run compensates the latency
    QStringList Sox; // after "sox --single-threaded in out"
    double RatioGoal; // largest ratio of run times ours / sox, or 0
};

QStringList TenBands()
{
    QStringList args;
    for (float hz : TEqualizer10::BandFreq)
        args << "equalizer" << QString::number(hz) << "1q" << "3";
    return args;
}

const std::vector<TEffectRow> &Rows()
{
    static const std::vector<TEffectRow> rows = {
        {"Reverb", [] { return std::make_unique<TReverbProcessor>(); }, false, {"reverb"}, 1.0},
        {"Echo", [] { return std::make_unique<TEchoProcessor>(); }, false,
         {"echos", "0.8", "0.7", "500", "0.5", "250", "0.5"}, 0},
        {"Equalizer10",
         [] {
             auto e = std::make_unique<TEqualizer10>();
             e->SetSettings(TEqualizer10Settings::Preset(1));
             return e;
         },
         true, TenBands(), 0},
        {"EqualizerFFT",
         [] {
             auto e = std::make_unique<TEqualizer>();
             e->SetSettings(TEqualizerSettings::Preset(3, Rate));
             return e;
         },
         true, TenBands(), 0},
    };
    return rows;
}

void BM_Engine(benchmark::State &State, const TEffectRow *Row)
{
    for (auto _ : State) {
        TWavTmp store;
        const int32_t frames = filterbench::OpenOnWav(store, Files.In);
        if (frames < 0) {
            State.SkipWithError("cannot open the WAV file");
            break;
        }
        std::unique_ptr<TRealTimeEffect> effect = Row->Make();
        TEffectFilterEngine engine(*effect, Row->Align);
        TFilterFormat format;
        format.Frequency = Rate;
        TFilterRangeRun run(engine, format);
        run.BlockFrames = 65536; // one store block per call
        if (run.Run(store, 0, frames - 1) != TFilterRunResult::Done) {
            State.SkipWithError("the run failed");
            break;
        }
    }
}

void BM_RealTime(benchmark::State &State, const TEffectRow *Row)
{
    std::vector<TStereoFrame> work(1024);
    for (auto _ : State) {
        std::unique_ptr<TRealTimeEffect> effect = Row->Make();
        effect->ResetState();
        for (size_t done = 0; done < Input.size(); done += work.size()) {
            const int n = int(std::min(work.size(), Input.size() - done));
            std::copy(Input.begin() + done, Input.begin() + done + n, work.begin());
            effect->ProcessStereo(work.data(), n);
            benchmark::DoNotOptimize(work.data());
        }
    }
}

void BM_Sox(benchmark::State &State, const TEffectRow *Row)
{
    for (auto _ : State) {
        if (!filterbench::RunSox(QStringList{"--single-threaded", Files.In, Files.Out} + Row->Sox)) {
            State.SkipWithError("sox failed");
            return;
        }
    }
}

std::string EngineName(const TEffectRow &Row)
{
    return std::string("Engine/") + Row.Name;
}

std::string RealTimeName(const TEffectRow &Row)
{
    return std::string("RealTime/") + Row.Name;
}

std::string SoxName(const TEffectRow &Row)
{
    return std::string("Sox/") + Row.Name;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kls-bench-effects-XXXXXX"));
    if (!dir.isValid())
        return 1;
    if (!filterbench::UseMemorySettings(dir.path()))
        return 1;

    Files.In = dir.filePath(QStringLiteral("in.wav"));
    Files.Out = dir.filePath(QStringLiteral("out.wav"));
    std::printf("Making %d s of 44.1 kHz stereo in %s ...\n", Seconds, qPrintable(dir.path()));
    // Pink noise at -12 dB, the same on every run.
    if (!filterbench::RunSox({"-R", "-n", "-r", QString::number(Rate), "-c", "2", "-b", "16", Files.In, "synth",
                              QString::number(Seconds), "pinknoise", "gain", "-12"})) {
        std::fprintf(stderr, "sox cannot make %s\n", qPrintable(Files.In));
        return 1;
    }
    {
        TWavTmp store;
        const int32_t frames = filterbench::OpenOnWav(store, Files.In);
        if (frames < 0)
            return 1;
        Input.resize(frames);
        store.ReadFrames(0, frames, Input.data());
    }
    for (const TEffectRow &row : Rows()) {
        benchmark::RegisterBenchmark(RealTimeName(row).c_str(), BM_RealTime, &row)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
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
        std::printf("Effects over %d s of 44.1 kHz stereo (x real = audio time / run time; ratio = our time / "
                    "sox's)\n",
                    Seconds);
        std::printf("%-22s %10s %10s %12s %12s %8s %14s\n", "effect", "ours", "sox", "ours x real",
                    "sox x real", "ratio", "goal");
        for (const TEffectRow &row : Rows()) {
            const double sox = klsbench::TimeOf(Times, SoxName(row) + "/iterations:3/real_time");
            for (bool offline : {false, true}) {
                const double ours =
                    klsbench::TimeOf(Times, (offline ? EngineName(row) : RealTimeName(row)) + "/iterations:3/real_time");
                if (ours <= 0 || sox <= 0)
                    continue;
                char goal[32] = "-";
                if (row.RatioGoal > 0)
                    std::snprintf(goal, sizeof goal, "ratio <= %.1f", row.RatioGoal);
                const std::string name = std::string(row.Name) + (offline ? " (offline)" : " (real time)");
                std::printf("%-22s %8.0fms %8.0fms %12.0f %12.0f %8.2f %14s\n", name.c_str(), ours * 1e3,
                            sox * 1e3, Seconds / ours, Seconds / sox, ours / sox, goal);
            }
        }
    });
}
